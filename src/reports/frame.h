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

// Appends printf-style text to *pSz.
void AppendFormat(std::string* pSz, const char* szFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace norl
