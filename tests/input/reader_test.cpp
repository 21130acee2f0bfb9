// The session listing reader: its walk through the leading line and the pages of 69 lines,
// and the label, identifier and size it takes from the page headers.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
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

class Reader : public testing::Test {
 protected:
  Reader() {
    run.Console.pErr = err.f;
    run.Console.pOut = err.f;
    run.Lecture = TestLecture();
  }
  // Writes szBytes as a listing and reads it into cat.
  int Read(const std::string& szBytes, const std::string& szNom = "L.1") {
    WriteBytes(dir / szNom, szBytes);
    return ReadFile(cat, dir / szNom);
  }
  // Makes seat 1988\0001 current, so every detail line that is a page line counts in it.
  SiegeStruct* SelectSeat() {
    bool bCree = false;
    cat.Courant = GetSiege(cat, 1, 1, &bCree);
    return cat.Courant;
  }

  ScopedTempDir dir;
  Capture err;
  RunOptionsStruct run;
  CatalogueStruct cat{run};
};

// Where file line k (from 1) stands in the walk: 0 for the leading line, otherwise its line
// number 1 to 69 within its page.
int PageLineOf(int k) { return k == 1 ? 0 : (k - 2) % 69 + 1; }

// A listing of nLignes lines in which every line but the leading one and the header lines 4
// and 12 is a page line numbered with its own file line number.
std::string NumberedListing(int nLignes, const std::string& szFin) {
  std::string sz;
  for (int k = 1; k <= nLignes; ++k) {
    const int nLigne = PageLineOf(k);
    std::string szLigne;
    if (nLigne == 0)
      szLigne = "SESSION LISTING";
    else if (nLigne == 4)
      szLigne = Pad("", 30) + "PAGE-" + std::to_string((k - 2) / 69 + 1);
    else if (nLigne == 12)
      szLigne = Pad("", 42) + "  1 Ko";
    else
      szLigne = PageLine(10, 0, k);
    sz += szLigne + szFin;
  }
  return sz;
}

// Lines 16 to 66 of each page, and only they, reach the page line handler; a last page cut
// short is read as far as it goes.
TEST_F(Reader, PageWalkCountsExactlyTheDetailLines) {
  struct Cas {
    int nLignes;   // lines in the file
    int nDetail;   // detail lines among them
    int nPageFin;  // the last page that reached its line 4
  };
  const Cas cas[] = {
      {1 + 69 * 2 + 15 + 10, 112, 3},  // two full pages and 10 detail lines
      {1 + 69 * 2, 102, 2},            // two full pages
      {1 + 69 + 66, 102, 2},           // the second page stops after its last detail line
      {1 + 69 + 67, 102, 2},
      {1 + 69 + 5, 51, 2},  // the second page stops in its header
      {1 + 69 + 3, 51, 1},
      {17, 1, 1},
      {16, 0, 1},
  };
  const std::string fins[] = {"\n", "\r\n"};
  for (const std::string& szFin : fins) {
    for (const Cas& c : cas) {
      for (const bool bSansFinale : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.nLignes << " lines, end " << szFin.size()
                                        << (bSansFinale ? ", last without line feed" : ""));
        CatalogueStruct neuf(cat.Run);
        bool bCree = false;
        SiegeStruct* pSS = neuf.Courant = GetSiege(neuf, 1, 1, &bCree);
        std::string sz = NumberedListing(c.nLignes, szFin);
        if (bSansFinale) sz.resize(sz.size() - szFin.size());
        WriteBytes(dir / "W.1", sz);
        ASSERT_EQ(1, ReadFile(neuf, dir / "W.1"));
        for (int k = 1; k <= c.nLignes; ++k) {
          const int nLigne = PageLineOf(k);
          const bool bDetail = nLigne >= 16 && nLigne <= 66;
          ASSERT_EQ(bDetail ? 1 : 0, PageCount(pSS, k)) << "file line " << k;
        }
        // Every page line names its own file line: the pages the program counted are the
        // detail lines it handed over.
        int nComptees = 0;
        for (int p = 0; p < MAX_PAGE; ++p) nComptees += PageCount(pSS, p);
        EXPECT_EQ(c.nDetail, nComptees);
        EXPECT_EQ("PAGE-" + std::to_string(c.nPageFin), std::string(neuf.Bande));
        EXPECT_EQ(1, neuf.Taille);
      }
    }
  }
  EXPECT_EQ("", err.Written());
}

// The lengths that decide what a detail line is (15, 20 and 34 characters) count its line
// feed, and the page number field may end on it; a CR LF end, or a carriage return anywhere
// in the line, changes nothing. Lines of 14 (ignored), 15 (a seat line too short to select
// a seat), 20 (the shortest seat line), 33 (a page line dropped) and 34 characters (a page
// line whose number field is cut by the line feed: read as 123 and warned about, the line
// quoted with its line feed).
TEST_F(Reader, LengthsCountTheLineFeedWhateverTheLineEnd) {
  const std::string szSiege = std::string(8, ' ') + ": 1988\\0042";   // 19 + LF
  const std::string szPage34 = Pad("  Page      10:05", 30) + "123";  // 33 + LF
  const std::string szPage33 = Pad("  Page      10:06", 30) + "12";   // 32 + LF
  const std::vector<std::string> details = {szSiege,
                                            szPage34,
                                            szPage33,
                                            std::string(13, '-'),
                                            PageLine(10, 7, 124),
                                            std::string(14, '-'),
                                            PageLine(10, 8, 125)};
  struct Cas {
    const char* szNom;
    std::string szFin;
    bool bCrDedans;  // a carriage return after the first character of every detail line
  };
  const Cas cas[] = {{"lf", "\n", false}, {"cr lf", "\r\n", false}, {"inner cr", "\r\n", true}};
  std::string szAttendu;  // standard error gathers the warnings of every case
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.szNom);
    std::vector<std::string> lignes = details;
    if (c.bCrDedans)
      for (std::string& sz : lignes) sz.insert(1, "\r");
    CatalogueStruct neuf(cat.Run);
    WriteBytes(dir / "L.1", MakeListing(lignes, {.szLineEnd = c.szFin}));
    ASSERT_EQ(1, ReadFile(neuf, dir / "L.1"));
    ASSERT_EQ(1u, neuf.Annee[1].size());
    const SiegeStruct* pSS = &neuf.Annee[1][0];
    EXPECT_EQ(42, pSS->siege);
    EXPECT_EQ(1, PageCount(pSS, 123));
    EXPECT_EQ(1, PageCount(pSS, 124));
    EXPECT_EQ(0, PageCount(pSS, 12));
    EXPECT_EQ(0, PageCount(pSS, 125));
    szAttendu += "Attention : 42 : <" + szPage34 + "\n>pas de siege defini...\n";
    EXPECT_EQ(szAttendu, err.Written());
  }
}

TEST_F(Reader, EmptyListingOrLeadingLineOnlyChangesNothing) {
  const std::string listings[] = {"", "SESSION LISTING\n", "SESSION LISTING", "\x1a", "\r\n"};
  for (const std::string& sz : listings) {
    SCOPED_TRACE(sz);
    EXPECT_EQ(1, Read(sz));
    EXPECT_STREQ("", cat.Bande);
    EXPECT_STREQ("", cat.BandeID);
    EXPECT_EQ(0, cat.Taille);
    EXPECT_EQ(nullptr, cat.Courant);
    for (const auto& annee : cat.Annee) EXPECT_TRUE(annee.empty());
  }
  EXPECT_EQ("", err.Written());
}

// No listing of that name ends the tape silently; a name that is there but cannot be read
// as a listing ends it too, says why, and marks the run as failed.
TEST_F(Reader, MissingListingOrDirectoryCannotBeOpened) {
  EXPECT_EQ(0, ReadFile(cat, dir / "absent.1"));
  EXPECT_EQ("", err.Written());
  EXPECT_FALSE(cat.bEchec);
  ASSERT_TRUE(std::filesystem::create_directory(dir / "D.1"));
  EXPECT_EQ(0, ReadFile(cat, dir / "D.1"));
  EXPECT_EQ("Erreur de lecture [" + (dir / "D.1") + "] : n'est pas un fichier\n", err.Written());
  EXPECT_TRUE(cat.bEchec);
}

// A line longer than 511 characters comes as two lines of the layout: the rest of the page
// shifts by one, so the page line at file line 67 becomes page line 67 and is ignored.
TEST_F(Reader, LongLineShiftsThePage) {
  SiegeStruct* pSS = SelectSeat();
  std::string sz = "SESSION LISTING\n";
  for (int k = 2; k <= 16; ++k) sz += "\n";
  sz += Pad(PageLine(10, 0, 1017), 511) + PageLine(10, 1, 2017) + "\n";  // file line 17
  for (int k = 18; k <= 69; ++k) sz += PageLine(10, 2, k) + "\n";
  ASSERT_EQ(1, Read(sz));
  EXPECT_EQ(1, PageCount(pSS, 1017));
  EXPECT_EQ(1, PageCount(pSS, 2017));
  for (int k = 18; k <= 66; ++k) EXPECT_EQ(1, PageCount(pSS, k)) << k;
  EXPECT_EQ(0, PageCount(pSS, 67));
  EXPECT_EQ(0, PageCount(pSS, 68));
  EXPECT_EQ("", err.Written());
}

// The leading line too: 600 characters are two lines, so file line 16 is page line 16.
TEST_F(Reader, LongLeadingLineShiftsThePage) {
  SiegeStruct* pSS = SelectSeat();
  std::string sz = std::string(600, '=') + "\n";
  for (int k = 2; k <= 70; ++k) sz += PageLine(10, 0, k) + "\n";
  ASSERT_EQ(1, Read(sz));
  for (int k = 2; k <= 70; ++k) EXPECT_EQ(k >= 16 && k <= 66 ? 1 : 0, PageCount(pSS, k)) << k;
  EXPECT_EQ("", err.Written());
}

// Nothing after a 0x1A is read; the line it cuts is a last line without line feed.
TEST_F(Reader, EndOfFileByteEndsTheListing) {
  SiegeStruct* pSS = SelectSeat();
  ASSERT_EQ(
      1, Read(MakeListing({PageLine(10, 0, 1), PageLine(10, 1, 2),
                           PageLine(10, 2, 3) + "\x1a" + PageLine(10, 3, 4), PageLine(10, 4, 5)})));
  EXPECT_EQ(1, PageCount(pSS, 1));
  EXPECT_EQ(1, PageCount(pSS, 2));
  EXPECT_EQ(1, PageCount(pSS, 3));
  EXPECT_EQ(0, PageCount(pSS, 4));
  EXPECT_EQ(0, PageCount(pSS, 5));
  EXPECT_EQ(3, cat.nPrevPage);

  // Cut before column 34, the page line is too short to count.
  ASSERT_EQ(
      1, Read(MakeListing({PageLine(10, 5, 6), PageLine(10, 6, 7).substr(0, 33) + "\x1a"}), "L.2"));
  EXPECT_EQ(1, PageCount(pSS, 6));
  EXPECT_EQ(0, PageCount(pSS, 7));
  EXPECT_EQ(6, cat.nPrevPage);
  EXPECT_EQ("", err.Written());
}

// Lines shorter than 15 characters, line feed included, neither select nor clear a seat; a
// line of 15 without a colon in column 14 is taken as a seat line and clears it.
TEST_F(Reader, DetailLinesShorterThanFifteenAreIgnored) {
  ASSERT_EQ(1, Read(MakeListing({SeatLine(1988, 42), "", "abc", std::string(13, 'x'),
                                 PageLine(10, 0, 1), std::string(14, 'x'), PageLine(10, 1, 2)})));
  ASSERT_EQ(1u, cat.Annee[1].size());
  const SiegeStruct* pSS = &cat.Annee[1][0];
  EXPECT_EQ(1, PageCount(pSS, 1));
  EXPECT_EQ(0, PageCount(pSS, 2));
  EXPECT_EQ(nullptr, cat.Courant);
  EXPECT_EQ("pas de siege defini...\n", err.Written());
}

// A colon in column 14 makes a page line, whatever else the line looks like.
TEST_F(Reader, ColonInColumnFourteenMakesAPageLine) {
  ASSERT_EQ(1, Read(MakeListing({"Siege         : 1988\\0042", "Siege     : 1989\\0007"})));
  EXPECT_TRUE(cat.Annee[1].empty());
  ASSERT_EQ(1u, cat.Annee[2].size());
  EXPECT_EQ("pas de siege defini...\n", err.Written());
}

// Zero bytes in a page line's number and extension read as page 0 and warn, whatever came
// before it: the first page line of the listing, a line after one that opened a record, one
// after the last page number, one after an ordinary line.
TEST_F(Reader, ZeroBytesInThePageFieldsReadAsPageZero) {
  const std::string szZeros = PageLine(10, 30, "\0\0\0\0.\0\0"s);
  const std::vector<std::string> avants[] = {{},
                                             {PageLine(10, 0, 5), PageLine(10, 1, 5, 1)},
                                             {PageLine(10, 0, MAX_PAGE - 1)},
                                             {PageLine(10, 0, 7)}};
  for (const std::vector<std::string>& avant : avants) {
    SCOPED_TRACE(avant.size());
    std::vector<std::string> lignes = {SeatLine(1988, 42)};
    lignes.insert(lignes.end(), avant.begin(), avant.end());
    lignes.push_back(szZeros);
    CatalogueStruct neuf(cat.Run);
    const std::size_t nAvant = err.Written().size();
    WriteBytes(dir / "L.1", MakeListing(lignes));
    ASSERT_EQ(1, ReadFile(neuf, dir / "L.1"));
    ASSERT_EQ(1u, neuf.Annee[1].size());
    EXPECT_EQ(1, PageCount(&neuf.Annee[1][0], 0));
    EXPECT_EQ("Attention : 42 : <" + szZeros + "\n>", err.Written().substr(nAvant));
  }
}

// An extension field that is not two digits reads as a decimal field: 0 for "x1", " 0" and
// "+0", so the page line after it, with an extension, breaks from a line without one and
// shows a substitution (page 5 in place, 0005.05 standing in); 1 for " 1" and "1x", so it
// shows none. The lines before make no record that would still wait.
TEST_F(Reader, ExtensionFieldOfOtherCharactersReadsAsADecimal) {
  const struct {
    const char* szExt;
    bool bSubstitution;
  } cas[] = {{"x1", true}, {" 0", true}, {"+0", true}, {" 1", false}, {"1x", false}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.szExt);
    CatalogueStruct neuf(cat.Run);
    WriteBytes(dir / "L.1",
               MakeListing({SeatLine(1988, 42), PageLine(10, 1, 1), PageLine(10, 2, 2, 3),
                            PageLine(10, 3, 3, 4), PageLine(10, 4, "0004."s + c.szExt),
                            PageLine(10, 5, 5, 5), PageLine(10, 6, 6)}));
    ASSERT_EQ(1, ReadFile(neuf, dir / "L.1"));
    ASSERT_EQ(1u, neuf.Annee[1].size());
    const std::vector<SubstStruct>& candidats = neuf.Annee[1][0].pCandidat;
    ASSERT_EQ(c.bSubstitution ? 1u : 0u, candidats.size());
    if (c.bSubstitution) {
      EXPECT_EQ(5, candidats[0].page);
      EXPECT_STREQ("0005.05", candidats[0].fichier);
    }
  }
  EXPECT_EQ("", err.Written());
}

// A break record waits for the page line after it, which completes it: what is left waiting
// at the end of the listing, and the substitution kept, after a record that a line off the
// sequence opened and one that an extension opened, whichever line comes next (12 after 20
// opens a record of its own).
TEST_F(Reader, TheLineAfterABreakRecordCompletesIt) {
  struct Attente {
    int page, pageExt;
  };
  const struct {
    const char* szNom;
    std::vector<std::string> lignes;  // after the seat line and page 10
    std::optional<Attente> attente;   // the record left waiting, if any
    std::vector<std::pair<int, std::string>> candidats;
  } cas[] = {
      {"20 ends the listing", {PageLine(10, 2, 20)}, Attente{20, 0}, {}},
      {"20 then 21", {PageLine(10, 2, 20), PageLine(10, 3, 21)}, {}, {}},
      {"20 then 21.05", {PageLine(10, 2, 20), PageLine(10, 3, 21, 5)}, Attente{21, 5}, {}},
      {"20 then 12", {PageLine(10, 2, 20), PageLine(10, 3, 12)}, Attente{12, 0}, {{11, "0020.00"}}},
      {"20, the seat again, 21",
       {PageLine(10, 2, 20), SeatLine(1988, 42), PageLine(10, 3, 21)},
       {},
       {}},
      {"11.05 then 12", {PageLine(10, 2, 11, 5), PageLine(10, 3, 12)}, {}, {{11, "0011.05"}}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.szNom);
    std::vector<std::string> lignes = {SeatLine(1988, 42), PageLine(10, 1, 10)};
    lignes.insert(lignes.end(), c.lignes.begin(), c.lignes.end());
    CatalogueStruct neuf(cat.Run);
    WriteBytes(dir / "L.1", MakeListing(lignes));
    ASSERT_EQ(1, ReadFile(neuf, dir / "L.1"));
    ASSERT_EQ(1u, neuf.Annee[1].size());
    const SiegeStruct* pSS = &neuf.Annee[1][0];
    if (c.attente) {
      EXPECT_EQ(pSS, neuf.pSiegeErr);
      EXPECT_EQ(c.attente->page, neuf.ErrCourant.page);
      EXPECT_EQ(c.attente->pageExt, neuf.ErrCourant.pageExt);
      EXPECT_EQ(-1, neuf.ErrCourant.next);
    } else {
      EXPECT_EQ(nullptr, neuf.pSiegeErr);
    }
    std::vector<std::pair<int, std::string>> candidats;
    for (const SubstStruct& s : pSS->pCandidat) candidats.emplace_back(s.page, s.fichier);
    EXPECT_EQ(c.candidats, candidats);
  }
  EXPECT_EQ("", err.Written());
}

// A last line without line feed is handled like any other.
TEST_F(Reader, LastSeatLineWithoutLineFeed) {
  std::string sz = MakeListing({SeatLine(1990, 9999)});
  sz.pop_back();
  ASSERT_EQ(1, Read(sz));
  ASSERT_EQ(1u, cat.Annee[3].size());
  EXPECT_EQ(9999, cat.Annee[3][0].siege);
  EXPECT_EQ(&cat.Annee[3][0], cat.Courant);
}

// A listing of one page header: page lines 3, 4, 11 and 12 as given, the others empty.
std::string Header(const std::string& szL4, const std::string& szL12 = "",
                   const std::string& szL3 = "", const std::string& szL11 = "") {
  std::map<int, std::string> lignes{{3, szL3}, {4, szL4}, {11, szL11}, {12, szL12}};
  std::string sz = "SESSION LISTING\n";
  for (int n = 1; n <= 12; ++n) sz += lignes[n] + "\n";
  return sz;
}

// Listings read one after the other: the label is taken from every page line 4, the
// identifier only from one that holds a byte from '0' to 'Z' in columns 150 to 165. Copies
// stop at the line feed, at a zero byte or at the end of the line; columns past the end
// never show what an earlier, longer line held there.
TEST_F(Reader, LabelAndIdentifierFromEveryPage) {
  struct Cas {
    const char* szNom;
    std::string szL3, szL4;
    std::string szBande, szId;
  };
  const std::string szReste = Pad(Pad("", 30) + "LEFTOVER-LABEL", 150) + "QQQQ";
  const Cas cas[] = {
      {"first", "", Pad(Pad("", 30) + "FIRST-LABEL", 150) + "A111", "FIRST-LABEL    ", "A111"},
      {"no identifier byte", "", Pad(Pad("", 30) + "SECOND", 150) + "  abc def  ghi zXYZW",
       "SECOND         ", "A111"},
      {"first byte in range, label cut to 15", "",
       Pad(Pad("", 30) + "THIRD-LABEL-16CH", 150) + "ab[/`{@Cdefgh", "THIRD-LABEL-16C", "@Cde"},
      {"search reaches column 165", "", Pad(Pad("", 30) + "X", 165) + "9ABCD", "X              ",
       "9ABC"},
      {"short line", szReste, "   short", "", "9ABC"},
      {"line ends inside the identifier", szReste, Pad(Pad("", 30) + "LAB", 163) + "AB",
       "LAB            ", "AB"},
      {"zero bytes end the copies", "", Pad(Pad("", 30) + "AB\0CD"s, 150) + "Z\0YX"s, "AB", "Z"},
      {"line ends inside the label", szReste, Pad("", 30) + "LAST-LABEL", "LAST-LABEL", "Z"},
      {"digit 0 and sign", "", Pad(Pad("", 30) + "L", 150) + "    ^_0:;<", "L              ",
       "0:;<"},
  };
  int nListing = 0;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.szNom);
    ASSERT_EQ(1, Read(Header(c.szL4, "", c.szL3), "H." + std::to_string(++nListing)));
    EXPECT_EQ(c.szBande, std::string(cat.Bande));
    EXPECT_EQ(c.szId, std::string(cat.BandeID));
  }
  EXPECT_EQ("", err.Written());
}

TEST_F(Reader, LabelOfTheLastPageWins) {
  std::string sz = "SESSION LISTING\n";
  const char* szIds[] = {"AAAA", "    ", "CCCC"};
  for (int p = 0; p < 3; ++p) {
    for (int n = 1; n <= 69; ++n)
      sz += (n == 4 ? Pad(Pad("", 30) + "LABEL-" + std::to_string(p + 1), 150) + szIds[p] : "") +
            "\n";
  }
  // A fourth page that stops before its line 4 keeps the third page's values.
  sz += "\n\n\n";
  ASSERT_EQ(1, Read(sz));
  EXPECT_STREQ("LABEL-3        ", cat.Bande);
  EXPECT_STREQ("CCCC", cat.BandeID);
}

TEST_F(Reader, SizeFieldCases) {
  struct Cas {
    const char* szNom;
    std::string szChamp;  // page line 12 from column 42
    std::int32_t nTaille;
  };
  const Cas cas[] = {
      {"spaces inside", "   12 345 Ko    ", 12345},
      {"no digits", "      Ko        ", 0},
      {"eleven spaces first", "           12345", 12345},
      {"column 58 is not read", "               19", 1},
      {"minus", "  -1 500 Ko", -1500},
      {"minus then spaces", "  - 1 2 Ko", -12},
      {"plus", "+7", 7},
      {"digits end the number", "12 Ko 34", 12},
      {"every other column a space", "1 2 3 4 5 6 7 8 ", 12345678},
      {"tab is white space", "\t5", 5},
      {"line ends inside", "12", 12},
      {"nothing after column 41", "", 0},
      {"zero byte ends the field", "1\0002"s, 1},
      {"wraps at 32 bits", "99999999999 Ko", 1215752191},
      {"2 to the 32", "4294967296", 0},
      {"2 to the 31", "2147483648", INT32_MIN},
      {"2 to the 32 minus 1", "4294967295", -1},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.szNom);
    CatalogueStruct neuf(cat.Run);
    WriteBytes(dir / "S.1", Header("", Pad("", 42) + c.szChamp));
    ASSERT_EQ(1, ReadFile(neuf, dir / "S.1"));
    EXPECT_EQ(c.nTaille, neuf.Taille);
  }
  EXPECT_EQ("", err.Written());
}

// A page line 12 that ends before column 42 gives no size, whatever an earlier line held
// in those columns.
TEST_F(Reader, ShortSizeLineReadsNothingOfEarlierLines) {
  ASSERT_EQ(1, Read(Header("", "short", "", Pad("", 42) + "777")));
  EXPECT_EQ(0, cat.Taille);
}

// A listing of pages whose line 12 holds the given sizes in turn.
std::string SizedListing(const std::vector<std::string>& tailles) {
  std::string sz = "SESSION LISTING\n";
  for (const std::string& szTaille : tailles)
    for (int n = 1; n <= 69; ++n) sz += (n == 12 ? szTaille : std::string()) + "\n";
  return sz;
}

TEST_F(Reader, SizeFromEachListingsFirstPageSummed) {
  ASSERT_EQ(
      1,
      Read(SizedListing({Pad("", 42) + "100 Ko", Pad("", 42) + "200 Ko", Pad("", 42) + "300 Ko"})));
  EXPECT_EQ(100, cat.Taille);
  ASSERT_EQ(1, Read(SizedListing({Pad("", 42) + "50 Ko", Pad("", 42) + "60 Ko"}), "L.2"));
  EXPECT_EQ(150, cat.Taille);
  // The first page decides even when its size line holds nothing.
  ASSERT_EQ(1, Read(SizedListing({"short", Pad("", 42) + "500 Ko"}), "L.3"));
  EXPECT_EQ(150, cat.Taille);
}

TEST_F(Reader, SummedSizeWrapsAt32Bits) {
  const std::string sz = SizedListing({Pad("", 42) + "2 147 483 647"});
  ASSERT_EQ(1, Read(sz, "L.1"));
  ASSERT_EQ(1, Read(sz, "L.2"));
  EXPECT_EQ(-2, cat.Taille);
}

}  // namespace
}  // namespace norl::test
