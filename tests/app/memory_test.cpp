// Exhausted memory, under an address-space limit: each allocation that can fail ends the run
// with its own message and exit code 3, and a report being written leaves nothing behind.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sanitizer.h"
#include "support/support.h"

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
    if (SOUS_ASAN)
      GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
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

// Exhausted memory in a tape that runs alone ends the whole run: the tapes done keep their
// reports, the old reports of the tape stay, and no summary is written. With another thread,
// the tape is audited again alone first, and runs out again: its message comes once.
TEST_F(MemoryTest, CollectionEndsAtExhaustedMemory) {
  std::vector<std::string> sieges;
  for (int nAnnee = 1987; nAnnee <= 1990; ++nAnnee)
    for (int nSiege = 0; nSiege <= 9999; ++nSiege) sieges.push_back(SeatLine(nAnnee, nSiege));
  for (const char* szTravaux : {"1", "2"}) {
    RunRow({.szName = std::string("-j ") + szTravaux,
            .args = {"--all", "--replace", "-j", szTravaux, "col"},
            .files = {DirectoryAt("col"), FileAt("col/A.1", ListingOfSeatWithSubstitution()),
                      FileAt("col/T.1", MakeListing(sieges)), FileAt("col/T.lst", "ancien\r\n")},
            .nAddressSpace = CollectionBaseLimit() + 4 * MIO,
            .nCode = 3,
            .szErr = "Erreur d'allocation m\x82moire (1)\n",
            .reports = {FileAt("col/T.lst", "ancien\r\n")},
            .entries =
                std::vector<std::string>{"col", "col/A.1", "col/A.csv", "col/A.lst", "col/A.ver",
                                         "col/T.1", "col/T.lst", "col/norl-collection.journal"}});
  }
}

// ---- Collections under a batch system's limit --------------------------------------------

// A tape of nSieges seats in each of the years given, of 20 pages each, every third with page
// 47 in place of 11, and one page past the last in each year: every report has rows and every
// tape a warning, so that a message or a report given twice would show.
std::string BatchListing(const std::vector<int>& annees, int nSieges, int nDecalage) {
  TapeStruct t;
  for (const int nAnnee : annees) {
    for (int n = 0; n < nSieges; ++n) {
      t.Seat(nAnnee, 7 * n + nDecalage);
      for (int nPage = 1; nPage <= 20; ++nPage) t.Page(nPage == 11 && n % 3 == 0 ? 47 : nPage);
    }
    t.Page(2100);
  }
  return MakeListing(t.details);
}

// Seats in every year, whose tables take some 28 MB: a tape that needs room of its own.
std::string FourYearListing(int nDecalage) {
  return BatchListing({1987, 1988, 1989, 1990}, 50, nDecalage);
}

// A collection of tapes T100, T101... in the folder col of each directory given.
void PutCollection(const std::vector<std::string>& listings,
                   const std::vector<const ScopedTempDir*>& dossiers) {
  for (const ScopedTempDir* pDir : dossiers) {
    std::filesystem::create_directory(*pDir / "col");
    for (std::size_t k = 0; k < listings.size(); ++k)
      WriteBytes(*pDir / ("col/T" + std::to_string(100 + k) + ".1"), listings[k]);
  }
}

// The least address space, to a mebibyte, under which `norl [--html] col/T100` goes through
// on the tape szListing, as a run of its own.
long LimitAloneOf(const std::string& szListing, bool bHtml) {
  ScopedTempDir une;
  PutCollection({szListing}, {&une});
  std::vector<std::string> args{"col/T100"};
  if (bHtml) args.insert(args.begin(), "--html");
  long nBas = 1, nHaut = 1024;
  while (nHaut - nBas > 1) {
    const long nMilieu = (nBas + nHaut) / 2;
    for (const char* szExt : {".lst", ".ver", ".csv", ".html"})
      std::remove((une / (std::string("col/T100") + szExt)).c_str());
    const RowStruct essai{.args = args, .nAddressSpace = nMilieu * MIO};
    (RunNorlBinary(essai, une.szPath).nCode == 0 ? nHaut : nBas) = nMilieu;
  }
  EXPECT_LT(nHaut, 1024) << "the tape fails under any limit";
  return nHaut * MIO;
}

// The run in szDir shows what the reference run showed, and leaves the same names with the
// same bytes: no temporary file, no message or report given twice.
void ExpectSameRun(const RunResult& r, const RunResult& ref, const std::string& szDir,
                   const std::string& szRef) {
  EXPECT_EQ(ref.nCode, r.nCode) << r.szErr.substr(0, 2000);
  EXPECT_EQ(ref.szOut, r.szOut);
  EXPECT_EQ(ref.szErr, r.szErr);
  const std::vector<std::string> noms = EntriesOf(szDir);
  ASSERT_EQ(EntriesOf(szRef), noms);
  for (const std::string& szNom : noms) {
    if (std::filesystem::is_directory(szDir + "/" + szNom)) continue;
    // The journal records when and in which order the tapes ended: it differs between any
    // two runs, limited or not.
    if (szNom.ends_with(".journal")) continue;
    EXPECT_EQ(ReadBytes(szRef + "/" + szNom), ReadBytes(szDir + "/" + szNom)) << szNom;
  }
}

// Under ulimit -v 256 MB, a collection of tapes that each run alone in 20 MB goes through as
// the same run without a limit does, with as many threads as processors or as tapes. And
// under a limit that leaves a tape little more than the room it takes alone, sixteen threads
// still leave it that room: their stacks are small, where the system's 8 MiB stacks would
// fail it even once the others have ended.
TEST_F(MemoryTest, CollectionRunsUnderAnAddressSpaceLimit) {
  std::vector<std::string> listings;
  for (int k = 0; k < 24; ++k) listings.push_back(BatchListing({1988}, 300, k));
  EXPECT_LE(LimitAloneOf(listings[0], false), 20 * MIO) << "one tape alone needs more";
  std::vector<std::string> melange(listings.begin(), listings.begin() + 15);
  melange.push_back(FourYearListing(0));
  const long nSeule = LimitAloneOf(melange.back(), false);
  const struct {
    const char* szNom;
    const std::vector<std::string>& listings;
    std::vector<std::string> args;
    long nLimite;
  } cas[] = {
      {"256 MB, -j as the processors", listings, {"--all", "col"}, 256 * MIO},
      {"256 MB, -j 24", listings, {"--all", "-j", "24", "col"}, 256 * MIO},
      {"one tape's room and 8 MB, -j 16", melange, {"--all", "-j", "16", "col"}, nSeule + 8 * MIO},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.szNom);
    ScopedTempDir ref, dir;
    PutCollection(c.listings, {&ref, &dir});
    const RunResult rRef = RunNorlBinary({.args = {"--all", "-j", "1", "col"}}, ref.szPath);
    ASSERT_EQ(5, rRef.nCode) << rRef.szErr.substr(0, 2000);
    const RunResult r = RunNorlBinary({.args = c.args, .nAddressSpace = c.nLimite}, dir.szPath);
    ExpectSameRun(r, rRef, dir.szPath, ref.szPath);
  }
}

// Tapes that each run alone within the limit, but not two at once: a tape whose audit runs out
// of memory beside another is audited again alone, once the others end, and the run is the
// run without a limit, its first attempt leaving no message, temporary file or report.
TEST_F(MemoryTest, TapeOutOfMemoryBesideOthersIsAuditedAgainAlone) {
  std::vector<std::string> listings;
  for (int k = 0; k < 4; ++k) listings.push_back(FourYearListing(k));
  const long nSeule = LimitAloneOf(listings[0], true);
  ASSERT_GT(nSeule - BaseLimit(), 16 * MIO) << "a tape alone needs too little";
  for (const bool bRemplacer : {false, true}) {
    SCOPED_TRACE(bRemplacer ? "--replace, old reports in place" : "no report before");
    std::vector<std::string> args{"--all", "--html", "-j", "4", "col"};
    if (bRemplacer) args.insert(args.begin() + 1, "--replace");
    ScopedTempDir ref, dir;
    PutCollection(listings, {&ref, &dir});
    if (bRemplacer)
      for (const ScopedTempDir* pDir : {&ref, &dir})
        for (std::size_t k = 0; k < listings.size(); ++k)
          for (const char* szExt : {".lst", ".ver", ".csv", ".html"})
            WriteBytes(*pDir / ("col/T" + std::to_string(100 + k) + szExt), "ancien\r\n");
    std::vector<std::string> argsRef = args;
    argsRef[argsRef.size() - 2] = "1";
    const RunResult rRef = RunNorlBinary({.args = argsRef}, ref.szPath);
    ASSERT_EQ(5, rRef.nCode) << rRef.szErr.substr(0, 2000);
    const RunResult r =
        RunNorlBinary({.args = args, .nAddressSpace = nSeule + 8 * MIO}, dir.szPath);
    ExpectSameRun(r, rRef, dir.szPath, ref.szPath);
  }
}

}  // namespace
}  // namespace norl::test

#else  // _WIN32

TEST(MemoryTest, ExhaustedMemoryEndsWithCodeThree) {
  GTEST_SKIP() << "needs an address-space limit (setrlimit) and fork";
}

#endif  // _WIN32
