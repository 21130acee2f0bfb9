// The three reports end to end: norl runs on small tapes in a temporary directory, and the
// listing, the control sheet and the export are compared byte for byte with texts written
// here as the tables they print, in UTF-8, and turned into code page 437 with CR LF.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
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

// The row in locale szLcAll, its console texts (written here in UTF-8) as that locale shows
// them.
RowStruct InLocale(RowStruct row, const char* szLcAll) {
  row.szName += std::string(", LC_ALL=") + szLcAll;
  row.szLcAll = szLcAll;
  if (row.szOut) row.szOut = Console(*row.szOut, szLcAll);
  if (row.szErr) row.szErr = Console(*row.szErr, szLcAll);
  return row;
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

// Seats in reading order, spread over T.1 and T.2, each showing one shape of row; then the
// other entries given.
std::vector<EntryStruct> SampleTape(std::vector<EntryStruct> autres = {}) {
  TapeStruct t1;
  SeatWithSubstitution(&t1);
  t1.Seat(1987, 300);  // a seat line and no page line
  t1.Seat(1987, 12);   // 5 written again after 10, then a gap: two rows and an anomaly
  t1.Pages(1, 10);
  t1.Page(5);
  t1.Pages(15, 20);
  t1.Seat(1990, 1);  // only page 0
  t1.Page(0);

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

  std::vector<EntryStruct> files{FileAt("T.1", MakeListing(t1.details)),
                                 FileAt("T.2", MakeListing(t2.details))};
  files.insert(files.end(), autres.begin(), autres.end());
  return files;
}

// 1988\0042 is the shared seat with its substitution.
const std::string SAMPLE_ROWS =
    "|  1987 |  0012 |    1 à   10 |   11 à   14 |    5        |                 |\n"
    "|       |       |   15 à   20 |             |             |                 |\n"
    "|  1988 |  0007 |    1        |             |    0        |                 |\n" +
    std::string(SEAT_WITH_SUBSTITUTION_ROW) +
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

const std::string SAMPLE_CSV =
    "B042;1987;12;1 a 10;11 a 14;5;;\r\n"
    "B042;1987;12;15 a 20;;;;\r\n"
    "B042;1988;7;1;;0;;\r\n" +
    std::string(SEAT_WITH_SUBSTITUTION_CSV) +
    "B042;1989;42;1 a 20;;;11 -> 0005.00;\r\n"
    "B042;1989;100;;1 a 9;10 a 12;11 -> 0048.00;\r\n"
    "B042;1989;100;10 a 12;;;11 -> 0047.00;\r\n"
    "B042;1990;1;;;0;;\r\n"
    "B042;1990;2;;1 a 2098;;;\r\n"
    "B042;1990;2;2099;;;;\r\n"
    "B042;1990;3;;1 a 2;;;\r\n"
    "B042;1990;3;3 a 4;5;;;\r\n"
    "B042;1990;3;6;;;;\r\n"
    "B042;1990;4;1 a 2;3 a 2097;0;1 -> 0047.00;\r\n"
    "B042;1990;4;2098 a 2099;;;2099 -> 0005.00;\r\n";

// Sorted by seat number within each year; 1987\0300 has no page line, so only the sheet
// shows it.
const std::string SAMPLE_SHEET =
    SheetPage(BANDE_2,
              {SheetRow(1987, 12), SheetRow(1987, 300), SheetRow(1988, 7), SheetRow(1988, 42),
               SheetRow(1989, 42), SheetRow(1989, 100), SheetRow(1990, 1), SheetRow(1990, 2),
               SheetRow(1990, 3), SheetRow(1990, 4)},
              1);

TEST(Reports, SampleTapeGivesTheThreeReports) {
  const std::string szListing = ListingHeader(BANDE_2) + Cp437Dos(SAMPLE_ROWS) + ListingFooter(1);
  const std::string& szSheet = SAMPLE_SHEET;
  for (const char* szLc : LOCALES)
    RunRow(InLocale({.szName = "sample tape",
                     .files = SampleTape(),
                     .szOut = "Fichier [T.1] en cours...OK\n"
                              "Fichier [T.2] en cours...OK\n"
                              "Fichier [T.3] en cours...fin\n\n" +
                              std::string(ALL_OK) + "Bande traitée : B042\n\n",
                     .szErr = "Page hors limite 2\\2101\nPage hors limite 4\\2100\n",
                     .reports = {FileAt("T.lst", szListing), FileAt("T.ver", szSheet),
                                 FileAt("T.csv", SAMPLE_CSV)}},
                    szLc));
}

// Without the listing the seats are sorted and analysed all the same: the sheet and the
// export are those of the run that writes the listing.
TEST(Reports, ListingDeclinedStillAnalysesTheSeats) {
  RunRow({.szName = "listing declined",
          .files = SampleTape({FileAt("T.lst", "ancienne liste\r\n")}),
          .szStdin = "n",
          .szOut = Console("Fichier [T.1] en cours...OK\n"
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
          .reports = {FileAt("T.lst", "ancienne liste\r\n"), FileAt("T.ver", SAMPLE_SHEET),
                      FileAt("T.csv", SAMPLE_CSV)}});
}

const std::vector<EntryStruct> EMPTY_REPORTS = {FileAt("T.lst", ""), FileAt("T.ver", ""),
                                                FileAt("T.csv", "")};

TEST(Reports, NoSeatGivesThreeEmptyFiles) {
  const RowStruct rows[] = {
      {.szName = "no listing",
       .szOut = Console(
           "Fichier [T.1] en cours...fin\n\n" + std::string(ALL_OK) + "Bande traitée : \n\n", "C"),
       .reports = EMPTY_REPORTS},
      {.szName = "listing without seat",  // T.1 has its header and no detail line
       .files = {FileAt("T.1", MakeListing({}, {.szId = ""}))},
       .szOut = Console("Fichier [T.1] en cours...OK\nFichier [T.2] en cours...fin\n\n" +
                            std::string(ALL_OK) + "Bande traitée : \n\n",
                        "C"),
       .reports = EMPTY_REPORTS},
  };
  for (const RowStruct& row : rows) RunRow(row);
}

// The tape's last break record waits for a page line that never comes, and is tested when the
// listing analyses the seat: -003 then 5, both at 00:00, are neighbours two apart around a
// never completed record (next -1), so 5 stood in for page -2, which the reports show as an
// empty cell. Page 5's count moves away, and no run is left.
TEST(Csv, LastBreakRecordOfTheTapeCounts) {
  RunRow({.szName = "last break record",
          .files = {FileAt("T.1", MakeListing({SeatLine(1988, 42), PageLine(0, 0, "-003.00"),
                                               PageLine(0, 0, "0005.00")}))},
          .szErr = "Page hors limite 42\\-3\n",
          .reports = {FileAt("T.csv", "B042;1988;42;;;;;\r\n"),
                      FileAt("T.lst", ListingHeader(BANDE_1) +
                                          Cp437Dos("|  1988 |  0042 |             |             |"
                                                   "             |                 |\n") +
                                          ListingFooter(1))}});
}

TEST(Csv, EmptyIdentifierLeavesTheFirstFieldEmpty) {
  TapeStruct t;
  SeatWithSubstitution(&t);
  RunRow({.szName = "empty identifier",
          .files = {FileAt("T.1", MakeListing(t.details, {.szId = ""}))},
          .reports = {
              FileAt("T.csv", SEAT_WITH_SUBSTITUTION_CSV.substr(4)),  // without "B042"
              FileHolding("T.lst", {Cp437Dos("| Bande : BANDE-ESSAI-001   1234 Ko     1 session(s)"
                                             "              ID :  |\n")})}});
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

// Fifty rows a page of the listing, twenty-five a page of the sheet.
TEST(Listing, FiftyRowsAPage) {
  const std::vector<std::string> rows = PageOneRows(51);
  std::string szCsv;
  for (int n = 1; n <= 51; ++n) szCsv += "B042;1988;" + std::to_string(n) + ";1;;;;\r\n";
  TapeStruct debord = PageOneSeats(49);
  debord.Seat(1988, 50);
  for (int n : {1, 3, 5}) debord.Page(n);
  const std::string szLigne50 =
      Cp437Dos("|  1988 |  0050 |    1        |    2        |             |                 |\n");
  const std::string szSuite50 = Cp437Dos(
      "|       |       |    3        |    4        |             |                 |\n"
      "|       |       |    5        |             |             |                 |\n");
  const RowStruct cas[] = {
      {.szName = "fifty rows make one page",
       .files = {FileAt("T.1", MakeListing(PageOneSeats(50).details))},
       .reports = {FileAt("T.lst", ListingHeader(BANDE_1) + Join(rows, 0, 50) + ListingFooter(1)),
                   FileAt("T.ver", SheetPage(BANDE_1, SheetRows(1988, 1, 25), 1) +
                                       SheetPage(BANDE_1, SheetRows(1988, 26, 50), 2))}},
      // The listing's two pages do not move the sheet's numbering: its own pages are 1, 2
      // and 3.
      {.szName = "the fifty-first row opens page two",
       .files = {FileAt("T.1", MakeListing(PageOneSeats(51).details))},
       .reports = {FileAt("T.lst", ListingHeader(BANDE_1) + Join(rows, 0, 50) + ListingFooter(1) +
                                       ListingHeader(BANDE_1) + Join(rows, 50, 51) +
                                       ListingFooter(2)),
                   FileAt("T.ver", SheetPage(BANDE_1, SheetRows(1988, 1, 25), 1) +
                                       SheetPage(BANDE_1, SheetRows(1988, 26, 50), 2) +
                                       SheetPage(BANDE_1, SheetRows(1988, 51, 51), 3)),
                   FileAt("T.csv", szCsv)}},
      // Row 50 is the first row of seat 1988\0050 and names it; its two other rows open page
      // 2 with blank year and seat cells.
      {.szName = "a seat's rows run over the page boundary",
       .files = {FileAt("T.1", MakeListing(debord.details))},
       .reports = {FileAt("T.lst", ListingHeader(BANDE_1) + Join(rows, 0, 49) + szLigne50 +
                                       ListingFooter(1) + ListingHeader(BANDE_1) + szSuite50 +
                                       ListingFooter(2))}},
  };
  for (const RowStruct& row : cas) RunRow(row);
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
    TapeStruct t;
    for (int n = 1; n <= c.nSieges; ++n) t.Seat(1989, n);
    std::string szSheet;
    int nPage = 0;
    for (auto [nPremier, nDernier] : c.pages)
      szSheet += SheetPage(BANDE_1, SheetRows(1989, nPremier, nDernier), ++nPage);
    RunRow({.szName = std::to_string(c.nSieges) + " seats",
            .files = {FileAt("T.1", MakeListing(t.details))},
            .reports = {FileAt("T.ver", szSheet), FileAt("T.lst", ""), FileAt("T.csv", "")}});
  }
}

// ---- The question before replacing a file, and reports that cannot be written ----------

const EntryStruct TAPE = FileAt("T.1", ListingOfSeatWithSubstitution());
const std::string SINGLE_LISTING =
    ListingHeader(BANDE_1) + Cp437Dos(SEAT_WITH_SUBSTITUTION_ROW) + ListingFooter(1);
const std::string SINGLE_SHEET = SheetPage(BANDE_1, {SheetRow(1988, 42)}, 1);
const std::string SINGLE_CSV(SEAT_WITH_SUBSTITUTION_CSV);
constexpr std::string_view ANCIEN = "ancien\r\n";
// The listing and the reports, nothing left over.
const std::vector<std::string> TAPE_AND_REPORTS = {"T.1", "T.csv", "T.lst", "T.ver"};

// The one-seat tape in CR LF, padded with pages of blank detail lines (spaces only: no seat,
// no page) to exactly nTaille bytes, its last line ending in szFin instead of CR LF.
std::string PaddedListing(std::size_t nTaille, std::string_view szFin) {
  TapeStruct t;
  SeatWithSubstitution(&t);
  const std::size_t nSiege = t.details.size();
  const auto Listing = [&](std::size_t nBlanches, std::size_t nEnPlus) {
    std::vector<std::string> details = t.details;
    for (std::size_t i = 0; i < nBlanches; ++i) {
      const std::size_t n = std::min<std::size_t>(nEnPlus, 495);
      details.push_back(std::string(15 + n, ' '));
      nEnPlus -= n;
    }
    std::string sz = MakeListing(details, {.bFullLastPage = true, .szLineEnd = "\r\n"});
    sz.resize(sz.size() - 2);
    return sz + std::string(szFin);
  };
  // Each blank line holds 15 to 510 spaces: enough of them, and the rest spread over them.
  std::size_t nBlanches = (nTaille - std::min(nTaille, Listing(0, 0).size())) / 520;
  while (Listing(nBlanches, 0).size() > nTaille) --nBlanches;
  while (nTaille - Listing(nBlanches, 0).size() > 495 * nBlanches) ++nBlanches;
  const std::string sz = Listing(nBlanches, nTaille - Listing(nBlanches, 0).size());
  EXPECT_EQ(nTaille, sz.size());
  EXPECT_LT(nSiege, sz.size());
  return sz;
}

// A listing whose size is a multiple of the page, or of the 2 MiB step of a mapping, or one
// byte either side, ending in every way: read to its end like any other, the same reports.
TEST(Reports, ListingsOfEverySizeAtAnEdge) {
  const std::size_t tailles[] = {3 * 4096 - 1, 3 * 4096,       3 * 4096 + 1, 4 * 4096 - 1,
                                 4 * 4096,     (2u << 20) - 1, 2u << 20,     (2u << 20) + 1};
  const std::string_view fins[] = {"\n", "\r\n", "\r", "\x1a", ""};
  for (const std::size_t nTaille : tailles)
    for (const std::string_view szFin : fins)
      RunRow({.szName = std::to_string(nTaille) + " bytes ending in " +
                        testing::PrintToString(std::string(szFin)),
              .files = {FileAt("T.1", PaddedListing(nTaille, szFin))},
              .szErr = "",
              .reports = {FileAt("T.lst", SINGLE_LISTING), FileAt("T.ver", SINGLE_SHEET),
                          FileAt("T.csv", SINGLE_CSV)}});
}

std::string Question(std::string_view szNom, std::string_view szTouches) {
  std::string sz = "\nLe fichier [" + std::string(szNom) + "] existe deja\n";
  for (char c : szTouches) sz += std::string("Voulez-vous le remplacer (o/n) ?") + c + "\n";
  return sz;
}

TEST(OpenReport, QuestionAndFailures) {
  const std::string szLst = "Creation de [T.lst] en cours...";
  const std::string szVer = "Creation de [T.ver] en cours...";
  const std::string szCsv = "Creation de [T.csv] en cours...";
  const EntryStruct LISTE = FileAt("T.lst", SINGLE_LISTING),
                    FEUILLE = FileAt("T.ver", SINGLE_SHEET);
  const EntryStruct EXPORT = FileAt("T.csv", SINGLE_CSV);
  // Each row runs with T.1 and what it puts at T.lst (T.ver and T.csv are new unless said).
  const RowStruct rows[] = {
    {.szName = "o replaces",
     .files = {TAPE, FileAt("T.lst", ANCIEN)},
     .szStdin = "o",
     .szOut = OneSessionOut(szLst + Question("T.lst", "o") + "OK\n\n" + szVer + "OK\n\n" + szCsv +
                            "OK\n\n"),
     .szErr = "",
     .reports = {LISTE, FEUILLE, EXPORT},
     .entries = TAPE_AND_REPORTS},
    {.szName = "x asks again, O replaces",
     .files = {TAPE, FileAt("T.lst", ANCIEN)},
     .szStdin = "xO",
     .szOut = OneSessionOut(szLst + Question("T.lst", "xO") + "OK\n\n" + szVer + "OK\n\n" + szCsv +
                            "OK\n\n"),
     .szErr = "",
     .reports = {LISTE, FEUILLE, EXPORT},
     .entries = TAPE_AND_REPORTS},
    {.szName = "n keeps the file",
     .files = {TAPE, FileAt("T.lst", ANCIEN)},
     .szStdin = "n",
     .szOut = OneSessionOut(szLst + Question("T.lst", "n") + "ERREUR\n\n" + szVer + "OK\n\n" +
                            szCsv + "OK\n\n"),
     .szErr = "",
     .reports = {FileAt("T.lst", ANCIEN), FEUILLE, EXPORT},
     .entries = TAPE_AND_REPORTS},
    {.szName = "N keeps the file",
     .files = {TAPE, FileAt("T.lst", ANCIEN)},
     .szStdin = "N",
     .szOut = OneSessionOut(szLst + Question("T.lst", "N") + "ERREUR\n\n" + szVer + "OK\n\n" +
                            szCsv + "OK\n\n"),
     .szErr = "",
     .reports = {FileAt("T.lst", ANCIEN), FEUILLE, EXPORT},
     .entries = TAPE_AND_REPORTS},
    {.szName = "one question per existing report",
     .files = {TAPE, FileAt("T.lst", ANCIEN), FileAt("T.ver", ANCIEN), FileAt("T.csv", ANCIEN)},
     .szStdin = "oNo",
     .szOut =
         OneSessionOut(szLst + Question("T.lst", "o") + "OK\n\n" + szVer + Question("T.ver", "N") +
                       "ERREUR\n\n" + szCsv + Question("T.csv", "o") + "OK\n\n"),
     .szErr = "",
     .reports = {LISTE, FileAt("T.ver", ANCIEN), EXPORT},
     .entries = TAPE_AND_REPORTS},
    {.szName = "no question for a new file",
     .files = {TAPE},
     .szStdin = "n",
     .szOut = OneSessionOut(ALL_OK),
     .szErr = "",
     .reports = {LISTE, FEUILLE, EXPORT},
     .entries = TAPE_AND_REPORTS},
    // The name cannot be taken by a file, which is found once the listing is written: the
    // seats were analysed all the same, so the export has its line.
    {.szName = "directory named T.lst",
     .files = {TAPE, DirectoryAt("T.lst")},
     .szStdin = "o",
     .nCode = 4,
     .szOut = OneSessionOut(szLst + Question("T.lst", "o") + "ERREUR\n\n" + szVer + "OK\n\n" +
                            szCsv + "OK\n\n"),
     .szErr = "Erreur d'écriture [T.lst] : Is a directory\n",
     .bSystemReasons = true,
     .reports = {DirectoryAt("T.lst"), FEUILLE, EXPORT},
     .entries = TAPE_AND_REPORTS},
#if !defined(_WIN32)
    // A link is replaced by the report, never written through.
    {.szName = "T.lst links to /dev/full",
     .files = {TAPE, LinkAt("T.lst", "/dev/full")},
     .szStdin = "o",
     .szOut = OneSessionOut(szLst + Question("T.lst", "o") + "OK\n\n" + szVer + "OK\n\n" + szCsv +
                            "OK\n\n"),
     .szErr = "",
     .reports = {LISTE, FEUILLE, EXPORT},
     .entries = TAPE_AND_REPORTS},
    // The name exists and cannot be opened at all.
    {.szName = "T.lst links to itself",
     .files = {TAPE, LinkAt("T.lst", "T.lst")},
     .szStdin = "n",
     .szOut = OneSessionOut(szLst + Question("T.lst", "n") + "ERREUR\n\n" + szVer + "OK\n\n" +
                            szCsv + "OK\n\n"),
     .szErr = "",
     .reports = {LinkAt("T.lst", "T.lst"), FEUILLE, EXPORT},
     .entries = TAPE_AND_REPORTS},
#endif
  };
  for (const RowStruct& row : rows)
    for (const char* szLc : LOCALES) RunRow(InLocale(row, szLc));
}

// A base name whose directory does not exist: no listing is read and no report can be
// started; the run goes through every step and ends with the code that says so.
TEST(OpenReport, MissingDirectoryInTheBaseName) {
  RunRow({.szName = "missing directory",
          .args = {"d/T"},
          .nCode = 4,
          .szOut = Console("Fichier [d/T.1] en cours...fin\n\n"
                           "Creation de [d/T.lst] en cours...ERREUR\n\n"
                           "Creation de [d/T.ver] en cours...ERREUR\n\n"
                           "Creation de [d/T.csv] en cours...ERREUR\n\n"
                           "Bande traitée : \n\n",
                           "C"),
          .szErr = "Erreur d'\x82"
                   "criture [d/T.lst] : No such file or directory\n"
                   "Erreur d'\x82"
                   "criture [d/T.ver] : No such file or directory\n"
                   "Erreur d'\x82"
                   "criture [d/T.csv] : No such file or directory\n",
          .bSystemReasons = true,
          .reports = {NothingAt("d")}});
}

// ---- Faults of the system: nothing is lost, nothing is left behind, the exit code tells ----

#if !defined(_WIN32)

// A small filesystem mounted on dir/plein, when this machine lets the tests mount one; it
// is unmounted with the value.
struct SmallFilesystem {
  std::string szPath;
  bool bMonte = false;
  SmallFilesystem(const ScopedTempDir& dir, std::size_t nOctets) : szPath(dir / "plein") {
    fs::create_directory(szPath);
    const std::string szCommande =
        "mount -t tmpfs -o size=" + std::to_string(nOctets) + " tmpfs " + szPath + " 2>/dev/null";
    bMonte = std::system(szCommande.c_str()) == 0;
  }
  ~SmallFilesystem() {
    if (bMonte && std::system(("umount " + szPath).c_str()) != 0)
      ADD_FAILURE() << "cannot unmount " << szPath;
  }
};

// Sixty seats of one page each, and old reports that the answers say to replace. The new
// listing (two pages) and control sheet (three pages) are larger than 4 KiB, the export is
// not: a limit of 4 KiB, or a filesystem with one free page, fails the first two part way.
TEST(Faults, ReportsThatCannotBeWrittenLeaveTheOldOnes) {
  const std::string szListing = MakeListing(PageOneSeats(60).details);
  std::string szCsv;
  for (int n = 1; n <= 60; ++n) szCsv += "B042;1988;" + std::to_string(n) + ";1;;;;\r\n";
  const std::vector<EntryStruct> avant = {FileAt("T.1", szListing), FileAt("T.lst", ANCIEN),
                                          FileAt("T.ver", ANCIEN), FileAt("T.csv", ANCIEN)};
  const std::string szQuestion = "Creation de [T.lst] en cours..." + Question("T.lst", "o");
  // The listing and the sheet fail for szRaison, the export is written.
  const auto Echecs = [&](std::string_view szRaison) {
    return RowStruct{
        .files = avant,
        .szStdin = "ooo",
        .nCode = 4,
        .szOut = Console(
            OneSessionOut(szQuestion + "ERREUR\n\n" + "Creation de [T.ver] en cours..." +
                          Question("T.ver", "o") + "ERREUR\n\n" +
                          "Creation de [T.csv] en cours..." + Question("T.csv", "o") + "OK\n\n"),
            "C"),
        .szErr =
            "Erreur d'\x82"
            "criture [T.lst] : " +
            std::string(szRaison) +
            "\nErreur d'\x82"
            "criture [T.ver] : " +
            std::string(szRaison) + "\n",
        .reports = {FileAt("T.lst", ANCIEN), FileAt("T.ver", ANCIEN), FileAt("T.csv", szCsv)},
        .entries = TAPE_AND_REPORTS};
  };
  RowStruct ignoree = Echecs("File too large");
  ignoree.szName = "file size limit, SIGXFSZ ignored";
  ignoree.nFileSize = 4096;
  ignoree.bIgnoreXfsz = true;
  // The system ends the run in the middle of the listing's write.
  const RowStruct tue = {
      .szName = "file size limit, SIGXFSZ at its default",
      .files = avant,
      .szStdin = "ooo",
      .nFileSize = 4096,
      .nCode = -1,
      .nSignal = SIGXFSZ,
      .szOut = "Fichier [T.1] en cours...OK\nFichier [T.2] en cours...fin\n\n" + szQuestion,
      .reports = {FileAt("T.lst", ANCIEN), FileAt("T.ver", ANCIEN), FileAt("T.csv", ANCIEN)},
      .entries = TAPE_AND_REPORTS};
  RowStruct plein = Echecs("No space left on device");
  plein.szName = "full filesystem";

  RunRow(ignoree);
  RunRow(tue);
  ScopedTempDir racine;
  // Room for the listing, the three old reports and one page more.
  SmallFilesystem disque(racine, (szListing.size() / 4096 + 5) * 4096);
  if (!disque.bMonte) {
    std::printf("(no filesystem can be mounted here: the full disk row is skipped)\n");
    return;
  }
  RunRow(plein, disque.szPath);
}

// A link at a report's name is replaced by the report: neither the tape's own listing nor
// any other file is ever written through it.
TEST(Faults, LinksAtReportNamesAreReplaced) {
  RunRow(
      {.szName = "links at T.lst and T.csv",
       .files = {TAPE, FileAt("autre", "autre\n"), LinkAt("T.lst", "autre"),
                 LinkAt("T.csv", "T.1")},
       .szStdin = "oo",
       .szOut = Console(OneSessionOut("Creation de [T.lst] en cours..." + Question("T.lst", "o") +
                                      "OK\n\nCreation de [T.ver] en cours...OK\n\n"
                                      "Creation de [T.csv] en cours..." +
                                      Question("T.csv", "o") + "OK\n\n"),
                        "C"),
       .reports = {TAPE, FileAt("autre", "autre\n"), FileAt("T.lst", SINGLE_LISTING),
                   FileAt("T.csv", SINGLE_CSV)}});
}

// Input that never answers yes or no: after 16 such answers in a row the answer is no, and
// the run goes on. `yes` sends y and a line feed, /dev/zero its zero bytes.
TEST(Faults, EndlessWrongAnswersCountAsNo) {
  const auto Refus = [](std::string_view szReponses) {
    return Console(OneSessionOut("Creation de [T.lst] en cours..." + Question("T.lst", szReponses) +
                                 "ERREUR\n\nCreation de [T.ver] en cours...OK\n\n"
                                 "Creation de [T.csv] en cours...OK\n\n"),
                   "C");
  };
  std::string szYes, szHuit;
  for (int i = 0; i < 1000; ++i) szYes += "y\n";
  for (int i = 0; i < 8; ++i) szHuit += "y\n";
  const RowStruct rows[] = {
      {.szName = "yes",
       .files = {TAPE, FileAt("T.lst", ANCIEN)},
       .szStdin = szYes,
       .szOut = Refus(szHuit),
       .szErr = "",
       .reports = {FileAt("T.lst", ANCIEN)}},
      {.szName = "/dev/zero",
       .files = {TAPE, FileAt("T.lst", ANCIEN)},
       .szStdinPath = "/dev/zero",
       .szOut = Refus(std::string(16, '\0')),
       .szErr = "",
       .reports = {FileAt("T.lst", ANCIEN)}},
  };
  for (const RowStruct& row : rows) RunRow(row);
}

// ---- Faults of the world, round two: every fatal signal, owners, the directory, standard
// output, links to nothing and names that act on a terminal ------------------------------

// True when strace runs here (CI installs it): the rows that need a system call to be seen,
// failed or interrupted are skipped otherwise.
bool HasStrace() { return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0; }

// The run under strace, which traces the system calls szTrace names into szLog and does to
// them what szInject says ("fsync:signal=14:when=1"); strace ends as the run does.
std::vector<std::string> Strace(std::string_view szInject, std::string_view szTrace = "fsync",
                                std::string_view szLog = "/dev/null") {
  std::vector<std::string> v = {"strace",           "-f", "-o",
                                std::string(szLog), "-e", "trace=" + std::string(szTrace)};
  if (!szInject.empty()) v.insert(v.end(), {"-e", "inject=" + std::string(szInject)});
  return v;
}

// The console of a run of T.1 that is stopped in the listing's write, after its question.
const std::string UNTIL_THE_LISTING =
    "Fichier [T.1] en cours...OK\nFichier [T.2] en cours...fin\n\n"
    "Creation de [T.lst] en cours..." +
    Question("T.lst", "o");

// A signal that ends the run while a report is written, the default of every one that ends
// a process: the temporary file goes, the old report stays, and the run ends by the signal.
// One ignored when the run starts stays ignored. strace sends each at the sync of the
// listing's temporary file.
TEST(Faults, SignalsWhileAReportIsWrittenLeaveNothingBehind) {
  if (!HasStrace()) GTEST_SKIP() << "strace is not installed";
  const int signaux[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM,  SIGPIPE, SIGXFSZ, SIGALRM,
                         SIGXCPU, SIGVTALRM, SIGPROF, SIGUSR1,  SIGUSR2, SIGIO,   SIGPWR,
                         SIGSYS,  SIGTRAP,   SIGABRT, SIGRTMIN, SIGRTMAX};
  for (const int nSignal : signaux) {
    RunRow({.szName = strsignal(nSignal),
            .files = {TAPE, FileAt("T.lst", ANCIEN)},
            .szStdin = "o",
            .wrapper = Strace("fsync:signal=" + std::to_string(nSignal) + ":when=1"),
            .nCode = -1,
            .nSignal = nSignal,
            .szOut = UNTIL_THE_LISTING,
            .reports = {FileAt("T.lst", ANCIEN)},
            .entries = std::vector<std::string>{"T.1", "T.lst"}});
  }
  RunRow(
      {.szName = "SIGPIPE ignored when the run starts",
       .files = {TAPE, FileAt("T.lst", ANCIEN)},
       .szStdin = "o",
       .bIgnorePipe = true,
       .wrapper = Strace("fsync:signal=" + std::to_string(SIGPIPE) + ":when=1"),
       .szOut = Console(OneSessionOut(UNTIL_THE_LISTING.substr(UNTIL_THE_LISTING.find("Creation")) +
                                      "OK\n\nCreation de [T.ver] en cours...OK\n\n"
                                      "Creation de [T.csv] en cours...OK\n\n"),
                        "C"),
       .reports = {FileAt("T.lst", SINGLE_LISTING)},
       .entries = TAPE_AND_REPORTS});
}

// Nothing can remove the temporary file of a run killed outright: it is left beside the
// reports under a name that starts with a dot, so that it does not stand among them.
TEST(Faults, RunKilledOutrightLeavesOneHiddenTemporaryFile) {
  if (!HasStrace()) GTEST_SKIP() << "strace is not installed";
  ScopedTempDir dir;
  RunRow({.szName = "SIGKILL",
          .args = {"d/T"},
          .files = {DirectoryAt("d"), FileAt("d/T.1", ListingOfSeatWithSubstitution())},
          .wrapper = Strace("fsync:signal=" + std::to_string(SIGKILL) + ":when=1"),
          .nCode = -1,
          .nSignal = SIGKILL},
         dir.szPath);
  const std::vector<std::string> noms = EntriesOf(dir.szPath);
  ASSERT_EQ(3u, noms.size()) << testing::PrintToString(noms);
  EXPECT_EQ("d", noms[0]);
  EXPECT_TRUE(noms[1].starts_with("d/.T.lst.") && noms[1].size() == 15) << noms[1];
  EXPECT_EQ("d/T.1", noms[2]);
}

// Each report is written, given its mode, synced, then renamed, in the tape's folder opened
// once before the first listing: the mode comes after the owner of a replaced report (a
// change of owner clears the set-user-ID bits) and before the sync, which makes it durable
// with the bytes. Once the last report took its name, that folder (the tape's, not the
// current one) is synced, once, so that after a power cut each name holds the new report or
// the old one, with its mode.
TEST(Faults, FolderIsSyncedOnceAfterTheLastRename) {
  if (!HasStrace()) GTEST_SKIP() << "strace is not installed";
  ScopedTempDir dir, journal;
  const std::string szLog = journal / "strace";
  RunRow(
      {.szName = "d/T",
       .args = {"d/T"},
       .files = {DirectoryAt("d"), FileAt("d/T.1", ListingOfSeatWithSubstitution()),
                 FileAt("d/T.lst", ANCIEN)},
       .szStdin = "o",
       .wrapper = Strace("", "openat,rename,renameat,renameat2,fsync,fchmod,fchown,write", szLog),
       .reports = {FileAt("d/T.lst", SINGLE_LISTING)}},
      dir.szPath);
  // The calls that matter, each named by what its descriptor was opened as.
  std::vector<std::string> appels;
  std::map<std::string, std::string> ouverts;  // descriptor -> name
  std::istringstream lignes(ReadBytes(szLog));
  const std::regex dossier(R"re(openat\(AT_FDCWD, "d/", [^)]*\) +=\s*(\d+))re");
  const std::regex ouvre(
      R"re(openat\((\d+), "(\.T\.(lst|ver|csv)\.\w{6}|T\.\d)", [^)]*\) +=\s*(\d+))re");
  const std::regex synchro(R"re(fsync\((\d+)\) += 0)re");
  const std::regex renomme(
      R"re(renameat2?\((\d+), "\.T\.(\w+)\.\w{6}", (\d+), "T\.(\w+)"[^)]*\) += 0)re");
  // A write, a mode or an owner given to a report's temporary file; a run of writes counts
  // as one.
  const std::regex donne(R"re(^(?:\d+ +)?(write|fchmod|fchown)\((\d+), )re");
  std::smatch m;
  for (std::string sz; std::getline(lignes, sz);) {
    if (std::regex_search(sz, m, donne)) {
      const std::string szAppel = m[1].str() + " " + ouverts[m[2]];
      if (ouverts[m[2]].starts_with(".T.") && (appels.empty() || appels.back() != szAppel))
        appels.push_back(szAppel);
    } else if (std::regex_search(sz, m, dossier)) {
      ouverts[m[1]] = "d";
      appels.push_back("open d");
    } else if (std::regex_search(sz, m, ouvre)) {
      const std::string szNom = m[3].matched ? ".T." + m[3].str() : m[2].str();
      ouverts[m[4]] = szNom;
      appels.push_back((m[3].matched ? "create " : "read ") + ouverts[m[1]] + "/" + szNom);
    } else if (std::regex_search(sz, m, synchro)) {
      appels.push_back("fsync " + ouverts[m[1]]);
    } else if (std::regex_search(sz, m, renomme)) {
      appels.push_back("rename " + ouverts[m[1]] + "/T." + m[4].str());
    }
  }
  std::vector<std::string> attendus = {"open d", "read d/T.1"};
  for (const std::string szExt : {"lst", "ver", "csv"}) {
    attendus.push_back("create d/.T." + szExt);
    if (szExt == "lst") attendus.push_back("fchown .T.lst");  // it replaces a file
    attendus.insert(attendus.end(), {"write .T." + szExt, "fchmod .T." + szExt, "fsync .T." + szExt,
                                     "rename d/T." + szExt});
  }
  attendus.push_back("fsync d");
  EXPECT_EQ(attendus, appels) << ReadBytes(szLog);
}

#if defined(__linux__)
// getfacl's words for the access ACL of szPath, without its header.
std::string AclOf(const std::string& szPath) {
  std::string sz;
  if (std::FILE* f = popen(("getfacl -n -p --omit-header " + szPath + " 2>&1").c_str(), "r")) {
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) sz.append(buf, n);
    pclose(f);
  }
  return sz;
}

std::string OwnerOf(const std::string& szPath) {
  struct stat st {};
  EXPECT_EQ(0, lstat(szPath.c_str(), &st));
  char sz[64];
  std::snprintf(sz, sizeof sz, "%u:%u %04o", static_cast<unsigned>(st.st_uid),
                static_cast<unsigned>(st.st_gid), static_cast<unsigned>(st.st_mode & 07777));
  return sz;
}

// A replaced report keeps the owner, group and access ACL of the file it replaces, as sed -i
// does: the ACL's mask stays the group bits, so nobody gains access. An old report without
// an ACL gives a new one none, even where the directory's default ACL gives new files one;
// a new report gets what the directory gives. A run that may not give the owner (not root)
// goes on with what it can keep: the group when it belongs to it, and the ACL.
TEST(Faults, ReplacedReportKeepsOwnerGroupAndAcl) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to other owners needs root";
  if (std::system("setfacl --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "setfacl is not installed (Debian: acl)";
  const std::string szAcl = "user::rw-\nuser:4321:rw-\ngroup::r--\nmask::rw-\nother::r--\n\n";
  const struct {
    const char* szNom;
    std::vector<std::string> wrapper;  // the run as another user, through setpriv
    std::string szAvantLst;            // owner, group and mode of T.lst before the run
    std::string szApresLst;            // and after it
  } cas[] = {
      {"root", {}, "1234:5678", "1234:5678 0664"},
      {"the owner, in the group",
       {"setpriv", "--reuid=1234", "--regid=1234", "--groups=5678"},
       "1234:5678",
       "1234:5678 0664"},
      {"another user, in the group",
       {"setpriv", "--reuid=1234", "--regid=1234", "--groups=5678"},
       "4321:5678",
       "1234:5678 0664"},
      {"another user, outside the group",
       {"setpriv", "--reuid=1234", "--regid=1234", "--clear-groups"},
       "4321:5678",
       "1234:1234 0664"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.szNom);
    ScopedTempDir dir;
    ASSERT_EQ(0, chmod(dir.szPath.c_str(), 0777));
    WriteBytes(dir / "T.1", ListingOfSeatWithSubstitution());
    WriteBytes(dir / "T.lst", ANCIEN);
    WriteBytes(dir / "T.ver", ANCIEN);
    const auto Shell = [&](const std::string& szCommande) {
      ASSERT_EQ(0, std::system(("cd " + dir.szPath + " && " + szCommande).c_str())) << szCommande;
    };
    Shell("chmod 0644 T.1 T.lst && chmod 0640 T.ver && chown " + c.szAvantLst +
          " T.lst && chown 4321:4321 T.ver && setfacl -m u:4321:rw T.lst && "
          "setfacl -d -m u:999:r . && chmod 0777 .");
    ASSERT_EQ(szAcl, AclOf(dir / "T.lst"));
    RunRow({.szName = c.szNom,
            .szStdin = "oo",
            .wrapper = c.wrapper,
            .szErr = "",
            .reports = {FileAt("T.lst", SINGLE_LISTING), FileAt("T.ver", SINGLE_SHEET)},
            .entries = TAPE_AND_REPORTS},
           dir.szPath);
    EXPECT_EQ(c.szApresLst, OwnerOf(dir / "T.lst"));
    EXPECT_EQ(szAcl, AclOf(dir / "T.lst"));
    // T.ver had no ACL and keeps none; the new T.csv gets the directory's default one.
    EXPECT_EQ(c.wrapper.empty() ? "4321:4321 0640" : "1234:1234 0640", OwnerOf(dir / "T.ver"));
    EXPECT_EQ("user::rw-\ngroup::r--\nother::---\n\n", AclOf(dir / "T.ver"));
    EXPECT_NE(std::string::npos, AclOf(dir / "T.csv").find("user:999:r--")) << AclOf(dir / "T.csv");
  }
}

// A replaced report whose owner could not be kept drops its set-user-ID and set-group-ID
// bits, as cp -p does: the new file is the user's own, and must not run with rights its old
// owner gave. Root keeps the owner, and the bits with it.
TEST(Faults, ReplacedReportDropsSetIdBitsWithItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to other owners needs root";
  const struct {
    const char* szNom;
    std::vector<std::string> wrapper;
    std::string szApres;
  } cas[] = {
      {"root", {}, "4321:4321 6755"},
      {"another user",
       {"setpriv", "--reuid=1234", "--regid=1234", "--clear-groups"},
       "1234:1234 0755"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.szNom);
    ScopedTempDir dir;
    ASSERT_EQ(0, chmod(dir.szPath.c_str(), 0777));
    WriteBytes(dir / "T.1", ListingOfSeatWithSubstitution());
    WriteBytes(dir / "T.lst", ANCIEN);
    ASSERT_EQ(0, chown((dir / "T.lst").c_str(), 4321, 4321));
    ASSERT_EQ(0, chmod((dir / "T.lst").c_str(), 06755));
    RunRow({.szName = c.szNom,
            .szStdin = "o",
            .wrapper = c.wrapper,
            .szErr = "",
            .reports = {FileAt("T.lst", SINGLE_LISTING)}},
           dir.szPath);
    EXPECT_EQ(c.szApres, OwnerOf(dir / "T.lst"));
  }
}

// A folder the user may write and search but not read (a drop box) still gets its reports:
// they are created and renamed in it, and since it cannot be opened to be synced, the file
// system that holds it is synced instead.
TEST(Faults, DropBoxFolderGetsItsReports) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a folder that refuses its reader needs a user who is not root";
  ScopedTempDir dir;
  ASSERT_EQ(0, chmod(dir.szPath.c_str(), 0777));
  RunRow({.szName = "a folder of mode 0333",
          .args = {"boite/T"},
          .files = {DirectoryAt("boite"), FileAt("boite/T.1", ListingOfSeatWithSubstitution())},
          .wrapper = {"sh", "-c", "chmod 0333 boite && exec \"$@\"", "sh", "setpriv",
                      "--reuid=1234", "--regid=1234", "--clear-groups"},
          .szErr = "",
          .reports = {FileAt("boite/T.lst", SINGLE_LISTING), FileAt("boite/T.csv", SINGLE_CSV)}},
         dir.szPath);
  ASSERT_EQ(0, chmod((dir / "boite").c_str(), 0755));
}
#endif  // __linux__

// Standard output that cannot take the progress text: said once, with the system's reason,
// while every report is still written (the question still answered), and the exit code tells
// a script. --help and --version end at once, with the same message and code. Without SIGPIPE
// ignored, a pipe whose reader has gone ends the run by SIGPIPE, before its first report.
TEST(Faults, OutputThatCannotBeWrittenIsSaid) {
  const auto Message = [](std::string_view szRaison) {
    return "Erreur d'écriture [sortie standard] : " + std::string(szRaison) + "\n";
  };
  const std::vector<EntryStruct> rapports = {
      FileAt("T.lst", SINGLE_LISTING), FileAt("T.ver", SINGLE_SHEET), FileAt("T.csv", SINGLE_CSV)};
  const RowStruct rows[] = {
      {.szName = "/dev/full, a report to replace",
       .files = {TAPE, FileAt("T.lst", ANCIEN)},
       .szStdin = "o",
       .output = OUTPUT_FULL,
       .nCode = 4,
       .szErr = Message("No space left on device"),
       .reports = rapports,
       .entries = TAPE_AND_REPORTS},
      {.szName = "pipe without reader, SIGPIPE ignored",
       .files = {TAPE},
       .bIgnorePipe = true,
       .output = OUTPUT_CLOSED_PIPE,
       .nCode = 4,
       .szErr = Message("Broken pipe"),
       .reports = rapports,
       .entries = TAPE_AND_REPORTS},
      {.szName = "terminal hung up",
       .files = {TAPE},
       .output = OUTPUT_HUNG_UP_TERMINAL,
       .nCode = 4,
       .szErr = Message("Input/output error"),
       .reports = rapports,
       .entries = TAPE_AND_REPORTS},
      {.szName = "pipe without reader",
       .files = {TAPE},
       .output = OUTPUT_CLOSED_PIPE,
       .nCode = -1,
       .nSignal = SIGPIPE,
       .szErr = "",
       .entries = std::vector<std::string>{"T.1"}},
      {.szName = "--help to /dev/full",
       .args = {"--help"},
       .output = OUTPUT_FULL,
       .nCode = 4,
       .szErr = Message("No space left on device"),
       .entries = std::vector<std::string>{}},
      {.szName = "--version to a pipe without reader",
       .args = {"--version"},
       .bIgnorePipe = true,
       .output = OUTPUT_CLOSED_PIPE,
       .nCode = 4,
       .szErr = Message("Broken pipe"),
       .entries = std::vector<std::string>{}},
  };
  for (const RowStruct& row : rows)
    for (const char* szLc : LOCALES) RunRow(InLocale(row, szLc));
}

// The rows of faults that strace makes: the sync of the folder fails after the last rename
// (the reports stand at their names, not known to be durable, and the last step says it
// failed), and the sync of the listing itself fails (the old report stays).
TEST(Faults, SyncFailuresAreWriteErrors) {
  if (!HasStrace()) GTEST_SKIP() << "strace is not installed";
  const auto Ligne = [](std::string_view szListing, std::string_view szCsv) {
    return Console(OneSessionOut(UNTIL_THE_LISTING.substr(UNTIL_THE_LISTING.find("Creation")) +
                                 std::string(szListing) +
                                 "Creation de [T.ver] en cours...OK\n\n"
                                 "Creation de [T.csv] en cours..." +
                                 std::string(szCsv)),
                   "C");
  };
  const RowStruct rows[] = {
      {.szName = "the folder's sync fails",
       .files = {TAPE, FileAt("T.lst", ANCIEN)},
       .szStdin = "o",
       .wrapper = Strace("fsync:error=EIO:when=4"),
       .nCode = 4,
       .szOut = Ligne("OK\n\n", "ERREUR\n\n"),
       .szErr = "Erreur d'\x82"
                "criture [./] : Input/output error\n",
       .reports = {FileAt("T.lst", SINGLE_LISTING), FileAt("T.ver", SINGLE_SHEET),
                   FileAt("T.csv", SINGLE_CSV)},
       .entries = TAPE_AND_REPORTS},
      {.szName = "the listing's sync fails",
       .files = {TAPE, FileAt("T.lst", ANCIEN)},
       .szStdin = "o",
       .wrapper = Strace("fsync:error=EIO:when=1"),
       .nCode = 4,
       .szOut = Ligne("ERREUR\n\n", "OK\n\n"),
       .szErr = "Erreur d'\x82"
                "criture [T.lst] : Input/output error\n",
       .reports = {FileAt("T.lst", ANCIEN), FileAt("T.ver", SINGLE_SHEET),
                   FileAt("T.csv", SINGLE_CSV)},
       .entries = TAPE_AND_REPORTS},
  };
  for (const RowStruct& row : rows) RunRow(row);
}

// A name with escape sequences in it (a directory of the media, say) goes to a file or a
// pipe byte for byte, whatever the locale: a log holds the name itself. On a terminal it is
// drawn (the pseudo-terminal tests show it).
TEST(Faults, NamesGoToFilesAsTheyAre) {
  const std::string szDossier = "x\x1b]0;PWNED\x07\x1b[2J";
  const std::string szBase = szDossier + "/T";
  for (const char* szLc : LOCALES)
    RunRow(InLocale(
        {.szName = "escape sequences in the directory's name",
         .args = {szBase},
         .files = {DirectoryAt(szDossier), FileAt(szBase + ".1", ListingOfSeatWithSubstitution()),
                   DirectoryAt(szBase + ".2")},
         .nCode = 4,
         .szOut = "Fichier [" + szBase + ".1] en cours...OK\nFichier [" + szBase +
                  ".2] en cours...fin\n\nCreation de [" + szBase +
                  ".lst] en cours...OK\n\nCreation de [" + szBase +
                  ".ver] en cours...OK\n\nCreation de [" + szBase +
                  ".csv] en cours...OK\n\nBande traitée : B042\n\n",
         .szErr = "Erreur de lecture [" + szBase + ".2] : n'est pas un fichier\n"},
        szLc));
}

#endif  // !_WIN32

// Started with standard input, output and error closed: no file of the run takes their
// numbers, so the warnings (more than standard error's buffer holds) never reach a report.
TEST(Faults, ClosedStandardDescriptors) {
  TapeStruct t;
  for (int i = 0; i < 500; ++i) t.Page(1);  // "pas de siege defini..." each
  SeatWithSubstitution(&t);
  RunRow({.szName = "closed descriptors",
          .files = {FileAt("T.1", MakeListing(t.details))},
          .bCloseStd = true,
          .reports = {FileAt("T.lst", SINGLE_LISTING), FileAt("T.ver", SINGLE_SHEET),
                      FileAt("T.csv", SINGLE_CSV)},
          .entries = TAPE_AND_REPORTS});
}

}  // namespace
}  // namespace norl::test
