// The platform calls of POSIX systems: the locale, the terminal and the file system.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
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

bool FileExists(const std::string& szName) {
  struct stat st {};
  // lstat: a link that points nowhere is still a name the user may care about.
  return lstat(szName.c_str(), &st) == 0;
}

const char* SystemReason(int nErreur) {
  return nErreur == ERREUR_PAS_FICHIER ? nullptr : std::strerror(nErreur);
}

int OpenListingFd(const std::string& szName, int* pErreur) {
  // O_NONBLOCK: a FIFO without a writer would otherwise hold the run for ever; it opens at
  // once and is then refused for what it is.
  int fd;
  do {
    fd = open(szName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *pErreur = errno;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *pErreur = ERREUR_PAS_FICHIER;
    close(fd);
    return -1;
  }
  return fd;
}

long ReadFd(int fd, char* p, std::size_t n, int* pErreur) {
  ssize_t nLu;
  do {
    nLu = read(fd, p, n);
  } while (nLu < 0 && errno == EINTR);
  if (nLu < 0) *pErreur = errno;
  return static_cast<long>(nLu);
}

void CloseFd(int fd) { close(fd); }

bool SeekFd(int fd, std::size_t nPlace, int* pErreur) {
  if (lseek(fd, static_cast<off_t>(nPlace), SEEK_SET) >= 0) return true;
  *pErreur = errno;
  return false;
}

namespace {

#if defined(__linux__)
// The access ACL of a file: the extended attribute the kernel keeps it in, read and written
// as the bytes it is, so no ACL library is needed.
constexpr const char* ACL_ACCES = "system.posix_acl_access";

// Gives the temporary file open on fd the access ACL of the regular file szNom, or none when
// that file has none (the directory's default ACL may have given the new file one). A file
// system without ACLs has nothing to keep. False, with *pErreur, when the ACL is there and
// cannot be read or given: the report must not grant access its old file did not.
bool KeepAcl(int fd, const std::string& szNom, int* pErreur) {
  std::vector<char> acl;
  for (;;) {
    // lgetxattr: the name is a regular file, and reading an ACL needs no access to the file.
    const ssize_t nTaille = lgetxattr(szNom.c_str(), ACL_ACCES, nullptr, 0);
    if (nTaille < 0) {
      if (errno == ENODATA) break;
      if (errno == ENOTSUP) return true;
      *pErreur = errno;
      return false;
    }
    acl.resize(static_cast<std::size_t>(nTaille));
    const ssize_t nLu = lgetxattr(szNom.c_str(), ACL_ACCES, acl.data(), acl.size());
    if (nLu >= 0) {
      acl.resize(static_cast<std::size_t>(nLu));
      break;
    }
    if (errno != ERANGE) {  // ERANGE: the ACL grew meanwhile, it is read again
      *pErreur = errno;
      return false;
    }
  }
  if (acl.empty()) {
    if (fremovexattr(fd, ACL_ACCES) == 0 || errno == ENODATA || errno == ENOTSUP) return true;
  } else if (fsetxattr(fd, ACL_ACCES, acl.data(), acl.size(), 0) == 0) {
    return true;
  }
  *pErreur = errno;
  return false;
}
#else
bool KeepAcl(int, const std::string&, int*) { return true; }
#endif

// The temporary file open on fd takes what the regular file it replaces, described by st,
// says about who may do what with it: its owner and group where this process may give them
// (root may, an owner may give its file a group it belongs to), otherwise what it can, as
// sed -i does; and its access ACL. Its permission bits come last, when it is finished.
bool KeepOwnerAndAcl(int fd, const std::string& szNom, const struct stat& st, int* pErreur) {
  if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // The file stays this process's own, with its group: the run goes on.
  }
  return KeepAcl(fd, szNom, pErreur);
}

// The directory that holds szNom, for a descriptor that can sync it.
std::string DirectoryOf(const std::string& szNom) {
  const std::size_t nSlash = szNom.find_last_of('/');
  if (nSlash == std::string::npos) return ".";
  return nSlash == 0 ? "/" : szNom.substr(0, nSlash);
}

}  // namespace

int CreateTempFd(const std::string& szNom, std::string* pTemp, unsigned* pMode, int* pErreur) {
  // The report keeps the permissions, owner, group and ACL of the regular file it replaces;
  // a new name, or a link or anything else that is replaced, gets what a new file would.
  struct stat st {};
  const bool bRemplace = lstat(szNom.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (bRemplace) {
    *pMode = st.st_mode & 07777;
  } else {
    // The umask is read by setting it, once for the process: read at every report, it could
    // be caught at 0 by another thread's reading and then set so for good, while a
    // collection creates the reports of several tapes at once.
    static const mode_t nMasque = [] {
      const mode_t n = umask(0);
      umask(n);
      return n;
    }();
    *pMode = 0666 & ~nMasque;
  }
  // mkstemp creates a name nobody else has, exclusively: no other file, and no link planted
  // in advance, can be written through. The name starts with a dot, so that one left behind
  // by a run killed outright (SIGKILL, a power cut) does not stand among the reports.
  const std::size_t nBase = szNom.find_last_of('/') + 1;  // 0 without a directory part
  std::string szModele = szNom.substr(0, nBase) + "." + szNom.substr(nBase) + ".XXXXXX";
  const int fd = mkstemp(szModele.data());
  if (fd < 0) {
    *pErreur = errno;
    return -1;
  }
  if (bRemplace && !KeepOwnerAndAcl(fd, szNom, st, pErreur)) {
    close(fd);
    unlink(szModele.c_str());
    return -1;
  }
  *pTemp = szModele;
  return fd;
}

bool WriteFd(int fd, const char* p, std::size_t n, int* pErreur) {
  while (n > 0) {
    const ssize_t nEcrit = write(fd, p, n);
    if (nEcrit < 0) {
      if (errno == EINTR) continue;
      *pErreur = errno;
      return false;
    }
    p += nEcrit;
    n -= static_cast<std::size_t>(nEcrit);
  }
  return true;
}

bool FinishTempFd(int fd, unsigned nMode, bool bSync, int* pErreur) {
  // The permission bits come after the owner (a change of owner clears the set-user-ID and
  // set-group-ID bits) and before the sync, which then makes them durable with the bytes.
  bool bOk = true;
  if (fchmod(fd, static_cast<mode_t>(nMode)) != 0) *pErreur = errno, bOk = false;
  if (bOk && bSync && fsync(fd) != 0) *pErreur = errno, bOk = false;
  if (close(fd) != 0 && bOk) *pErreur = errno, bOk = false;
  return bOk;
}

bool ReplaceName(const std::string& szTemp, const std::string& szNom, bool bSync, int* pErreur) {
  // The new name is an entry of the directory: until the directory itself is synced, a power
  // cut may leave the old name there. The directory is opened first, so that one which cannot
  // be fails the report while the old file still stands.
  int fdDossier = -1;
  if (bSync) {
    fdDossier = open(DirectoryOf(szNom).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDossier < 0) {
      *pErreur = errno;
      return false;
    }
  }
  bool bOk = rename(szTemp.c_str(), szNom.c_str()) == 0;
  if (!bOk) *pErreur = errno;
  // A failed sync after the rename leaves the report in place, and not known to be durable:
  // the caller says it failed, and its removal of the temporary name finds nothing.
  if (bOk && bSync && fsync(fdDossier) != 0) *pErreur = errno, bOk = false;
  if (fdDossier >= 0) close(fdDossier);
  return bOk;
}

void RemoveName(const char* szNom) { unlink(szNom); }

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
