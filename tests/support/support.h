// Test support: temporary directories, byte files, listings built line by line, the seat
// most tests share, and runs of the norl binary with its console captured.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

// What one run of norl showed.
struct RunResult {
  std::string szOut;
  std::string szErr;
  int nCode = -1;   // exit code; -1 when it did not exit normally
  int nSignal = 0;  // the signal that ended it, when one did (POSIX)
};

// How to run it. Standard input gets szStdin and is then closed (so a key read after it
// meets the end of input), unless bStdinNull asks for /dev/null.
struct RunOptions {
  std::vector<std::string> args;  // arguments after the program name
  std::string szDir = ".";        // working directory
  std::string szStdin;
  std::string szLcAll = "C";
  long nAddressSpace = 0;  // limit of the run's address space in bytes, 0 for none (POSIX)
  bool bMergeErr = false;  // standard error into the same file as standard output (szOut)
  // POSIX only:
  std::string szStdinPath;   // standard input from this file instead of szStdin
  long nFileSize = 0;        // limit of the size of a file the run writes, 0 for none
  bool bIgnoreXfsz = false;  // the run starts with SIGXFSZ ignored
  bool bCloseStd = false;    // the run starts with descriptors 0, 1 and 2 closed
};

RunResult RunNorlBinary(const RunOptions& options);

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

}  // namespace norl::test
