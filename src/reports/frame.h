// What the reports share: the tape lines of the page header, the page number line of the
// footer, the number of rows of a seat, and the formatting of cells.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

namespace norl {

// Writes n at p as printf's %d writes it, or %<nLargeur>d, or with bZeros %0<nLargeur>d
// (spaces before the sign, zeros after it). Returns the bytes written: at most 11 or
// nLargeur.
std::size_t WriteNumber(char* p, long n, std::size_t nLargeur = 0, bool bZeros = false);

// Room for one line of any report: the longest, a listing row, is 79 bytes, and every piece
// the writers put is bounded (numbers of at most 11 characters, the tape's texts of at most
// 15).
constexpr std::size_t LIGNE_RAPPORT_MAX = 256;

// A report line built in place, piece after piece: the writers print hundreds of thousands
// of rows, and their cells go in without a format to read at run time.
struct LigneRapportStruct {
  char sz[LIGNE_RAPPORT_MAX];
  std::size_t n = 0;

  void Put(std::string_view szTexte) {
    assert(n + szTexte.size() <= LIGNE_RAPPORT_MAX);
    std::memcpy(sz + n, szTexte.data(), szTexte.size());
    n += szTexte.size();
  }
  void PutNumber(long nValeur, std::size_t nLargeur = 0, bool bZeros = false) {
    assert(n + std::max<std::size_t>(nLargeur, 11) <= LIGNE_RAPPORT_MAX);
    n += WriteNumber(sz + n, nValeur, nLargeur, bZeros);
  }
  std::string_view view() const { return {sz, n}; }
};

// The text of a record's file text field: up to its terminating zero, 7 characters at most.
inline std::string_view FileTextOf(const char (&szFichier)[8]) {
  return {szFichier, ::strnlen(szFichier, sizeof szFichier - 1)};
}

// The first two lines of a page header, the same on both reports: the top of the frame and
// "| Bande : ... |" with the label, size, session count and identifier.
std::string FormatBandeLines(const CatalogueStruct& cat);

// The number of rows of a seat: as many as its longest list.
inline std::size_t RowCount(const SiegeStruct& s) {
  return std::max({s.pLine.size(), s.pAnom.size(), s.pSubst.size()});
}

// The footer's page number line and the form feed that ends the page.
std::string FormatPageLine(int nPageNb);

// How one report writes a range cell for pages a to b - 1: with two pages or more, szPlage
// with a and b - 1; with one, szPage with a; an empty run gives szVide.
struct RangeFormatStruct {
  const char* szPlage;
  const char* szPage;
  const char* szVide;
};

// Appends the cell of pages a to b - 1 in the report's format f.
void AppendRange(std::string* pSz, int a, int b, const RangeFormatStruct& f);

// True when the reports show the substitution record: its page is one that can be looked
// for, 1 to MAX_PAGE - 1. Page 0 and numbers without a counter give an empty cell.
inline bool ShowsSubst(const SubstStruct& r) { return r.page > 0 && r.page < MAX_PAGE; }

// Appends printf-style text to *pSz.
void AppendFormat(std::string* pSz, const char* szFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace norl
