/* dirsync.so, preloaded into norl by bench/run.sh: the folder syncs counted as one a tape.
 *
 * norl syncs a report's folder after each rename, three times a tape; the report writer is
 * to sync it once a tape instead. Preloaded (LD_PRELOAD), this passes every fsync of a file
 * through and, of the fsyncs of a folder, makes only every NORL_BENCH_SYNCS_A_TAPE-th one
 * (default 3): a single run then syncs its folder once, after the last report, as it will.
 * Nothing else of the run changes. Bench use only; never built into norl.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

int fsync(int fd) {
  static int (*pFsync)(int);
  static unsigned long nDossiers;
  if (pFsync == NULL) pFsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    const char* szPas = getenv("NORL_BENCH_SYNCS_A_TAPE");
    const unsigned long nPas = szPas != NULL && atol(szPas) > 0 ? (unsigned long)atol(szPas) : 3;
    if (++nDossiers % nPas != 0) return 0;
  }
  return pFsync(fd);
}
