// The run driver, end to end through the norl binary: the command line, the base name, the
// session loop and its progress text, the exit codes and the console in both locales.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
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

std::vector<std::string> Listing(int nAnnee, int nSiege) {
  return {SeatLine(nAnnee, nSiege), PageLine(10, 0, 1), PageLine(10, 1, 2)};
}

RunResult RunIn(const ScopedTempDir& dir, std::vector<std::string> args,
                const std::string& szLcAll = "C") {
  RunOptions o;
  o.args = std::move(args);
  o.szDir = dir.szPath;
  o.szLcAll = szLcAll;
  return RunNorlBinary(o);
}

std::size_t EntriesIn(const std::string& szDir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(szDir)) ++n;
  return n;
}

TEST(Driver, ProgressAndSessionCount) {
  ScopedTempDir dir;
  WriteBytes(dir / "T.1", MakeListing(Listing(1988, 42)));
  WriteBytes(dir / "T.2", MakeListing(Listing(1989, 7)));
  const RunResult r = RunIn(dir, {"T"});
  EXPECT_EQ(0, r.nCode);
  EXPECT_EQ("", r.szErr);
  EXPECT_EQ(SessionText("T", 2) + ReportText("T") + "Bande trait\202e : B042\n\n", r.szOut);
  // The size of each listing's first page, summed, and the number of listings read.
  const std::string szEntete = HeaderLine("BANDE-ESSAI-001", "   2468", " 2", "B042");
  EXPECT_NE(std::string::npos, ReadBytes(dir / "T.lst").find(szEntete));
  EXPECT_NE(std::string::npos, ReadBytes(dir / "T.ver").find(szEntete));
}

// Warnings are gathered while a listing is read, but a terminal showing both streams still
// sees each one between the progress text before and after it.
TEST(Driver, WarningsKeepTheirPlaceAmongTheProgressText) {
  ScopedTempDir dir;
  WriteBytes(dir / "T.1", MakeListing({SeatLine(1900, 1), PageLine(10, 0, 1), PageLine(10, 1, 2)}));
  WriteBytes(dir / "T.2", MakeListing(Listing(1989, 7)));
  RunOptions o;
  o.args = {"T"};
  o.szDir = dir.szPath;
  o.bMergeErr = true;
  const RunResult r = RunNorlBinary(o);
  EXPECT_EQ(0, r.nCode);
  EXPECT_EQ(
      "Fichier [T.1] en cours...Annee hors limite : 1900\npas de siege defini...\n"
      "pas de siege defini...\nOK\nFichier [T.2] en cours...OK\nFichier [T.3] en cours...fin\n\n" +
          ReportText("T") + "Bande trait\202e : B042\n\n",
      r.szOut);
}

TEST(Driver, NoListingStillWritesEmptyReports) {
  ScopedTempDir dir;
  const RunResult r = RunIn(dir, {"T"});
  EXPECT_EQ(0, r.nCode);
  EXPECT_EQ("", r.szErr);
  EXPECT_EQ(SessionText("T", 0) + ReportText("T") + "Bande trait\202e : \n\n", r.szOut);
  for (const char* szExt : {"lst", "ver", "csv"}) {
    EXPECT_TRUE(Exists(dir / (std::string("T.") + szExt))) << szExt;
    EXPECT_EQ("", ReadBytes(dir / (std::string("T.") + szExt))) << szExt;
  }
}

// A gap in the numbering ends the loop silently. A name that is there but is no listing to
// read ends it too, at once (a FIFO without a writer does not hold the run), and says why;
// the run goes through and its exit code tells a script that a listing was missed.
TEST(Driver, LoopEndsAtTheFirstListingThatCannotBeOpened) {
  enum T2Enum { T2_ABSENT, T2_LIEN_MORT, T2_REPERTOIRE, T2_FIFO };
  const struct {
    const char* szNom;
    T2Enum t2;
    int nCode;
    std::string szErr;
  } cas[] = {
    {"gap", T2_ABSENT, 0, ""},
    {"directory", T2_REPERTOIRE, 4, "Erreur de lecture [T.2] : n'est pas un fichier\n"},
#if !defined(_WIN32)
    {"dangling link", T2_LIEN_MORT, 0, ""},
    {"fifo", T2_FIFO, 4, "Erreur de lecture [T.2] : n'est pas un fichier\n"},
#endif
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.szNom);
    ScopedTempDir dir;
    WriteBytes(dir / "T.1", MakeListing(Listing(1988, 42)));
    switch (c.t2) {
      case T2_ABSENT:
        break;
      case T2_REPERTOIRE:
        ASSERT_TRUE(std::filesystem::create_directory(dir / "T.2"));
        break;
#if !defined(_WIN32)
      case T2_LIEN_MORT:
        ASSERT_EQ(0, symlink("nowhere", (dir / "T.2").c_str()));
        break;
      case T2_FIFO:
        ASSERT_EQ(0, mkfifo((dir / "T.2").c_str(), 0600));
        break;
#else
      default:
        break;
#endif
    }
    WriteBytes(dir / "T.3", MakeListing(Listing(1990, 3)));
    RunOptions o;
    o.args = {"T"};
    o.szDir = dir.szPath;
    o.bMergeErr = true;  // the message stands between the progress text and its "fin"
    const RunResult r = RunNorlBinary(o);
    EXPECT_EQ(c.nCode, r.nCode);
    EXPECT_EQ("Fichier [T.1] en cours...OK\nFichier [T.2] en cours..." + c.szErr + "fin\n\n" +
                  ReportText("T") + "Bande trait\202e : B042\n\n",
              r.szOut);
    const std::string szVer = ReadBytes(dir / "T.ver");
    EXPECT_NE(std::string::npos,
              szVer.find(HeaderLine("BANDE-ESSAI-001", "   1234", " 1", "B042")));
    EXPECT_NE(std::string::npos, szVer.find("| 1988\\0042 |"));
    EXPECT_EQ(std::string::npos, szVer.find("1990\\0003"));
  }
}

#if defined(__linux__)
// A listing whose read fails (this process's memory file fails at its first byte) is said
// to have failed, after its own warnings; it still counts as read and the loop goes on.
TEST(Driver, ReadErrorEndsThatListingOnly) {
  ScopedTempDir dir;
  WriteBytes(dir / "T.1", MakeListing(Listing(1988, 42)));
  ASSERT_EQ(0, symlink("/proc/self/mem", (dir / "T.2").c_str()));
  WriteBytes(dir / "T.3", MakeListing(Listing(1990, 3)));
  RunOptions o;
  o.args = {"T"};
  o.szDir = dir.szPath;
  o.bMergeErr = true;
  const RunResult r = RunNorlBinary(o);
  EXPECT_EQ(4, r.nCode);
  EXPECT_EQ(
      "Fichier [T.1] en cours...OK\n"
      "Fichier [T.2] en cours...Erreur de lecture [T.2] : Input/output error\nOK\n"
      "Fichier [T.3] en cours...OK\nFichier [T.4] en cours...fin\n\n" +
          ReportText("T") + "Bande trait\202e : B042\n\n",
      r.szOut);
  const std::string szVer = ReadBytes(dir / "T.ver");
  EXPECT_NE(std::string::npos, szVer.find(HeaderLine("BANDE-ESSAI-001", "   2468", " 3", "B042")));
  EXPECT_NE(std::string::npos, szVer.find("| 1990\\0003 |"));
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
    SCOPED_TRACE(testing::Message() << c.args.size() << " args, " << c.szLcAll << ", "
                                    << (c.args.empty() ? "" : c.args[0]));
    ScopedTempDir dir;
    const RunResult r = RunIn(dir, c.args, c.szLcAll);
    EXPECT_EQ(c.nCode, r.nCode);
    EXPECT_EQ(c.szErr, r.szErr);
    EXPECT_EQ("", r.szOut);
    EXPECT_EQ(0u, EntriesIn(dir.szPath));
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
  for (const std::vector<std::string>& args : cas) {
    SCOPED_TRACE(args[1]);
    ScopedTempDir dir;
    WriteBytes(dir / "T.1", MakeListing(Listing(1988, 42)));
    const RunResult r = RunIn(dir, args);
    EXPECT_EQ(0, r.nCode);
    EXPECT_EQ("", r.szErr);
    EXPECT_EQ(SessionText("T", 1) + ReportText("T") + "Bande trait\202e : B042\n\n", r.szOut);
    EXPECT_EQ(4u, EntriesIn(dir.szPath));
  }
}

// The usage, as the console shows it: code page 437 bytes, or UTF-8 in a UTF-8 locale.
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
  const std::string szVersion = std::string("norl ") + NORL_VERSION + "\n";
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
    SCOPED_TRACE(testing::Message()
                 << c.args[0] << " (" << c.args.size() << " args), " << c.szLcAll);
    ScopedTempDir dir;
    const RunResult r = RunIn(dir, c.args, c.szLcAll);
    EXPECT_EQ(0, r.nCode);
    EXPECT_EQ(c.szOut, r.szOut);
    EXPECT_EQ("", r.szErr);
    EXPECT_EQ(0u, EntriesIn(dir.szPath));
  }
}

// What a newcomer needs from --help: the synopsis, the three reports, the question and how
// a script answers it, every exit code; and it fits an 80-column console.
TEST(Driver, UsageNamesTheSynopsisReportsQuestionAndExitCodes) {
  const std::string szUsage = UsageText(true);
  EXPECT_TRUE(szUsage.starts_with("Syntaxe : norl BASE\n"));
  for (const char* szPart :
       {"BASE.lst", "BASE.ver", "BASE.csv", "--version", "Voulez-vous le remplacer (o/n) ?",
        "printf o | norl BASE", "\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  "}) {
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
    SCOPED_TRACE(szArg);
    ScopedTempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir / "tapes"));
    WriteBytes(dir / (std::string(szBase) + ".1"), MakeListing(Listing(1988, 42)));
    const RunResult r = RunIn(dir, {szArg});
    EXPECT_EQ(0, r.nCode);
    EXPECT_EQ("", r.szErr);
    EXPECT_EQ(SessionText(szBase, 1) + ReportText(szBase) + "Bande trait\202e : B042\n\n", r.szOut);
    for (const char* szExt : {".lst", ".ver", ".csv"})
      EXPECT_TRUE(Exists(dir / (szBase + std::string(szExt)))) << szExt;
    const bool bDansTapes = std::string(szBase).starts_with("tapes/");
    EXPECT_EQ(bDansTapes ? 1u : 5u, EntriesIn(dir.szPath));
    EXPECT_EQ(bDansTapes ? 4u : 0u, EntriesIn(dir / "tapes"));
  }
}

// Empty listings are read like any other; the thousandth follows the 999th.
TEST(Driver, ListingThousandFollowsNineHundredNinetyNine) {
  ScopedTempDir dir;
  for (int n = 1; n < 1000; ++n) WriteBytes(dir / ("VERYLONG." + std::to_string(n)), "");
  WriteBytes(dir / "VERYLONG.1000", MakeListing(Listing(1988, 42)));
  const RunResult r = RunIn(dir, {"VERYLONG"});
  EXPECT_EQ(0, r.nCode);
  EXPECT_EQ("", r.szErr);
  EXPECT_EQ(SessionText("VERYLONG", 1000) + ReportText("VERYLONG") + "Bande trait\202e : B042\n\n",
            r.szOut);
  EXPECT_NE(std::string::npos, ReadBytes(dir / "VERYLONG.ver")
                                   .find(HeaderLine("BANDE-ESSAI-001", "   1234", "1000", "B042")));
}

// In a UTF-8 locale, the tool's texts and the text copied from a listing are shown in
// UTF-8; elsewhere they are the code page 437 bytes. File names print as given.
TEST(Driver, ConsoleEncodingInBothLocales) {
  const std::string szPage = PageLine(10, 0, "  12.00") + " \x82t\x82";
  ListingOptions o;
  o.szId = "B\x82\x85Z";
  struct Cas {
    const char* szLcAll;
    std::string szErr, szBande;
  };
  const Cas cas[] = {
      {"C", "Attention : 42 : <" + szPage + "\n>", "Bande trait\202e : B\x82\x85Z\n\n"},
      {"POSIX", "Attention : 42 : <" + szPage + "\n>", "Bande trait\202e : B\x82\x85Z\n\n"},
      {"C.UTF-8", "Attention : 42 : <" + PageLine(10, 0, "  12.00") + " \xc3\xa9t\xc3\xa9\n>",
       "Bande trait\303\251e : B\xc3\xa9\xc3\xa0Z\n\n"},
  };
  for (const Cas& c : cas) {
#if defined(_WIN32)
    // The Windows console is switched to code page 437 whatever the locale.
    if (std::string_view(c.szLcAll) == "C.UTF-8") continue;
#endif
    SCOPED_TRACE(c.szLcAll);
    ScopedTempDir dir;
    // A name mixing a code page 437 byte and UTF-8: printed byte for byte in every locale.
    const std::string szBase = "\x82\xc3\xa9";
    WriteBytes(dir / (szBase + ".1"), MakeListing({SeatLine(1988, 42), szPage}, o));
    const RunResult r = RunIn(dir, {szBase}, c.szLcAll);
    EXPECT_EQ(0, r.nCode);
    EXPECT_EQ(c.szErr, r.szErr);
    EXPECT_EQ(SessionText(szBase, 1) + ReportText(szBase) + c.szBande, r.szOut);
  }
}

// Escape sequences in a tape's identifier or in a page line: in UTF-8 the console draws
// them as a DOS screen did; in a file or a pipe under another locale they stay as read.
TEST(Driver, ListingControlBytesOnTheConsole) {
  const std::string szPage = PageLine(10, 0, "  12.00") + " \x1b]0;t\x07";
  ListingOptions o;
  o.szId = "B\x1b[2";
  const struct {
    const char* szLcAll;
    std::string szErr, szBande;
  } cas[] = {
      {"C", "Attention : 42 : <" + szPage + "\n>", "Bande trait\202e : B\x1b[2\n\n"},
      {"C.UTF-8",
       "Attention : 42 : <" + PageLine(10, 0, "  12.00") + " \xe2\x86\x90]0;t\xe2\x80\xa2\n>",
       "Bande trait\303\251e : B\xe2\x86\x90[2\n\n"},
  };
  for (const auto& c : cas) {
#if defined(_WIN32)
    if (std::string_view(c.szLcAll) == "C.UTF-8") continue;
#endif
    SCOPED_TRACE(c.szLcAll);
    ScopedTempDir dir;
    WriteBytes(dir / "T.1", MakeListing({SeatLine(1988, 42), szPage}, o));
    const RunResult r = RunIn(dir, {"T"}, c.szLcAll);
    EXPECT_EQ(0, r.nCode);
    EXPECT_EQ(c.szErr, r.szErr);
    EXPECT_EQ(SessionText("T", 1) + ReportText("T") + c.szBande, r.szOut);
  }
}

}  // namespace
}  // namespace norl::test
