// What a collection asks of Windows: processors, scratch.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/collection.h"

namespace norl {

namespace {

int ErrnoOfLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}

}  // namespace

int CountProcessors() {
  DWORD_PTR nProcessus = 0, nSysteme = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &nProcessus, &nSysteme) && nProcessus != 0)
    return std::popcount(static_cast<unsigned long long>(nProcessus));
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

int CreateScratchFd(int* pErreur) {
  char szDossier[MAX_PATH + 1];
  char szNom[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof szDossier, szDossier);
  if (n == 0 || n > MAX_PATH || GetTempFileNameA(szDossier, "nrl", 0, szNom) == 0) {
    *pErreur = ErrnoOfLastError();
    return -1;
  }
  // The system deletes the file when its last handle goes, at the latest when the process
  // ends, however it ends.
  const HANDLE h = CreateFileA(szNom, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *pErreur = ErrnoOfLastError();
    DeleteFileA(szNom);
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    *pErreur = EIO;
    CloseHandle(h);
  }
  return fd;
}

}  // namespace norl
