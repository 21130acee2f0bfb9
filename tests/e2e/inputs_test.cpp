// Inputs at the edges of size: a listing that is one huge line, and a tape with every seat
// number of every year. norl must read them to the end and write whole reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/dosread.h"
#include "files/recherche.h"
#include "support/support.h"

namespace norl::test {
namespace {

// Bytes of a paginated report of nRows rows, nParPage a page: each page has its 5 header
// lines, its rows (with a rule between each two on the control sheet), the bottom rule, the
// page number line (68 characters and the number) and a form feed. Table lines are 77
// characters; every line ends in CR LF.
std::size_t ReportSize(std::size_t nRows, std::size_t nParPage, bool bRegles) {
  std::size_t nTaille = 0;
  for (std::size_t nPage = 1; nRows > 0; ++nPage) {
    const std::size_t n = std::min(nRows, nParPage);
    const std::size_t nLignes = 5 + n + (bRegles ? n - 1 : 0) + 1;
    nTaille += nLignes * 79 + 68 + std::to_string(nPage).size() + 2 + 1;
    nRows -= n;
  }
  return nTaille;
}

// 100 MB without a line feed: the reader hands it out as lines of 511 characters, so it is a
// leading line and pages of 69 such lines, none of which is a usable detail line (column 14
// holds an 'x', and no colon stands in columns 4 to 19).
TEST(Inputs, OneLineOfHundredMegabytes) {
  // Line 12 of each page held 'x's where the size goes: no digits, no size, so even the
  // control sheet is empty.
  RunRow({.szName = "100 MB line",
          .files = {FileAt("T.1", std::string(100'000'000, 'x'))},
          .szErr = "",
          .reports = {FileAt("T.lst", ""), FileAt("T.csv", ""), FileAt("T.ver", "")}});
}

// Every seat number, -999 to 9999, in each of the four years, each with one page: the
// control sheet lists them all in order, and the listing has a row for each.
TEST(Inputs, EverySeatOfEveryYear) {
  ScopedTempDir dir;
  std::vector<std::string> details;
  // Read in descending order, so the listing has to sort every year.
  for (int nAnnee = 1990; nAnnee >= 1987; --nAnnee)
    for (int nSiege = 9999; nSiege >= -999; --nSiege) {
      char sz[32];
      std::snprintf(sz, sizeof sz, "Siege     : %04d\\%04d", nAnnee, nSiege);
      details.push_back(sz);
      details.push_back(PageLine(10, 0, 1));
    }
  std::string szCsv;
  for (int nAnnee = 1987; nAnnee <= 1990; ++nAnnee)
    for (int nSiege = -999; nSiege <= 9999; ++nSiege)
      szCsv += "B042;" + std::to_string(nAnnee) + ";" + std::to_string(nSiege) + ";1;;;;\r\n";
  RunRow({.szName = "every seat",
          .files = {FileAt("T.1", MakeListing(details))},
          .szErr = "",
          .reports = {FileAt("T.csv", szCsv), FileHolding("T.ver", {"| 1990\\9999 |"})}},
         dir.szPath);

  // 43,996 seats, one row each on both paginated reports.
  const std::string szVer = ReadBytes(dir / "T.ver");
  EXPECT_EQ(ReportSize(43996, 25, true), szVer.size());
  EXPECT_EQ(0u, szVer.find("| 1987\\-999 |", 5 * 79) - 5 * 79);
  EXPECT_EQ(ReportSize(43996, 50, false), ReadBytes(dir / "T.lst").size());
}

#if !defined(_WIN32)
// NORL_SIMD forces the line search for the tests and the benchmarks: one the processor
// lacks, or a name that is no search, is refused with a note, and the widest search the
// processor has reads the tape; the run is the same either way.
TEST(Inputs, NorlSimdForcesTheSearchOrIsRefused) {
  const std::string szMeilleure(SearchName(BestSearch()));
  std::string szAbsente;  // a search this build or processor cannot run: there is always one
  for (int i = 0; i < NB_RECHERCHES && szAbsente.empty(); ++i)
    if (!CanSearch(static_cast<RechercheEnum>(i)))
      szAbsente = SearchName(static_cast<RechercheEnum>(i));
  ASSERT_FALSE(szAbsente.empty());
  const std::string szSortie =
      "Fichier [T.1] en cours...OK\nFichier [T.2] en cours...fin\n\n"
      "Creation de [T.lst] en cours...OK\n\nCreation de [T.ver] en cours...OK\n\n"
      "Creation de [T.csv] en cours...OK\n\nBande trait\x82"
      "e : B042\n\n";
  const struct {
    std::string szValeur, szErr;
  } cas[] = {
      {"portable", ""},
      {"", ""},
      {"sse4", "NORL_SIMD=sse4 : recherche inconnue, " + szMeilleure + " prise\n"},
      {szAbsente,
       "NORL_SIMD=" + szAbsente + " : ce processeur ne l'a pas, " + szMeilleure + " prise\n"},
  };
  for (const auto& c : cas)
    RunRow({.szName = "NORL_SIMD=" + c.szValeur,
            .files = {FileAt("T.1", ListingOfSeatWithSubstitution())},
            .wrapper = {"env", "NORL_SIMD=" + c.szValeur},
            .szOut = szSortie,
            .szErr = c.szErr,
            .reports = {FileAt("T.csv", std::string(SEAT_WITH_SUBSTITUTION_CSV))}});
}

// A listing read in blocks that ends before the size it had when it was opened lost its end
// under the reader, as a mapped one that shrinks does: the read failed. strace makes the run
// read it in blocks (its mapping fails) and its second read find the end of the file (a
// truncate from another process between two reads); the lines read before still count.
TEST(Inputs, BlockReadListingThatShrinksEndsWithAReadError) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is not installed";
  // Several blocks' worth of lines, all at the same time of day.
  std::vector<std::string> details;
  for (int nSiege = 42; nSiege <= 46; ++nSiege) {
    details.push_back(SeatLine(1988, nSiege));
    for (int nPage = 1; nPage <= 2000; ++nPage) details.push_back(PageLine(10, 0, nPage));
  }
  const std::string szListing = MakeListing(details);
  ASSERT_GT(szListing.size(), 3u * LectureStruct{}.nBloc);
  const auto Strace = [](std::string szInject) {
    return std::vector<std::string>{
        "strace", "--quiet=path-resolution",  "-f", "-o",    "/dev/null", "-P", "T.1",
        "-e",     "inject=mmap:error=ENODEV", "-e", szInject};
  };
  const std::string szSortie =
      "Fichier [T.1] en cours...OK\nFichier [T.2] en cours...fin\n\n"
      "Creation de [T.lst] en cours...OK\n\nCreation de [T.ver] en cours...OK\n\n"
      "Creation de [T.csv] en cours...OK\n\nBande trait\x82"
      "e : B042\n\n";
  const RowStruct rows[] = {
      {.szName = "read in blocks to its end",
       .files = {FileAt("T.1", szListing)},
       .wrapper = Strace("inject=read:retval=0:when=100"),
       .szOut = szSortie,
       .szErr = "",
       .reports = {FileHolding(
           "T.csv", {"B042;1988;42;1 a 2000;;;;\r\n", "B042;1988;46;1 a 2000;;;;\r\n"})}},
      {.szName = "its second read finds its end",
       .files = {FileAt("T.1", szListing)},
       .wrapper = Strace("inject=read:retval=0:when=2"),
       .nCode = 4,
       .szOut = szSortie,
       .szErr = "Erreur de lecture [T.1] : Input/output error\n",
       .reports = {FileHolding("T.csv", {"B042;1988;42;1 a 2000;;;;\r\n"}, {"B042;1988;46;"})}},
  };
  for (const RowStruct& row : rows) RunRow(row);
}
#endif

}  // namespace
}  // namespace norl::test
