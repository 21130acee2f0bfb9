// What a collection asks of a POSIX system: kinds of names, folders, processors, scratch.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/collection.h"
#include "platform/doswrite.h"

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
