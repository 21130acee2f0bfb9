// Shared inside the generator: the random source, the plan of one seat and the knobs of each
// profile. Not part of the library's interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gen/gen.h"

namespace norl::gen {

constexpr int PAGE_LIMIT = 2100;  // page numbers 0 to 2099 have a counter in norl

// xoshiro256** seeded through splitmix64: the same numbers on every platform and compiler,
// which the library's distributions do not promise.
struct RngStruct {
  std::uint64_t s[4];
  explicit RngStruct(std::uint64_t nSeed);
  std::uint64_t Next();
  int Below(int n);                  // 0 to n - 1; 0 when n <= 0
  int Between(int nLow, int nHigh);  // nLow to nHigh inclusive
  bool Chance(int nPerMille) { return Below(1000) < nPerMille; }
};

std::uint64_t MixSeed(std::uint64_t a, std::uint64_t b);

// What a page line is in the plan. Only the kinds that stand for another page or carry an
// extension need the context rules described in plan.cpp.
enum class TokKind : std::uint8_t {
  kPlain,     // page n, no extension, stands for n
  kSubst,     // page X between a and a + 2: stands for a + 1
  kExtSubst,  // page a + 1 with an extension between a and a + 2: stands for a + 1
  kDupExt,    // page a again with an extension, right after a: a second copy of a
  kExtRun,    // one of two or more lines in a row that all carry extensions
  kNearTime,  // looks like a substitute but was written before the line above it
  kNearExt,   // page X between a and a + 2, where the a + 2 line carries an extension
  kNextExt,   // that a + 2 line
};

struct TokStruct {
  std::int16_t nPage;  // number written on the line
  std::int8_t nExt;    // extension written on the line
  TokKind nKind;
};

struct SeatPlanStruct {
  int nYear = 0;
  int nSiege = 0;
  char cSep = '.';                  // separator between number and extension on this seat's lines
  std::vector<TokStruct> toks;      // page lines in the order they are written
  std::vector<std::uint32_t> cuts;  // positions before which a visit may end, ascending
  std::size_t nNext = 0;            // first token not yet written
  bool bOddNumbers = false;         // some plain lines write their number as "  12"
};

struct ProfileParamsStruct {
  int nEventPerMille;  // chance of an irregularity after each run of plain pages
  int nEmptySeatPerMille;
  int nTopSeatPerMille;    // seats whose pages reach page 2099
  int nLateStartPerMille;  // seats whose first pages are missing
  int nPageZeroPerMille;   // seats that start with page 0, with or without an extension
  bool bVaried;            // vary furniture, separators, number formats
};

ProfileParamsStruct ParamsOf(const GenOptionsStruct& opt);

// Builds the plan of one seat and the CSV lines it must give.
void MakeSeatPlan(const GenOptionsStruct& opt, const ProfileParamsStruct& prm, RngStruct* pRng,
                  SeatPlanStruct* pPlan);
std::vector<std::string> PlanTruth(const SeatPlanStruct& plan, const std::string& szId);

// Damaged tapes: a junk detail line, and the damage done to lines on their way out.
std::string JunkLine(RngStruct& rng, const char* szDate);
void DamageLine(RngStruct& rng, int* pEofCountdown, std::string* pLine);

// The 7 characters of columns 30 to 36 of a page line: number, separator, extension.
std::string FichierText(int nPage, char cSep, int nExt);

}  // namespace norl::gen
