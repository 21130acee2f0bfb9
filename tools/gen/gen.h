// Listing generator: makes the session listings of an imaginary tape, BASE.1 to BASE.n, in the
// printed page layout that norl reads, together with the truth behind them: for every seat,
// the pages it holds, which are duplicated, which are missing and which were written under
// another number, and from that the lines norl must export for it. Everything follows from
// the options and the seed, so a tape can be made again anywhere from its command line.
//
// The truth comes from the generator's own plan of each seat (the page each page line stands
// for), never from reading the listings back. The clean and realistic profiles only build
// patterns whose reading is unambiguous; the damaged profile builds everything and asserts
// only the session count.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norl::gen {

enum class ProfileKind { kClean, kRealistic, kDamaged };

// How the lines of the listings end. A tape made with kLf and the same tape made with kCrLf
// are twins: the same lines and the same truth, only the line ends differ (a stray carriage
// return or line feed of a damaged line stays as it is in both).
enum class LineEndKind {
  kProfile,  // the profile's own: LF on clean tapes, CR LF in some listings of the others
  kLf,       // LF in every listing
  kCrLf,     // CR LF in every listing, as DOS wrote them
};

// Largest number of seats per year a tape can have: seat numbers are four characters wide,
// -999 to 9999.
constexpr int MAX_SEATS_PER_YEAR = 10999;

struct GenOptionsStruct {
  ProfileKind nProfile = ProfileKind::kRealistic;
  std::uint64_t nSeed = 1;
  int nSessions = 0;             // listings to write; 0 takes the profile's default
  int nSeats = 0;                // seats per year; 0 takes the profile's default
  int nPages = 0;                // typical pages per seat; 0 takes the profile's default
  std::uint64_t nSize = 0;       // approximate total bytes, a line end counted as one; 0: none
  bool bReselect = false;        // visit seats in many pieces, re-selecting them often
  bool bBreaks = false;          // make nearly every page line open a break record
  std::string szBase = "BANDE";  // 1 to 8 characters, no dot, no slash
  LineEndKind nLineEnds = LineEndKind::kProfile;
};

// What norl must report for a tape.
struct TruthStruct {
  ProfileKind nProfile = ProfileKind::kClean;
  std::uint64_t nSeed = 0;
  bool bFull = true;                       // false: only nSessions can be asserted (damaged tapes)
  std::string szLabel;                     // the tape label, 15 characters
  std::string szId;                        // the tape identifier, 4 characters
  long long nSize = 0;                     // size in Ko, summed over the listings
  int nSessions = 0;                       // listings written
  std::vector<std::pair<int, int>> seats;  // (year, seat number), years then seats ascending
  std::vector<std::string> csv;            // the lines of BASE.csv, without their line end
};

// A substitution as the truth sees it: the page that was missing and the file text (number,
// separator and extension, 7 characters) of the line that stands in for it.
struct SubstTruthStruct {
  int nPage;
  std::string szFichier;
};

const char* ProfileName(ProfileKind nProfile);
bool ParseProfile(std::string_view szName, ProfileKind* pProfile);
// "lf" and "crlf"; kProfile has no name of its own (the option left out).
bool ParseLineEnds(std::string_view szName, LineEndKind* pLineEnds);

// Fills the profile's defaults into the zero options and checks the rest; false with a
// message when an option cannot be honoured.
[[nodiscard]] bool CompleteOptions(GenOptionsStruct* pOpt, std::string* pszErr);

// Writes BASE.1 to BASE.n and BASE.truth into szDir, streaming: a tape of any size is never
// held in memory. Removes a stale BASE.n+1 (and the chain after it) and stale reports
// BASE.lst, BASE.ver, BASE.csv, which would otherwise change what norl reads or make it ask.
// False with a message on a bad option or a failed write.
[[nodiscard]] bool WriteTape(const GenOptionsStruct& opt, const std::string& szDir,
                             TruthStruct* pTruth, std::string* pszErr);

// The same tape in memory: file name (BASE.1, ..., BASE.truth) to its bytes. For tests and the
// fuzz corpus; meant for small tapes.
[[nodiscard]] bool MakeTape(const GenOptionsStruct& opt, std::map<std::string, std::string>* pFiles,
                            TruthStruct* pTruth, std::string* pszErr);

// The CSV lines of one seat from its plan: pHold[p] is how many page lines stand for page p
// (0 to 2099, 3 meaning three or more), substs the substitutions in any order.
std::vector<std::string> FoldSeat(std::string_view szId, int nYear, int nSiege,
                                  const std::uint8_t* pHold, std::vector<SubstTruthStruct> substs);

std::string FormatTruth(const TruthStruct& truth);
[[nodiscard]] bool ParseTruth(std::string_view szText, TruthStruct* pTruth, std::string* pszErr);

}  // namespace norl::gen
