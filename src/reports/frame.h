// What the two paginated reports share: the tape line of their page header and the page
// number line of their footer.
#pragma once

#include <string>

#include "catalogue/catalogue.h"

namespace norl {

// "| Bande : ... |" with the label, size, session count and identifier, line feed included.
std::string FormatBandeLine(const CatalogueStruct& cat);

// The footer's page number line and the form feed that ends the page.
std::string FormatPageLine(int nPageNb);

// Appends printf-style text to *pSz.
void AppendFormat(std::string* pSz, const char* szFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace norl
