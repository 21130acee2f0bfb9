// Recoding of code page 437 text for a UTF-8 console.
#include "text/cp437.h"

namespace norl {

namespace {

std::size_t EncodeCodePoint(char32_t u, char* szUtf8) {
  if (u < 0x80) {
    szUtf8[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    szUtf8[0] = static_cast<char>(0xC0 | (u >> 6));
    szUtf8[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  szUtf8[0] = static_cast<char>(0xE0 | (u >> 12));
  szUtf8[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  szUtf8[2] = static_cast<char>(0x80 | (u & 0x3F));
  return 3;
}

}  // namespace

std::size_t EncodeUtf8(char c, char* szUtf8) {
  const unsigned char b = static_cast<unsigned char>(c);
  if (b < 0x80) {
    szUtf8[0] = c;
    return 1;
  }
  return EncodeCodePoint(CP437_HAUT[b - 0x80], szUtf8);
}

std::size_t EncodeUtf8Shown(char c, char* szUtf8) {
  const unsigned char b = static_cast<unsigned char>(c);
  if (b < 0x20) return EncodeCodePoint(CP437_CONTROLE[b], szUtf8);
  if (b == 0x7F) return EncodeCodePoint(CP437_DEL, szUtf8);
  return EncodeUtf8(c, szUtf8);
}

void AppendUtf8(std::string_view szCp437, std::string* pUtf8) {
  // Runs of ASCII, most of any message, go in one piece.
  for (std::size_t i = 0; i < szCp437.size();) {
    std::size_t j = i;
    while (j < szCp437.size() && static_cast<unsigned char>(szCp437[j]) < 0x80) ++j;
    pUtf8->append(szCp437.data() + i, j - i);
    if (j == szCp437.size()) break;
    char szUtf8[4];
    pUtf8->append(szUtf8, EncodeUtf8(szCp437[j], szUtf8));
    i = j + 1;
  }
}

}  // namespace norl
