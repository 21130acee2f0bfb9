// The scratch file of a collection, on top of each system's reads and writes.
#include "system/travaux.h"

#include "system/system.h"

namespace norl {

bool WriteScratch(int fd, std::uint64_t nPlace, const char* p, std::size_t n, int* pErreur) {
  return SeekFd(fd, static_cast<std::size_t>(nPlace), pErreur) && WriteFd(fd, p, n, pErreur);
}

bool ReadScratch(int fd, std::uint64_t nPlace, char* p, std::size_t n, int* pErreur) {
  if (!SeekFd(fd, static_cast<std::size_t>(nPlace), pErreur)) return false;
  while (n > 0) {
    const long nLu = ReadFd(fd, p, n, pErreur);
    if (nLu <= 0) return false;  // the file is shorter than what was written: cannot be
    p += nLu;
    n -= static_cast<std::size_t>(nLu);
  }
  return true;
}

void CloseScratch(int fd) { CloseFd(fd); }

void NoteTapeReport(void* p, const std::string& szFeuille, std::uint64_t nInode) {
  RapportsEnPlaceStruct* const pR = static_cast<RapportsEnPlaceStruct*>(p);
  const std::string_view szBase = pR->szFichier;
  if (pR->n == RapportsEnPlaceStruct::RAPPORTS_MAX || !szFeuille.starts_with(szBase) ||
      szFeuille.size() <= szBase.size() + 1 || szFeuille[szBase.size()] != '.')
    return;
  const std::string_view szExt = std::string_view(szFeuille).substr(szBase.size() + 1);
  if (szExt.size() >= RapportsEnPlaceStruct::EXT_MAX || szExt.find('/') != std::string_view::npos)
    return;
  pR->nInodes[pR->n] = nInode;
  szExt.copy(pR->szExt[pR->n], szExt.size());
  pR->szExt[pR->n][szExt.size()] = '\0';
  ++pR->n;
}

void TakeBackReports(const DossierStruct& dossier, const RapportsEnPlaceStruct& r) {
  for (int i = 0; i < r.n; ++i) {
    const std::string szNom = std::string(r.szFichier) + "." + r.szExt[i];
    EtatStruct etat;
    int nErreur = 0;
    if (StatIn(dossier, szNom, &etat, &nErreur) && etat.nNature == NATURE_FICHIER &&
        etat.nInode == r.nInodes[i])
      RemoveIn(dossier, szNom);
  }
}

}  // namespace norl
