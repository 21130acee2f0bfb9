// Session listing input: the reader that walks a listing page by page, and the handlers of
// its seat lines and page lines, which fill the catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "files/dosread.h"

namespace norl {

// Page layout of a session listing: one leading line, then pages of 69 lines whose lines 16
// to 66 are detail lines.
constexpr int LIGNES_PAR_PAGE = 69;
constexpr int LIGNES_DETAIL = 51;

// Reads the listing szFileName from its first line to its end, taking the label, identifier
// and size from the page headers and handing each detail line to NewPage or NewSiege.
// Returns 0 when there is no listing of that name, or when the name is not one that can be
// read (then said on standard error, and the run is marked as failed); 1 otherwise, a read
// that fails part way being said in the same way after the listing's own warnings. When the
// catalogue has its folder, szFileName is shown as given and opened in that folder, as the
// name after the folder's prefix.
int ReadFile(CatalogueStruct& cat, const std::string& szFileName);

// Hands n detail lines, in turn, to NewPage or NewSiege: a line of at least 15 characters
// whose column 14 holds a colon is a page line, any other of at least 15 a seat line, and
// shorter ones are ignored. One call takes the run of detail lines of a page, so that the
// common page line costs no call of its own. Lengths count the line feed of a line that has
// one, as the line buffer held it; so do the line's columns, where the line feed stands
// after the text.
void NewDetails(CatalogueStruct& cat, const DosLineStruct* pLignes, std::size_t n);

// Makes the seat named by a seat line current, creating it on first sight. A line that is
// not a usable seat line leaves no current seat.
void NewSiege(CatalogueStruct& cat, const DosLineStruct& ligne);

// Counts the page named by a page line (at least 15 characters, a colon in column 14) in the
// current seat and keeps a break record where the page sequence does not simply go on: the
// one detail line NewDetails handles.
void NewPage(CatalogueStruct& cat, const DosLineStruct& ligne);

// Byte nCol of a line, or 0 at or past its end.
inline char Col(std::string_view szLigne, std::size_t nCol) {
  return nCol < szLigne.size() ? szLigne[nCol] : '\0';
}

// The decimal field sz: white space skipped, an optional sign, then decimal digits up to the
// first other character; no digits gives 0. Held in 32 bits, wrapping on overflow as the
// tape size always did.
std::uint32_t ParseDecimal(std::string_view sz);

// The number written in the nLong columns from nCol: white space skipped, an optional sign,
// then decimal digits up to the first other character; no digits gives 0.
int ReadDecimalSlow(std::string_view szLigne, std::size_t nCol, std::size_t nLong);
inline int ReadDecimal(std::string_view szLigne, std::size_t nCol, std::size_t nLong) {
  // Nearly every field starts with a digit inside the line: read here, without a call.
  if (nCol + nLong <= szLigne.size()) {
    const char* p = szLigne.data() + nCol;
    int n = 0;
    std::size_t i = 0;
    for (; i < nLong; ++i) {
      const unsigned nChiffre = static_cast<unsigned char>(p[i]) - unsigned{'0'};
      if (nChiffre > 9) break;
      n = n * 10 + static_cast<int>(nChiffre);
    }
    if (i > 0) return n;
  }
  return ReadDecimalSlow(szLigne, nCol, nLong);
}

}  // namespace norl
