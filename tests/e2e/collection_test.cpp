// norl --all end to end: collections of small tapes in a temporary directory, the walk, the
// console, the summary and the exit code compared byte for byte with what is worked out here
// by hand; the tapes' reports with those of a run of each tape on its own.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gen/gen.h"
#include "support/support.h"
#include "text/cp437.h"

namespace norl::test {
namespace {

// Console text, written here in UTF-8, as the locale shows it: code page 437 bytes under
// LC_ALL=C (and always on Windows, whose console the run switches to it), UTF-8 otherwise.
std::string Console(std::string_view szUtf8, std::string_view szLcAll) {
#if !defined(_WIN32)
  if (szLcAll != "C") return std::string(szUtf8);
#else
  (void)szLcAll;
#endif
  std::string sz = Cp437Dos(szUtf8);
  std::erase(sz, '\r');
  return sz;
}

const std::vector<std::string> LOCALES = {"C", "C.UTF-8"};

const std::string ENTETE =
    "\xEF\xBB\xBF"
    "bande;libelle;identifiant;taille_ko;sessions;sieges;sieges_a_revoir;sieges_manquants;"
    "pages_manquantes;sieges_anomalies;sieges_substitutions;avertissements;rapports;etat\r\n";

// The summary with these rows, each given without its CR LF.
std::string Summary(const std::vector<std::string>& rows) {
  std::string sz = ENTETE;
  for (const std::string& r : rows) sz += r + "\r\n";
  return sz;
}

// The closing line of a run whose summary is col/norl-collection.csv: the tapes complete, to
// look at again, without seat, in error, and those whose bytes were read to decide.
std::string Closing(int nC, int nR, int nV, int nE, int nH = 0) {
  return "Collection : " + std::to_string(nC + nR + nV + nE) + " bandes, " + std::to_string(nC) +
         " complètes, " + std::to_string(nR) + " à revoir, " + std::to_string(nV) +
         " sans siège, " + std::to_string(nE) + " en erreur, " + std::to_string(nH) +
         " vérifiées ; résumé [col/norl-collection.csv]\n";
}

const std::string SYNTAXE =
    "Syntaxe : norl --all [--replace | --update] [--html] [--json] [-n] [-j N] dossier\n\n";

// Everything a run left, by name: the console and the bytes of every file.
std::map<std::string, std::string> Everything(const RunResult& r, const std::string& szDir) {
  std::map<std::string, std::string> tout{{"(stdout)", r.szOut}, {"(stderr)", r.szErr}};
  for (const std::string& szNom : EntriesOf(szDir)) {
    const std::string szChemin = szDir + "/" + szNom;
    tout[szNom] = std::filesystem::is_directory(szChemin) ? "(folder)" : ReadBytes(szChemin);
  }
  return tout;
}

// One seat, 1988\0001, pages 1 to 3: nothing to look at again.
std::string CompleteListing(const ListingOptions& o = {}) {
  TapeStruct t;
  t.Seat(1988, 1);
  t.Pages(1, 3);
  return MakeListing(t.details, o);
}

// ---- A tape with each kind of work -----------------------------------------------------

// The line of 1989\0003 whose number field is not four digits: an Attention.
const std::string LIGNE_ATTENTION = PageLine(9, 30, "   3.00");

// Seats in reading order; every seat is new when it is met, so each seat's first page line
// follows no other and breaks nothing.
std::string WorkListing() {
  TapeStruct t;
  t.Page(1);                 // before any seat: "pas de siege defini..."
  SeatWithSubstitution(&t);  // 1988\0042: 47 stands in for 11; a substitution
  t.Seat(1987, 12);          // 5 twice, 11 to 14 missing: 4 missing pages and an anomaly
  t.Pages(1, 10);
  t.Page(5);
  t.Pages(15, 20);
  t.Seat(1987, 300);  // no page: a seat all the same, with nothing to look at
  t.Seat(1990, 1);    // page 0 alone: an anomaly and no Manquantes cell
  t.Page(0);
  t.Seat(1989, 3);  // 1 to 3 (3 written "   3"), then 2100, which has no counter
  t.Pages(1, 2);
  t.details.push_back(LIGNE_ATTENTION);
  t.Page(2100);
  t.Seat(1989, 7);  // 3 and 4: pages 1 and 2 missing, 2 missing pages
  t.Pages(3, 4);
  return MakeListing(t.details);
}

// Its export, worked out from its seats.
const std::string WORK_CSV =
    "B042;1987;12;1 a 10;11 a 14;5;;\r\n"
    "B042;1987;12;15 a 20;;;;\r\n"
    "B042;1988;42;1 a 20;;;11 -> 0047.00;\r\n"
    "B042;1989;3;1 a 3;;;;\r\n"
    "B042;1989;7;;1 a 2;;;\r\n"
    "B042;1989;7;3 a 4;;;;\r\n"
    "B042;1990;1;;;0;;\r\n";

// The walk takes the regular files B.1 below the folder, and nothing else: a B.2 without its
// B.1, a name of more than 8 characters before .1 (8 is a tape, 9 is not), an empty name
// before .1, a name with a dot in it, a link, a folder named like a tape.
TEST(Collection, WalkConsoleAndSummary) {
  // 6 seats; 4 to look at again (1988\0042, 1987\0012, 1990\0001, 1989\0007); 2 with missing
  // pages, 6 pages in all; 2 with anomalies; 1 with a substitution; 3 warnings.
  const std::string szLigneB = "B;BANDE-ESSAI-001;B042;1234;1;6;4;2;6;2;1;3;ecrits;a_revoir";
  // A label of code page 437 bytes with ';', '"' and a control byte, in UTF-8 and quoted.
  const std::string szLigneC = "C;\"ÉTÉ;\"\"87\"\"☺\";C003;1234;1;1;0;0;0;0;0;0;ecrits;complet";
  const std::vector<EntryStruct> files = {
    DirectoryAt("col"),
    FileAt("col/A.1", MakeListing({})),  // a listing without seats
    FileAt("col/B.1", WorkListing()),
    FileAt("col/C.1", CompleteListing({.szLabel = "\x90T\x90;\"87\"\x01", .szId = "C003"})),
    FileAt("col/D.2", CompleteListing()),
    FileAt("col/VERYLONGNAME.1", CompleteListing()),
    FileAt("col/12345678.1", CompleteListing()),
    FileAt("col/123456789.1", CompleteListing()),
    FileAt("col/.1", CompleteListing()),
    FileAt("col/G.H.1", CompleteListing()),
    FileAt("col/..1", CompleteListing()),
    DirectoryAt("col/F.1"),
    DirectoryAt("col/x"),
    DirectoryAt("col/x/y"),
    FileAt("col/x/y/E.1", CompleteListing()),
    FileAt("col/x/notes.txt", "notes\n"),
#if !defined(_WIN32)
    LinkAt("col/L.1", "C.1"),
    LinkAt("col/z", "x"),  // a link to a folder is not walked
#endif
  };
  const std::string szOut =
      "12345678 : B042, 1 sièges, 0 à revoir, rapports écrits\n"
      "A : B042, 0 sièges, 0 à revoir, aucun rapport\n"
      "B : B042, 6 sièges, 4 à revoir, rapports écrits\n"
      "C : C003, 1 sièges, 0 à revoir, rapports écrits\n"
      "x/y/E : B042, 1 sièges, 0 à revoir, rapports écrits\n" +
      Closing(3, 1, 1, 0);
  const std::string szErr =
      "col/B.1: pas de siege defini...\n"
      "col/B.1: Attention : 3 : <" +
      LIGNE_ATTENTION +
      ">\n"
      "col/B.1: Page hors limite 3\\2100\n";
  for (const std::string& szLc : LOCALES) {
    RunRow({.szName = "collection, LC_ALL=" + szLc,
            .args = {"--all", "col"},
            .files = files,
            .szLcAll = szLc,
            .nCode = 5,
            .szOut = Console(szOut, szLc),
            .szErr = szErr,
            .reports = {FileAt("col/norl-collection.csv",
                               Summary({"12345678;BANDE-ESSAI-001;B042;1234;1;1;0;0;0;0;0;0;"
                                        "ecrits;complet",
                                        "A;BANDE-ESSAI-001;B042;1234;1;0;0;0;0;0;0;0;aucun;vide",
                                        szLigneB, szLigneC,
                                        "x/y/E;BANDE-ESSAI-001;B042;1234;1;1;0;0;0;0;0;0;ecrits;"
                                        "complet"})),
                        // A listing without seats gets no reports.
                        NothingAt("col/A.lst"), NothingAt("col/A.ver"), NothingAt("col/A.csv"),
                        FileAt("col/B.csv", WORK_CSV), NothingAt("col/D.lst"),
                        NothingAt("col/VERYLONGNAME.lst"), NothingAt("col/VERYLONG.lst"),
                        FileHolding("col/12345678.lst"), NothingAt("col/123456789.lst"),
                        NothingAt("col/.lst"), NothingAt("col/G.H.lst"), NothingAt("col/G.lst"),
                        NothingAt("col/..lst"), NothingAt("col/L.lst"), NothingAt("col/F.lst"),
                        FileHolding("col/x/y/E.lst"), NothingAt("col/norl-collection.html")}});
  }
}

#if defined(NORL_READDIR_INVERSE)
// A collection's order is that of its names' bytes, never the order the system lists a folder
// in: run again with every folder's entries handed out in reverse (a library preloaded into
// norl), the console, the summaries and the reports are the same bytes. The names around '/'
// and a byte past 0x7F give an order that no walk of the folders one after the other gives;
// the journals of two sub-folders that cannot be trusted are said in the walk's order.
TEST(Collection, OrderOfTheNamesWhateverTheSystemsOrder) {
  TapeStruct t;
  t.Page(1);  // before any seat: "pas de siege defini..."
  t.Seat(1988, 1);
  t.Pages(1, 3);
  const std::string szAverti = MakeListing(t.details);
  const std::vector<EntryStruct> files = {
      DirectoryAt("col"),
      FileAt("col/ab.1", CompleteListing()),
      DirectoryAt("col/a"),
      FileAt("col/a/T.1", szAverti),
      FileAt("col/a/norl-collection.journal", "notes\n"),
      DirectoryAt("col/a/b"),
      DirectoryAt("col/a/b/c"),
      FileAt("col/a/b/c/T.1", CompleteListing()),
      DirectoryAt("col/a-b"),
      FileAt("col/a-b/T.1", CompleteListing()),
      DirectoryAt("col/a0"),
      FileAt("col/a0/T.1", CompleteListing()),
      FileAt("col/a0/norl-collection.journal", "notes\n"),
      DirectoryAt("col/Z"),
      FileAt("col/Z/T.1", CompleteListing()),
      DirectoryAt("col/\x82"),
      FileAt("col/\x82/T.1", szAverti),
  };
  // In the order of the names' bytes, '-' (0x2D) before '/' (0x2F) before '0' (0x30), and
  // 0x82 after every ASCII byte.
  const std::vector<std::pair<std::string, std::string>> bandes = {
      {"Z/T", "Z/T"},   {"a-b/T", "a-b/T"}, {"a/T", "a/T"},        {"a/b/c/T", "a/b/c/T"},
      {"a0/T", "a0/T"}, {"ab", "ab"},       {"\x82/T", "\\x82/T"},
  };
  std::string szOut;
  std::vector<std::string> lignes;
  for (const auto& [szBande, szCsv] : bandes) {
    const bool bAverti = szBande == "a/T" || szBande == "\x82/T";
    szOut += szBande + " : B042, 1 sièges, 0 à revoir, rapports écrits\n";
    lignes.push_back(szCsv + ";BANDE-ESSAI-001;B042;1234;1;1;0;0;0;0;0;" + (bAverti ? "1" : "0") +
                     ";ecrits;complet");
  }
  const std::string szIgnore = "] ignoré : n'est pas un journal de norl\n";
  const RowStruct row{.args = {"--all", "--html", "--json", "col"},
                      .files = files,
                      .szLcAll = "C.UTF-8",
                      .nCode = 0,
                      .szOut = szOut + Closing(7, 0, 0, 0),
                      .szErr = "Attention : journal [col/a/norl-collection.journal" + szIgnore +
                               "Attention : journal [col/a0/norl-collection.journal" + szIgnore +
                               "col/a/T.1: pas de siege defini...\n"
                               "col/\x82/T.1: pas de siege defini...\n",
                      .reports = {FileAt("col/norl-collection.csv", Summary(lignes))}};
  ScopedTempDir droit, inverse, trace;
  RowStruct a = row, b = row;
  a.szName = "the system's order";
  b.szName = "every folder in reverse";
  b.wrapper = {"env", "LD_PRELOAD=" NORL_READDIR_INVERSE,
               "NORL_TEST_READDIR_TRACE=" + trace / "lus"};
  const RunResult ra = RunRow(a, droit.szPath), rb = RunRow(b, inverse.szPath);
  // Every folder was read in reverse: col and its seven sub-folders.
  const std::string szLus = ReadBytes(trace / "lus");
  EXPECT_EQ(8, std::count(szLus.begin(), szLus.end(), '\n')) << "the library was not loaded";
  std::map<std::string, std::string> tout = Everything(ra, droit.szPath),
                                     renverse = Everything(rb, inverse.szPath);
  // The journal's records carry the times of their audits.
  tout.erase("col/norl-collection.journal");
  renverse.erase("col/norl-collection.journal");
  EXPECT_EQ(tout, renverse);
}
#endif

// Reports that stand already are kept without a question, or replaced with --replace; the
// tape's counts come from its analysed seats either way.
TEST(Collection, KeptAndReplacedReports) {
  const std::string szAncien = "ancien\r\n";
  const std::vector<EntryStruct> files = {DirectoryAt("col"), FileAt("col/T.1", CompleteListing()),
                                          FileAt("col/T.lst", szAncien)};
  const std::string szCsv = "B042;1988;1;1 a 3;;;;\r\n";
  const std::string szLigne = "T;BANDE-ESSAI-001;B042;1234;1;1;0;0;0;0;0;0;";
  RunRow({.szName = "kept",
          .args = {"--all", "col"},
          .files = files,
          .nCode = 0,
          .szOut = Console(
              "T : B042, 1 sièges, 0 à revoir, rapports gardés\n" + Closing(1, 0, 0, 0), "C"),
          .szErr = "",
          .reports = {FileAt("col/T.lst", szAncien), FileAt("col/T.csv", szCsv),
                      FileAt("col/norl-collection.csv", Summary({szLigne + "gardes;complet"}))},
          .entries =
              std::vector<std::string>{"col", "col/T.1", "col/T.csv", "col/T.lst", "col/T.ver",
                                       "col/norl-collection.csv", "col/norl-collection.journal"}});
  RunRow({.szName = "replaced",
          .args = {"--all", "--replace", "col"},
          .files = files,
          .nCode = 0,
          .szOut = Console(
              "T : B042, 1 sièges, 0 à revoir, rapports écrits\n" + Closing(1, 0, 0, 0), "C"),
          .szErr = "",
          .reports = {FileHolding("col/T.lst", {Cp437Dos("|  1988 |  0001 |    1 à    3 |")}),
                      FileAt("col/T.csv", szCsv),
                      FileAt("col/norl-collection.csv", Summary({szLigne + "ecrits;complet"}))}});
}

TEST(Collection, NoTape) {
  const RowStruct rows[] = {
      {.szName = "empty folder", .args = {"--all", "col"}, .files = {DirectoryAt("col")}},
      {.szName = "no first listing",
       .args = {"--all", "col"},
       .files = {DirectoryAt("col"), FileAt("col/T.2", CompleteListing()),
                 FileAt("col/T.1.bak", CompleteListing())}},
  };
  for (RowStruct row : rows) {
    row.nCode = 5;
    row.szOut = Console(Closing(0, 0, 0, 0), "C");
    row.szErr = "Aucune bande dans [col]\n";
    row.reports = {FileAt("col/norl-collection.csv", Summary({}))};
    RunRow(row);
  }
}

// After --all, the options in any place, the folder once; anything else is said with the
// argument at fault, and nothing is read or written.
TEST(Collection, UsageErrors) {
  const std::string szParam = "Paramètres incorrects";
  const struct {
    std::vector<std::string> args;
    std::string szErr;
  } cas[] = {
      {{"--all"}, szParam + ".\n" + SYNTAXE},
      {{"--all", "--replace", "--html", "-j", "3"}, szParam + ".\n" + SYNTAXE},
      {{"--all", "col", "col"}, szParam + " : col\n" + SYNTAXE},
      {{"--all", "absent"}, szParam + " : absent : No such file or directory\n" + SYNTAXE},
      {{"--all", "col/T.1"}, szParam + " : col/T.1 : Not a directory\n" + SYNTAXE},
      {{"--all", "col", "-j"}, szParam + " : -j\n" + SYNTAXE},
      {{"--all", "-j", "0", "col"}, szParam + " : 0\n" + SYNTAXE},
      {{"--all", "-j", "257", "col"}, szParam + " : 257\n" + SYNTAXE},
      {{"--all", "-j", "+4", "col"}, szParam + " : +4\n" + SYNTAXE},
      {{"--all", "--replace", "col", "--update"}, szParam + " : --update\n" + SYNTAXE},
      {{"--all", "--update", "--update", "--replace", "col"}, szParam + " : --replace\n" + SYNTAXE},
      {{"--all", "-j4", "col"}, szParam + " : -j4\n" + SYNTAXE},
      {{"--all", "col", "--force"}, szParam + " : --force\n" + SYNTAXE},
      {{"--all", "--html", "-x"}, szParam + " : -x\n" + SYNTAXE},
  };
  for (const auto& c : cas)
    for (const std::string& szLc : LOCALES)
      RunRow({.szName = testing::PrintToString(c.args) + ", LC_ALL=" + szLc,
              .args = c.args,
              .files = {DirectoryAt("col"), FileAt("col/T.1", CompleteListing())},
              .szLcAll = szLc,
              .nCode = 1,
              .szOut = "",
              .szErr = Console(c.szErr, szLc),
              .entries = std::vector<std::string>{"col", "col/T.1"}});
  // The options may stand anywhere, the largest number of tapes at once included.
  RunRow({.szName = "options after the folder",
          .args = {"--all", "col", "-j", "256", "--replace", "--html"},
          .files = {DirectoryAt("col"), FileAt("col/T.1", CompleteListing())},
          .szErr = "",
          .reports = {FileHolding("col/T.html"), FileHolding("col/norl-collection.html")}});
  // A tape named --all is given with its folder, as a tape named like any option is.
  RunRow(
      {.szName = "a tape named --all",
       .args = {"./--all"},
       .files = {FileAt("--all.1", CompleteListing())},
       .szOut = Console("Fichier [./--all.1] en cours...OK\nFichier [./--all.2] en cours...fin\n\n"
                        "Creation de [./--all.lst] en cours...OK\n\n"
                        "Creation de [./--all.ver] en cours...OK\n\n"
                        "Creation de [./--all.csv] en cours...OK\n\nBande traitée : B042\n\n",
                        "C"),
       .reports = {FileAt("--all.csv", "B042;1988;1;1 a 3;;;;\r\n")}});
}

// 0 when every tape is complete, 5 when one has seats to look at again or none, 4 after a
// failure of the system, whatever else the tapes are.
TEST(Collection, ExitCodes) {
  const EntryStruct complete = FileAt("col/T.1", CompleteListing());
  const std::string szLigneT = "T;BANDE-ESSAI-001;B042;1234;1;1;0;0;0;0;0;0;";
  const RowStruct rows[] = {
      {.szName = "every tape complete",
       .args = {"--all", "col"},
       .files = {DirectoryAt("col"), complete},
       .nCode = 0},
      {.szName = "a tape to look at again",
       .args = {"--all", "col"},
       .files = {DirectoryAt("col"), complete, FileAt("col/U.1", ListingOfSeatWithSubstitution())},
       .nCode = 5},
      {.szName = "a tape without seats",
       .args = {"--all", "col"},
       .files = {DirectoryAt("col"), complete, FileAt("col/U.1", MakeListing({}))},
       .nCode = 5},
      // The system keeps a report from being written: the tape failed, and says why.
      {.szName = "a report that cannot be written",
       .args = {"--all", "--replace", "col"},
       .files = {DirectoryAt("col"), complete, DirectoryAt("col/T.lst"),
                 FileAt("col/U.1", MakeListing({}))},
       .nCode = 4,
       .szOut = Console("T : B042, 1 sièges, 0 à revoir, rapports en erreur\n"
                        "U : B042, 0 sièges, 0 à revoir, aucun rapport\n" +
                            Closing(0, 0, 1, 1),
                        "C"),
       .szErr = Console("Erreur d'écriture [col/T.lst] : Is a directory\n", "C"),
       .bSystemReasons = true,
       .reports = {FileAt("col/norl-collection.csv",
                          Summary({szLigneT + "erreur;erreur",
                                   "U;BANDE-ESSAI-001;B042;1234;1;0;0;0;0;0;0;0;aucun;vide"}))}},
      // A listing that cannot be read fails the tape, whose reports are all written.
      {.szName = "a listing that cannot be read",
       .args = {"--all", "col"},
       .files = {DirectoryAt("col"), complete, DirectoryAt("col/T.2")},
       .nCode = 4,
       .szOut =
           Console("T : B042, 1 sièges, 0 à revoir, rapports écrits\n" + Closing(0, 0, 0, 1), "C"),
       .szErr = "Erreur de lecture [col/T.2] : n'est pas un fichier\n",
       .reports = {FileAt("col/norl-collection.csv", Summary({szLigneT + "ecrits;erreur"}))}},
  };
  for (const RowStruct& row : rows) RunRow(row);
#if !defined(_WIN32)
  // Standard output that cannot take the tapes' lines is a failure of the system too,
  // whatever the tapes are; the summary is still written, and a dry run says it the same.
  const std::string szPerdue =
      Console("Erreur d'écriture [sortie standard] : No space left on device\n", "C");
  const RowStruct perdue[] = {
      {.szName = "standard output lost, every tape complete",
       .args = {"--all", "col"},
       .files = {DirectoryAt("col"), complete},
       .output = OUTPUT_FULL,
       .nCode = 4,
       .szErr = szPerdue,
       .reports = {FileAt("col/norl-collection.csv", Summary({szLigneT + "ecrits;complet"}))}},
      {.szName = "standard output lost, a tape to look at again",
       .args = {"--all", "col"},
       .files = {DirectoryAt("col"), complete, FileAt("col/U.1", ListingOfSeatWithSubstitution())},
       .output = OUTPUT_FULL,
       .nCode = 4,
       .szErr = szPerdue},
      {.szName = "standard output lost, a dry run",
       .args = {"--all", "--dry-run", "col"},
       .files = {DirectoryAt("col"), complete},
       .output = OUTPUT_FULL,
       .nCode = 4,
       .szErr = szPerdue,
       .entries = std::vector<std::string>{"col", "col/T.1"}},
  };
  for (const RowStruct& row : perdue) RunRow(row);
#endif
}

#if !defined(_WIN32)
// The most urgent word wins, in whatever step of the tape it comes: etat says erreur before
// vide; rapports says erreur before perimes and gardes, and perimes before gardes. A report
// older than its listings, with no journal to say more, is stale; one newer that is not what
// the audit writes is kept. A report fails as it outgrows the file size limit, which the
// summary fits in.
TEST(Collection, MostUrgentWordWins) {
  TapeStruct t;
  for (int nSiege = 1; nSiege <= 60; ++nSiege) {
    t.Seat(1988, nSiege);
    t.Pages(1, 3);
  }
  const EntryStruct soixante = FileAt("col/T.1", MakeListing(t.details));  // a CSV of 1.4 KB
  const EntryStruct ancienLst = FileAt("col/T.lst", "ancien\r\n"),
                    ancienVer = FileAt("col/T.ver", "ancien\r\n");
  // The listing from 2001; the report named from 2000, older.
  const auto Vieux = [](const std::string& szRapport) {
    return std::vector<std::string>{
        "sh", "-c",
        "touch -d @978307200 col/T.1 && touch -d @946684800 col/" + szRapport + " && exec \"$@\"",
        "sh"};
  };
  const std::string szTrop = "Erreur d'écriture [col/T.csv] : File too large\n";
  const std::string szUn = "T;BANDE-ESSAI-001;B042;1234;1;1;0;0;0;0;0;0;";
  const std::string szSoixante = "T;BANDE-ESSAI-001;B042;1234;1;60;0;0;0;0;0;0;";
  const RowStruct rows[] = {
      {.szName = "a stale report, then a kept one",
       .files = {DirectoryAt("col"), FileAt("col/T.1", CompleteListing()), ancienLst, ancienVer},
       .wrapper = Vieux("T.lst"),
       .nCode = 5,
       .szOut = "T : B042, 1 sièges, 0 à revoir, rapports périmés\n" + Closing(0, 1, 0, 0),
       .szErr = "",
       .reports = {FileAt("col/norl-collection.csv", Summary({szUn + "perimes;complet"}))}},
      {.szName = "a kept report, then a stale one",
       .files = {DirectoryAt("col"), FileAt("col/T.1", CompleteListing()), ancienLst, ancienVer},
       .wrapper = Vieux("T.ver"),
       .nCode = 5,
       .szOut = "T : B042, 1 sièges, 0 à revoir, rapports périmés\n" + Closing(0, 1, 0, 0),
       .szErr = "",
       .reports = {FileAt("col/norl-collection.csv", Summary({szUn + "perimes;complet"}))}},
      {.szName = "a stale report and a kept one, then one that fails",
       .files = {DirectoryAt("col"), soixante, ancienLst, ancienVer},
       .nFileSize = 1024,
       .bIgnoreXfsz = true,
       .wrapper = Vieux("T.lst"),
       .nCode = 4,
       .szOut = "T : B042, 60 sièges, 0 à revoir, rapports en erreur\n" + Closing(0, 0, 0, 1),
       .szErr = szTrop,
       .reports = {FileAt("col/norl-collection.csv", Summary({szSoixante + "erreur;erreur"}))}},
      {.szName = "kept reports, then one that fails",
       .files = {DirectoryAt("col"), soixante, ancienLst, ancienVer},
       .nFileSize = 1024,
       .bIgnoreXfsz = true,
       .nCode = 4,
       .szOut = "T : B042, 60 sièges, 0 à revoir, rapports en erreur\n" + Closing(0, 0, 0, 1),
       .szErr = szTrop,
       .reports = {FileAt("col/norl-collection.csv", Summary({szSoixante + "erreur;erreur"}))}},
      {.szName = "no seat, and a listing that cannot be read",
       .files = {DirectoryAt("col"), FileAt("col/T.1", MakeListing({})), DirectoryAt("col/T.2")},
       .nCode = 4,
       .szOut = "T : B042, 0 sièges, 0 à revoir, aucun rapport\n" + Closing(0, 0, 0, 1),
       .szErr = "Erreur de lecture [col/T.2] : n'est pas un fichier\n",
       .reports = {FileAt("col/norl-collection.csv",
                          Summary({"T;BANDE-ESSAI-001;B042;1234;1;0;0;0;0;0;0;0;aucun;erreur"})),
                   NothingAt("col/T.lst")}},
  };
  for (RowStruct row : rows) {
    row.args = {"--all", "col"};
    row.szLcAll = "C.UTF-8";
    RunRow(row);
  }
}
#endif

// Anything at a summary's name that the collection did not write stops the run before a tape
// is read; its own summary is replaced.
TEST(Collection, SummaryNameHeldByAnotherFile) {
  const EntryStruct tape = FileAt("col/T.1", CompleteListing());
  const std::string szResume = "col/norl-collection.csv", szPage = "col/norl-collection.html";
  const std::string szPropre =
      Summary({"T;BANDE-ESSAI-001;B042;1234;1;1;0;0;0;0;0;0;ecrits;complet"});
  const struct {
    const char* szNom;
    std::vector<std::string> args;
    EntryStruct autre;  // what stands at a summary's name
  } etrangers[] = {
    {"a file of the user's", {"--all", "col"}, FileAt(szResume, "mes notes\r\n")},
    {"the header without its byte order mark",
     {"--all", "col"},
     FileAt(szResume, ENTETE.substr(3))},
    {"a folder", {"--all", "col"}, DirectoryAt(szResume)},
#if !defined(_WIN32)
    {"a link to a summary", {"--all", "col"}, LinkAt(szResume, "ancien.csv")},
#endif
    {"a page of the user's, with --html",
     {"--all", "--html", "col"},
     FileAt(szPage, "<!DOCTYPE html>\n")},
  };
  for (const auto& e : etrangers) {
    std::vector<std::string> entrees{"col", "col/T.1", "col/ancien.csv", e.autre.szName};
    RunRow(
        {.szName = e.szNom,
         .args = e.args,
         .files = {DirectoryAt("col"), tape, FileAt("col/ancien.csv", szPropre), e.autre},
         .nCode = 1,
         .szOut = "",
         .szErr = Console("Le fichier [" + e.autre.szName + "] n'est pas un résumé de norl\n", "C"),
         .reports = {e.autre},
         .entries = entrees});
  }
  // The collection's own summary, with CR LF or, edited, LF line ends: replaced. A page that
  // is not the collection's is the user's business when no page is asked for.
  for (const std::string& szAncien : {ENTETE + "vieux;;;0;0;0;0;0;0;0;0;0;ecrits;vide\r\n",
                                      ENTETE.substr(0, ENTETE.size() - 2) + "\n"}) {
    RunRow({.szName = "own summary",
            .args = {"--all", "col"},
            .files = {DirectoryAt("col"), tape, FileAt(szResume, szAncien),
                      FileAt(szPage, "mes notes\n")},
            .szErr = "",
            .reports = {FileAt(szResume, szPropre), FileAt(szPage, "mes notes\n")}});
  }
#if !defined(_WIN32)
  // A summary this user may not read (0600, left by another): the system's reason is said,
  // before any tape is read, rather than calling it another's file.
  if (geteuid() == 0) {
    ScopedTempDir dir;
    ASSERT_EQ(0, chmod(dir.szPath.c_str(), 0777));
    RunRow({.szName = "a summary that cannot be read",
            .args = {"--all", "col"},
            .files = {DirectoryAt("col"), tape, FileAt(szResume, szPropre)},
            .wrapper = {"sh", "-c", "chmod 0777 col && chmod 0600 " + szResume + " && exec \"$@\"",
                        "sh", "setpriv", "--reuid=1234", "--regid=1234", "--clear-groups"},
            .nCode = 4,
            .szOut = "",
            .szErr = "Erreur de lecture [" + szResume + "] : Permission denied\n",
            .reports = {FileAt(szResume, szPropre), NothingAt("col/T.lst")}},
           dir.szPath);
  }
#endif
}

// ---- Generated tapes ---------------------------------------------------------------------

// A collection of generated tapes of every profile, in nested folders, with the generator's
// truth of each.
struct GeneratedStruct {
  std::vector<EntryStruct> files{DirectoryAt("col"), DirectoryAt("col/a"), DirectoryAt("col/a/b")};
  std::map<std::string, gen::TruthStruct> truths;  // by bande
};

GeneratedStruct MakeCollection() {
  GeneratedStruct g;
  const struct {
    const char* szBande;
    gen::ProfileKind nProfil;
    int nSeed;
  } bandes[] = {
      {"C1", gen::ProfileKind::kClean, 1},       {"R1", gen::ProfileKind::kRealistic, 1},
      {"a/R2", gen::ProfileKind::kRealistic, 2}, {"a/D1", gen::ProfileKind::kDamaged, 1},
      {"a/b/D2", gen::ProfileKind::kDamaged, 2}, {"a/b/R3", gen::ProfileKind::kRealistic, 3},
      {"a/b/C2", gen::ProfileKind::kClean, 2},
  };
  for (const auto& b : bandes) {
    gen::GenOptionsStruct opt;
    opt.nProfile = b.nProfil;
    opt.nSeed = static_cast<std::uint64_t>(b.nSeed);
    const std::string szBande = b.szBande;
    const std::size_t nSlash = szBande.rfind('/');
    opt.szBase = nSlash == std::string::npos ? szBande : szBande.substr(nSlash + 1);
    const std::string szDossier = nSlash == std::string::npos ? "" : szBande.substr(0, nSlash + 1);
    std::map<std::string, std::string> fichiers;
    std::string szErr;
    EXPECT_TRUE(gen::MakeTape(opt, &fichiers, &g.truths[szBande], &szErr)) << szErr;
    for (const auto& [szNom, szOctets] : fichiers)
      if (!szNom.ends_with(".truth"))
        g.files.push_back(FileAt("col/" + szDossier + szNom, szOctets));
  }
  return g;
}

// The fields of a summary row, unquoted.
std::vector<std::string> FieldsOf(std::string_view szLigne) {
  std::vector<std::string> champs(1);
  for (std::size_t i = 0; i < szLigne.size(); ++i) {
    if (szLigne[i] == ';') {
      champs.emplace_back();
    } else if (szLigne[i] == '"') {
      // Between quotes, "" stands for a quote and a quote alone ends the field.
      for (++i; i < szLigne.size(); ++i) {
        if (szLigne[i] == '"' && (i + 1 == szLigne.size() || szLigne[i + 1] != '"')) break;
        if (szLigne[i] == '"') ++i;
        champs.back().push_back(szLigne[i]);
      }
    } else {
      champs.back().push_back(szLigne[i]);
    }
  }
  return champs;
}

// The row the summary must give a tape of full truth, from the generator's plan: its label
// and identifier in UTF-8, its size and listings, the seats, then those with a Manquantes, an
// Anomalies and a Substitutions field of the export, and the pages of the Manquantes fields.
std::vector<std::string> RowOfTruth(const std::string& szBande, const gen::TruthStruct& truth) {
  std::map<std::pair<int, int>, std::vector<bool>> besoins;  // missing, anomaly, substitution
  long nPages = 0;
  for (const std::string& szLigne : truth.csv) {
    const std::vector<std::string> champs = FieldsOf(szLigne);
    std::vector<bool>& b = besoins[{std::stoi(champs[1]), std::stoi(champs[2])}];
    b.resize(3);
    for (int k = 0; k < 3; ++k) b[k] = b[k] || !champs[4 + k].empty();
    if (!champs[4].empty()) {
      const std::size_t nA = champs[4].find(" a ");
      nPages += nA == std::string::npos
                    ? 1
                    : std::stol(champs[4].substr(nA + 3)) - std::stol(champs[4]) + 1;
    }
  }
  long nManquants = 0, nAnomalies = 0, nSubst = 0, nARevoir = 0;
  for (const auto& [siege, b] : besoins) {
    nManquants += b[0];
    nAnomalies += b[1];
    nSubst += b[2];
    nARevoir += b[0] || b[1] || b[2];
  }
  const auto Utf8 = [](std::string_view szCp437) {
    std::string sz;
    for (const char c : szCp437) {
      char szUtf8[4];
      sz.append(szUtf8, EncodeUtf8Shown(c, szUtf8));
    }
    return sz;
  };
  std::string szLabel = truth.szLabel;
  while (!szLabel.empty() && szLabel.back() == ' ') szLabel.pop_back();
  return {szBande,
          Utf8(szLabel),
          Utf8(truth.szId),
          std::to_string(truth.nSize),
          std::to_string(truth.nSessions),
          std::to_string(truth.seats.size()),
          std::to_string(nARevoir),
          std::to_string(nManquants),
          std::to_string(nPages),
          std::to_string(nAnomalies),
          std::to_string(nSubst)};
}

// The reports and the summary are the same bytes whatever the number of tapes at once, and
// the counts of each tape are those of the generator's plan.
TEST(Collection, SameBytesWhateverTheThreads) {
  const GeneratedStruct g = MakeCollection();
  std::map<std::string, std::string> premier;
  for (const char* szTravaux : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + szTravaux);
    ScopedTempDir dir;
    const RunResult r = RunRow({.szName = std::string("-j ") + szTravaux,
                                .args = {"--all", "--html", "-j", szTravaux, "col"},
                                .files = g.files,
                                .nCode = 5},
                               dir.szPath);
    std::map<std::string, std::string> tout = Everything(r, dir.szPath);
    // The journal's records come in the order the tapes end, with their times.
    tout.erase("col/norl-collection.journal");
    if (!premier.empty()) {
      EXPECT_EQ(premier, tout);
      continue;
    }
    premier = tout;
    std::string_view szResume = tout.at("col/norl-collection.csv");
    std::map<std::string, std::vector<std::string>> rows;
    szResume.remove_prefix(ENTETE.size());
    for (std::size_t n; (n = szResume.find("\r\n")) != std::string_view::npos;
         szResume.remove_prefix(n + 2)) {
      const std::vector<std::string> champs = FieldsOf(szResume.substr(0, n));
      rows[champs[0]] = champs;
    }
    ASSERT_EQ(g.truths.size(), rows.size());
    for (const auto& [szBande, truth] : g.truths) {
      if (!truth.bFull) continue;
      const std::vector<std::string> attendu = RowOfTruth(szBande, truth);
      const std::vector<std::string>& vu = rows[szBande];
      EXPECT_EQ(attendu, std::vector<std::string>(vu.begin(), vu.begin() + attendu.size()));
    }
  }
}

// Each tape's reports are those a run of its own writes, with the answers the command line
// gave: norl PATH/B, or norl --html PATH/B, answering every question o or n.
TEST(Collection, ReportsAreThoseOfARunOfTheirOwn) {
  GeneratedStruct g = MakeCollection();
  // Old reports of one tape, which the answer no keeps.
  g.files.push_back(FileAt("col/a/R2.lst", "ancien\r\n"));
  g.files.push_back(FileAt("col/a/R2.html", "ancien\n"));
  for (const bool bHtml : {false, true})
    for (const bool bRemplacer : {false, true}) {
      SCOPED_TRACE(std::string(bHtml ? "--html" : "") + (bRemplacer ? " --replace" : ""));
      ScopedTempDir collection, seules;
      std::vector<std::string> args{"--all", "col"};
      if (bHtml) args.push_back("--html");
      if (bRemplacer) args.push_back("--replace");
      RunRow({.szName = "collection", .args = args, .files = g.files, .nCode = 5},
             collection.szPath);
      PutEntries(g.files, seules.szPath);
      for (const auto& [szBande, truth] : g.truths) {
        // Run in the collection's folder, the tape's base name is its bande, by which its
        // page map names it in the collection too.
        std::vector<std::string> un{szBande};
        if (bHtml) un.insert(un.begin(), "--html");
        RowStruct row{.szName = szBande, .args = un, .szStdin = bRemplacer ? "oooo" : "nnnn"};
        row.nCode = RunNorlBinary(row, seules / "col").nCode;
        EXPECT_EQ(0, row.nCode) << szBande;
      }
      std::map<std::string, std::string> a = Everything({}, collection.szPath),
                                         b = Everything({}, seules.szPath);
      a.erase("col/norl-collection.csv");
      a.erase("col/norl-collection.html");
      a.erase("col/norl-collection.journal");
      EXPECT_EQ(b, a);
    }
}

// A tape whose messages pass 1 MiB, after one tape with a single warning. Its 35,133
// warnings, 1.16 MB, are laid out so that the one that first finds the memory full leaves
// room for a shorter one: 31 of 32 bytes (pas de siege defini...), then 35,100 of 33 bytes
// (Page hors limite, pages 2100 to 5999 of nine seats), of which all but the last 32 bytes of
// the MiB hold 31,744; at the end one of 34 bytes (Annee hors limite) and one more of 32,
// which would fit in the memory but must come after the others.
RowStruct ManyWarnings() {
  std::vector<std::string> details;
  const std::string szSansSiege = "col/W.1: pas de siege defini...\n";
  std::string szAttendu;
  for (int k = 0; k < 31; ++k) {
    details.push_back(PageLine(9, 0, 1));
    szAttendu += szSansSiege;
  }
  for (int nSiege = 1; nSiege <= 9; ++nSiege) {
    details.push_back(SeatLine(1988, nSiege));
    for (int nPage = 2100; nPage < 6000; ++nPage) {
      details.push_back(PageLine(10, 0, nPage));
      szAttendu += "col/W.1: Page hors limite " + std::to_string(nSiege) + "\\" +
                   std::to_string(nPage) + "\n";
    }
  }
  details.push_back(SeatLine(1991, 1));
  details.push_back(PageLine(11, 0, 1));
  szAttendu += "col/W.1: Annee hors limite : 1991\n" + szSansSiege;
  TapeStruct avant;
  avant.Page(1);
  return {.szName = "many warnings",
          .args = {"--all", "-j", "2", "col"},
          .files = {DirectoryAt("col"), FileAt("col/V.1", MakeListing(avant.details)),
                    FileAt("col/W.1", MakeListing(details))},
          .nCode = 5,
          .szErr = "col/V.1: pas de siege defini...\n" + szAttendu,
          .reports = {FileAt("col/norl-collection.csv",
                             Summary({"V;BANDE-ESSAI-001;B042;1234;1;0;0;0;0;0;0;1;aucun;vide",
                                      "W;BANDE-ESSAI-001;B042;1234;1;9;0;0;0;0;0;35133;ecrits;"
                                      "complet"}))}};
}

// A tape's messages past 1 MiB wait in a scratch file while the tape before it is audited;
// they come out whole, in order, after that tape's.
TEST(Collection, ManyWarningsWaitTheirTurn) { RunRow(ManyWarnings()); }

#if !defined(_WIN32)
// The scratch file's folder fills up (a tmpfs of 68 KiB, mounted for the run alone) after
// its first piece of 64 KiB: the messages that do not go there stay in memory, and come out
// after the piece, the first MiB before it, still in the order they came.
TEST(Collection, ManyWarningsWhenTheScratchFileFills) {
  if (geteuid() != 0 || std::system("unshare -m true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "a tmpfs of the run's own needs root and unshare (util-linux)";
  RowStruct row = ManyWarnings();
  row.szName = "the scratch file's folder full";
  row.files.push_back(DirectoryAt("tmp"));
  row.env = {"TMPDIR=tmp"};
  row.wrapper = {"unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=68k norl tmp && exec \"$@\"",
                 "sh"};
  RunRow(row);
}
#endif

#if !defined(_WIN32)
// Each folder is opened from its parent's descriptor, so that no path is ever too long to
// follow: a chain of 17 folders of 250 characters under col, whose last one's path passes
// 4,096 bytes, is walked, and the tape at its end audited there. A folder that cannot be
// read (searched but not read, for a user who is not root) is said, and the walk goes on.
TEST(Collection, FoldersAreOpenedFromTheirParents) {
  ScopedTempDir dir;
  const std::string szMaillon(250, 'd');
  std::string szChemin;
  std::vector<int> fds{open(dir.szPath.c_str(), O_RDONLY | O_DIRECTORY)};
  ASSERT_EQ(0, mkdirat(fds.back(), "col", 0755));
  fds.push_back(openat(fds.back(), "col", O_RDONLY | O_DIRECTORY));
  for (int k = 0; k < 17; ++k) {
    ASSERT_EQ(0, mkdirat(fds.back(), szMaillon.c_str(), 0755));
    fds.push_back(openat(fds.back(), szMaillon.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(fds.back(), 0);
    szChemin += szMaillon + "/";
  }
  const std::string szListing = CompleteListing();
  ASSERT_EQ(static_cast<ssize_t>(szListing.size()),
            pwrite(openat(fds.back(), "V.1", O_WRONLY | O_CREAT | O_CLOEXEC, 0644),
                   szListing.data(), szListing.size(), 0));
  RunRow({.szName = "a path too long for the system",
          .args = {"--all", "col"},
          .files = {FileAt("col/T.1", CompleteListing())},
          .nCode = 0,
          .szOut =
              Console("T : B042, 1 sièges, 0 à revoir, rapports écrits\n" + szChemin +
                          "V : B042, 1 sièges, 0 à revoir, rapports écrits\n" + Closing(2, 0, 0, 0),
                      "C"),
          .szErr = ""},
         dir.szPath);
  const std::set<std::string> attendus = {"V.1", "V.lst", "V.ver", "V.csv"};
  std::set<std::string> vus;
  DIR* const pDir = fdopendir(dup(fds.back()));
  for (const dirent* p; (p = readdir(pDir)) != nullptr;)
    if (p->d_name[0] != '.') vus.insert(p->d_name);
  closedir(pDir);
  EXPECT_EQ(attendus, vus);
  // The chain is taken down from its end, each folder by its parent's descriptor: its path
  // is too long for the temporary directory's removal.
  for (const std::string& szNom : attendus) EXPECT_EQ(0, unlinkat(fds.back(), szNom.c_str(), 0));
  for (std::size_t k = fds.size() - 1; k >= 2; --k) {
    close(fds[k]);
    EXPECT_EQ(0, unlinkat(fds[k - 1], szMaillon.c_str(), AT_REMOVEDIR));
  }
  close(fds[1]);
  close(fds[0]);

  if (geteuid() != 0) return;  // the user below is made by root
  ScopedTempDir refus;
  ASSERT_EQ(0, chmod(refus.szPath.c_str(), 0777));
  RunRow(
      {.szName = "a folder that may be searched, not read",
       .args = {"--all", "col"},
       .files = {DirectoryAt("col"), FileAt("col/T.1", CompleteListing()), DirectoryAt("col/x"),
                 FileAt("col/x/U.1", CompleteListing())},
       .wrapper = {"sh", "-c", "chmod 0777 col && chmod 0311 col/x && exec \"$@\"", "sh", "setpriv",
                   "--reuid=1234", "--regid=1234", "--clear-groups"},
       .nCode = 4,
       .szOut =
           Console("T : B042, 1 sièges, 0 à revoir, rapports écrits\n" + Closing(1, 0, 0, 0), "C"),
       .szErr = "Erreur de lecture [col/x] : Permission denied\n",
       .reports = {FileAt("col/norl-collection.csv",
                          Summary({"T;BANDE-ESSAI-001;B042;1234;1;1;0;0;0;0;0;0;ecrits;complet"})),
                   NothingAt("col/x/U.lst")}},
      refus.szPath);
  ASSERT_EQ(0, chmod((refus / "col/x").c_str(), 0755));
}
#endif

}  // namespace
}  // namespace norl::test
