// Recoding of code page 437 text for a UTF-8 console.
#include "platform/cp437.h"

namespace norl {

void AppendUtf8(std::string_view szCp437, std::string* pUtf8) {
  for (const char c : szCp437) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      pUtf8->push_back(c);
      continue;
    }
    const char32_t u = CP437_HAUT[b - 0x80];
    if (u < 0x800) {
      pUtf8->push_back(static_cast<char>(0xC0 | (u >> 6)));
    } else {
      pUtf8->push_back(static_cast<char>(0xE0 | (u >> 12)));
      pUtf8->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    }
    pUtf8->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

}  // namespace norl
