// The signals of a run, and the stacks their handlers run on. Whatever ends a run by a signal
// (a signal that ends the process by default, a fault of the program, Ctrl+C on Windows)
// first removes the temporary files of the reports being written (pending.h) and lets the
// console give the terminal back, then ends the process as the signal would have.
#pragma once

namespace norl {

// Gives every signal that ends the process by default, the real-time ones included, a
// handler that removes the temporary files, calls fTerminal, then ends the process by that
// signal; a signal ignored when the run started stays ignored, and a fault keeps any handler
// it had (a sanitizer's, a fuzzer's). fTerminal makes only async-signal-safe calls. The
// calling thread's handlers run on a stack of their own from now on. Once, as the console
// opens.
void CatchEndSignals(void (*fTerminal)());

// The signals that end a run, the real-time ones included, are held in the calling thread
// (bTenir) or taken again.
void HoldEndSignals(bool bTenir);
void PauseBriefly();  // about a millisecond; async-signal-safe
// From now on, a write past the process's file size limit fails with EFBIG instead of ending
// the run, unless the signal for it was ignored when the run started (it then stays so); the
// same signal sent by another process still ends the run.
void TakeFileLimitAsWriteError();

// A stack of its own for the signal handlers of a thread, so that they run even when the
// thread's stack has overflowed: made, then used by the thread itself (nullptr: none), then
// freed once that thread has ended or given it up. nullptr when the system has no room left.
void* MakeSignalStack();
void UseSignalStack(void* p);
void FreeSignalStack(void* p);

#if !defined(_WIN32)
// pHandler for nSignal, every other signal held while it runs, on the thread's own stack for
// handlers; CatchUnlessIgnored leaves a signal ignored when the run started as it is.
void CatchSignal(int nSignal, void (*pHandler)(int));
void CatchUnlessIgnored(int nSignal, void (*pHandler)(int));
// The default action of nSignal, taken now: the end of the process, or a stop until SIGCONT.
void RaiseWithDefault(int nSignal);
#endif

}  // namespace norl
