// The signals of a Windows run: Ctrl+C, the closing of the window and a fault of the program
// remove the temporary files and let the console give itself back, then the system ends the
// process as usual.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "system/pending.h"
#include "system/signaux.h"

namespace norl {

namespace {

// What the console does last before the run ends.
void (*volatile pfTerminal)() = nullptr;

// Ctrl+C and closing the window skip atexit: a report being written loses its temporary
// file and the console gets its code pages and its input mode back here, then the system
// ends the process as usual.
BOOL WINAPI OnConsoleEvent(DWORD) {
  RemovePendingFile();
  if (void (*const f)() = pfTerminal; f != nullptr) f();
  return FALSE;
}

// A fault of the program (an access violation, a stack overflow) that nothing handles does
// the same, then the system ends the process as it does for any such fault, its error report
// included.
LONG WINAPI OnFault(EXCEPTION_POINTERS*) {
  OnConsoleEvent(0);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void CatchEndSignals(void (*fTerminal)()) {
  pfTerminal = fTerminal;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  SetUnhandledExceptionFilter(OnFault);
  UseSignalStack(MakeSignalStack());
}

// Ctrl+C and the closing of the window come in a thread of their own: no signal ever
// interrupts the thread that creates a file.
void HoldEndSignals(bool) {}

void PauseBriefly() { Sleep(1); }

// No file size limit sends a signal here.
void TakeFileLimitAsWriteError() {}

// A thread has no stack of its own for handlers here; what comes nearest is room kept at the
// end of its stack, where the handler of an overflow then runs.
void* MakeSignalStack() {
  static char cAucune;
  return &cAucune;
}

void UseSignalStack(void* p) {
  ULONG nGarantie = 64 * 1024;
  if (p != nullptr) SetThreadStackGuarantee(&nGarantie);
}

void FreeSignalStack(void*) {}

}  // namespace norl
