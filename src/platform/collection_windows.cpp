// What a collection asks of Windows: kinds of names, folders, processors, scratch.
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

#include "platform/collection.h"
#include "platform/system.h"

namespace norl {

namespace {

// A reparse point is a link or a junction: never followed, like a symbolic link elsewhere.
NatureEnum NatureOfAttributes(DWORD nAttributs) {
  if ((nAttributs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return NATURE_AUTRE;
  if ((nAttributs & FILE_ATTRIBUTE_DIRECTORY) != 0) return NATURE_DOSSIER;
  return (nAttributs & FILE_ATTRIBUTE_DEVICE) != 0 ? NATURE_AUTRE : NATURE_FICHIER;
}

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

NatureEnum NatureOf(const std::string& szName, bool bSuivre) {
  DWORD nAttributs = GetFileAttributesA(szName.c_str());
  if (nAttributs == INVALID_FILE_ATTRIBUTES) return NATURE_AUCUNE;
  if (bSuivre) nAttributs &= ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
  return NatureOfAttributes(nAttributs);
}

bool ListDirectory(const std::string& szDossier, std::vector<EntreeStruct>* pEntrees,
                   int* pErreur) {
  WIN32_FIND_DATAA trouve;
  const HANDLE h = FindFirstFileA((szDossier + "/*").c_str(), &trouve);
  if (h == INVALID_HANDLE_VALUE) {
    // An empty folder still has "." and "..": a failure here is the folder's own.
    *pErreur = ErrnoOfLastError();
    return false;
  }
  bool bOk = true;
  do {
    const char* const szNom = trouve.cFileName;
    if (std::strcmp(szNom, ".") == 0 || std::strcmp(szNom, "..") == 0) continue;
    pEntrees->push_back({szNom, NatureOfAttributes(trouve.dwFileAttributes)});
  } while (FindNextFileA(h, &trouve));
  if (GetLastError() != ERROR_NO_MORE_FILES) *pErreur = ErrnoOfLastError(), bOk = false;
  FindClose(h);
  return bOk;
}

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

bool IdentityOf(const std::string& szNom, IdentiteStruct* pId) {
  // A link (a reparse point) is itself, never what it points to.
  const HANDLE h =
      CreateFileA(szNom.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool bOk =
      GetFileInformationByHandle(h, &info) != 0 &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  CloseHandle(h);
  if (!bOk) return false;
  pId->nVolume = info.dwVolumeSerialNumber;
  pId->nFichier = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

void RemoveIfSame(const std::string& szNom, const IdentiteStruct& id) {
  IdentiteStruct maintenant;
  if (IdentityOf(szNom, &maintenant) && maintenant.nVolume == id.nVolume &&
      maintenant.nFichier == id.nFichier)
    DeleteFileA(szNom.c_str());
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
