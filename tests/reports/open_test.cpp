// Closing a report, in the process: a report takes its name only once the system says its
// bytes are on the disk.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "reports/reports.h"
#include "support/support.h"

namespace norl::test {
namespace {

// The user says to replace T.lst, and the report's descriptor is then made a pipe's, whose
// sync fails as a disk's can: the old report stays, nothing is left beside it, and the
// failure is said. A run that renamed the report over its name without syncing it first
// would put an empty file there and say nothing.
TEST(CloseReport, AReportWhoseSyncFailsLeavesTheOldOne) {
  ScopedTempDir dir;
  WriteBytes(dir / "T.lst", "ancien\r\n");
  WriteBytes(dir / "oui", "o");
  CaptureStream out, err;
  RunOptionsStruct run;  // as a run starts: its reports are synced
  run.Console.pOut = out.f;
  run.Console.pErr = err.f;
  run.Console.fdIn = open((dir / "oui").c_str(), O_RDONLY);
  ASSERT_LE(0, run.Console.fdIn);
  CatalogueStruct cat(run);
  DosWriterStruct w;
  ASSERT_TRUE(OpenReport(cat, dir / "T.lst", &w));
  close(run.Console.fdIn);
  int tube[2];
  ASSERT_EQ(0, pipe(tube));
  ASSERT_EQ(w.fd, dup2(tube[1], w.fd));
  close(tube[1]);
  WriteDos(&w, "nouveau\n");

  EXPECT_EQ(0, CloseReport(cat, &w));
  EXPECT_TRUE(cat.bEchec);
  EXPECT_EQ(
      "Erreur d'\x82"
      "criture [" +
          (dir / "T.lst") + "] : Invalid argument\n",
      err.Written());
  EXPECT_EQ("ancien\r\n", ReadBytes(dir / "T.lst"));
  EXPECT_EQ((std::vector<std::string>{"T.lst", "oui"}), EntriesOf(dir.szPath));
  close(tube[0]);
}

}  // namespace
}  // namespace norl::test

#else  // _WIN32

TEST(CloseReport, AReportWhoseSyncFailsLeavesTheOldOne) {
  GTEST_SKIP() << "needs a POSIX pipe, whose sync fails";
}

#endif  // _WIN32
