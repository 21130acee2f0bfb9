// The signals of a POSIX run: what ends it removes the temporary files and lets the console
// give the terminal back first, and the stacks the handlers run on.
#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

#include "system/pending.h"
#include "system/signaux.h"

namespace norl {

namespace {

// The signals whose default action ends the process: sent by the user, a terminal, a parent
// (timeout -s ALRM, kill -USR1), the limits of ulimit (-t, -f), or an assertion (SIGABRT).
// Each gets the end handler. Real-time signals end the process by default too; they are
// added at run time, since their numbers are known only then.
constexpr int SIGNAUX_FIN[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGALRM, SIGXCPU,
    SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGIO,   SIGSYS,  SIGTRAP, SIGABRT,
#if defined(SIGPOLL) && SIGPOLL != SIGIO
    SIGPOLL,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
};

// The faults of the program itself, or the same signals sent by kill. Their handler runs in a
// process whose state may be broken: it only removes the temporary files and puts the
// terminal back, with calls a handler may make, and the signal then ends the process with its
// default action, a core where the system makes one.
constexpr int SIGNAUX_FAUTE[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// What the console does last before a signal ends the run: the terminal as found.
void (*volatile pfTerminal)() = nullptr;

// What every signal that ends the run does first: no piece of a report is left, and the
// terminal is as found.
void CleanUpForTheEnd() {
  RemovePendingFile();
  if (void (*const f)() = pfTerminal; f != nullptr) f();
}

// A signal that ends the run: it ends by the signal all the same, as its caller expects.
void OnEndSignal(int nSignal) {
  CleanUpForTheEnd();
  RaiseWithDefault(nSignal);
}

// SA_RESETHAND gave the signal its default action back as the handler began. Raised again, it
// waits, blocked, until the handler returns: a fault then ends the process at the instruction
// that made it, where a core shows it, and a signal sent by kill ends it as well.
void OnFaultSignal(int nSignal) {
  CleanUpForTheEnd();
  std::signal(nSignal, SIG_DFL);
  raise(nSignal);
}

// In a collection, a write past the file size limit is the failure of that report, or of the
// scratch file: the system's own signal for it, sent to this process by itself, lets the
// write fail with EFBIG. The same signal from anyone else ends the run.
void OnFileSizeSignal(int nSignal, siginfo_t* pInfo, void*) {
  if (pInfo != nullptr && pInfo->si_code == SI_USER && pInfo->si_pid == getpid()) return;
  OnEndSignal(nSignal);
}

// No other signal cuts a handler short: the one that ends the run comes after the file is
// removed and the terminal put back, never between. Every handler runs on the thread's
// alternate stack where it has one, so that one whose stack has overflowed still runs it.
void Catch(int nSignal, void (*pHandler)(int), int nFlags) {
  struct sigaction sa {};
  sa.sa_handler = pHandler;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = nFlags | SA_ONSTACK;
  sigaction(nSignal, &sa, nullptr);
}

// A fault keeps any action it has when the run starts: ignored, or the handler of a sanitizer
// or of a fuzzer, which reports the fault better than an end could.
void CatchFault(int nSignal) {
  struct sigaction avant {};
  if (sigaction(nSignal, nullptr, &avant) == 0 && (avant.sa_flags & SA_SIGINFO) == 0 &&
      avant.sa_handler == SIG_DFL)
    Catch(nSignal, OnFaultSignal, SA_RESETHAND);
}

}  // namespace

void RaiseWithDefault(int nSignal) {
  std::signal(nSignal, SIG_DFL);
  sigset_t masque;
  sigemptyset(&masque);
  sigaddset(&masque, nSignal);
  sigprocmask(SIG_UNBLOCK, &masque, nullptr);
  raise(nSignal);
}

void CatchSignal(int nSignal, void (*pHandler)(int)) { Catch(nSignal, pHandler, SA_RESTART); }

void CatchUnlessIgnored(int nSignal, void (*pHandler)(int)) {
  struct sigaction avant {};
  if (sigaction(nSignal, nullptr, &avant) == 0 && avant.sa_handler != SIG_IGN)
    CatchSignal(nSignal, pHandler);
}

void CatchEndSignals(void (*fTerminal)()) {
  pfTerminal = fTerminal;
  // The handlers of this thread run on a stack of their own, kept until the process ends.
  UseSignalStack(MakeSignalStack());
  for (const int nSignal : SIGNAUX_FIN) CatchUnlessIgnored(nSignal, OnEndSignal);
  for (int nSignal = SIGRTMIN; nSignal <= SIGRTMAX; ++nSignal)
    CatchUnlessIgnored(nSignal, OnEndSignal);
  for (const int nSignal : SIGNAUX_FAUTE) CatchFault(nSignal);
}

namespace {

// The signal mask HoldEndSignals found, given back when the signals are taken again.
thread_local sigset_t MasqueAvant;

}  // namespace

void HoldEndSignals(bool bTenir) {
  if (!bTenir) {
    pthread_sigmask(SIG_SETMASK, &MasqueAvant, nullptr);
    return;
  }
  sigset_t masque;
  sigemptyset(&masque);
  for (const int nSignal : SIGNAUX_FIN) sigaddset(&masque, nSignal);
  for (int nSignal = SIGRTMIN; nSignal <= SIGRTMAX; ++nSignal) sigaddset(&masque, nSignal);
  pthread_sigmask(SIG_BLOCK, &masque, &MasqueAvant);
}

void TakeFileLimitAsWriteError() {
  struct sigaction avant {};
  if (sigaction(SIGXFSZ, nullptr, &avant) != 0 || avant.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_sigaction = OnFileSizeSignal;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigaction(SIGXFSZ, &sa, nullptr);
}

namespace {

// Room for a handler and the frame the system puts below it (larger where the processor has
// wide vector registers to save), above a page that faults: a handler that ran past its
// stack must not write over memory of the process.
std::size_t SignalStackSize() {
  std::size_t n = std::size_t{64} << 10;
#if defined(_SC_SIGSTKSZ)
  const long nSysteme = sysconf(_SC_SIGSTKSZ);
  if (nSysteme > 0 && static_cast<std::size_t>(nSysteme) * 4 > n)
    n = static_cast<std::size_t>(nSysteme) * 4;
#endif
  return n;
}

std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

void* MakeSignalStack() {
  const std::size_t nPage = PageSize();
  void* const p = mmap(nullptr, SignalStackSize() + nPage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (mprotect(p, nPage, PROT_NONE) != 0) {
    munmap(p, SignalStackSize() + nPage);
    return nullptr;
  }
  return p;
}

void UseSignalStack(void* p) {
  stack_t pile{};
  if (p == nullptr) {
    pile.ss_flags = SS_DISABLE;
  } else {
    pile.ss_sp = static_cast<char*>(p) + PageSize();
    pile.ss_size = SignalStackSize();
  }
  sigaltstack(&pile, nullptr);
}

void FreeSignalStack(void* p) {
  if (p != nullptr) munmap(p, SignalStackSize() + PageSize());
}

void PauseBriefly() {
  const timespec t{0, 1000 * 1000};
  nanosleep(&t, nullptr);
}

}  // namespace norl
