// The DOS text files, code page 437 and the console: the line reads a listing gets, the
// bytes a report gets on disk, and the text a console in either locale shows.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "support/support.h"

namespace norl::test {
namespace {

using namespace std::string_literals;

// Bytes followed by a hex digit are written in octal: \032 is 0x1A, \202 is 0x82 (é).

// Every line a reader hands out for a file holding szBytes.
std::vector<std::string> ReadAllLines(const ScopedTempDir& dir, std::string_view szBytes) {
  const std::string szName = dir / "listing";
  WriteBytes(szName, szBytes);
  DosReaderStruct r;
  EXPECT_TRUE(OpenDosFile(&r, szName));
  std::vector<std::string> lignes;
  ForEachDosLine(&r, [&](std::string_view sz) { lignes.emplace_back(sz); });
  EXPECT_FALSE(r.bErreur);
  CloseDosFile(&r);
  return lignes;
}

std::string Xs(std::size_t n) { return std::string(n, 'x'); }

TEST(DosReader, LineReads) {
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
    EXPECT_EQ(c.lignes, ReadAllLines(dir, c.szBytes));
  }
}

// How a 512-byte line buffer sees szBytes: carriage returns dropped, 0x1A ends the data,
// and each read takes at most 511 characters, its line feed included when it fits.
std::vector<std::string> LineBufferModel(std::string_view szBytes) {
  std::string sz(szBytes.substr(0, szBytes.find('\x1a')));
  std::erase(sz, '\r');
  std::vector<std::string> lignes;
  for (std::size_t i = 0; i < sz.size();) {
    const std::size_t nLf = sz.find('\n', i);
    const std::size_t nFin = nLf == std::string::npos ? sz.size() : nLf + 1;
    const std::size_t nLong = std::min(nFin - i, DOS_LIGNE_MAX);
    lignes.push_back(sz.substr(i, nLong));
    i += nLong;
  }
  return lignes;
}

void ExpectLikeLineBuffer(const ScopedTempDir& dir, const std::string& szBytes) {
  const std::vector<std::string> attendu = LineBufferModel(szBytes);
  const std::vector<std::string> lu = ReadAllLines(dir, szBytes);
  ASSERT_EQ(attendu.size(), lu.size());
  for (std::size_t i = 0; i < lu.size(); ++i) ASSERT_EQ(attendu[i], lu[i]) << "line " << i;
}

// Listings larger than anything read at once: lines, carriage returns and long lines that
// straddle the end of what was read come out as from a file read line by line.
TEST(DosReader, LargeFilesReadLikeALineBuffer) {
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
  ExpectLikeLineBuffer(dir, szBytes);

  // One line of several megabytes, with a few carriage returns.
  std::string szGeante(5u * 1024 * 1024 / 2, 'g');
  for (std::size_t i = 0; i < szGeante.size(); i += 100003) szGeante[i] = '\r';
  ExpectLikeLineBuffer(dir, szGeante + "\nend");
}

// Long lines and line ends split by their carriage return placed around the first
// megabyte, shifted a few bytes at a time.
TEST(DosReader, LinesAroundTheFirstMegabyte) {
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
    ExpectLikeLineBuffer(dir, sz + szFin);
  }
}

#if defined(__GLIBC__)
// A read that fails after the first block: the reader stops there and says so. The lines it
// handed out are the file's own first lines, the last of them perhaps cut where the data
// ended. (A stream that fails on demand: the C library's custom streams.)
TEST(DosReader, ReadErrorPartWayStopsAndIsFlagged) {
  ScopedTempDir dir;
  std::string szBytes;
  for (int i = 0; szBytes.size() < 3u * 1024 * 1024; ++i) szBytes += std::to_string(i) + " xx\r\n";
  const std::string szName = dir / "listing";
  WriteBytes(szName, szBytes);
  DosReaderStruct r;
  ASSERT_TRUE(OpenDosFile(&r, szName));
  std::fclose(r.pFile);
  cookie_io_functions_t fonctions{};
  fonctions.read = [](void*, char*, std::size_t) -> ssize_t { return -1; };
  r.pFile = fopencookie(nullptr, "rb", fonctions);
  ASSERT_NE(nullptr, r.pFile);

  std::vector<std::string> lignes;
  ForEachDosLine(&r, [&](std::string_view sz) { lignes.emplace_back(sz); });
  EXPECT_TRUE(r.bErreur);
  const std::vector<std::string> attendu = LineBufferModel(szBytes);
  ASSERT_FALSE(lignes.empty());
  ASSERT_LT(lignes.size(), attendu.size());
  for (std::size_t i = 0; i + 1 < lignes.size(); ++i) ASSERT_EQ(attendu[i], lignes[i]) << i;
  EXPECT_EQ(0u, attendu[lignes.size() - 1].rfind(lignes.back(), 0));
}
#endif

TEST(DosReader, MissingFileOrDirectoryIsNotAListing) {
  ScopedTempDir dir;
  DosReaderStruct r;
  EXPECT_FALSE(OpenDosFile(&r, dir / "absent"));
  ASSERT_TRUE(std::filesystem::create_directory(dir / "sub"));
  EXPECT_FALSE(OpenDosFile(&r, dir / "sub"));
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
  ASSERT_TRUE(CloseDosWriter(&w));
  EXPECT_EQ("a\r\nb\r\n\r\n\xc4\f\r\n", ReadBytes(dir / "r"));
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

TEST(DosWriter, CreateEmptiesAnExistingFile) {
  ScopedTempDir dir;
  WriteBytes(dir / "r", "old contents\r\n");
  DosWriterStruct w;
  ASSERT_TRUE(CreateDosFile(&w, dir / "r"));
  ASSERT_TRUE(CloseDosWriter(&w));
  EXPECT_EQ("", ReadBytes(dir / "r"));
}

TEST(DosWriter, FailuresAreReported) {
  ScopedTempDir dir;
  DosWriterStruct w;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "d"));
  EXPECT_FALSE(CreateDosFile(&w, dir / "d"));
  EXPECT_FALSE(CreateDosFile(&w, dir / "missing/r"));

#if defined(_WIN32)
  GTEST_SKIP() << "a full disk needs /dev/full";
#else
  // A full disk: the small write is buffered, so the failure shows at the close.
  ASSERT_EQ(0, symlink("/dev/full", (dir / "full").c_str()));
  DosWriterStruct plein;
  ASSERT_TRUE(CreateDosFile(&plein, dir / "full"));
  WriteDos(&plein, "a line\n");
  EXPECT_FALSE(CloseDosWriter(&plein));

  // A write large enough to reach the disk before the close fails as well.
  DosWriterStruct gros;
  ASSERT_TRUE(CreateDosFile(&gros, dir / "full"));
  WriteDos(&gros, std::string(1 << 20, 'x'));
  WriteDos(&gros, "end\n");
  EXPECT_FALSE(CloseDosWriter(&gros));

  DosWriterStruct brut;
  ASSERT_TRUE(CreateDosFile(&brut, dir / "full"));
  WriteRaw(&brut, std::string(1 << 20, 'x'));
  WriteRaw(&brut, "end\n");
  EXPECT_FALSE(CloseDosWriter(&brut));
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

// What Say writes, read back from a memory stream. The stream is not flushed here, so the
// text only shows if Say flushed it.
using MemStream = CaptureStream;

TEST(Console, SayKeepsCodePageBytesOutsideUtf8) {
  MemStream m;
  ConsoleStruct con;
  con.bUtf8 = false;
  Say(con, m.f, "Attention : %d : <%s>"_cp437.view(), {42, ArgStruct::Text("x\x82\n")});
  EXPECT_EQ("Attention : 42 : <x\x82\n>", m.Text());
  Say(con, m.f, "Bande traitée : %s\n\n"_cp437.view(), {ArgStruct::Text("B\x85")});
  EXPECT_EQ("Attention : 42 : <x\x82\n>Bande trait\202e : B\x85\n\n", m.Text());
}

TEST(Console, SayRecodesTextButNotNamesInUtf8) {
  MemStream m;
  ConsoleStruct con;
  con.bUtf8 = true;
  Say(con, m.f, "Attention : %d : <%s>"_cp437.view(), {-7, ArgStruct::Text("x\x82\n")});
  EXPECT_EQ("Attention : -7 : <x\xc3\xa9\n>", m.Text());
  MemStream m2;
  Say(con, m2.f, "Fichier [%s] en cours..."_cp437.view(), {ArgStruct::Name("\x82\xc3\xa9.1")});
  EXPECT_EQ("Fichier [\x82\xc3\xa9.1] en cours...", m2.Text());
  MemStream m3;
  Say(con, m3.f, "Paramètres incorrects.\n"_cp437.view());
  EXPECT_EQ("Param\xc3\xa8tres incorrects.\n", m3.Text());
}

// Warnings may wait in standard error's buffer, but never past the next message to standard
// output: whatever shows both streams sees them in the order they were said.
TEST(Console, MessageToOutputFlushesWarningsFirst) {
  MemStream err, out;
  ConsoleStruct con;
  con.pErr = err.f;
  con.pOut = out.f;
  Say(con, con.pErr, "Annee hors limite : %d\n"_cp437.view(), {1900});
  Say(con, con.pOut, "OK\n"_cp437.view());
  EXPECT_EQ("Annee hors limite : 1900\n", err.Text());
  EXPECT_EQ("OK\n", out.Text());
}

TEST(Console, SayWithSeveralValues) {
  MemStream m;
  ConsoleStruct con;
  Say(con, m.f, "Page hors limite %d\\%d\n"_cp437.view(), {42, 2100});
  Say(con, m.f, "%d%s%d"_cp437.view(), {1L, ArgStruct::Text("-"), -2147483647L});
  EXPECT_EQ("Page hors limite 42\\2100\n1--2147483647", m.Text());
}

}  // namespace
}  // namespace norl::test
