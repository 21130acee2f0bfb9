// Every fuzz input kept in the tree, the seed corpus and the inputs that once made norl fail,
// replayed through the norl binary with the page map: each must end with exit code 0 and
// leave the three reports and the page whole, as the fuzz target demands of every input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_tape.h"
#include "support/support.h"

namespace norl::test {
namespace {

// The replay must cut an input into listings exactly as the fuzz target does.
TEST(Fuzz, InputSplitsAtSeparatorLines) {
  struct CasStruct {
    std::string szInput;
    bool bUtf8;
    std::vector<std::string_view> listings;
  };
  std::string szNeuf = "0";  // nine separators: the last two stay in the eighth listing
  for (int i = 0; i < 9; ++i) szNeuf += std::to_string(i) + "@@norl-session@@\n";
  const CasStruct cas[] = {
      {"", false, {}},
      {"0", false, {""}},
      {"1a\nb", true, {"a\nb"}},
      {"2a@@norl-session@@\nb\n", false, {"a", "b\n"}},
      {"0@@norl-session@@\n", false, {"", ""}},
      {"0a@@norl-session@@b", false, {"a@@norl-session@@b"}},  // no line feed: no separator
      {szNeuf,
       false,
       {"0", "1", "2", "3", "4", "5", "6", "7@@norl-session@@\n8@@norl-session@@\n"}},
  };
  for (const CasStruct& c : cas) {
    SCOPED_TRACE(c.szInput);
    const FuzzTapeStruct tape = SplitFuzzInput(c.szInput);
    EXPECT_EQ(c.bUtf8, tape.bUtf8);
    EXPECT_EQ(c.listings, tape.listings);
  }
}

// The seeds' first bytes read their listings the ways the corpus is made for: the digits
// of the old seeds the tool's own way, mapped with the widest vector search; other bytes
// each vector search, which the processor may lack (then the widest it has is taken).
TEST(Fuzz, FirstByteChoosesTheWayOfReading) {
  struct CasStruct {
    char c;
    bool bProjection;
    RechercheEnum nRecherche;
    std::size_t nBloc;
    bool bUtf8, bHtml;
  };
  const std::size_t nOutil = LectureStruct{}.nBloc;
  const RechercheEnum nMeilleure = BestSearch();
  const auto Ou = [&](RechercheEnum n) { return CanSearch(n) ? n : nMeilleure; };
  const CasStruct cas[] = {
      {'0', true, nMeilleure, nOutil, false, true},
      {'1', true, nMeilleure, nOutil, true, true},
      {'9', true, nMeilleure, nOutil, true, false},
      {'2', true, RECHERCHE_PORTABLE, nOutil, false, true},
      {'4', false, nMeilleure, FUZZ_PETIT_BLOC, false, true},
      {'6', false, RECHERCHE_PORTABLE, FUZZ_PETIT_BLOC, false, true},
      {'D', false, Ou(RECHERCHE_AVX512), nOutil, false, true},
      {'F', false, RECHERCHE_PORTABLE, nOutil, false, true},
      {' ', true, Ou(RECHERCHE_AVX2), nOutil, false, true},
      {'\x10', true, Ou(RECHERCHE_SSE2), nOutil, false, true},
  };
  for (const CasStruct& c : cas) {
    SCOPED_TRACE(c.c);
    const FuzzTapeStruct tape = SplitFuzzInput(std::string(1, c.c));
    EXPECT_EQ(c.bProjection, tape.lecture.bProjection);
    EXPECT_EQ(c.nRecherche, tape.lecture.nRecherche);
    EXPECT_EQ(c.nBloc, tape.lecture.nBloc);
    EXPECT_EQ(c.bUtf8, tape.bUtf8);
    EXPECT_EQ(c.bHtml, tape.bHtml);
  }
}

// The shape checks must see a broken report, or the fuzz target would pass anything.
TEST(Fuzz, ShapeChecksRejectBrokenReports) {
  const std::string szRow = "|" + std::string(75, ' ') + "|\r\n";
  const std::string szBande = "| Bande : X      1 Ko     1 session(s)              ID : B |\r\n";
  const std::string szPage = std::string(29, ' ') + "Page 1" + std::string(34, ' ') + "\r\n\f";
  const std::pair<std::string, bool> tables[] = {
      {"", true},
      {szRow + szBande + szRow + szPage, true},
      {szRow + szPage + szRow + szPage, true},            // a second page after the form feed
      {szRow + szBande + szRow + szPage + szRow, false},  // rows after the last footer
      {szRow + "|" + std::string(74, ' ') + "|\r\n" + szPage, false},  // a row of 76
      {szRow + szBande + szRow, false},                                // no footer
  };
  for (const auto& [szReport, bOk] : tables) {
    SCOPED_TRACE(szReport);
    EXPECT_EQ(bOk, IsTableReport(szReport));
  }
  const std::pair<std::string, bool> csvs[] = {
      {"", true},
      {"B042;1988;42;1 a 20;;;11 -> 0047.00;\r\n", true},
      {";;1988;42;1;;;;\r\n", true},  // an identifier that holds a semicolon
      {"B042;1988;42;1 a 20;;;\r\n", false},
      {"B042;1988;42;1 a 20;;;;", false},
      {"B042;1988;42;1 a 20;;;;x\r\n", false},
  };
  for (const auto& [szReport, bOk] : csvs) {
    SCOPED_TRACE(szReport);
    EXPECT_EQ(bOk, IsCsvReport(szReport));
  }
  const std::string szDebut = "<!DOCTYPE html>\n<html>", szFin = "</html>\n";
  const std::pair<std::string, bool> pages[] = {
      {szDebut + "<tbody>é</tbody>" + szFin, true},
      {szDebut + "<tbody class=r>☺</tbody><tbody></tbody>" + szFin, true},
      {"", false},
      {szDebut + "<tbody>" + szFin, false},              // a seat's group left open
      {szDebut + "\r\n" + szFin, false},                 // a carriage return
      {szDebut + "\x01" + szFin, false},                 // a control byte
      {szDebut + "\x82" + szFin, false},                 // code page 437, not UTF-8
      {szDebut + "\xc3" + szFin, false},                 // a character cut short
      {szDebut + "<tbody></tbody>" + "</html>", false},  // no final line feed
  };
  for (const auto& [szPage, bOk] : pages) {
    SCOPED_TRACE(szPage);
    EXPECT_EQ(bOk, IsPageMap(szPage));
  }
}

// The kept inputs sit next to this file, in corpus/ and regressions/.
std::vector<std::filesystem::path> KeptInputs() {
  const std::filesystem::path dossier = std::filesystem::path(__FILE__).parent_path();
  std::vector<std::filesystem::path> fichiers;
  for (const char* szSous : {"corpus", "regressions"}) {
    std::error_code ec;
    for (const auto& entree : std::filesystem::directory_iterator(dossier / szSous, ec))
      if (entree.is_regular_file()) fichiers.push_back(entree.path());
  }
  std::sort(fichiers.begin(), fichiers.end());
  return fichiers;
}

TEST(Fuzz, KeptInputsRunClean) {
  const std::vector<std::filesystem::path> fichiers = KeptInputs();
  ASSERT_FALSE(fichiers.empty()) << "no kept input next to " << __FILE__;
  for (const auto& fichier : fichiers) {
    SCOPED_TRACE(fichier.string());
    const std::string szInput = ReadBytes(fichier.string());
    const FuzzTapeStruct tape = SplitFuzzInput(szInput);
    RowStruct row{
        .szName = fichier.filename().string(),
        .args = tape.bHtml ? std::vector<std::string>{"--html", "TAPE"}
                           : std::vector<std::string>{"TAPE"},
        .szLcAll = tape.bUtf8 ? "C.UTF-8" : "C",
        .reports = {FileHolding("TAPE.lst"), FileHolding("TAPE.ver"), FileHolding("TAPE.csv"),
                    tape.bHtml ? FileHolding("TAPE.html") : NothingAt("TAPE.html")}};
    for (std::size_t n = 0; n < tape.listings.size(); ++n)
      row.files.push_back(FileAt("TAPE." + std::to_string(n + 1), tape.listings[n]));
    ScopedTempDir dir;
    RunRow(row, dir.szPath);
    EXPECT_TRUE(IsTableReport(ReadBytes(dir / "TAPE.lst")));
    EXPECT_TRUE(IsTableReport(ReadBytes(dir / "TAPE.ver")));
    EXPECT_TRUE(IsCsvReport(ReadBytes(dir / "TAPE.csv")));
    if (tape.bHtml) {
      EXPECT_TRUE(IsPageMap(ReadBytes(dir / "TAPE.html")));
    }
  }
}

}  // namespace
}  // namespace norl::test
