// The Windows console: standard streams, the console's code page and the one-key read.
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

#include "console/console.h"
#include "system/signaux.h"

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

// Before Ctrl+C, the closing of the window or a fault ends the run: the console's input mode
// and code pages as found, and the status line erased.
void GiveConsoleBack() {
  if (bModeCle != 0) SetConsoleMode(hCle, nModeAvant);
  RestoreCodePages();
  EraseStatusLine();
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
  CatchEndSignals(GiveConsoleBack);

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

}  // namespace norl
