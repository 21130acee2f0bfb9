// The pieces report lines are made of: formats read when the program is built give the bytes
// printf would give, and the cells follow each report's rules.
#include "reports/frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace norl::test {
namespace {

TEST(ReportFormats, WriteWhatPrintfWrites) {
  // Each case appends to "<", which stays in front.
  std::string sz[8];
  for (std::string& s : sz) s = "<";
  AppendFormat<"|  %04d |  %04d "_fmt>(&sz[0], 42, 1987);
  AppendFormat<"%04d|%04d|%04d"_fmt>(&sz[1], -5, 0, 12345);
  AppendFormat<"%4d|%4d|%4d"_fmt>(&sz[2], -5, 7, 2099);
  AppendFormat<"| %04d\\%04d "_fmt>(&sz[3], 1987, -999);
  AppendFormat<"%d;%d;"_fmt>(&sz[4], INT_MIN, INT_MAX);
  AppendFormat<"%7ld Ko %2d|%ld"_fmt>(&sz[5], 1234L, 3, long{INT_MIN});
  AppendFormat<"| %4d -> %s "_fmt>(&sz[6], 11, "0047.00");
  AppendFormat<"%s à"_fmt>(&sz[7], "");
  const std::string szAttendu[8] = {
      "<|  0042 |  1987 ",        "<-005|0000|12345",
      "<  -5|   7|2099",          "<| 1987\\-999 ",
      "<-2147483648;2147483647;", "<   1234 Ko  3|-2147483648",
      "<|   11 -> 0047.00 ",      "< \x85",
  };
  for (int i = 0; i < 8; ++i) EXPECT_EQ(szAttendu[i], sz[i]) << i;
}

// The report lines' own numbers: %d, %4d and %04d as printf writes them.
TEST(LigneRapport, NumbersAsPrintfWritesThem) {
  struct Cas {
    long n;
    unsigned char nLargeur;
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
      {-2147483647L - 1, 0, false, "-2147483648"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.szAttendu);
    LigneRapportStruct ligne;
    ligne.PutText("<");
    ligne.PutNumber(c.n, {'d', c.bZeros, c.nLargeur});
    EXPECT_EQ("<" + std::string(c.szAttendu), ligne.view());
  }
}

// Cells of a report made for the test, each in brackets.
struct Cellules {
  static constexpr auto PLAGE = "[%d-%d]"_fmt;
  static constexpr auto PAGE = "[%d]"_fmt;
  static constexpr auto VIDE = "[]"_fmt;
  static constexpr auto SUBST = "[%d>%s]"_fmt;
  static constexpr auto SUBST_VIDE = "[ ]"_fmt;
  static std::string_view Text(const char (&sz)[8]) { return FieldText(sz); }
};

// One rule for every report's range cell: two pages or more, one page, none; and one for
// the substitution cell: page 0 and numbers without a counter are not shown.
TEST(ReportCells, RangesAndSubstitutionsFollowOneRule) {
  const LineStruct ligne{1, 21, 21, 22};
  const AnomStruct anom{5, 5};
  const SubstStruct substs[] = {{11, "0047.00", 47, 0},
                                {0, "0000.01", 0, 1},
                                {2099, "0005.00", 5, 0},
                                {2100, "0005.00", 5, 0}};
  const char* const szSubst[] = {"[11>0047.00]", "[ ]", "[2099>0005.00]", "[ ]"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    LigneRapportStruct l;
    PutRecordCells<Cellules>(&l, RangStruct{0, &ligne, &anom, &substs[i]});
    EXPECT_EQ("[1-20][21][]" + std::string(szSubst[i]), l.view());
  }
  LigneRapportStruct l;
  PutRecordCells<Cellules>(&l, RangStruct{3, nullptr, nullptr, nullptr});
  EXPECT_EQ("[][][][ ]", l.view());
}

}  // namespace
}  // namespace norl::test
