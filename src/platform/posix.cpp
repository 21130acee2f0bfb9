// The platform calls of POSIX systems: the locale, the signals and the terminal. Files and
// folders are in dossier_posix.cpp.
#include <fcntl.h>
#include <langinfo.h>
#include <pthread.h>
#include <stdlib.h>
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
// added at run time, since their numbers are known only then. The faults of the program
// itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL) are left to their default: a handler would run
// in a process whose state is broken, and the sanitizers and debuggers report them.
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

void Reraise(int nSignal) {
  std::signal(nSignal, SIG_DFL);
  sigset_t masque;
  sigemptyset(&masque);
  sigaddset(&masque, nSignal);
  sigprocmask(SIG_UNBLOCK, &masque, nullptr);
  raise(nSignal);
}

// A signal that ends the run: no piece of a report is left, the terminal is as found, and
// the run ends by the signal all the same, as its caller expects.
void OnEndSignal(int nSignal) {
  RemovePendingFile();
  EraseStatusLine();
  if (bModeCle != 0) tcsetattr(fdCle, TCSANOW, &ModeAvant);
  Reraise(nSignal);
}

void OnStopSignal(int nSignal);

void Catch(int nSignal, void (*pHandler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = pHandler;
  // No other signal cuts a handler short: the one that ends the run comes after the file is
  // removed and the terminal put back, never between.
  sigfillset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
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
  for (const int nSignal : SIGNAUX_FIN) CatchUnlessIgnored(nSignal, OnEndSignal);
  for (int nSignal = SIGRTMIN; nSignal <= SIGRTMAX; ++nSignal)
    CatchUnlessIgnored(nSignal, OnEndSignal);
  CatchUnlessIgnored(SIGTSTP, OnStopSignal);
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
  do {
    nLu = read(con.fdIn, &c, 1);
  } while (nLu < 0 && errno == EINTR);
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
  pthread_sigmask(SIG_BLOCK, &masque, &MasqueAvant);
}

void PauseBriefly() {
  const timespec t{0, 1000 * 1000};
  nanosleep(&t, nullptr);
}

}  // namespace norl
