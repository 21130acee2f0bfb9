// The faults of the program and the signals that end a run, wherever they fall: a fault or a
// stack overflow, in the main thread or in a collection's, and the same signals sent by kill,
// remove the temporary file being written and end the process by that signal; the reader's
// own handling of a mapped listing cut short goes on as before; and no signal that ends the
// run, real-time ones included, comes between a temporary file's creation and the moment its
// name is known. In a child process set up as norl sets itself up, and through the binary
// under strace.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "files/dosread.h"
#include "files/doswrite.h"
#include "platform/sanitizer.h"
#include "support/support.h"
#include "system/travaux.h"

namespace norl::test {
namespace {

// Exit codes of a child that could not do what it was asked.
constexpr int SANS_PROJECTION = 77;  // this system does not map the listing
constexpr int ECHEC_ENFANT = 78;

// Runs fCorps in a child process whose console is opened as norl opens it, with the file
// szTemp created and registered as the temporary file being written; returns how the child
// ended, as waitpid says.
template <typename F>
int RunInChild(const std::string& szTemp, F fCorps) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit sansCore{0, 0};  // a fault leaves no core file behind
    setrlimit(RLIMIT_CORE, &sansCore);
    const int fdNul = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(fdNul, fd);
    OpenConsole();
    const int fd = open(szTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) _exit(ECHEC_ENFANT);
    close(fd);
    RegisterPendingFile(AT_FDCWD, szTemp);
    fCorps();
    _exit(0);
  }
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  return nStatus;
}

std::string Ending(int nStatus) {
  if (WIFSIGNALED(nStatus)) return std::string("ended by ") + strsignal(WTERMSIG(nStatus));
  return "exited with " + std::to_string(WEXITSTATUS(nStatus));
}

// Recursion without end, a kibibyte of stack a call, that no compiler can turn into a loop.
volatile int nProfondeurMax = 0;

[[gnu::noinline]] int Recurse(int n) {
  volatile char tampon[1024];
  tampon[0] = static_cast<char>(n);
  if (nProfondeurMax != 0 && n >= nProfondeurMax) return tampon[0];
  return Recurse(n + 1) + tampon[0];
}

// A SIGBUS outside the listing the reader maps: a page of another mapped file, gone since.
void TouchAPageThatIsGone(const std::string& szFichier) {
  const int fd = open(szFichier.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ftruncate(fd, 8192) != 0) _exit(ECHEC_ENFANT);
  const char* const p = static_cast<const char*>(mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0));
  if (p == MAP_FAILED || ftruncate(fd, 0) != 0) _exit(ECHEC_ENFANT);
  const volatile char c = p[4096];
  (void)c;
}

// A listing of a few mebibytes, mapped by the reader when the system maps.
std::string WriteListing(const ScopedTempDir& dir) {
  std::string szBytes;
  for (int i = 0; szBytes.size() < 4u * 1024 * 1024; ++i)
    szBytes += "line " + std::to_string(i) + "\r\n";
  WriteBytes(dir / "T.1", szBytes);
  return dir / "T.1";
}

// Each fault, in the main thread or in a thread a collection starts, and each fault signal
// sent by kill: the temporary file goes and the process ends by the signal. A stack overflow
// is handled on the thread's own stack for signals. The reader's handler of a mapped
// listing's SIGBUS hands a fault of any other page to this one.
TEST(Faults, FaultsRemoveTheTemporaryFileAndEndByTheirSignal) {
  if (SOUS_ASAN) GTEST_SKIP() << "the address sanitizer keeps the faults for itself";
  ScopedTempDir dir;
  const std::string szListing = WriteListing(dir);
  const struct {
    const char* szNom;
    int nSignal;
    void (*fFaute)(const ScopedTempDir& dir, const std::string& szListing);
  } cas[] = {
      {"stack overflow in the main thread", SIGSEGV,
       [](const ScopedTempDir&, const std::string&) { Recurse(0); }},
      {"stack overflow in a collection's thread", SIGSEGV,
       [](const ScopedTempDir&, const std::string&) {
         FilStruct fil;
         if (!StartThread(
                 &fil, [](void*) { Recurse(0); }, nullptr))
           _exit(ECHEC_ENFANT);
         JoinThread(&fil);
       }},
      {"write through a null pointer", SIGSEGV,
       [](const ScopedTempDir&, const std::string&) {
         volatile int* volatile p = nullptr;
         *p = 1;
       }},
      {"a page gone while a listing is mapped", SIGBUS,
       [](const ScopedTempDir& d, const std::string& szL) {
         DosReaderStruct r;
         if (OpenDosFile(&r, szL) != LISTING_OUVERT) _exit(ECHEC_ENFANT);
         if (r.proj.p == nullptr) _exit(SANS_PROJECTION);
         TouchAPageThatIsGone(d / "autre");
       }},
      {"SIGBUS by kill while a listing is mapped", SIGBUS,
       [](const ScopedTempDir&, const std::string& szL) {
         DosReaderStruct r;
         if (OpenDosFile(&r, szL) != LISTING_OUVERT) _exit(ECHEC_ENFANT);
         if (r.proj.p == nullptr) _exit(SANS_PROJECTION);
         kill(getpid(), SIGBUS);
       }},
      {"SIGSEGV by kill", SIGSEGV,
       [](const ScopedTempDir&, const std::string&) { kill(getpid(), SIGSEGV); }},
      {"SIGBUS by kill", SIGBUS,
       [](const ScopedTempDir&, const std::string&) { kill(getpid(), SIGBUS); }},
      {"SIGILL by kill", SIGILL,
       [](const ScopedTempDir&, const std::string&) { kill(getpid(), SIGILL); }},
      {"SIGFPE by kill", SIGFPE,
       [](const ScopedTempDir&, const std::string&) { kill(getpid(), SIGFPE); }},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.szNom);
    const std::string szTemp = dir / ".T.lst.abcdef";
    const int nStatus = RunInChild(szTemp, [&] { c.fFaute(dir, szListing); });
    if (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == SANS_PROJECTION) continue;
    EXPECT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == c.nSignal) << Ending(nStatus);
    EXPECT_FALSE(Exists(szTemp)) << "the temporary file was left";
    std::remove(szTemp.c_str());
  }
}

// With the fault handlers in place, a mapped listing cut short under the reader still reads
// to the cut and ends in a read error, and the process goes on, its temporary file kept.
TEST(Faults, MappedListingCutShortStillEndsInAReadError) {
  ScopedTempDir dir;
  const std::string szListing = WriteListing(dir);
  const std::string szTemp = dir / ".T.lst.abcdef";
  const int nStatus = RunInChild(szTemp, [&] {
    DosReaderStruct r;
    if (OpenDosFile(&r, szListing) != LISTING_OUVERT) _exit(ECHEC_ENFANT);
    if (r.proj.p == nullptr) _exit(SANS_PROJECTION);
    DosLineStruct lot[DOS_LOT];
    std::size_t nLignes = 0;
    for (std::size_t n; (n = ReadDosLines(&r, lot)) > 0;) {
      if (nLignes == 0 && truncate(szListing.c_str(), 5 * 4096) != 0) _exit(ECHEC_ENFANT);
      nLignes += n;
    }
    CloseDosFile(&r);
    if (!r.bErreur || r.nErreur != EIO || !Exists(szTemp)) _exit(1);
  });
  if (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == SANS_PROJECTION)
    GTEST_SKIP() << "this system does not map the listing";
  EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << Ending(nStatus);
}

// While a temporary file is created and made known, the signals that end a run wait, the
// real-time ones as the others: their handler would not know the file's name yet. (Those the
// system lets no program hold, as an emulator may keep some for itself, are left out.)
TEST(Signals, CreationHoldsEverySignalThatEndsARun) {
  sigset_t avant, tous, tenables;
  sigfillset(&tous);
  pthread_sigmask(SIG_BLOCK, &tous, &avant);
  pthread_sigmask(SIG_SETMASK, &avant, &tenables);  // what holding them all held
  {
    const PendingCreationStruct creation;
    sigset_t pendant;
    pthread_sigmask(SIG_BLOCK, nullptr, &pendant);
    for (int nSignal : {SIGHUP, SIGINT, SIGTERM, SIGXFSZ, SIGUSR1}) {
      SCOPED_TRACE(strsignal(nSignal));
      EXPECT_EQ(1, sigismember(&pendant, nSignal));
    }
    for (int nSignal = SIGRTMIN; nSignal <= SIGRTMAX; ++nSignal) {
      SCOPED_TRACE(nSignal);
      EXPECT_EQ(sigismember(&tenables, nSignal), sigismember(&pendant, nSignal));
    }
  }
  sigset_t apres;
  pthread_sigmask(SIG_BLOCK, nullptr, &apres);
  for (int nSignal = 1; nSignal <= SIGRTMAX; ++nSignal)
    EXPECT_EQ(sigismember(&avant, nSignal), sigismember(&apres, nSignal)) << nSignal;
}

// ---- Through the binary, under strace -------------------------------------------------

bool HasStrace() { return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0; }

std::vector<std::string> Strace(const std::string& szInject, const std::string& szTrace,
                                const std::string& szLog = "/dev/null") {
  std::vector<std::string> v = {"strace", "-f", "-o", szLog, "-e", "trace=" + szTrace};
  if (!szInject.empty()) v.insert(v.end(), {"-e", "inject=" + szInject});
  return v;
}

const std::string ANCIEN = "ancien\r\n";
// The console of a run of T.1 until the listing's temporary file, after its question.
const std::string JUSQUAU_LISTING =
    "Fichier [T.1] en cours...OK\nFichier [T.2] en cours...fin\n\n"
    "Creation de [T.lst] en cours...\nLe fichier [T.lst] existe deja\n"
    "Voulez-vous le remplacer (o/n) ?o\n";

// The number, counted from 1, of the openat that creates the listing's temporary file, as a
// run of the binary under strace shows it.
int CreationOfTheListing() {
  ScopedTempDir dir, journal;
  RunRow({.szName = "openat seen",
          .files = {FileAt("T.1", ListingOfSeatWithSubstitution()), FileAt("T.lst", ANCIEN)},
          .szStdin = "o",
          .wrapper = Strace("", "openat", journal / "strace")},
         dir.szPath);
  std::ifstream log(journal / "strace");
  const std::regex creation(R"re(openat\(\d+, "\.T\.lst\.\w{6}", [^)]*O_EXCL)re");
  int n = 0;
  for (std::string sz; std::getline(log, sz);) {
    if (sz.find("openat(") == std::string::npos || sz.find("resumed>") != std::string::npos)
      continue;
    ++n;
    if (std::regex_search(sz, creation)) return n;
  }
  ADD_FAILURE() << "no openat created the listing's temporary file";
  return 0;
}

// A real-time signal as the listing's temporary file is created: it waits until the file is
// known, then removes it and ends the run. A fault's signal while the listing is written
// does the same. The old report stays either way.
TEST(Faults, SignalsAtTheCreationOrWhileAReportIsWrittenLeaveNothingBehind) {
  if (!HasStrace()) GTEST_SKIP() << "strace is not installed";
  const int nCreation = CreationOfTheListing();
  ASSERT_GT(nCreation, 0);
  std::vector<std::pair<int, std::string>> cas;
  for (const int nSignal : {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX})
    cas.push_back({nSignal, "openat:signal=" + std::to_string(nSignal) +
                                ":when=" + std::to_string(nCreation)});
  if (!SOUS_ASAN)
    for (const int nSignal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
      cas.push_back({nSignal, "fsync:signal=" + std::to_string(nSignal) + ":when=1"});
  for (const auto& [nSignal, szInject] : cas) {
    RunRow({.szName = szInject,
            .files = {FileAt("T.1", ListingOfSeatWithSubstitution()), FileAt("T.lst", ANCIEN)},
            .szStdin = "o",
            .wrapper = Strace(szInject, szInject.substr(0, szInject.find(':'))),
            .nCode = -1,
            .nSignal = nSignal,
            .szOut = JUSQUAU_LISTING,
            .reports = {FileAt("T.lst", ANCIEN)},
            .entries = std::vector<std::string>{"T.1", "T.lst"}});
  }
}

}  // namespace
}  // namespace norl::test

#else  // _WIN32

TEST(Faults, FaultsRemoveTheTemporaryFileAndEndByTheirSignal) {
  GTEST_SKIP() << "needs POSIX signals and fork";
}
TEST(Faults, MappedListingCutShortStillEndsInAReadError) {
  GTEST_SKIP() << "listings are read in blocks on Windows";
}
TEST(Signals, CreationHoldsEverySignalThatEndsARun) {
  GTEST_SKIP() << "no signal interrupts the thread that creates a file on Windows";
}
TEST(Faults, SignalsAtTheCreationOrWhileAReportIsWrittenLeaveNothingBehind) {
  GTEST_SKIP() << "needs POSIX signals and strace";
}

#endif  // _WIN32
