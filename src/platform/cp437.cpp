// Recoding of code page 437 text for a UTF-8 console.
#include "platform/cp437.h"

namespace norl {

std::size_t EncodeUtf8(char c, char* szUtf8) {
  const unsigned char b = static_cast<unsigned char>(c);
  if (b < 0x80) {
    szUtf8[0] = c;
    return 1;
  }
  const char32_t u = CP437_HAUT[b - 0x80];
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

void AppendUtf8(std::string_view szCp437, std::string* pUtf8) {
  for (const char c : szCp437) {
    char szUtf8[4];
    pUtf8->append(szUtf8, EncodeUtf8(c, szUtf8));
  }
}

}  // namespace norl
