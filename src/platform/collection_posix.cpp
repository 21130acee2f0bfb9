// What a collection asks of a POSIX system: kinds of names, folders, processors, threads,
// scratch.
#include <dirent.h>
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

#include "platform/collection.h"
#include "platform/doswrite.h"
#include "platform/system.h"

namespace norl {

namespace {

NatureEnum NatureOfMode(mode_t nMode) {
  if (S_ISREG(nMode)) return NATURE_FICHIER;
  return S_ISDIR(nMode) ? NATURE_DOSSIER : NATURE_AUTRE;
}

}  // namespace

NatureEnum NatureOf(const std::string& szName, bool bSuivre) {
  struct stat st {};
  const int n = bSuivre ? stat(szName.c_str(), &st) : lstat(szName.c_str(), &st);
  return n != 0 ? NATURE_AUCUNE : NatureOfMode(st.st_mode);
}

bool ListDirectory(const std::string& szDossier, std::vector<EntreeStruct>* pEntrees,
                   int* pErreur) {
  DIR* const pDir = opendir(szDossier.c_str());
  if (pDir == nullptr) {
    *pErreur = errno;
    return false;
  }
  bool bOk = true;
  for (;;) {
    errno = 0;
    const dirent* const pEntree = readdir(pDir);
    if (pEntree == nullptr) {
      if (errno != 0) *pErreur = errno, bOk = false;
      break;
    }
    const char* const szNom = pEntree->d_name;
    if (std::strcmp(szNom, ".") == 0 || std::strcmp(szNom, "..") == 0) continue;
    NatureEnum nNature = NATURE_AUTRE;
    switch (pEntree->d_type) {
      case DT_REG:
        nNature = NATURE_FICHIER;
        break;
      case DT_DIR:
        nNature = NATURE_DOSSIER;
        break;
      case DT_UNKNOWN: {
        // Some file systems do not say: the entry itself is asked, its link never followed.
        struct stat st {};
        nNature = fstatat(dirfd(pDir), szNom, &st, AT_SYMLINK_NOFOLLOW) == 0
                      ? NatureOfMode(st.st_mode)
                      : NATURE_AUCUNE;
        break;
      }
      default:
        break;
    }
    if (nNature != NATURE_AUCUNE) pEntrees->push_back({szNom, nNature});
  }
  closedir(pDir);
  return bOk;
}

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

bool IdentityOf(const std::string& szNom, IdentiteStruct* pId) {
  struct stat st {};
  if (lstat(szNom.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  pId->nVolume = static_cast<std::uint64_t>(st.st_dev);
  pId->nFichier = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

void RemoveIfSame(const std::string& szNom, const IdentiteStruct& id) {
  IdentiteStruct maintenant;
  if (IdentityOf(szNom, &maintenant) && maintenant.nVolume == id.nVolume &&
      maintenant.nFichier == id.nFichier)
    unlink(szNom.c_str());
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
