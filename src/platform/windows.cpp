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
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/dosfile.h"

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

// Ctrl+C and closing the window skip atexit: the console gets its code pages back here, then
// the system ends the process as usual.
BOOL WINAPI OnConsoleEvent(DWORD) {
  RestoreCodePages();
  return FALSE;
}

}  // namespace

ConsoleStruct OpenConsole() {
  // The tool writes its own CR LF line ends and reads 0x1A as a byte: the C library must
  // leave the streams' bytes alone.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  BufferStandardError();

  if (IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)) || IsConsole(GetStdHandle(STD_ERROR_HANDLE)) ||
      IsConsole(GetStdHandle(STD_INPUT_HANDLE))) {
    const UINT nSortie = GetConsoleOutputCP();
    const UINT nEntree = GetConsoleCP();
    if (nSortie != CP_DOS && SetConsoleOutputCP(CP_DOS)) CpSortieAvant = nSortie;
    // The echoed key is written back in the output code page: keep both alike.
    if (nEntree != CP_DOS && SetConsoleCP(CP_DOS)) CpEntreeAvant = nEntree;
    static bool bEnregistre = false;
    if ((CpSortieAvant != 0 || CpEntreeAvant != 0) && !bEnregistre) {
      bEnregistre = true;
      std::atexit(RestoreCodePages);
      SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    }
  }
  // The console takes code page 437 bytes as they are: no recoding to UTF-8.
  return ConsoleStruct{};
}

int ReadKey(const ConsoleStruct& con) {
  const HANDLE h = HandleOf(con.fdIn);
  unsigned char c = 0;
  if (IsConsole(h)) {
    // One key, taken as soon as it is typed, without line editing; the echo is ours, so it
    // looks the same whether the answer comes from the keyboard or from a pipe.
    DWORD nMode = 0;
    GetConsoleMode(h, &nMode);
    SetConsoleMode(h, nMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    DWORD nLu = 0;
    const BOOL bOk = ReadConsoleA(h, &c, 1, &nLu, nullptr);
    SetConsoleMode(h, nMode);
    if (!bOk || nLu != 1) return -1;
  } else if (_read(con.fdIn, &c, 1) != 1) {
    return -1;
  }
  std::fputc(c, con.pOut);
  std::fflush(con.pOut);
  return c;
}

bool FileExists(const std::string& szName) {
  // Attributes are there for any name in the file system, even one that cannot be opened.
  return GetFileAttributesA(szName.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace norl
