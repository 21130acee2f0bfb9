// The run driver, end to end through the norl binary: the command line, the base name, the
// session loop and its progress text, the exit codes and the console in both locales.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "support/support.h"

namespace norl::test {
namespace {

// Bytes followed by a hex digit are written in octal: "trait\202e" is "traitée" in code
// page 437, "trait\303\251e" in UTF-8.

// Standard output of the session loop when nLus listings of szBase were read.
std::string SessionText(const std::string& szBase, int nLus) {
  std::string sz;
  for (int n = 1; n <= nLus; ++n)
    sz += "Fichier [" + szBase + "." + std::to_string(n) + "] en cours...OK\n";
  return sz + "Fichier [" + szBase + "." + std::to_string(nLus + 1) + "] en cours...fin\n\n";
}

// Standard output of the three report steps when each file was written.
std::string ReportText(const std::string& szBase) {
  std::string sz;
  for (const char* szExt : {"lst", "ver", "csv"})
    sz += "Creation de [" + szBase + "." + szExt + "] en cours...OK\n\n";
  return sz;
}

// The second header line of both paginated reports, as it is on disk.
std::string HeaderLine(const std::string& szBande, const std::string& szTaille,
                       const std::string& szSessions, const std::string& szId) {
  return "| Bande : " + szBande + szTaille + " Ko    " + szSessions +
         " session(s)              ID : " + szId + " |\r\n";
}

// A listing of seat nAnnee\nSiege with pages 1 and 2.
std::string Listing(int nAnnee, int nSiege) {
  return MakeListing({SeatLine(nAnnee, nSiege), PageLine(10, 0, 1), PageLine(10, 1, 2)});
}

// T.1 in most rows: the shared seat 1988\0042.
const EntryStruct T1 = FileAt("T.1", ListingOfSeatWithSubstitution());
const std::vector<std::string> NO_ENTRY;  // the run leaves the directory empty
const std::vector<std::string> T1_AND_REPORTS = {"T.1", "T.csv", "T.lst", "T.ver"};

TEST(Driver, ProgressAndSessionCount) {
  // The size of each listing's first page, summed, and the number of listings read.
  const std::string szEntete = HeaderLine("BANDE-ESSAI-001", "   2468", " 2", "B042");
  RunRow({.szName = "two listings",
          .files = {T1, FileAt("T.2", Listing(1989, 7))},
          .szOut = SessionText("T", 2) + ReportText("T") + "Bande trait\202e : B042\n\n",
          .szErr = "",
          .reports = {FileHolding("T.lst", {szEntete}), FileHolding("T.ver", {szEntete})}});
}

// Warnings are gathered while a listing is read, but a terminal showing both streams still
// sees each one between the progress text before and after it.
TEST(Driver, WarningsKeepTheirPlaceAmongTheProgressText) {
  RunRow({.szName = "warnings",
          .files = {FileAt("T.1", MakeListing(
                                      {SeatLine(1900, 1), PageLine(10, 0, 1), PageLine(10, 1, 2)})),
                    FileAt("T.2", Listing(1989, 7))},
          .bMergeErr = true,
          .szOut = "Fichier [T.1] en cours...Annee hors limite : 1900\npas de siege defini...\n"
                   "pas de siege defini...\nOK\nFichier [T.2] en cours...OK\n"
                   "Fichier [T.3] en cours...fin\n\n" +
                   ReportText("T") + "Bande trait\202e : B042\n\n"});
}

TEST(Driver, NoListingStillWritesEmptyReports) {
  RunRow({.szName = "no listing",
          .szOut = SessionText("T", 0) + ReportText("T") + "Bande trait\202e : \n\n",
          .szErr = "",
          .reports = {FileAt("T.lst", ""), FileAt("T.ver", ""), FileAt("T.csv", "")}});
}

// A gap in the numbering ends the loop silently. A name that is there but is no listing to
// read ends it too, at once (a FIFO without a writer does not hold the run), and says why;
// the run goes through and its exit code tells a script that a listing was missed. A link
// to nothing (its media not mounted) is such a name, not a gap.
TEST(Driver, LoopEndsAtTheFirstListingThatCannotBeOpened) {
  const std::string szPasFichier = "Erreur de lecture [T.2] : n'est pas un fichier\n";
  const struct {
    const char* szNom;
    std::vector<EntryStruct> t2;  // what stands at T.2
    int nCode;
    std::string szErr;
  } cas[] = {
    {"gap", {}, 0, ""},
    {"directory", {DirectoryAt("T.2")}, 4, szPasFichier},
#if !defined(_WIN32)
    {"dangling link",
     {LinkAt("T.2", "/offline/T.2")},
     4,
     "Erreur de lecture [T.2] : No such file or directory\n"},
    {"fifo", {FifoAt("T.2")}, 4, szPasFichier},
#endif
  };
  for (const auto& c : cas) {
    std::vector<EntryStruct> files{T1};
    files.insert(files.end(), c.t2.begin(), c.t2.end());
    files.push_back(FileAt("T.3", Listing(1990, 3)));
    RunRow({.szName = c.szNom,
            .files = files,
            .bMergeErr = true,  // the message stands between the progress text and its "fin"
            .nCode = c.nCode,
            .szOut = "Fichier [T.1] en cours...OK\nFichier [T.2] en cours..." + c.szErr +
                     "fin\n\n" + ReportText("T") + "Bande trait\202e : B042\n\n",
            .reports = {FileHolding(
                "T.ver", {HeaderLine("BANDE-ESSAI-001", "   1234", " 1", "B042"), "| 1988\\0042 |"},
                {"1990\\0003"})}});
  }
}

#if defined(__linux__)
// A listing whose read fails (this process's memory file fails at its first byte) is said
// to have failed, after its own warnings; it still counts as read and the loop goes on.
TEST(Driver, ReadErrorEndsThatListingOnly) {
  RunRow({.szName = "read error",
          .files = {T1, LinkAt("T.2", "/proc/self/mem"), FileAt("T.3", Listing(1990, 3))},
          .bMergeErr = true,
          .nCode = 4,
          .szOut = "Fichier [T.1] en cours...OK\n"
                   "Fichier [T.2] en cours...Erreur de lecture [T.2] : Input/output error\nOK\n"
                   "Fichier [T.3] en cours...OK\nFichier [T.4] en cours...fin\n\n" +
                   ReportText("T") + "Bande trait\202e : B042\n\n",
          .reports = {FileHolding("T.ver", {HeaderLine("BANDE-ESSAI-001", "   2468", " 3", "B042"),
                                            "| 1990\\0003 |"})}});
}
#endif

TEST(Driver, UsageErrors) {
  struct Cas {
    std::vector<std::string> args;
    const char* szLcAll;
    int nCode;
    std::string szErr;
  };
  const std::string szParametres = "incorrects.\nSyntaxe : norl fichier\n\n";
  const std::string szNom = "Nom de fichier incorrect.\nSyntaxe : norl fichier\n\n";
  const Cas cas[] = {
      {{}, "C", 1, "Param\x8atres " + szParametres},
      {{}, "C.UTF-8", 1, "Param\xc3\xa8tres " + szParametres},
      {{""}, "C", 2, szNom},
      {{""}, "C.UTF-8", 2, szNom},
      {{".x"}, "C", 2, szNom},
      {{"."}, "C", 2, szNom},
      {{"dir/"}, "C", 2, szNom},
      {{"dir/.x"}, "C", 2, szNom},
      {{"/"}, "C", 2, szNom},
      {{"", "T"}, "C", 2, szNom},
  };
  for (const Cas& c : cas) {
#if defined(_WIN32)
    // The Windows console is switched to code page 437 whatever the locale.
    if (std::string_view(c.szLcAll) == "C.UTF-8") continue;
#endif
    RunRow({.szName = testing::PrintToString(c.args) + ", " + c.szLcAll,
            .args = c.args,
            .szLcAll = c.szLcAll,
            .nCode = c.nCode,
            .szOut = "",
            .szErr = c.szErr,
            .entries = NO_ENTRY});
  }
}

// Options count only as the first argument: after the base name they are extra arguments,
// ignored like any other.
TEST(Driver, ExtraArgumentsAreIgnored) {
  const std::vector<std::string> cas[] = {
      {"T", "U", ""},
      {"T", "--help"},
      {"T", "-h", "--version"},
  };
  for (const std::vector<std::string>& args : cas)
    RunRow({.szName = args[1],
            .args = args,
            .files = {T1},
            .szOut = SessionText("T", 1) + ReportText("T") + "Bande trait\202e : B042\n\n",
            .szErr = "",
            .entries = T1_AND_REPORTS});
}

// The usage, as the console shows it: code page 437 bytes, or UTF-8 in a UTF-8 locale. The
// build leaves the text of this system's usage, in UTF-8, at NORL_USAGE_TXT.
std::string UsageText(bool bUtf8) {
  const std::string szUtf8 = ReadBytes(NORL_USAGE_TXT);
  if (bUtf8) return szUtf8;
  std::string sz = Cp437Dos(szUtf8);
  for (std::size_t i; (i = sz.find("\r\n")) != std::string::npos;) sz.erase(i, 1);
  return sz;
}

// --help, -h and --version as the first argument print their text on standard output and
// do nothing else: no listing is looked for, no report is written.
TEST(Driver, TextOptionsPrintAndTouchNothing) {
  struct Cas {
    std::vector<std::string> args;
    const char* szLcAll;
    std::string szOut;
  };
  // Four lines in GNU's form, plain ASCII: the same bytes in either locale.
  const std::string szVersion = std::string("norl ") + NORL_VERSION +
                                "\nCopyright (C) 2026 les auteurs de norl\n"
                                "Licence MIT (Expat) : voir le fichier LICENSE.\n"
                                "Aucune garantie, dans les limites permises par la loi.\n";
  const Cas cas[] = {
    {{"--help"}, "C", UsageText(false)},
    {{"--help"}, "C.UTF-8", UsageText(true)},
    {{"-h"}, "C", UsageText(false)},
    {{"-h", "T"}, "C", UsageText(false)},
    {{"--version"}, "C", szVersion},
    {{"--version"}, "C.UTF-8", szVersion},
    {{"--version", "--help"}, "C", szVersion},
#if defined(_WIN32)
    {{"/?"}, "C", UsageText(false)},
#endif
  };
  for (const Cas& c : cas) {
#if defined(_WIN32)
    // The Windows console is switched to code page 437 whatever the locale.
    if (std::string_view(c.szLcAll) == "C.UTF-8") continue;
#endif
    RunRow({.szName = testing::PrintToString(c.args) + ", " + c.szLcAll,
            .args = c.args,
            .szLcAll = c.szLcAll,
            .szOut = c.szOut,
            .szErr = "",
            .entries = NO_ENTRY});
  }
}

// What a newcomer needs from --help: the synopsis, the three reports, the question and how
// a script answers it in the system's own shell (a POSIX shell, or cmd.exe on Windows, which
// has no printf and no /dev/null), every exit code; and it fits an 80-column console.
TEST(Driver, UsageNamesTheSynopsisReportsQuestionAndExitCodes) {
  const std::string szUsage = UsageText(true);
  EXPECT_TRUE(szUsage.starts_with("Syntaxe : norl BASE\n"));
#if defined(_WIN32)
  const char* const SCRIPT[] = {"\n  echo o| norl BASE ", "\n  echo ooo| norl BASE ",
                                "\n  norl BASE < NUL "};
  const char* const AUTRE[] = {"printf", "/dev/null", "posix:", "windows:"};
#else
  const char* const SCRIPT[] = {"\n  printf o | norl BASE ", "\n  printf ooo | norl BASE ",
                                "\n  norl BASE < /dev/null "};
  const char* const AUTRE[] = {"echo", "NUL", "posix:", "windows:"};
#endif
  for (const char* szPart : SCRIPT) EXPECT_NE(std::string::npos, szUsage.find(szPart)) << szPart;
  for (const char* szPart : AUTRE) EXPECT_EQ(std::string::npos, szUsage.find(szPart)) << szPart;
  for (const char* szPart :
       {"BASE.lst", "BASE.ver", "BASE.csv", "--version", "Voulez-vous le remplacer (o/n) ?",
        "\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  "}) {
    EXPECT_NE(std::string::npos, szUsage.find(szPart)) << szPart;
  }
  std::size_t nDebut = 0;
  for (std::size_t nFin; (nFin = szUsage.find('\n', nDebut)) != std::string::npos;
       nDebut = nFin + 1) {
    const std::string szLigne = szUsage.substr(nDebut, nFin - nDebut);
    EXPECT_LT(Cp437Dos(szLigne).size(), 80u) << szLigne;
  }
}

TEST(Driver, MakeBaseName) {
  const std::pair<const char*, const char*> cas[] = {
      {"TAPE01", "TAPE01"},
      {"TAPE01.1", "TAPE01"},
      {"VERYLONGNAME", "VERYLONG"},
      {"VERYLONG.X", "VERYLONG"},
      {"ABCDEFGHIJ.1", "ABCDEFGH"},
      {"ABCDEFG.HIJ", "ABCDEFG"},
      {"AB.CD.EF", "AB"},
      {"tapes/TAPE01", "tapes/TAPE01"},
      {"./TAPE01", "./TAPE01"},
      {"../t/VERYLONGNAME.1", "../t/VERYLONG"},
      {"a.b/c.d/TAPE01.5", "a.b/c.d/TAPE01"},
      {"/abs/x", "/abs/x"},
  };
  for (const auto& [szArg, szBase] : cas) {
    SCOPED_TRACE(szArg);
    std::string sz;
    ASSERT_TRUE(MakeBaseName(szArg, &sz));
    EXPECT_EQ(szBase, sz);
  }
  for (const char* szArg : {"", ".", ".x", "dir/", "dir/.x", "/", "a.b/"}) {
    SCOPED_TRACE(szArg);
    std::string sz;
    EXPECT_FALSE(MakeBaseName(szArg, &sz));
  }
}

// The listings are read, and the reports written, under the derived base name, in the
// directory the argument names.
TEST(Driver, BaseNameCases) {
  const std::pair<const char*, const char*> cas[] = {
      {"TAPE01.1", "TAPE01"},
      {"VERYLONGNAME", "VERYLONG"},
      {"tapes/TAPE01", "tapes/TAPE01"},
      {"tapes/VERYLONGNAME.x", "tapes/VERYLONG"},
      {"./T", "./T"},
      // Only the exact option words are options: a dash starts a base name like any other
      // character, and a tape named like an option is given with its directory.
      {"-x", "-x"},
      {"./-x", "./-x"},
      {"./-h", "./-h"},
      {"./--help", "./--help"},
      {"--helpme", "--helpme"},
      {"--versions", "--versio"},
  };
  for (const auto& [szArg, szBase] : cas) {
    // The directory holds tapes/, and the listing and the reports beside it or in it.
    const std::string szNom = std::filesystem::path(szBase).lexically_normal().generic_string();
    std::vector<EntryStruct> rapports;
    for (const char* szExt : {".lst", ".ver", ".csv"})
      rapports.push_back(FileHolding(szBase + std::string(szExt)));
    RunRow({.szName = szArg,
            .args = {szArg},
            .files = {DirectoryAt("tapes"),
                      FileAt(szBase + std::string(".1"), ListingOfSeatWithSubstitution())},
            .szOut = SessionText(szBase, 1) + ReportText(szBase) + "Bande trait\202e : B042\n\n",
            .szErr = "",
            .reports = rapports,
            .entries = std::vector<std::string>{"tapes", szNom + ".1", szNom + ".csv",
                                                szNom + ".lst", szNom + ".ver"}});
  }
}

// Empty listings are read like any other; the thousandth follows the 999th.
TEST(Driver, ListingThousandFollowsNineHundredNinetyNine) {
  std::vector<EntryStruct> files;
  for (int n = 1; n < 1000; ++n) files.push_back(FileAt("VERYLONG." + std::to_string(n), ""));
  files.push_back(FileAt("VERYLONG.1000", ListingOfSeatWithSubstitution()));
  RunRow({.szName = "1000 listings",
          .args = {"VERYLONG"},
          .files = files,
          .szOut = SessionText("VERYLONG", 1000) + ReportText("VERYLONG") +
                   "Bande trait\202e : B042\n\n",
          .szErr = "",
          .reports = {FileHolding("VERYLONG.ver",
                                  {HeaderLine("BANDE-ESSAI-001", "   1234", "1000", "B042")})}});
}

// Texts copied from a listing, on the console. In a UTF-8 locale the tool's texts and the
// text of the listing are shown in UTF-8, and escape sequences in a tape's identifier or in a
// page line are drawn as a DOS screen did; elsewhere (in a file or a pipe) they are the code
// page 437 bytes as read. File names print as given.
TEST(Driver, ListingTextsOnTheConsole) {
  const std::string szAccents = PageLine(10, 0, "  12.00") + " \x82t\x82";
  const std::string szEchap = PageLine(10, 0, "  12.00") + " \x1b]0;t\x07";
  // A name mixing a code page 437 byte and UTF-8: printed byte for byte in every locale.
  const std::string szBase = "\x82\xc3\xa9";
  const struct {
    const char* szNom;
    const char* szLcAll;
    std::string szBase, szPage, szId;  // the base name; its listing's page line and identifier
    std::string szErr, szBande;
  } cas[] = {
      {"accents", "C", szBase, szAccents, "B\x82\x85Z", "Attention : 42 : <" + szAccents + "\n>",
       "Bande trait\202e : B\x82\x85Z\n\n"},
      {"accents", "POSIX", szBase, szAccents, "B\x82\x85Z",
       "Attention : 42 : <" + szAccents + "\n>", "Bande trait\202e : B\x82\x85Z\n\n"},
      {"accents", "C.UTF-8", szBase, szAccents, "B\x82\x85Z",
       "Attention : 42 : <" + PageLine(10, 0, "  12.00") + " \xc3\xa9t\xc3\xa9\n>",
       "Bande trait\303\251e : B\xc3\xa9\xc3\xa0Z\n\n"},
      {"escapes", "C", "T", szEchap, "B\x1b[2", "Attention : 42 : <" + szEchap + "\n>",
       "Bande trait\202e : B\x1b[2\n\n"},
      {"escapes", "C.UTF-8", "T", szEchap, "B\x1b[2",
       "Attention : 42 : <" + PageLine(10, 0, "  12.00") + " \xe2\x86\x90]0;t\xe2\x80\xa2\n>",
       "Bande trait\303\251e : B\xe2\x86\x90[2\n\n"},
  };
  for (const auto& c : cas) {
#if defined(_WIN32)
    // The Windows console is switched to code page 437 whatever the locale.
    if (std::string_view(c.szLcAll) == "C.UTF-8") continue;
#endif
    RunRow({.szName = std::string(c.szNom) + ", " + c.szLcAll,
            .args = {c.szBase},
            .files = {FileAt(c.szBase + ".1",
                             MakeListing({SeatLine(1988, 42), c.szPage}, {.szId = c.szId}))},
            .szLcAll = c.szLcAll,
            .szOut = SessionText(c.szBase, 1) + ReportText(c.szBase) + c.szBande,
            .szErr = c.szErr});
  }
}

}  // namespace
}  // namespace norl::test
