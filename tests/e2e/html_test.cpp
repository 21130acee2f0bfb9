// The page map end to end: norl --html runs on small tapes in a temporary directory. The
// page's table is compared with markup written here by hand from each seat's page lines, the
// three reports with those of the same run without the option, and the console with the
// progress text of a fourth report step.
#include <gtest/gtest.h>

#include <ctime>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/support.h"

namespace norl::test {
namespace {

// One seat of each shape the page map draws, in an order the sort changes.
TapeStruct MapTape() {
  TapeStruct t;
  SeatWithSubstitution(&t);  // page 47 stands in for page 11
  t.Seat(1987, 300);         // a seat line and no page line
  t.Seat(1987, 12);          // page 5 written again, pages 11 to 14 missing: two rows
  t.Pages(1, 10);
  t.Page(5);
  t.Pages(15, 20);
  t.Seat(1990, 1);  // only page 0
  t.Page(0);
  t.Seat(1988, 7);  // a new seat opening with 0000.01: page 0 once, then page 1
  t.Page(0, 1);
  t.Page(1);
  t.Seat(1989, 3);  // a run that reaches page 2099, after 2093 missing pages
  t.Pages(1, 5);
  t.Page(2099);
  t.Seat(1989, 9);  // page 0 once and page 1 twice: one anomaly from page 0 to page 1
  for (int n : {0, 1, 1, 2}) t.Page(n);
  t.Seat(1990, 5);  // 47 stands in for page 2101, which has no counter: nothing to draw
  for (int n : {2100, 47, 2102}) t.Page(n);
  t.Seat(1987, 20);  // a substitute whose file text holds <, 0x1E and é (0x82)
  t.Page(10);
  t.Page("0047<\x1e\x82");
  t.Page(12);
  return t;
}

constexpr std::string_view MAP_WARNINGS = "Page hors limite 5\\2100\nPage hors limite 5\\2102\n";

// The opening of a strip of nPages pages.
std::string Svg(int nPages) {
  return "<svg viewBox=\"0 0 " + std::to_string(nPages) +
         " 1\" preserveAspectRatio=none aria-hidden=true>";
}

// The table of MapTape's page, worked out from its page lines: seats sorted, each group of
// rows named by its year and seat as the listing prints them, each strip from page 0 when
// it occurs (else 1) to the last page counted, one rectangle a run, x counted from the
// strip's first page; beside it the listing's rows.
const std::string TABLE_HEAD =
    "<table>\n<thead><tr><th scope=\"col\">Année</th><th scope=\"col\">Siège</th>"
    "<th scope=\"col\">Pages</th><th scope=\"col\">Présentes</th>"
    "<th scope=\"col\">Manquantes</th><th scope=\"col\">Anomalies</th>"
    "<th scope=\"col\">Substitutions</th></tr></thead>\n";

// One table, in a block 29 em high until a browser lays it out: 12 rows (a seat without a
// row counts one) of 2.2 em, and 3 em for the head.
const std::string MAP_TABLE =
    "<div id=\"tous\">\n<div class=bloc style=\"contain-intrinsic-size:auto 29em\">" + TABLE_HEAD +
    // 1987\0012: 1 to 4 once, 5 twice, 6 to 10 once, 11 to 14 missing, 15 to 20 once.
    "<tbody id=1987-0012 class=r><tr><th rowspan=2>1987</th><th rowspan=2>0012</th><td rowspan=2 "
    "class=c>" +
    Svg(20) +
    "<rect x=0 width=4 class=p /><rect x=4 width=1 class=a /><rect x=5 width=5 class=p />"
    "<rect x=10 width=4 class=m /><rect x=14 width=6 class=p /></svg><span>p. 20</span></td>"
    "<td>1 à 10</td><td>11 à 14</td><td>5</td><td></td></tr>\n"
    "<tr><td>15 à 20</td><td></td><td></td><td></td></tr>\n</tbody>\n"
    // 1987\0020: 1 to 9 missing, 10, 11 through the substitute, 12.
    "<tbody id=1987-0020 class=r><tr><th rowspan=2>1987</th><th rowspan=2>0020</th><td rowspan=2 "
    "class=c>" +
    Svg(12) +
    "<rect x=0 width=9 class=m /><rect x=9 width=1 class=p /><rect x=10 width=1 class=s />"
    "<rect x=11 width=1 class=p /></svg><span>p. 12</span></td>"
    "<td></td><td>1 à 9</td><td></td><td>11 -&gt; 0047&lt;▲é</td></tr>\n"
    "<tr><td>10 à 12</td><td></td><td></td><td></td></tr>\n</tbody>\n"
    // 1987\0300: no page.
    "<tbody id=1987-0300><tr><th>1987</th><th>0300</th><td class=c></td>"
    "<td colspan=\"4\" class=\"vide\">aucune page</td></tr>\n</tbody>\n"
    // 1988\0007: page 0, then page 1; the substitution for page 0 is not shown.
    "<tbody id=1988-0007 class=r><tr><th>1988</th><th>0007</th><td class=c>" +
    Svg(2) +
    "<rect x=0 width=1 class=z /><rect x=1 width=1 class=p /></svg><span>p. 1</span></td>"
    "<td>1</td><td></td><td>0</td><td></td></tr>\n</tbody>\n"
    // 1988\0042: 1 to 10, 11 through page 47, 12 to 20.
    "<tbody id=1988-0042 class=r><tr><th>1988</th><th>0042</th><td class=c>" +
    Svg(20) +
    "<rect x=0 width=10 class=p /><rect x=10 width=1 class=s /><rect x=11 width=9 class=p />"
    "</svg><span>p. 20</span></td>"
    "<td>1 à 20</td><td></td><td></td><td>11 -&gt; 0047.00</td></tr>\n</tbody>\n"
    // 1989\0003: 1 to 5, 6 to 2098 missing, 2099.
    "<tbody id=1989-0003 class=r><tr><th rowspan=2>1989</th><th rowspan=2>0003</th><td rowspan=2 "
    "class=c>" +
    Svg(2099) +
    "<rect x=0 width=5 class=p /><rect x=5 width=2093 class=m /><rect x=2098 width=1 class=p />"
    "</svg><span>p. 2099</span></td><td>1 à 5</td><td>6 à 2098</td><td></td><td></td></tr>\n"
    "<tr><td>2099</td><td></td><td></td><td></td></tr>\n</tbody>\n"
    // 1989\0009: page 0, page 1 twice, page 2.
    "<tbody id=1989-0009 class=r><tr><th>1989</th><th>0009</th><td class=c>" +
    Svg(3) +
    "<rect x=0 width=1 class=z /><rect x=1 width=1 class=a /><rect x=2 width=1 class=p />"
    "</svg><span>p. 2</span></td><td>1 à 2</td><td></td><td>0 à 1</td><td></td></tr>\n"
    "</tbody>\n"
    // 1990\0001: page 0 alone.
    "<tbody id=1990-0001 class=r><tr><th>1990</th><th>0001</th><td class=c>" +
    Svg(1) +
    "<rect x=0 width=1 class=z /></svg><span>p. 0</span></td>"
    "<td></td><td></td><td>0</td><td></td></tr>\n</tbody>\n"
    // 1990\0005: a row for its substitution record, which is not shown, and no page.
    "<tbody id=1990-0005><tr><th>1990</th><th>0005</th><td class=c></td>"
    "<td></td><td></td><td></td><td></td></tr>\n</tbody>\n"
    "</table></div>\n</div>\n";

// 9 seats; missing pages in 1987\0012, 1987\0020, 1989\0003; anomalies in 1987\0012,
// 1988\0007, 1989\0009, 1990\0001; substitutions shown in 1987\0020 and 1988\0042.
const std::string MAP_RESUME =
    "<ul class=\"resume\" aria-label=\"Résumé\">\n"
    "<li class=\"p\"><b>9</b>sièges lus</li>\n"
    "<li class=\"m\"><b>3</b>avec des pages manquantes</li>\n"
    "<li class=\"a\"><b>4</b>avec des anomalies</li>\n"
    "<li class=\"s\"><b>2</b>avec des substitutions</li>\n</ul>\n";

const std::string MAP_CSV =
    "B042;1987;12;1 a 10;11 a 14;5;;\r\n"
    "B042;1987;12;15 a 20;;;;\r\n"
    "B042;1987;20;;1 a 9;;11 -> 0047<\x1e\x82;\r\n"
    "B042;1987;20;10 a 12;;;;\r\n"
    "B042;1988;7;1;;0;;\r\n" +
    std::string(SEAT_WITH_SUBSTITUTION_CSV) +
    "B042;1989;3;1 a 5;6 a 2098;;;\r\n"
    "B042;1989;3;2099;;;;\r\n"
    "B042;1989;9;1 a 2;;0 a 1;;\r\n"
    "B042;1990;1;;;0;;\r\n"
    "B042;1990;5;;;;;\r\n";

// The part of the page that holds the seats, up to its footer.
std::string TableOf(const std::string& szPage) {
  const std::size_t nDebut = szPage.find("<div id=\"tous\">");
  const std::size_t nFin = szPage.find("<footer>");
  if (nDebut == std::string::npos || nFin == std::string::npos || nFin < nDebut) return "none";
  return szPage.substr(nDebut, nFin - nDebut);
}

// The listing of MapTape, at T.1.
const EntryStruct MAP_T1 = FileAt("T.1", MakeListing(MapTape().details));

const std::string SESSIONS = "Fichier [T.1] en cours...OK\nFichier [T.2] en cours...fin\n\n";
const std::string STEP_LST = "Creation de [T.lst] en cours...";
const std::string STEP_VER = "Creation de [T.ver] en cours...";
const std::string STEP_CSV = "Creation de [T.csv] en cours...";
const std::string STEP_HTML = "Creation de [T.html] en cours...";
const std::string BANDE =
    "Bande trait\x82"
    "e : B042\n\n";

std::string Question(std::string_view szNom, char cTouche) {
  return "\nLe fichier [" + std::string(szNom) + "] existe deja\nVoulez-vous le remplacer (o/n) ?" +
         cTouche + "\n";
}

// The years of MapTape, each with its seats and a link to its first one.
const std::string MAP_ANNEES =
    "<nav class=\"annees\" aria-label=\"Années\"><a href=\"#1987-0012\">1987 <b>3</b> sièges</a>"
    "<a href=\"#1988-0007\">1988 <b>2</b> sièges</a><a href=\"#1989-0003\">1989 <b>2</b> sièges</a>"
    "<a href=\"#1990-0001\">1990 <b>2</b> sièges</a></nav>\n";

// The page of the tape: every seat drawn, with the listing's rows beside it, and a fourth
// step on the console, after the CSV and before the tape identifier. The legend says what
// the bar at the left of a seat and page 0 mean; every printed sheet names the tape.
TEST(Html, PageOfEverySeatShape) {
  ScopedTempDir dir;
  RunRow({.szName = "every seat shape",
          .args = {"--html", "T"},
          .files = {MAP_T1},
          .szOut = SESSIONS + STEP_LST + "OK\n\n" + STEP_VER + "OK\n\n" + STEP_CSV + "OK\n\n" +
                   STEP_HTML + "OK\n\n" + BANDE,
          .szErr = std::string(MAP_WARNINGS),
          // The tape: label, identifier, size in groups of three digits, session count.
          .reports = {FileHolding("T.html",
                                  {MAP_RESUME + MAP_ANNEES, "<dd>BANDE-ESSAI-001</dd>",
                                   "<dd>B042</dd>", "<dd>1\u202f234 Ko</dd>",
                                   "<dt>Sessions</dt><dd>1</dd>", "Sièges à revoir seulement (7)",
                                   "siège à revoir : pages manquantes, anomalies ou substitutions",
                                   "page 0, qui ne devrait pas exister (comptée en anomalie)",
                                   "<title>Carte des pages – T – BANDE-ESSAI-001 (B042)</title>",
                                   "@page{@top-left{content:\"Carte des pages – T – "
                                   "BANDE-ESSAI-001 (B042)\"}}",
                                   "@bottom-right{content:\"Page \" counter(page) \" sur \" "
                                   "counter(pages);"},
                                  {"\r"}),
                      FileAt("T.csv", MAP_CSV)}},
         dir.szPath);
  const std::string szPage = ReadBytes(dir / "T.html");
  EXPECT_EQ(MAP_TABLE, TableOf(szPage));
  EXPECT_TRUE(
      szPage.starts_with("<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n"
                         "<meta charset=\"utf-8\">\n"));
  // The norl that wrote it, and when the run started.
  EXPECT_TRUE(szPage.ends_with("<footer>Carte écrite à partir de 1 listing de session par norl " +
                               std::string(NORL_VERSION) + ", " + std::string(SUITE_DATE) +
                               "</footer>\n</body>\n</html>\n"))
      << szPage.substr(szPage.size() - 200);
}

// Whether the listing is written or declined, the seats are analysed once, right after the
// listing's step: the page, the sheet and the export are the same, the sheet in number
// order. A second analysis would make page 11 of 1988\0042 an anomaly with two substitution
// rows.
TEST(Html, AnalysedOnceWhetherTheListingIsWrittenOrNot) {
  const char* const SHEET_NUMBER_ORDER[] = {"1987\\0012", "1987\\0020", "1987\\0300",
                                            "1988\\0007", "1988\\0042", "1989\\0003",
                                            "1989\\0009", "1990\\0001", "1990\\0005"};
  std::string szSheets[2];
  for (const bool bListe : {true, false}) {
    SCOPED_TRACE(bListe ? "listing written" : "listing declined");
    std::vector<EntryStruct> files{MAP_T1},
        reports{FileHolding("T.html"), FileAt("T.csv", MAP_CSV), FileHolding("T.ver")};
    if (!bListe) {
      files.push_back(FileAt("T.lst", "ancienne liste\r\n"));
      reports.push_back(FileAt("T.lst", "ancienne liste\r\n"));
    }
    ScopedTempDir dir;
    RunRow({.szName = bListe ? "listing written" : "listing declined",
            .args = {"--html", "T"},
            .files = files,
            .szStdin = bListe ? "" : "n",
            .szOut = SESSIONS + STEP_LST +
                     (bListe ? "OK\n\n" : Question("T.lst", 'n') + "ERREUR\n\n") + STEP_VER +
                     "OK\n\n" + STEP_CSV + "OK\n\n" + STEP_HTML + "OK\n\n" + BANDE,
            .reports = reports},
           dir.szPath);
    EXPECT_EQ(MAP_TABLE, TableOf(ReadBytes(dir / "T.html")));
    const std::string szSheet = szSheets[bListe ? 0 : 1] = ReadBytes(dir / "T.ver");
    std::size_t nAvant = 0;
    for (const char* szSiege : SHEET_NUMBER_ORDER) {
      const std::size_t n = szSheet.find(szSiege);
      EXPECT_LT(nAvant, n) << szSiege << " out of number order";
      nAvant = n;
    }
  }
  EXPECT_EQ(szSheets[0], szSheets[1]);
}

// The option changes nothing of the three reports nor of the console before the page's step;
// without it no page is written.
TEST(Html, ReportsAreTheSameWithAndWithoutTheOption) {
  ScopedTempDir sans, avec;
  const std::vector<EntryStruct> rapports = {FileHolding("T.lst"), FileHolding("T.ver"),
                                             FileHolding("T.csv")};
  std::vector<EntryStruct> sansPage = rapports;
  sansPage.push_back(NothingAt("T.html"));
  const RunResult rSans =
      RunRow({.szName = "without", .files = {MAP_T1}, .reports = sansPage}, sans.szPath);
  const RunResult rAvec =
      RunRow({.szName = "with", .args = {"--html", "T"}, .files = {MAP_T1}, .reports = rapports},
             avec.szPath);
  EXPECT_EQ(rSans.szErr, rAvec.szErr);
  const std::size_t nEtape = rAvec.szOut.find(STEP_HTML);
  ASSERT_NE(std::string::npos, nEtape);
  EXPECT_EQ(rSans.szOut, rAvec.szOut.substr(0, nEtape) + BANDE);
  for (const char* szExt : {"T.lst", "T.ver", "T.csv"}) {
    SCOPED_TRACE(szExt);
    EXPECT_EQ(ReadBytes(sans / szExt), ReadBytes(avec / szExt));
  }
}

// Texts from the listings are code page 437: the page shows them in UTF-8, escaped, with
// control bytes as the symbols code page 437 draws for them.
TEST(Html, ListingTextsAreRecodedAndEscaped) {
  TapeStruct t;
  t.Seat(1988, 42);
  t.Page(1);
  RunRow({.szName = "listing texts",
          .args = {"--html", "T"},
          .files = {FileAt("T.1", MakeListing(t.details, {.szLabel = "A&B <\x90"
                                                                     "COLE>\x7f\x01",
                                                          .szId = "B\"\x02\x82"}))},
          // In the style, as the sheets' heading, every character but letters, digits, spaces
          // and - . , : _ ' is an escape: none can end the string or the style.
          .reports = {FileHolding(
              "T.html",
              {"<title>Carte des pages – T – A&amp;B &lt;ÉCOLE&gt;⌂☺   (B&quot;☻é)</title>",
               "</small>A&amp;B &lt;ÉCOLE&gt;⌂☺  </h1>", "<dd>A&amp;B &lt;ÉCOLE&gt;⌂☺  </dd>",
               "<dd>B&quot;☻é</dd>",
               "content:\"Carte des pages – T – A\\26 B \\3c ÉCOLE\\3e ⌂☺   (B\\22 ☻é)\"}}"})}});
}

// Each seat's group of rows has its year and seat as the listing prints them for an id, a
// negative seat included; the years link to their first seat, and a year without seats shows
// its count without a link.
TEST(Html, SeatIdsAndLinksToTheYears) {
  TapeStruct t;
  t.Seat(1989, 300);
  t.Pages(1, 2);
  t.Seat(1987, 12);
  t.Page(1);
  t.Seat(1987, -5);
  t.Page(1);
  t.Seat(1990, 1);
  t.Page(1);
  RunRow({.szName = "seat ids",
          .args = {"--html", "T"},
          .files = {FileAt("T.1", MakeListing(t.details))},
          .reports = {FileHolding(
              "T.html",
              {"<nav class=\"annees\" aria-label=\"Années\"><a href=\"#1987--005\">1987 <b>2</b> "
               "sièges</a><span>1988 <b>0</b> siège</span><a href=\"#1989-0300\">1989 <b>1</b> "
               "siège</a><a href=\"#1990-0001\">1990 <b>1</b> siège</a></nav>\n",
               "<tbody id=1987--005><tr><th>1987</th><th>-005</th>",
               "<tbody id=1987-0012><tr><th>1987</th><th>0012</th>",
               "<tbody id=1989-0300><tr><th>1989</th><th>0300</th>",
               "<tbody id=1990-0001><tr><th>1990</th><th>0001</th>"})}});
}

// A listing without label nor identifier, and a run without any seat: no year to link to.
TEST(Html, EmptyTape) {
  ScopedTempDir dir;
  RunRow(
      {.szName = "empty tape",
       .args = {"--html", "T"},
       .reports = {FileHolding("T.html",
                               {"<title>Carte des pages – T – — (—)</title>", "<dd>—</dd>",
                                "@page{@top-left{content:\"Carte des pages – T – — (—)\"}}",
                                "<li class=\"p\"><b>0</b>siège lu</li>", "Aucun siège n’a été lu.",
                                "Sièges à revoir seulement (0)", "<dt>Sessions</dt><dd>0</dd>"},
                               {"class=\"annees\""})}},  // no year to go to
      dir.szPath);
  EXPECT_EQ("<div id=\"tous\">\n<p class=\"vide\">Aucun siège n’a été lu.</p>\n</div>\n",
            TableOf(ReadBytes(dir / "T.html")));
}

// Seats go 500 to a table, each table in a block as high as its rows, whatever their years.
TEST(Html, FiveHundredSeatsATable) {
  TapeStruct t;
  for (int n = 1; n <= 499; ++n) {
    t.Seat(1988, n);
    t.Page(1);
  }
  t.Seat(1989, 1);  // the 500th seat, of another year: still in the first table
  t.Pages(1, 10);
  t.Page(5);
  t.Pages(15, 20);
  t.Seat(1989, 2);  // the 501st opens the second table
  t.Page(1);
  ScopedTempDir dir;
  RunRow({.szName = "501 seats",
          .args = {"--html", "T"},
          .files = {FileAt("T.1", MakeListing(t.details))},
          .reports = {FileHolding("T.html")}},
         dir.szPath);
  const std::string szTables = TableOf(ReadBytes(dir / "T.html"));
  // 499 rows and 2 make 501 rows: 501 * 2.2 + 3 em, rounded down.
  const std::string szPremier =
      "<div id=\"tous\">\n<div class=bloc style=\"contain-intrinsic-size:auto 1105em\">" +
      TABLE_HEAD;
  const std::string szSecond =
      "</table></div>\n<div class=bloc style=\"contain-intrinsic-size:"
      "auto 5em\">" +
      TABLE_HEAD + "<tbody id=1989-0002><tr><th>1989</th><th>0002</th>";
  EXPECT_TRUE(szTables.starts_with(szPremier)) << szTables.substr(0, 300);
  const std::size_t nSecond = szTables.find(szSecond);
  ASSERT_NE(std::string::npos, nSecond);
  EXPECT_NE(std::string::npos, szTables.find("<th rowspan=2>1989</th><th rowspan=2>0001</th>"));
  EXPECT_LT(szTables.find("<tbody id=1988-0499><tr><th>1988</th><th>0499</th>"),
            szTables.find("<th rowspan=2>1989"));
  EXPECT_LT(szTables.find("<th rowspan=2>1989"), nSecond);
  EXPECT_EQ(std::string::npos, szTables.find("<div class=bloc", nSecond + 16));
  EXPECT_TRUE(szTables.ends_with("</tbody>\n</table></div>\n</div>\n"));
}

// The page's file is opened like every report's: an existing one is replaced only when the
// user says so, and one that cannot be created is an error the run goes on from.
TEST(Html, OpeningTheFile) {
  const std::string szAvant =
      SESSIONS + STEP_LST + "OK\n\n" + STEP_VER + "OK\n\n" + STEP_CSV + "OK\n\n" + STEP_HTML;
  const RowStruct rows[] = {
      // MAP_TABLE is checked below.
      {.szName = "o replaces",
       .args = {"--html", "T"},
       .files = {MAP_T1, FileAt("T.html", "ancien\n")},
       .szStdin = "o",
       .szOut = szAvant + Question("T.html", 'o') + "OK\n\n" + BANDE,
       .szErr = std::string(MAP_WARNINGS),
       .reports = {FileAt("T.csv", MAP_CSV), FileHolding("T.html")}},
      {.szName = "n keeps the file",
       .args = {"--html", "T"},
       .files = {MAP_T1, FileAt("T.html", "ancien\n")},
       .szStdin = "n",
       .szOut = szAvant + Question("T.html", 'n') + "ERREUR\n\n" + BANDE,
       .szErr = std::string(MAP_WARNINGS),
       .reports = {FileAt("T.csv", MAP_CSV), FileAt("T.html", "ancien\n")}},
      {.szName = "end of input keeps the file",
       .args = {"--html", "T"},
       .files = {MAP_T1, FileAt("T.html", "ancien\n")},
       .szOut = szAvant + "\nLe fichier [T.html] existe deja\nVoulez-vous le remplacer (o/n) ?\n" +
                "ERREUR\n\n" + BANDE,
       .szErr = std::string(MAP_WARNINGS),
       .reports = {FileAt("T.csv", MAP_CSV), FileAt("T.html", "ancien\n")}},
      // The page is written, and cannot take the name: the directory stays. The tape's
      // warnings come first, then the page's own failure.
      {.szName = "directory named T.html",
       .args = {"--html", "T"},
       .files = {MAP_T1, DirectoryAt("T.html")},
       .szStdin = "o",
       .nCode = 4,
       .szOut = szAvant + Question("T.html", 'o') + "ERREUR\n\n" + BANDE,
       .szErr = std::string(MAP_WARNINGS) + "Erreur d'\x82"
                                            "criture [T.html] : Is a directory\n",
       .bSystemReasons = true,
       .reports = {FileAt("T.csv", MAP_CSV), DirectoryAt("T.html")}},
  };
  ScopedTempDir dir;
  RunRow(rows[0], dir.szPath);
  EXPECT_EQ(MAP_TABLE, TableOf(ReadBytes(dir / "T.html"))) << rows[0].szName;
  for (std::size_t i = 1; i < std::size(rows); ++i) RunRow(rows[i]);
}

// The title and every printed sheet name the tape by its base name as given, folder part
// included, then by its label and identifier: two tapes of one label stay apart. A name is
// UTF-8 as the collection's summary writes it: a byte that is no part of UTF-8 as \xHH, a
// backslash doubled; then escaped for the page, and for the style's string.
TEST(Html, NamedByTheTapesFile) {
  const struct {
    std::string szDossier;  // where the tape's listing stands
    std::string szArg;      // the base name given
    std::string szHtml, szCss;
  } cas[] = {
    {"sous", "sous/TAPE0001.2", "sous/TAPE0001", "sous\\2f TAPE0001"},
    {"é", "é/T", "é/T", "é\\2f T"},
#if !defined(_WIN32)
    // 0x82, é in code page 437, is no UTF-8; '<' and the backslash are the page's and the
    // style's to escape.
    {"d\x82<\\", "d\x82<\\/T", "d\\x82&lt;\\\\/T", "d\\5c x82\\3c \\5c \\5c \\2f T"},
#endif
  };
  TapeStruct t;
  t.Seat(1988, 1);
  t.Page(1);
  for (const auto& c : cas) {
    const std::string szBase =
        c.szArg.substr(0, c.szArg.rfind('/')) + "/" + (c.szArg.ends_with(".2") ? "TAPE0001" : "T");
    RunRow({.szName = c.szArg,
            .args = {"--html", c.szArg},
            .files = {DirectoryAt(c.szDossier), FileAt(szBase + ".1", MakeListing(t.details))},
            .reports = {FileHolding(
                szBase + ".html",
                {"<title>Carte des pages – " + c.szHtml + " – BANDE-ESSAI-001 (B042)</title>",
                 "@page{@top-left{content:\"Carte des pages – " + c.szCss +
                     " – BANDE-ESSAI-001 (B042)\"}}"})}});
  }
}

#if !defined(_WIN32)
// The date of the page's footer: the run's start in local time, from SOURCE_DATE_EPOCH when
// it holds a whole number of seconds up to the end of year 9999, else from the clock.
TEST(Html, FooterDatesTheRun) {
  const auto Footer = [](const std::vector<std::string>& env) {
    ScopedTempDir dir;
    RunRow({.szName = testing::PrintToString(env),
            .args = {"--html", "T"},
            .files = {MAP_T1},
            .env = env,
            .reports = {FileHolding("T.html")}},
           dir.szPath);
    const std::string szPage = ReadBytes(dir / "T.html");
    const std::size_t nFin = szPage.rfind("</footer>");
    return nFin == std::string::npos || nFin < 16 ? std::string() : szPage.substr(nFin - 16, 16);
  };
  const struct {
    std::vector<std::string> env;
    const char* szDate;
  } dates[] = {
      {{}, "2026-12-24 10:00"},  // the suite's own, in UTC
      {{"TZ=CET-1"}, "2026-12-24 11:00"},
      {{"SOURCE_DATE_EPOCH=1798763400", "TZ=EST5"}, "2026-12-31 19:30"},
      {{"SOURCE_DATE_EPOCH=0"}, "1970-01-01 00:00"},
      {{"SOURCE_DATE_EPOCH=253402300799"}, "9999-12-31 23:59"},
  };
  for (const auto& d : dates) EXPECT_EQ(d.szDate, Footer(d.env)) << testing::PrintToString(d.env);
  // Unset, or not a whole number of seconds in range: the clock, in UTC here.
  const auto Maintenant = [] {
    const std::time_t t = std::time(nullptr);
    char sz[32];
    std::strftime(sz, sizeof sz, "%Y-%m-%d %H:%M", std::gmtime(&t));
    return std::string(sz);
  };
  for (const char* szVar :
       {"SOURCE_DATE_EPOCH", "SOURCE_DATE_EPOCH=", "SOURCE_DATE_EPOCH=-1",
        "SOURCE_DATE_EPOCH=17981064OO", "SOURCE_DATE_EPOCH= 1798106400",
        "SOURCE_DATE_EPOCH=253402300800", "SOURCE_DATE_EPOCH=99999999999999999999"}) {
    const std::string szAvant = Maintenant();
    const std::string szDate = Footer({szVar});
    const std::string szApres = Maintenant();
    EXPECT_TRUE(szDate == szAvant || szDate == szApres)
        << szVar << ": " << szDate << ", the clock " << szAvant;
  }
}
#endif

// Only a first argument of exactly --html asks for the page; the base name is then the
// second argument, and later ones are ignored.
TEST(Html, CommandLine) {
  const std::string szParametres = "Param\x8atres incorrects.\nSyntaxe : norl fichier\n\n";
  const std::string szNom = "Nom de fichier incorrect.\nSyntaxe : norl fichier\n\n";
  const struct {
    std::vector<std::string> args;
    int nCode;
    std::string szErr;
    const char* szBase;  // base name the reports are written under; "" when none
    bool bPage;
  } cas[] = {
      {{"--html"}, 1, szParametres, "", false},
      {{"--html", ""}, 2, szNom, "", false},
      {{"--html", ".x"}, 2, szNom, "", false},
      {{"--html", "T"}, 0, "", "T", true},
      {{"--html", "T.1", "U", "--html"}, 0, "", "T", true},
      {{"T", "--html"}, 0, "", "T", false},
      {{"--HTML", "T"}, 0, "", "--HTML", false},
      {{"--html=T"}, 0, "", "--html=T", false},
  };
  for (const auto& c : cas) {
    const std::string szBase = c.szBase;
    RowStruct row{.szName = testing::PrintToString(c.args),
                  .args = c.args,
                  .files = {MAP_T1},
                  .nCode = c.nCode};
    if (c.nCode != 0) {
      row.szOut = "";
      row.szErr = c.szErr;
      row.reports = {NothingAt("T.lst")};
    } else {
      row.reports = {FileHolding(szBase + ".csv"),
                     c.bPage ? FileHolding(szBase + ".html") : NothingAt(szBase + ".html")};
    }
    const RunResult r = RunRow(row);
    if (c.nCode != 0) continue;
    SCOPED_TRACE(row.szName);
    EXPECT_EQ(c.bPage, r.szOut.find("Creation de [" + szBase + ".html] en cours...OK\n\n") !=
                           std::string::npos)
        << r.szOut;
  }
}

}  // namespace
}  // namespace norl::test
