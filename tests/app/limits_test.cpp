// A collection under a file size limit (ulimit -f), as a batch system sets one: a report past
// the limit is a write error of its tape and the run goes on, and the warnings the scratch
// file cannot take wait in memory; a single run still ends by SIGXFSZ (reports_test.cpp).
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/support.h"

namespace norl::test {
namespace {

// Console text, written here in UTF-8, as LC_ALL=C shows it: code page 437 bytes.
std::string Cp437(std::string_view szUtf8) {
  std::string sz = Cp437Dos(szUtf8);
  std::erase(sz, '\r');
  return sz;
}

// Sixty seats of one page each: a listing of two pages and a control sheet of three, each
// past 4 KiB, and an export that stays below.
std::string SixtySeats() {
  TapeStruct t;
  for (int n = 1; n <= 60; ++n) {
    t.Seat(1988, n);
    t.Page(1);
  }
  return MakeListing(t.details);
}

// Under a limit of 4 KiB, the tape whose listing and sheet outgrow it is in error, with the
// system's reason for each, and its export is written; the other tape and the summary are
// whole. SIGXFSZ is at its default, as a shell leaves it: that no longer ends the run.
TEST(FileSizeLimit, ReportPastTheLimitIsAWriteErrorOfItsTape) {
  const std::string szResume =
      "\xEF\xBB\xBF"
      "bande;libelle;identifiant;taille_ko;sessions;sieges;sieges_a_revoir;sieges_manquants;"
      "pages_manquantes;sieges_anomalies;sieges_substitutions;avertissements;rapports;etat\r\n"
      "A;BANDE-ESSAI-001;B042;1234;1;1;1;0;0;0;1;0;ecrits;a_revoir\r\n"
      "B;BANDE-ESSAI-001;B042;1234;1;60;0;0;0;0;0;0;erreur;erreur\r\n";
  RunRow(
      {.szName = "4 KiB",
       .args = {"--all", "col"},
       .files = {DirectoryAt("col"), FileAt("col/A.1", ListingOfSeatWithSubstitution()),
                 FileAt("col/B.1", SixtySeats())},
       .nFileSize = 4096,
       .nCode = 4,
       .szOut = Cp437("A : B042, 1 sièges, 1 à revoir, rapports écrits\n"
                      "B : B042, 60 sièges, 0 à revoir, rapports en erreur\n"
                      "Collection : 2 bandes, 0 complètes, 1 à revoir, 0 sans siège, 1 en erreur, "
                      "0 vérifiées ; résumé [col/norl-collection.csv]\n"),
       .szErr = Cp437("Erreur d'écriture [col/B.lst] : File too large\n"
                      "Erreur d'écriture [col/B.ver] : File too large\n"),
       .reports = {FileAt("col/A.csv", SEAT_WITH_SUBSTITUTION_CSV), NothingAt("col/B.lst"),
                   NothingAt("col/B.ver"), FileAt("col/norl-collection.csv", szResume)},
       .entries = std::vector<std::string>{"col", "col/A.1", "col/A.csv", "col/A.lst", "col/A.ver",
                                           "col/B.1", "col/B.csv", "col/norl-collection.csv",
                                           "col/norl-collection.journal"}});
}

// Runs the row in szDir with its standard error on a pipe, which no file size limit bounds,
// read to its end; standard output goes to /dev/null. Returns the wait status.
int RunWithErrorOnAPipe(const RowStruct& row, const std::string& szDir, std::string* pErr) {
  int tube[2];
  if (pipe(tube) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fdNul = open("/dev/null", O_RDWR);
    if (fdNul < 0) _exit(127);
    dup2(fdNul, 0);
    dup2(fdNul, 1);
    dup2(tube[1], 2);
    close(tube[0]);
    close(tube[1]);
    close(fdNul);
    ExecNorl(row, szDir);
  }
  close(tube[1]);
  char buf[1 << 16];
  for (ssize_t n; (n = read(tube[0], buf, sizeof buf)) > 0;)
    pErr->append(buf, static_cast<std::size_t>(n));
  close(tube[0]);
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  return nStatus;
}

// A tape's 40,800 warnings, 1.4 MB, pass what memory holds for it and go to the scratch file,
// which the limit of 200 KiB stops: the rest stays in memory, and every warning comes out in
// order, the run ending as it would without a limit.
TEST(FileSizeLimit, ScratchFilePastTheLimitKeepsTheWarningsInMemory) {
  std::vector<std::string> details;
  std::string szAttendu;
  for (int nSiege = 1; nSiege <= 12; ++nSiege) {
    details.push_back(SeatLine(1988, nSiege));
    for (int nPage = 2100; nPage < 5500; ++nPage) {
      details.push_back(PageLine(10, 0, nPage));
      szAttendu += "col/W.1: Page hors limite " + std::to_string(nSiege) + "\\" +
                   std::to_string(nPage) + "\n";
    }
  }
  ScopedTempDir dir;
  PutEntries({DirectoryAt("col"), FileAt("col/W.1", MakeListing(details))}, dir.szPath);
  std::string szErr;
  const int nStatus =
      RunWithErrorOnAPipe({.args = {"--all", "col"}, .nFileSize = 200 << 10}, dir.szPath, &szErr);
  ASSERT_FALSE(WIFSIGNALED(nStatus)) << "ended by " << strsignal(WTERMSIG(nStatus));
  EXPECT_EQ(0, WEXITSTATUS(nStatus));
  EXPECT_EQ(szAttendu.size(), szErr.size());
  EXPECT_TRUE(szAttendu == szErr) << "the warnings differ from the first byte on, "
                                  << szErr.substr(0, 200);
}

}  // namespace
}  // namespace norl::test

#else  // _WIN32

TEST(FileSizeLimit, ReportPastTheLimitIsAWriteErrorOfItsTape) {
  GTEST_SKIP() << "needs a file size limit (setrlimit)";
}
TEST(FileSizeLimit, ScratchFilePastTheLimitKeepsTheWarningsInMemory) {
  GTEST_SKIP() << "needs a file size limit (setrlimit)";
}

#endif  // _WIN32
