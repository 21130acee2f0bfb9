// The cell formatting of the reports: the conversions written without the C library give
// the bytes printf gives, and any other format still goes through it.
#include "reports/frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace norl::test {
namespace {

TEST(AppendFormat, WritesWhatPrintfWrites) {
  // Each case appends to "<", which stays in front.
  std::string sz[10];
  for (std::string& s : sz) s = "<";
  AppendFormat(&sz[0], "|  %04d |  %04d ", 42, 1987);
  AppendFormat(&sz[1], "%04d|%04d|%04d", -5, 0, 12345);
  AppendFormat(&sz[2], "%4d|%4d|%4d", -5, 7, 2099);
  AppendFormat(&sz[3], "| %04d\\%04d ", 1987, -999);
  AppendFormat(&sz[4], "%d;%d;", INT_MIN, INT_MAX);
  AppendFormat(&sz[5], "%7ld Ko %2d|%ld", 1234L, 3, long{INT_MIN});
  AppendFormat(&sz[6], "| %4d -> %s ", 11, "0047.00");
  AppendFormat(&sz[7], "%d%%", 100);
  AppendFormat(&sz[8], "%*d|%-4d|%+d", 3, 7, -7, 7);  // left to the C library
  AppendFormat(&sz[9], "%s", "");
  const std::string szAttendu[10] = {
      "<|  0042 |  1987 ",
      "<-005|0000|12345",
      "<  -5|   7|2099",
      "<| 1987\\-999 ",
      "<-2147483648;2147483647;",
      "<   1234 Ko  3|-2147483648",
      "<|   11 -> 0047.00 ",
      "<100%",
      "<  7|-7  |+7",
      "<",
  };
  for (int i = 0; i < 10; ++i) EXPECT_EQ(szAttendu[i], sz[i]) << i;
}

// The report lines' own numbers: %d, %4d and %04d as printf writes them.
TEST(LigneRapport, NumbersAsPrintfWritesThem) {
  struct Cas {
    long n;
    std::size_t nLargeur;
    bool bZeros;
    const char* szAttendu;
  };
  const Cas cas[] = {
      {42, 4, true, "0042"},
      {-5, 4, true, "-005"},
      {-5, 4, false, "  -5"},
      {-999, 4, true, "-999"},
      {0, 4, true, "0000"},
      {0, 4, false, "   0"},
      {12345, 4, true, "12345"},
      {2099, 4, false, "2099"},
      {7, 0, false, "7"},
      {-10, 0, false, "-10"},
      {1234, 7, false, "   1234"},
      {3, 2, false, " 3"},
      {INT_MIN, 0, false, "-2147483648"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.szAttendu);
    LigneRapportStruct ligne;
    ligne.Put("<");
    ligne.PutNumber(c.n, c.nLargeur, c.bZeros);
    EXPECT_EQ("<" + std::string(c.szAttendu), ligne.view());
  }
}

// One call writes at most 255 bytes, however it is formatted.
TEST(AppendFormat, CutsAt255Bytes) {
  const std::string szLong(300, 'x');
  std::string sz = "<";
  AppendFormat(&sz, "%s%d", szLong.c_str(), 5);
  EXPECT_EQ("<" + std::string(255, 'x'), sz);
  sz = "<";
  AppendFormat(&sz, "%-300d", 5);
  EXPECT_EQ(256u, sz.size());
}

}  // namespace
}  // namespace norl::test
