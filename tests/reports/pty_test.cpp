// The overwrite question on a real pseudo-terminal, and with standard input at its end. Each
// run has a deadline: a run that waits for Enter, or asks for ever, is killed and fails
// instead of blocking the suite.
#if !defined(_WIN32)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/support.h"

namespace norl::test {
namespace {

using Horloge = std::chrono::steady_clock;

constexpr auto DELAI = std::chrono::seconds(30);  // far beyond any run, short of a stuck CI
constexpr std::size_t SORTIE_MAX = 1 << 20;       // a run that asks for ever stops here

// One run of `norl T` in a directory, its console read through file descriptors.
class ChildStruct {
 public:
  ChildStruct(const ChildStruct&) = delete;
  ChildStruct& operator=(const ChildStruct&) = delete;

  ChildStruct() : fin_(Horloge::now() + DELAI) {}

  // On a new pseudo-terminal: standard input, output and error are all the terminal.
  void StartOnTerminal(const std::string& szDir) {
    pid_ = forkpty(&fdOut_, nullptr, nullptr, nullptr);
    if (pid_ == 0) Exec(szDir);
    fdTerminal_ = fdOut_;
  }

  // Standard input from /dev/null, or from a pipe already closed at its other end; output
  // and error to pipes of their own.
  void StartAtEndOfInput(const std::string& szDir, bool bPipe) {
    int out[2], err[2], in[2] = {-1, -1};
    if (pipe(out) != 0 || pipe(err) != 0 || (bPipe && pipe(in) != 0)) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fdIn = bPipe ? in[0] : open("/dev/null", O_RDONLY);
      if (bPipe) close(in[1]);
      dup2(fdIn, 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(err[0]);
      Exec(szDir);
    }
    if (bPipe) {
      close(in[0]);
      close(in[1]);
    }
    close(out[1]);
    close(err[1]);
    fdOut_ = out[0];
    fdErr_ = err[0];
  }

  ~ChildStruct() {
    if (pid_ > 0 && !bAttendu_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fdOut_ >= 0) close(fdOut_);
    if (fdErr_ >= 0) close(fdErr_);
  }

  bool Started() const { return pid_ > 0; }
  const std::string& Out() const { return szOut_; }
  const std::string& Err() const { return szErr_; }

  // Reads the console until szTexte has shown nFois times. False at the deadline or when
  // the run ended first.
  bool WaitFor(std::string_view szTexte, int nFois = 1) {
    while (Count(szTexte) < nFois)
      if (!ReadSome()) return false;
    return true;
  }

  // Waits until the terminal has left line mode, so that a key is handed over without Enter.
  bool WaitForKeyMode() {
    while (Horloge::now() < fin_) {
      termios t{};
      if (tcgetattr(fdTerminal_, &t) == 0 && (t.c_lflag & ICANON) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  void Type(std::string_view szTouches) {
    ASSERT_EQ(static_cast<ssize_t>(szTouches.size()),
              write(fdTerminal_, szTouches.data(), szTouches.size()));
  }

  // Reads the console to its end and returns the exit code; -1 when the run had to be
  // killed (at the deadline, or after too much output) or did not exit normally.
  int Finish() {
    while (ReadSome()) {
    }
    int nStatus = 0;
    pid_t nFini = 0;
    while (bFini_ && (nFini = waitpid(pid_, &nStatus, WNOHANG)) == 0 && Horloge::now() < fin_)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (nFini != pid_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &nStatus, 0);
      bAttendu_ = true;
      return -1;
    }
    bAttendu_ = true;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
  }

 private:
  [[noreturn]] static void Exec(const std::string& szDir) {
    if (chdir(szDir.c_str()) != 0) _exit(127);
    setenv("LC_ALL", "C", 1);
    execl(NORL_BIN, NORL_BIN, "T", static_cast<char*>(nullptr));
    _exit(127);
  }

  int Count(std::string_view szTexte) const {
    int n = 0;
    for (std::size_t i = szOut_.find(szTexte); i != std::string::npos;
         i = szOut_.find(szTexte, i + szTexte.size()))
      ++n;
    return n;
  }

  // Reads what is there before the deadline. False once the run has closed its output, at
  // the deadline, or past SORTIE_MAX.
  bool ReadSome() {
    if (bFini_ || szOut_.size() > SORTIE_MAX) return false;
    const auto nReste =
        std::chrono::duration_cast<std::chrono::milliseconds>(fin_ - Horloge::now()).count();
    if (nReste <= 0) return false;
    pollfd fds[2] = {{fdOut_, POLLIN, 0}, {fdErr_, POLLIN, 0}};
    const int nFds = fdErr_ >= 0 ? 2 : 1;
    const int nPret = poll(fds, static_cast<nfds_t>(nFds), static_cast<int>(nReste));
    if (nPret < 0 && errno == EINTR) return true;
    if (nPret <= 0) return false;
    for (int i = 0; i < nFds; ++i) {
      if (fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      // A terminal whose other side has closed reads as an error (EIO), a pipe as 0 bytes.
      if (n <= 0) {
        if (i == 0) bFini_ = true;
        if (i == 1) {
          close(fdErr_);
          fdErr_ = -1;
        }
        continue;
      }
      (i == 0 ? szOut_ : szErr_).append(buf, static_cast<std::size_t>(n));
    }
    return !bFini_;
  }

  Horloge::time_point fin_;
  pid_t pid_ = -1;
  int fdOut_ = -1;       // the console's output (the terminal's master side on a terminal)
  int fdErr_ = -1;       // standard error when it is a pipe of its own
  int fdTerminal_ = -1;  // where keys are typed
  bool bFini_ = false;
  bool bAttendu_ = false;  // the run has been waited for
  std::string szOut_, szErr_;
};

// Seat 1988\0042 with a substitution, so each report has one row.
void WriteTape(const ScopedTempDir& dir) {
  std::vector<std::string> details{SeatLine(1988, 42)};
  for (int p = 1; p <= 10; ++p) details.push_back(PageLine(10, p, p));
  details.push_back(PageLine(10, 11, 47));
  for (int p = 12; p <= 20; ++p) details.push_back(PageLine(10, p, p));
  WriteBytes(dir / "T.1", MakeListing(details));
}

constexpr std::string_view ANCIEN = "ancien\r\n";
constexpr std::string_view QUESTION = "Voulez-vous le remplacer (o/n) ?";
const std::string ROW =
    Cp437Dos("|  1988 |  0042 |    1 à   20 |             |             |   11 -> 0047.00 |\n");

// The console of a run with T.lst present, in code page 437 as under LC_ALL=C, each line
// feed shown by the terminal as CR LF.
std::string TerminalText(std::string_view szReponses, std::string_view szResultat) {
  std::string sz =
      "Fichier [T.1] en cours...OK\nFichier [T.2] en cours...fin\n\n"
      "Creation de [T.lst] en cours...\nLe fichier [T.lst] existe deja\n";
  for (char c : szReponses) sz += std::string(QUESTION) + c + "\n";
  sz += std::string(szResultat) +
        "Creation de [T.ver] en cours...OK\n\n"
        "Creation de [T.csv] en cours...OK\n\n"
        "Bande traitée : B042\n\n";
  return Cp437Dos(sz);
}

// Types each key once the question for it stands on the screen and the terminal hands keys
// over one by one; Enter is never typed.
void Answer(ChildStruct* pRun, std::string_view szTouches) {
  for (std::size_t i = 0; i < szTouches.size(); ++i) {
    ASSERT_TRUE(pRun->WaitFor(QUESTION, static_cast<int>(i + 1)))
        << "question " << i + 1 << " never came; console so far:\n"
        << pRun->Out();
    ASSERT_TRUE(pRun->WaitForKeyMode()) << "the key would wait for Enter";
    pRun->Type(szTouches.substr(i, 1));
  }
}

struct TerminalCaseStruct {
  const char* szNom;
  std::string szTouches;
  bool bRemplace;
};

TEST(Terminal, OneKeyAnswersTheQuestion) {
  const TerminalCaseStruct cas[] = {
      {"o replaces", "o", true},
      {"x asks again, O replaces", "xO", true},
      {"n leaves the file", "n", false},
  };
  for (const TerminalCaseStruct& c : cas) {
    SCOPED_TRACE(c.szNom);
    ScopedTempDir dir;
    WriteTape(dir);
    WriteBytes(dir / "T.lst", ANCIEN);
    ChildStruct run;
    run.StartOnTerminal(dir.szPath);
    ASSERT_TRUE(run.Started());
    Answer(&run, c.szTouches);
    EXPECT_EQ(0, run.Finish());
    EXPECT_EQ(TerminalText(c.szTouches, c.bRemplace ? "OK\n\n" : "ERREUR\n\n"), run.Out());
    const std::string szLst = ReadBytes(dir / "T.lst");
    if (c.bRemplace) {
      EXPECT_NE(std::string::npos, szLst.find(ROW));
      EXPECT_EQ("B042;1988;42;1 a 20;;;11 -> 0047.00;\r\n", ReadBytes(dir / "T.csv"));
    } else {
      EXPECT_EQ(ANCIEN, szLst);
      EXPECT_EQ("", ReadBytes(dir / "T.csv"));
    }
  }
}

// Under cron or CI standard input is empty or closed: every question is answered no, at once.
TEST(Console, EndOfInputAnswersNo) {
  for (bool bPipe : {false, true}) {
    SCOPED_TRACE(bPipe ? "closed pipe" : "/dev/null");
    ScopedTempDir dir;
    WriteTape(dir);
    for (const char* szNom : {"T.lst", "T.ver", "T.csv"}) WriteBytes(dir / szNom, ANCIEN);
    ChildStruct run;
    run.StartAtEndOfInput(dir.szPath, bPipe);
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(0, run.Finish()) << "console so far:\n" << run.Out().substr(0, 2000);
    std::string szAttendu = Cp437Dos(
        "Fichier [T.1] en cours...OK\nFichier [T.2] en cours...fin\n\n"
        "Creation de [T.lst] en cours...\nLe fichier [T.lst] existe deja\n"
        "Voulez-vous le remplacer (o/n) ?\nERREUR\n\n"
        "Creation de [T.ver] en cours...\nLe fichier [T.ver] existe deja\n"
        "Voulez-vous le remplacer (o/n) ?\nERREUR\n\n"
        "Creation de [T.csv] en cours...\nLe fichier [T.csv] existe deja\n"
        "Voulez-vous le remplacer (o/n) ?\nERREUR\n\n"
        "Bande traitée : B042\n\n");
    std::erase(szAttendu, '\r');
    EXPECT_EQ(szAttendu, run.Out().substr(0, 2000));
    EXPECT_EQ("", run.Err());
    for (const char* szNom : {"T.lst", "T.ver", "T.csv"}) EXPECT_EQ(ANCIEN, ReadBytes(dir / szNom));
  }
}

}  // namespace
}  // namespace norl::test

#else  // _WIN32

#include <gtest/gtest.h>

TEST(Terminal, OneKeyAnswersTheQuestion) { GTEST_SKIP() << "needs a POSIX pseudo-terminal"; }
TEST(Console, EndOfInputAnswersNo) { GTEST_SKIP() << "needs fork and POSIX pipes"; }

#endif  // _WIN32
