// The platform calls of POSIX systems: the locale, the signals and the terminal. Files and
// folders are in dossier_posix.cpp.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/doswrite.h"
#include "platform/system.h"

namespace norl {

namespace {

// The terminal as the question found it, and whether the question has it in key mode now.
// The signal handlers read them: a run that ends, or stops, at the question gives the user
// back the terminal as it was.
termios ModeAvant{};
termios ModeCle{};
int fdCle = -1;
volatile std::sig_atomic_t bModeCle = 0;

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

void Reraise(int nSignal) {
  std::signal(nSignal, SIG_DFL);
  sigset_t masque;
  sigemptyset(&masque);
  sigaddset(&masque, nSignal);
  sigprocmask(SIG_UNBLOCK, &masque, nullptr);
  raise(nSignal);
}

// What every signal that ends the run does first: no piece of a report is left, and the
// terminal is as found.
void CleanUpForTheEnd() {
  RemovePendingFile();
  EraseStatusLine();
  if (bModeCle != 0) tcsetattr(fdCle, TCSANOW, &ModeAvant);
}

// A signal that ends the run: it ends by the signal all the same, as its caller expects.
void OnEndSignal(int nSignal) {
  CleanUpForTheEnd();
  Reraise(nSignal);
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

void OnStopSignal(int nSignal);

// No other signal cuts a handler short: the one that ends the run comes after the file is
// removed and the terminal put back, never between. Every handler runs on the thread's
// alternate stack where it has one, so that one whose stack has overflowed still runs it.
void Catch(int nSignal, void (*pHandler)(int), int nFlags = SA_RESTART) {
  struct sigaction sa {};
  sa.sa_handler = pHandler;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = nFlags | SA_ONSTACK;
  sigaction(nSignal, &sa, nullptr);
}

// Ctrl-Z at the question: the shell gets the terminal as it was, and the question gets its
// key mode back when the run goes on.
void OnStopSignal(int nSignal) {
  const int nErrno = errno;
  const bool bCle = bModeCle != 0;
  if (bCle) tcsetattr(fdCle, TCSANOW, &ModeAvant);
  Reraise(nSignal);  // stops here until SIGCONT
  Catch(nSignal, OnStopSignal);
  if (bCle && bModeCle != 0) tcsetattr(fdCle, TCSANOW, &ModeCle);
  errno = nErrno;
}

// A signal ignored when the run starts stays ignored: under nohup, or for a caller that
// ignores SIGXFSZ to see a file size limit as a write error.
void CatchUnlessIgnored(int nSignal, void (*pHandler)(int)) {
  struct sigaction avant {};
  if (sigaction(nSignal, nullptr, &avant) == 0 && avant.sa_handler != SIG_IGN)
    Catch(nSignal, pHandler);
}

// A fault keeps any action it has when the run starts: ignored, or the handler of a sanitizer
// or of a fuzzer, which reports the fault better than an end could.
void CatchFault(int nSignal) {
  struct sigaction avant {};
  if (sigaction(nSignal, nullptr, &avant) == 0 && (avant.sa_flags & SA_SIGINFO) == 0 &&
      avant.sa_handler == SIG_DFL)
    Catch(nSignal, OnFaultSignal, SA_RESETHAND);
}

// Descriptors 0 to 2 closed by the caller get the null device: a listing or a report opened
// later must never take one, or a message would be written into it.
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int fdNul = open("/dev/null", O_RDWR);
    if (fdNul >= 0 && fdNul != fd) {
      dup2(fdNul, fd);
      close(fdNul);
    }
  }
}

}  // namespace

ConsoleStruct OpenConsole() {
  OpenStandardDescriptors();
  ConsoleStruct con;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* szCodeset = nl_langinfo(CODESET);
    con.bUtf8 = szCodeset != nullptr &&
                (std::strcmp(szCodeset, "UTF-8") == 0 || std::strcmp(szCodeset, "utf8") == 0);
  }
  // Nothing else may depend on the locale: numbers and texts are bytes, and the system's
  // reasons for a failure read the same everywhere.
  std::setlocale(LC_ALL, "C");
  con.bOutTerminal = isatty(1) != 0;
  con.bErrTerminal = isatty(2) != 0;
  con.bQuestionSurErr = isatty(0) != 0 && !con.bOutTerminal && con.bErrTerminal;
  // The handlers of this thread run on a stack of their own, kept until the process ends.
  UseSignalStack(MakeSignalStack());
  for (const int nSignal : SIGNAUX_FIN) CatchUnlessIgnored(nSignal, OnEndSignal);
  for (int nSignal = SIGRTMIN; nSignal <= SIGRTMAX; ++nSignal)
    CatchUnlessIgnored(nSignal, OnEndSignal);
  CatchUnlessIgnored(SIGTSTP, OnStopSignal);
  for (const int nSignal : SIGNAUX_FAUTE) CatchFault(nSignal);
  BufferStandardError();
  return con;
}

bool IsKeyboard(const ConsoleStruct& con) { return isatty(con.fdIn) != 0; }

void BeginKey(const ConsoleStruct& con) {
  termios t{};
  if (!isatty(con.fdIn) || tcgetattr(con.fdIn, &t) != 0) return;
  // One key, taken as soon as it is typed; the echo is ours, so it looks the same whether
  // the answer comes from a keyboard or from a pipe. TCSAFLUSH drops what was typed before
  // the question, which must not answer it.
  ModeAvant = t;
  ModeCle = t;
  ModeCle.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  ModeCle.c_cc[VMIN] = 1;
  ModeCle.c_cc[VTIME] = 0;
  fdCle = con.fdIn;
  bModeCle = 1;
  tcsetattr(con.fdIn, TCSAFLUSH, &ModeCle);
}

int ReadKey(const ConsoleStruct& con) {
  unsigned char c = 0;
  ssize_t nLu;
  for (;;) {
    nLu = read(con.fdIn, &c, 1);
    if (nLu >= 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    // Input that the program which started the run left non-blocking: the key is waited for
    // here, and the descriptor's flags, which that program shares, stay as they are.
    pollfd attente{con.fdIn, POLLIN, 0};
    if (poll(&attente, 1, -1) < 0 && errno != EINTR) break;
  }
  if (bModeCle != 0) {
    tcsetattr(fdCle, TCSANOW, &ModeAvant);
    bModeCle = 0;
  }
  return nLu == 1 ? c : -1;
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
