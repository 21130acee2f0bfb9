// What a collection asks of a POSIX system: processors, threads, scratch.
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <thread>

#include "system/pending.h"
#include "system/signaux.h"
#include "system/system.h"
#include "system/travaux.h"

namespace norl {

int CountProcessors() {
  cpu_set_t ensemble;
  CPU_ZERO(&ensemble);
  if (sched_getaffinity(0, sizeof ensemble, &ensemble) == 0) {
    const int n = CPU_COUNT(&ensemble);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

void PrepareCollection() {
#if defined(__GLIBC__)
  // glibc gives each new thread that allocates a malloc arena of its own (up to eight a
  // processor), each reserving 64 MiB of address space: under ulimit -v, a few threads would
  // take the room the tapes need. The one arena of the process reserves nothing. Where the
  // address space is not limited, the threads keep their arenas, which spare them waiting for
  // each other: with one, the bench's collection takes twice as long at -j 15.
  rlimit limite{};
  if (getrlimit(RLIMIT_AS, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY)
    mallopt(M_ARENA_MAX, 1);
#endif
  TakeFileLimitAsWriteError();
}

namespace {

// What a thread needs from its start to its end.
struct DepartStruct {
  pthread_t fil;
  void (*fTravail)(void*);
  void* pArg;
  void* pPileSignaux;
};

void* RunThread(void* p) {
  DepartStruct* const pDepart = static_cast<DepartStruct*>(p);
  UseSignalStack(pDepart->pPileSignaux);
  pDepart->fTravail(pDepart->pArg);
  UseSignalStack(nullptr);
  return nullptr;
}

}  // namespace

bool StartThread(FilStruct* pFil, void (*fTravail)(void*), void* pArg) {
  // Some systems want more of any thread (AArch64's glibc, for its 64 KiB pages: 128 KiB).
  const long nMin = sysconf(_SC_THREAD_STACK_MIN);
  const std::size_t nPile = std::max(PILE_FIL, nMin > 0 ? static_cast<std::size_t>(nMin) : 0);
  DepartStruct* const pDepart = new (std::nothrow) DepartStruct{{}, fTravail, pArg, nullptr};
  if (pDepart == nullptr) return false;
  pDepart->pPileSignaux = MakeSignalStack();
  pthread_attr_t attributs;
  bool bOk = pDepart->pPileSignaux != nullptr && pthread_attr_init(&attributs) == 0;
  if (bOk) {
    bOk = pthread_attr_setstacksize(&attributs, nPile) == 0 &&
          pthread_create(&pDepart->fil, &attributs, RunThread, pDepart) == 0;
    pthread_attr_destroy(&attributs);
  }
  if (!bOk) {
    FreeSignalStack(pDepart->pPileSignaux);
    delete pDepart;
    return false;
  }
  pFil->p = pDepart;
  return true;
}

void JoinThread(FilStruct* pFil) {
  DepartStruct* const pDepart = static_cast<DepartStruct*>(pFil->p);
  if (pDepart == nullptr) return;
  pthread_join(pDepart->fil, nullptr);
  FreeSignalStack(pDepart->pPileSignaux);
  delete pDepart;
  pFil->p = nullptr;
}

int CreateScratchFd(int* pErreur) {
  const char* szTmp = std::getenv("TMPDIR");
  const std::string szDossier = szTmp != nullptr && *szTmp != '\0' ? szTmp : "/tmp";
#if defined(O_TMPFILE)
  // A file that never has a name, where the system knows how.
  const int fdAnonyme = open(szDossier.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fdAnonyme >= 0) return fdAnonyme;
#endif
  // Otherwise a name for a moment, known meanwhile to whatever ends the run.
  std::string szModele = szDossier + "/norl-XXXXXX";
  const PendingCreationStruct creation;
  if (!creation.bPermise) {
    *pErreur = EINTR;
    return -1;
  }
  const int fd = mkstemp(szModele.data());
  if (fd < 0) {
    *pErreur = errno;
    return -1;
  }
  unlink(szModele.c_str());
  return fd;
}

}  // namespace norl
