// What folders and file names share on every system: their words and their paths.
#include "system/dossier.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "system/noms.h"

namespace norl {

DossierStruct::~DossierStruct() { CloseFolder(this); }

void SwapFolders(DossierStruct* pA, DossierStruct* pB) {
  std::swap(pA->szPrefixe, pB->szPrefixe);
  std::swap(pA->fd, pB->fd);
  std::swap(pA->pPoignee, pB->pPoignee);
  std::swap(pA->nErreur, pB->nErreur);
  std::swap(pA->bLisible, pB->bLisible);
}

const DossierStruct& FolderBelow(const DossierStruct& racine, std::string_view szRelatif,
                                 DossierStruct* pOuvert) {
  if (szRelatif.empty()) return racine;
  DossierStruct parent;
  const DossierStruct* pParent = &racine;
  for (std::size_t nDebut = 0;;) {
    const std::size_t nFin = std::min(szRelatif.find('/', nDebut), szRelatif.size());
    OpenSubfolder(pOuvert, *pParent, szRelatif.substr(nDebut, nFin - nDebut));
    if (nFin == szRelatif.size()) return *pOuvert;
    SwapFolders(pOuvert, &parent);
    pParent = &parent;
    nDebut = nFin + 1;
  }
}

std::string FolderShown(const DossierStruct& dossier) {
  return dossier.szPrefixe.empty() ? std::string("./") : dossier.szPrefixe;
}

void SplitPath(std::string_view szChemin, std::string_view* pPrefixe, std::string_view* pNom) {
  const std::size_t nSlash = szChemin.find_last_of(DIR_SEPARATEURS);
  const std::size_t nNom = nSlash == std::string_view::npos ? 0 : nSlash + 1;
  *pPrefixe = szChemin.substr(0, nNom);
  *pNom = szChemin.substr(nNom);
}

const char* SystemReason(int nErreur) {
  if (nErreur == ERREUR_PAS_FICHIER) return "n'est pas un fichier";
  if (nErreur == ERREUR_LIEN) return "lien symbolique non suivi";
  return std::strerror(nErreur);
}

}  // namespace norl
