// Code page 437, the character set of the DOS machines the listings come from. Reports are
// written in it, and console messages are kept in it until the console decides whether to
// show them as they are or in UTF-8. Texts are written in the sources as UTF-8 literals and
// turned into code page 437 at compile time by the `_cp437` suffix, so a reader sees the
// tables and the accents rather than hex escapes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace norl {

// Unicode code points of the bytes 0x80 to 0xFF; bytes below 0x80 are ASCII.
constexpr char32_t CP437_HAUT[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// The symbols code page 437 draws for the control bytes 0x00 to 0x1F (0x00 as a blank), and
// for 0x7F. Text copied from a listing may hold such bytes: shown as these symbols, they can
// neither move the cursor of a terminal nor end a line of a page.
constexpr char32_t CP437_CONTROLE[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
};
constexpr char32_t CP437_DEL = 0x2302;  // 0x7F

// True for the bytes that are drawn as a symbol rather than acted on: below 0x20, and 0x7F.
constexpr bool IsControl(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

// Writes the code page 437 form of the nUtf8 bytes of UTF-8 text at szUtf8 into szCp437, and
// returns its length, never more than nUtf8. Meant for compile time: a character that code
// page 437 lacks, or broken UTF-8, throws, which stops the compilation.
constexpr std::size_t EncodeCp437Text(const char* szUtf8, std::size_t nUtf8, char* szCp437) {
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < nUtf8) {
    const unsigned char c = static_cast<unsigned char>(szUtf8[i]);
    char32_t u = 0;
    int nSuite = 0;
    if (c < 0x80) {
      u = c;
    } else if ((c & 0xE0) == 0xC0) {
      u = c & 0x1F, nSuite = 1;
    } else if ((c & 0xF0) == 0xE0) {
      u = c & 0x0F, nSuite = 2;
    } else {
      throw "not a UTF-8 character of code page 437";
    }
    ++i;
    for (int k = 0; k < nSuite; ++k, ++i) {
      const unsigned char s = static_cast<unsigned char>(i < nUtf8 ? szUtf8[i] : 0);
      if (i >= nUtf8 || (s & 0xC0) != 0x80) throw "broken UTF-8";
      u = (u << 6) | (s & 0x3F);
    }
    if (u < 0x80) {
      szCp437[n++] = static_cast<char>(u);
      continue;
    }
    int k = 0;
    while (k < 128 && CP437_HAUT[k] != u) ++k;
    if (k == 128) throw "character missing from code page 437";
    szCp437[n++] = static_cast<char>(0x80 + k);
  }
  return n;
}

// A text in code page 437, made at compile time from a UTF-8 literal. A character that code
// page 437 lacks, or broken UTF-8, stops the compilation.
template <std::size_t N>
struct Cp437Literal {
  char sz[N] = {};    // the bytes, zero-terminated; never longer than the UTF-8 text
  std::size_t n = 0;  // number of bytes before the terminating zero

  consteval Cp437Literal(const char (&szUtf8)[N]) : n(EncodeCp437Text(szUtf8, N - 1, sz)) {}
  constexpr std::string_view view() const { return {sz, n}; }
  constexpr const char* c_str() const { return sz; }
};

template <Cp437Literal L>
consteval auto operator""_cp437() {
  return L;
}

// Writes the UTF-8 form of the code page 437 byte c into szUtf8; returns its length, 1 to 3.
std::size_t EncodeUtf8(char c, char* szUtf8);

// Appends the UTF-8 form of the code page 437 text szCp437 to *pUtf8.
void AppendUtf8(std::string_view szCp437, std::string* pUtf8);

// Writes the UTF-8 form of the symbol code page 437 draws for c into szUtf8: for a control
// byte, its symbol from CP437_CONTROLE or CP437_DEL; for any other byte, its character.
// Returns the length, 1 to 3.
std::size_t EncodeUtf8Shown(char c, char* szUtf8);

}  // namespace norl
