// Test support: temporary directories, byte files, listings built line by line, the seat
// most tests share, and end-to-end rows: one run of the norl binary in a fresh directory and
// everything it must show.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/dosread.h"

namespace norl::test {

// A fresh directory, removed with everything in it when the value goes.
struct ScopedTempDir {
  std::string szPath;
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  std::string operator/(std::string_view szName) const {
    return szPath + "/" + std::string(szName);
  }
};

void WriteBytes(const std::string& szPath, std::string_view szBytes);
std::string ReadBytes(const std::string& szPath);  // empty when the file is missing
bool Exists(const std::string& szPath);

// Every name under szDir, subdirectories walked (links are not followed), as paths relative
// to szDir with '/' between their parts, sorted.
std::vector<std::string> EntriesOf(const std::string& szDir);

// A stream to hand to a console as pOut or pErr, whose text can be read back. Text() sees only
// what was flushed, so a test also shows that the writer flushed; Written() flushes first, for
// warnings, which wait in their buffer until something goes to standard output.
struct CaptureStream {
  ScopedTempDir dir;
  std::FILE* f;
  CaptureStream();
  ~CaptureStream();
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;
  std::string Text() const;
  std::string Written() const;
};

// How the runs of this test process read their listings. The suite runs twice: once the
// tool's own way, and once, with NORL_TEST_AUTRE_LECTURE set in the environment of the test
// process (ctest does it for the tests with the suffix .autre_lecture), read in small
// blocks rather than mapped, so that small listings cross the reader's block ends, and with
// the portable search for line ends in place of the vector one. The variable is the test
// suite's own: norl never reads it. Passes with NORL_SIMD set (see tests/CMakeLists.txt) read
// with the search it names, in the test process as norl does in its own.
LectureStruct TestLecture();
bool IsOtherLecture();

// A line as a 512-byte line buffer holds it, its line feed included, and back: the reader
// hands lines out without it.
std::string AsRead(const DosLineStruct& ligne);
DosLineStruct LineRead(std::string_view szLue);

// Every line a reader hands out for a file holding szBytes, written in dir and read as
// lecture says; the file opens and reads without an error.
std::vector<std::string> ReadAllLines(const ScopedTempDir& dir, std::string_view szBytes,
                                      const LectureStruct& lecture);

// sz followed by spaces up to n characters.
std::string Pad(std::string sz, std::size_t n);

// Lines of a listing, as the printed report had them.
std::string SeatLine(int nAnnee, int nSiege);                     // "Siege    : 1988\0042"
std::string PageLine(int nH, int nM, std::string_view szNumero);  // "... 10:05 ... 0012.00"
std::string PageLine(int nH, int nM, int nPage, int nExt = 0);

// A session listing: its leading line, then pages of 69 lines whose header carries the
// label (columns 30-44), the identifier (columns 150-153) and the size (columns 42-57 of
// line 12), and whose 51 detail lines come from details in turn. The last page is cut after
// its last detail line unless bFullLastPage.
struct ListingOptions {
  std::string szLabel = "BANDE-ESSAI-001";
  std::string szId = "B042";
  std::string szSize = "    1 234 Ko";
  bool bFullLastPage = false;
  std::string szLineEnd = "\n";
};
std::string MakeListing(const std::vector<std::string>& details, const ListingOptions& o = {});

// Converts UTF-8 text made of code page 437 characters into its code page 437 bytes, with
// each line feed as CR LF: how a report line is expected on disk.
std::string Cp437Dos(std::string_view szUtf8);

// ---- Tapes ----------------------------------------------------------------------------

// Detail lines of a listing, each page line written one minute after the one before, from
// 08:00 on: the times never go back, so they never stand in the way of a substitution.
struct TapeStruct {
  std::vector<std::string> details;
  int nMinute = 8 * 60;

  void Seat(int nAnnee, int nSiege);
  void Page(std::string_view szNumero);  // the page field as written, "0047.00" or odder
  void Page(int nPage, int nExt = 0);
  void Pages(int nPremiere, int nDerniere);  // nPremiere to nDerniere, one line each
};

// Seat 1988\0042: pages 1 to 10, 47 in place of 11, then 12 to 20. Its one substitution
// makes one row in each report: SEAT_WITH_SUBSTITUTION_ROW in the listing (in UTF-8, as the
// table is drawn), SEAT_WITH_SUBSTITUTION_CSV in the export of a tape identified B042.
void SeatWithSubstitution(TapeStruct* pT);
std::string ListingOfSeatWithSubstitution();  // a listing of that seat alone
constexpr std::string_view SEAT_WITH_SUBSTITUTION_ROW =
    "|  1988 |  0042 |    1 à   20 |             |             |   11 -> 0047.00 |\n";
constexpr std::string_view SEAT_WITH_SUBSTITUTION_CSV = "B042;1988;42;1 a 20;;;11 -> 0047.00;\r\n";

// ---- End-to-end rows ------------------------------------------------------------------

// Every run of norl the suite starts dates its pages at this time, in UTC, so that runs
// compared byte for byte agree whatever minute each started in: 2026-12-24 10:00.
constexpr const char* SUITE_SOURCE_DATE_EPOCH = "1798106400";
constexpr std::string_view SUITE_DATE = "2026-12-24 10:00";

// What stands at one name of a run's directory: before the run what a row puts there, after
// it what a row expects there.
enum EntryKindEnum {
  ENTRY_FILE,       // a regular file (never a link to one)
  ENTRY_DIRECTORY,  // an empty one, before the run
  ENTRY_LINK,       // a symbolic link, which is never followed
  ENTRY_FIFO,       // POSIX only
  ENTRY_NONE,       // after the run only: nothing at all, not even a dangling link
};
struct EntryStruct {
  std::string szName{};  // relative to the run's directory
  EntryKindEnum kind = ENTRY_FILE;
  std::string szBytes{};  // a file's bytes, or a link's target
  // After the run, a file whose bytes are not compared as a whole: it holds every text of
  // has and none of lacks.
  bool bHolding = false;
  std::vector<std::string> has{}, lacks{};
};
EntryStruct FileAt(std::string_view szName, std::string_view szBytes);
EntryStruct FileHolding(std::string_view szName, std::vector<std::string> has = {},
                        std::vector<std::string> lacks = {});
EntryStruct DirectoryAt(std::string_view szName);
EntryStruct LinkAt(std::string_view szName, std::string_view szTarget);
EntryStruct FifoAt(std::string_view szName);
EntryStruct NothingAt(std::string_view szName);

// Where a run's standard output goes. Only a file is read back into RunResult::szOut; the
// others are outputs that cannot take what is written (POSIX).
enum OutputKindEnum {
  OUTPUT_FILE,              // a file, read back after the run
  OUTPUT_FULL,              // /dev/full: every write fails with ENOSPC
  OUTPUT_CLOSED_PIPE,       // a pipe whose reading end is closed before the run (EPIPE, SIGPIPE)
  OUTPUT_HUNG_UP_TERMINAL,  // a pseudo-terminal whose other side is closed (EIO)
};

// One run of norl and what it must show: how it is started (arguments, the directory's files,
// standard input, locale, the faults it starts under), then its expected exit, console and
// files. The exit code and signal are always compared; the console texts when they are set.
struct RowStruct {
  std::string szName{};                // names the row in failure messages
  std::vector<std::string> args{"T"};  // after the program name
  std::vector<EntryStruct> files{};    // what stands in the directory before the run, in order
  std::string szStdin{};               // standard input, then its end
  std::string szStdinPath{};           // standard input from this file instead (/dev/zero)
  std::string szLcAll = "C";
  // Set in the run's environment after the suite's own (SUITE_SOURCE_DATE_EPOCH, TZ=UTC0):
  // NAME=VALUE, or NAME alone to remove it (POSIX).
  std::vector<std::string> env{};
  long nAddressSpace = 0;    // limit of the run's address space in bytes, 0 for none (POSIX)
  long nFileSize = 0;        // limit of the size of a file the run writes (POSIX), 0 for the
                             // suite's own bound (see RunNorlBinary)
  bool bIgnoreXfsz = false;  // the run starts with SIGXFSZ ignored (POSIX)
  bool bIgnorePipe = false;  // the run starts with SIGPIPE ignored (POSIX)
  OutputKindEnum output = OUTPUT_FILE;
  // The run is started through this command (strace, setpriv), with norl and its arguments
  // after it: then always the norl binary, whatever the suite's way of reading (POSIX).
  std::vector<std::string> wrapper{};
  bool bCloseStd = false;  // the run starts with standard input, output and error closed
  bool bMergeErr = false;  // standard error goes into standard output's file

  int nCode = 0;    // exit code; -1 when the run did not exit normally
  int nSignal = 0;  // the signal that ended it (POSIX)
  std::optional<std::string> szOut{}, szErr{};
  // szErr ends messages with the system's reasons for a failure as POSIX words them, after
  // " : ". Windows words them its own way: there the reasons are left out on both sides.
  bool bSystemReasons = false;
  std::vector<EntryStruct> reports{};  // what stands at these names after the run
  // Then every name in the directory and below it, in any order (EntriesOf sorts them). An
  // empty directory is a vector with no name: a bare {} leaves the names unchecked.
  std::optional<std::vector<std::string>> entries{};
};

// What one run of norl showed.
struct RunResult {
  std::string szOut;
  std::string szErr;  // empty when bMergeErr
  int nCode = -1;     // exit code; -1 when it did not exit normally
  int nSignal = 0;    // the signal that ended it, when one did (POSIX)
  // Why the suite's bounds ended the run, empty when they did not. szOut and szErr then hold
  // only the start of what the run wrote, so a failure message stays short.
  std::string szBound;
  bool bAsExpected = true;  // RunRow only: every expectation of the row held

  void EndedByBound(std::string szWhy);  // sets szBound and cuts the console short
};

// Puts the entries in szDir, in order, as a row's files are put there.
void PutEntries(const std::vector<EntryStruct>& entries, const std::string& szDir);

// Runs the row in szDir, an empty directory: puts the row's files there, runs norl and checks
// every expectation of the row, each failure named by the row. Returns what the run showed,
// for the checks no row can hold.
RunResult RunRow(const RowStruct& row, const std::string& szDir);
RunResult RunRow(const RowStruct& row);  // in a fresh temporary directory

// The process part alone: runs norl in szDir as the row says and returns what it showed,
// with no file put in place and nothing checked. Standard input and the console are files,
// so a large output never blocks the run.
//
// Every run is bounded, so that a runaway fault (an endless loop of warnings, say) fails its
// test at once and fills no disk: it is ended after 60 seconds (four times that in a build
// with the sanitizers, which slow every run), and on POSIX writes no file past 64 MiB (a
// row's own nFileSize holds instead). The build sets both (tests/CMakeLists.txt). Either end
// is said in szBound.
RunResult RunNorlBinary(const RowStruct& row, const std::string& szDir);

#if !defined(_WIN32)
// In a child process whose standard descriptors are in place: sets the row's locale, limits
// and SIGXFSZ, and the suite's bounds (the file size limit, and SIGALRM at the end of the
// time), leaves no core file, goes to szDir and executes norl with the row's arguments.
[[noreturn]] void ExecNorl(const RowStruct& row, const std::string& szDir);
#endif

}  // namespace norl::test
