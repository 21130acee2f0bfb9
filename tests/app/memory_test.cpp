// Exhausted memory, under an address-space limit: each allocation that can fail ends the run
// with its own message and exit code 3, and a report being written leaves nothing behind.
#include <gtest/gtest.h>

#if !defined(_WIN32)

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

// Runs norl T in szDir with its address space limited to nLimite bytes.
RunResult RunLimited(const std::string& szDir, long nLimite) {
  RunOptions o;
  o.args = {"T"};
  o.szDir = szDir;
  o.nAddressSpace = nLimite;
  return RunNorlBinary(o);
}

// The smallest limit, to a mebibyte, under which a run on a tiny tape goes through: what the
// program and its libraries take on this machine before the tape asks for anything.
long BaseLimit() {
  static const long nBase = [] {
    ScopedTempDir dir;
    WriteBytes(dir / "T.1", MakeListing({SeatLine(1988, 1), PageLine(10, 0, 1)}));
    long nBas = 1, nHaut = 1024;  // in MiB: nHaut always works, nBas never does
    while (nHaut - nBas > 1) {
      const long nMilieu = (nBas + nHaut) / 2;
      for (const char* szRapport : {"T.lst", "T.ver", "T.csv"})
        std::remove((dir / szRapport).c_str());
      (RunLimited(dir.szPath, nMilieu * MIO).nCode == 0 ? nHaut : nBas) = nMilieu;
    }
    return nHaut * MIO;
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

TEST_F(MemoryTest, SeatsExhaustMemoryWhileReading) {
  ScopedTempDir dir;
  std::vector<std::string> details;
  for (int nAnnee = 1987; nAnnee <= 1990; ++nAnnee)
    for (int nSiege = 0; nSiege <= 9999; ++nSiege) details.push_back(SeatLine(nAnnee, nSiege));
  WriteBytes(dir / "T.1", MakeListing(details));
  const RunResult r = RunLimited(dir.szPath, BaseLimit() + 4 * MIO);
  EXPECT_EQ(3, r.nCode);
  EXPECT_EQ("Erreur d'allocation m\x82moire (1)\n", r.szErr);
  EXPECT_EQ("Fichier [T.1] en cours...", r.szOut);
}

// Only the break records that show a substitution are kept: pages 10, 47, 12 over and over
// make one in every three lines, and 200,000 of them outgrow the limit.
TEST_F(MemoryTest, SubstitutionsExhaustMemoryWhileReading) {
  ScopedTempDir dir;
  std::vector<std::string> details{SeatLine(1989, 7)};
  const int pages[] = {10, 47, 12};
  for (int i = 0; i < 600000; ++i) details.push_back(PageLine(10, 0, pages[i % 3]));
  WriteBytes(dir / "T.1", MakeListing(details));
  const RunResult r = RunLimited(dir.szPath, BaseLimit() + 4 * MIO);
  EXPECT_EQ(3, r.nCode);
  EXPECT_EQ("Erreur m\x82moire...\n", r.szErr);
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
    SCOPED_TRACE(bAncien ? "old listing" : "no listing before");
    ScopedTempDir dir;
    WriteBytes(dir / "T.1", szListing);
    if (bAncien) WriteBytes(dir / "T.lst", "ancien\r\n");
    RunOptions o;
    o.args = {"T"};
    o.szDir = dir.szPath;
    o.szStdin = "o";
    o.nAddressSpace = BaseLimit() + 3 * MIO;
    const RunResult r = RunNorlBinary(o);
    EXPECT_EQ(3, r.nCode);
    EXPECT_EQ(
        "Erreur de r\x82"
        "allocation m\x82moire...\n",
        r.szErr);
    const std::string szFin =
        bAncien ? "Voulez-vous le remplacer (o/n) ?o\n" : "Creation de [T.lst] en cours...";
    EXPECT_EQ(r.szOut.rfind(szFin), r.szOut.size() - szFin.size());
    EXPECT_EQ(bAncien, Exists(dir / "T.lst"));
    if (bAncien) {
      EXPECT_EQ("ancien\r\n", ReadBytes(dir / "T.lst"));
    }
    std::size_t nEntrees = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.szPath))
      ++nEntrees;
    EXPECT_EQ(bAncien ? 2u : 1u, nEntrees);  // no temporary file left
  }
}

}  // namespace
}  // namespace norl::test

#else  // _WIN32

TEST(MemoryTest, ExhaustedMemoryEndsWithCodeThree) {
  GTEST_SKIP() << "needs an address-space limit (setrlimit) and fork";
}

#endif  // _WIN32
