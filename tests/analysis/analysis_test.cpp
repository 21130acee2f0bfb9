// Seat analysis on seats built in the test: the counters and break records are set by hand,
// as the input would have left them, and the records that DoSubst, DoLine and DoAnom add are
// compared field by field.
#include "analysis/analysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace norl {
namespace {

// Pages nPremiere to nDerniere, each counted nFois times (the counter stops at 3).
struct PagesStruct {
  int nPremiere, nDerniere, nFois = 1;
};

void CountPages(SiegeStruct* pSS, const std::vector<PagesStruct>& pages) {
  for (const PagesStruct& p : pages)
    for (int n = p.nPremiere; n <= p.nDerniere; ++n)
      for (int i = 0; i < p.nFois; ++i) IncPageCount(pSS, n);
}

std::vector<std::array<int, 4>> Lines(const SiegeStruct& s) {
  std::vector<std::array<int, 4>> v;
  for (const LineStruct& r : s.pLine) v.push_back({r.minO, r.maxO, r.minN, r.maxN});
  return v;
}

std::vector<std::array<int, 2>> Anoms(const SiegeStruct& s) {
  std::vector<std::array<int, 2>> v;
  for (const AnomStruct& r : s.pAnom) v.push_back({r.min, r.max});
  return v;
}

std::vector<int> Counters(const SiegeStruct& s) {
  std::vector<int> v;
  for (int n = 0; n < MAX_PAGE; ++n) v.push_back(PageCount(&s, n));
  return v;
}

struct LineCaseStruct {
  const char* szNom;
  std::vector<PagesStruct> pages;
  std::vector<std::array<int, 4>> attendu;  // {minO, maxO, minN, maxN}
};

TEST(DoLine, RunsOfPresentAndMissingPages) {
  const LineCaseStruct cas[] = {
      {"1 to 57", {{1, 57}}, {{1, 58, 2100, 2100}}},
      {"1 to 10 and 15 to 20", {{1, 10}, {15, 20}}, {{1, 11, 11, 15}, {15, 21, 2100, 2100}}},
      {"page 1 missing", {{3, 5}}, {{1, 1, 1, 3}, {3, 6, 2100, 2100}}},
      {"no page", {}, {}},
      {"only page 0", {{0, 0, 2}}, {}},
      {"page 0 plays no part", {{0, 0}, {5, 5}}, {{1, 1, 1, 5}, {5, 6, 2100, 2100}}},
      {"counts 1, 3 and 2 in one run", {{1, 1}, {2, 2, 4}, {3, 3, 2}}, {{1, 4, 2100, 2100}}},
      {"pages 1 and 2099", {{1, 1}, {2099, 2099}}, {{1, 2, 2, 2099}, {2099, 2100, 2101, 2101}}},
      {"only page 2099", {{2099, 2099}}, {{1, 1, 1, 2099}, {2099, 2100, 2101, 2101}}},
      {"every page", {{0, 2099}}, {{1, 2100, 2101, 2101}}},
      {"all but page 2099", {{1, 2098}}, {{1, 2099, 2100, 2100}}},
      {"only page 2098", {{2098, 2098, 3}}, {{1, 1, 1, 2098}, {2098, 2099, 2100, 2100}}},
      // Alone in the word of counters of pages 32 to 63, missing or present.
      {"page 40 alone present", {{40, 40}}, {{1, 1, 1, 40}, {40, 41, 2100, 2100}}},
      {"page 40 alone missing", {{1, 39}, {41, 100}}, {{1, 40, 40, 41}, {41, 101, 2100, 2100}}},
  };
  for (const LineCaseStruct& c : cas) {
    SCOPED_TRACE(c.szNom);
    const RunOptionsStruct run;
    CatalogueStruct cat(run);
    SiegeStruct s;
    CountPages(&s, c.pages);
    const std::vector<int> avant = Counters(s);
    DoLine(run.Console, &s);
    EXPECT_EQ(c.attendu, Lines(s));
    EXPECT_EQ(avant, Counters(s));
  }
}

struct AnomCaseStruct {
  const char* szNom;
  std::vector<PagesStruct> pages;
  std::vector<std::array<int, 2>> attendu;  // {min, max}
};

TEST(DoAnom, RunsOfPagesSeenMoreThanOnce) {
  const AnomCaseStruct cas[] = {
      {"page 5 twice", {{1, 10}, {5, 5}}, {{5, 6}}},
      {"page 5 counted five times", {{5, 5, 5}}, {{5, 6}}},
      {"5 to 7 twice or more", {{5, 5, 2}, {6, 6, 3}, {7, 7, 2}}, {{5, 8}}},
      {"5 and 7 twice, 6 once", {{5, 5, 2}, {6, 6}, {7, 7, 2}}, {{5, 6}, {7, 8}}},
      {"page 0 once, page 1 twice", {{0, 0}, {1, 1, 2}}, {{0, 2}}},
      {"page 0 once, page 1 once", {{0, 0}, {1, 1}}, {{0, 1}}},
      {"page 0 twice, 1 to 3 twice", {{0, 3, 2}}, {{0, 4}}},
      {"page 0 run stops at a page seen once",
       {{0, 0}, {1, 1, 2}, {2, 2}, {3, 3, 2}},
       {{0, 2}, {3, 4}}},
      {"page 0 absent, page 1 twice", {{1, 1, 2}}, {{1, 2}}},
      {"2098 and 2099 three times", {{2098, 2099, 4}}, {{2098, 2100}}},
      {"2099 twice", {{2099, 2099, 2}}, {{2099, 2100}}},
      {"every page once", {{1, 2099}}, {}},
      // Alone in the word of counters of pages 32 to 63: the word must not be passed over.
      {"page 40 twice, alone in its word", {{40, 40, 2}}, {{40, 41}}},
      {"page 40 three times among pages seen once", {{1, 100}, {40, 40, 2}}, {{40, 41}}},
      {"page 63 twice, last of its word", {{63, 63, 2}}, {{63, 64}}},
      {"pages 32 to 63 twice, a whole word", {{1, 100}, {32, 63}}, {{32, 64}}},
  };
  for (const AnomCaseStruct& c : cas) {
    SCOPED_TRACE(c.szNom);
    const RunOptionsStruct run;
    CatalogueStruct cat(run);
    SiegeStruct s;
    CountPages(&s, c.pages);
    DoAnom(run.Console, &s);
    EXPECT_EQ(c.attendu, Anoms(s));
  }
}

// A break record as NewPage leaves it, with the times in minutes; the file text is the
// breaking line's number and extension.
struct BreakStruct {
  int prev, page, next;
  int prevExt = 0, pageExt = 0, nextExt = 0;
  int prevH = 600, pageH = 601, nextH = 602;
};

ErrStruct MakeErr(const BreakStruct& b) {
  ErrStruct e{};
  e.prev = static_cast<std::int16_t>(b.prev);
  e.prevExt = static_cast<std::int16_t>(b.prevExt);
  e.prevH = static_cast<std::int16_t>(b.prevH);
  e.page = static_cast<std::int16_t>(b.page);
  e.pageExt = static_cast<std::int16_t>(b.pageExt);
  e.pageH = static_cast<std::int16_t>(b.pageH);
  e.next = static_cast<std::int16_t>(b.next);
  e.nextExt = static_cast<std::int16_t>(b.nextExt);
  e.nextH = static_cast<std::int16_t>(b.nextH);
  std::snprintf(e.fichier, sizeof e.fichier, "%04d.%02d", b.page, b.pageExt);
  return e;
}

// Ends the records of breaks in seat *pSS in turn, as the page line after each does.
void FinishBreaks(CatalogueStruct& cat, SiegeStruct* pSS, const std::vector<BreakStruct>& breaks) {
  for (const BreakStruct& b : breaks) {
    cat.ErrCourant = MakeErr(b);
    cat.pSiegeErr = pSS;
    CloseBreak(cat);
  }
}

struct SubstAttenduStruct {
  int page;
  std::string szFichier;
  int fichierBase, fichierExt;
};

struct SubstCaseStruct {
  const char* szNom;
  std::vector<PagesStruct> pages;  // counters as the page lines left them
  std::vector<BreakStruct> breaks;
  std::vector<SubstAttenduStruct> attendu;
  std::vector<std::array<int, 2>> changes;  // {page, counter after}; every other one unchanged
};

TEST(DoSubst, SubstitutionsAndMovedCounts) {
  const SubstCaseStruct cas[] = {
      {"47 between 10 and 12",
       {{10, 10}, {47, 47}, {12, 12}},
       {{.prev = 10, .page = 47, .next = 12}, {.prev = 47, .page = 12, .next = 13}},
       {{11, "0047.00", 47, 0}},
       {{47, 0}, {11, 1}}},
      {"right number with an extension",
       {{10, 12}},
       {{.prev = 10, .page = 11, .next = 12, .pageExt = 1}},
       {{11, "0011.01", 11, 1}},
       {}},
      {"equal times qualify",
       {{10, 10}, {47, 47}, {12, 12}},
       {{.prev = 10, .page = 47, .next = 12, .prevH = 600, .pageH = 600, .nextH = 600}},
       {{11, "0047.00", 47, 0}},
       {{47, 0}, {11, 1}}},
      {"47 written before 10",
       {{10, 10}, {47, 47}, {12, 12}},
       {{.prev = 10, .page = 47, .next = 12, .prevH = 601, .pageH = 600, .nextH = 602}},
       {},
       {}},
      {"12 written before 47",
       {{10, 10}, {47, 47}, {12, 12}},
       {{.prev = 10, .page = 47, .next = 12, .prevH = 600, .pageH = 602, .nextH = 601}},
       {},
       {}},
      {"previous line has an extension",
       {{10, 10}, {47, 47}, {12, 12}},
       {{.prev = 10, .page = 47, .next = 12, .prevExt = 2}},
       {},
       {}},
      {"next line has an extension",
       {{10, 10}, {47, 47}, {12, 12}},
       {{.prev = 10, .page = 47, .next = 12, .nextExt = 1}},
       {},
       {}},
      {"neighbours three apart", {{10, 10}, {47, 47}, {13, 13}}, {{10, 47, 13}}, {}, {}},
      {"neighbours descending", {{10, 10}, {47, 47}, {12, 12}}, {{12, 47, 10}}, {}, {}},
      {"never completed", {{9, 9}, {47, 47}}, {{9, 47, -1}}, {}, {}},
      {"never completed after a negative page",
       {{5, 5}},
       {{-3, 5, -1}},
       {{-2, "0005.00", 5, 0}},
       {{5, 0}}},
      {"substitute out of range",
       {{10, 10}, {12, 12}},
       {{10, 2500, 12}},
       {{11, "2500.00", 2500, 0}},
       {{11, 1}}},
      {"negative substitute",
       {{10, 10}, {12, 12}},
       {{10, -5, 12}},
       {{11, "-005.00", -5, 0}},
       {{11, 1}}},
      {"expected page 2100",
       {{2099, 2099}, {5, 5}},
       {{2099, 5, 2101}, {5, 2101, -1}},
       {{2100, "0005.00", 5, 0}},
       {{5, 0}}},
      {"page 0.01 opening a seat, page 1 after it",
       {{0, 1}},
       {{.prev = -1, .page = 0, .next = 1, .pageExt = 1, .prevH = 0, .pageH = 600, .nextH = 600}},
       {{0, "0000.01", 0, 1}},
       {}},
      {"page 0.01 opening a seat, page 1 before it",
       {{0, 1}},
       {{.prev = -1, .page = 0, .next = 1, .pageExt = 1, .prevH = 0, .pageH = 600, .nextH = 599}},
       {},
       {}},
      {"page 11 stood in for twice",
       {{10, 10, 2}, {12, 12, 2}, {47, 48}},
       {{10, 47, 12}, {47, 12, 10}, {12, 10, 48}, {10, 48, 12}, {48, 12, -1}},
       {{11, "0047.00", 47, 0}, {11, "0048.00", 48, 0}},
       {{47, 0}, {48, 0}, {11, 2}}},
      // Page 47 counted four times holds 3: the fourth move finds it at 0 and leaves it there,
      // and the pages sharing its byte never move.
      {"saturated substitute stands in four times",
       {{44, 44}, {45, 45, 2}, {46, 46, 3}, {47, 47, 4}},
       {{10, 47, 12}, {20, 47, 22}, {30, 47, 32}, {40, 47, 42}},
       {{11, "0047.00", 47, 0},
        {21, "0047.00", 47, 0},
        {31, "0047.00", 47, 0},
        {41, "0047.00", 47, 0}},
       {{47, 0}, {11, 1}, {21, 1}, {31, 1}, {41, 1}}},
  };
  for (const SubstCaseStruct& c : cas) {
    SCOPED_TRACE(c.szNom);
    const RunOptionsStruct run;
    CatalogueStruct cat(run);
    SiegeStruct s;
    CountPages(&s, c.pages);
    std::vector<int> attendu = Counters(s);
    FinishBreaks(cat, &s, c.breaks);
    EXPECT_EQ(attendu, Counters(s));  // counts move only when the seat is analysed
    for (auto [nPage, nCompte] : c.changes) attendu[static_cast<std::size_t>(nPage)] = nCompte;

    DoSubst(&s);

    ASSERT_EQ(c.attendu.size(), s.pSubst.size());
    for (std::size_t i = 0; i < c.attendu.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(c.attendu[i].page, s.pSubst[i].page);
      EXPECT_EQ(c.attendu[i].szFichier, std::string(s.pSubst[i].fichier));
      EXPECT_EQ(c.attendu[i].fichierBase, s.pSubst[i].fichierBase);
      EXPECT_EQ(c.attendu[i].fichierExt, s.pSubst[i].fichierExt);
    }
    EXPECT_EQ(attendu, Counters(s));
    EXPECT_TRUE(s.pLine.empty());
    EXPECT_TRUE(s.pAnom.empty());
  }
}

TEST(SortSubst, ComparesPagesAsSignedNumbers) {
  const std::array<int, 3> cas[] = {
      {-2, 0, -1}, {0, -2, 1}, {11, 11, 0}, {2100, 2099, 1}, {5, 2100, -1}};  // {a, b, result}
  for (auto [a, b, nAttendu] : cas) {
    SCOPED_TRACE(testing::Message() << a << " vs " << b);
    SubstStruct sa{}, sb{};
    sa.page = a;
    sb.page = b;
    EXPECT_EQ(nAttendu, fSortSubst(sa, sb));
  }
}

// Many records with few distinct pages, so that an unstable sort would show.
TEST(SortSubst, EqualPagesKeepTheOrderOfTheirBreakRecords) {
  SiegeStruct s;
  for (int i = 0; i < 60; ++i) {
    SubstStruct r{};
    r.page = 11 + (i * 37) % 5;
    r.fichierBase = i;
    std::snprintf(r.fichier, sizeof r.fichier, "%04d.00", i);
    s.pSubst.push_back(r);
  }
  SortSubst(&s);
  ASSERT_EQ(60u, s.pSubst.size());
  for (std::size_t i = 1; i < s.pSubst.size(); ++i) {
    SCOPED_TRACE(i);
    const SubstStruct& a = s.pSubst[i - 1];
    const SubstStruct& b = s.pSubst[i];
    ASSERT_LE(a.page, b.page);
    if (a.page == b.page) {
      EXPECT_LT(a.fichierBase, b.fichierBase);
    }
  }
}

// Pages 1 to 20 where page 5 was written a second time in place of page 11: only when the
// substitution moves that count first do the runs see no gap and page 5 stop being an
// anomaly.
TEST(Analysis, SubstitutionComesBeforeRunsAndAnomalies) {
  const RunOptionsStruct run;
  CatalogueStruct cat(run);
  SiegeStruct s;
  CountPages(&s, {{1, 10}, {5, 5}, {12, 20}});
  FinishBreaks(cat, &s, {{10, 5, 12}, {5, 12, 13}});

  SiegeStruct sansSubst;  // the same seat analysed without the substitution step
  CountPages(&sansSubst, {{1, 10}, {5, 5}, {12, 20}});
  DoLine(run.Console, &sansSubst);
  DoAnom(run.Console, &sansSubst);
  EXPECT_EQ((std::vector<std::array<int, 4>>{{1, 11, 11, 12}, {12, 21, 2100, 2100}}),
            Lines(sansSubst));
  EXPECT_EQ((std::vector<std::array<int, 2>>{{5, 6}}), Anoms(sansSubst));

  AnalyseSiege(run.Console, &s);
  EXPECT_EQ((std::vector<std::array<int, 4>>{{1, 21, 2100, 2100}}), Lines(s));
  EXPECT_TRUE(s.pAnom.empty());
  ASSERT_EQ(1u, s.pSubst.size());
  EXPECT_EQ(11, s.pSubst[0].page);
}

// Break records that stand in for pages 30, then 11: the seat's substitutions come out in
// order of page, and both gaps are filled.
TEST(Analysis, AnalyseSiegeSortsTheSubstitutions) {
  const RunOptionsStruct run;
  CatalogueStruct cat(run);
  SiegeStruct s;
  CountPages(&s, {{1, 10}, {12, 29}, {31, 40}, {47, 48}});
  FinishBreaks(cat, &s, {{29, 47, 31}, {10, 48, 12}});
  AnalyseSiege(run.Console, &s);
  ASSERT_EQ(2u, s.pSubst.size());
  EXPECT_EQ(11, s.pSubst[0].page);
  EXPECT_EQ(48, s.pSubst[0].fichierBase);
  EXPECT_EQ(30, s.pSubst[1].page);
  EXPECT_EQ(47, s.pSubst[1].fichierBase);
  EXPECT_EQ((std::vector<std::array<int, 4>>{{1, 41, 2100, 2100}}), Lines(s));
}

// The whole catalogue: seats sorted by number in each year and analysed, once. A second call
// changes nothing, where a second analysis would make the substitution again and count page
// 11 twice.
TEST(Analysis, AnalyseSiegesRunsOncePerCatalogue) {
  const RunOptionsStruct run;
  CatalogueStruct cat(run);
  bool bCree = false;
  SiegeStruct* p42 = GetSiege(cat, 1, 42, &bCree);
  SiegeStruct* p7 = GetSiege(cat, 1, 7, &bCree);
  CountPages(p42, {{1, 10}, {47, 47}, {12, 20}});
  FinishBreaks(cat, p42, {{10, 47, 12}});
  CountPages(p7, {{1, 3}});
  EXPECT_FALSE(cat.bAnalyse);
  for (int nFois = 1; nFois <= 2; ++nFois) {
    SCOPED_TRACE(nFois);
    AnalyseSieges(cat);
    EXPECT_TRUE(cat.bAnalyse);
    ASSERT_EQ(2u, cat.Annee[1].size());
    // Sorting moves the seats themselves into number order.
    const SiegeStruct& s7 = cat.Annee[1][0];
    const SiegeStruct& s42 = cat.Annee[1][1];
    EXPECT_EQ(7, s7.siege);
    EXPECT_EQ(42, s42.siege);
    EXPECT_EQ(1u, s42.pSubst.size());
    EXPECT_EQ(1, PageCount(&s42, 11));
    EXPECT_EQ((std::vector<std::array<int, 4>>{{1, 21, 2100, 2100}}), Lines(s42));
    EXPECT_TRUE(s42.pAnom.empty());
    EXPECT_EQ((std::vector<std::array<int, 4>>{{1, 4, 2100, 2100}}), Lines(s7));
  }
}

}  // namespace
}  // namespace norl
