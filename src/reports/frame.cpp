// Page furniture shared by the seat listing and the control sheet.
#include "reports/frame.h"

#include <cstdarg>
#include <cstdio>

namespace norl {

void AppendFormat(std::string* pSz, const char* szFormat, ...) {
  char szTexte[256];
  va_list args;
  va_start(args, szFormat);
  const int n = std::vsnprintf(szTexte, sizeof szTexte, szFormat, args);
  va_end(args);
  if (n > 0) pSz->append(szTexte, std::min(static_cast<std::size_t>(n), sizeof szTexte - 1));
}

std::string FormatBandeLine(const CatalogueStruct& cat) {
  std::string sz;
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
