// Listings mapped into memory on POSIX systems. Reading a listing through a mapping spares
// the copy out of the page cache that read() makes; a mapping costs little when the page
// cache holds the file in large pages, which the kernel then maps whole.
//
// A mapped file that shrinks, or whose disk fails, under the mapping turns its missing
// pages into SIGBUS at the first touch. The handler here makes that sound: it puts zero
// pages in place of the rest of the mapping, so the instruction that touched them goes on
// reading zeros, and notes where the failure began, which the reader asks for once it has
// met a zero byte. Nothing else of the process changes, and no code is left half done.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/system.h"

namespace norl {

namespace {

// Large pages of the page cache are mapped whole when the mapping starts on their boundary.
constexpr std::size_t TAILLE_GRANDE_PAGE = std::size_t{2} << 20;

// The one mapping the handler watches, and what it found. A signal can come at any moment:
// the bounds are set before the handler is installed and cleared after it is removed.
std::uintptr_t nSurveilleeDebut = 0;
std::uintptr_t nSurveilleeFin = 0;
std::uintptr_t nTaillePage = 4096;
volatile sig_atomic_t bSurveillee = 0;
// One listing is mapped at a time in the process, whichever thread reads it: the handler
// watches one. A thread that finds it taken reads its listing in blocks.
std::atomic<bool> bPrise{false};
volatile sig_atomic_t bPerdue = 0;
std::uintptr_t nPerdueDepuis = 0;  // the first page that failed, once bPerdue is set
struct sigaction ActionAvant;

void OnSigbus(int, siginfo_t* pInfo, void*) {
  const int nErrnoAvant = errno;
  const auto nFaute = reinterpret_cast<std::uintptr_t>(pInfo->si_addr);
  if (bSurveillee != 0 && nFaute >= nSurveilleeDebut && nFaute < nSurveilleeFin) {
    // The rest of the listing reads as zeros from here on. mmap is no function POSIX
    // promises a handler, but on the systems norl is built for it is the system call alone.
    const std::uintptr_t nPage = nFaute & ~(nTaillePage - 1);
    if (mmap(reinterpret_cast<void*>(nPage), nSurveilleeFin - nPage, PROT_READ,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      if (bPerdue == 0 || nPage < nPerdueDepuis) nPerdueDepuis = nPage;
      bPerdue = 1;
      errno = nErrnoAvant;
      return;
    }
  }
  // Not a listing's page: the instruction faults again, and whatever handled SIGBUS before
  // handles it, or the default action ends the process.
  sigaction(SIGBUS, &ActionAvant, nullptr);
  errno = nErrnoAvant;
}

}  // namespace

std::size_t FileSizeFd(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::size_t>(st.st_size);
}

bool MapListingFd(int fd, ProjectionStruct* pProj) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size <= 0) return false;
  const auto nTaille = static_cast<unsigned long long>(st.st_size);
  if (nTaille > SIZE_MAX - TAILLE_GRANDE_PAGE) return false;
  const auto n = static_cast<std::size_t>(nTaille);
  if (bPrise.exchange(true)) return false;
  // Room for the file from a large page's boundary on, then the file mapped there.
  const std::size_t nReserve = n + TAILLE_GRANDE_PAGE;
  void* const pReserve = mmap(nullptr, nReserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pReserve == MAP_FAILED) {
    bPrise.store(false);
    return false;
  }
  const auto nBase = reinterpret_cast<std::uintptr_t>(pReserve);
  char* const pAligne = reinterpret_cast<char*>((nBase + TAILLE_GRANDE_PAGE - 1) &
                                                ~std::uintptr_t{TAILLE_GRANDE_PAGE - 1});
  if (mmap(pAligne, n, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
    munmap(pReserve, nReserve);
    bPrise.store(false);
    return false;
  }
  pProj->pReserve = pReserve;
  pProj->nReserve = nReserve;
  pProj->p = pAligne;
  pProj->n = n;
  // The handler watches this mapping, up to the end of its last page, until it is unmapped.
  nTaillePage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  nSurveilleeDebut = reinterpret_cast<std::uintptr_t>(pAligne);
  nSurveilleeFin = (nSurveilleeDebut + n + nTaillePage - 1) & ~(nTaillePage - 1);
  bPerdue = 0;
  bSurveillee = 1;
  struct sigaction action {};
  action.sa_sigaction = OnSigbus;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &ActionAvant);
  return true;
}

void UnmapListing(ProjectionStruct* pProj) {
  if (pProj->p == nullptr) return;
  sigaction(SIGBUS, &ActionAvant, nullptr);
  bSurveillee = 0;
  munmap(pProj->pReserve, pProj->nReserve);
  *pProj = ProjectionStruct{};
  bPrise.store(false);
}

void DropMappedPages(const ProjectionStruct& proj, std::size_t nDebut, std::size_t nFin) {
  // The pages stay in the page cache; only this process's view of them goes, and with it
  // their share of its resident memory.
  madvise(const_cast<char*>(proj.p) + nDebut, nFin - nDebut, MADV_DONTNEED);
}

bool MappingFailed() { return bPerdue != 0; }

std::size_t MappedBytesKept(int fd, const ProjectionStruct& proj) {
  std::size_t n = proj.n;
  if (bPerdue != 0) n = std::min(n, static_cast<std::size_t>(nPerdueDepuis - nSurveilleeDebut));
  // A file cut inside a page reads as zeros from its new end to the end of that page,
  // without a fault: only the file's size tells.
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<unsigned long long>(st.st_size) < n ? static_cast<std::size_t>(st.st_size) : n;
}

}  // namespace norl
