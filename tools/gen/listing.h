// Writing one session listing: pages of 69 lines with their header and footer around the 51
// detail lines, and the detail lines themselves. Bytes go out through a sink, either a file
// (buffered, so a tape of any size streams to disk) or a string in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace norl::gen {

struct SinkStruct {
  std::map<std::string, std::string>* pFiles = nullptr;  // in memory when set
  std::string szDir;                                     // otherwise files in this directory
  std::FILE* pFile = nullptr;
  std::string* pMem = nullptr;
  std::string szName;
  std::string szErr;
};

[[nodiscard]] bool SinkOpen(SinkStruct& s, const std::string& szName);
[[nodiscard]] bool SinkWrite(SinkStruct& s, const char* p, std::size_t n);
[[nodiscard]] bool SinkClose(SinkStruct& s);

// How one listing looks; chosen when the session starts.
struct ListingStyleStruct {
  bool bCrLf = false;
  bool bVaried = false;         // furniture of a real printer: escape codes and the like
  char szDate[9] = "01/01/88";  // DD/MM/YY
  int nSession = 1;
  int nOperator = 0;
  long long nSizeKo = 0;
  int nSizeStyle = 0;           // 0 right-aligned, 1 digit groups, 2 left-aligned
  int nIdCol = 150;             // column of the identifier, 150 to 162
  bool bIdOnFirstOnly = false;  // later pages print "(suite)" where the identifier stood
};

struct ListingStruct {
  SinkStruct* pSink = nullptr;
  std::string label;                         // 15 characters
  std::string id;                            // 4 characters
  std::function<void(std::string*)> damage;  // damaged tapes: spoils a line before it goes out
  // Bytes of all listings so far, each line end counted as one byte: what the tape's size
  // target is measured by, the same for a tape and its twin with other line ends.
  std::uint64_t nBytes = 0;
  bool bOk = true;  // false once a write failed

  ListingStyleStruct style;
  bool bCrLf = false;
  int nPageNo = 0;
  int nAt = 0;  // reads the reader has made of the open page (0 to 69 and beyond)
  bool bPageOpen = false;
  bool bAnyPage = false;
  std::string out;  // bytes not yet handed to the sink

  void Begin(const std::string& szName, int nSession, const ListingStyleStruct& st);
  // Ends the listing: bPad fills the open page with blank detail lines and its footer;
  // bDropLastLf leaves the last line without its line end; bEof appends a byte 0x1A.
  void End(bool bPad, bool bDropLastLf, bool bEof);
  void Detail(std::string_view s);  // one detail line, opening or closing pages as needed
  void Line(std::string_view s);    // one line of any kind, its line end added
  void Raw(const char* p, std::size_t n);
  void OpenPage();
  void ClosePage();
  void FrameLine(int nLine, std::string_view s);  // page line nLine, unless reads took its place
  std::string HeaderLine(int nLine) const;
  std::string SizeLine() const;
  void Flush();
};

std::string SeatLine(int nYear, int nSiege, int nPrefix, int nSuffix);
int SeatPrefixCount();
int SeatSuffixCount();
std::string_view NoteLine(int n);
int NoteCount();
int FillerCount();
int TrailerCount();
int OperatorCount();

// Writes a page line into p (at least 64 bytes) and returns its length, line end excluded.
std::size_t PageLine(char* p, const char* szDate, int nMinutes, bool bSpaceHour, int nPage,
                     bool bSpacePage, char cSep, int nExt, int nFiller, int nTrailer);

}  // namespace norl::gen
