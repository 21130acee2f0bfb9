// Texts in UTF-8 for the pages and the collection's summaries.
#include "reports/textes.h"

#include <cstddef>

#include "platform/cp437.h"

namespace norl {

namespace {

constexpr char HEX_MAJ[] = "0123456789ABCDEF";

// The length of the UTF-8 sequence at the start of sz, or 0 when sz does not start with one.
std::size_t Utf8Length(std::string_view sz) {
  const auto c = static_cast<unsigned char>(sz[0]);
  std::size_t n = c < 0x80                ? 1
                  : c >= 0xC2 && c < 0xE0 ? 2
                  : c >= 0xE0 && c < 0xF0 ? 3
                  : c >= 0xF0 && c < 0xF5 ? 4
                                          : 0;
  if (n == 0 || n > sz.size()) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(sz[i]) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8 either.
  const auto c1 = static_cast<unsigned char>(n > 1 ? sz[1] : 0);
  if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
      (c == 0xF4 && c1 >= 0x90))
    return 0;
  return n;
}

void AppendSymbol(std::string* pSz, char c) {
  char szUtf8[4];
  pSz->append(szUtf8, EncodeUtf8Shown(c, szUtf8));
}

}  // namespace

void AppendShown(std::string* pSz, std::string_view szCp437) {
  for (const char c : szCp437) AppendSymbol(pSz, c);
}

void AppendNomUtf8(std::string* pSz, std::string_view szNom) {
  while (!szNom.empty()) {
    const std::size_t n = Utf8Length(szNom);
    if (n == 0) {
      const auto b = static_cast<unsigned char>(szNom[0]);
      pSz->append({'\\', 'x', HEX_MAJ[b >> 4], HEX_MAJ[b & 15]});
      szNom.remove_prefix(1);
      continue;
    }
    if (szNom[0] == '\\') pSz->push_back('\\');
    pSz->append(szNom.substr(0, n));
    szNom.remove_prefix(n);
  }
}

void AppendHtmlUtf8(std::string* pSz, std::string_view szUtf8) {
  for (const char c : szUtf8) {
    switch (c) {
      case '&':
        pSz->append("&amp;");
        break;
      case '<':
        pSz->append("&lt;");
        break;
      case '>':
        pSz->append("&gt;");
        break;
      case '"':
        pSz->append("&quot;");
        break;
      default:
        if (IsControl(c))
          AppendSymbol(pSz, c);
        else
          pSz->push_back(c);
    }
  }
}

void AppendCssUtf8(std::string* pSz, std::string_view szUtf8) {
  constexpr std::string_view TELS_QUELS = " -.,:_'";
  constexpr char HEX[] = "0123456789abcdef";
  for (const char c : szUtf8) {
    const auto b = static_cast<unsigned char>(c);
    if (IsControl(c))
      AppendSymbol(pSz, c);
    else if (b >= 0x80 || TELS_QUELS.find(c) != std::string_view::npos || (c >= '0' && c <= '9') ||
             (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      pSz->push_back(c);
    else
      pSz->append({'\\', HEX[b >> 4], HEX[b & 15], ' '});
  }
}

}  // namespace norl
