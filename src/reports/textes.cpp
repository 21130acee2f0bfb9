// Texts in UTF-8 for the pages and the collection's summaries.
#include "reports/textes.h"

#include <cstddef>

#include "text/cp437.h"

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

// One byte of a text of encoding e in UTF-8: every byte of code page 437 text is a character;
// in UTF-8 text a control byte is shown as its symbol, and every other byte is its own.
void AppendCharacter(std::string* pSz, char c, TexteEnum e) {
  if (e == TEXTE_CP437 || IsControl(c))
    AppendSymbol(pSz, c);
  else
    pSz->push_back(c);
}

// The colours of the pages a browser shows, the page map's and a collection's: one for each
// state of a page (present, missing, anomaly, substitution, page 0) and of a tape, from a
// palette that readers with any common colour blindness still tell apart; then the page's
// text and rules. The first lines of each page's style.
constexpr std::string_view STYLE_COULEURS =
    R"(:root{--p:#9ccbab;--m:#d55e00;--a:#f0b400;--s:#0072b2;--z:#a54e99;--texte:#1c2430;--doux:#5f6b7a;--trait:#dde3ea;--fond:#f3f5f8}
*{box-sizing:border-box}
html{background:var(--fond)}
)";

// The body, as wide as the page's widest (StylePageStruct::szLargeur) between these two.
constexpr std::string_view STYLE_CORPS_DEBUT = "body{margin:0 auto;max-width:";
constexpr std::string_view STYLE_CORPS_FIN =
    R"(;min-width:860px;padding:28px 32px 40px;color:var(--texte);font:14px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans","DejaVu Sans",sans-serif}
header{display:flex;flex-wrap:wrap;align-items:flex-end;justify-content:space-between;gap:8px 32px;margin-bottom:20px}
)";
// Under the title, a small line that says what the page is; beside it, the facts; under both,
// a row of counts, each with its colour on its top border.
constexpr std::string_view STYLE_FAITS =
    R"(h1 small{display:block;font-size:13px;font-weight:500;color:var(--doux);letter-spacing:.08em;text-transform:uppercase}
dl{display:flex;flex-wrap:wrap;gap:6px 28px;margin:0}
dl div{display:flex;flex-direction:column}
dt{font-size:12px;color:var(--doux)}
dd{margin:0;font-weight:600;font-variant-numeric:tabular-nums}
.resume{display:grid;grid-template-columns:repeat(auto-fit,minmax(170px,1fr));gap:12px;margin:0 0 16px;padding:0;list-style:none}
.resume li{background:#fff;border:1px solid var(--trait);border-top:4px solid var(--p);border-radius:8px;padding:10px 14px;color:var(--doux)}
)";
constexpr std::string_view STYLE_COMPTES =
    R"(.resume b{display:block;font-size:24px;color:var(--texte);font-variant-numeric:tabular-nums}
)";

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

void AppendHtml(std::string* pSz, std::string_view sz, TexteEnum e) {
  for (const char c : sz) {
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
        AppendCharacter(pSz, c, e);
    }
  }
}

void AppendCss(std::string* pSz, std::string_view sz, TexteEnum e) {
  constexpr std::string_view TELS_QUELS = " -.,:_'";
  constexpr char HEX[] = "0123456789abcdef";
  for (const char c : sz) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || IsControl(c) || TELS_QUELS.find(c) != std::string_view::npos ||
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      AppendCharacter(pSz, c, e);
    else
      pSz->append({'\\', HEX[b >> 4], HEX[b & 15], ' '});
  }
}

void AppendPageStyle(std::string* pSz, const StylePageStruct& page) {
  pSz->append(STYLE_COULEURS);
  pSz->append(STYLE_CORPS_DEBUT);
  pSz->append(page.szLargeur);
  pSz->append(STYLE_CORPS_FIN);
  pSz->append(page.szTitre);
  pSz->append(STYLE_FAITS);
  pSz->append(page.szComptes);
  pSz->append(STYLE_COMPTES);
}

}  // namespace norl
