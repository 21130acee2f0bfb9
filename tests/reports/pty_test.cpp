// The overwrite question on a real pseudo-terminal, and with standard input at its end. Each
// run has a deadline: a run that waits for Enter, or asks for ever, is killed and fails
// instead of blocking the suite.
#if !defined(_WIN32)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gen/gen.h"
#include "platform/sanitizer.h"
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

  // On a new pseudo-terminal: standard input, output and error are all the terminal, unless
  // szStdout names a file for standard output, or szStderr one for standard error. The run is
  // started as row says (its arguments and locale).
  void StartOnTerminal(const std::string& szDir, const std::string& szStdout = "",
                       const RowStruct& row = {}, const std::string& szStderr = "") {
    pid_ = forkpty(&fdOut_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      for (const auto& [szFichier, fdFlux] : {std::pair(szStdout, 1), std::pair(szStderr, 2)}) {
        if (szFichier.empty()) continue;
        const int fd = open(szFichier.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, fdFlux) < 0) _exit(127);
        close(fd);
      }
      ExecNorl(row, szDir);
    }
    fdTerminal_ = fdOut_;
    norl_ = pid_;
  }

  // On a new pseudo-terminal, as a shell runs a job: norl in a process group of its own, in
  // the terminal's foreground, with the session's leader as its parent, so that Ctrl-Z stops
  // it (the leader waits for it and exits with its status).
  void StartAsJob(const std::string& szDir) {
    int tubePid[2], tubeGo[2];
    if (pipe(tubePid) != 0 || pipe(tubeGo) != 0) return;
    pid_ = forkpty(&fdOut_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      close(tubePid[0]);
      const pid_t job = fork();
      if (job == 0) {
        close(tubeGo[1]);
        setpgid(0, 0);
        char c;
        if (read(tubeGo[0], &c, 1) != 1) _exit(127);  // until it holds the terminal
        Exec(szDir);
      }
      close(tubeGo[0]);
      setpgid(job, job);
      tcsetpgrp(0, job);
      if (write(tubeGo[1], "g", 1) != 1 || write(tubePid[1], &job, sizeof job) != sizeof job)
        _exit(127);
      int nStatus = 0;
      waitpid(job, &nStatus, 0);
      _exit(WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus));
    }
    close(tubePid[1]);
    close(tubeGo[0]);
    close(tubeGo[1]);
    if (read(tubePid[0], &norl_, sizeof norl_) != sizeof norl_) norl_ = -1;
    close(tubePid[0]);
    fdTerminal_ = fdOut_;
  }

  // On a new pseudo-terminal made non-blocking, as a parent can leave it: norl runs as a child
  // of the session's leader, which exits 0 once norl has ended when the terminal's flags are
  // those it set, 1 when they are not.
  void StartNonBlocking(const std::string& szDir) {
    pid_ = forkpty(&fdOut_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      const int nFlags = fcntl(0, F_GETFL) | O_NONBLOCK;
      if (fcntl(0, F_SETFL, nFlags) != 0) _exit(127);
      const pid_t job = fork();
      if (job == 0) Exec(szDir);
      int nStatus = 0;
      waitpid(job, &nStatus, 0);
      if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0) _exit(2);
      _exit(fcntl(0, F_GETFL) == nFlags ? 0 : 1);
    }
    fdTerminal_ = fdOut_;
    norl_ = pid_;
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
  bool WaitForKeyMode() { return WaitForMode(false); }

  // Waits until the terminal is in line mode again, or has left it (bLigne false).
  bool WaitForMode(bool bLigne) {
    while (Horloge::now() < fin_) {
      termios t{};
      if (tcgetattr(fdTerminal_, &t) == 0 && ((t.c_lflag & ICANON) != 0) == bLigne) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // The terminal's line mode and echo, as the user's shell will find them.
  bool LineModeAndEcho() const {
    termios t{};
    return tcgetattr(fdTerminal_, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
  }

  // Waits until norl is stopped (by Ctrl-Z), as the system shows it.
  bool WaitForStop() {
    while (Horloge::now() < fin_) {
      const std::string szStat = ReadBytes("/proc/" + std::to_string(norl_) + "/stat");
      const std::size_t n = szStat.rfind(')');
      if (n != std::string::npos && n + 2 < szStat.size() && szStat[n + 2] == 'T') return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  void Signal(int nSignal) { kill(norl_, nSignal); }

  // Reads what the console holds now, without waiting. False once the run has closed it.
  bool ReadNow() {
    while (!bFini_) {
      pollfd fds[2] = {{fdOut_, POLLIN, 0}, {fdErr_, POLLIN, 0}};
      if (poll(fds, fdErr_ >= 0 ? 2 : 1, 0) <= 0) return true;
      ReadSome(false);
    }
    return false;
  }
  int EndSignal() const { return nSignal_; }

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
    nSignal_ = WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
  }

 private:
  // norl T under LC_ALL=C, as every row starts it.
  [[noreturn]] static void Exec(const std::string& szDir) { ExecNorl(RowStruct{}, szDir); }

  int Count(std::string_view szTexte) const {
    int n = 0;
    for (std::size_t i = szOut_.find(szTexte); i != std::string::npos;
         i = szOut_.find(szTexte, i + szTexte.size()))
      ++n;
    return n;
  }

  // Reads what is there before the deadline. False once the run has closed its output, at
  // the deadline, or past SORTIE_MAX.
  bool ReadSome(bool bAttendre = true) {
    if (bFini_ || szOut_.size() > SORTIE_MAX) return false;
    const auto nReste =
        bAttendre
            ? std::chrono::duration_cast<std::chrono::milliseconds>(fin_ - Horloge::now()).count()
            : 0;
    if (nReste <= 0 && bAttendre) return false;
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
  pid_t norl_ = -1;      // norl itself: pid_, or the job the session's leader started
  int nSignal_ = 0;      // the signal that ended the run
  int fdOut_ = -1;       // the console's output (the terminal's master side on a terminal)
  int fdErr_ = -1;       // standard error when it is a pipe of its own
  int fdTerminal_ = -1;  // where keys are typed
  bool bFini_ = false;
  bool bAttendu_ = false;  // the run has been waited for
  std::string szOut_, szErr_;
};

// The shared seat 1988\0042 with its substitution, so each report has one row.
void WriteTape(const ScopedTempDir& dir) {
  WriteBytes(dir / "T.1", ListingOfSeatWithSubstitution());
}

constexpr std::string_view ANCIEN = "ancien\r\n";
constexpr std::string_view QUESTION = "Voulez-vous le remplacer (o/n) ?";
const std::string ROW = Cp437Dos(SEAT_WITH_SUBSTITUTION_ROW);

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
      // Only input that is not a keyboard gives up after 16 wrong answers: a user at the
      // keyboard is asked until yes or no.
      {"20 wrong keys, then o replaces", std::string(20, 'y') + "o", true},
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
    EXPECT_TRUE(run.LineModeAndEcho()) << "the run left the terminal without line mode or echo";
    EXPECT_EQ(TerminalText(c.szTouches, c.bRemplace ? "OK\n\n" : "ERREUR\n\n"), run.Out());
    const std::string szLst = ReadBytes(dir / "T.lst");
    if (c.bRemplace)
      EXPECT_NE(std::string::npos, szLst.find(ROW));
    else
      EXPECT_EQ(ANCIEN, szLst);
    EXPECT_EQ(SEAT_WITH_SUBSTITUTION_CSV, ReadBytes(dir / "T.csv"));  // analysed either way
  }
}

// A signal that ends the run at the question: the run ends by it, as its caller expects, and
// leaves the terminal in line mode with echo, whatever shell the user has. The signals of a
// fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, here sent by kill) do the same, except under the
// address sanitizer, which reports them its own way.
TEST(Terminal, SignalsAtTheQuestionLeaveTheTerminalAsFound) {
  std::vector<int> signaux = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM,  SIGALRM, SIGXCPU,
                              SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2,  SIGIO,   SIGPWR,
                              SIGSYS,    SIGTRAP, SIGABRT, SIGRTMIN, SIGRTMAX};
  if (!SOUS_ASAN) signaux.insert(signaux.end(), {SIGSEGV, SIGBUS, SIGILL, SIGFPE});
  for (const int nSignal : signaux) {
    SCOPED_TRACE(strsignal(nSignal));
    ScopedTempDir dir;
    WriteTape(dir);
    WriteBytes(dir / "T.lst", ANCIEN);
    ChildStruct run;
    run.StartOnTerminal(dir.szPath);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor(QUESTION)) << run.Out();
    ASSERT_TRUE(run.WaitForKeyMode());
    run.Signal(nSignal);
    EXPECT_EQ(-1, run.Finish());
    EXPECT_EQ(nSignal, run.EndSignal());
    EXPECT_TRUE(run.LineModeAndEcho());
    EXPECT_EQ(ANCIEN, ReadBytes(dir / "T.lst"));
    EXPECT_EQ((std::vector<std::string>{"T.1", "T.lst"}), EntriesOf(dir.szPath));
  }
}

// A terminal left non-blocking by the program that started norl (its parent shares it): the
// question still waits for its key, then leaves the terminal's flags as they were, O_NONBLOCK
// included, for that program to find. The session's leader holds the terminal with norl and
// tells, through its exit code, whether the flags came back as it set them.
TEST(Terminal, NonBlockingTerminalStillWaitsForTheKey) {
  ScopedTempDir dir;
  WriteTape(dir);
  WriteBytes(dir / "T.lst", ANCIEN);
  ChildStruct run;
  run.StartNonBlocking(dir.szPath);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitFor(QUESTION)) << run.Out();
  ASSERT_TRUE(run.WaitForKeyMode());
  // Long enough for a read that does not wait to have answered no, and the terminal to be
  // back in line mode.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_FALSE(run.LineModeAndEcho()) << "the question did not wait for its key:\n" << run.Out();
  run.Type("o");
  EXPECT_EQ(0, run.Finish()) << "the flags were not left as found";
  EXPECT_TRUE(run.LineModeAndEcho());
  EXPECT_EQ(TerminalText("o", "OK\n\n"), run.Out());
  EXPECT_NE(std::string::npos, ReadBytes(dir / "T.lst").find(ROW));
}

// Ctrl-Z at the question gives the shell the terminal as it was; when the run goes on, the
// question has its key mode back and takes the key.
TEST(Terminal, CtrlZAtTheQuestion) {
  ScopedTempDir dir;
  WriteTape(dir);
  WriteBytes(dir / "T.lst", ANCIEN);
  ChildStruct run;
  run.StartAsJob(dir.szPath);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitFor(QUESTION)) << run.Out();
  ASSERT_TRUE(run.WaitForKeyMode());
  run.Type("\x1a");  // Ctrl-Z
  ASSERT_TRUE(run.WaitForStop());
  EXPECT_TRUE(run.WaitForMode(true));
  EXPECT_TRUE(run.LineModeAndEcho());
  run.Signal(SIGCONT);
  ASSERT_TRUE(run.WaitForKeyMode());
  run.Type("o");
  EXPECT_EQ(0, run.Finish());
  EXPECT_TRUE(run.LineModeAndEcho());
  EXPECT_EQ(TerminalText("o", "OK\n\n"), run.Out());
  EXPECT_NE(std::string::npos, ReadBytes(dir / "T.lst").find(ROW));
}

// "non" and Enter typed at once: the n answers the first question, and what follows it was
// typed before the second question was asked, so it is dropped rather than taken as yes.
TEST(Terminal, KeysTypedAheadDoNotAnswerTheNextQuestion) {
  ScopedTempDir dir;
  WriteTape(dir);
  WriteBytes(dir / "T.lst", ANCIEN);
  WriteBytes(dir / "T.ver", ANCIEN);
  ChildStruct run;
  run.StartOnTerminal(dir.szPath);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitFor(QUESTION)) << run.Out();
  ASSERT_TRUE(run.WaitForKeyMode());
  run.Type("non\r");
  ASSERT_TRUE(run.WaitFor(QUESTION, 2)) << run.Out();
  ASSERT_TRUE(run.WaitForKeyMode());
  run.Type("n");
  EXPECT_EQ(0, run.Finish());
  EXPECT_TRUE(run.LineModeAndEcho());
  EXPECT_EQ(Cp437Dos("Fichier [T.1] en cours...OK\nFichier [T.2] en cours...fin\n\n"
                     "Creation de [T.lst] en cours...\nLe fichier [T.lst] existe deja\n"
                     "Voulez-vous le remplacer (o/n) ?n\nERREUR\n\n"
                     "Creation de [T.ver] en cours...\nLe fichier [T.ver] existe deja\n"
                     "Voulez-vous le remplacer (o/n) ?n\nERREUR\n\n"
                     "Creation de [T.csv] en cours...OK\n\n"
                     "Bande traitée : B042\n\n"),
            run.Out());
  EXPECT_EQ(ANCIEN, ReadBytes(dir / "T.lst"));
  EXPECT_EQ(ANCIEN, ReadBytes(dir / "T.ver"));
}

// Standard output in a log file: the user still sees the question, on standard error, and
// the log gets exactly what it always did.
TEST(Terminal, QuestionShownOnTheTerminalWhenOutputGoesToAFile) {
  ScopedTempDir dir;
  WriteTape(dir);
  WriteBytes(dir / "T.lst", ANCIEN);
  ScopedTempDir journal;
  ChildStruct run;
  run.StartOnTerminal(dir.szPath, journal / "run.log");
  ASSERT_TRUE(run.Started());
  Answer(&run, "xo");
  EXPECT_EQ(0, run.Finish());
  EXPECT_TRUE(run.LineModeAndEcho());
  EXPECT_EQ(Cp437Dos("\nLe fichier [T.lst] existe deja\n"
                     "Voulez-vous le remplacer (o/n) ?x\nVoulez-vous le remplacer (o/n) ?o\n"),
            run.Out());
  std::string szJournal = TerminalText("xo", "OK\n\n");
  std::erase(szJournal, '\r');
  EXPECT_EQ(szJournal, ReadBytes(journal / "run.log"));
}

// The progress line as the run draws it over the one before, and as it erases it, in either
// locale (0x85 is code page 437's à).
const std::regex DESSIN("\r(?: +\r)?Bandes : \\d+ / \\d+, \\d+ (?:\x85|\xC3\xA0) revoir");
const std::regex EFFACEMENT("\r +\r");

// What the terminal shows once the progress lines are taken out: every one drawn must have
// been erased before anything else was written, and at the end.
std::string WithoutProgress(const std::string& szTerminal, int* pDessins) {
  *pDessins = static_cast<int>(std::distance(
      std::sregex_iterator(szTerminal.begin(), szTerminal.end(), DESSIN), std::sregex_iterator()));
  // A drawing and the erasing after it go together; nothing may stand between them.
  const std::regex paire(
      "(?:\r(?: +\r)?Bandes : \\d+ / \\d+, \\d+ (?:\x85|\xC3\xA0) revoir)+\r +\r");
  return std::regex_replace(szTerminal, paire, "");
}

// Text of the tool's own, written here in UTF-8, as the locale shows it.
std::string InLocale(std::string_view szUtf8, std::string_view szLcAll) {
  if (szLcAll != "C") return std::string(szUtf8);
  std::string sz = Cp437Dos(szUtf8);
  std::erase(sz, '\r');
  return sz;
}

// A name with escape sequences (a directory of the media, say) cannot act on the terminal:
// its control bytes are drawn, as code page 437 symbols in UTF-8 and as '?' otherwise, in the
// progress text and in the messages of standard error alike; so are its C1 controls, CSI and
// OSC in one byte, as one '?' each: U+009B and U+009D and any byte that is not UTF-8 in a
// UTF-8 locale, the bytes 0x80 to 0x9F in any other. Its other bytes stay as they are. Each
// stream draws it as what it is itself: with standard output in a file and standard
// error on the terminal, or the other way round, the one in a file gets the name's bytes. The
// same for a collection, its tapes' lines and the listing's name before a warning.
TEST(Terminal, NamesCannotActOnTheTerminal) {
  const std::string szEchappements = "x\x1b]0;PWNED\x07\x1b[2J\x82";
  const std::string szC1 =
      "y\xc2\x9b"
      "2J\x9b"
      "2J\xc2\x9d"
      "0;PWNED\xc2\x9c\xc3\xa9";
  const struct {
    std::string szDossier;
    const char* szLcAll;
    std::string szVu;  // the directory's name as the terminal shows it
  } cas[] = {
      {szEchappements, "C", "x?]0;PWNED??[2J?"},
      {szEchappements, "C.UTF-8", "x\u2190]0;PWNED\u2022\u2190[2J?"},
      {szC1, "C", "y\xc2?2J?2J\xc2?0;PWNED\xc2?\xc3\xa9"},
      {szC1, "C.UTF-8", "y?2J?2J?0;PWNED?\u00e9"},
  };
  const struct {
    const char* szNom;
    bool bOut, bErr;  // the stream is the terminal; otherwise a file of its own
  } flux[] = {
      {"both on the terminal", true, true},
      {"standard output in a file", false, true},
      {"standard error in a file", true, false},
  };
  for (const auto& c : cas)
    for (const auto& f : flux)
      for (const bool bCollection : {false, true}) {
        const std::string& szDossier = c.szDossier;
        SCOPED_TRACE(testing::PrintToString(szDossier));
        SCOPED_TRACE(testing::Message() << c.szLcAll << ", " << f.szNom
                                        << (bCollection ? ", collection" : ", single run"));
        ScopedTempDir dir, fichiers;
        // The name as each stream shows it.
        const std::string szOut = f.bOut ? c.szVu : szDossier, szErr = f.bErr ? c.szVu : szDossier;
        std::string szSortie, szErreur;
        RowStruct row{.szLcAll = c.szLcAll};
        if (bCollection) {
          TapeStruct t;
          t.Page(1);  // before any seat: a warning
          SeatWithSubstitution(&t);
          ASSERT_TRUE(std::filesystem::create_directories(dir / ("col/" + szDossier)));
          WriteBytes(dir / ("col/" + szDossier + "/T.1"), MakeListing(t.details));
          row.args = {"--all", "col"};
          szSortie = szOut + InLocale(
                                 "/T : B042, 1 sièges, 1 à revoir, rapports écrits\n"
                                 "Collection : 1 bandes, 0 complètes, 1 à revoir, 0 sans siège, 0 "
                                 "en erreur, 0 vérifiées ; résumé [col/norl-collection.csv]\n",
                                 c.szLcAll);
          szErreur = "col/" + szErr + "/T.1: pas de siege defini...\n";
        } else {
          ASSERT_TRUE(std::filesystem::create_directories(dir / (szDossier + "/T.2")));
          WriteBytes(dir / (szDossier + "/T.1"), ListingOfSeatWithSubstitution());
          row.args = {szDossier + "/T"};
          szErreur = "Erreur de lecture [" + szErr + "/T.2] : n'est pas un fichier\n";
          // Standard error is written out before the next progress text.
          szSortie = "Fichier [" + szOut + "/T.1] en cours...OK\nFichier [" + szOut +
                     "/T.2] en cours..." + (f.bOut && f.bErr ? szErreur : "") + "fin\n\n";
          for (const char* szExt : {".lst", ".ver", ".csv"})
            szSortie += "Creation de [" + szOut + "/T" + szExt + "] en cours...OK\n\n";
          szSortie += InLocale("Bande traitée : B042\n\n", c.szLcAll);
        }
        ChildStruct run;
        run.StartOnTerminal(dir.szPath, f.bOut ? "" : fichiers / "out", row,
                            f.bErr ? "" : fichiers / "err");
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(bCollection ? 5 : 4, run.Finish());
        // What the terminal shows: the streams that are on it, in the order they were written.
        std::string szAttendu = bCollection ? (f.bErr ? szErreur : "") + (f.bOut ? szSortie : "")
                                            : (f.bOut ? szSortie : szErreur);
        for (std::size_t i = 0; (i = szAttendu.find('\n', i)) != std::string::npos; i += 2)
          szAttendu.insert(i, 1, '\r');  // the terminal shows each line feed as CR LF
        int nDessins = 0;
        EXPECT_EQ(szAttendu, WithoutProgress(run.Out(), &nDessins));
        if (!f.bOut) {
          EXPECT_EQ(szSortie, ReadBytes(fichiers / "out"));
        }
        if (!f.bErr) {
          EXPECT_EQ(szErreur, ReadBytes(fichiers / "err"));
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

// ---- A collection on a terminal ----------------------------------------------------------

// A folder of nTapes generated tapes of about nTaille bytes each, T00 to T..: the run waits
// for the first and shows its progress.
void MakeCollection(const std::string& szDossier, int nTapes, std::uint64_t nTaille) {
  std::filesystem::create_directories(szDossier);
  for (int i = 0; i < nTapes; ++i) {
    gen::GenOptionsStruct opt;
    opt.nSeed = static_cast<std::uint64_t>(i + 1);
    opt.nSize = nTaille;
    opt.szBase = (i < 10 ? "T0" : "T") + std::to_string(i);
    gen::TruthStruct truth;
    std::string szErr;
    ASSERT_TRUE(gen::WriteTape(opt, szDossier, &truth, &szErr)) << szErr;
    std::filesystem::remove(szDossier + "/" + opt.szBase + ".truth");
  }
}

// On a terminal, standard error shows how many tapes are done, and the line is gone when the
// run ends; the console is otherwise what it is in a file.
TEST(Terminal, CollectionShowsItsProgressAndErasesIt) {
  ScopedTempDir dir;
  MakeCollection(dir / "col", 3, 1 << 20);
  ChildStruct run;
  run.StartOnTerminal(dir.szPath, "", {.args = {"--all", "-j", "2", "col"}});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(5, run.Finish());
  EXPECT_TRUE(run.LineModeAndEcho());
  int nDessins = 0;
  const std::string szReste = WithoutProgress(run.Out(), &nDessins);
  EXPECT_GE(nDessins, 1) << "no progress line was drawn";
  EXPECT_EQ(std::string::npos, szReste.find("Bandes")) << szReste.substr(0, 2000);
  // The tapes' lines, each at the start of a line once the progress line was erased.
  for (const std::string szBande : {"T00 : ", "T01 : ", "T02 : "})
    EXPECT_TRUE(szReste.starts_with(szBande) || szReste.find("\n" + szBande) != std::string::npos)
        << szBande << " in:\n"
        << szReste.substr(0, 2000);
}

// The temporary files of reports being written in a folder.
std::vector<std::string> TemporaryFiles(const std::string& szDossier) {
  std::vector<std::string> temps;
  for (const std::string& szNom : EntriesOf(szDossier)) {
    const std::string szExt = szNom.substr(szNom.rfind('.') + 1);
    const bool bListing = szExt.size() == 1 && szExt[0] >= '1' && szExt[0] <= '9';
    if (!bListing && szExt != "lst" && szExt != "ver" && szExt != "csv" && szExt != "journal")
      temps.push_back(szNom);
  }
  return temps;
}

// SIGINT, SIGTERM and SIGHUP stop a collection in the middle: every temporary file goes, no
// summary is written, the terminal is left as it was found (the progress line erased), and
// the run ends by the signal. The tapes done keep their reports, each as a whole run would
// write it. The run is stopped (SIGSTOP) while the progress line stands and a report is being
// written, then given the signal, then let go on; a run that gives no such moment is tried
// again.
TEST(Terminal, SignalsStopACollectionAndLeaveNoTrace) {
  ScopedTempDir modele, reference;
  MakeCollection(modele / "col", 16, 2 << 20);
  const auto Lier = [&](const std::string& szVers) {
    std::filesystem::create_directory(szVers + "/col");
    for (const std::string& szNom : EntriesOf(modele / "col"))
      std::filesystem::create_hard_link(modele / ("col/" + szNom), szVers + "/col/" + szNom);
  };
  Lier(reference.szPath);
  EXPECT_EQ(5, RunNorlBinary({.args = {"--all", "-j", "2", "col"}}, reference.szPath).nCode);
  for (const int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(nSignal));
    bool bFait = false;
    for (int nEssai = 0; nEssai < 20 && !bFait; ++nEssai) {
      ScopedTempDir dir;
      Lier(dir.szPath);
      ChildStruct run;
      run.StartOnTerminal(dir.szPath, "", {.args = {"--all", "-j", "2", "col"}});
      ASSERT_TRUE(run.Started());
      ASSERT_TRUE(run.WaitFor("Bandes : ")) << run.Out().substr(0, 2000);
      bool bArrete = false;
      while (!bArrete && run.ReadNow() && run.Out().find("rapports") == std::string::npos) {
        if (TemporaryFiles(dir / "col").empty()) continue;
        run.Signal(SIGSTOP);
        run.ReadNow();
        bArrete =
            !TemporaryFiles(dir / "col").empty() && run.Out().find("rapports") == std::string::npos;
        if (!bArrete) run.Signal(SIGCONT);
      }
      if (!bArrete) {
        run.Finish();
        continue;
      }
      bFait = true;
      run.Signal(nSignal);
      run.Signal(SIGCONT);
      EXPECT_EQ(-1, run.Finish());
      EXPECT_EQ(nSignal, run.EndSignal());
      EXPECT_TRUE(run.LineModeAndEcho());
      int nDessins = 0;
      const std::string szReste = WithoutProgress(run.Out(), &nDessins);
      EXPECT_EQ(std::string::npos, szReste.find("Bandes")) << "a progress line was left";
      EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(dir / "col"));
      // The journal holds the tapes done, with their times: the resumed run's tests read it.
      for (const std::string& szNom : EntriesOf(dir / "col")) {
        if (szNom.ends_with(".1") || szNom.ends_with(".2") || szNom.ends_with(".3") ||
            szNom.ends_with(".journal"))
          continue;
        EXPECT_EQ(ReadBytes(reference / ("col/" + szNom)), ReadBytes(dir / ("col/" + szNom)))
            << szNom;
      }
    }
    EXPECT_TRUE(bFait) << "no run was caught writing a report";
  }
}

}  // namespace
}  // namespace norl::test

#else  // _WIN32

#include <gtest/gtest.h>

TEST(Terminal, OneKeyAnswersTheQuestion) { GTEST_SKIP() << "needs a POSIX pseudo-terminal"; }
TEST(Console, EndOfInputAnswersNo) { GTEST_SKIP() << "needs fork and POSIX pipes"; }
TEST(Terminal, SignalsAtTheQuestionLeaveTheTerminalAsFound) {
  GTEST_SKIP() << "needs POSIX signals";
}
TEST(Terminal, NamesCannotActOnTheTerminal) { GTEST_SKIP() << "needs a POSIX pseudo-terminal"; }
TEST(Terminal, NonBlockingTerminalStillWaitsForTheKey) {
  GTEST_SKIP() << "needs a POSIX pseudo-terminal";
}
TEST(Terminal, SignalsStopACollectionAndLeaveNoTrace) { GTEST_SKIP() << "needs POSIX signals"; }

#endif  // _WIN32
