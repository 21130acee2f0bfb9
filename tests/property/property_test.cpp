// Property tests on generated tapes: norl runs on a few hundred tapes from the listing
// generator, and its reports are checked against the generator's truth where the tape has
// one, and against the report layouts on every tape, damaged ones included.
//
// On every tape the run ends with exit code 0 and writes its three reports; the listing and
// the control sheet are read page by page (header, rows, footer, form feed) and every row is
// taken apart cell by cell; each row of the listing, written the export's way, is the
// matching line of BASE.csv; and the sheet lists the seats in report order. On clean and
// realistic tapes the header shows the truth's label, size, sessions and identifier, BASE.csv
// is the truth's export line for line, and BASE.ver lists exactly the truth's seats.
//
// A failing tape is named by the norl_gen command line that makes it again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gen/gen.h"
#include "support/support.h"

namespace norl::gen {
namespace {

constexpr std::string_view BASE = "T";
constexpr std::size_t LARGEUR = 77;  // a table line, without its CR LF

// The fixed lines of a paginated report, in code page 437 without their CR LF.
struct TableFormStruct {
  std::string szTop;      // first line of a page
  std::string szHead[3];  // the lines under the tape line: rule, column heads, rule
  std::string szRowRule;  // between two rows of a page; empty when rows follow each other
  std::string szBottom;   // first line of the footer
  std::size_t nRowsPerPage;
};

std::string Cp437(std::string_view szUtf8) { return norl::test::Cp437Dos(szUtf8); }

const TableFormStruct& ListingForm() {
  static const TableFormStruct form = {
      Cp437("┌───────────────────────────────────────────────────────────────────────────┐"),
      {Cp437("├───────┬───────┬─────────────┬─────────────┬─────────────┬─────────────────┤"),
       Cp437("| Année | Siège |  Présentes  | Manquantes  | Anomalies   | Substitutions   |"),
       Cp437("├───────┼───────┼─────────────┼─────────────┼─────────────┼─────────────────┤")},
      "",
      Cp437("└───────┴───────┴─────────────┴─────────────┴─────────────┴─────────────────┘"),
      50};
  return form;
}

const TableFormStruct& SheetForm() {
  static const TableFormStruct form = {
      Cp437("┌───────────────────────────────────────────────────────────────────────────┐"),
      {Cp437("├───────────┬───┬────────────────────┬────────────────────┬─────────────────┤"),
       Cp437("|   Siège   |Ver|  Nombre de pages   | Pages à retraiter  |    ID bande     |"),
       Cp437("├───────────┼───┼────────────────────┼────────────────────┼─────────────────┤")},
      Cp437("├───────────┼───┼────────────────────┼────────────────────┼─────────────────┤"),
      Cp437("└───────────┴───┴────────────────────┴────────────────────┴─────────────────┘"),
      25};
  return form;
}

std::string PageNumberLine(std::size_t nPage) {
  return std::string(29, ' ') + "Page " + std::to_string(nPage) + std::string(34, ' ');
}

// The part of the tape line that follows the size: it holds the session count and leads to
// the identifier.
std::string SessionsPart(int nSessions) {
  char sz[64];
  std::snprintf(sz, sizeof sz, " Ko    %2d session(s)              ID : ", nSessions);
  return sz;
}

std::string BandeLine(const TruthStruct& truth) {
  char sz[160];
  std::snprintf(sz, sizeof sz, "| Bande : %s%7lld", truth.szLabel.c_str(), truth.nSize);
  return sz + SessionsPart(truth.nSessions) + truth.szId + " |";
}

// Takes the next line of a report, without its CR LF; false when no CR LF ends it.
bool TakeLine(std::string_view* pReste, std::string_view* pLigne) {
  const std::size_t nFin = pReste->find("\r\n");
  if (nFin == std::string_view::npos) return false;
  *pLigne = pReste->substr(0, nFin);
  pReste->remove_prefix(nFin + 2);
  return pLigne->find('\n') == std::string_view::npos;
}

// A paginated report taken apart: the tape line of every page header and every row.
struct TableStruct {
  std::vector<std::string> bandes;
  std::vector<std::string> rows;
};

// Reads a report page by page: the five header lines, one to nRowsPerPage rows (with the
// row rule between two of them on the sheet), the footer rule, the footer's page number
// line, then a form feed followed by the next page's header or the end of the file. Every
// page but the last is full, and every row is 77 characters. The tape line is only taken
// here: a damaged tape may give it a short label or identifier. Returns what breaks the
// layout, or "" when it holds.
std::string ReadTable(std::string_view szReste, const TableFormStruct& form, TableStruct* pTable) {
  std::size_t nPage = 0, nRowsLast = form.nRowsPerPage;
  while (!szReste.empty()) {
    ++nPage;
    const std::string szOu = "page " + std::to_string(nPage) + ": ";
    if (nRowsLast != form.nRowsPerPage)
      return szOu + "the page before holds " + std::to_string(nRowsLast) + " rows";
    std::string_view szLigne;
    if (!TakeLine(&szReste, &szLigne) || szLigne != form.szTop) return szOu + "no header";
    if (!TakeLine(&szReste, &szLigne) || !szLigne.starts_with("| Bande : ") ||
        !szLigne.ends_with(" |"))
      return szOu + "no tape line";
    pTable->bandes.emplace_back(szLigne);
    for (const std::string& szHead : form.szHead)
      if (!TakeLine(&szReste, &szLigne) || szLigne != szHead) return szOu + "bad header line";
    std::size_t nRows = 0;
    for (;;) {
      if (!TakeLine(&szReste, &szLigne)) return szOu + "a line without CR LF";
      if (szLigne == form.szBottom) break;
      if (nRows > 0 && !form.szRowRule.empty()) {
        if (szLigne != form.szRowRule) return szOu + "no rule between rows";
        if (!TakeLine(&szReste, &szLigne)) return szOu + "a line without CR LF";
      }
      if (szLigne.size() != LARGEUR)
        return szOu + "a row of " + std::to_string(szLigne.size()) + " characters";
      if (++nRows > form.nRowsPerPage) return szOu + "too many rows";
      pTable->rows.emplace_back(szLigne);
    }
    if (nRows == 0) return szOu + "no row";
    if (!TakeLine(&szReste, &szLigne) || szLigne != PageNumberLine(nPage))
      return szOu + "bad page number line";
    if (!szReste.starts_with('\f')) return szOu + "no form feed after the footer";
    szReste.remove_prefix(1);
    nRowsLast = nRows;
  }
  return "";
}

// A number written as "%4d" (or "%04d" when bZeros) and its value; false when the text is
// not the way that format writes any number.
bool ReadWidth4(std::string_view sz, bool bZeros, int* pValue) {
  int n = 0;
  if (std::sscanf(std::string(sz).c_str(), "%d", &n) != 1) return false;
  char szEcrit[16];
  std::snprintf(szEcrit, sizeof szEcrit, bZeros ? "%04d" : "%4d", n);
  *pValue = n;
  return sz == szEcrit;
}

// A range cell of the listing ("| %4d à %4d ", "| %4d        " or empty) as its export
// field; false when the cell has another shape.
bool RangeCellToCsv(std::string_view szCell, std::string* pCsv) {
  if (szCell == "|             ") {
    *pCsv += ";";
    return true;
  }
  int nMin = 0, nMax = 0;
  if (!szCell.starts_with("| ") || !ReadWidth4(szCell.substr(2, 4), false, &nMin) || nMin < 0)
    return false;
  if (szCell.substr(6) == "        ") {
    *pCsv += std::to_string(nMin) + ";";
    return true;
  }
  if (szCell.substr(6, 3) != " \x85 " || !szCell.ends_with(' ') ||
      !ReadWidth4(szCell.substr(9, 4), false, &nMax) || nMax <= nMin)
    return false;
  *pCsv += std::to_string(nMin) + " a " + std::to_string(nMax) + ";";
  return true;
}

// The substitution cell ("| %4d -> XXXXXXX " or empty) as its export field.
bool SubstCellToCsv(std::string_view szCell, std::string* pCsv) {
  if (szCell == "|                 ") {
    *pCsv += ";";
    return true;
  }
  int nPage = 0;
  if (!szCell.starts_with("| ") || !ReadWidth4(szCell.substr(2, 4), false, &nPage) || nPage < 1 ||
      nPage > 2099 || szCell.substr(6, 4) != " -> " || !szCell.ends_with(' '))
    return false;
  *pCsv += std::to_string(nPage) + " -> " + std::string(szCell.substr(10, 7)) + ";";
  return true;
}

// Turns the listing's rows into the export lines they stand for; a row that does not name
// its seat carries on with the seat above it. Returns the first row that has a bad shape.
std::string ListingRowsToCsv(const std::vector<std::string>& rows, std::string_view szId,
                             std::vector<std::pair<int, int>>* pSeats,
                             std::vector<std::string>* pCsv) {
  for (const std::string& szRow : rows) {
    const std::string_view sz = szRow;
    const std::string szBad = "listing row <" + szRow + ">";
    if (sz.substr(0, 16) != "|       |       ") {
      int nYear = 0, nSiege = 0;
      if (sz.substr(0, 3) != "|  " || sz.substr(7, 4) != " |  " || sz[15] != ' ' ||
          !ReadWidth4(sz.substr(3, 4), true, &nYear) ||
          !ReadWidth4(sz.substr(11, 4), true, &nSiege) || nYear < 1987 || nYear > 1990)
        return szBad;
      pSeats->push_back({nYear, nSiege});
    } else if (pSeats->empty()) {
      return szBad + " names no seat";
    }
    std::string szCsv = std::string(szId) + ";" + std::to_string(pSeats->back().first) + ";" +
                        std::to_string(pSeats->back().second) + ";";
    if (!RangeCellToCsv(sz.substr(16, 14), &szCsv) || !RangeCellToCsv(sz.substr(30, 14), &szCsv) ||
        !RangeCellToCsv(sz.substr(44, 14), &szCsv) || !SubstCellToCsv(sz.substr(58, 18), &szCsv) ||
        sz[76] != '|')
      return szBad;
    pCsv->push_back(szCsv);
  }
  return "";
}

// The seats of the sheet's rows, "| YYYY\SSSS |" and four blank cells.
std::string SheetRowsToSeats(const std::vector<std::string>& rows,
                             std::vector<std::pair<int, int>>* pSeats) {
  constexpr std::string_view BLANCS =
      " |   |                    |                    |                 |";
  for (const std::string& szRow : rows) {
    const std::string_view sz = szRow;
    int nYear = 0, nSiege = 0;
    if (!sz.starts_with("| ") || sz[6] != '\\' || sz.substr(11) != BLANCS ||
        !ReadWidth4(sz.substr(2, 4), true, &nYear) || !ReadWidth4(sz.substr(7, 4), true, &nSiege) ||
        nYear < 1987 || nYear > 1990)
      return "sheet row <" + szRow + ">";
    pSeats->push_back({nYear, nSiege});
  }
  return "";
}

// The lines of the export, each checked for its seven fields: identifier (at most 4
// characters, semicolons possible), year, seat, three range fields and the substitution,
// each closed by a semicolon. The identifier and the substitution's file text may hold
// semicolons of their own, so the pattern takes the line as a whole.
std::string ReadCsv(std::string_view szReste, std::vector<std::string>* pLines) {
  static const std::regex LIGNE(
      R"(^[\s\S]{0,4};(198[789]|1990);-?[0-9]{1,4};)"
      R"(([0-9]{1,4}( a [0-9]{1,4})?)?;([0-9]{1,4}( a [0-9]{1,4})?)?;([0-9]{1,4}( a [0-9]{1,4})?)?;)"
      R"(([0-9]{1,4} -> [\s\S]{7})?;$)");
  std::string_view szLigne;
  while (!szReste.empty()) {
    if (!TakeLine(&szReste, &szLigne) || szLigne.find('\r') != std::string_view::npos)
      return "BASE.csv: a line without CR LF";
    pLines->emplace_back(szLigne);
    if (!std::regex_match(pLines->back(), LIGNE)) return "BASE.csv: line <" + pLines->back() + ">";
  }
  return "";
}

// The identifier as the tape line shows it: between the session count and the closing bar.
// False when the line does not show nSessions.
bool ReadIdOfBandeLine(const std::string& szBande, int nSessions, std::string* pszId) {
  const std::string szAvant = SessionsPart(nSessions);
  const std::size_t n = szBande.rfind(szAvant);
  if (n == std::string::npos) return false;
  *pszId = szBande.substr(n + szAvant.size(), szBande.size() - 2 - n - szAvant.size());
  return true;
}

std::string CommandLine(const GenOptionsStruct& opt) {
  std::string sz = std::string("norl_gen --profile ") + ProfileName(opt.nProfile) + " --seed " +
                   std::to_string(opt.nSeed) + " --sessions " + std::to_string(opt.nSessions) +
                   " --seats " + std::to_string(opt.nSeats) + " --pages " +
                   std::to_string(opt.nPages);
  if (opt.bReselect) sz += " --reselect";
  if (opt.bBreaks) sz += " --breaks";
  return sz + " --base " + std::string(BASE);
}

// Makes one tape, runs norl on it and checks its reports; failures go to the current test.
void CheckTape(const GenOptionsStruct& opt) {
  std::map<std::string, std::string> files;
  TruthStruct truth;
  std::string szErr;
  ASSERT_TRUE(MakeTape(opt, &files, &truth, &szErr)) << szErr;
  norl::test::RowStruct row{.szName = "generated tape", .args = {std::string(BASE)}};
  for (const auto& [szName, szBytes] : files)
    row.files.push_back(norl::test::FileAt(szName, szBytes));
  for (const char* szExt : {".lst", ".ver", ".csv"})
    row.reports.push_back(norl::test::FileHolding(std::string(BASE) + szExt));
  const norl::test::ScopedTempDir dir;
  const norl::test::RunResult r = norl::test::RunRow(row, dir.szPath);
  ASSERT_TRUE(r.bAsExpected);
  for (const char* szExt : {".lst", ".ver", ".csv"}) {
    const std::string szReport = std::string(BASE) + szExt;
    EXPECT_NE(std::string::npos, r.szOut.find("Creation de [" + szReport + "] en cours...OK\n\n"))
        << r.szOut;
  }

  TableStruct listing, sheet;
  ASSERT_EQ("", ReadTable(norl::test::ReadBytes(dir / "T.lst"), ListingForm(), &listing))
      << "BASE.lst";
  ASSERT_EQ("", ReadTable(norl::test::ReadBytes(dir / "T.ver"), SheetForm(), &sheet)) << "BASE.ver";
  std::vector<std::string> csv;
  ASSERT_EQ("", ReadCsv(norl::test::ReadBytes(dir / "T.csv"), &csv));

  // Both reports print one tape line, the same on every page.
  std::vector<std::string> bandes = listing.bandes;
  bandes.insert(bandes.end(), sheet.bandes.begin(), sheet.bandes.end());
  for (const std::string& szBande : bandes) ASSERT_EQ(bandes[0], szBande);
  std::string szId;
  if (!bandes.empty()) {
    ASSERT_TRUE(ReadIdOfBandeLine(bandes[0], truth.nSessions, &szId))
        << bandes[0] << " does not show " << truth.nSessions << " sessions";
  }

  // The export holds the listing's rows, in the same order; the listing names each seat with
  // records once, in the sheet's order, and the sheet's seats are sorted.
  std::vector<std::pair<int, int>> listingSeats, sheetSeats;
  std::vector<std::string> listingCsv;
  ASSERT_EQ("", ListingRowsToCsv(listing.rows, szId, &listingSeats, &listingCsv));
  ASSERT_EQ("", SheetRowsToSeats(sheet.rows, &sheetSeats));
  EXPECT_EQ(listingCsv, csv);
  for (std::size_t i = 1; i < sheetSeats.size(); ++i)
    ASSERT_LT(sheetSeats[i - 1], sheetSeats[i]) << "sheet row " << i;
  std::size_t nSheet = 0;
  for (const auto& seat : listingSeats) {
    while (nSheet < sheetSeats.size() && sheetSeats[nSheet] != seat) ++nSheet;
    ASSERT_LT(nSheet, sheetSeats.size()) << "listing seat " << seat.first << "\\" << seat.second;
  }

  if (!truth.bFull) return;
  for (const std::string& szBande : bandes) ASSERT_EQ(BandeLine(truth), szBande);
  EXPECT_EQ(truth.seats, sheetSeats);
  EXPECT_EQ(truth.csv, csv);
  const std::string szFin = std::string("Bande trait\x82") + "e : " + truth.szId + "\n\n";
  EXPECT_TRUE(r.szOut.ends_with(szFin)) << r.szOut;
  // Clean listings give no warning. Realistic ones warn about their page numbers (written
  // with spaces, or wrong beyond the page table), never about a page line outside any seat.
  if (opt.nProfile == ProfileKind::kClean) {
    EXPECT_EQ("", r.szErr);
  }
  for (const char* szWarning : {"pas de siege defini...\n", "Erreur de lecture ["})
    EXPECT_EQ(std::string::npos, r.szErr.find(szWarning)) << r.szErr;
}

// One kind of tape: generator options, made with seeds 1 to nTapes.
struct MixStruct {
  ProfileKind nProfile;
  int nSessions, nSeats, nPages;
  bool bReselect, bBreaks;
  int nTapes;
};

// Checks every tape of the mixes and stops at the first one that fails.
void CheckMixes(std::initializer_list<MixStruct> mixes) {
  for (const MixStruct& mix : mixes) {
    for (int nSeed = 1; nSeed <= mix.nTapes; ++nSeed) {
      GenOptionsStruct opt;
      opt.nProfile = mix.nProfile;
      opt.nSeed = static_cast<std::uint64_t>(nSeed);
      opt.nSessions = mix.nSessions;
      opt.nSeats = mix.nSeats;
      opt.nPages = mix.nPages;
      opt.bReselect = mix.bReselect;
      opt.bBreaks = mix.bBreaks;
      opt.szBase = std::string(BASE);
      SCOPED_TRACE(CommandLine(opt));
      CheckTape(opt);
      if (testing::Test::HasFailure()) return;
    }
  }
}

constexpr ProfileKind CLEAN = ProfileKind::kClean;
constexpr ProfileKind REALISTIC = ProfileKind::kRealistic;
constexpr ProfileKind DAMAGED = ProfileKind::kDamaged;

TEST(Property, CleanTapesMatchTheirTruth) {
  CheckMixes({
      // {profile, sessions, seats per year, pages, reselect, breaks, tapes}
      {CLEAN, 1, 3, 40, false, false, 30},
      {CLEAN, 3, 5, 30, false, false, 20},
      {CLEAN, 2, 4, 30, true, false, 20},
      {CLEAN, 2, 4, 30, false, true, 20},
      {CLEAN, 1, 2, 2000, false, false, 5},  // seats that reach the end of the page table
  });
}

TEST(Property, RealisticTapesMatchTheirTruth) {
  CheckMixes({
      {REALISTIC, 1, 4, 40, false, false, 30},
      {REALISTIC, 3, 5, 50, false, false, 30},
      {REALISTIC, 5, 3, 30, false, false, 20},
  });
}

TEST(Property, ReselectedAndBrokenTapesMatchTheirTruth) {
  CheckMixes({
      {REALISTIC, 3, 4, 40, true, false, 30},
      {REALISTIC, 2, 4, 40, false, true, 30},
      {REALISTIC, 4, 3, 40, true, true, 20},
  });
}

// Many seats fill many pages of the sheet, and long seats many rows of the listing, so that
// rows cross page boundaries everywhere.
TEST(Property, LargeTapesMatchTheirTruth) {
  CheckMixes({
      {CLEAN, 1, 150, 3, false, false, 4},
      {REALISTIC, 2, 120, 4, false, false, 6},
      {REALISTIC, 2, 60, 6, true, true, 4},
      {REALISTIC, 1, 2, 1500, false, false, 6},
  });
}

TEST(Property, DamagedTapesGiveWholeReports) {
  CheckMixes({
      {DAMAGED, 3, 5, 40, false, false, 40},
      {DAMAGED, 1, 4, 30, false, false, 20},
      {DAMAGED, 5, 3, 30, false, false, 20},
  });
}

TEST(Property, DamagedReselectedAndBrokenTapesGiveWholeReports) {
  CheckMixes({
      {DAMAGED, 3, 4, 40, true, false, 25},
      {DAMAGED, 3, 4, 40, false, true, 25},
      {DAMAGED, 2, 60, 4, true, true, 10},
  });
}

}  // namespace
}  // namespace norl::gen
