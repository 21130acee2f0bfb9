// The listing reader at a carriage return that starts a line and is followed by 0x1A: the
// carriage return is dropped, the 0x1A ends the file, and nothing is left between them to
// make a line. A line buffer holds nothing there; an empty line handed out would count as a
// line of the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "files/dosread.h"
#include "support/support.h"

namespace norl::test {
namespace {

// Lines of at most 10 bytes, their line feeds included, that fill exactly n bytes.
std::vector<std::string> ShortLines(std::size_t n) {
  std::vector<std::string> lignes;
  for (std::size_t nFait = 0; nFait < n;) {
    const std::size_t nLong = std::min<std::size_t>(10, n - nFait);
    lignes.push_back(std::string(nLong - 1, 'x') + "\n");
    nFait += nLong;
  }
  return lignes;
}

LectureStruct Way(bool bProjection, bool bVecteurs, std::size_t nBloc) {
  LectureStruct lecture;
  lecture.bProjection = bProjection;
  if (!bVecteurs) lecture.nRecherche = RECHERCHE_PORTABLE;
  lecture.nBloc = nBloc;
  return lecture;
}

// Every way of reading, the carriage return at the start of the file, after a line feed or a
// CR LF, alone or with another before the 0x1A, and placed on every edge a reader has: a
// 64-byte window, the end of a block of 512, a page. A carriage return followed by text
// still gives that text.
TEST(DosReader, CarriageReturnThenEndByteAtTheStartOfALine) {
  const struct {
    const char* szNom;
    LectureStruct lecture;
  } facons[] = {
      {"mapped", Way(true, true, 512)},
      {"mapped, portable search", Way(true, false, 512)},
      {"blocks of 512", Way(false, true, 512)},
      {"blocks of 512, portable search", Way(false, false, 512)},
      {"blocks", Way(false, true, LectureStruct{}.nBloc)},
  };
  const struct {
    std::string szBytes;
    std::vector<std::string> lignes;
  } cas[] = {
      {"\r\x1a", {}},
      {"\r\x1a"
       "A\n",
       {}},
      {"A\n\r\x1a", {"A\n"}},
      {"A\r\n\r\x1a"
       "B\n",
       {"A\n"}},
      {"A\n\r\r\x1a", {"A\n"}},
      {"A\n\rB\x1a"
       "C\n",
       {"A\n", "B"}},
  };
  ScopedTempDir dir;
  for (const auto& f : facons) {
    SCOPED_TRACE(f.szNom);
    for (const auto& c : cas) {
      SCOPED_TRACE(testing::PrintToString(c.szBytes));
      EXPECT_EQ(c.lignes, ReadAllLines(dir, c.szBytes, f.lecture));
    }
    for (const std::size_t nAvant : {1, 63, 64, 65, 127, 511, 512, 513, 1023, 4095, 4096}) {
      SCOPED_TRACE(testing::Message() << "carriage return at byte " << nAvant);
      const std::vector<std::string> lignes = ShortLines(nAvant);
      std::string sz;
      for (const std::string& l : lignes) sz += l;
      EXPECT_EQ(lignes, ReadAllLines(dir, sz + "\r\x1a" + "apres\n", f.lecture));
    }
  }
}

}  // namespace
}  // namespace norl::test
