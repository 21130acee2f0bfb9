// The listing generator: tapes follow from the seed, listings have the page layout norl
// reads, and the truth agrees with what the listings hold.
#include "gen/gen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/support.h"

namespace norl::gen {
namespace {

std::map<std::string, std::string> Make(const GenOptionsStruct& opt,
                                        TruthStruct* pTruth = nullptr) {
  std::map<std::string, std::string> files;
  TruthStruct truth;
  std::string szErr;
  EXPECT_TRUE(MakeTape(opt, &files, &truth, &szErr)) << szErr;
  if (pTruth != nullptr) *pTruth = truth;
  return files;
}

GenOptionsStruct Options(ProfileKind nProfile, std::uint64_t nSeed, int nSessions = 0) {
  GenOptionsStruct opt;
  opt.nProfile = nProfile;
  opt.nSeed = nSeed;
  opt.nSessions = nSessions;
  opt.szBase = "T";
  return opt;
}

std::map<std::string, std::string> Make(ProfileKind nProfile, std::uint64_t nSeed,
                                        TruthStruct* pTruth = nullptr, int nSessions = 0) {
  return Make(Options(nProfile, nSeed, nSessions), pTruth);
}

// A listing as the reader sees it: carriage returns dropped, cut at a byte 0x1A, split into
// lines that keep their line feed.
std::vector<std::string> ReadLines(std::string data) {
  if (std::size_t n = data.find('\x1A'); n != std::string::npos) data.resize(n);
  std::string s;
  for (char c : data)
    if (c != '\r') s += c;
  std::vector<std::string> lines;
  std::size_t nStart = 0;
  while (nStart < s.size()) {
    std::size_t nEnd = s.find('\n', nStart);
    nEnd = nEnd == std::string::npos ? s.size() : nEnd + 1;
    lines.push_back(s.substr(nStart, nEnd - nStart));
    nStart = nEnd;
  }
  return lines;
}

bool IsDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

// Digits with leading spaces, as "%4d" or "%02d" may write them.
bool IsNumberField(std::string_view s) {
  std::size_t i = s.find_first_not_of(' ');
  return i != std::string_view::npos && IsDigits(s.substr(i));
}

struct DetailStruct {
  bool bSeat = false;
  int nYear = 0, nSiege = 0;  // seat lines
  int nPage = 0, nExt = 0;    // page lines
};

// Checks one detail line of a clean or realistic listing and tells what it is; false for
// the blank lines and short notes that the reader ignores.
bool ReadDetail(const std::string& line, DetailStruct* pDetail) {
  if (line.size() < 15) return false;
  EXPECT_LE(line.size(), 511u);
  if (line[14] == ':') {
    EXPECT_GE(line.size(), 34u) << line;
    EXPECT_TRUE(IsNumberField(line.substr(12, 2)) && IsDigits(line.substr(15, 2))) << line;
    EXPECT_TRUE(IsNumberField(line.substr(30, 4)) && IsDigits(line.substr(35, 2))) << line;
    pDetail->bSeat = false;
    pDetail->nPage = std::stoi(line.substr(30, 4));
    pDetail->nExt = std::stoi(line.substr(35, 2));
    return true;
  }
  std::size_t nColon = line.find(':', 4);
  EXPECT_TRUE(nColon != std::string::npos && nColon <= 19) << line;
  EXPECT_GE(line.size(), 20u) << line;
  std::size_t p = nColon + 2;
  EXPECT_TRUE(IsDigits(line.substr(p, 4)) && line[p + 4] == '\\' && IsDigits(line.substr(p + 5, 4)))
      << line;
  pDetail->bSeat = true;
  pDetail->nYear = std::stoi(line.substr(p, 4));
  pDetail->nSiege = std::stoi(line.substr(p + 5, 4));
  EXPECT_GE(pDetail->nYear, 1987);
  EXPECT_LE(pDetail->nYear, 1990);
  return true;
}

// Walks every page of every listing of a tape: header fields against the truth, detail lines
// handed to onDetail in reading order.
template <typename F>
void WalkTape(const std::map<std::string, std::string>& files, const TruthStruct& truth,
              bool bWholePages, F onDetail) {
  long long nSize = 0;
  for (int n = 1; n <= truth.nSessions; ++n) {
    SCOPED_TRACE(n);
    auto it = files.find("T." + std::to_string(n));
    ASSERT_NE(it, files.end());
    std::vector<std::string> lines = ReadLines(it->second);
    ASSERT_GE(lines.size(), 1u + 12u);  // the leading line and a header at least
    if (bWholePages) {
      EXPECT_EQ(0u, (lines.size() - 1) % 69);
    }
    for (std::size_t nTop = 1; nTop < lines.size(); nTop += 69) {
      auto at = [&](int nPageLine) -> const std::string& { return lines[nTop + nPageLine - 1]; };
      if (nTop + 3 >= lines.size()) break;
      ASSERT_GE(at(4).size(), 166u);
      EXPECT_EQ(truth.szLabel, at(4).substr(30, 15));
      std::size_t nId = at(4).find_first_of("0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ", 150);
      if (nId <= 165) {
        EXPECT_EQ(truth.szId, at(4).substr(nId, 4));
      } else {
        EXPECT_GT(nTop, 1u) << "the first page carries the identifier";
      }
      if (nTop + 11 >= lines.size()) break;
      if (nTop == 1) {
        std::string szSize;
        for (char c : at(12).substr(42, 16))
          if (c != ' ') szSize += c;
        nSize += std::stoll(szSize);
      }
      for (int k = 16; k <= 66 && nTop + k - 1 < lines.size(); ++k) {
        DetailStruct d;
        if (ReadDetail(at(k), &d)) onDetail(d);
      }
    }
  }
  EXPECT_EQ(truth.nSize, nSize);
  EXPECT_EQ(files.end(), files.find("T." + std::to_string(truth.nSessions + 1)));
}

TEST(Gen, SameSeedSameTape) {
  for (ProfileKind k : {ProfileKind::kClean, ProfileKind::kRealistic, ProfileKind::kDamaged}) {
    SCOPED_TRACE(ProfileName(k));
    EXPECT_EQ(Make(k, 7), Make(k, 7));
    EXPECT_NE(Make(k, 7), Make(k, 8));
  }
}

TEST(Gen, ListingsHaveThePageLayout) {
  for (ProfileKind k : {ProfileKind::kClean, ProfileKind::kRealistic}) {
    for (std::uint64_t nSeed = 1; nSeed <= 6; ++nSeed) {
      SCOPED_TRACE(std::string(ProfileName(k)) + " " + std::to_string(nSeed));
      TruthStruct truth;
      auto files = Make(k, nSeed, &truth, 3);
      EXPECT_EQ(3, truth.nSessions);
      EXPECT_EQ(15u, truth.szLabel.size());
      EXPECT_EQ(4u, truth.szId.size());
      std::set<std::pair<int, int>> seen;
      WalkTape(files, truth, k == ProfileKind::kClean, [&](const DetailStruct& d) {
        if (d.bSeat) seen.insert({d.nYear, d.nSiege});
      });
      std::set<std::pair<int, int>> listed(truth.seats.begin(), truth.seats.end());
      EXPECT_EQ(listed, seen);
      EXPECT_EQ(listed.size(), truth.seats.size());
      EXPECT_TRUE(std::is_sorted(truth.seats.begin(), truth.seats.end()));
    }
  }
}

// A clean tape holds pages 1 to N of every seat once each, in order: its truth can be read
// straight off the listings.
TEST(Gen, CleanTruthIsWhatTheListingsHold) {
  for (std::uint64_t nSeed = 1; nSeed <= 10; ++nSeed) {
    SCOPED_TRACE(nSeed);
    TruthStruct truth;
    auto files = Make(ProfileKind::kClean, nSeed, &truth, 2);
    std::map<std::pair<int, int>, std::vector<int>> pages;
    std::pair<int, int> current;
    WalkTape(files, truth, true, [&](const DetailStruct& d) {
      if (d.bSeat) {
        current = {d.nYear, d.nSiege};
        pages[current];
      } else {
        EXPECT_EQ(0, d.nExt);
        pages[current].push_back(d.nPage);
      }
    });
    std::vector<std::string> csv;
    for (auto& [seat, list] : pages) {
      for (std::size_t i = 0; i < list.size(); ++i) ASSERT_EQ(static_cast<int>(i) + 1, list[i]);
      csv.push_back(truth.szId + ";" + std::to_string(seat.first) + ";" +
                    std::to_string(seat.second) + ";1 a " + std::to_string(list.size()) + ";;;;");
    }
    EXPECT_EQ(csv, truth.csv);
  }
}

TEST(Gen, FoldSeatCases) {
  struct CaseStruct {
    const char* szName;
    std::vector<std::pair<int, int>> hold;  // {page, lines standing for it}
    std::vector<SubstTruthStruct> substs;
    std::vector<std::string> csv;
  };
  auto range = [](int a, int b) {
    std::vector<std::pair<int, int>> v;
    for (int p = a; p <= b; ++p) v.push_back({p, 1});
    return v;
  };
  auto join = [](std::vector<std::pair<int, int>> a, const std::vector<std::pair<int, int>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const CaseStruct cas[] = {
      {"substitute fills the gap",
       join(range(1, 20), {}),
       {{11, "0047.00"}},
       {"ID;1988;42;1 a 20;;;11 -> 0047.00;"}},
      {"gap and duplicate",
       join(join(range(1, 10), range(15, 20)), {{5, 2}}),
       {},
       {"ID;1988;42;1 a 10;11 a 14;5;;", "ID;1988;42;15 a 20;;;;"}},
      {"only page 0", {{0, 1}}, {}, {"ID;1988;42;;;0;;"}},
      {"page 0 standing for itself", {{0, 1}, {1, 1}}, {{0, "0000.01"}}, {"ID;1988;42;1;;0;;"}},
      {"page 0 and a run above it", {{0, 1}, {1, 2}, {2, 1}}, {}, {"ID;1988;42;1 a 2;;0 a 1;;"}},
      {"late start", range(3, 5), {}, {"ID;1988;42;;1 a 2;;;", "ID;1988;42;3 a 5;;;;"}},
      {"first and last page",
       {{1, 1}, {2099, 2}},
       {},
       {"ID;1988;42;1;2 a 2098;2099;;", "ID;1988;42;2099;;;;"}},
      {"subst beyond the table",
       range(1, 3),
       {{2100, "0005.00"}, {2, "0002.01"}},
       {"ID;1988;42;1 a 3;;;2 -> 0002.01;", "ID;1988;42;;;;;"}},
      {"no page", {}, {}, {}},
  };
  for (const CaseStruct& c : cas) {
    SCOPED_TRACE(c.szName);
    std::uint8_t nHold[2100] = {};
    for (auto [nPage, nCount] : c.hold) nHold[nPage] = static_cast<std::uint8_t>(nCount);
    EXPECT_EQ(c.csv, FoldSeat("ID", 1988, 42, nHold, c.substs));
  }
}

// The realistic profile exercises what it promises, and its truth reads back unchanged.
TEST(Gen, RealisticTruthHasEveryIrregularity) {
  bool bSubst = false, bAnom = false, bMissing = false, bEmptySeat = false, bCrLf = false;
  for (std::uint64_t nSeed = 1; nSeed <= 8; ++nSeed) {
    TruthStruct truth;
    auto files = Make(ProfileKind::kRealistic, nSeed, &truth);
    std::string szErr;
    TruthStruct back;
    ASSERT_TRUE(ParseTruth(files["T.truth"], &back, &szErr)) << szErr;
    EXPECT_EQ(FormatTruth(truth), FormatTruth(back));
    std::set<std::pair<int, int>> withRows;
    for (const std::string& line : truth.csv) {
      std::vector<std::string> f;
      for (std::size_t a = 0, b; (b = line.find(';', a)) != std::string::npos; a = b + 1)
        f.push_back(line.substr(a, b - a));
      ASSERT_EQ(7u, f.size()) << line;
      withRows.insert({std::stoi(f[1]), std::stoi(f[2])});
      bMissing |= !f[4].empty();
      bAnom |= !f[5].empty();
      bSubst |= f[6].find(" -> ") != std::string::npos;
    }
    bEmptySeat |= withRows.size() < truth.seats.size();
    for (auto& [name, data] : files) bCrLf |= data.find("\r\n") != std::string::npos;
  }
  EXPECT_TRUE(bSubst && bAnom && bMissing && bEmptySeat && bCrLf);
}

// The bytes without their carriage returns, which the reader drops wherever they stand.
std::string WithoutCr(std::string_view s) {
  std::string sz;
  for (char c : s)
    if (c != '\r') sz += c;
  return sz;
}

std::string CrLfOf(std::string_view s) {
  std::string sz;
  for (char c : s) sz += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return sz;
}

// The same tape with LF ends, with CR LF ends and with the profile's own: the same files,
// the same truth, and the same bytes once carriage returns are dropped; on clean and
// realistic tapes every line of the CR LF twin ends in CR LF. With a size to reach, the
// twins still hold the same seats.
TEST(Gen, LineEndTwinsHoldTheSameLines) {
  for (ProfileKind k : {ProfileKind::kClean, ProfileKind::kRealistic, ProfileKind::kDamaged}) {
    for (std::uint64_t nSize : {std::uint64_t{0}, std::uint64_t{300000}}) {
      for (std::uint64_t nSeed = 1; nSeed <= 4; ++nSeed) {
        SCOPED_TRACE(std::string(ProfileName(k)) + " seed " + std::to_string(nSeed) + " size " +
                     std::to_string(nSize));
        GenOptionsStruct opt = Options(k, nSeed, 3);
        opt.nSize = nSize;
        opt.bReselect = nSeed % 2 == 0;
        auto own = Make(opt);
        opt.nLineEnds = LineEndKind::kLf;
        auto lf = Make(opt);
        opt.nLineEnds = LineEndKind::kCrLf;
        auto crlf = Make(opt);
        ASSERT_EQ(4u, crlf.size());
        for (const auto& [szName, szBytes] : crlf) {
          SCOPED_TRACE(szName);
          ASSERT_EQ(1u, lf.count(szName));
          ASSERT_EQ(1u, own.count(szName));
          EXPECT_EQ(WithoutCr(lf[szName]), WithoutCr(szBytes));
          EXPECT_EQ(WithoutCr(own[szName]), WithoutCr(szBytes));
          if (k != ProfileKind::kDamaged && szName != "T.truth") {
            EXPECT_EQ(CrLfOf(lf[szName]), szBytes);
          }
        }
        EXPECT_EQ(lf["T.truth"], crlf["T.truth"]);
      }
    }
  }
}

// norl reads a tape written with CR LF throughout to the truth of its plan.
TEST(Gen, CrLfTwinReadsToTheSameTruth) {
  for (ProfileKind k : {ProfileKind::kClean, ProfileKind::kRealistic}) {
    for (std::uint64_t nSeed = 1; nSeed <= 6; ++nSeed) {
      SCOPED_TRACE(std::string(ProfileName(k)) + " seed " + std::to_string(nSeed));
      GenOptionsStruct opt = Options(k, nSeed, 3);
      opt.bReselect = nSeed % 2 == 0;
      opt.bBreaks = nSeed % 3 == 0;
      opt.nLineEnds = LineEndKind::kCrLf;
      TruthStruct truth;
      auto files = Make(opt, &truth);
      std::string szCsv;
      for (const std::string& szLine : truth.csv) szCsv += szLine + "\r\n";
      norl::test::RowStruct row{
          .szName = "CR LF tape",
          .reports = {norl::test::FileHolding("T.lst"), norl::test::FileHolding("T.ver"),
                      norl::test::FileAt("T.csv", szCsv)}};
      for (const auto& [szName, szBytes] : files)
        row.files.push_back(norl::test::FileAt(szName, szBytes));
      EXPECT_TRUE(norl::test::RunRow(row).bAsExpected);
    }
  }
}

TEST(Gen, DamagedTruthAssertsSessionsOnly) {
  TruthStruct truth;
  auto files = Make(ProfileKind::kDamaged, 3, &truth, 4);
  EXPECT_FALSE(truth.bFull);
  EXPECT_EQ(4, truth.nSessions);
  EXPECT_NE(std::string::npos, files["T.truth"].find("check sessions\n"));
  EXPECT_EQ(std::string::npos, files["T.truth"].find("\ncsv "));
}

TEST(Gen, RejectsBadOptions) {
  const char* bases[] = {"", "A.B", "NINECHARS", "A/B"};
  for (const char* sz : bases) {
    GenOptionsStruct opt;
    opt.szBase = sz;
    std::string szErr;
    EXPECT_FALSE(CompleteOptions(&opt, &szErr)) << sz;
  }
  GenOptionsStruct opt;
  opt.szBase = "ABCDEFGH";  // leaves three digits for the session number
  opt.nSessions = 1000;
  std::string szErr;
  EXPECT_FALSE(CompleteOptions(&opt, &szErr));
  opt.nSessions = 999;
  EXPECT_TRUE(CompleteOptions(&opt, &szErr)) << szErr;
}

}  // namespace
}  // namespace norl::gen
