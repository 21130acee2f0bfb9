// The platform calls of the Windows console: standard streams, the console's code page, the
// one-key read and the file system.
//
// Message and report texts are code page 437 bytes. On a console, the run switches the
// console to code page 437 so that they show with their accents, and puts the user's code
// pages back when the process ends. Redirected output gets the same bytes, as it always has.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/doswrite.h"
#include "platform/system.h"

namespace norl {

namespace {

constexpr UINT CP_DOS = 437;

// The code pages the console had before the run, put back at the end; 0 when the run did not
// change them.
UINT CpEntreeAvant = 0;
UINT CpSortieAvant = 0;

bool IsConsole(HANDLE h) {
  DWORD nMode = 0;
  // _isatty is also true for the null device; only a real console has a console mode.
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &nMode) != 0;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

void RestoreCodePages() {
  if (CpSortieAvant != 0) SetConsoleOutputCP(CpSortieAvant);
  if (CpEntreeAvant != 0) SetConsoleCP(CpEntreeAvant);
}

// The console's input mode as the question found it, while the question has changed it.
HANDLE hCle = nullptr;
DWORD nModeAvant = 0;
volatile LONG bModeCle = 0;

// Ctrl+C and closing the window skip atexit: the console gets its code pages and its input
// mode back here, a report being written loses its temporary file, then the system ends the
// process as usual.
BOOL WINAPI OnConsoleEvent(DWORD) {
  if (bModeCle != 0) SetConsoleMode(hCle, nModeAvant);
  RestoreCodePages();
  RemovePendingFile();
  EraseStatusLine();
  return FALSE;
}

// Descriptors 0 to 2 the process was started without get the null device: a report opened
// later must never take one, or a message would be written into it.
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) continue;
    const int fdNul = _open("NUL", _O_RDWR | _O_BINARY);
    if (fdNul >= 0 && fdNul != fd) {
      _dup2(fdNul, fd);
      _close(fdNul);
    }
  }
}

}  // namespace

ConsoleStruct OpenConsole() {
  OpenStandardDescriptors();
  // The tool writes its own CR LF line ends and reads 0x1A as a byte: the C library must
  // leave the streams' bytes alone.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  BufferStandardError();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);

  ConsoleStruct con;
  con.bOutTerminal = IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
  con.bErrTerminal = IsConsole(GetStdHandle(STD_ERROR_HANDLE));
  con.bQuestionSurErr =
      IsConsole(GetStdHandle(STD_INPUT_HANDLE)) && !con.bOutTerminal && con.bErrTerminal;
  if (con.bOutTerminal || con.bErrTerminal || IsConsole(GetStdHandle(STD_INPUT_HANDLE))) {
    const UINT nSortie = GetConsoleOutputCP();
    const UINT nEntree = GetConsoleCP();
    if (nSortie != CP_DOS && SetConsoleOutputCP(CP_DOS)) CpSortieAvant = nSortie;
    // The echoed key is written back in the output code page: keep both alike.
    if (nEntree != CP_DOS && SetConsoleCP(CP_DOS)) CpEntreeAvant = nEntree;
    static bool bEnregistre = false;
    if ((CpSortieAvant != 0 || CpEntreeAvant != 0) && !bEnregistre) {
      bEnregistre = true;
      std::atexit(RestoreCodePages);
    }
  }
  // The console takes code page 437 bytes as they are: no recoding to UTF-8.
  return con;
}

bool IsKeyboard(const ConsoleStruct& con) { return IsConsole(HandleOf(con.fdIn)); }

void BeginKey(const ConsoleStruct& con) {
  const HANDLE h = HandleOf(con.fdIn);
  if (!IsConsole(h)) return;
  // One key, taken as soon as it is typed, without line editing; the echo is ours, so it
  // looks the same whether the answer comes from the keyboard or from a pipe. Keys typed
  // before the question are dropped: they must not answer it.
  DWORD nMode = 0;
  GetConsoleMode(h, &nMode);
  hCle = h;
  nModeAvant = nMode;
  bModeCle = 1;
  SetConsoleMode(h, nMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  FlushConsoleInputBuffer(h);
}

int ReadKey(const ConsoleStruct& con) {
  unsigned char c = 0;
  bool bOk;
  if (bModeCle != 0) {
    DWORD nLu = 0;
    bOk = ReadConsoleA(hCle, &c, 1, &nLu, nullptr) && nLu == 1;
    SetConsoleMode(hCle, nModeAvant);
    bModeCle = 0;
  } else {
    bOk = _read(con.fdIn, &c, 1) == 1;
  }
  return bOk ? c : -1;
}

bool FileExists(const std::string& szName) {
  // Attributes are there for any name in the file system, even one that cannot be opened.
  return GetFileAttributesA(szName.c_str()) != INVALID_FILE_ATTRIBUTES;
}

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
    default:
      return EIO;
  }
}

bool IsDirectory(const std::string& szName) {
  const DWORD nAttributs = GetFileAttributesA(szName.c_str());
  return nAttributs != INVALID_FILE_ATTRIBUTES && (nAttributs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

const char* SystemReason(int nErreur) {
  return nErreur == ERREUR_PAS_FICHIER ? nullptr : std::strerror(nErreur);
}

int OpenListingFd(const std::string& szName, int* pErreur) {
  // The C library refuses a directory as a permission problem: it is said for what it is.
  if (IsDirectory(szName)) {
    *pErreur = ERREUR_PAS_FICHIER;
    return -1;
  }
  const int fd = _open(szName.c_str(), _O_RDONLY | _O_BINARY);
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

std::size_t FileSizeFd(int fd) {
  struct _stat64 st {};
  return _fstat64(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// Listings are read in blocks on Windows; the mapped reading is for POSIX systems.
bool MapListingFd(int, ProjectionStruct*) { return false; }
void UnmapListing(ProjectionStruct*) {}
void DropMappedPages(const ProjectionStruct&, std::size_t, std::size_t) {}
std::size_t MappedBytesKept(int, const ProjectionStruct& proj) { return proj.n; }
bool MappingFailed() { return false; }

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

int CreateTempFd(const std::string& szNom, std::string* pTemp, unsigned* pMode, int* pErreur) {
  *pMode = 0;                                // Windows files keep no permission bits of ours
  static std::atomic<unsigned> nSuivant{0};  // the threads of a collection create at once
  const unsigned nGraine = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  for (int nEssai = 0; nEssai < 100; ++nEssai) {
    unsigned n = nGraine + 7919u * nSuivant++;
    std::string szTemp = szNom + ".";
    for (int i = 0; i < 6; ++i, n /= 36)
      szTemp.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
    // _O_EXCL: a name nobody else has, created here and now.
    const int fd =
        _open(szTemp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      if (IsRegularFile(szNom) && !KeepSecurity(szNom, szTemp, pErreur)) {
        _close(fd);
        DeleteFileA(szTemp.c_str());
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

bool FinishTempFd(int fd, unsigned, bool bSync, int* pErreur) {
  bool bOk = true;
  if (bSync && _commit(fd) != 0) *pErreur = errno, bOk = false;
  if (_close(fd) != 0 && bOk) *pErreur = errno, bOk = false;
  return bOk;
}

// A directory cannot be synced here as on POSIX systems: bSync asks for nothing more.
bool ReplaceName(const std::string& szTemp, const std::string& szNom, bool, int* pErreur) {
  // A directory cannot be replaced; Windows says only that access is denied.
  if (IsDirectory(szNom)) {
    *pErreur = EISDIR;
    return false;
  }
  // On NTFS the replacement is one step: the name holds the old file or the new one.
  if (MoveFileExA(szTemp.c_str(), szNom.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  *pErreur = ErrnoOf(GetLastError());
  return false;
}

void RemoveName(const char* szNom) { DeleteFileA(szNom); }

// Ctrl+C and the closing of the window come in a thread of their own: no signal ever
// interrupts the thread that creates a file.
void HoldEndSignals(bool) {}

void PauseBriefly() { Sleep(1); }

}  // namespace norl
