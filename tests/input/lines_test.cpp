// Seat lines and page lines: the warnings, the page counts, the break records and the
// continuity state that links each page line to the one before it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "input/input.h"
#include "support/support.h"

namespace norl::test {
namespace {

using namespace std::string_literals;

// Bytes followed by a digit are written in octal: "1\0002" is 1, a zero byte, 2.

// Standard error of one run, kept in memory.
using Capture = CaptureStream;

// Every break record of the run, in the order made: the run keeps none, so they are
// collected as they stop waiting. Breaks(s) also gives the one still waiting, the last made.
struct BreakLog {
  std::vector<std::pair<const SiegeStruct*, ErrStruct>> finis;
  void Listen(RunOptionsStruct& r) {
    r.OnBreak = [this](const SiegeStruct& s, const ErrStruct& e) { finis.emplace_back(&s, e); };
  }
  std::vector<ErrStruct> Of(const CatalogueStruct& c, const SiegeStruct* pSS) const {
    std::vector<ErrStruct> v;
    for (const auto& [pSiege, e] : finis)
      if (pSiege == pSS) v.push_back(e);
    if (c.pSiegeErr == pSS && pSS != nullptr) v.push_back(c.ErrCourant);
    return v;
  }
};

class Lines : public testing::Test {
 protected:
  Lines() {
    run.Console.pErr = err.f;
    run.Console.pOut = err.f;
    run.Lecture = TestLecture();
    log.Listen(run);
  }
  // Lines as the reader hands them over, line feed included.
  void Seat(int nAnnee, int nSiege) { NewSiege(cat, LineRead(SeatLine(nAnnee, nSiege) + "\n")); }
  void Page(int n, int nExt = 0, int nH = 10, int nM = 0) {
    NewPage(cat, LineRead(PageLine(nH, nM, n, nExt) + "\n"));
  }
  void Pages(int nDe, int nA) {
    for (int n = nDe; n <= nA; ++n) Page(n, 0, 10, n % 60);
  }
  const SiegeStruct* Find(int nAnnee, int nSiege) const {
    for (const SiegeStruct& s : cat.Annee[nAnnee - ANNEE_MIN])
      if (s.siege == nSiege) return &s;
    return nullptr;
  }

  std::vector<ErrStruct> Breaks(const SiegeStruct* pSS) const { return log.Of(cat, pSS); }

  Capture err;
  RunOptionsStruct run;
  CatalogueStruct cat{run};
  BreakLog log;
};

// The fields of a break record that matter most: prev, page, pageExt, next.
void ExpectBreak(const ErrStruct& e, int nPrev, int nPage, int nPageExt, int nNext) {
  EXPECT_EQ(nPrev, e.prev);
  EXPECT_EQ(nPage, e.page);
  EXPECT_EQ(nPageExt, e.pageExt);
  EXPECT_EQ(nNext, e.next);
}

TEST(DecimalField, Cases) {
  struct Cas {
    std::string szLigne;
    std::size_t nCol, nLong;
    int n;
  };
  const Cas cas[] = {
      {"0012", 0, 4, 12},        {"  12", 0, 4, 12},   {"12  ", 0, 4, 12},
      {"+012", 0, 4, 12},        {"-012", 0, 4, -12},  {" -12", 0, 4, -12},
      {"1 2 ", 0, 4, 1},         {"12ab", 0, 4, 12},   {"ab12", 0, 4, 0},
      {"    ", 0, 4, 0},         {"- 12", 0, 4, 0},    {"--12", 0, 4, 0},
      {"+-12", 0, 4, 0},         {"9999", 0, 4, 9999}, {"12345", 0, 4, 1234},
      {"xx12345", 2, 4, 1234},   {"12", 0, 4, 12},     {"ab", 5, 4, 0},
      {" \t\n\v\f\r7", 0, 7, 7}, {"\n12\n", 0, 4, 12}, {"1\0002"s, 0, 3, 1},
      {"99:59", 0, 2, 99},       {"99:59", 3, 2, 59},  {"-9", 0, 2, -9},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << '"' << c.szLigne << "\" " << c.nCol << ' ' << c.nLong);
    EXPECT_EQ(c.n, ReadDecimal(c.szLigne, c.nCol, c.nLong));
  }
}

TEST_F(Lines, YearOutOfRange) {
  Seat(1991, 1);
  EXPECT_EQ(nullptr, cat.Courant);
  Page(1);
  Seat(1986, 1);
  NewSiege(cat, LineRead("Siege     : 0000\\0001\n"));
  NewSiege(cat, LineRead("Siege     : -198\\0001\n"));
  EXPECT_EQ(
      "Annee hors limite : 1991\npas de siege defini...\nAnnee hors limite : 1986\n"
      "Annee hors limite : 0\nAnnee hors limite : -198\n",
      err.Written());
  for (const auto& annee : cat.Annee) EXPECT_TRUE(annee.empty());
  EXPECT_EQ(nullptr, cat.Courant);
  EXPECT_EQ(-1, cat.nPrevPage);

  Seat(1987, 1);
  Seat(1990, 1);
  EXPECT_EQ(1u, cat.Annee[0].size());
  EXPECT_EQ(1u, cat.Annee[3].size());
  EXPECT_EQ(&cat.Annee[3][0], cat.Courant);
}

// A page line without a current seat is reported whatever its length and changes nothing.
TEST_F(Lines, PageLineWithoutSeat) {
  Page(1);
  NewPage(cat, LineRead("  Page      10:05\n"));
  NewPage(cat, LineRead(Pad("  Page      10:05", 30) + "  12.01\n"));
  EXPECT_EQ("pas de siege defini...\npas de siege defini...\npas de siege defini...\n",
            err.Written());
  EXPECT_EQ(-1, cat.nPrevPage);
  EXPECT_EQ(nullptr, cat.pSiegeErr);

  // After a seat, a line that is not a usable seat line leaves no seat again.
  Seat(1988, 42);
  Pages(1, 3);
  NewSiege(cat, LineRead("Siege     : 1988/0042\n"));
  Page(4);
  EXPECT_EQ(3, cat.nPrevPage);
  EXPECT_EQ(0, PageCount(Find(1988, 42), 4));
}

TEST_F(Lines, PageOutOfRange) {
  Seat(1988, 42);
  Page(2100);
  Page(2101);
  const SiegeStruct* pSS = Find(1988, 42);
  // 2101 follows 2100: no break record, and no counter moved anywhere.
  EXPECT_TRUE(Breaks(pSS).empty());
  for (int p = 0; p < MAX_PAGE; ++p) ASSERT_EQ(0, PageCount(pSS, p)) << p;
  EXPECT_EQ("Page hors limite 42\\2100\nPage hors limite 42\\2101\n", err.Written());
  EXPECT_EQ(2101, cat.nPrevPage);

  // Out of range, the line still breaks the sequence and completes the waiting record.
  Page(5);
  Page(9999);
  Page(6);
  ASSERT_EQ(3u, Breaks(pSS).size());
  ExpectBreak(Breaks(pSS)[0], 2101, 5, 0, 9999);
  ExpectBreak(Breaks(pSS)[1], 5, 9999, 0, 6);
  ExpectBreak(Breaks(pSS)[2], 9999, 6, 0, -1);
  EXPECT_EQ(1, PageCount(pSS, 5));
  EXPECT_EQ(1, PageCount(pSS, 6));
}

// A minus sign gives a number no counter covers: the same warning as 2100 or more, and the
// line still takes its place in the sequence.
TEST_F(Lines, NegativePageNumber) {
  Seat(1988, 42);
  Page(5);
  NewPage(cat, LineRead(PageLine(10, 1, "-012.00") + "\n"));
  NewPage(cat, LineRead(PageLine(10, 2, "-011.00") + "\n"));
  Page(7);
  const SiegeStruct* pSS = Find(1988, 42);
  // "-012" is how the number prints on four columns, so no Attention line.
  EXPECT_EQ("Page hors limite 42\\-12\nPage hors limite 42\\-11\n", err.Written());
  for (int p = 0; p < MAX_PAGE; ++p) ASSERT_EQ(p == 5 || p == 7 ? 1 : 0, PageCount(pSS, p)) << p;
  ASSERT_EQ(2u, Breaks(pSS).size());
  ExpectBreak(Breaks(pSS)[0], 5, -12, 0, -11);
  ExpectBreak(Breaks(pSS)[1], -11, 7, 0, -1);

  const std::string szLigne = PageLine(10, 3, " -12.00") + "\n";
  NewPage(cat, LineRead(szLigne));
  EXPECT_EQ(
      "Page hors limite 42\\-12\nPage hors limite 42\\-11\nPage hors limite 42\\-12\n"
      "Attention : 42 : <" +
          szLigne + ">",
      err.Written());
}

// The number field must read exactly as its value on four digits.
TEST_F(Lines, NumberCheck) {
  Seat(1988, 42);
  const std::string szEspaces = PageLine(10, 5, "  12.00") + "\n";
  const std::string szPlus = PageLine(10, 6, "+013.00") + "\n";
  const std::string szSuite = PageLine(10, 7, "14x .00") + "\n";
  NewPage(cat, LineRead(PageLine(10, 4, "0011.00") + "\n"));
  NewPage(cat, LineRead(szEspaces));
  NewPage(cat, LineRead(szPlus));
  NewPage(cat, LineRead(szSuite));
  NewPage(cat, LineRead(PageLine(10, 8, "0015") + "\n"));
  EXPECT_EQ("Attention : 42 : <" + szEspaces + ">Attention : 42 : <" + szPlus +
                ">Attention : 42 : <" + szSuite + ">",
            err.Written());
  const SiegeStruct* pSS = Find(1988, 42);
  for (int p = 11; p <= 15; ++p) EXPECT_EQ(1, PageCount(pSS, p)) << p;
  EXPECT_TRUE(Breaks(pSS).empty());
}

// Seat lines that fail a check leave no seat, silently.
TEST_F(Lines, UnusableSeatLinesAreDroppedSilently) {
  const std::string lignes[] = {
      "Sg  : 1988\\0042\n",                  // shorter than 20
      "Sie: 1988\\0042        \n",           // the colon is in column 3
      "Siege               : 1988\\0042\n",  // the colon is in column 20
      "Siege : x : 1988\\0042\n",            // the first colon is the one used
      "Siege     : 1988/0042\n",             // no backslash
      "Siege     : 1988 \\042\n",            // the backslash one column late
  };
  for (const std::string& sz : lignes) {
    SCOPED_TRACE(sz);
    Seat(1989, 1);
    ASSERT_NE(nullptr, cat.Courant);
    NewSiege(cat, LineRead(sz));
    EXPECT_EQ(nullptr, cat.Courant);
  }
  EXPECT_EQ("", err.Written());
  EXPECT_EQ(1u, cat.Annee[2].size());
  EXPECT_TRUE(cat.Annee[1].empty());
}

TEST_F(Lines, SeatLineFields) {
  struct Cas {
    std::string szLigne;
    int nAnnee, nSiege;
  };
  const Cas cas[] = {
      {"Sieg: 1988\\0042     \n", 1988, 42},            // colon in column 4
      {"Siege              : 1989\\0043\n", 1989, 43},  // colon in column 19
      {"Siege     : 1990\\  44\n", 1990, 44},
      {"Siege     : 1990\\-999\n", 1990, -999},
      {"Siege     : 1990\\9999\n", 1990, 9999},
      {"Siege     : 1987\\12ab\n", 1987, 12},
      {"Siege     : 1987\\abcd\n", 1987, 0},
      {"Siege     : 1987\\42\n", 1987, 42},    // cut short: the digits present
      {"anything  :x1988\\0045\n", 1988, 45},  // before the colon: not examined
      {"Siege     : +989\\0001\n", 0, 0},      // year 989
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.szLigne);
    CatalogueStruct neuf(cat.Run);
    NewSiege(neuf, LineRead(c.szLigne));
    if (c.nAnnee == 0) {
      EXPECT_EQ(nullptr, neuf.Courant);
      continue;
    }
    ASSERT_NE(nullptr, neuf.Courant);
    ASSERT_EQ(1u, neuf.Annee[c.nAnnee - ANNEE_MIN].size());
    EXPECT_EQ(c.nSiege, neuf.Courant->siege);
    EXPECT_EQ(neuf.Courant, &neuf.Annee[c.nAnnee - ANNEE_MIN][0]);
  }
  EXPECT_EQ("Annee hors limite : 989\n", err.Written());
}

// A year cut short selects nothing and prints nothing, even where an earlier line left a
// backslash in the column after it.
TEST_F(Lines, SeatLineWithYearCutShort) {
  const std::string szAvant = "                 : 1988\\0042\n";  // backslash in column 23
  const std::string szCoupee = "                 : 19\n";
  NewSiege(cat, LineRead(szAvant));
  ASSERT_NE(nullptr, cat.Courant);
  NewSiege(cat, LineRead(szCoupee));
  EXPECT_EQ(nullptr, cat.Courant);
  // The same line inside a buffer that goes on with a backslash.
  const std::string szTampon = "                 : 19\n\0\\0042\n"s;
  NewSiege(cat, LineRead(std::string_view(szTampon.data(), szCoupee.size())));
  EXPECT_EQ(nullptr, cat.Courant);
  EXPECT_EQ("", err.Written());

  // Read from a listing, where the earlier, longer line is the one before.
  CatalogueStruct lu(cat.Run);
  ScopedTempDir dir;
  WriteBytes(dir / "L.1",
             MakeListing({szAvant.substr(0, szAvant.size() - 1),
                          szCoupee.substr(0, szCoupee.size() - 1), PageLine(10, 0, 1)}));
  ASSERT_EQ(1, ReadFile(lu, dir / "L.1"));
  EXPECT_EQ("pas de siege defini...\n", err.Written());
  ASSERT_EQ(1u, lu.Annee[1].size());
  EXPECT_EQ(0, PageCount(&lu.Annee[1][0], 1));
}

// A page line shorter than 34 characters is dropped silently while a seat is current.
TEST_F(Lines, ShortPageLineChangesNothing) {
  Seat(1988, 42);
  Page(1);
  Page(5);  // opens a record that waits for its next line
  NewPage(cat, LineRead(PageLine(10, 0, 9).substr(0, 32) + "\n"));
  Page(6);
  const SiegeStruct* pSS = Find(1988, 42);
  EXPECT_EQ(0, PageCount(pSS, 9));
  ASSERT_EQ(1u, Breaks(pSS).size());
  ExpectBreak(Breaks(pSS)[0], 1, 5, 0, 6);
  EXPECT_EQ("", err.Written());
}

// A page line of exactly 34 characters has no extension columns: its extension is 0,
// whatever follows the line in memory or stood there in an earlier line.
TEST_F(Lines, PageLineOfThirtyFourHasExtensionZero) {
  Seat(1988, 42);
  Page(5);
  const std::string szTampon = PageLine(10, 1, 6, 7) + "\n";
  NewPage(cat, LineRead(std::string_view(szTampon.data(), 34)));
  const SiegeStruct* pSS = Find(1988, 42);
  EXPECT_EQ(0, cat.nPrevExt);
  EXPECT_TRUE(Breaks(pSS).empty());
  EXPECT_EQ(1, PageCount(pSS, 6));
  EXPECT_EQ("", err.Written());

  // From a listing: the line before carries extension 07, the 34-character line (line feed
  // included) holds only three digits of its number.
  RunOptionsStruct runLu = run;
  BreakLog logLu;
  logLu.Listen(runLu);
  CatalogueStruct lu(runLu);
  ScopedTempDir dir;
  const std::string szCourte = Pad("  Page      10:02", 30) + "006";
  WriteBytes(dir / "L.1", MakeListing({SeatLine(1988, 42), PageLine(10, 0, 4),
                                       PageLine(10, 1, 5, 7), szCourte}));
  ASSERT_EQ(1, ReadFile(lu, dir / "L.1"));
  const SiegeStruct* pLu = &lu.Annee[1][0];
  ASSERT_EQ(1u, logLu.Of(lu, pLu).size());
  const ErrStruct e = logLu.Of(lu, pLu)[0];
  ExpectBreak(e, 4, 5, 7, 6);
  EXPECT_EQ(0, e.nextExt);
  EXPECT_EQ(602, e.nextH);
  EXPECT_EQ(0, lu.nPrevExt);
  EXPECT_EQ(1, PageCount(pLu, 6));
  EXPECT_EQ("Attention : 42 : <" + szCourte + "\n>", err.Written());
}

// The file text is columns 30 to 36 with every byte below 0x1C, and every column past the
// end of the line, as a space.
TEST_F(Lines, FileText) {
  struct Cas {
    std::string szChamp;  // the line from column 30, line feed excluded
    std::string szFichier;
    int nExt;
  };
  const Cas cas[] = {
      {"0047.00", "0047.00", 0},
      {"0047.01 trailing", "0047.01", 1},
      {"0047\03301", "0047 01", 1},
      {"0047\03401", "0047\03401", 1},
      {"0047\t01", "0047 01", 1},
      {"0047\00001"s, "0047 01", 1},
      {"0047\x82\xc4\xc4", "0047\x82\xc4\xc4", 0},
      {"0047.0", "0047.0 ", 0},
      {"0047", "0047   ", 0},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.szChamp);
    RunOptionsStruct runNeuf = run;
    BreakLog logNeuf;
    logNeuf.Listen(runNeuf);
    CatalogueStruct neuf(runNeuf);
    NewSiege(neuf, LineRead(SeatLine(1988, 42) + "\n"));
    NewPage(neuf, LineRead(PageLine(10, 0, 1) + "\n"));
    NewPage(neuf, LineRead(Pad("  Page      10:01", 30) + c.szChamp + "\n"));
    const SiegeStruct* pSS = &neuf.Annee[1][0];
    ASSERT_EQ(1u, logNeuf.Of(neuf, pSS).size());
    EXPECT_EQ(47, logNeuf.Of(neuf, pSS)[0].page);
    EXPECT_EQ(c.nExt, logNeuf.Of(neuf, pSS)[0].pageExt);
    EXPECT_EQ(c.szFichier, std::string(logNeuf.Of(neuf, pSS)[0].fichier));
  }
  // A 34-character line: three digits, the line feed, nothing after.
  RunOptionsStruct runNeuf = run;
  BreakLog logNeuf;
  logNeuf.Listen(runNeuf);
  CatalogueStruct neuf(runNeuf);
  NewSiege(neuf, LineRead(SeatLine(1988, 42) + "\n"));
  NewPage(neuf, LineRead(PageLine(10, 0, 1) + "\n"));
  NewPage(neuf, LineRead(Pad("  Page      10:01", 30) + "047\n"));
  const SiegeStruct* pSS = &neuf.Annee[1][0];
  ASSERT_EQ(1u, logNeuf.Of(neuf, pSS).size());
  EXPECT_STREQ("047    ", logNeuf.Of(neuf, pSS)[0].fichier);
}

// The time is hours times 60 plus minutes, each a decimal field, with no range check.
TEST_F(Lines, TimeField) {
  const std::pair<const char*, int> cas[] = {
      {"10:05", 605}, {"00:00", 0},   {" 9: 5", 545}, {"99:99", 6039}, {"  :  ", 0},
      {"-1:30", -30}, {"+2:-5", 115}, {"1x:05", 65},  {"23:5x", 1385},
  };
  Seat(1988, 42);
  for (const auto& [szHeure, nH] : cas) {
    SCOPED_TRACE(szHeure);
    for (const char* szNumero : {"0001.00", " 001.00", "0001. 0"}) {
      NewPage(cat, LineRead(Pad(std::string("  Page      ") + szHeure, 30) + szNumero + "\n"));
      EXPECT_EQ(nH, cat.nPrevH) << szNumero;
    }
  }
}

// A new seat and its page lines: the page counters, and every field of the break records
// they make. Times are written as HH:MM.
TEST_F(Lines, BreakRecordsOfANewSeat) {
  struct LigneStruct {
    int n, nExt = 0, nH = 10, nM = 0;
  };
  struct BreakStruct {
    int prev, prevExt, prevH, page, pageExt, pageH;
    const char* szFichier;
    int next, nextExt, nextH;
  };
  const struct {
    const char* szNom;
    std::vector<LigneStruct> lignes;
    std::vector<std::pair<int, int>> comptes;  // {page, counter}
    std::vector<BreakStruct> breaks;
  } cas[] = {
      {"1, 2, 3, 5, 6: a gap",
       {{1, 0, 9, 1}, {2, 0, 9, 2}, {3, 0, 9, 3}, {5, 0, 10, 5}, {6, 0, 23, 59}},
       {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 1}, {6, 1}, {7, 0}},
       {{3, 0, 9 * 60 + 3, 5, 0, 605, "0005.00", 6, 0, 23 * 60 + 59}}},
      {"1, 2, 2, 3: the first 2 follows 1 and opens none",
       {{1}, {2}, {2}, {3}},
       {{1, 1}, {2, 2}, {3, 1}},
       {{2, 0, 600, 2, 0, 600, "0002.00", 3, 0, 600}}},
      {"4, 4.01, 5: an extension",
       {{4}, {4, 1, 10, 1}, {5, 0, 10, 2}},
       {{4, 2}, {5, 1}},
       {{4, 0, 600, 4, 1, 601, "0004.01", 5, 0, 602}}},
      {"3 first: no record, pages 1 and 2 not seen", {{3}}, {{1, 0}, {2, 0}, {3, 1}}, {}},
      {"0.01 first: a record with no line before it",
       {{0, 1, 8, 30}, {1, 0, 8, 31}},
       {{0, 1}, {1, 1}},
       {{-1, 0, 0, 0, 1, 8 * 60 + 30, "0000.01", 1, 0, 8 * 60 + 31}}},
  };
  int nSiege = 0;
  for (const auto& c : cas) {
    SCOPED_TRACE(c.szNom);
    Seat(1988, ++nSiege);
    for (const LigneStruct& l : c.lignes) Page(l.n, l.nExt, l.nH, l.nM);
    const SiegeStruct* pSS = Find(1988, nSiege);
    for (const auto& [nPage, nCompte] : c.comptes)
      EXPECT_EQ(nCompte, PageCount(pSS, nPage)) << nPage;
    const std::vector<ErrStruct> breaks = Breaks(pSS);
    ASSERT_EQ(c.breaks.size(), breaks.size());
    for (std::size_t k = 0; k < breaks.size(); ++k) {
      const BreakStruct& b = c.breaks[k];
      const ErrStruct& e = breaks[k];
      EXPECT_EQ((std::vector<int>{b.prev, b.prevExt, b.prevH, b.page, b.pageExt, b.pageH, b.next,
                                  b.nextExt, b.nextH}),
                (std::vector<int>{e.prev, e.prevExt, e.prevH, e.page, e.pageExt, e.pageH, e.next,
                                  e.nextExt, e.nextH}));
      EXPECT_STREQ(b.szFichier, e.fichier);
    }
    EXPECT_EQ(nullptr, cat.pSiegeErr);  // the last line of each case opens no record
  }
  EXPECT_EQ("", err.Written());
}

// Selecting a seat that exists goes on from the last page line read, whichever seat it
// belonged to.
TEST_F(Lines, ExistingSeatContinuesFromTheLastPageLine) {
  Seat(1988, 1);  // A
  Pages(1, 10);
  Seat(1988, 2);  // B, new
  Pages(1, 5);
  Seat(1988, 1);
  Page(11);
  const SiegeStruct* pA = Find(1988, 1);
  ASSERT_EQ(1u, Breaks(pA).size());
  ExpectBreak(Breaks(pA)[0], 5, 11, 0, -1);
  EXPECT_TRUE(Breaks(Find(1988, 2)).empty());
}

// Seat A's last page line opens a record; a new seat B comes before the next page line, so
// the record is never completed.
TEST_F(Lines, NewSeatLeavesTheRecordUncompleted) {
  Seat(1988, 1);  // A
  Page(7);
  Page(9);
  Seat(1988, 2);  // B, new
  EXPECT_EQ(-1, cat.nPrevPage);
  EXPECT_EQ(0, cat.nPrevExt);
  EXPECT_EQ(0, cat.nPrevH);
  Page(10);
  Page(11);
  const SiegeStruct* pA = Find(1988, 1);
  ASSERT_EQ(1u, Breaks(pA).size());
  ExpectBreak(Breaks(pA)[0], 7, 9, 0, -1);
  EXPECT_EQ(0, Breaks(pA)[0].nextExt);
  EXPECT_EQ(0, Breaks(pA)[0].nextH);
  EXPECT_TRUE(Breaks(Find(1988, 2)).empty());
  EXPECT_EQ(nullptr, cat.pSiegeErr);
}

// The same, but the next seat line selects a seat E that exists: E's first page line
// completes A's record, and opens one in E unless it is page 10 without extension.
TEST_F(Lines, ExistingSeatCompletesTheRecord) {
  struct Cas {
    int nPage, nExt;
    bool bRecordE;
  };
  const Cas cas[] = {{3, 0, true}, {10, 0, false}, {10, 2, true}, {9, 0, true}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::Message() << c.nPage << '.' << c.nExt);
    RunOptionsStruct runNeuf = run;
    BreakLog logNeuf;
    logNeuf.Listen(runNeuf);
    CatalogueStruct neuf(runNeuf);
    NewSiege(neuf, LineRead(SeatLine(1989, 5) + "\n"));  // E
    NewPage(neuf, LineRead(PageLine(9, 0, 1) + "\n"));
    NewSiege(neuf, LineRead(SeatLine(1990, 1) + "\n"));  // A
    NewPage(neuf, LineRead(PageLine(9, 1, 7) + "\n"));
    NewPage(neuf, LineRead(PageLine(9, 2, 9) + "\n"));
    NewSiege(neuf, LineRead(SeatLine(1989, 5) + "\n"));  // E again
    NewPage(neuf, LineRead(PageLine(9, 3, c.nPage, c.nExt) + "\n"));
    const SiegeStruct* pA = &neuf.Annee[3][0];
    const SiegeStruct* pE = &neuf.Annee[2][0];
    ASSERT_EQ(1u, logNeuf.Of(neuf, pA).size());
    ExpectBreak(logNeuf.Of(neuf, pA)[0], 7, 9, 0, c.nPage);
    EXPECT_EQ(c.nExt, logNeuf.Of(neuf, pA)[0].nextExt);
    EXPECT_EQ(543, logNeuf.Of(neuf, pA)[0].nextH);
    ASSERT_EQ(c.bRecordE ? 1u : 0u, logNeuf.Of(neuf, pE).size());
    if (c.bRecordE) {
      ExpectBreak(logNeuf.Of(neuf, pE)[0], 9, c.nPage, c.nExt, -1);
      EXPECT_EQ(542, logNeuf.Of(neuf, pE)[0].prevH);
    }
  }
}

// Lines that are not handled as page lines leave the waiting record alone: the next page
// line that is handled completes it, even after an unusable seat line.
TEST_F(Lines, OnlyAHandledPageLineCompletesTheRecord) {
  Seat(1988, 42);
  Page(1);
  Page(5);
  NewSiege(cat, LineRead("not a seat line at all\n"));
  Page(6);  // no seat: ignored
  Seat(1988, 42);
  Page(8);
  const SiegeStruct* pSS = Find(1988, 42);
  ASSERT_EQ(2u, Breaks(pSS).size());
  ExpectBreak(Breaks(pSS)[0], 1, 5, 0, 8);
  ExpectBreak(Breaks(pSS)[1], 5, 8, 0, -1);
  EXPECT_EQ(0, PageCount(pSS, 6));
  EXPECT_EQ("pas de siege defini...\n", err.Written());
}

// Every page line after the first one of a tape that breaks the sequence has its record,
// in reading order; nothing bounds their number.
TEST_F(Lines, ManyBreakRecordsKeepTheirOrder) {
  Seat(1988, 42);
  for (int i = 0; i < 6000; ++i) Page((i * 7) % 2000, 0, 10, 0);
  const std::vector<ErrStruct> breaks = Breaks(Find(1988, 42));
  ASSERT_EQ(5999u, breaks.size());
  for (int i = 1; i < 6000; ++i) {
    const ErrStruct& e = breaks[static_cast<std::size_t>(i - 1)];
    ASSERT_EQ((i * 7) % 2000, e.page) << i;
    ASSERT_EQ(((i - 1) * 7) % 2000, e.prev) << i;
    ASSERT_EQ(i + 1 < 6000 ? ((i + 1) * 7) % 2000 : -1, e.next) << i;
  }
}

// A listing can end in the middle of a seat: the next one goes on with the same seat, the
// same page sequence and the same waiting record.
TEST_F(Lines, ContinuityAcrossListings) {
  ScopedTempDir dir;
  WriteBytes(dir / "L.1", MakeListing({SeatLine(1988, 42), PageLine(10, 0, 1), PageLine(10, 1, 2),
                                       PageLine(10, 2, 4)}));
  WriteBytes(dir / "L.2",
             MakeListing({PageLine(11, 0, 5), PageLine(11, 1, 6), PageLine(11, 2, 8)}));
  WriteBytes(dir / "L.3", MakeListing({PageLine(12, 0, 9)}));
  ASSERT_EQ(1, ReadFile(cat, dir / "L.1"));
  ASSERT_EQ(1, ReadFile(cat, dir / "L.2"));
  ASSERT_EQ(1, ReadFile(cat, dir / "L.3"));
  const SiegeStruct* pSS = Find(1988, 42);
  ASSERT_NE(nullptr, pSS);
  EXPECT_EQ(1u, cat.Annee[1].size());
  for (const int p : {1, 2, 4, 5, 6, 8, 9}) EXPECT_EQ(1, PageCount(pSS, p)) << p;
  ASSERT_EQ(2u, Breaks(pSS).size());
  ExpectBreak(Breaks(pSS)[0], 2, 4, 0, 5);
  EXPECT_EQ(660, Breaks(pSS)[0].nextH);
  ExpectBreak(Breaks(pSS)[1], 6, 8, 0, 9);
  EXPECT_EQ(720, Breaks(pSS)[1].nextH);
  EXPECT_EQ("", err.Written());
}

}  // namespace
}  // namespace norl::test
