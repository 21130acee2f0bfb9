// Exhausted memory, under an address-space limit: each allocation that can fail ends the run
// with its own message and exit code 3, and a report being written leaves nothing behind.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

#if defined(__SANITIZE_ADDRESS__)
#define NORL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORL_ASAN 1
#endif
#endif

namespace norl::test {
namespace {

constexpr long MIO = 1024 * 1024;

// The smallest limit, to 64 KiB, under which a run on a tiny tape goes through: what the
// program and its libraries take on this machine before the tape asks for anything. A
// coarser step would give the rows below up to as much more room as the step, whatever their
// own margins say.
long BaseLimit() {
  static const long nBase = [] {
    constexpr long PAS = 64 * 1024;
    ScopedTempDir dir;
    WriteBytes(dir / "T.1", MakeListing({SeatLine(1988, 1), PageLine(10, 0, 1)}));
    long nBas = 1, nHaut = 1024 * MIO / PAS;  // in steps: nHaut always works, nBas never does
    while (nHaut - nBas > 1) {
      const long nMilieu = (nBas + nHaut) / 2;
      for (const char* szRapport : {"T.lst", "T.ver", "T.csv"})
        std::remove((dir / szRapport).c_str());
      const RowStruct essai{.nAddressSpace = nMilieu * PAS};
      (RunNorlBinary(essai, dir.szPath).nCode == 0 ? nHaut : nBas) = nMilieu;
    }
    return nHaut * PAS;
  }();
  return nBase;
}

class MemoryTest : public testing::Test {
 protected:
  void SetUp() override {
#if defined(NORL_ASAN)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  }
};

// Each list that grows while the listings are read has its own message.
TEST_F(MemoryTest, ReadingExhaustsMemory) {
  std::vector<std::string> sieges;
  for (int nAnnee = 1987; nAnnee <= 1990; ++nAnnee)
    for (int nSiege = 0; nSiege <= 9999; ++nSiege) sieges.push_back(SeatLine(nAnnee, nSiege));
  // Only the break records that show a substitution are kept: pages 10, 47, 12 over and
  // over make one in every three lines, and 200,000 of them outgrow the limit.
  std::vector<std::string> ruptures{SeatLine(1989, 7)};
  const int pages[] = {10, 47, 12};
  for (int i = 0; i < 600000; ++i) ruptures.push_back(PageLine(10, 0, pages[i % 3]));
  const RowStruct rows[] = {
      {.szName = "seats",
       .files = {FileAt("T.1", MakeListing(sieges))},
       .nAddressSpace = BaseLimit() + 4 * MIO,
       .nCode = 3,
       .szOut = "Fichier [T.1] en cours...",
       .szErr = "Erreur d'allocation m\x82moire (1)\n"},
      {.szName = "break records",
       .files = {FileAt("T.1", MakeListing(ruptures))},
       .nAddressSpace = BaseLimit() + 4 * MIO,
       .nCode = 3,
       .szErr = "Erreur m\x82moire...\n"},
  };
  for (const RowStruct& row : rows) RunRow(row);
}

// Seats read cheaply but analysed dearly: two seats take turns, one page line each, so the
// sequence never breaks, and each ends up with every other page, a run record per page. Memory
// runs out while the listing is being written: no piece of it is left, and whatever stood at
// its name stays as it was.
TEST_F(MemoryTest, AnalysisExhaustsMemoryAndLeavesNoPartialListing) {
  std::vector<std::string> details{SeatLine(1987, 0), PageLine(9, 0, 1)};
  for (int nPaire = 0; nPaire < 128; ++nPaire)
    for (int nPage = 1; nPage < 2100; ++nPage) {
      details.push_back(SeatLine(1987, 2 * nPaire + 2 - nPage % 2));
      details.push_back(PageLine(10, 0, nPage));
    }
  const std::string szListing = MakeListing(details);
  for (const bool bAncien : {false, true}) {
    ScopedTempDir dir;
    std::vector<EntryStruct> avant{FileAt("T.1", szListing)};
    if (bAncien) avant.push_back(FileAt("T.lst", "ancien\r\n"));
    const RunResult r =
        RunRow({.szName = bAncien ? "old listing" : "no listing before",
                .files = avant,
                .szStdin = "o",
                .nAddressSpace = BaseLimit() + 3 * MIO,
                .nCode = 3,
                .szErr = "Erreur de r\x82"
                         "allocation m\x82moire...\n",
                .reports = {bAncien ? FileAt("T.lst", "ancien\r\n") : NothingAt("T.lst")},
                .entries = bAncien ? std::vector<std::string>{"T.1", "T.lst"}  // no temporary file
                                   : std::vector<std::string>{"T.1"}},
               dir.szPath);
    SCOPED_TRACE(bAncien ? "old listing" : "no listing before");
    const std::string szFin =
        bAncien ? "Voulez-vous le remplacer (o/n) ?o\n" : "Creation de [T.lst] en cours...";
    EXPECT_EQ(r.szOut.rfind(szFin), r.szOut.size() - szFin.size());
  }
}

// The same for a collection, whose threads and their stacks take room of their own.
long CollectionBaseLimit() {
  static const long nBase = [] {
    ScopedTempDir dir;
    std::filesystem::create_directory(dir / "col");
    WriteBytes(dir / "col/T.1", MakeListing({SeatLine(1988, 1), PageLine(10, 0, 1)}));
    long nBas = 1, nHaut = 1024;
    while (nHaut - nBas > 1) {
      const long nMilieu = (nBas + nHaut) / 2;
      const RowStruct essai{.args = {"--all", "--replace", "-j", "1", "col"},
                            .nAddressSpace = nMilieu * MIO};
      (RunNorlBinary(essai, dir.szPath).nCode == 0 ? nHaut : nBas) = nMilieu;
    }
    return nHaut * MIO;
  }();
  return nBase;
}

// Exhausted memory in one tape ends the whole run: the tapes done keep their reports, the
// old reports of the tape stay, and no summary is written.
TEST_F(MemoryTest, CollectionEndsAtExhaustedMemory) {
  std::vector<std::string> sieges;
  for (int nAnnee = 1987; nAnnee <= 1990; ++nAnnee)
    for (int nSiege = 0; nSiege <= 9999; ++nSiege) sieges.push_back(SeatLine(nAnnee, nSiege));
  RunRow({.szName = "collection",
          .args = {"--all", "--replace", "-j", "1", "col"},
          .files = {DirectoryAt("col"), FileAt("col/A.1", ListingOfSeatWithSubstitution()),
                    FileAt("col/T.1", MakeListing(sieges)), FileAt("col/T.lst", "ancien\r\n")},
          .nAddressSpace = CollectionBaseLimit() + 4 * MIO,
          .nCode = 3,
          .szErr = "Erreur d'allocation m\x82moire (1)\n",
          .reports = {FileAt("col/T.lst", "ancien\r\n")},
          .entries = std::vector<std::string>{"col", "col/A.1", "col/A.csv", "col/A.lst",
                                              "col/A.ver", "col/T.1", "col/T.lst"}});
}

}  // namespace
}  // namespace norl::test

#else  // _WIN32

TEST(MemoryTest, ExhaustedMemoryEndsWithCodeThree) {
  GTEST_SKIP() << "needs an address-space limit (setrlimit) and fork";
}

#endif  // _WIN32
