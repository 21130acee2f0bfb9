// Test support: temporary directories, byte files, listings built line by line, and runs of
// the norl binary with its console captured.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"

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
  int nCode = -1;  // exit code; -1 when it did not exit normally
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
};

// Runs norl as its user does: the norl binary, in szDir, with the options' console. In the
// suite's second pass (see TestLecture) the run is the same process start, NorlMain, in a
// child of the test process, with the listings read the other way.
RunResult RunNorlBinary(const RunOptions& options);

// How the runs of this test process read their listings. The suite runs twice: once the
// tool's own way, and once, with NORL_TEST_AUTRE_LECTURE set in the environment of the test
// process (ctest does it for the tests with the suffix .autre_lecture), read in small
// blocks rather than mapped, so that small listings cross the reader's block ends, and with
// the portable search for line ends in place of the vector one. The variable is the test
// suite's own: norl never reads it.
LectureStruct TestLecture();
bool IsOtherLecture();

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

}  // namespace norl::test
