// The DOS text files, code page 437 and the console: the line reads a listing gets, the
// bytes a report gets on disk, and the text a console in either locale shows.
#include <gtest/gtest.h>
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#if !defined(NOMINMAX)
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "files/coupe.h"
#include "files/dosread.h"
#include "files/doswrite.h"
#include "files/recherche.h"
#include "support/support.h"
#include "system/noms.h"
#include "system/travaux.h"
#include "text/cp437.h"
#include "text/format.h"

namespace norl::test {
namespace {

using namespace std::string_literals;

// Bytes followed by a hex digit are written in octal: \032 is 0x1A, \202 is 0x82 (é).

std::string Xs(std::size_t n) { return std::string(n, 'x'); }

// The ways of reading a listing: every one must hand out the same lines.
struct LectureCaseStruct {
  const char* szNom;
  LectureStruct lecture;
};

void PrintTo(const LectureCaseStruct& c, std::ostream* pOs) { *pOs << c.szNom; }

// Listings read in blocks of nBloc bytes, or mapped, with the search nRecherche.
LectureStruct Blocks(std::size_t nBloc, RechercheEnum nRecherche) {
  LectureStruct lecture;
  lecture.nBloc = nBloc;
  lecture.nRecherche = nRecherche;
  lecture.bProjection = false;
  return lecture;
}

LectureStruct Mapped(RechercheEnum nRecherche) {
  LectureStruct lecture;
  lecture.nRecherche = nRecherche;
  return lecture;
}

const std::size_t BLOC_DEFAUT = LectureStruct{}.nBloc;

// Every search, each mapped and in blocks: those the processor lacks are skipped.
const LectureCaseStruct LECTURES[] = {
    {"mapped", Mapped(BestSearch())},  // the tool's own way where the system maps files
    {"mapped_avx512", Mapped(RECHERCHE_AVX512)},
    {"mapped_avx2", Mapped(RECHERCHE_AVX2)},
    {"mapped_sse2", Mapped(RECHERCHE_SSE2)},
    {"mapped_neon", Mapped(RECHERCHE_NEON)},
    {"mapped_portable", Mapped(RECHERCHE_PORTABLE)},
    {"blocks", Blocks(BLOC_DEFAUT, BestSearch())},
    {"blocks_avx2", Blocks(BLOC_DEFAUT, RECHERCHE_AVX2)},
    {"blocks_sse2", Blocks(BLOC_DEFAUT, RECHERCHE_SSE2)},
    {"portable_blocks", Blocks(BLOC_DEFAUT, RECHERCHE_PORTABLE)},
    // The smallest block: a whole line read and one byte more.
    {"blocks_of_512", Blocks(512, BestSearch())},
    {"blocks_of_512_avx2", Blocks(512, RECHERCHE_AVX2)},
    {"blocks_of_512_sse2", Blocks(512, RECHERCHE_SSE2)},
    {"portable_blocks_of_512", Blocks(512, RECHERCHE_PORTABLE)},
    {"blocks_of_1000", Blocks(1000, BestSearch())},
    {"portable_blocks_of_1000", Blocks(1000, RECHERCHE_PORTABLE)},
    {"blocks_of_4096", Blocks(4096, BestSearch())},
};

class DosReaderModel : public testing::TestWithParam<LectureCaseStruct> {
 protected:
  void SetUp() override {
    if (!CanSearch(GetParam().lecture.nRecherche))
      GTEST_SKIP() << "this processor lacks the search "
                   << SearchName(GetParam().lecture.nRecherche);
  }
  std::vector<std::string> ReadAll(const ScopedTempDir& dir, std::string_view szBytes) {
    return ReadAllLines(dir, szBytes, GetParam().lecture);
  }
};

INSTANTIATE_TEST_SUITE_P(Lectures, DosReaderModel, testing::ValuesIn(LECTURES),
                         [](const testing::TestParamInfo<LectureCaseStruct>& info) {
                           return std::string(info.param.szNom);
                         });

TEST_P(DosReaderModel, LineReads) {
  struct Cas {
    const char* szNom;
    std::string szBytes;
    std::vector<std::string> lignes;
  };
  const Cas cas[] = {
      {"lf", "A\nB\n", {"A\n", "B\n"}},
      {"cr lf", "A\r\nB\r\n", {"A\n", "B\n"}},
      {"cr anywhere", "A\rB\r\r\nC\r", {"AB\n", "C"}},
      {"blank lines", "\n\r\n\n", {"\n", "\n", "\n"}},
      {"last line without lf", "A\nBC", {"A\n", "BC"}},
      {"0x1a ends the file", "A\nBC\032D\nE\n", {"A\n", "BC"}},
      {"0x1a first", "\032A\n", {}},
      {"0x1a after a line feed", "A\n\x1a", {"A\n"}},
      {"empty file", "", {}},
      {"zero byte is ordinary", "A\0B\n\0\n"s, {"A\0B\n"s, "\0\n"s}},
      {"510 and lf fit", Xs(510) + "\n", {Xs(510) + "\n"}},
      {"511 and lf split", Xs(511) + "\n", {Xs(511), "\n"}},
      {"cr not counted", Xs(510) + "\r\n", {Xs(510) + "\n"}},
      {"1100 in three", Xs(1100) + "\nA\n", {Xs(511), Xs(511), Xs(78) + "\n", "A\n"}},
      {"long last line", Xs(600), {Xs(511), Xs(89)}},
      {"exactly 511 at the end", Xs(511), {Xs(511)}},
  };
  ScopedTempDir dir;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.szNom);
    EXPECT_EQ(c.lignes, ReadAll(dir, c.szBytes));
  }
}

// How a 512-byte line buffer sees szBytes: carriage returns dropped, 0x1A ends the data,
// and each read takes at most 511 characters, its line feed included when it fits.
std::vector<std::string> LineBufferModel(std::string_view szBytes) {
  std::string sz(szBytes.substr(0, szBytes.find('\x1a')));
  std::erase(sz, '\r');
  std::vector<std::string> lignes;
  for (std::size_t i = 0; i < sz.size();) {
    // A read looks no further than it can hold.
    const std::string_view szLu = std::string_view(sz).substr(i, DOS_LIGNE_MAX);
    const std::size_t nLf = szLu.find('\n');
    const std::size_t nLong = nLf == std::string_view::npos ? szLu.size() : nLf + 1;
    lignes.push_back(sz.substr(i, nLong));
    i += nLong;
  }
  return lignes;
}

// Every line of the file, as the walk hands them to a visitor that never stops it, the way
// the page walk reads a listing: those its fast path takes, and the others.
std::vector<std::string> WalkAllLines(const ScopedTempDir& dir, const LectureStruct& lecture) {
  struct CollecteStruct {
    std::vector<std::string>* pLignes;
    bool FastLine(const DosLineStruct& l) {
      // Every other line is left to the general walk, so that both take lines.
      if (pLignes->size() % 2 == 1) return false;
      pLignes->push_back(AsRead(l));
      return true;
    }
    bool Line(const DosLineStruct& l) {
      pLignes->push_back(AsRead(l));
      return true;
    }
    bool EndOfBytes() { return true; }
  };
  DosReaderStruct r;
  EXPECT_EQ(LISTING_OUVERT, OpenDosFile(&r, dir / "listing", lecture));
  std::vector<std::string> lignes;
  CollecteStruct collecte{&lignes};
  WalkDosLines(&r, collecte);
  EXPECT_FALSE(r.bErreur);
  return lignes;
}

// Both ways of taking the lines, in batches and one by one, against the model.
void ExpectLikeLineBuffer(const ScopedTempDir& dir, const std::string& szBytes,
                          const LectureStruct& lecture) {
  const std::vector<std::string> attendu = LineBufferModel(szBytes);
  const std::vector<std::string> lu = ReadAllLines(dir, szBytes, lecture);
  ASSERT_EQ(attendu.size(), lu.size());
  for (std::size_t i = 0; i < lu.size(); ++i) ASSERT_EQ(attendu[i], lu[i]) << "line " << i;
  const std::vector<std::string> marche = WalkAllLines(dir, lecture);
  ASSERT_EQ(attendu.size(), marche.size()) << "one by one";
  for (std::size_t i = 0; i < marche.size(); ++i)
    ASSERT_EQ(attendu[i], marche[i]) << "line " << i << ", one by one";
}

// Listings larger than anything read at once: lines, carriage returns and long lines that
// straddle the end of what was read come out as from a file read line by line.
TEST_P(DosReaderModel, LargeFilesReadLikeALineBuffer) {
  ScopedTempDir dir;
  std::string szBytes;
  unsigned nGraine = 12345;
  while (szBytes.size() < 3u * 1024 * 1024) {
    nGraine = nGraine * 1103515245u + 12345u;
    const std::size_t nLong = (nGraine >> 16) % 1200;
    szBytes += std::string(nLong, static_cast<char>('a' + nLong % 26));
    szBytes += nLong % 3 == 0 ? "\r\n" : "\n";
  }
  // Past the first megabyte, a 0x1A in the middle of a line ends the file there.
  szBytes += "tail\032after\n";
  SCOPED_TRACE("random lines");
  ExpectLikeLineBuffer(dir, szBytes, GetParam().lecture);

  // One line of several megabytes, with a few carriage returns.
  std::string szGeante(5u * 1024 * 1024 / 2, 'g');
  for (std::size_t i = 0; i < szGeante.size(); i += 100003) szGeante[i] = '\r';
  ExpectLikeLineBuffer(dir, szGeante + "\nend", GetParam().lecture);
}

// Listings whose size, or whose last line end, falls on every edge the reader has: a
// 64-byte window, the page, the 2 MiB step in which a mapping's memory is given back. Each
// ends in every way a listing can: LF, CR LF, a lone CR, 0x1A, or in the middle of a line;
// its lines are short ones or one line longer than a read. Nothing is read past the file's
// last byte, which on a mapping whose size is a multiple of the page would fault. (The
// 2 MiB listings take the three endings that differ in what stays to read, so that the
// test stays quick under an emulator.)
TEST_P(DosReaderModel, SizesAtEveryEdge) {
  ScopedTempDir dir;
  std::string szLignes;
  for (int i = 0; szLignes.size() < (2u << 20) + 200; ++i)
    szLignes += "ligne " + std::to_string(i) + std::string(90, '-') + (i % 2 == 0 ? "\r\n" : "\n");
  const std::string szLongue((2u << 20) + 200, 'x');
  const std::vector<std::string_view> toutes = {"\n", "\r\n", "\r", "\x1a", ""};
  const std::vector<std::string_view> trois = {"\n", "\r\n", ""};
  const std::pair<std::size_t, const std::vector<std::string_view>*> cas[] = {
      {1, &toutes},
      {63, &toutes},
      {64, &toutes},
      {65, &toutes},
      {127, &toutes},
      {128, &toutes},
      {129, &toutes},
      {4095, &toutes},
      {4096, &toutes},
      {4097, &toutes},
      {2 * 4096 - 1, &toutes},
      {2 * 4096, &toutes},
      {2 * 4096 + 1, &toutes},
      {(2u << 20) - 1, &trois},
      {2u << 20, &trois},
      {(2u << 20) + 1, &trois}};
  const std::string* const corps[] = {&szLignes, &szLongue};
  for (const std::string* pCorps : corps)
    for (const auto& [nTaille, pFins] : cas)
      for (const std::string_view szFin : *pFins) {
        if (szFin.size() > nTaille) continue;
        SCOPED_TRACE(testing::Message()
                     << (pCorps == &szLongue ? "one line, " : "lines, ") << nTaille
                     << " bytes, ending " << testing::PrintToString(std::string(szFin)));
        ExpectLikeLineBuffer(dir, pCorps->substr(0, nTaille - szFin.size()) + std::string(szFin),
                             GetParam().lecture);
      }
}

// Every control byte the line search stops at, and the bytes around them, in random order:
// tabs, form feeds and zero bytes stay in their lines, carriage returns go wherever they
// are, the first 0x1A ends the data.
TEST_P(DosReaderModel, ControlBytesAnywhere) {
  ScopedTempDir dir;
  const char octets[] = {'a', 'b', '\n', '\r', '\r', '\t', '\f', '\0', '\x1b', '\x1c', '\x82', ' '};
  unsigned nGraine = 4242;
  std::string sz;
  while (sz.size() < 300'000) {
    nGraine = nGraine * 1103515245u + 12345u;
    // Runs of one byte now and then, so that some lines pass 511 characters.
    const std::size_t nRepete = (nGraine >> 28) == 0 ? (nGraine >> 8) % 700 : 1;
    sz.append(nRepete, octets[(nGraine >> 16) % sizeof octets]);
  }
  ExpectLikeLineBuffer(dir, sz, GetParam().lecture);
  ExpectLikeLineBuffer(dir, sz + "\x1a" + sz, GetParam().lecture);
}

// A 0x1A far into the file, past the first block read, ends it there: the lines after it
// are never handed out, however many blocks they fill.
TEST_P(DosReaderModel, EndOfFileByteInALaterBlock) {
  ScopedTempDir dir;
  std::string sz;
  while (sz.size() < 300'000) sz += "0012 une ligne de la liste\r\n";
  sz += "la derniere\x1a et rien de plus\n";
  while (sz.size() < 800'000) sz += "apres la fin\n";
  const std::vector<std::string> lignes = ReadAllLines(dir, sz, GetParam().lecture);
  ASSERT_FALSE(lignes.empty());
  EXPECT_EQ("la derniere", lignes.back());
  ExpectLikeLineBuffer(dir, sz, GetParam().lecture);
}

// Long lines and line ends split by their carriage return placed around the first
// megabyte, shifted a few bytes at a time.
// A mapped listing gives back the memory of each large page (2 MiB) as the walk leaves it, and
// a line that runs across the edge is read from a copy of its start: every kind of line end
// and line lands on the edge, or a few bytes either side of it.
TEST_P(DosReaderModel, LinesAcrossALargePage) {
  if (!GetParam().lecture.bProjection) GTEST_SKIP() << "only a mapped listing has large pages";
  ScopedTempDir dir;
  const std::size_t nPage = 2u << 20;
  const std::string motifs[] = {
      std::string(300, 'a') + "\r\n" + std::string(200, 'a') + "\n",
      "\r\n\r\n\n\n",
      std::string(510, 'b') + "\r\n",
      std::string(511, 'c') + "\r\n",
      std::string(1100, 'd') + "\r\n",
      "e\rf\r\r\n" + std::string(600, 'e') + "\r\n",
      "g\x1ah\n",
      std::string(3, '\0') + "i\n",
  };
  const std::size_t decalages[] = {0, 1, 2, 63, 64, 65, 300, 510, 511, 512};
  std::string szAvant;
  while (szAvant.size() < nPage) szAvant += std::string(400, 'f') + "\r\n";
  const std::string szApres = szAvant.substr(0, 5000);
  for (const std::string& szMotif : motifs)
    for (const std::size_t nDecalage : decalages) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(szMotif.substr(0, 12)) << " at "
                                      << nDecalage << " before the edge");
      ExpectLikeLineBuffer(dir, szAvant.substr(0, nPage - nDecalage) + szMotif + szApres,
                           GetParam().lecture);
    }
}

TEST_P(DosReaderModel, LinesAroundTheFirstMegabyte) {
  ScopedTempDir dir;
  const std::string szFin = std::string(511, 'p') + "\r\n" + std::string(510, 'q') + "\r\n" +
                            std::string(1023, 'r') + "\r\n\r\n" + std::string(512, 's') + "\n" +
                            std::string(1100, 't') + "\r";
  for (std::size_t nDecalage = 0; nDecalage < 3600; nDecalage += 293) {
    SCOPED_TRACE(nDecalage);
    const std::size_t nRemplissage = 1024 * 1024 - 3000 + nDecalage;
    std::string sz;
    while (sz.size() + 500 < nRemplissage) sz += std::string(400, 'f') + "\r\n";
    sz += std::string(nRemplissage - sz.size(), 'h');
    ExpectLikeLineBuffer(dir, sz + szFin, GetParam().lecture);
  }
}

#if !defined(_WIN32)
// A read that fails after the first block: the reader stops there and says why. The lines it
// handed out are the file's own first lines, the last of them perhaps cut where the data
// ended. (Reading a directory fails on demand.)
TEST_P(DosReaderModel, ReadErrorPartWayStopsAndIsFlagged) {
  if (GetParam().lecture.bProjection) GTEST_SKIP() << "a mapped listing is not read in blocks";
  ScopedTempDir dir;
  std::string szBytes;
  for (int i = 0; szBytes.size() < 3u * 1024 * 1024; ++i) szBytes += std::to_string(i) + " xx\r\n";
  const std::string szName = dir / "listing";
  WriteBytes(szName, szBytes);
  DosReaderStruct r;
  ASSERT_EQ(LISTING_OUVERT, OpenDosFile(&r, szName, GetParam().lecture));
  ASSERT_EQ(0, close(r.fd));
  r.fd = open(dir.szPath.c_str(), O_RDONLY);
  ASSERT_GE(r.fd, 0);

  std::vector<std::string> lignes;
  ForEachDosLine(&r, [&](const DosLineStruct& l) { lignes.push_back(AsRead(l)); });
  EXPECT_TRUE(r.bErreur);
  EXPECT_EQ(EISDIR, r.nErreur);
  const std::vector<std::string> attendu = LineBufferModel(szBytes);
  ASSERT_FALSE(lignes.empty());
  ASSERT_LT(lignes.size(), attendu.size());
  for (std::size_t i = 0; i + 1 < lignes.size(); ++i) ASSERT_EQ(attendu[i], lignes[i]) << i;
  EXPECT_EQ(0u, attendu[lignes.size() - 1].rfind(lignes.back(), 0));
}

// The searches a build has, and the one it takes: the portable one is everywhere, and each
// processor family has its vector search; the widest that can run is always one that can.
TEST(Recherche, WhatEachProcessorRuns) {
  EXPECT_TRUE(CanSearch(RECHERCHE_PORTABLE));
  EXPECT_TRUE(CanSearch(BestSearch()));
#if defined(__x86_64__) || defined(_M_X64)
  EXPECT_TRUE(CanSearch(RECHERCHE_SSE2));
  EXPECT_FALSE(CanSearch(RECHERCHE_NEON));
  EXPECT_NE(RECHERCHE_PORTABLE, BestSearch());
  EXPECT_TRUE(!CanSearch(RECHERCHE_AVX512) || CanSearch(RECHERCHE_AVX2));
#elif defined(__aarch64__)
  EXPECT_EQ(RECHERCHE_NEON, BestSearch());
  EXPECT_FALSE(CanSearch(RECHERCHE_SSE2));
#endif
  for (int i = 0; i < NB_RECHERCHES; ++i)
    for (int j = 0; j < i; ++j)
      EXPECT_NE(SearchName(static_cast<RechercheEnum>(i)),
                SearchName(static_cast<RechercheEnum>(j)));
}

// A listing read in blocks that another process cuts short while it is read: the reader
// stops at the line the cut falls in and says the read failed, as for a mapped listing. The
// lines before are the file's own.
TEST_P(DosReaderModel, BlockReadListingCutShortEndsWithAReadError) {
  if (GetParam().lecture.bProjection) GTEST_SKIP() << "DosReader tests the mapped listing";
  ScopedTempDir dir;
  std::string szBytes;
  const char* const fins[] = {" xx\r\n", " yyy\n", " z\rz\r\n"};
  for (int i = 0; szBytes.size() < 3u * 1024 * 1024; ++i)
    szBytes += "line " + std::to_string(i) + fins[i % 3];
  const std::vector<std::string> modele = LineBufferModel(szBytes);
  const std::size_t nCoupe = 1024 * 1024 + 1234;
  const std::string szName = dir / "listing";
  WriteBytes(szName, szBytes);
  DosReaderStruct r;
  ASSERT_EQ(LISTING_OUVERT, OpenDosFile(&r, szName, GetParam().lecture));
  std::vector<std::string> lignes;
  DosLineStruct lot[DOS_LOT];
  bool bCoupe = false;
  for (std::size_t n; (n = ReadDosLines(&r, lot)) > 0;) {
    for (std::size_t i = 0; i < n; ++i) lignes.push_back(AsRead(lot[i]));
    // The cut comes once the first lines are handed out.
    if (!bCoupe && lignes.size() >= DOS_LOT) {
      ASSERT_EQ(0, truncate(szName.c_str(), static_cast<off_t>(nCoupe)));
      bCoupe = true;
    }
  }
  EXPECT_TRUE(r.bErreur);
  EXPECT_EQ(EIO, r.nErreur);
  // Every line that ends before the cut, and no other.
  std::size_t nAvant = 0;
  for (std::size_t nBrut = 0; nAvant < modele.size(); ++nAvant) {
    const std::size_t nLigne = szBytes.find('\n', nBrut) + 1 - nBrut;
    if (nBrut + nLigne > nCoupe) break;
    nBrut += nLigne;
  }
  ASSERT_EQ(nAvant, lignes.size());
  for (std::size_t i = 0; i < lignes.size(); ++i) ASSERT_EQ(modele[i], lignes[i]) << i;
}

// A mapped listing cut short after it was opened, before the reader reaches the cut: inside
// a page (the rest of that page then reads as zeros), on a page's end (the next page is
// gone: a fault), on a large page's end, and inside its last page, where nothing faults at
// all. The reader stops at the line the cut falls in, says the read failed, and the process
// goes on. The lines before are the file's own; their ends are LF, CR LF, and CR LF with a
// carriage return inside the line, so that lines handed out where they lie and lines rebuilt
// both meet the zeros.
TEST(DosReader, MappedListingCutShortEndsWithAReadError) {
  ScopedTempDir dir;
  std::string szBytes;
  const char* const fins[] = {" xx\r\n", " yyy\n", " z\rz\r\n"};
  for (int i = 0; szBytes.size() < 8u * 1024 * 1024; ++i)
    szBytes += "line " + std::to_string(i) + fins[i % 3];
  const std::vector<std::string> modele = LineBufferModel(szBytes);
  const std::size_t coupes[] = {3 * 1024 * 1024 + 1234, 5 * 4096, 4u << 20, szBytes.size() - 100};
  for (const std::size_t nCoupe : coupes) {
    SCOPED_TRACE(nCoupe);
    const std::string szName = dir / "listing";
    WriteBytes(szName, szBytes);
    DosReaderStruct r;
    ASSERT_EQ(LISTING_OUVERT, OpenDosFile(&r, szName, LectureStruct{}));
    if (r.proj.p == nullptr) GTEST_SKIP() << "this system does not map the listing";
    std::vector<std::string> lignes;
    DosLineStruct lot[DOS_LOT];
    for (std::size_t n; (n = ReadDosLines(&r, lot)) > 0;) {
      for (std::size_t i = 0; i < n; ++i) lignes.push_back(AsRead(lot[i]));
      // The cut comes once the first batch is handed out.
      if (lignes.size() == DOS_LOT) {
        ASSERT_EQ(0, truncate(szName.c_str(), static_cast<off_t>(nCoupe)));
      }
    }
    EXPECT_TRUE(r.bErreur);
    EXPECT_EQ(EIO, r.nErreur);
    // Every line that ends before the cut, and no other.
    std::size_t nAvant = 0, nOctets = 0;
    for (std::size_t nBrut = 0; nAvant < modele.size(); ++nAvant) {
      const std::size_t nLigne = szBytes.find('\n', nBrut) + 1 - nBrut;
      if (nBrut + nLigne > nCoupe) break;
      nBrut += nLigne;
      nOctets = nBrut;
    }
    ASSERT_EQ(nAvant, lignes.size()) << "the last line ends at byte " << nOctets;
    for (std::size_t i = 0; i < lignes.size(); ++i) ASSERT_EQ(modele[i], lignes[i]) << i;
  }
}

// A page of a mapped listing that fails under the reader while the file keeps its size (a
// disk error does that; here the file is cut at a page's end, the page touched, and the file
// grown back): only the fault tells that its zeros are not the file's own, and the reader
// stops at the line the failed page starts in.
TEST(DosReader, MappedPageThatFailsEndsTheListing) {
  ScopedTempDir dir;
  std::string szBytes;
  for (int i = 0; szBytes.size() < 1024 * 1024; ++i)
    szBytes += "line " + std::to_string(i) + (i % 2 == 0 ? " xx\r\n" : " yyy\n");
  const std::string szName = dir / "listing";
  WriteBytes(szName, szBytes);
  DosReaderStruct r;
  ASSERT_EQ(LISTING_OUVERT, OpenDosFile(&r, szName, LectureStruct{}));
  if (r.proj.p == nullptr) GTEST_SKIP() << "this system does not map the listing";
  DosLineStruct lot[DOS_LOT];
  std::vector<std::string> lignes;
  for (std::size_t i = 0, n = ReadDosLines(&r, lot); i < n; ++i) lignes.push_back(AsRead(lot[i]));
  const std::size_t nPanne = 64 * 4096;
  ASSERT_EQ(0, truncate(szName.c_str(), static_cast<off_t>(nPanne)));
  EXPECT_EQ(0, *static_cast<const volatile char*>(r.proj.p + nPanne + 10));
  ASSERT_EQ(0, truncate(szName.c_str(), static_cast<off_t>(szBytes.size())));
  ForEachDosLine(&r, [&](const DosLineStruct& l) { lignes.push_back(AsRead(l)); });
  EXPECT_TRUE(r.bErreur);
  EXPECT_EQ(EIO, r.nErreur);
  const std::vector<std::string> attendu = LineBufferModel(szBytes.substr(0, nPanne));
  ASSERT_EQ(attendu.size() - 1, lignes.size());  // the line the page cuts is not handed out
  for (std::size_t i = 0; i < lignes.size(); ++i) ASSERT_EQ(attendu[i], lignes[i]) << i;
}

// A listing that grows after it was mapped: the bytes past the mapping are read in blocks,
// from inside the line the mapping ends in.
TEST(DosReader, MappedListingThatGrowsIsReadToItsNewEnd) {
  ScopedTempDir dir;
  std::string szDebut, szSuite;
  for (int i = 0; szDebut.size() < 300'000; ++i) szDebut += "line " + std::to_string(i) + "\r\n";
  szDebut += "cut here\r";
  for (int i = 0; szSuite.size() < 200'000; ++i) szSuite += "\nmore " + std::to_string(i);
  const std::string szName = dir / "listing";
  WriteBytes(szName, szDebut);
  DosReaderStruct r;
  ASSERT_EQ(LISTING_OUVERT, OpenDosFile(&r, szName, LectureStruct{}));
  if (r.proj.p == nullptr) GTEST_SKIP() << "this system does not map the listing";
  std::ofstream(szName, std::ios::binary | std::ios::app) << szSuite;
  std::vector<std::string> lignes;
  ForEachDosLine(&r, [&](const DosLineStruct& l) { lignes.push_back(AsRead(l)); });
  EXPECT_FALSE(r.bErreur);
  EXPECT_EQ(LineBufferModel(szDebut + szSuite), lignes);
}
#endif

// Only a regular file is a listing; anything else of that name is said to be there and
// unreadable, at once (a FIFO without writer never holds the run), a dangling link included,
// while a name where nothing stands is simply absent.
TEST(DosReader, WhatANameOpensAs) {
  ScopedTempDir dir;
  WriteBytes(dir / "f", "A\n");
  ASSERT_TRUE(std::filesystem::create_directory(dir / "sub"));
  struct Cas {
    const char* szNom;
    std::string szPath;
    OuvertureEnum attendu;
    int nErreur;
  };
  std::vector<Cas> cas = {
      {"regular file", dir / "f", LISTING_OUVERT, 0},
      {"absent", dir / "absent", LISTING_ABSENT, ENOENT},
      {"missing directory", dir / "missing/f", LISTING_ABSENT, ENOENT},
      {"directory", dir / "sub", LISTING_ILLISIBLE, ERREUR_PAS_FICHIER},
  };
#if !defined(_WIN32)
  ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
  ASSERT_EQ(0, symlink("nowhere", (dir / "dangling").c_str()));
  ASSERT_EQ(0, symlink("loop", (dir / "loop").c_str()));
  cas.push_back({"fifo without writer", dir / "fifo", LISTING_ILLISIBLE, ERREUR_PAS_FICHIER});
  cas.push_back({"device", "/dev/null", LISTING_ILLISIBLE, ERREUR_PAS_FICHIER});
  cas.push_back({"dangling link", dir / "dangling", LISTING_ILLISIBLE, ENOENT});
  cas.push_back({"link loop", dir / "loop", LISTING_ILLISIBLE, ELOOP});
#endif
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.szNom);
    DosReaderStruct r;
    EXPECT_EQ(c.attendu, OpenDosFile(&r, c.szPath));
    EXPECT_EQ(c.nErreur, r.nErreur);
  }
}

TEST(DosFile, FileExistsSeesAnyName) {
  ScopedTempDir dir;
  EXPECT_FALSE(FileExists(dir / "absent"));
  WriteBytes(dir / "f", "");
  EXPECT_TRUE(FileExists(dir / "f"));
  ASSERT_TRUE(std::filesystem::create_directory(dir / "d"));
  EXPECT_TRUE(FileExists(dir / "d"));
#if defined(_WIN32)
  GTEST_SKIP() << "a dangling link needs POSIX symbolic links";
#else
  ASSERT_EQ(0, symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()));
  EXPECT_TRUE(FileExists(dir / "dangling"));
#endif
}

TEST(DosWriter, LineFeedsBecomeCrLf) {
  ScopedTempDir dir;
  DosWriterStruct w;
  ASSERT_TRUE(CreateDosFile(&w, dir / "r"));
  WriteDos(&w, "a\nb");
  WriteDos(&w, "\n\n\xc4\f");
  WriteDos(&w, "");
  WriteDos(&w, "\n");
  WriteDos(&w, std::string(100000, 'x') + "\n");  // past the writer's own buffer
  ASSERT_TRUE(CloseDosWriter(&w));
  EXPECT_EQ("a\r\nb\r\n\r\n\xc4\f\r\n" + std::string(100000, 'x') + "\r\n", ReadBytes(dir / "r"));
}

// A raw write keeps its line feeds and carriage returns as they are, between DOS writes.
TEST(DosWriter, RawWriteKeepsLineFeeds) {
  ScopedTempDir dir;
  DosWriterStruct w;
  ASSERT_TRUE(CreateDosFile(&w, dir / "r"));
  WriteRaw(&w, "a\nb\r\n\n");
  WriteDos(&w, "c\n");
  WriteRaw(&w, "");
  WriteRaw(&w, "\xc3\xa9\n");
  ASSERT_TRUE(CloseDosWriter(&w));
  EXPECT_EQ("a\nb\r\n\nc\r\n\xc3\xa9\n", ReadBytes(dir / "r"));
}

std::vector<std::string> EntriesOf(const ScopedTempDir& dir) {
  std::vector<std::string> noms;
  for (const auto& e : std::filesystem::directory_iterator(dir.szPath))
    noms.push_back(e.path().filename().string());
  std::sort(noms.begin(), noms.end());
  return noms;
}

// The old report stays whole until the new one is complete, and nothing else is left beside
// it; an abandoned report leaves no trace at all.
TEST(DosWriter, ReplacesTheNameOnlyWhenClosed) {
  ScopedTempDir dir;
  WriteBytes(dir / "r", "old contents\r\n");
  {
    DosWriterStruct w;
    w.bSync = false;
    ASSERT_TRUE(CreateDosFile(&w, dir / "r"));
    WriteDos(&w, std::string(200000, 'n'));
    EXPECT_EQ("old contents\r\n", ReadBytes(dir / "r"));
    EXPECT_EQ(2u, EntriesOf(dir).size());  // the report and its temporary file
    ASSERT_TRUE(CloseDosWriter(&w));
  }
  EXPECT_EQ(std::string(200000, 'n'), ReadBytes(dir / "r"));
  EXPECT_EQ(std::vector<std::string>{"r"}, EntriesOf(dir));
  {
    DosWriterStruct w;
    ASSERT_TRUE(CreateDosFile(&w, dir / "r"));
    WriteDos(&w, "never finished\n");
  }
  EXPECT_EQ(std::string(200000, 'n'), ReadBytes(dir / "r"));
  EXPECT_EQ(std::vector<std::string>{"r"}, EntriesOf(dir));
}

#if !defined(_WIN32)
mode_t ModeOf(const std::string& szPath) {
  struct stat st {};
  EXPECT_EQ(0, lstat(szPath.c_str(), &st));
  return st.st_mode;
}

// Links at the name are replaced, never written through; a replaced file keeps its
// permissions, anything else gets those of a new file.
TEST(DosWriter, LinksAreReplacedAndModesKept) {
  ScopedTempDir dir;
  WriteBytes(dir / "cible", "target\n");
  ASSERT_EQ(0, symlink("cible", (dir / "lien").c_str()));
  WriteBytes(dir / "dur", "hard\n");
  ASSERT_EQ(0, link((dir / "dur").c_str(), (dir / "autre").c_str()));
  WriteBytes(dir / "prive", "private\n");
  ASSERT_EQ(0, chmod((dir / "prive").c_str(), 0640));
  const mode_t nMasque = umask(022);
  for (const char* szNom : {"lien", "dur", "prive", "neuf"}) {
    SCOPED_TRACE(szNom);
    DosWriterStruct w;
    ASSERT_TRUE(CreateDosFile(&w, dir / szNom));
    WriteDos(&w, "report\n");
    ASSERT_TRUE(CloseDosWriter(&w));
    EXPECT_EQ("report\r\n", ReadBytes(dir / szNom));
  }
  umask(nMasque);
  EXPECT_EQ("target\n", ReadBytes(dir / "cible"));
  EXPECT_EQ("hard\n", ReadBytes(dir / "autre"));
  EXPECT_EQ(S_IFREG | 0644, ModeOf(dir / "lien"));
  EXPECT_EQ(S_IFREG | 0640, ModeOf(dir / "prive"));
  EXPECT_EQ(S_IFREG | 0644, ModeOf(dir / "neuf"));
}
#else
// The access list of szPath, in the system's own notation (SDDL); empty when it cannot be
// read.
std::string AccessListOf(const std::string& szPath) {
  char sd[4096];
  DWORD n = 0;
  char* sz = nullptr;
  if (!GetFileSecurityA(szPath.c_str(), DACL_SECURITY_INFORMATION, sd, sizeof sd, &n) ||
      !ConvertSecurityDescriptorToStringSecurityDescriptorA(
          sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sz, nullptr))
    return "";
  std::string szListe = sz;
  LocalFree(sz);
  return szListe;
}

// A replaced file keeps its access list: here full access for the system and the
// administrators, none for anyone else, where a new file lets everyone read it. (Wine keeps no
// access list of its own: it gives a file the Unix permission bits closest to it, and reads
// them back as one.)
TEST(DosWriter, ReplacedFileKeepsItsAccessList) {
  ScopedTempDir dir;
  WriteBytes(dir / "r", "old\n");
  PSECURITY_DESCRIPTOR pSd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;SY)(A;;FA;;;BA)",
                                                                   SDDL_REVISION_1, &pSd, nullptr));
  ASSERT_TRUE(SetFileSecurityA((dir / "r").c_str(), DACL_SECURITY_INFORMATION, pSd));
  LocalFree(pSd);
  const std::string szAvant = AccessListOf(dir / "r");
  ASSERT_NE("", szAvant);
  WriteBytes(dir / "autre", "");
  ASSERT_NE(szAvant, AccessListOf(dir / "autre")) << "a new file already has this access list";
  DosWriterStruct w;
  ASSERT_TRUE(CreateDosFile(&w, dir / "r"));
  WriteDos(&w, "report\n");
  ASSERT_TRUE(CloseDosWriter(&w));
  EXPECT_EQ("report\r\n", ReadBytes(dir / "r"));
  EXPECT_EQ(szAvant, AccessListOf(dir / "r"));
}
#endif

// Each failure names its reason, and leaves the name as it was with nothing beside it.
// A collection's thread is told of each report of its tape that takes its name, and of no
// other (another tape's, one abandoned); taking them back removes each name that still holds
// the file put there, and keeps one that another file has taken since.
TEST(DosWriter, ReportsInPlaceAreToldAndTakenBack) {
  ScopedTempDir dir;
  const std::string szBase = dir / "T";
  RapportsEnPlaceStruct rapports;
  rapports.szFichier = "T";  // the tape's base name, in its folder
  WatchReportsInPlace(NoteTapeReport, &rapports);
  const auto Write = [](const std::string& szNom, bool bFermer) {
    DosWriterStruct w;
    w.bSync = false;
    ASSERT_TRUE(CreateDosFile(&w, szNom));
    WriteDos(&w, "rapport\n");
    if (bFermer) {
      EXPECT_TRUE(CloseDosWriter(&w));
    }
  };
  Write(szBase + ".lst", true);
  Write(szBase + ".ver", true);
  Write(szBase + ".csv", false);
  Write(dir / "U.lst", true);
  Write(dir / "T2.lst", true);
  WatchReportsInPlace(nullptr, nullptr);
  Write(szBase + ".html", true);
  ASSERT_EQ(2, rapports.n);
  EXPECT_STREQ("lst", rapports.szExt[0]);
  EXPECT_STREQ("ver", rapports.szExt[1]);
  // T.ver is another file now: made before the old one goes, it cannot take its number.
  WriteBytes(dir / "autre", "autre\n");
  std::filesystem::rename(dir / "autre", szBase + ".ver");
  DossierStruct dossier;
  OpenFolder(&dossier, dir.szPath + "/");
  TakeBackReports(dossier, rapports);
  EXPECT_FALSE(Exists(szBase + ".lst"));
  EXPECT_EQ("autre\n", ReadBytes(szBase + ".ver"));
  for (const char* szNom : {"U.lst", "T2.lst", "T.html"}) EXPECT_TRUE(Exists(dir / szNom)) << szNom;
  EXPECT_FALSE(Exists(szBase + ".csv"));
}

// A collection's thread starts, runs its work and is waited for, with a stack of its own for
// signal handlers: the system's least stack for a thread is no obstacle (AArch64 wants
// 128 KiB of any thread).
TEST(Threads, StartedThreadRunsItsWorkWithAStackForSignals) {
  struct TravailStruct {
    bool bFait = false;
    bool bPileSignaux = false;
  } travail;
  const auto fTravail = [](void* p) {
    TravailStruct* const pT = static_cast<TravailStruct*>(p);
    pT->bFait = true;
#if !defined(_WIN32)
    stack_t pile{};
    pT->bPileSignaux = sigaltstack(nullptr, &pile) == 0 && (pile.ss_flags & SS_DISABLE) == 0;
#else
    pT->bPileSignaux = true;
#endif
  };
  FilStruct fil;
  ASSERT_TRUE(StartThread(&fil, fTravail, &travail));
  JoinThread(&fil);
  EXPECT_TRUE(travail.bFait);
  EXPECT_TRUE(travail.bPileSignaux);
}

TEST(DosWriter, FailuresLeaveTheNameAsItWas) {
  ScopedTempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "d"));
  {
    DosWriterStruct w;  // the directory is found at the end, when its name is to be taken
    ASSERT_TRUE(CreateDosFile(&w, dir / "d"));
    WriteDos(&w, "a line\n");
    EXPECT_FALSE(CloseDosWriter(&w));
    EXPECT_EQ(EISDIR, w.nErreur);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "d"));
  }
  {
    DosWriterStruct w;
    EXPECT_FALSE(CreateDosFile(&w, dir / "missing/r"));
    EXPECT_EQ(ENOENT, w.nErreur);
  }
#if !defined(_WIN32)
  // A file size limit, with its signal ignored, makes a write fail part way.
  WriteBytes(dir / "r", "old\n");
  rlimit avant{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &avant));
  const auto pSignal = signal(SIGXFSZ, SIG_IGN);
  const std::pair<std::size_t, bool> tailles[] = {{10, false}, {1 << 20, false}, {1 << 20, true}};
  for (const auto& [nTaille, bBrut] : tailles) {
    SCOPED_TRACE(testing::Message() << nTaille << (bBrut ? " raw" : ""));
    rlimit limite = avant;
    limite.rlim_cur = 4096;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limite));
    DosWriterStruct w;
    ASSERT_TRUE(CreateDosFile(&w, dir / "r"));
    if (bBrut)
      WriteRaw(&w, std::string(nTaille, 'x'));
    else
      WriteDos(&w, std::string(nTaille, 'x'));
    WriteDos(&w, std::string(5000, 'y'));
    const bool bOk = CloseDosWriter(&w);
    setrlimit(RLIMIT_FSIZE, &avant);
    EXPECT_FALSE(bOk);
    EXPECT_EQ(EFBIG, w.nErreur);
  }
  signal(SIGXFSZ, pSignal);
  EXPECT_EQ("old\n", ReadBytes(dir / "r"));
  EXPECT_EQ((std::vector<std::string>{"d", "r"}), EntriesOf(dir));
#endif
}

TEST(Cp437, LiteralGivesCodePageBytes) {
  EXPECT_EQ("\x82", "é"_cp437.view());
  EXPECT_EQ("\x8a\x85", "èà"_cp437.view());
  EXPECT_EQ("\xda\xbf\xc0\xd9\xc4\xc3\xb4\xc2\xc1\xc5", "┌┐└┘─├┤┬┴┼"_cp437.view());
  EXPECT_EQ("Bande trait\202e : %s\n\n", "Bande traitée : %s\n\n"_cp437.view());
  EXPECT_EQ("| Ann\202e |", "| Année |"_cp437.view());
  constexpr auto szVide = ""_cp437;
  EXPECT_EQ(0u, szVide.n);
  EXPECT_STREQ("ASCII | % \\ \t", "ASCII | % \\ \t"_cp437.c_str());
}

TEST(Cp437, Utf8OfCodePageBytes) {
  const std::pair<std::string, std::string> cas[] = {
      {"plain ascii\n", "plain ascii\n"},
      {"\x7f\x01"s, "\x7f\x01"s},
      {"\0"s, "\0"s},
      {"\x80", "Ç"},
      {"\x82", "é"},
      {"\x8a\x85", "èà"},
      {"\x9e", "₧"},
      {"\xb3\xc4\xda", "│─┌"},
      {"\xe1", "ß"},
      {"\xf9", "∙"},
      {"\xfe", "■"},
      {"\xff", "\u00a0"},
  };
  for (const auto& [szCp437, szUtf8] : cas) {
    std::string sz = "<";
    AppendUtf8(szCp437, &sz);
    EXPECT_EQ("<" + szUtf8, sz);
  }
}

// Control bytes as the symbols a DOS screen draws for them; every other byte as itself.
TEST(Cp437, ShownSymbolsOfControlBytes) {
  const std::pair<char, std::string> cas[] = {
      {'\0', " "},   {'\x01', "☺"}, {'\x07', "•"}, {'\t', "○"},        {'\n', "◙"},
      {'\x0d', "♪"}, {'\x1a', "→"}, {'\x1b', "←"}, {'\x1f', "▼"},      {'\x7f', "⌂"},
      {' ', " "},    {'A', "A"},    {'\x82', "é"}, {'\xff', "\u00a0"},
  };
  for (const auto& [c, szUtf8] : cas) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
    char sz[4];
    EXPECT_EQ(szUtf8, std::string(sz, EncodeUtf8Shown(c, sz)));
  }
}

// Every byte of the code page comes back from its UTF-8 form.
TEST(Cp437, Utf8RoundTrip) {
  std::string szTous;
  for (int b = 0x20; b < 0x100; ++b) szTous.push_back(static_cast<char>(b));
  std::string szUtf8;
  AppendUtf8(szTous, &szUtf8);
  EXPECT_EQ(szTous, Cp437Dos(szUtf8));
}

// A format's pieces are read when the program is built: its text in code page 437, and each
// conversion with its flag and width where it stands.
TEST(Format, PiecesReadAtCompileTime) {
  constexpr auto f = "| %4d à %04d %s|%ld"_fmt;
  static_assert(f.nConv == 4);
  std::string szPieces;
  ForEachPiece(
      f, [&](std::string_view sz) { szPieces += "[" + std::string(sz) + "]"; },
      [&](std::size_t k, const ConversionStruct& c) {
        szPieces += "{" + std::to_string(k) + c.cType + (c.bZeros ? "0" : "") +
                    std::to_string(c.nLargeur) + "}";
      });
  EXPECT_EQ("[| ]{0d4}[ \x85 ]{1d04}[ ]{2s0}[|]{3d0}", szPieces);
  static_assert(ValuesFit<f, IsArgText, int, int, ArgStruct, long>());
  static_assert(!ValuesFit<f, IsArgText, int, int, int, long>());
  static_assert(!ValuesFit<f, IsArgText, int, int, ArgStruct>());
}

// Every conversion writes its number as printf does: the small numbers nearly every cell
// holds, in each width they come in, at every edge of their digits, and the others.
TEST(Format, NumbersAsPrintfWritesThem) {
  const long nombres[] = {
      0,  1,  9,   10,   99,    100,  999,  1000,  9999, 10000,      12345,
      -1, -9, -10, -999, -1000, 2099, 2100, 65535, -999, 2147483647, -2147483647 - 1};
  for (const long n : nombres)
    for (const bool bZeros : {false, true})
      for (unsigned char nLargeur = 0; nLargeur <= 7; ++nLargeur) {
        char szFormat[16], szAttendu[32];
        std::snprintf(szFormat, sizeof szFormat, "%%%s%uld", bZeros ? "0" : "",
                      static_cast<unsigned>(nLargeur));
        std::snprintf(szAttendu, sizeof szAttendu, szFormat, n);
        SCOPED_TRACE(testing::Message() << szFormat << " " << n);
        char sz[32];
        std::memset(sz, '#', sizeof sz);
        const std::size_t nLong = WriteNumber(sz, n, {'d', bZeros, nLargeur});
        EXPECT_EQ(std::string_view(szAttendu), std::string_view(sz, nLong));
      }
}

// What Say writes, read back from a memory stream. The stream is not flushed here, so the
// text only shows if Say flushed it.
using MemStream = CaptureStream;

TEST(Console, SayKeepsCodePageBytesOutsideUtf8) {
  MemStream m;
  ConsoleStruct con;
  con.pOut = m.f;
  con.bUtf8 = false;
  Say<Message(GENRE_PROGRES, "Attention : %d : <%s>"_fmt)>(con, 42, ArgStruct::Text("x\x82\n"));
  EXPECT_EQ("Attention : 42 : <x\x82\n>", m.Text());
  Say<Message(GENRE_PROGRES, "Bande traitée : %s\n\n"_fmt)>(con, ArgStruct::Text("B\x85"));
  EXPECT_EQ("Attention : 42 : <x\x82\n>Bande trait\202e : B\x85\n\n", m.Text());
}

// Control bytes copied from a listing never act on a terminal: drawn as symbols in UTF-8,
// shown as '?' on a terminal otherwise, and kept as they are for a file or a pipe. Tab and
// line feed stay what they are; the tool's own text is never touched.
TEST(Console, ControlBytesOfListingTextNeverReachATerminal) {
  const std::string szTexte = "\x1b[2J\0\t\x07\x7f\x82\n"s;
  const struct {
    const char* szNom;
    bool bUtf8, bTerminal;
    std::string szAttendu;
  } cas[] = {
      {"utf-8 terminal", true, true, "<←[2J \t•⌂é\n>\n"},
      {"utf-8 file", true, false, "<←[2J \t•⌂é\n>\n"},
      {"code page terminal", false, true, "<?[2J?\t??\x82\n>\n"},
      {"code page file", false, false, "<" + szTexte + ">\n"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.szNom);
    MemStream m;
    ConsoleStruct con;
    con.pOut = m.f;
    con.bUtf8 = c.bUtf8;
    con.bOutTerminal = c.bTerminal;
    Say<Message(GENRE_PROGRES, "<%s>\n"_fmt)>(con, ArgStruct::Text(szTexte));
    EXPECT_EQ(c.szAttendu, m.Text());
  }
}

// A name's control bytes, tab and line feed included, are drawn on a terminal as listing
// text's are; in a file or a pipe, and for every other byte, a name is its bytes.
TEST(Console, ControlBytesOfNamesAreDrawnOnATerminalOnly) {
  const std::string szNom = "d\x1b]0;t\x07\t\n\x7f\xc3\xa9/T.1";
  const struct {
    const char* szNom;
    bool bUtf8, bTerminal;
    std::string szAttendu;
  } cas[] = {
      {"utf-8 terminal", true, true, "[d←]0;t•○◙⌂\xc3\xa9/T.1]"},
      {"utf-8 file", true, false, "[" + szNom + "]"},
      {"code page terminal", false, true, "[d?]0;t????\xc3\xa9/T.1]"},
      {"code page file", false, false, "[" + szNom + "]"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.szNom);
    MemStream out, err;
    ConsoleStruct con;
    con.pOut = out.f;
    con.pErr = err.f;
    con.bUtf8 = c.bUtf8;
    con.bOutTerminal = con.bErrTerminal = c.bTerminal;
    Say<Message(GENRE_PROGRES, "[%s]"_fmt)>(con, ArgStruct::Name(szNom));
    EXPECT_EQ(c.szAttendu, out.Text());
    Say<Message(GENRE_AVERTISSEMENT, "[%s]"_fmt)>(con, ArgStruct::Name(szNom));
    EXPECT_EQ(c.szAttendu, err.Written());
  }
}

// The C1 controls of a name (CSI 0x9B, OSC 0x9D...) act on many terminals as ESC [ and ESC ]
// do: on a terminal each is drawn as one '?'. In UTF-8 they are the characters U+0080 to
// U+009F, and a byte that is no part of a valid character is one too (an overlong form, a
// surrogate, a sequence cut short, past U+10FFFF), while every valid character stays. Outside
// UTF-8 they are the bytes 0x80 to 0x9F, and the bytes above stay. A file or a pipe gets the
// name as it is.
TEST(Console, C1ControlsOfNamesAreDrawnOnATerminal) {
  const struct {
    const char* szQuoi;
    std::string szNom, szUtf8, szOctets;
  } cas[] = {
      {"U+009B and U+009D",
       "a\xc2\x9b"
       "2J\xc2\x9d"
       "0;x",
       "a?2J?0;x", "a\xc2?2J\xc2?0;x"},
      {"U+0080 and U+009F, U+00A0 kept", "\xc2\x80\xc2\x9f\xc2\xa0", "??\xc2\xa0",
       "\xc2?\xc2?\xc2\xa0"},
      {"lone bytes 0x9B, 0x80, 0xFF", "\x9b[2J\x80\xff", "?[2J??", "?[2J?\xff"},
      {"cp437 e acute, byte 0x82", "ARCHIV\x82", "ARCHIV?", "ARCHIV?"},
      {"overlong ESC [", "\xc0\x9b[2J", "??[2J", "\xc0?[2J"},
      {"overlong U+009B in three bytes", "\xe0\x82\x9b", "???", "\xe0??"},
      {"surrogate", "\xed\xa0\x80", "???", "\xed\xa0?"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "????", "\xf4???"},
      {"cut short at the end", "x\xe2\x82", "x??", "x\xe2?"},
      {"cut short by ASCII", "\xe2\x82x", "??x", "\xe2?x"},
      {"valid characters kept", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\xbc\xef\xbf\xbd",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\xbc\xef\xbf\xbd",
       "\xc3\xa9\xe2?\xac\xf0??\xbc\xef\xbf\xbd"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.szQuoi);
    for (const bool bUtf8 : {true, false}) {
      for (const bool bTerminal : {true, false}) {
        MemStream out;
        ConsoleStruct con;
        con.pOut = out.f;
        con.bUtf8 = bUtf8;
        con.bOutTerminal = bTerminal;
        Say<Message(GENRE_PROGRES, "%s"_fmt)>(con, ArgStruct::Name(c.szNom));
#if defined(_WIN32)
        // The Windows console shows the bytes 0x80 to 0x9F as code page 437 letters.
        const std::string szAttendu = c.szNom;
#else
        const std::string szAttendu = !bTerminal ? c.szNom : bUtf8 ? c.szUtf8 : c.szOctets;
#endif
        EXPECT_EQ(szAttendu, out.Text())
            << (bUtf8 ? "utf-8 " : "code page ") << (bTerminal ? "terminal" : "file");
      }
    }
  }
  // Listing text is code page 437: outside UTF-8 its letters 0x80 to 0x9F stay as they are.
  MemStream out;
  ConsoleStruct con;
  con.pOut = out.f;
  con.bOutTerminal = true;
  Say<Message(GENRE_PROGRES, "%s"_fmt)>(con, ArgStruct::Text("ARCHIV\x82\x9b"));
  EXPECT_EQ("ARCHIV\x82\x9b", out.Text());
}

// Standard output that refuses what is written is said once on standard error, and stays
// known as lost; standard error itself is never taken for it.
TEST(Console, OutputThatCannotBeWrittenIsSaidOnce) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs /dev/full";
#else
  std::FILE* pPlein = std::fopen("/dev/full", "w");
  ASSERT_NE(nullptr, pPlein);
  MemStream err;
  ConsoleStruct con;
  con.pOut = pPlein;
  con.pErr = err.f;
  EXPECT_FALSE(OutputLost(con));
  Say<Message(GENRE_PROGRES, "Fichier [%s] en cours..."_fmt)>(con, ArgStruct::Name("T.1"));
  Say<Message(GENRE_PROGRES, "OK\n"_fmt)>(con);
  EXPECT_TRUE(OutputLost(con));
  EXPECT_EQ(
      "Erreur d'\x82"
      "criture [sortie standard] : No space left on device\n",
      err.Written());
  std::fclose(pPlein);
#endif
}

TEST(Console, SayRecodesTextButNotNamesInUtf8) {
  MemStream m;
  ConsoleStruct con;
  con.pOut = m.f;
  con.bUtf8 = true;
  Say<Message(GENRE_PROGRES, "Attention : %d : <%s>"_fmt)>(con, -7, ArgStruct::Text("x\x82\n"));
  EXPECT_EQ("Attention : -7 : <x\xc3\xa9\n>", m.Text());
  MemStream m2;
  con.pOut = m2.f;
  Say<Message(GENRE_PROGRES, "Fichier [%s] en cours..."_fmt)>(con,
                                                              ArgStruct::Name("\x82\xc3\xa9.1"));
  EXPECT_EQ("Fichier [\x82\xc3\xa9.1] en cours...", m2.Text());
  MemStream m3;
  con.pOut = m3.f;
  Say<Message(GENRE_PROGRES, "Paramètres incorrects.\n"_fmt)>(con);
  EXPECT_EQ("Param\xc3\xa8tres incorrects.\n", m3.Text());
}

// Warnings may wait in standard error's buffer, but never past the next message to standard
// output: whatever shows both streams sees them in the order they were said.
TEST(Console, MessageToOutputFlushesWarningsFirst) {
  MemStream err, out;
  ConsoleStruct con;
  con.pErr = err.f;
  con.pOut = out.f;
  Say<Message(GENRE_AVERTISSEMENT, "Annee hors limite : %d\n"_fmt)>(con, 1900);
  Say<Message(GENRE_PROGRES, "OK\n"_fmt)>(con);
  EXPECT_EQ("Annee hors limite : 1900\n", err.Text());
  EXPECT_EQ("OK\n", out.Text());
}

// A sink takes each message with its kind, its text as its stream would show it (a name drawn
// for standard error's terminal), and the values it was made of; nothing reaches a stream.
TEST(Console, SinkTakesTheKindTheTextAndTheValues) {
  MemStream out, err;
  ConsoleStruct con;
  con.pOut = out.f;
  con.pErr = err.f;
  con.bErrTerminal = true;
  std::vector<std::string> vus;
  con.OnMessage = [&](const MessageStruct& m) {
    std::string sz = std::to_string(m.genre) + "|" + std::string(m.szTexte);
    for (std::size_t k = 0; k < m.nValeurs; ++k)
      sz += "|" + (m.pValeurs[k].kind == ArgStruct::NUMBER ? std::to_string(m.pValeurs[k].nValue)
                                                           : std::string(m.pValeurs[k].sz));
    vus.push_back(sz);
  };
  Say<MSG_LECTURE>(con, ArgStruct::Name("T\x1b.1"), ArgStruct::Name("Input/output error"));
  Say<Message(GENRE_CITATION, "Attention : %d : <%s%s>"_fmt)>(con, 3, ArgStruct::Text("x"),
                                                              ArgStruct::Text(""));
  Say<Message(GENRE_PROGRES, "OK\n"_fmt)>(con);
  EXPECT_EQ((std::vector<std::string>{
                std::to_string(GENRE_ECHEC) +
                    "|Erreur de lecture [T?.1] : Input/output error\n|T\x1b.1|Input/output error",
                std::to_string(GENRE_CITATION) + "|Attention : 3 : <x>|3|x|",
                std::to_string(GENRE_PROGRES) + "|OK\n"}),
            vus);
  EXPECT_EQ("", out.Text());
  EXPECT_EQ("", err.Written());
}

TEST(Console, SayWithSeveralValues) {
  MemStream m;
  ConsoleStruct con;
  con.pOut = m.f;
  Say<Message(GENRE_PROGRES, "Page hors limite %d\\%d\n"_fmt)>(con, 42, 2100);
  Say<Message(GENRE_PROGRES, "%d%s%d"_fmt)>(con, 1L, ArgStruct::Text("-"), -2147483647L);
  EXPECT_EQ("Page hors limite 42\\2100\n1--2147483647", m.Text());
}

}  // namespace
}  // namespace norl::test
