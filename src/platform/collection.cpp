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

}  // namespace norl
