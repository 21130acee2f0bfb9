// Page furniture shared by the seat listing and the control sheet, and the formatting of
// the cells of every report.
#include "reports/frame.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

namespace norl {

namespace {

constexpr auto HAUT_BANDE =
    "┌───────────────────────────────────────────────────────────────────────────┐\n"_cp437;

constexpr std::size_t TEXTE_MAX = 255;  // the text of one AppendFormat is cut to this

// A conversion of the formats the reports use: %d or %ld with an optional 0 flag and width,
// %s, or %%. *ppFormat is on the character after the '%' and moves past the conversion.
struct ConversionStruct {
  bool bZeros = false;  // pad with zeros after the sign, not with spaces before it
  std::size_t nLargeur = 0;
  bool bLong = false;
  char c = 0;  // 'd', 's' or '%'; 0 for any other conversion
};

ConversionStruct ReadConversion(const char** ppFormat) {
  ConversionStruct conv;
  const char* p = *ppFormat;
  if (*p == '0') {
    conv.bZeros = true;
    ++p;
  }
  for (; *p >= '0' && *p <= '9' && conv.nLargeur <= TEXTE_MAX; ++p)
    conv.nLargeur = conv.nLargeur * 10 + static_cast<std::size_t>(*p - '0');
  if (*p == 'l') {
    conv.bLong = true;
    ++p;
  }
  // Widths past the text's limit are left to the C library too.
  if ((*p == 'd' && conv.nLargeur <= TEXTE_MAX) ||
      (*p == 's' && !conv.bZeros && conv.nLargeur == 0 && !conv.bLong) ||
      (*p == '%' && p == *ppFormat))
    conv.c = *p++;
  *ppFormat = p;
  return conv;
}

// The text of one AppendFormat, built in place and cut at TEXTE_MAX bytes.
struct TexteStruct {
  char sz[TEXTE_MAX];
  std::size_t n = 0;

  void Put(char c) {
    if (n < TEXTE_MAX) sz[n++] = c;
  }
  void Put(const char* p, std::size_t nLong) {
    for (std::size_t i = 0; i < nLong; ++i) Put(p[i]);
  }
};

// n as printf's %d writes it with the conversion's flag and width (at most TEXTE_MAX).
void PutNumber(TexteStruct* pTexte, long n, const ConversionStruct& conv) {
  char szNombre[TEXTE_MAX + 24];
  pTexte->Put(szNombre, WriteNumber(szNombre, n, conv.nLargeur, conv.bZeros));
}

// Writes szFormat with its arguments when every conversion in it is one ReadConversion
// knows. Returns false at the first other one.
bool PutSimpleFormat(TexteStruct* pTexte, const char* szFormat, va_list args) {
  for (const char* p = szFormat; *p != '\0';) {
    if (*p != '%') {
      pTexte->Put(*p++);
      continue;
    }
    ++p;
    const ConversionStruct conv = ReadConversion(&p);
    if (conv.c == 'd')
      PutNumber(pTexte, conv.bLong ? va_arg(args, long) : va_arg(args, int), conv);
    else if (conv.c == 's')
      for (const char* pS = va_arg(args, const char*); *pS != '\0'; ++pS) pTexte->Put(*pS);
    else if (conv.c == '%')
      pTexte->Put('%');
    else
      return false;
  }
  return true;
}

}  // namespace

std::size_t WriteNumber(char* p, long n, std::size_t nLargeur, bool bZeros) {
  char szChiffres[24];
  char* const pFin = szChiffres + sizeof szChiffres;
  char* pChiffre = pFin;
  unsigned long u = n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
  do {
    *--pChiffre = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  const std::size_t nChiffres = static_cast<std::size_t>(pFin - pChiffre);
  const std::size_t nLong = nChiffres + (n < 0 ? 1 : 0);
  const std::size_t nRemplissage = nLargeur > nLong ? nLargeur - nLong : 0;
  char* q = p;
  // Spaces go before the sign, zeros after it.
  if (!bZeros) q = static_cast<char*>(std::memset(q, ' ', nRemplissage)) + nRemplissage;
  if (n < 0) *q++ = '-';
  if (bZeros) q = static_cast<char*>(std::memset(q, '0', nRemplissage)) + nRemplissage;
  std::memcpy(q, pChiffre, nChiffres);
  return static_cast<std::size_t>(q + nChiffres - p);
}

// The reports write hundreds of thousands of rows, each a few formatted cells: their formats
// are written here directly, which costs a small part of what the C library's general
// formatting does; any other format still goes to it.
void AppendFormat(std::string* pSz, const char* szFormat, ...) {
  TexteStruct texte;
  va_list args, argsCopie;
  va_start(args, szFormat);
  va_copy(argsCopie, args);
  if (PutSimpleFormat(&texte, szFormat, args)) {
    pSz->append(texte.sz, texte.n);
  } else {
    char szTexte[TEXTE_MAX + 1];
    const int n = std::vsnprintf(szTexte, sizeof szTexte, szFormat, argsCopie);
    if (n > 0) pSz->append(szTexte, std::min(static_cast<std::size_t>(n), TEXTE_MAX));
  }
  va_end(argsCopie);
  va_end(args);
}

void AppendRange(std::string* pSz, int a, int b, const RangeFormatStruct& f) {
  if (a < b - 1)
    AppendFormat(pSz, f.szPlage, a, b - 1);
  else if (a == b - 1)
    AppendFormat(pSz, f.szPage, a);
  else
    pSz->append(f.szVide);
}

std::string FormatBandeLines(const CatalogueStruct& cat) {
  std::string sz(HAUT_BANDE.view());
  AppendFormat(&sz, "| Bande : %s%7ld Ko    %2d session(s)              ID : %s |\n", cat.Bande,
               static_cast<long>(cat.Taille), cat.NbSession, cat.BandeID);
  return sz;
}

std::string FormatPageLine(int nPageNb) {
  std::string sz;
  AppendFormat(&sz, "                             Page %d                                  \n\f",
               nPageNb);
  return sz;
}

}  // namespace norl
