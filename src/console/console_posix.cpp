// The console of a POSIX system: the standard streams, the locale, the terminal's one-key
// answer, and what a stop at the question gives back to the shell.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>

#include "console/console.h"
#include "system/signaux.h"

namespace norl {

namespace {

// The terminal as the question found it, and whether the question has it in key mode now.
// The signal handlers read them: a run that ends, or stops, at the question gives the user
// back the terminal as it was.
termios ModeAvant{};
termios ModeCle{};
int fdCle = -1;
volatile std::sig_atomic_t bModeCle = 0;

// Before a signal ends the run: the status line erased, the terminal as found. Makes only
// async-signal-safe calls.
void GiveTerminalBack() {
  EraseStatusLine();
  if (bModeCle != 0) tcsetattr(fdCle, TCSANOW, &ModeAvant);
}

// Ctrl-Z at the question: the shell gets the terminal as it was, and the question gets its
// key mode back when the run goes on.
void OnStopSignal(int nSignal) {
  const int nErrno = errno;
  const bool bCle = bModeCle != 0;
  if (bCle) tcsetattr(fdCle, TCSANOW, &ModeAvant);
  RaiseWithDefault(nSignal);  // stops here until SIGCONT
  CatchSignal(nSignal, OnStopSignal);
  if (bCle && bModeCle != 0) tcsetattr(fdCle, TCSANOW, &ModeCle);
  errno = nErrno;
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
  CatchEndSignals(GiveTerminalBack);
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

}  // namespace norl
