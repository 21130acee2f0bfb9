// Test support: byte files, listings built line by line, the shared seat and the end-to-end
// rows everywhere; temporary directories and child processes on POSIX here, on Windows in
// support_win.cpp.
#include "support/support.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/app.h"
#include "files/recherche.h"
#include "text/cp437.h"

namespace norl::test {

namespace fs = std::filesystem;

bool IsOtherLecture() {
  const char* sz = std::getenv("NORL_TEST_AUTRE_LECTURE");
  return sz != nullptr && *sz != '\0';
}

std::string AsRead(const DosLineStruct& ligne) {
  std::string sz(ligne.szTexte);
  if (ligne.bLf) sz.push_back('\n');
  return sz;
}

DosLineStruct LineRead(std::string_view szLue) {
  const bool bLf = !szLue.empty() && szLue.back() == '\n';
  return {szLue.substr(0, szLue.size() - (bLf ? 1 : 0)), bLf};
}

std::vector<std::string> ReadAllLines(const ScopedTempDir& dir, std::string_view szBytes,
                                      const LectureStruct& lecture) {
  const std::string szName = dir / "listing";
  WriteBytes(szName, szBytes);
  DosReaderStruct r;
  EXPECT_EQ(LISTING_OUVERT, OpenDosFile(&r, szName, lecture));
  std::vector<std::string> lignes;
  ForEachDosLine(&r, [&](const DosLineStruct& l) { lignes.push_back(AsRead(l)); });
  EXPECT_FALSE(r.bErreur);
  CloseDosFile(&r);
  return lignes;
}

// The search NORL_SIMD names, as norl takes it; none when it is not set or names none.
std::optional<RechercheEnum> NamedSearch() {
  const char* sz = std::getenv("NORL_SIMD");
  if (sz == nullptr) return std::nullopt;
  for (int i = 0; i < NB_RECHERCHES; ++i)
    if (SearchName(static_cast<RechercheEnum>(i)) == sz) return static_cast<RechercheEnum>(i);
  return std::nullopt;
}

LectureStruct TestLecture() {
  LectureStruct lecture;
  if (IsOtherLecture()) {
    lecture.nBloc = 1024;
    lecture.nRecherche = RECHERCHE_PORTABLE;
    lecture.bProjection = false;
  } else if (const std::optional<RechercheEnum> n = NamedSearch(); n && CanSearch(*n)) {
    lecture.nRecherche = *n;
  }
  return lecture;
}

namespace {

// The passes of the suite with NORL_SIMD set (ctest names ending in .avx2, .sse2, ...) run
// with a search of their own: one this processor lacks, or the widest, which the first pass
// runs already, skips them all.
struct SearchPassStruct : testing::Environment {
  void SetUp() override {
    const std::optional<RechercheEnum> n = NamedSearch();
    if (!n) return;
    if (!CanSearch(*n)) GTEST_SKIP() << "this processor lacks the search " << SearchName(*n);
    if (*n == BestSearch()) GTEST_SKIP() << "the first pass runs the search " << SearchName(*n);
  }
};

[[maybe_unused]] testing::Environment* const pPasse =
    testing::AddGlobalTestEnvironment(new SearchPassStruct);

}  // namespace

#if !defined(_WIN32)
ScopedTempDir::ScopedTempDir() {
  const char* szTmp = std::getenv("TMPDIR");
  std::string szModele = std::string(szTmp != nullptr ? szTmp : "/tmp") + "/norl-test-XXXXXX";
  if (mkdtemp(szModele.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  szPath = szModele;
}
#endif

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(szPath, ec);
}

void WriteBytes(const std::string& szPath, std::string_view szBytes) {
  std::ofstream f(szPath, std::ios::binary | std::ios::trunc);
  f.write(szBytes.data(), static_cast<std::streamsize>(szBytes.size()));
  if (!f) throw std::runtime_error("cannot write " + szPath);
}

std::string ReadBytes(const std::string& szPath) {
  std::ifstream f(szPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

CaptureStream::CaptureStream() : f(std::fopen((dir / "capture").c_str(), "w+b")) {
  if (f == nullptr) throw std::runtime_error("cannot create " + (dir / "capture"));
}

CaptureStream::~CaptureStream() { std::fclose(f); }

std::string CaptureStream::Text() const { return ReadBytes(dir / "capture"); }

std::string CaptureStream::Written() const {
  std::fflush(f);
  return Text();
}

#if !defined(_WIN32)
namespace {

// Lowers the limit of the size of a file this process writes to nMax, unless it is lower
// already.
void LowerFileSizeLimit(rlim_t nMax) {
  rlimit limite{};
  if (getrlimit(RLIMIT_FSIZE, &limite) == 0 && limite.rlim_cur > nMax) {
    limite.rlim_cur = limite.rlim_max = nMax;
    setrlimit(RLIMIT_FSIZE, &limite);
  }
}

// The test process is bounded too, more loosely, since it writes the largest inputs itself
// (a listing of 100 MB): a runaway in a test that calls the tool's functions in the process
// (warnings without end into a CaptureStream, say) ends at once with SIGXFSZ, rather than
// filling the disk until ctest's timeout.
[[maybe_unused]] const bool bTestProcessBounded = (LowerFileSizeLimit(rlim_t{128} << 20), true);

}  // namespace

bool Exists(const std::string& szPath) {
  struct stat st {};
  return lstat(szPath.c_str(), &st) == 0;
}

void ExecNorl(const RowStruct& row, const std::string& szDir) {
  if (chdir(szDir.c_str()) != 0) _exit(127);
  setenv("LC_ALL", row.szLcAll.c_str(), 1);
  setenv("SOURCE_DATE_EPOCH", SUITE_SOURCE_DATE_EPOCH, 1);
  setenv("TZ", "UTC0", 1);
  for (const std::string& szVar : row.env) {
    const std::size_t nEgal = szVar.find('=');
    if (nEgal == std::string::npos)
      unsetenv(szVar.c_str());
    else
      setenv(szVar.substr(0, nEgal).c_str(), szVar.c_str() + nEgal + 1, 1);
  }
  if (row.nAddressSpace > 0) {
    const rlimit limite{static_cast<rlim_t>(row.nAddressSpace),
                        static_cast<rlim_t>(row.nAddressSpace)};
    setrlimit(RLIMIT_AS, &limite);
  }
  signal(SIGXFSZ, row.bIgnoreXfsz ? SIG_IGN : SIG_DFL);
  signal(SIGPIPE, row.bIgnorePipe ? SIG_IGN : SIG_DFL);
  const rlimit sansCore{0, 0};  // a run ended by a signal leaves no core file in szDir
  setrlimit(RLIMIT_CORE, &sansCore);
  // The suite's bounds. A row's own file size limit holds instead of the suite's, and a
  // smaller one the test process was started with stays.
  LowerFileSizeLimit(static_cast<rlim_t>(row.nFileSize > 0 ? row.nFileSize : NORL_RUN_FILE_MAX));
  signal(SIGALRM, SIG_DFL);
  alarm(NORL_RUN_SECONDS);  // goes on through execv
  std::vector<char*> argv;
  std::vector<std::string> args = row.wrapper;
  args.push_back(NORL_BIN);
  args.insert(args.end(), row.args.begin(), row.args.end());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (!row.wrapper.empty()) {
    // The sanitizer build's leak check stops the process by tracing it, which a process
    // traced already (under strace) cannot be: it is left out of such runs.
    const char* szAsan = std::getenv("ASAN_OPTIONS");
    const std::string szOptions = (szAsan != nullptr ? std::string(szAsan) + ":" : "");
    setenv("ASAN_OPTIONS", (szOptions + "detect_leaks=0").c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  std::string szBin = NORL_BIN;
  if (IsOtherLecture()) {
    // The same process start as the binary's, with the listings read the other way.
    const int nCode = NorlMain(static_cast<int>(argv.size()) - 1, argv.data(), TestLecture());
    std::fflush(nullptr);
    _exit(nCode);
  }
  execv(szBin.c_str(), argv.data());
  _exit(127);
}

namespace {

// In the child: the descriptor its standard output gets, as kind says; -1 when it cannot be
// made.
int OpenOutput(OutputKindEnum kind, const std::string& szFile) {
  int fds[2];
  switch (kind) {
    case OUTPUT_FILE:
      return open(szFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    case OUTPUT_FULL:
      return open("/dev/full", O_WRONLY);
    case OUTPUT_CLOSED_PIPE:
      if (pipe(fds) != 0) return -1;
      close(fds[0]);
      return fds[1];
    case OUTPUT_HUNG_UP_TERMINAL:
      if (openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) != 0) return -1;
      close(fds[0]);
      return fds[1];
  }
  return -1;
}

}  // namespace

RunResult RunNorlBinary(const RowStruct& row, const std::string& szDir) {
  // Output goes to files rather than pipes, so a large output can never block the child.
  ScopedTempDir capture;
  const std::string szIn = capture / "stdin", szOut = capture / "stdout",
                    szErr = capture / "stderr";
  WriteBytes(szIn, row.szStdin);
  // Nothing this process has buffered may come out of the child too.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int fdIn =
        open(row.szStdinPath.empty() ? szIn.c_str() : row.szStdinPath.c_str(), O_RDONLY);
    const int fdOut = OpenOutput(row.output, szOut);
    const int fdErr = open(szErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(127);
    dup2(fdIn, 0);
    dup2(fdOut, 1);
    dup2(row.bMergeErr ? fdOut : fdErr, 2);
    for (const int fd : {fdIn, fdOut, fdErr})
      if (fd > 2) close(fd);
    if (row.bCloseStd)
      for (int fd = 0; fd <= 2; ++fd) close(fd);
    ExecNorl(row, szDir);
  }
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  RunResult r;
  r.szOut = ReadBytes(szOut);
  r.szErr = ReadBytes(szErr);
  r.nCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
  r.nSignal = WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0;
  // A row that sends the signal itself expects it.
  if (r.nSignal == SIGALRM && row.nSignal != SIGALRM)
    r.EndedByBound("went on for " + std::to_string(NORL_RUN_SECONDS) + " s");
  else if (r.nSignal == SIGXFSZ && row.nFileSize == 0 && row.nSignal != SIGXFSZ)
    r.EndedByBound("wrote a file of " + std::to_string(NORL_RUN_FILE_MAX >> 20) + " MiB");
  return r;
}
#endif  // !_WIN32

void RunResult::EndedByBound(std::string szWhy) {
  szBound = std::move(szWhy) + ", the most the suite allows a run, and was ended";
  constexpr std::size_t DEBUT = 4096;
  if (szOut.size() > DEBUT) szOut.resize(DEBUT);
  if (szErr.size() > DEBUT) szErr.resize(DEBUT);
}

std::string Pad(std::string sz, std::size_t n) {
  if (sz.size() < n) sz.append(n - sz.size(), ' ');
  return sz;
}

std::string SeatLine(int nAnnee, int nSiege) {
  char sz[64];
  std::snprintf(sz, sizeof sz, "Siege     : %04d\\%04d", nAnnee, nSiege);
  return sz;
}

std::string PageLine(int nH, int nM, std::string_view szNumero) {
  char sz[64];
  std::snprintf(sz, sizeof sz, "  Page      %02d:%02d", nH, nM);
  return Pad(sz, 30) + std::string(szNumero);
}

std::string PageLine(int nH, int nM, int nPage, int nExt) {
  char sz[16];
  std::snprintf(sz, sizeof sz, "%04d.%02d", nPage, nExt);
  return PageLine(nH, nM, std::string_view(sz));
}

std::string MakeListing(const std::vector<std::string>& details, const ListingOptions& o) {
  std::string sz = "LISTING DE SESSION" + o.szLineEnd;
  std::size_t nDetail = 0;
  do {
    for (int nLigne = 1; nLigne <= 69; ++nLigne) {
      std::string szLigne;
      if (nLigne == 4)
        szLigne = Pad(Pad(std::string(30, ' ') + o.szLabel, 150) + o.szId, 160);
      else if (nLigne == 12)
        szLigne = Pad(std::string(42, ' ') + o.szSize, 58);
      else if (nLigne >= 16 && nLigne <= 66 && nDetail < details.size())
        szLigne = details[nDetail++];
      else if (nLigne > 16 && nDetail >= details.size() && !o.bFullLastPage)
        break;
      sz += szLigne + o.szLineEnd;
    }
  } while (nDetail < details.size());
  return sz;
}

std::string Cp437Dos(std::string_view szUtf8) {
  std::string sz;
  for (std::size_t i = 0; i < szUtf8.size();) {
    const unsigned char c = static_cast<unsigned char>(szUtf8[i]);
    char32_t u = c;
    int nSuite = 0;
    if (c >= 0xE0)
      u = c & 0x0F, nSuite = 2;
    else if (c >= 0xC0)
      u = c & 0x1F, nSuite = 1;
    ++i;
    for (int k = 0; k < nSuite; ++k)
      u = (u << 6) | (static_cast<unsigned char>(szUtf8[i++]) & 0x3F);
    if (u == '\n') {
      sz += "\r\n";
    } else if (u < 0x80) {
      sz.push_back(static_cast<char>(u));
    } else {
      int k = 0;
      while (k < 128 && CP437_HAUT[k] != u) ++k;
      if (k == 128) throw std::runtime_error("not in code page 437");
      sz.push_back(static_cast<char>(0x80 + k));
    }
  }
  return sz;
}

// ---- Tapes ----------------------------------------------------------------------------

void TapeStruct::Seat(int nAnnee, int nSiege) { details.push_back(SeatLine(nAnnee, nSiege)); }

void TapeStruct::Page(std::string_view szNumero) {
  details.push_back(PageLine(nMinute / 60, nMinute % 60, szNumero));
  ++nMinute;
}

void TapeStruct::Page(int nPage, int nExt) {
  details.push_back(PageLine(nMinute / 60, nMinute % 60, nPage, nExt));
  ++nMinute;
}

void TapeStruct::Pages(int nPremiere, int nDerniere) {
  for (int n = nPremiere; n <= nDerniere; ++n) Page(n);
}

void SeatWithSubstitution(TapeStruct* pT) {
  pT->Seat(1988, 42);
  pT->Pages(1, 10);
  pT->Page(47);
  pT->Pages(12, 20);
}

std::string ListingOfSeatWithSubstitution() {
  TapeStruct t;
  SeatWithSubstitution(&t);
  return MakeListing(t.details);
}

// ---- End-to-end rows ------------------------------------------------------------------

std::vector<std::string> EntriesOf(const std::string& szDir) {
  std::vector<std::string> noms;
  for (const auto& e : fs::recursive_directory_iterator(szDir))
    noms.push_back(e.path().lexically_relative(szDir).generic_string());
  std::sort(noms.begin(), noms.end());
  return noms;
}

EntryStruct FileAt(std::string_view szName, std::string_view szBytes) {
  return {.szName = std::string(szName), .szBytes = std::string(szBytes)};
}

EntryStruct FileHolding(std::string_view szName, std::vector<std::string> has,
                        std::vector<std::string> lacks) {
  return {.szName = std::string(szName),
          .bHolding = true,
          .has = std::move(has),
          .lacks = std::move(lacks)};
}

EntryStruct DirectoryAt(std::string_view szName) {
  return {.szName = std::string(szName), .kind = ENTRY_DIRECTORY};
}

EntryStruct LinkAt(std::string_view szName, std::string_view szTarget) {
  return {.szName = std::string(szName), .kind = ENTRY_LINK, .szBytes = std::string(szTarget)};
}

EntryStruct FifoAt(std::string_view szName) {
  return {.szName = std::string(szName), .kind = ENTRY_FIFO};
}

EntryStruct NothingAt(std::string_view szName) {
  return {.szName = std::string(szName), .kind = ENTRY_NONE};
}

namespace {

void PutEntry(const EntryStruct& e, const std::string& szDir) {
  const std::string szPath = szDir + "/" + e.szName;
  switch (e.kind) {
    case ENTRY_FILE:
      WriteBytes(szPath, e.szBytes);
      return;
    case ENTRY_DIRECTORY:
      fs::create_directory(szPath);
      return;
    case ENTRY_LINK:
      fs::create_symlink(e.szBytes, szPath);
      return;
    case ENTRY_FIFO:
#if !defined(_WIN32)
      if (mkfifo(szPath.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
      return;
#else
      throw std::runtime_error("no FIFO on Windows: " + e.szName);
#endif
    case ENTRY_NONE:
      return;
  }
}

const char* KindName(EntryKindEnum kind) {
  switch (kind) {
    case ENTRY_FILE:
      return "a regular file";
    case ENTRY_DIRECTORY:
      return "a directory";
    case ENTRY_LINK:
      return "a symbolic link";
    case ENTRY_FIFO:
      return "a FIFO";
    case ENTRY_NONE:
      break;
  }
  return "nothing";
}

EntryKindEnum KindAt(const std::string& szPath) {
  const fs::file_status st = fs::symlink_status(szPath);
  if (fs::is_symlink(st)) return ENTRY_LINK;
  if (fs::is_regular_file(st)) return ENTRY_FILE;
  if (fs::is_directory(st)) return ENTRY_DIRECTORY;
  if (fs::is_fifo(st)) return ENTRY_FIFO;
  // A socket or a device, which no run makes, is counted with the FIFOs: neither is a file.
  return fs::exists(st) ? ENTRY_FIFO : ENTRY_NONE;
}

// Checks what stands at e's name; false when it is not what e says.
bool CheckEntry(const EntryStruct& e, const std::string& szDir) {
  SCOPED_TRACE(e.szName);
  const std::string szPath = szDir + "/" + e.szName;
  const EntryKindEnum kind = KindAt(szPath);
  if (kind != e.kind) {
    ADD_FAILURE() << e.szName << " is " << KindName(kind) << ", not " << KindName(e.kind);
    return false;
  }
  bool bOk = true;
  if (e.kind == ENTRY_LINK) {
    const std::string szCible = fs::read_symlink(szPath).string();
    EXPECT_EQ(e.szBytes, szCible) << "target of the link " << e.szName;
    bOk = e.szBytes == szCible;
  } else if (e.kind == ENTRY_FILE) {
    const std::string szBytes = ReadBytes(szPath);
    if (!e.bHolding) {
      EXPECT_EQ(e.szBytes, szBytes) << "bytes of " << e.szName;
      bOk = e.szBytes == szBytes;
    }
    for (const std::string& sz : e.has) {
      const bool b = szBytes.find(sz) != std::string::npos;
      EXPECT_TRUE(b) << e.szName << " does not hold: " << sz;
      bOk = bOk && b;
    }
    for (const std::string& sz : e.lacks) {
      const bool b = szBytes.find(sz) == std::string::npos;
      EXPECT_TRUE(b) << e.szName << " holds: " << sz;
      bOk = bOk && b;
    }
  }
  return bOk;
}

// Messages with the system's reasons, which Windows words its own way: there the reasons
// after " : " are dropped.
std::string Reasons(std::string sz, bool bSystemReasons) {
#if defined(_WIN32)
  if (bSystemReasons)
    for (std::size_t i = sz.find(" : "); i != std::string::npos; i = sz.find(" : ", i + 3))
      sz.erase(i + 3, sz.find('\n', i) - i - 3);
#else
  (void)bSystemReasons;
#endif
  return sz;
}

}  // namespace

void PutEntries(const std::vector<EntryStruct>& entries, const std::string& szDir) {
  for (const EntryStruct& e : entries) PutEntry(e, szDir);
}

RunResult RunRow(const RowStruct& row, const std::string& szDir) {
  SCOPED_TRACE(row.szName);
  PutEntries(row.files, szDir);
  RunResult r = RunNorlBinary(row, szDir);
  // A runaway: what it was expected to show no longer tells anything.
  if (!r.szBound.empty()) {
    ADD_FAILURE() << "the run " << r.szBound << "; its standard output began:\n"
                  << r.szOut << "\nand its standard error:\n"
                  << r.szErr;
    r.bAsExpected = false;
    return r;
  }
  bool bOk = true;
  const auto Same = [&bOk](const auto& attendu, const auto& vu, const char* szQuoi) {
    EXPECT_EQ(attendu, vu) << szQuoi;
    bOk = bOk && attendu == vu;
  };
  // A run that ends otherwise than planned usually says why on standard error.
  Same(row.nCode, r.nCode, ("exit code; standard error:\n" + r.szErr).c_str());
  Same(row.nSignal, r.nSignal, "ending signal");
  if (row.szOut) Same(*row.szOut, r.szOut, "standard output");
  if (row.szErr)
    Same(Reasons(*row.szErr, row.bSystemReasons), Reasons(r.szErr, row.bSystemReasons),
         "standard error");
  for (const EntryStruct& e : row.reports) bOk = CheckEntry(e, szDir) && bOk;
  if (row.entries) {
    std::vector<std::string> attendus = *row.entries;
    std::sort(attendus.begin(), attendus.end());
    Same(attendus, EntriesOf(szDir), "names in the directory after the run");
  }
  r.bAsExpected = bOk;
  return r;
}

RunResult RunRow(const RowStruct& row) {
  ScopedTempDir dir;
  return RunRow(row, dir.szPath);
}

}  // namespace norl::test
