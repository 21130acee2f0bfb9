// A library the tests preload into norl (LD_PRELOAD, Linux): readdir hands out each folder's
// entries in the reverse of the order the system gives them, so that a test sees whether
// anything norl writes depends on that order. The first readdir of a folder reads all of it;
// closedir forgets it. When NORL_TEST_READDIR_TRACE names a file, each folder read appends a
// line there with its number of entries, so that a test knows the library was in the run.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace {

// The entries of one open folder, read at its first readdir, handed out from the last.
struct InverseStruct {
  DIR* pDir;
  dirent* pEntrees;
  std::size_t nReste;  // entries not handed out yet: those before this index
  int nErreur;         // the system's error at the end of the folder, given after the entries
  InverseStruct* pSuivant;
};

pthread_mutex_t Verrou = PTHREAD_MUTEX_INITIALIZER;
InverseStruct* Ouverts = nullptr;

template <typename F>
F Real(const char* szNom) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, szNom));
}

void Trace(std::size_t n) {
  const char* const szTrace = getenv("NORL_TEST_READDIR_TRACE");
  if (szTrace == nullptr) return;
  const int fd = open(szTrace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  char sz[32];
  const int nLong = snprintf(sz, sizeof sz, "%zu\n", n);
  if (nLong > 0 && write(fd, sz, static_cast<std::size_t>(nLong)) < 0) {
    // A trace that cannot be written only makes the test say the library was not there.
  }
  close(fd);
}

// Every entry of pDir through the system's readdir, copied field by field: an entry the
// system hands out may be shorter than a whole dirent.
InverseStruct* ReadAll(DIR* pDir) {
  using ReaddirFn = dirent* (*)(DIR*);
  static const ReaddirFn fReaddir = Real<ReaddirFn>("readdir");
  auto* p = static_cast<InverseStruct*>(calloc(1, sizeof(InverseStruct)));
  if (p == nullptr) return nullptr;
  p->pDir = pDir;
  std::size_t nPlace = 0;
  for (;;) {
    errno = 0;
    const dirent* const e = fReaddir(pDir);
    if (e == nullptr) {
      p->nErreur = errno;
      break;
    }
    if (p->nReste == nPlace) {
      nPlace = nPlace * 2 + 16;
      auto* pPlus = static_cast<dirent*>(realloc(p->pEntrees, nPlace * sizeof(dirent)));
      if (pPlus == nullptr) break;
      p->pEntrees = pPlus;
    }
    dirent& copie = p->pEntrees[p->nReste++];
    memset(&copie, 0, sizeof copie);
    copie.d_ino = e->d_ino;
    copie.d_off = e->d_off;
    copie.d_reclen = sizeof copie;
    copie.d_type = e->d_type;
    memcpy(copie.d_name, e->d_name, strnlen(e->d_name, sizeof copie.d_name - 1));
  }
  Trace(p->nReste);
  p->pSuivant = Ouverts;
  Ouverts = p;
  return p;
}

}  // namespace

extern "C" {

dirent* readdir(DIR* pDir) {
  pthread_mutex_lock(&Verrou);
  InverseStruct* p = Ouverts;
  while (p != nullptr && p->pDir != pDir) p = p->pSuivant;
  if (p == nullptr) p = ReadAll(pDir);
  dirent* pEntree = nullptr;
  if (p != nullptr && p->nReste > 0)
    pEntree = &p->pEntrees[--p->nReste];
  else if (p != nullptr)
    errno = p->nErreur;
  pthread_mutex_unlock(&Verrou);
  return pEntree;
}

int closedir(DIR* pDir) {
  using ClosedirFn = int (*)(DIR*);
  static const ClosedirFn fClosedir = Real<ClosedirFn>("closedir");
  pthread_mutex_lock(&Verrou);
  for (InverseStruct** pp = &Ouverts; *pp != nullptr; pp = &(*pp)->pSuivant) {
    if ((*pp)->pDir != pDir) continue;
    InverseStruct* const p = *pp;
    *pp = p->pSuivant;
    free(p->pEntrees);
    free(p);
    break;
  }
  pthread_mutex_unlock(&Verrou);
  return fClosedir(pDir);
}

}  // extern "C"
