// The scratch file of a collection, on top of each system's reads and writes.
#include "platform/collection.h"

#include "platform/system.h"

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

void NoteTapeReport(void* p, const std::string& szNom) {
  RapportsEnPlaceStruct* const pR = static_cast<RapportsEnPlaceStruct*>(p);
  const std::string_view szBase = pR->szFichier;
  if (pR->n == RapportsEnPlaceStruct::RAPPORTS_MAX || !szNom.starts_with(szBase) ||
      szNom.size() <= szBase.size() + 1 || szNom[szBase.size()] != '.')
    return;
  const std::string_view szExt = std::string_view(szNom).substr(szBase.size() + 1);
  if (szExt.size() >= RapportsEnPlaceStruct::EXT_MAX || szExt.find('/') != std::string_view::npos)
    return;
  if (!IdentityOf(szNom, &pR->ids[pR->n])) return;
  szExt.copy(pR->szExt[pR->n], szExt.size());
  pR->szExt[pR->n][szExt.size()] = '\0';
  ++pR->n;
}

void TakeBackReports(const RapportsEnPlaceStruct& r) {
  for (int i = 0; i < r.n; ++i) RemoveIfSame(std::string(r.szFichier) + "." + r.szExt[i], r.ids[i]);
}

}  // namespace norl
