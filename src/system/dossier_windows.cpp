// Files and folders on Windows. Its C library and API have no calls relative to an open
// folder: a name is a path that starts with its folder's prefix. What holds the folder in
// place instead is a handle opened without sharing its deletion: while norl holds it, the
// folder cannot be renamed, removed or replaced by a link, nor can any folder above it be
// renamed, so the path keeps naming the folder that was opened. A folder that is a reparse
// point (a link or a junction) is never opened below the folder the user named.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "system/dossier.h"
#include "system/noms.h"
#include "system/signaux.h"
#include "system/system.h"

namespace norl {

namespace {

// The errno value closest to a Windows error, so that both systems' failures are worded by
// one table.
int ErrnoOf(DWORD nErreur) {
  switch (nErreur) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}

std::string PathIn(const DossierStruct& d, std::string_view szNom) {
  std::string sz = d.szPrefixe;
  sz.append(szNom);
  return sz;
}

bool IsDirectory(const std::string& szName) {
  const DWORD nAttributs = GetFileAttributesA(szName.c_str());
  return nAttributs != INVALID_FILE_ATTRIBUTES && (nAttributs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A reparse point is a link or a junction: never followed, like a symbolic link elsewhere.
NatureEnum NatureOfAttributes(DWORD nAttributs) {
  if ((nAttributs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return NATURE_AUTRE;
  if ((nAttributs & FILE_ATTRIBUTE_DIRECTORY) != 0) return NATURE_DOSSIER;
  return (nAttributs & FILE_ATTRIBUTE_DEVICE) != 0 ? NATURE_AUTRE : NATURE_FICHIER;
}

// Windows times count 100 ns from 1601: they become nanoseconds from 1970.
std::int64_t Nanoseconds(std::int64_t n100) { return (n100 - 116444736000000000LL) * 100; }

std::int64_t Join(DWORD nHaut, DWORD nBas) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(nHaut) << 32) | nBas);
}

// What the file or folder open on h is.
bool FillEtat(HANDLE h, EtatStruct* pEtat) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  pEtat->nNature = NatureOfAttributes(info.dwFileAttributes);
  pEtat->nTaille = static_cast<std::uint64_t>(Join(info.nFileSizeHigh, info.nFileSizeLow));
  pEtat->nModif =
      Nanoseconds(Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  FILE_BASIC_INFO base;
  pEtat->nChange = GetFileInformationByHandleEx(h, FileBasicInfo, &base, sizeof base)
                       ? Nanoseconds(base.ChangeTime.QuadPart)
                       : pEtat->nModif;
  pEtat->nInode = static_cast<std::uint64_t>(Join(info.nFileIndexHigh, info.nFileIndexLow));
  return true;
}

// A handle on the name itself, a reparse point included, for what it is: no access asked.
HANDLE OpenEntry(const std::string& szChemin) {
  return CreateFileA(szChemin.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

void HoldFolder(DossierStruct* p, const std::string& szChemin, bool bLien) {
  // Shared for reading and writing, never for deletion: the folder stays where it is.
  const DWORD nDrapeaux = FILE_FLAG_BACKUP_SEMANTICS | (bLien ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE h =
      CreateFileA(szChemin.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, nDrapeaux, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    p->nErreur = ErrnoOf(GetLastError());
    // A file named with a separator after it is not found here: it is no folder.
    std::string szSans = szChemin;
    while (szSans.size() > 1 && (szSans.back() == '/' || szSans.back() == '\\')) szSans.pop_back();
    const DWORD nAttributs = GetFileAttributesA(szSans.c_str());
    if (nAttributs != INVALID_FILE_ATTRIBUTES && (nAttributs & FILE_ATTRIBUTE_DIRECTORY) == 0)
      p->nErreur = ENOTDIR;
    return;
  }
  EtatStruct etat;
  if (!FillEtat(h, &etat) || etat.nNature != NATURE_DOSSIER) {
    const DWORD nAttributs = GetFileAttributesA(szChemin.c_str());
    p->nErreur = !bLien && nAttributs != INVALID_FILE_ATTRIBUTES &&
                         (nAttributs & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                     ? ERREUR_LIEN
                     : ENOTDIR;
    CloseHandle(h);
    return;
  }
  p->pPoignee = h;
  p->bLisible = true;
}

}  // namespace

void OpenFolder(DossierStruct* pDossier, std::string_view szPrefixe) {
  CloseFolder(pDossier);
  pDossier->szPrefixe = szPrefixe;
  HoldFolder(pDossier, szPrefixe.empty() ? std::string(".") : std::string(szPrefixe), true);
}

void OpenSubfolder(DossierStruct* pDossier, const DossierStruct& parent, std::string_view szNom) {
  CloseFolder(pDossier);
  pDossier->szPrefixe = PathIn(parent, szNom) + "/";
  if (parent.nErreur != 0) {
    pDossier->nErreur = parent.nErreur;
    return;
  }
  HoldFolder(pDossier, PathIn(parent, szNom), false);
}

void CloseFolder(DossierStruct* pDossier) {
  if (pDossier->pPoignee != nullptr) CloseHandle(static_cast<HANDLE>(pDossier->pPoignee));
  pDossier->pPoignee = nullptr;
  pDossier->nErreur = 0;
  pDossier->bLisible = false;
}

bool StatIn(const DossierStruct& dossier, std::string_view szNom, EtatStruct* pEtat, int* pErreur) {
  *pEtat = EtatStruct{};
  if (dossier.nErreur != 0) {
    if (dossier.nErreur == ENOENT) return true;
    *pErreur = dossier.nErreur;
    return false;
  }
  const HANDLE h = OpenEntry(PathIn(dossier, szNom));
  if (h == INVALID_HANDLE_VALUE) {
    const int n = ErrnoOf(GetLastError());
    if (n == ENOENT) return true;
    *pErreur = n;
    return false;
  }
  const bool bOk = FillEtat(h, pEtat);
  if (!bOk) *pErreur = ErrnoOf(GetLastError());
  CloseHandle(h);
  return bOk;
}

bool ExistsIn(const DossierStruct& dossier, std::string_view szNom) {
  // Attributes are there for any name in the file system, even one that cannot be opened.
  return dossier.nErreur == 0 &&
         GetFileAttributesA(PathIn(dossier, szNom).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveIn(const DossierStruct& dossier, std::string_view szNom) {
  if (dossier.nErreur == 0) DeleteFileA(PathIn(dossier, szNom).c_str());
}

bool FileExists(const std::string& szName) {
  return GetFileAttributesA(szName.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ListFolder(const DossierStruct& dossier, std::vector<EntreeStruct>* pEntrees, int* pErreur) {
  if (dossier.nErreur != 0) {
    *pErreur = dossier.nErreur;
    return false;
  }
  WIN32_FIND_DATAA trouve;
  const HANDLE h = FindFirstFileA(PathIn(dossier, "*").c_str(), &trouve);
  if (h == INVALID_HANDLE_VALUE) {
    // An empty folder still has "." and "..": a failure here is the folder's own.
    *pErreur = ErrnoOf(GetLastError());
    return false;
  }
  bool bOk = true;
  do {
    const char* const szNom = trouve.cFileName;
    if (std::strcmp(szNom, ".") == 0 || std::strcmp(szNom, "..") == 0) continue;
    pEntrees->push_back({szNom, NatureOfAttributes(trouve.dwFileAttributes)});
  } while (FindNextFileA(h, &trouve));
  if (GetLastError() != ERROR_NO_MORE_FILES) *pErreur = ErrnoOf(GetLastError()), bOk = false;
  FindClose(h);
  return bOk;
}

int OpenListingFd(const DossierStruct& dossier, std::string_view szNom, bool bSuivre,
                  int* pErreur) {
  if (dossier.nErreur != 0) {
    *pErreur = dossier.nErreur;
    return -1;
  }
  const std::string szChemin = PathIn(dossier, szNom);
  const DWORD nAttributs = GetFileAttributesA(szChemin.c_str());
  if (!bSuivre && nAttributs != INVALID_FILE_ATTRIBUTES &&
      (nAttributs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    *pErreur = ERREUR_LIEN;
    return -1;
  }
  // The C library refuses a directory as a permission problem: it is said for what it is.
  if (IsDirectory(szChemin)) {
    *pErreur = ERREUR_PAS_FICHIER;
    return -1;
  }
  const int fd = _open(szChemin.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    *pErreur = errno;
    return -1;
  }
  struct _stat64 st {};
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    *pErreur = ERREUR_PAS_FICHIER;
    _close(fd);
    return -1;
  }
  return fd;
}

long ReadFd(int fd, char* p, std::size_t n, int* pErreur) {
  const int nLu = _read(fd, p, static_cast<unsigned>(n));
  if (nLu < 0) *pErreur = errno;
  return nLu;
}

void CloseFd(int fd) { _close(fd); }

bool SeekFd(int fd, std::size_t nPlace, int* pErreur) {
  if (_lseeki64(fd, static_cast<__int64>(nPlace), SEEK_SET) >= 0) return true;
  *pErreur = errno;
  return false;
}

bool StatFd(int fd, EtatStruct* pEtat, int* pErreur) {
  if (FillEtat(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), pEtat)) return true;
  *pErreur = ErrnoOf(GetLastError());
  return false;
}

namespace {

// What Windows says about who may do what with a file lives in its security descriptor. The
// report takes the access list (DACL) of the regular file it replaces, and its owner and
// group where this process may give them (an administrator may; anyone else keeps its own,
// and the replacement goes on), so that replacing a report changes nobody's access to it. A
// volume that keeps no security (FAT) has nothing to keep. False, with *pErreur, when the
// access list is there and cannot be given.
bool KeepSecurity(const std::string& szNom, const std::string& szTemp, int* pErreur) {
  constexpr SECURITY_INFORMATION QUOI =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  const auto SansSecurite = [](DWORD n) {
    return n == ERROR_NOT_SUPPORTED || n == ERROR_INVALID_FUNCTION;
  };
  DWORD nTaille = 0;
  std::vector<char> sd;
  while (
      !GetFileSecurityA(szNom.c_str(), QUOI, sd.data(), static_cast<DWORD>(sd.size()), &nTaille)) {
    const DWORD nErreur = GetLastError();
    if (nErreur != ERROR_INSUFFICIENT_BUFFER || nTaille <= sd.size()) {
      if (SansSecurite(nErreur)) return true;
      *pErreur = ErrnoOf(nErreur);
      return false;
    }
    sd.resize(nTaille);
  }
  SetFileSecurityA(szTemp.c_str(), OWNER_SECURITY_INFORMATION, sd.data());
  SetFileSecurityA(szTemp.c_str(), GROUP_SECURITY_INFORMATION, sd.data());
  if (SetFileSecurityA(szTemp.c_str(), DACL_SECURITY_INFORMATION, sd.data()) ||
      SansSecurite(GetLastError()))
    return true;
  *pErreur = ErrnoOf(GetLastError());
  return false;
}

// True when szNom is a regular file: a name that holds a directory or a link keeps nothing
// of it.
bool IsRegularFile(const std::string& szNom) {
  const DWORD nAttributs = GetFileAttributesA(szNom.c_str());
  return nAttributs != INVALID_FILE_ATTRIBUTES &&
         (nAttributs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace

int CreateTempFd(const DossierStruct& dossier, std::string_view szNom, std::string* pTemp,
                 unsigned* pMode, int* pErreur) {
  *pMode = 0;  // Windows files keep no permission bits of ours
  if (dossier.nErreur != 0) {
    *pErreur = dossier.nErreur;
    return -1;
  }
  const std::string szCible = PathIn(dossier, szNom);
  static std::atomic<unsigned> nSuivant{0};  // the threads of a collection create at once
  const unsigned nGraine = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  for (int nEssai = 0; nEssai < 100; ++nEssai) {
    unsigned n = nGraine + 7919u * nSuivant++;
    std::string szTemp = std::string(szNom) + ".";
    for (int i = 0; i < 6; ++i, n /= 36)
      szTemp.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
    const std::string szChemin = PathIn(dossier, szTemp);
    // _O_EXCL: a name nobody else has, created here and now.
    const int fd =
        _open(szChemin.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      if (IsRegularFile(szCible) && !KeepSecurity(szCible, szChemin, pErreur)) {
        _close(fd);
        DeleteFileA(szChemin.c_str());
        return -1;
      }
      *pTemp = szTemp;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  *pErreur = errno;
  return -1;
}

bool WriteFd(int fd, const char* p, std::size_t n, int* pErreur) {
  while (n > 0) {
    const unsigned nMorceau = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
    const int nEcrit = _write(fd, p, nMorceau);
    if (nEcrit < 0) {
      *pErreur = errno;
      return false;
    }
    p += nEcrit;
    n -= static_cast<std::size_t>(nEcrit);
  }
  return true;
}

bool PutInPlace(int fd, const DossierStruct& dossier, const std::string& szTemp,
                std::string_view szNom, unsigned, bool bSync, EtatStruct* pEtat, int* pErreur) {
  bool bOk = true;
  if (bSync && _commit(fd) != 0) *pErreur = errno, bOk = false;
  // A file open here cannot be renamed: it is closed first.
  if (_close(fd) != 0 && bOk) *pErreur = errno, bOk = false;
  if (!bOk) return false;
  const std::string szChemin = PathIn(dossier, szNom);
  // A directory cannot be replaced; Windows says only that access is denied.
  if (IsDirectory(szChemin)) {
    *pErreur = EISDIR;
    return false;
  }
  // On NTFS the replacement is one step: the name holds the old file or the new one.
  if (!MoveFileExA(PathIn(dossier, szTemp).c_str(), szChemin.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *pErreur = ErrnoOf(GetLastError());
    return false;
  }
  int nErreurEtat = 0;
  StatIn(dossier, szNom, pEtat, &nErreurEtat);
  return true;
}

// MOVEFILE_WRITE_THROUGH made each rename durable already: a folder has nothing more to sync.
bool SyncFolder(const DossierStruct& dossier, std::string_view, int* pErreur) {
  if (dossier.nErreur == 0) return true;
  *pErreur = dossier.nErreur;
  return false;
}

int RemovalFd(const DossierStruct&) { return -1; }

int OpenHeldFile(const DossierStruct& dossier, std::string_view szNom, bool bEcrire, int* pErreur) {
  if (dossier.nErreur != 0) {
    *pErreur = dossier.nErreur;
    return -1;
  }
  const std::string szChemin = PathIn(dossier, szNom);
  const DWORD nAttributs = GetFileAttributesA(szChemin.c_str());
  if (nAttributs != INVALID_FILE_ATTRIBUTES &&
      (nAttributs & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    *pErreur = (nAttributs & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? ERREUR_LIEN : ERREUR_PAS_FICHIER;
    return -1;
  }
  const int fd = _open(szChemin.c_str(), (bEcrire ? _O_RDWR : _O_RDONLY) | _O_BINARY);
  if (fd < 0) *pErreur = errno;
  return fd;
}

bool LockHeldFile(int fd, int* pErreur) {
  OVERLAPPED o{};
  if (LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)),
                 LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &o))
    return true;
  const DWORD n = GetLastError();
  *pErreur = n == ERROR_LOCK_VIOLATION || n == ERROR_IO_PENDING ? EWOULDBLOCK : ErrnoOf(n);
  return false;
}

bool ReadHeldFile(int fd, std::string* pOctets, int* pErreur) {
  pOctets->clear();
  if (_lseeki64(fd, 0, SEEK_SET) < 0) {
    *pErreur = errno;
    return false;
  }
  char sz[1 << 16];
  for (int n; (n = _read(fd, sz, sizeof sz)) != 0;) {
    if (n < 0) {
      *pErreur = errno;
      return false;
    }
    pOctets->append(sz, static_cast<std::size_t>(n));
  }
  return true;
}

bool WriteHeldFile(int fd, std::uint64_t nPlace, std::string_view sz, int* pErreur) {
  if (_lseeki64(fd, static_cast<__int64>(nPlace), SEEK_SET) < 0) {
    *pErreur = errno;
    return false;
  }
  return WriteFd(fd, sz.data(), sz.size(), pErreur);
}

bool SyncHeldFile(int fd, int* pErreur) {
  if (_commit(fd) == 0) return true;
  *pErreur = errno;
  return false;
}

bool CutHeldFile(int fd, std::uint64_t n, int* pErreur) {
  const int nErreur = _chsize_s(fd, static_cast<__int64>(n));
  if (nErreur == 0) return true;
  *pErreur = nErreur;
  return false;
}

bool TouchHeldFile(int fd, int* pErreur) {
  FILETIME t;
  GetSystemTimeAsFileTime(&t);
  if (SetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), nullptr, nullptr, &t)) return true;
  *pErreur = ErrnoOf(GetLastError());
  return false;
}

bool StatHeldFile(int fd, EtatStruct* pEtat, int* pErreur) { return StatFd(fd, pEtat, pErreur); }

void CloseHeldFile(int fd) { _close(fd); }

int ReplaceHeldFile(const DossierStruct& dossier, std::string_view szNom, std::string_view szOctets,
                    bool bSync, int* pErreur) {
  std::string szTemp;
  unsigned nMode = 0;
  const int fdTemp = CreateTempFd(dossier, szNom, &szTemp, &nMode, pErreur);
  if (fdTemp < 0) return -1;
  EtatStruct etat;
  bool bOk = WriteFd(fdTemp, szOctets.data(), szOctets.size(), pErreur);
  if (!bOk) _close(fdTemp);
  // A file open here cannot be renamed: it is put in place closed, then opened and locked.
  bOk = bOk && PutInPlace(fdTemp, dossier, szTemp, szNom, nMode, bSync, &etat, pErreur);
  if (!bOk) {
    DeleteFileA(PathIn(dossier, szTemp).c_str());
    return -1;
  }
  const int fd = OpenHeldFile(dossier, szNom, true, pErreur);
  if (fd >= 0 && !LockHeldFile(fd, pErreur)) {
    _close(fd);
    return -1;
  }
  return fd;
}

void RemoveName(int, const char* szNom) { DeleteFileA(szNom); }

}  // namespace norl
