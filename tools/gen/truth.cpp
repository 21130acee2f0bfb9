// The truth of a tape: folding a seat's planned pages into the lines norl exports, and the
// BASE.truth text that carries them with the report header values.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gen/internal.h"

namespace norl::gen {
namespace {

// A range field of the export for pages nLow to nHigh - 1: "a a b;", "a;" or ";".
void AppendRange(std::string* pOut, int nLow, int nHigh) {
  // The upper bound is exclusive. Bounds 3 and 7 give "3 a 6;", 3 and 4 give "3;", and equal
  // bounds give a bare ";", which keeps the column in place.
  char sz[32];
  if (nLow < nHigh - 1)
    std::snprintf(sz, sizeof sz, "%d a %d;", nLow, nHigh - 1);
  else if (nLow == nHigh - 1)
    std::snprintf(sz, sizeof sz, "%d;", nLow);
  else
    std::snprintf(sz, sizeof sz, ";");
  *pOut += sz;
}

// Two half-open page ranges: O is the present run, N the missing run that follows it. A range with
// equal bounds is empty, and AppendRange prints it as a bare ";".
struct RunStruct {
  int nMinO, nMaxO, nMinN, nMaxN;
};

// Pages 1 to 2099 fall into alternating runs of present and missing pages; each record
// holds a present run and the missing run after it. A missing run that reaches the end of
// the table is the end of the seat, not a gap.
std::vector<RunStruct> PresentRuns(const std::uint8_t* pHold) {
  // First pass: collect the present runs as half-open pairs, so pages 1 to 3 and 7 held give {1,4}
  // and {7,8}.
  std::vector<std::pair<int, int>> present;
  for (int p = 1; p < PAGE_LIMIT;) {
    if (pHold[p] == 0) {
      ++p;
      continue;
    }
    int q = p;
    while (q < PAGE_LIMIT && pHold[q] > 0) ++q;
    present.push_back({p, q});
    p = q;
  }
  std::vector<RunStruct> runs;
  // A seat that holds no page gets no record at all, rather than one gap covering the whole table.
  if (present.empty()) return runs;
  // Every record starts with a present run, so a gap before the first held page needs an empty one
  // in front. With page 5 the first held, {1,1,1,5} prints as ";1 a 4;".
  if (present[0].first > 1) runs.push_back({1, 1, 1, present[0].first});
  for (std::size_t i = 0; i < present.size(); ++i) {
    auto [nLow, nHigh] = present[i];
    // The gap after a run ends where the next run begins: {1,4} then {7,8} prints "1 a 3;4 a 6;".
    // The last run has no successor, so both branches below give it equal N bounds, printed as an
    // empty field.
    if (i + 1 < present.size())
      runs.push_back({nLow, nHigh, nHigh, present[i + 1].first});
    else if (nHigh == PAGE_LIMIT)
      runs.push_back({nLow, nHigh, PAGE_LIMIT + 1, PAGE_LIMIT + 1});
    else
      runs.push_back({nLow, nHigh, PAGE_LIMIT, PAGE_LIMIT});
  }
  return runs;
}

// Runs of pages held twice or more; page 0, held at all, opens a run of its own.
std::vector<std::pair<int, int>> AnomalyRuns(const std::uint8_t* pHold) {
  std::vector<std::pair<int, int>> anoms;
  for (int k = 0; k < PAGE_LIMIT;) {
    // Page 0 counts from a single hold, other pages from two. The extension below can still join
    // later pages to it: page 0 held once and pages 1 and 2 held twice make one run {0,3}, printed
    // "0 a 2;".
    bool bStart = k == 0 ? pHold[0] >= 1 : pHold[k] >= 2;
    if (!bStart) {
      ++k;
      continue;
    }
    int nMax = k + 1;
    while (nMax < PAGE_LIMIT && pHold[nMax] >= 2) ++nMax;
    anoms.push_back({k, nMax});
    k = nMax;
  }
  return anoms;
}

// Succeeds only if the number reaches the end of the text, so "12x" fails. The view is copied
// because strtoll needs a terminated string. On failure *pValue may already have been changed.
bool ReadNumber(std::string_view sz, long long* pValue) {
  if (sz.empty()) return false;
  std::string s(sz);
  char* pEnd = nullptr;
  *pValue = std::strtoll(s.c_str(), &pEnd, 10);
  return *pEnd == '\0';
}

// The text between the first '[' and the last ']' of a value.
bool ReadBracketed(std::string_view sz, std::string* pOut) {
  // The brackets keep trailing blanks visible in the file, which matters because RandomLabel pads
  // labels to 15 characters.
  std::size_t i = sz.find('['), j = sz.rfind(']');
  if (i == std::string_view::npos || j == std::string_view::npos || j < i) return false;
  *pOut = std::string(sz.substr(i + 1, j - i - 1));
  return true;
}

}  // namespace

const char* ProfileName(ProfileKind nProfile) {
  switch (nProfile) {
    case ProfileKind::kClean:
      return "clean";
    case ProfileKind::kRealistic:
      return "realistic";
    case ProfileKind::kDamaged:
      return "damaged";
  }
  return "?";
}

bool ParseProfile(std::string_view szName, ProfileKind* pProfile) {
  // Comparing against ProfileName keeps the spellings in one place, so what FormatTruth writes can
  // be read back here. An unknown name leaves *pProfile as it was.
  for (ProfileKind k : {ProfileKind::kClean, ProfileKind::kRealistic, ProfileKind::kDamaged}) {
    if (szName == ProfileName(k)) {
      *pProfile = k;
      return true;
    }
  }
  return false;
}

bool ParseLineEnds(std::string_view szName, LineEndKind* pLineEnds) {
  if (szName == "lf") {
    *pLineEnds = LineEndKind::kLf;
  } else if (szName == "crlf") {
    *pLineEnds = LineEndKind::kCrLf;
  } else {
    return false;
  }
  return true;
}

// Lays three independent lists side by side: row k carries the k-th run, the k-th anomaly and the
// k-th substitution, which need not concern the same pages. pHold is a count per page and must
// cover indexes 0 to PAGE_LIMIT - 1.
std::vector<std::string> FoldSeat(std::string_view szId, int nYear, int nSiege,
                                  const std::uint8_t* pHold, std::vector<SubstTruthStruct> substs) {
  std::vector<RunStruct> runs = PresentRuns(pHold);
  std::vector<std::pair<int, int>> anoms = AnomalyRuns(pHold);
  // Stable, so substitutions on the same page stay in the order the caller gave them.
  std::stable_sort(
      substs.begin(), substs.end(),
      [](const SubstTruthStruct& a, const SubstTruthStruct& b) { return a.nPage < b.nPage; });
  // The longest list sets the row count: two runs, no anomaly and one substitution give two rows.
  // If all three are empty the seat yields no line.
  std::size_t nRows = std::max({runs.size(), anoms.size(), substs.size()});
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < nRows; ++k) {
    std::string s(szId);
    char sz[32];
    std::snprintf(sz, sizeof sz, ";%d;%d;", nYear, nSiege);
    s += sz;
    if (k < runs.size()) {
      AppendRange(&s, runs[k].nMinO, runs[k].nMaxO);
      AppendRange(&s, runs[k].nMinN, runs[k].nMaxN);
    } else {
      // One separator for each of the two missing range fields, so later columns do not shift.
      s += ";;";
    }
    if (k < anoms.size())
      AppendRange(&s, anoms[k].first, anoms[k].second);
    else
      s += ";";
    // A substitution whose page is outside 1 to PAGE_LIMIT - 1 still occupies its row, since nRows
    // counted it, but its field stays empty.
    if (k < substs.size() && substs[k].nPage > 0 && substs[k].nPage < PAGE_LIMIT) {
      std::snprintf(sz, sizeof sz, "%d -> ", substs[k].nPage);
      s += sz;
      s += substs[k].szFichier;
    }
    s += ";";
    lines.push_back(std::move(s));
  }
  return lines;
}

std::string FormatTruth(const TruthStruct& truth) {
  std::string s =
      "# norl_gen truth: what norl must report for this tape.\n"
      "# check full: label, id, size and sessions are the values of the report headers;\n"
      "#   each seat line is one row of BASE.ver, in order (every seat, with or without pages);\n"
      "#   the csv N lines that follow are BASE.csv, byte for byte once CR LF is read as LF.\n"
      "# check sessions: a damaged tape, of which only the session count can be asserted;\n"
      "#   norl must still end with exit code 0 and write its three reports.\n";
  s += "format 1\n";
  s += std::string("profile ") + ProfileName(truth.nProfile) + "\n";
  s += "seed " + std::to_string(truth.nSeed) + "\n";
  s += truth.bFull ? "check full\n" : "check sessions\n";
  if (truth.bFull) {
    s += "label [" + truth.szLabel + "]\n";
    s += "id [" + truth.szId + "]\n";
    s += "size " + std::to_string(truth.nSize) + "\n";
  }
  s += "sessions " + std::to_string(truth.nSessions) + "\n";
  // A damaged tape stops here without seat or csv counts, which ParseTruth accepts as zero seats
  // and no rows.
  if (!truth.bFull) return s;
  s += "seats " + std::to_string(truth.seats.size()) + "\n";
  for (auto [nYear, nSiege] : truth.seats)
    s += "seat " + std::to_string(nYear) + " " + std::to_string(nSiege) + "\n";
  // The count must come just before the rows, because ParseTruth takes that many following lines
  // verbatim.
  s += "csv " + std::to_string(truth.csv.size()) + "\n";
  for (const std::string& line : truth.csv) s += line + "\n";
  return s;
}

// Builds the result in a local and moves it out only after the final check, so a failure leaves
// *pTruth untouched.
bool ParseTruth(std::string_view szText, TruthStruct* pTruth, std::string* pszErr) {
  TruthStruct t;
  t.bFull = false;
  // nCsvLeft is -1 until a csv line is met, then counts down the rows still to be taken.
  long long nCsvLeft = -1, nSeats = 0;
  std::size_t nLine = 0;
  while (!szText.empty()) {
    std::size_t nEol = szText.find('\n');
    std::string_view line = szText.substr(0, nEol);
    // A last line without a line end is still read: substr with npos takes the rest, and the view
    // then becomes empty to end the loop.
    szText = nEol == std::string_view::npos ? std::string_view() : szText.substr(nEol + 1);
    ++nLine;
    // Must come before the blank and '#' test, so that csv rows are stored as they stand whatever
    // they contain.
    if (nCsvLeft > 0) {
      t.csv.emplace_back(line);
      --nCsvLeft;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::size_t nSp = line.find(' ');
    std::string_view key = line.substr(0, nSp);
    std::string_view value = nSp == std::string_view::npos ? "" : line.substr(nSp + 1);
    long long n = 0;
    bool bOk = true;
    if (key == "format") {
      bOk = value == "1";
    } else if (key == "profile") {
      bOk = ParseProfile(value, &t.nProfile);
    } else if (key == "seed") {
      bOk = ReadNumber(value, &n);
      t.nSeed = static_cast<std::uint64_t>(n);
    } else if (key == "check") {
      bOk = value == "full" || value == "sessions";
      t.bFull = value == "full";
    } else if (key == "label") {
      bOk = ReadBracketed(value, &t.szLabel);
    } else if (key == "id") {
      bOk = ReadBracketed(value, &t.szId);
    } else if (key == "size") {
      bOk = ReadNumber(value, &t.nSize);
    } else if (key == "sessions") {
      bOk = ReadNumber(value, &n);
      t.nSessions = static_cast<int>(n);
    } else if (key == "seats") {
      bOk = ReadNumber(value, &nSeats);
    } else if (key == "seat") {
      std::size_t nSp2 = value.find(' ');
      long long nYear = 0, nSiege = 0;
      bOk = nSp2 != std::string_view::npos && ReadNumber(value.substr(0, nSp2), &nYear) &&
            ReadNumber(value.substr(nSp2 + 1), &nSiege);
      t.seats.push_back({static_cast<int>(nYear), static_cast<int>(nSiege)});
    } else if (key == "csv") {
      bOk = ReadNumber(value, &nCsvLeft);
    } else {
      // Unknown keys are refused, not skipped.
      bOk = false;
    }
    if (!bOk) {
      *pszErr = "truth line " + std::to_string(nLine) + " not understood";
      return false;
    }
  }
  // Announcing two csv rows and supplying one leaves nCsvLeft at 1 and fails. The seat count must
  // match exactly, so extra seats fail as well.
  if (nCsvLeft > 0 || nSeats != static_cast<long long>(t.seats.size())) {
    *pszErr = "truth cut short: fewer seat or csv lines than it announces";
    return false;
  }
  *pTruth = std::move(t);
  return true;
}

}  // namespace norl::gen
