// What a collection asks of a POSIX system: processors, scratch.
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
