// The three reports end to end: norl runs on small tapes in a temporary directory, and the
// listing, the control sheet and the export are compared byte for byte with texts written
// here as the tables they print, in UTF-8, and turned into code page 437 with CR LF.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/support.h"

namespace norl::test {
namespace {

namespace fs = std::filesystem;

// ---- Expected texts -------------------------------------------------------------------

constexpr std::string_view BANDE_1 =
    "| Bande : BANDE-ESSAI-001   1234 Ko     1 session(s)              ID : B042 |\n";
constexpr std::string_view BANDE_2 =
    "| Bande : BANDE-ESSAI-001   2468 Ko     2 session(s)              ID : B042 |\n";

std::string PageNumberLine(int nPage) {
  return std::string(29, ' ') + "Page " + std::to_string(nPage) + std::string(34, ' ') + "\n";
}

std::string ListingHeader(std::string_view szBande) {
  return Cp437Dos(
      "┌───────────────────────────────────────────────────────────────────────────┐\n" +
      std::string(szBande) +
      "├───────┬───────┬─────────────┬─────────────┬─────────────┬─────────────────┤\n"
      "| Année | Siège |  Présentes  | Manquantes  | Anomalies   | Substitutions   |\n"
      "├───────┼───────┼─────────────┼─────────────┼─────────────┼─────────────────┤\n");
}

std::string ListingFooter(int nPage) {
  return Cp437Dos(
             "└───────┴───────┴─────────────┴─────────────┴─────────────┴─────────────────┘\n" +
             PageNumberLine(nPage)) +
         "\f";
}

std::string SheetHeader(std::string_view szBande) {
  return Cp437Dos(
      "┌───────────────────────────────────────────────────────────────────────────┐\n" +
      std::string(szBande) +
      "├───────────┬───┬────────────────────┬────────────────────┬─────────────────┤\n"
      "|   Siège   |Ver|  Nombre de pages   | Pages à retraiter  |    ID bande     |\n"
      "├───────────┼───┼────────────────────┼────────────────────┼─────────────────┤\n");
}

std::string SheetFooter(int nPage) {
  return Cp437Dos(
             "└───────────┴───┴────────────────────┴────────────────────┴─────────────────┘\n" +
             PageNumberLine(nPage)) +
         "\f";
}

const std::string SHEET_RULE =
    Cp437Dos("├───────────┼───┼────────────────────┼────────────────────┼─────────────────┤\n");

// One page of the control sheet: its header, the rows with a rule between each two, its
// footer.
std::string SheetPage(std::string_view szBande, const std::vector<std::string>& rows, int nPage) {
  std::string sz = SheetHeader(szBande);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) sz += SHEET_RULE;
    sz += Cp437Dos(rows[i]);
  }
  return sz + SheetFooter(nPage);
}

std::string SheetRow(int nAnnee, int nSiege) {
  char sz[128];
  std::snprintf(sz, sizeof sz,
                "| %04d\\%04d |   |                    |                    |                 |\n",
                nAnnee, nSiege);
  return sz;
}

// The row of a seat whose only page is page 1.
std::string PageOneRow(int nAnnee, int nSiege) {
  char sz[128];
  std::snprintf(sz, sizeof sz,
                "|  %04d |  %04d |    1        |             |             |                 |\n",
                nAnnee, nSiege);
  return sz;
}

std::string Join(const std::vector<std::string>& rows, std::size_t nDebut, std::size_t nFin) {
  std::string sz;
  for (std::size_t i = nDebut; i < nFin; ++i) sz += Cp437Dos(rows[i]);
  return sz;
}

// A report's bytes; a report that was not created at all fails the test, since an empty
// file and a missing one would read the same.
std::string ReadReport(const std::string& szPath) {
  EXPECT_TRUE(Exists(szPath)) << szPath;
  return ReadBytes(szPath);
}

// Console text as the run shows it: code page 437 bytes under LC_ALL=C, UTF-8 under a
// UTF-8 locale.
std::string Console(std::string_view szUtf8, std::string_view szLcAll) {
#if defined(_WIN32)
  (void)szLcAll;  // the Windows console is switched to code page 437 whatever the locale
#else
  if (szLcAll != "C") return std::string(szUtf8);
#endif
  std::string sz = Cp437Dos(szUtf8);
  std::erase(sz, '\r');
  return sz;
}

constexpr const char* LOCALES[] = {"C", "C.UTF-8"};

// Messages with the system's reasons, which are checked on POSIX systems only: Windows words
// them its own way.
std::string Reasons(std::string sz) {
#if defined(_WIN32)
  for (std::size_t i = sz.find(" : "); i != std::string::npos; i = sz.find(" : ", i + 3))
    sz.erase(i + 3, sz.find('\n', i) - i - 3);
#endif
  return sz;
}

std::size_t EntriesIn(const std::string& szDir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(szDir)) ++n;
  return n;
}

// ---- Tapes ----------------------------------------------------------------------------

// Detail lines of a listing, each page line written one minute after the one before.
struct TapeStruct {
  std::vector<std::string> details;
  int nMinute = 8 * 60;

  void Seat(int nAnnee, int nSiege) { details.push_back(SeatLine(nAnnee, nSiege)); }
  void Page(int nPage, int nExt = 0) {
    details.push_back(PageLine(nMinute / 60, nMinute % 60, nPage, nExt));
    ++nMinute;
  }
  void Pages(int nPremiere, int nDerniere) {
    for (int n = nPremiere; n <= nDerniere; ++n) Page(n);
  }
};

// Seat 1988\0042: pages 1 to 10, 47 in place of 11, then 12 to 20.
void SeatWithSubstitution(TapeStruct* pT) {
  pT->Seat(1988, 42);
  pT->Pages(1, 10);
  pT->Page(47);
  pT->Pages(12, 20);
}

RunResult RunIn(const ScopedTempDir& dir, std::string_view szStdin = "",
                std::string_view szLcAll = "C") {
  RunOptions o;
  o.args = {"T"};
  o.szDir = dir.szPath;
  o.szStdin = szStdin;
  o.szLcAll = szLcAll;
  return RunNorlBinary(o);
}

// What a run of one listing prints around its report steps.
std::string OneSessionOut(std::string_view szReports, std::string_view szId = "B042") {
  return "Fichier [T.1] en cours...OK\nFichier [T.2] en cours...fin\n\n" + std::string(szReports) +
         "Bande traitée : " + std::string(szId) + "\n\n";
}

constexpr std::string_view ALL_OK =
    "Creation de [T.lst] en cours...OK\n\n"
    "Creation de [T.ver] en cours...OK\n\n"
    "Creation de [T.csv] en cours...OK\n\n";

// ---- A sample tape over two listings ----------------------------------------------------

// Seats in reading order, spread over T.1 and T.2, each showing one shape of row.
void WriteSampleTape(const ScopedTempDir& dir) {
  TapeStruct t1;
  SeatWithSubstitution(&t1);
  t1.Seat(1987, 300);  // a seat line and no page line
  t1.Seat(1987, 12);   // 5 written again after 10, then a gap: two rows and an anomaly
  t1.Pages(1, 10);
  t1.Page(5);
  t1.Pages(15, 20);
  t1.Seat(1990, 1);  // only page 0
  t1.Page(0);
  WriteBytes(dir / "T.1", MakeListing(t1.details));

  TapeStruct t2;
  t2.Seat(1988, 7);  // a new seat opening with 0000.01: a substitution for page 0, not shown
  t2.Page(0, 1);
  t2.Page(1);
  t2.Seat(1989, 100);  // page 11 stood in for twice, by 48 then by 47
  for (int n : {10, 48, 12, 10, 47, 12}) t2.Page(n);
  t2.Seat(1989, 42);  // 5 written again in place of 11: the moved count is no anomaly
  t2.Pages(1, 10);
  t2.Page(5);
  t2.Pages(12, 20);
  t2.Seat(1990, 3);  // pages 3, 4 and 6: page 1 missing first, one missing page later
  for (int n : {3, 4, 6}) t2.Page(n);
  t2.Seat(1990, 2);  // 5 in place of page 2100, which has no counter
  for (int n : {2099, 5, 2101}) t2.Page(n);
  t2.Seat(1990, 4);  // substitutions for pages 1 and 2099, the ends of the table
  for (int n : {0, 47, 2, 2098, 5, 2100}) t2.Page(n);
  WriteBytes(dir / "T.2", MakeListing(t2.details));
}

const char* const SAMPLE_ROWS =
    "|  1987 |  0012 |    1 à   10 |   11 à   14 |    5        |                 |\n"
    "|       |       |   15 à   20 |             |             |                 |\n"
    "|  1988 |  0007 |    1        |             |    0        |                 |\n"
    "|  1988 |  0042 |    1 à   20 |             |             |   11 -> 0047.00 |\n"
    "|  1989 |  0042 |    1 à   20 |             |             |   11 -> 0005.00 |\n"
    "|  1989 |  0100 |             |    1 à    9 |   10 à   12 |   11 -> 0048.00 |\n"
    "|       |       |   10 à   12 |             |             |   11 -> 0047.00 |\n"
    "|  1990 |  0001 |             |             |    0        |                 |\n"
    "|  1990 |  0002 |             |    1 à 2098 |             |                 |\n"
    "|       |       | 2099        |             |             |                 |\n"
    "|  1990 |  0003 |             |    1 à    2 |             |                 |\n"
    "|       |       |    3 à    4 |    5        |             |                 |\n"
    "|       |       |    6        |             |             |                 |\n"
    "|  1990 |  0004 |    1 à    2 |    3 à 2097 |    0        |    1 -> 0047.00 |\n"
    "|       |       | 2098 à 2099 |             |             | 2099 -> 0005.00 |\n";

const char* const SAMPLE_CSV =
    "B042;1987;12;1 a 10;11 a 14;5;;\n"
    "B042;1987;12;15 a 20;;;;\n"
    "B042;1988;7;1;;0;;\n"
    "B042;1988;42;1 a 20;;;11 -> 0047.00;\n"
    "B042;1989;42;1 a 20;;;11 -> 0005.00;\n"
    "B042;1989;100;;1 a 9;10 a 12;11 -> 0048.00;\n"
    "B042;1989;100;10 a 12;;;11 -> 0047.00;\n"
    "B042;1990;1;;;0;;\n"
    "B042;1990;2;;1 a 2098;;;\n"
    "B042;1990;2;2099;;;;\n"
    "B042;1990;3;;1 a 2;;;\n"
    "B042;1990;3;3 a 4;5;;;\n"
    "B042;1990;3;6;;;;\n"
    "B042;1990;4;1 a 2;3 a 2097;0;1 -> 0047.00;\n"
    "B042;1990;4;2098 a 2099;;;2099 -> 0005.00;\n";

TEST(Reports, SampleTapeGivesTheThreeReports) {
  const std::string szListing = ListingHeader(BANDE_2) + Cp437Dos(SAMPLE_ROWS) + ListingFooter(1);
  // Sorted by seat number within each year; 1987\0300 has no page line, so only the sheet
  // shows it.
  const std::string szSheet =
      SheetPage(BANDE_2,
                {SheetRow(1987, 12), SheetRow(1987, 300), SheetRow(1988, 7), SheetRow(1988, 42),
                 SheetRow(1989, 42), SheetRow(1989, 100), SheetRow(1990, 1), SheetRow(1990, 2),
                 SheetRow(1990, 3), SheetRow(1990, 4)},
                1);
  for (const char* szLc : LOCALES) {
    SCOPED_TRACE(szLc);
    ScopedTempDir dir;
    WriteSampleTape(dir);
    const RunResult r = RunIn(dir, "", szLc);
    EXPECT_EQ(0, r.nCode);
    EXPECT_EQ(Console("Fichier [T.1] en cours...OK\n"
                      "Fichier [T.2] en cours...OK\n"
                      "Fichier [T.3] en cours...fin\n\n" +
                          std::string(ALL_OK) + "Bande traitée : B042\n\n",
                      szLc),
              r.szOut);
    EXPECT_EQ("Page hors limite 2\\2101\nPage hors limite 4\\2100\n", r.szErr);
    EXPECT_EQ(szListing, ReadReport(dir / "T.lst"));
    EXPECT_EQ(szSheet, ReadReport(dir / "T.ver"));
    EXPECT_EQ(Cp437Dos(SAMPLE_CSV), ReadReport(dir / "T.csv"));
  }
}

// Without the listing nothing is sorted or analysed: the sheet keeps the order in which the
// seats were first read, years still from 1987 on, and the export has no line.
TEST(Reports, ListingDeclinedLeavesSeatsInReadingOrder) {
  ScopedTempDir dir;
  WriteSampleTape(dir);
  WriteBytes(dir / "T.lst", "ancienne liste\r\n");
  const RunResult r = RunIn(dir, "n");
  EXPECT_EQ(0, r.nCode);
  EXPECT_EQ(Console("Fichier [T.1] en cours...OK\n"
                    "Fichier [T.2] en cours...OK\n"
                    "Fichier [T.3] en cours...fin\n\n"
                    "Creation de [T.lst] en cours...\n"
                    "Le fichier [T.lst] existe deja\n"
                    "Voulez-vous le remplacer (o/n) ?n\n"
                    "ERREUR\n\n"
                    "Creation de [T.ver] en cours...OK\n\n"
                    "Creation de [T.csv] en cours...OK\n\n"
                    "Bande traitée : B042\n\n",
                    "C"),
            r.szOut);
  EXPECT_EQ("ancienne liste\r\n", ReadReport(dir / "T.lst"));
  EXPECT_EQ(SheetPage(BANDE_2,
                      {SheetRow(1987, 300), SheetRow(1987, 12), SheetRow(1988, 42),
                       SheetRow(1988, 7), SheetRow(1989, 100), SheetRow(1989, 42),
                       SheetRow(1990, 1), SheetRow(1990, 3), SheetRow(1990, 2), SheetRow(1990, 4)},
                      1),
            ReadReport(dir / "T.ver"));
  EXPECT_EQ("", ReadReport(dir / "T.csv"));
}

TEST(Reports, NoSeatGivesThreeEmptyFiles) {
  const struct {
    const char* szNom;
    bool bListing;  // T.1 exists, with its header and no detail line
  } cas[] = {{"no listing", false}, {"listing without seat", true}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.szNom);
    ScopedTempDir dir;
    if (c.bListing) WriteBytes(dir / "T.1", MakeListing({}, {.szId = ""}));
    const RunResult r = RunIn(dir);
    EXPECT_EQ(0, r.nCode);
    EXPECT_EQ(Console(std::string(c.bListing ? "Fichier [T.1] en cours...OK\n"
                                               "Fichier [T.2] en cours...fin\n\n"
                                             : "Fichier [T.1] en cours...fin\n\n") +
                          std::string(ALL_OK) + "Bande traitée : \n\n",
                      "C"),
              r.szOut);
    for (const char* szExt : {"lst", "ver", "csv"}) {
      SCOPED_TRACE(szExt);
      EXPECT_EQ("", ReadReport(dir / ("T." + std::string(szExt))));
    }
  }
}

// The tape's last break record waits for a page line that never comes, and is tested when the
// listing analyses the seat: -003 then 5, both at 00:00, are neighbours two apart around a
// never completed record (next -1), so 5 stood in for page -2, which the reports show as an
// empty cell. Page 5's count moves away, and no run is left.
TEST(Csv, LastBreakRecordOfTheTapeCounts) {
  ScopedTempDir dir;
  WriteBytes(dir / "T.1", MakeListing({SeatLine(1988, 42), PageLine(0, 0, "-003.00"),
                                       PageLine(0, 0, "0005.00")}));
  const RunResult r = RunIn(dir);
  EXPECT_EQ(0, r.nCode);
  EXPECT_EQ("Page hors limite 42\\-3\n", r.szErr);
  EXPECT_EQ("B042;1988;42;;;;;\r\n", ReadReport(dir / "T.csv"));
  EXPECT_EQ(ListingHeader(BANDE_1) +
                Cp437Dos("|  1988 |  0042 |             |             |             |"
                         "                 |\n") +
                ListingFooter(1),
            ReadReport(dir / "T.lst"));
}

TEST(Csv, EmptyIdentifierLeavesTheFirstFieldEmpty) {
  ScopedTempDir dir;
  TapeStruct t;
  SeatWithSubstitution(&t);
  WriteBytes(dir / "T.1", MakeListing(t.details, {.szId = ""}));
  const RunResult r = RunIn(dir);
  EXPECT_EQ(0, r.nCode);
  EXPECT_EQ(";1988;42;1 a 20;;;11 -> 0047.00;\r\n", ReadReport(dir / "T.csv"));
  const std::string szListing = ReadReport(dir / "T.lst");
  EXPECT_NE(std::string::npos,
            szListing.find(Cp437Dos("| Bande : BANDE-ESSAI-001   1234 Ko     1 session(s)"
                                    "              ID :  |\n")));
}

// ---- Paging ---------------------------------------------------------------------------

// Seats 1988\0001 to 1988\nSieges, each with page 1 alone: one row each.
TapeStruct PageOneSeats(int nSieges) {
  TapeStruct t;
  for (int n = 1; n <= nSieges; ++n) {
    t.Seat(1988, n);
    t.Page(1);
  }
  return t;
}

std::vector<std::string> PageOneRows(int nSieges) {
  std::vector<std::string> rows;
  for (int n = 1; n <= nSieges; ++n) rows.push_back(PageOneRow(1988, n));
  return rows;
}

std::vector<std::string> SheetRows(int nAnnee, int nPremier, int nDernier) {
  std::vector<std::string> rows;
  for (int n = nPremier; n <= nDernier; ++n) rows.push_back(SheetRow(nAnnee, n));
  return rows;
}

TEST(Listing, FiftyRowsMakeOnePage) {
  ScopedTempDir dir;
  WriteBytes(dir / "T.1", MakeListing(PageOneSeats(50).details));
  const RunResult r = RunIn(dir);
  EXPECT_EQ(0, r.nCode);
  EXPECT_EQ(ListingHeader(BANDE_1) + Join(PageOneRows(50), 0, 50) + ListingFooter(1),
            ReadReport(dir / "T.lst"));
  EXPECT_EQ(SheetPage(BANDE_1, SheetRows(1988, 1, 25), 1) +
                SheetPage(BANDE_1, SheetRows(1988, 26, 50), 2),
            ReadReport(dir / "T.ver"));
}

// The listing's two pages do not move the sheet's numbering: its own pages are 1, 2 and 3.
TEST(Listing, FiftyFirstRowOpensPageTwo) {
  ScopedTempDir dir;
  WriteBytes(dir / "T.1", MakeListing(PageOneSeats(51).details));
  const RunResult r = RunIn(dir);
  EXPECT_EQ(0, r.nCode);
  const std::vector<std::string> rows = PageOneRows(51);
  EXPECT_EQ(ListingHeader(BANDE_1) + Join(rows, 0, 50) + ListingFooter(1) + ListingHeader(BANDE_1) +
                Join(rows, 50, 51) + ListingFooter(2),
            ReadReport(dir / "T.lst"));
  EXPECT_EQ(SheetPage(BANDE_1, SheetRows(1988, 1, 25), 1) +
                SheetPage(BANDE_1, SheetRows(1988, 26, 50), 2) +
                SheetPage(BANDE_1, SheetRows(1988, 51, 51), 3),
            ReadReport(dir / "T.ver"));
  std::string szCsv;
  for (int n = 1; n <= 51; ++n) szCsv += "B042;1988;" + std::to_string(n) + ";1;;;;\r\n";
  EXPECT_EQ(szCsv, ReadReport(dir / "T.csv"));
}

// Row 50 is the first row of seat 1988\0050 and names it; its two other rows open page 2
// with blank year and seat cells.
TEST(Listing, SeatRowsRunOverThePageBoundary) {
  ScopedTempDir dir;
  TapeStruct t = PageOneSeats(49);
  t.Seat(1988, 50);
  for (int n : {1, 3, 5}) t.Page(n);
  WriteBytes(dir / "T.1", MakeListing(t.details));
  const RunResult r = RunIn(dir);
  EXPECT_EQ(0, r.nCode);
  const std::vector<std::string> rows = PageOneRows(49);
  EXPECT_EQ(
      ListingHeader(BANDE_1) + Join(rows, 0, 49) +
          Cp437Dos(
              "|  1988 |  0050 |    1        |    2        |             |                 |\n") +
          ListingFooter(1) + ListingHeader(BANDE_1) +
          Cp437Dos(
              "|       |       |    3        |    4        |             |                 |\n"
              "|       |       |    5        |             |             |                 |\n") +
          ListingFooter(2),
      ReadReport(dir / "T.lst"));
}

// Seats with a seat line and no page line: every one is on the sheet, none in the listing
// or the export.
TEST(ControlSheet, TwentyFiveSeatsAPage) {
  const struct {
    int nSieges;
    std::vector<std::pair<int, int>> pages;  // {first seat, last seat} of each sheet page
  } cas[] = {
      {1, {{1, 1}}},
      {25, {{1, 25}}},
      {26, {{1, 25}, {26, 26}}},
      {75, {{1, 25}, {26, 50}, {51, 75}}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nSieges);
    ScopedTempDir dir;
    TapeStruct t;
    for (int n = 1; n <= c.nSieges; ++n) t.Seat(1989, n);
    WriteBytes(dir / "T.1", MakeListing(t.details));
    const RunResult r = RunIn(dir);
    EXPECT_EQ(0, r.nCode);
    std::string szSheet;
    int nPage = 0;
    for (auto [nPremier, nDernier] : c.pages)
      szSheet += SheetPage(BANDE_1, SheetRows(1989, nPremier, nDernier), ++nPage);
    EXPECT_EQ(szSheet, ReadReport(dir / "T.ver"));
    EXPECT_EQ("", ReadReport(dir / "T.lst"));
    EXPECT_EQ("", ReadReport(dir / "T.csv"));
  }
}

// ---- The question before replacing a file, and reports that cannot be written ----------

const std::string SINGLE_LISTING =
    ListingHeader(BANDE_1) +
    Cp437Dos("|  1988 |  0042 |    1 à   20 |             |             |   11 -> 0047.00 |\n") +
    ListingFooter(1);
const std::string SINGLE_SHEET = SheetPage(BANDE_1, {SheetRow(1988, 42)}, 1);
const std::string SINGLE_CSV = "B042;1988;42;1 a 20;;;11 -> 0047.00;\r\n";
constexpr std::string_view ANCIEN = "ancien\r\n";

// What stands at T.lst before the run.
enum LstAvantEnum {
  LST_ABSENT,
  LST_FICHIER,     // a file holding ANCIEN
  LST_REPERTOIRE,  // a directory: it exists, and cannot be replaced by a file
  LST_LIEN,        // a link to /dev/full: it is replaced by the report, never written through
  LST_BOUCLE,      // a link to itself: the name exists and cannot be opened at all
};

struct QuestionCaseStruct {
  const char* szNom;
  LstAvantEnum lst;
  bool bAutresExistent;  // T.ver and T.csv hold ANCIEN too
  std::string szStdin;
  std::string szEtapes;  // console text of the three report steps
  bool bListeEcrite;     // T.lst holds the new listing (ANCIEN or what stood there otherwise)
  std::string szVer, szCsv;
  int nCode = 0;
  std::string szErr = "";
};

std::string Question(std::string_view szNom, std::string_view szTouches) {
  std::string sz = "\nLe fichier [" + std::string(szNom) + "] existe deja\n";
  for (char c : szTouches) sz += std::string("Voulez-vous le remplacer (o/n) ?") + c + "\n";
  return sz;
}

TEST(OpenReport, QuestionAndFailures) {
  const std::string szLst = "Creation de [T.lst] en cours...";
  const std::string szVer = "Creation de [T.ver] en cours...";
  const std::string szCsv = "Creation de [T.csv] en cours...";
  const QuestionCaseStruct cas[] = {
    {"o replaces", LST_FICHIER, false, "o",
     szLst + Question("T.lst", "o") + "OK\n\n" + szVer + "OK\n\n" + szCsv + "OK\n\n", true,
     SINGLE_SHEET, SINGLE_CSV},
    {"x asks again, O replaces", LST_FICHIER, false, "xO",
     szLst + Question("T.lst", "xO") + "OK\n\n" + szVer + "OK\n\n" + szCsv + "OK\n\n", true,
     SINGLE_SHEET, SINGLE_CSV},
    {"n keeps the file", LST_FICHIER, false, "n",
     szLst + Question("T.lst", "n") + "ERREUR\n\n" + szVer + "OK\n\n" + szCsv + "OK\n\n", false,
     SINGLE_SHEET, ""},
    {"N keeps the file", LST_FICHIER, false, "N",
     szLst + Question("T.lst", "N") + "ERREUR\n\n" + szVer + "OK\n\n" + szCsv + "OK\n\n", false,
     SINGLE_SHEET, ""},
    {"one question per existing report", LST_FICHIER, true, "oNo",
     szLst + Question("T.lst", "o") + "OK\n\n" + szVer + Question("T.ver", "N") + "ERREUR\n\n" +
         szCsv + Question("T.csv", "o") + "OK\n\n",
     true, std::string(ANCIEN), SINGLE_CSV},
    {"no question for a new file", LST_ABSENT, false, "n", std::string(ALL_OK), true, SINGLE_SHEET,
     SINGLE_CSV},
    // The name cannot be taken by a file, which is found once the listing is written: the
    // seats were analysed all the same, so the export has its line.
    {"directory named T.lst", LST_REPERTOIRE, false, "o",
     szLst + Question("T.lst", "o") + "ERREUR\n\n" + szVer + "OK\n\n" + szCsv + "OK\n\n", false,
     SINGLE_SHEET, SINGLE_CSV, 4, "Erreur d'écriture [T.lst] : Is a directory\n"},
#if !defined(_WIN32)
    {"T.lst links to /dev/full", LST_LIEN, false, "o",
     szLst + Question("T.lst", "o") + "OK\n\n" + szVer + "OK\n\n" + szCsv + "OK\n\n", true,
     SINGLE_SHEET, SINGLE_CSV},
    {"T.lst links to itself", LST_BOUCLE, false, "n",
     szLst + Question("T.lst", "n") + "ERREUR\n\n" + szVer + "OK\n\n" + szCsv + "OK\n\n", false,
     SINGLE_SHEET, ""},
#endif
  };
  for (const QuestionCaseStruct& c : cas) {
    for (const char* szLc : LOCALES) {
      SCOPED_TRACE(testing::Message() << c.szNom << ", LC_ALL=" << szLc);
      ScopedTempDir dir;
      TapeStruct t;
      SeatWithSubstitution(&t);
      WriteBytes(dir / "T.1", MakeListing(t.details));
      const std::string szLstPath = dir / "T.lst";
      switch (c.lst) {
        case LST_ABSENT:
          break;
        case LST_FICHIER:
          WriteBytes(szLstPath, ANCIEN);
          break;
        case LST_REPERTOIRE:
          fs::create_directory(szLstPath);
          break;
        case LST_LIEN:
          fs::create_symlink("/dev/full", szLstPath);
          break;
        case LST_BOUCLE:
          fs::create_symlink("T.lst", szLstPath);
          break;
      }
      if (c.bAutresExistent) {
        WriteBytes(dir / "T.ver", ANCIEN);
        WriteBytes(dir / "T.csv", ANCIEN);
      }

      const RunResult r = RunIn(dir, c.szStdin, szLc);
      EXPECT_EQ(c.nCode, r.nCode);
      EXPECT_EQ(Console(OneSessionOut(c.szEtapes), szLc), r.szOut);
      EXPECT_EQ(Reasons(Console(c.szErr, szLc)), Reasons(r.szErr));

      if (c.bListeEcrite) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(szLstPath)));
        EXPECT_EQ(SINGLE_LISTING, ReadReport(szLstPath));
      }
      switch (c.lst) {
        case LST_ABSENT:
        case LST_LIEN:
          break;
        case LST_FICHIER:
          EXPECT_EQ(c.bListeEcrite ? SINGLE_LISTING : std::string(ANCIEN), ReadReport(szLstPath));
          break;
        case LST_REPERTOIRE:
          EXPECT_TRUE(fs::is_directory(fs::symlink_status(szLstPath)));
          break;
        case LST_BOUCLE:
          ASSERT_TRUE(fs::is_symlink(fs::symlink_status(szLstPath)));
          EXPECT_EQ("T.lst", fs::read_symlink(szLstPath));
          break;
      }
      EXPECT_EQ(4u, EntriesIn(dir.szPath));  // the listing and the reports, nothing left over
      EXPECT_EQ(c.szVer, ReadReport(dir / "T.ver"));
      EXPECT_EQ(c.szCsv, ReadReport(dir / "T.csv"));
    }
  }
}

// A base name whose directory does not exist: no listing is read and no report can be
// started; the run goes through every step and ends with the code that says so.
TEST(OpenReport, MissingDirectoryInTheBaseName) {
  ScopedTempDir dir;
  RunOptions o;
  o.args = {"d/T"};
  o.szDir = dir.szPath;
  const RunResult r = RunNorlBinary(o);
  EXPECT_EQ(4, r.nCode);
  EXPECT_EQ(Console("Fichier [d/T.1] en cours...fin\n\n"
                    "Creation de [d/T.lst] en cours...ERREUR\n\n"
                    "Creation de [d/T.ver] en cours...ERREUR\n\n"
                    "Creation de [d/T.csv] en cours...ERREUR\n\n"
                    "Bande traitée : \n\n",
                    "C"),
            r.szOut);
  EXPECT_EQ(Reasons("Erreur d'\x82"
                    "criture [d/T.lst] : No such file or directory\n"
                    "Erreur d'\x82"
                    "criture [d/T.ver] : No such file or directory\n"
                    "Erreur d'\x82"
                    "criture [d/T.csv] : No such file or directory\n"),
            Reasons(r.szErr));
  EXPECT_FALSE(Exists(dir / "d"));
}

}  // namespace
}  // namespace norl::test
