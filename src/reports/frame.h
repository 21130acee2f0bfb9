// What the reports share: the tape lines of the page header, the page number line of the
// footer, the number of rows of a seat, and the formatting of cells.
#pragma once

#include <string>

#include "catalogue/catalogue.h"

namespace norl {

// The first two lines of a page header, the same on both reports: the top of the frame and
// "| Bande : ... |" with the label, size, session count and identifier.
std::string FormatBandeLines(const CatalogueStruct& cat);

// The number of rows of a seat: as many as its longest list.
std::size_t RowCount(const SiegeStruct& s);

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
