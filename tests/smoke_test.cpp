// A first end-to-end run: one seat, one substitution.
#include <gtest/gtest.h>

#include "support/support.h"

namespace norl::test {
namespace {

TEST(Smoke, SubstitutionRowInCsv) {
  ScopedTempDir dir;
  std::vector<std::string> details{SeatLine(1988, 42)};
  for (int p = 1; p <= 10; ++p) details.push_back(PageLine(10, p, p));
  // The eleventh page carries 47 and the next resumes at 12, so the row keeps the range 1 a 20 and
  // lists 11 -> 0047.00.
  details.push_back(PageLine(10, 11, 47));
  for (int p = 12; p <= 20; ++p) details.push_back(PageLine(10, p, p));
  WriteBytes(dir / "T.1", MakeListing(details));
  RunOptions o;
  o.args = {"T"};
  o.szDir = dir.szPath;
  const RunResult r = RunNorlBinary(o);
  EXPECT_EQ(0, r.nCode);
  // ReadBytes gives an empty string for a missing T.csv, so that fails here as a mismatch, not an
  // exception.
  EXPECT_EQ("B042;1988;42;1 a 20;;;11 -> 0047.00;\r\n", ReadBytes(dir / "T.csv"));
}

}  // namespace
}  // namespace norl::test
