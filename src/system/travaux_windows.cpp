// What a collection asks of Windows: processors, scratch.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include "system/signaux.h"
#include "system/system.h"
#include "system/travaux.h"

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

// Windows reserves a thread's stack as its own address space and has no limit on it that a
// malloc arena could outgrow: only the stack is bounded here.
void PrepareCollection() {}

namespace {

struct DepartStruct {
  HANDLE h;
  void (*fTravail)(void*);
  void* pArg;
};

unsigned __stdcall RunThread(void* p) {
  DepartStruct* const pDepart = static_cast<DepartStruct*>(p);
  UseSignalStack(MakeSignalStack());
  pDepart->fTravail(pDepart->pArg);
  return 0;
}

}  // namespace

bool StartThread(FilStruct* pFil, void (*fTravail)(void*), void* pArg) {
  DepartStruct* const pDepart = new (std::nothrow) DepartStruct{nullptr, fTravail, pArg};
  if (pDepart == nullptr) return false;
  const std::uintptr_t h = _beginthreadex(nullptr, static_cast<unsigned>(PILE_FIL), RunThread,
                                          pDepart, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == 0) {
    delete pDepart;
    return false;
  }
  pDepart->h = reinterpret_cast<HANDLE>(h);
  pFil->p = pDepart;
  return true;
}

void JoinThread(FilStruct* pFil) {
  DepartStruct* const pDepart = static_cast<DepartStruct*>(pFil->p);
  if (pDepart == nullptr) return;
  WaitForSingleObject(pDepart->h, INFINITE);
  CloseHandle(pDepart->h);
  delete pDepart;
  pFil->p = nullptr;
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
