// The journal of a collection, end to end: a collection of three tapes is audited, one thing
// is changed, and it is audited again. Each row says which tapes the second run reads, which
// reports it keeps or writes, and the rapports and etat it gives; every other column, every
// report written and the console are those of a fresh run over the changed collection.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"

namespace norl::test {
namespace {

namespace fs = std::filesystem;

bool HasStrace() { return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0; }

// The tapes: A, complete; T, two listings with work to do; Z, in a sub-folder.
std::string ListingA() {
  TapeStruct t;
  t.Seat(1988, 1);
  t.Pages(1, 3);
  return MakeListing(t.details, {.szId = "A001"});
}
std::string ListingT(int nSession, int nDerniere = 10) {
  TapeStruct t;
  t.Seat(1987, 12 + nSession);
  t.Pages(1, nDerniere);
  t.Page(5);
  return MakeListing(t.details, {.szId = "T002"});
}
std::string ListingZ() {
  TapeStruct t;
  SeatWithSubstitution(&t);
  return MakeListing(t.details, {.szId = "Z003"});
}

const std::vector<std::string> LISTINGS = {"col/A.1", "col/T.1", "col/T.2", "col/sub/Z.1"};

// Sets the times of szPath nSecondes from now.
void SetTimes(const std::string& szPath, int nSecondes) {
  timespec t[2];
  clock_gettime(CLOCK_REALTIME, &t[0]);
  t[0].tv_sec += nSecondes;
  t[1] = t[0];
  ASSERT_EQ(0, utimensat(AT_FDCWD, szPath.c_str(), t, AT_SYMLINK_NOFOLLOW)) << szPath;
}

// The collection, its listings an hour old: nothing of them is too close to a record's time.
void MakeCollection(const std::string& szDir) {
  fs::create_directories(szDir + "/col/sub");
  WriteBytes(szDir + "/col/A.1", ListingA());
  WriteBytes(szDir + "/col/T.1", ListingT(1));
  WriteBytes(szDir + "/col/T.2", ListingT(2));
  WriteBytes(szDir + "/col/sub/Z.1", ListingZ());
  for (const std::string& szNom : LISTINGS) SetTimes(szDir + "/" + szNom, -3600);
}

// One run in szDir, its listings' opens traced into szLog when one is named.
RunResult RunIn(const std::string& szDir, const std::vector<std::string>& args,
                const std::string& szLog = "") {
  RowStruct row{.args = args, .szLcAll = "C.UTF-8"};
  if (!szLog.empty()) row.wrapper = {"strace", "-f", "-qq", "-o", szLog, "-e", "trace=openat"};
  return RunNorlBinary(row, szDir);
}

// The tapes whose listings a traced run opened, by base name.
std::set<std::string> TapesRead(const std::string& szLog) {
  std::set<std::string> bandes;
  const std::regex ouvre(R"re(openat\(\d+, "([A-Z])\.\d+", O_RDONLY)re");
  std::istringstream lignes(ReadBytes(szLog));
  std::smatch m;
  for (std::string sz; std::getline(lignes, sz);)
    if (std::regex_search(sz, m, ouvre)) bandes.insert(m[1]);
  return bandes;
}

// Every file below szDir/col, by name.
std::map<std::string, std::string> Files(const std::string& szDir) {
  std::map<std::string, std::string> fichiers;
  for (const std::string& szNom : EntriesOf(szDir + "/col")) {
    const std::string szChemin = szDir + "/col/" + szNom;
    if (fs::is_symlink(szChemin))
      fichiers[szNom] = "-> " + fs::read_symlink(szChemin).string();
    else if (!fs::is_directory(szChemin))
      fichiers[szNom] = ReadBytes(szChemin);
  }
  return fichiers;
}

// The summary's rows by tape, each as its fields.
std::map<std::string, std::vector<std::string>> Rows(const std::string& szResume) {
  std::map<std::string, std::vector<std::string>> rows;
  std::istringstream lignes(szResume);
  std::string sz;
  std::getline(lignes, sz);  // the header
  while (std::getline(lignes, sz)) {
    if (!sz.empty() && sz.back() == '\r') sz.pop_back();
    std::vector<std::string> champs(1);
    for (const char c : sz) {
      if (c == ';')
        champs.emplace_back();
      else
        champs.back().push_back(c);
    }
    rows[champs[0]] = champs;
  }
  return rows;
}

// The words of the rapports column and the console for each of them.
const std::map<std::string, std::string> MOTS = {
    {"ecrits", "écrits"}, {"gardes", "gardés"}, {"perimes", "périmés"}, {"erreur", "en erreur"}};

// A console line of a tape, its last word put back to szMot.
std::string WithWord(std::string szLigne, const std::string& szMot) {
  return szLigne.substr(0, szLigne.rfind("rapports ") + 9) + MOTS.at(szMot);
}

// The journal a run over a collection of the one tape szBande (ListingA) writes, nRuns
// times over: a journal to damage.
std::string ReadJournalOf(const std::string& szBande, int nRuns) {
  ScopedTempDir dir;
  fs::create_directories(dir / "col");
  WriteBytes(dir / ("col/" + szBande + ".1"), ListingA());
  SetTimes(dir / ("col/" + szBande + ".1"), -3600);
  for (int i = 0; i < nRuns; ++i) {
    // Each run writes the tape's record again: its reports are deleted first.
    for (const char* szExt : {".lst", ".ver", ".csv"}) fs::remove(dir / ("col/" + szBande + szExt));
    RunIn(dir.szPath, {"--all", "col"});
  }
  return ReadBytes(dir / "col/norl-collection.journal");
}

struct ChangeStruct {
  const char* szNom;
  std::function<void(const std::string& szCol)> fChange;  // between the two runs
  std::set<std::string> lus;                              // the tapes the second run reads
  std::map<std::string, std::string> rapports{};          // by tape, when not gardes
  std::map<std::string, bool> ecrits{};                   // reports of T: written (true) or kept
  std::vector<std::string> second = {"--all", "col"};
  std::string szErr = "";
  std::vector<std::string> premier = {"--all", "-j", "1", "col"};
  std::function<void(const std::string& szCol)> fAvant{};  // before the first run
};

// What a row does: the two runs, the fresh run of reference, and the checks.
void RunChange(const ChangeStruct& c) {
  SCOPED_TRACE(c.szNom);
  ScopedTempDir dir, reference, trace;
  MakeCollection(dir.szPath);
  if (c.fAvant) c.fAvant(dir.szPath + "/col");
  const RunResult premier = RunIn(dir.szPath, c.premier);
  ASSERT_EQ(5, premier.nCode) << premier.szErr;
  c.fChange(dir.szPath + "/col");
  const std::map<std::string, std::string> avant = Files(dir.szPath);
  const RunResult second = RunIn(dir.szPath, c.second, trace / "strace");
  EXPECT_EQ(c.lus, TapesRead(trace / "strace")) << "the tapes read";
  EXPECT_EQ(c.szErr, second.szErr);
  // The reference: the changed collection's listings alone, audited afresh.
  fs::create_directories(reference.szPath + "/col/sub");
  for (const auto& [szNom, szOctets] : avant) {
    const std::string szExt = szNom.substr(szNom.rfind('.') + 1);
    if (szExt.size() == 1 && std::isdigit(static_cast<unsigned char>(szExt[0])))
      WriteBytes(reference.szPath + "/col/" + szNom, szOctets);
  }
  std::vector<std::string> args;
  for (const std::string& sz : c.second)
    if (sz != "--update") args.push_back(sz);
  const RunResult frais = RunIn(reference.szPath, args);
  // Rows and console: the reference's, but for rapports.
  const auto rows = Rows(ReadBytes(dir.szPath + "/col/norl-collection.csv"));
  const auto attendus = Rows(ReadBytes(reference.szPath + "/col/norl-collection.csv"));
  ASSERT_EQ(attendus.size(), rows.size());
  std::istringstream lignesVues(second.szOut), lignesFraiches(frais.szOut);
  for (const auto& [szBande, champs] : attendus) {
    SCOPED_TRACE(szBande);
    const std::string szBase = szBande.substr(szBande.rfind('/') + 1);
    const std::string szMot = c.rapports.contains(szBase) ? c.rapports.at(szBase) : "gardes";
    std::vector<std::string> attendu = champs;
    attendu[12] = szMot;
    EXPECT_EQ(attendu, rows.at(szBande));
    std::string szVue, szFraiche;
    std::getline(lignesVues, szVue);
    std::getline(lignesFraiches, szFraiche);
    EXPECT_EQ(WithWord(szFraiche, szMot), szVue);
  }
  EXPECT_EQ(frais.nCode, second.nCode);
  // T's reports: written ones as the reference writes them, kept ones as they stood.
  const std::map<std::string, std::string> apres = Files(dir.szPath),
                                           fraiches = Files(reference.szPath);
  for (const auto& [szExt, bEcrit] : c.ecrits) {
    SCOPED_TRACE("T." + szExt);
    const std::string szNom = "T." + szExt;
    EXPECT_EQ(bEcrit ? fraiches.at(szNom) : avant.at(szNom), apres.at(szNom));
  }
}

void Edit(const std::string& szPath, const std::string& szOctets) { WriteBytes(szPath, szOctets); }

// The bytes of szPath with their size and modification time put back as they were.
void ChangeHidden(const std::string& szPath) {
  const std::string szAvant = ReadBytes(szPath);
  struct stat st {};
  ASSERT_EQ(0, stat(szPath.c_str(), &st));
  std::string szApres = szAvant;
  const std::size_t n = szApres.find("0005.00");
  ASSERT_NE(std::string::npos, n);
  szApres.replace(n, 7, "0006.00");
  WriteBytes(szPath, szApres);
  const timespec t[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(0, utimensat(AT_FDCWD, szPath.c_str(), t, 0));
}

TEST(Journal, TableOfChanges) {
  if (!HasStrace()) GTEST_SKIP() << "strace is not installed";
  const std::map<std::string, bool> TOUS_GARDES = {{"lst", false}, {"ver", false}, {"csv", false}};
  const ChangeStruct rows[] = {
      {.szNom = "nothing changed", .fChange = [](const std::string&) {}, .lus = {}},
      {.szNom = "a listing changed, its size and time put back",
       .fChange = [](const std::string& sz) { ChangeHidden(sz + "/T.2"); },
       .lus = {"T"},
       .rapports = {{"T", "perimes"}},
       .ecrits = TOUS_GARDES},
      {.szNom = "a listing replaced by a file of the same size",
       .fChange =
           [](const std::string& sz) {
             std::string szOctets = ReadBytes(sz + "/T.2");
             szOctets.replace(szOctets.find("0005.00"), 7, "0007.00");
             WriteBytes(sz + "/nouveau", szOctets);
             fs::rename(sz + "/nouveau", sz + "/T.2");
             SetTimes(sz + "/T.2", -3600);
           },
       .lus = {"T"},
       .rapports = {{"T", "perimes"}},
       .ecrits = TOUS_GARDES},
      {.szNom = "a listing added",
       .fChange = [](const std::string& sz) { WriteBytes(sz + "/T.3", ListingT(3)); },
       .lus = {"T"},
       .rapports = {{"T", "perimes"}},
       .ecrits = TOUS_GARDES},
      {.szNom = "a listing removed",
       .fChange = [](const std::string& sz) { fs::remove(sz + "/T.2"); },
       .lus = {"T"},
       .rapports = {{"T", "perimes"}},
       .ecrits = TOUS_GARDES},
      {.szNom = "a report deleted",
       .fChange = [](const std::string& sz) { fs::remove(sz + "/T.ver"); },
       .lus = {"T"},
       .rapports = {{"T", "ecrits"}},
       .ecrits = {{"lst", false}, {"ver", true}, {"csv", false}}},
      {.szNom = "a report edited by hand",
       .fChange = [](const std::string& sz) { Edit(sz + "/T.csv", "mes notes\r\n"); },
       .lus = {"T"},
       .ecrits = TOUS_GARDES},
      {.szNom = "a report edited by hand, --update",
       .fChange = [](const std::string& sz) { Edit(sz + "/T.csv", "mes notes\r\n"); },
       .lus = {"T"},
       .ecrits = TOUS_GARDES,
       .second = {"--all", "--update", "col"}},
      {.szNom = "a report edited by hand, --replace",
       .fChange = [](const std::string& sz) { Edit(sz + "/T.csv", "mes notes\r\n"); },
       .lus = {"A", "T", "Z"},
       .rapports = {{"A", "ecrits"}, {"T", "ecrits"}, {"Z", "ecrits"}},
       .ecrits = {{"lst", true}, {"ver", true}, {"csv", true}},
       .second = {"--all", "--replace", "col"}},
      {.szNom = "a report replaced by a link",
       .fChange =
           [](const std::string& sz) {
             WriteBytes(sz + "/../ailleurs", "ailleurs\n");
             fs::remove(sz + "/T.lst");
             fs::create_symlink("../ailleurs", sz + "/T.lst");
           },
       .lus = {"T"},
       .ecrits = TOUS_GARDES},
      {.szNom = "a report replaced by a link, --replace",
       .fChange =
           [](const std::string& sz) {
             WriteBytes(sz + "/../ailleurs", "ailleurs\n");
             fs::remove(sz + "/T.lst");
             fs::create_symlink("../ailleurs", sz + "/T.lst");
           },
       .lus = {"A", "T", "Z"},
       .rapports = {{"A", "ecrits"}, {"T", "ecrits"}, {"Z", "ecrits"}},
       .ecrits = {{"lst", true}, {"ver", true}, {"csv", true}},
       .second = {"--all", "--replace", "col"}},
      {.szNom = "a listing rewritten within the journal's second",
       .fChange =
           [](const std::string& sz) {
             // Its time is the record's own: only its bytes can tell.
             struct stat st {};
             ASSERT_EQ(0, stat((sz + "/norl-collection.journal").c_str(), &st));
             std::string szOctets = ReadBytes(sz + "/T.1");
             WriteBytes(sz + "/T.1", szOctets.replace(szOctets.find("0005.00"), 7, "0008.00"));
             const timespec t[2] = {st.st_mtim, st.st_mtim};
             ASSERT_EQ(0, utimensat(AT_FDCWD, (sz + "/T.1").c_str(), t, 0));
           },
       .lus = {"T"},
       .rapports = {{"T", "perimes"}},
       .ecrits = TOUS_GARDES},
      {.szNom = "a listing written within the second of the first run, unchanged",
       .fChange = [](const std::string&) {},
       .lus = {"T"},
       .fAvant = [](const std::string& sz) { SetTimes(sz + "/T.2", 0); }},
      {.szNom = "the journal cut in the middle of its last record",
       .fChange =
           [](const std::string& sz) {
             const std::string szJournal = sz + "/norl-collection.journal";
             const std::string szOctets = ReadBytes(szJournal);
             WriteBytes(szJournal, szOctets.substr(0, szOctets.size() - 40));
           },
       .lus = {"Z"},
       .rapports = {{"Z", "ecrits"}}},
      {.szNom = "the journal replaced by a file of the user's",
       .fChange = [](const std::string& sz) { Edit(sz + "/norl-collection.journal", "notes\n"); },
       .lus = {"A", "T", "Z"},
       .rapports = {{"A", "ecrits"}, {"T", "ecrits"}, {"Z", "ecrits"}},
       .ecrits = TOUS_GARDES,
       .szErr = "Attention : journal [col/norl-collection.journal] ignoré : n'est pas un journal "
                "de norl\n"},
      {.szNom = "a journal of another version",
       .fChange =
           [](const std::string& sz) {
             Edit(sz + "/norl-collection.journal", "norl-journal 1 0.9.0 b867d3a02238f5eb\n");
           },
       .lus = {"A", "T", "Z"},
       .rapports = {{"A", "ecrits"}, {"T", "ecrits"}, {"Z", "ecrits"}},
       .ecrits = TOUS_GARDES,
       .szErr =
           "Attention : journal [col/norl-collection.journal] ignoré : écrit par norl 0.9.0\n"},
      {.szNom = "--html added",
       .fChange = [](const std::string&) {},
       .lus = {"A", "T", "Z"},
       .ecrits = {{"lst", false}, {"ver", false}, {"csv", false}, {"html", true}},
       .second = {"--all", "--html", "col"}},
      {.szNom = "a kept report older than a listing, without journal",
       .fChange =
           [](const std::string& sz) {
             fs::remove(sz + "/norl-collection.journal");
             SetTimes(sz + "/T.2", 60);
           },
       .lus = {"A", "T", "Z"},
       .rapports = {{"A", "ecrits"}, {"T", "perimes"}, {"Z", "ecrits"}},
       .ecrits = TOUS_GARDES},
  };
  for (const ChangeStruct& c : rows) RunChange(c);
}

// What stands at the journal's name before a run, and what the run makes of it: a journal to
// trust is kept and appended to; one damaged or of another version is said and replaced; a
// file of the user's, a folder or a link is said and kept, and no journal is written.
TEST(Journal, WhatStandsAtItsName) {
  const std::string szJournal = "col/norl-collection.journal";
  const std::string ENTETE = "norl-journal 1 " NORL_VERSION " ";
  const struct {
    const char* szNom;
    EntryStruct avant;
    std::string szErr;
    bool bGarde;  // the file stays as it was; otherwise a journal of this version stands
  } cas[] = {
      {"a file of the user's", FileAt(szJournal, "notes\n"),
       "Attention : journal [" + szJournal + "] ignoré : n'est pas un journal de norl\n", true},
      {"a folder", DirectoryAt(szJournal),
       "Attention : journal [" + szJournal + "] ignoré : n'est pas un journal de norl\n", true},
      {"a link", LinkAt(szJournal, "ailleurs"),
       "Attention : journal [" + szJournal + "] ignoré : n'est pas un journal de norl\n", true},
      {"a header that does not check", FileAt(szJournal, ENTETE + "0000000000000000\n"),
       "Attention : journal [" + szJournal + "] ignoré : endommagé\n", false},
      {"a record that is not the last does not check",
       FileAt(szJournal, ReadJournalOf("T", 1) +
                             "T =X 0 0 0 0 =a =b 0 0 0 0 0 0 0 0 0 0 "
                             "0123456789abcdef\n" +
                             ReadJournalOf("T", 2).substr(ReadJournalOf("T", 2).find('\n') + 1)),
       "Attention : journal [" + szJournal + "] ignoré : endommagé\n", false},
      {"another version", FileAt(szJournal, "norl-journal 1 0.9.0 b867d3a02238f5eb\n"),
       "Attention : journal [" + szJournal + "] ignoré : écrit par norl 0.9.0\n", false},
  };
  for (const auto& c : cas) {
    ScopedTempDir dir;
    RunRow({.szName = c.szNom,
            .args = {"--all", "col"},
            .files = {DirectoryAt("col"), FileAt("col/T.1", ListingA()), c.avant},
            .szLcAll = "C.UTF-8",
            .nCode = 0,
            .szErr = c.szErr,
            .reports = {FileHolding("col/T.lst")}},
           dir.szPath);
    if (c.bGarde) {
      if (c.avant.kind == ENTRY_FILE) {
        EXPECT_EQ(c.avant.szBytes, ReadBytes(dir / szJournal));
      }
      continue;
    }
    const std::string szApres = ReadBytes(dir / szJournal);
    EXPECT_TRUE(szApres.starts_with(ENTETE)) << c.szNom << ": " << szApres;
    EXPECT_NE(std::string::npos, szApres.find("\nT =T ")) << c.szNom << ": " << szApres;
  }
}

// A summary that would be written again byte for byte is left as it stands: a nightly run
// over a collection that did not change rewrites nothing.
TEST(Journal, UnchangedSummariesStay) {
  ScopedTempDir dir;
  MakeCollection(dir.szPath);
  const std::vector<std::string> args = {"--all", "--html", "--json", "col"};
  ASSERT_EQ(5, RunIn(dir.szPath, args).nCode);
  ASSERT_EQ(5, RunIn(dir.szPath, args).nCode);  // the reports kept now: gardes
  std::map<std::string, ino_t> avant;
  for (const char* szNom : {"csv", "html", "jsonl"}) {
    struct stat st {};
    ASSERT_EQ(0, stat((dir / ("col/norl-collection." + std::string(szNom))).c_str(), &st));
    avant[szNom] = st.st_ino;
  }
  ASSERT_EQ(5, RunIn(dir.szPath, args).nCode);
  for (const auto& [szNom, nInode] : avant) {
    struct stat st {};
    ASSERT_EQ(0, stat((dir / ("col/norl-collection." + szNom)).c_str(), &st));
    EXPECT_EQ(nInode, st.st_ino) << szNom << " was written again";
  }
}

// The journal stays bounded: once the records no tape needs (those of earlier audits, those of
// tapes gone) outnumber the others, it is written anew with one record a tape.
TEST(Journal, CompactedWhenDeadRecordsOutweighTheLive) {
  ScopedTempDir dir;
  MakeCollection(dir.szPath);
  const auto Records = [&] {
    std::istringstream lignes(ReadBytes(dir / "col/norl-collection.journal"));
    int n = 0;
    for (std::string sz; std::getline(lignes, sz);) n += sz.starts_with("T =") ? 1 : 0;
    return n;
  };
  const std::vector<std::string> args = {"--all", "--replace", "col"};
  ASSERT_EQ(5, RunIn(dir.szPath, args).nCode);
  EXPECT_EQ(3, Records());
  ASSERT_EQ(5, RunIn(dir.szPath, args).nCode);
  EXPECT_EQ(6, Records());  // as many dead as live
  ASSERT_EQ(5, RunIn(dir.szPath, args).nCode);
  EXPECT_EQ(3, Records());
  // A tape removed: its record goes at the next compaction.
  fs::remove(dir / "col/A.1");
  ASSERT_EQ(5, RunIn(dir.szPath, args).nCode);  // 3 + 2 records, 2 of them live
  EXPECT_EQ(2, Records());
}

// A second run over a folder whose journal another run holds stops before its first tape.
TEST(Journal, SecondRunStops) {
  ScopedTempDir dir;
  MakeCollection(dir.szPath);
  ASSERT_EQ(5, RunIn(dir.szPath, {"--all", "col"}).nCode);
  const std::map<std::string, std::string> avant = Files(dir.szPath);
  const int fd = open((dir / "col/norl-collection.journal").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, flock(fd, LOCK_EX));
  RunRow({.szName = "the journal locked",
          .args = {"--all", "--replace", "col"},
          .nCode = 1,
          .szOut = "",
          .szErr = "Le journal [col/norl-collection.journal] est utilis\x82 par une autre "
                   "ex\x82"
                   "cution\n"},
         dir.szPath);
  close(fd);
  EXPECT_EQ(avant, Files(dir.szPath));
}

// A run killed outright (SIGKILL at a sync, at ten points from the journal's making to the
// sixth tape), then run again: the second run audits only the tapes the journal does not
// hold, and its summary, page and console are those of a run never stopped, but for the
// tapes done before the stop, whose reports it keeps.
TEST(Journal, ResumedRunIsTheWholeRun) {
  if (!HasStrace()) GTEST_SKIP() << "strace is not installed";
  const auto Make = [](const std::string& szDir) {
    fs::create_directories(szDir + "/col");
    for (int k = 0; k < 6; ++k) {
      const std::string szNom = szDir + "/col/" + std::string(1, static_cast<char>('A' + k)) + ".1";
      WriteBytes(szNom, k % 2 == 0 ? ListingA() : ListingT(k));
      SetTimes(szNom, -3600);
    }
  };
  const std::vector<std::string> args = {"--all", "--html", "-j", "1", "col"};
  ScopedTempDir entier;
  Make(entier.szPath);
  const RunResult tout = RunIn(entier.szPath, args);
  ASSERT_EQ(5, tout.nCode);
  const auto Page = [](const std::string& szDir) {
    // The rapports cell is the only one a resumed run may give otherwise.
    return std::regex_replace(ReadBytes(szDir + "/col/norl-collection.html"),
                              std::regex("<td>(écrits|gardés)</td>"), "<td>R</td>");
  };
  for (const int nQuand : {1, 2, 3, 5, 6, 9, 12, 16, 21, 27}) {
    SCOPED_TRACE("SIGKILL at the sync " + std::to_string(nQuand));
    ScopedTempDir dir;
    Make(dir.szPath);
    RowStruct tue{.args = args,
                  .wrapper = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                              "inject=fsync:signal=SIGKILL:when=" + std::to_string(nQuand)}};
    EXPECT_EQ(SIGKILL, RunNorlBinary(tue, dir.szPath).nSignal);
    // The tapes done: those the journal holds.
    std::set<std::string> faites;
    std::istringstream lignes(ReadBytes(dir / "col/norl-collection.journal"));
    for (std::string sz; std::getline(lignes, sz);)
      if (sz.starts_with("T =")) faites.insert(sz.substr(3, sz.find(' ', 3) - 3));
    const RunResult repris = RunIn(dir.szPath, args);
    EXPECT_EQ(tout.nCode, repris.nCode);
    EXPECT_EQ("", repris.szErr);
    std::istringstream vues(repris.szOut), attendues(tout.szOut);
    for (std::string szVue, szAttendue; std::getline(attendues, szAttendue);) {
      std::getline(vues, szVue);
      const std::string szBande = szAttendue.substr(0, szAttendue.find(' '));
      EXPECT_EQ(faites.contains(szBande) ? WithWord(szAttendue, "gardes") : szAttendue, szVue);
    }
    auto attendu = Rows(ReadBytes(entier / "col/norl-collection.csv"));
    for (auto& [szBande, champs] : attendu)
      if (faites.contains(szBande)) champs[12] = "gardes";
    EXPECT_EQ(attendu, Rows(ReadBytes(dir / "col/norl-collection.csv")));
    EXPECT_EQ(Page(entier.szPath), Page(dir.szPath));
    for (int k = 0; k < 6; ++k)
      for (const char* szExt : {".lst", ".ver", ".csv"}) {
        const std::string szNom = "col/" + std::string(1, static_cast<char>('A' + k)) + szExt;
        EXPECT_EQ(ReadBytes(entier / szNom), ReadBytes(dir / szNom)) << szNom;
      }
  }
}

// Two sub-folders audited apart, on two machines say, then their parent: the parent's run
// reads no listing, and writes the summary of the whole, that of a run over the whole.
TEST(Journal, ShardsMakeTheWhole) {
  if (!HasStrace()) GTEST_SKIP() << "strace is not installed";
  const auto Make = [](const std::string& szDir) {
    MakeCollection(szDir);
    fs::create_directories(szDir + "/col/autre");
    WriteBytes(szDir + "/col/autre/B.1", ListingT(1));
    SetTimes(szDir + "/col/autre/B.1", -3600);
  };
  ScopedTempDir parts, entier, trace;
  Make(parts.szPath);
  Make(entier.szPath);
  // The tapes directly in col are audited by the whole run alone, in both.
  ASSERT_EQ(5, RunIn(parts.szPath, {"--all", "col/sub"}).nCode);
  ASSERT_EQ(5, RunIn(parts.szPath, {"--all", "col/autre"}).nCode);
  for (const char* szNom : {"col/A.1", "col/T.1", "col/T.2"}) fs::remove(parts / szNom);
  for (const char* szNom : {"col/A.1", "col/T.1", "col/T.2"}) fs::remove(entier / szNom);
  ASSERT_EQ(5, RunIn(entier.szPath, {"--all", "col"}).nCode);
  const RunResult second = RunIn(entier.szPath, {"--all", "col"});
  const RunResult tout = RunIn(parts.szPath, {"--all", "col"}, trace / "strace");
  EXPECT_EQ(std::set<std::string>{}, TapesRead(trace / "strace"));
  EXPECT_EQ(second.szOut, tout.szOut);
  EXPECT_EQ(ReadBytes(entier / "col/norl-collection.csv"),
            ReadBytes(parts / "col/norl-collection.csv"));
  EXPECT_EQ(5, tout.nCode);
}

// --dry-run says what a run would do with each tape, and why, then the closing line; it
// writes nothing at all, not even the journal.
TEST(Journal, DryRunSaysWhatARunWouldDo) {
  ScopedTempDir dir;
  MakeCollection(dir.szPath);
  ASSERT_EQ(5, RunIn(dir.szPath, {"--all", "col"}).nCode);
  // A a new tape beside A, a listing added to T, a report of Z deleted.
  WriteBytes(dir / "col/N.1", ListingA());
  WriteBytes(dir / "col/T.3", ListingT(3));
  fs::remove(dir / "col/sub/Z.csv");
  const std::map<std::string, std::string> avant = Files(dir.szPath);
  const std::string szFin =
      "Collection : 4 bandes, 1 complètes, 3 à revoir, 0 sans siège, 0 en erreur, 0 vérifiées ; "
      "résumé non écrit\n";
  const struct {
    std::vector<std::string> args;
    std::string szOut;
  } cas[] = {
      {{"--all", "--dry-run", "col"},
       "A : inchangée\nN : à auditer (nouvelle)\nT : à auditer (T.3 ajouté)\n"
       "sub/Z : à auditer (sub/Z.csv absent)\n" +
           szFin},
      {{"--all", "col", "-n", "--replace"},
       "A : à auditer (--replace)\nN : à auditer (--replace)\nT : à auditer (--replace)\n"
       "sub/Z : à auditer (--replace)\n" +
           std::regex_replace(szFin, std::regex("1 complètes, 3"), "0 complètes, 4")},
      {{"--all", "-n", "--html", "col"},
       "A : à auditer (options)\nN : à auditer (nouvelle)\nT : à auditer (T.3 ajouté)\n"
       "sub/Z : à auditer (sub/Z.csv absent)\n" +
           std::regex_replace(szFin, std::regex("1 complètes, 3"), "0 complètes, 4")},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunResult r = RunIn(dir.szPath, c.args);
    EXPECT_EQ(0, r.nCode);
    EXPECT_EQ(c.szOut, r.szOut);
    EXPECT_EQ("", r.szErr);
    EXPECT_EQ(avant, Files(dir.szPath));
  }
  // A stale report norl wrote: what --update writes again.
  ASSERT_EQ(5, RunIn(dir.szPath, {"--all", "col"}).nCode);
  const RunResult r = RunIn(dir.szPath, {"--all", "--update", "-n", "col"});
  EXPECT_NE(std::string::npos, r.szOut.find("T : à auditer (T.lst périmé)\n")) << r.szOut;
  EXPECT_NE(std::string::npos, r.szOut.find("A : inchangée\n")) << r.szOut;
}

}  // namespace
}  // namespace norl::test

#endif  // !_WIN32
