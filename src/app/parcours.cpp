// The walk of a collection's folder: every tape below it, each folder opened from the one
// above it, links never followed.
#include "app/parcours.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/journal.h"
#include "system/noms.h"

namespace norl {

bool IsTapeName(std::string_view szNom) {
  if (szNom.size() < 3 || !szNom.ends_with(".1")) return false;
  const std::string_view szBase = szNom.substr(0, szNom.size() - 2);
  return szBase.size() <= 8 && szBase.find('.') == std::string_view::npos;
}

std::string JoinPath(std::string_view szDossier, std::string_view szRelatif) {
  std::string sz(szDossier);
  if (!sz.empty() && DIR_SEPARATEURS.find(sz.back()) == std::string_view::npos) sz.push_back('/');
  sz.append(szRelatif);
  return sz;
}

std::string ShownPath(std::string_view szDossier, const std::string& szRelatif) {
  return szRelatif.empty() ? std::string(szDossier) : JoinPath(szDossier, szRelatif);
}

std::vector<std::string> FindTapes(const ConsoleStruct& con, std::string_view szDossier,
                                   const DossierStruct& racine, JournauxStruct* pJournaux,
                                   bool* pEchec) {
  std::vector<std::string> bandes;
  // Folders still to read, relative to szDossier, the next one last; "" is szDossier itself.
  std::vector<std::string> aLire{""};
  std::vector<EntreeStruct> entrees;
  while (!aLire.empty()) {
    const std::string szRelatif = std::move(aLire.back());
    aLire.pop_back();
    entrees.clear();
    int nErreur = 0;
    DossierStruct ouvert;
    const DossierStruct& dossier = FolderBelow(racine, szRelatif, &ouvert);
    if (!ListFolder(dossier, &entrees, &nErreur)) {
      Say<MSG_LECTURE>(con, ArgStruct::Name(ShownPath(szDossier, szRelatif)),
                       ArgStruct::Name(SystemReason(nErreur)));
      *pEchec = true;
    }
    // Folders are read in the order of their names, so the messages of a walk come in the
    // same order every time.
    std::sort(entrees.begin(), entrees.end(),
              [](const EntreeStruct& a, const EntreeStruct& b) { return a.szNom > b.szNom; });
    for (const EntreeStruct& e : entrees) {
      const std::string szNom = szRelatif.empty() ? e.szNom : szRelatif + "/" + e.szNom;
      if (e.nNature == NATURE_DOSSIER)
        aLire.push_back(szNom);
      else if (e.nNature == NATURE_FICHIER && IsTapeName(e.szNom))
        bandes.push_back(szNom.substr(0, szNom.size() - 2));
      else if (!szRelatif.empty() && e.szNom == JOURNAL)
        ReadSubJournal(pJournaux, dossier, szRelatif + "/", JoinPath(szDossier, szNom));
    }
  }
  // std::string compares its bytes as unsigned.
  std::sort(bandes.begin(), bandes.end());
  return bandes;
}

}  // namespace norl
