// Numbers as the formats write them.
#include "platform/format.h"

namespace norl {

void AppendNumber(std::string* pSz, long n, const ConversionStruct& conv) {
  char szChiffres[24];
  char* const pFin = szChiffres + sizeof szChiffres;
  char* p = pFin;
  unsigned long u = n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  const std::size_t nLong = static_cast<std::size_t>(pFin - p) + (n < 0 ? 1 : 0);
  const std::size_t nRemplissage = conv.nLargeur > nLong ? conv.nLargeur - nLong : 0;
  if (!conv.bZeros) pSz->append(nRemplissage, ' ');
  if (n < 0) pSz->push_back('-');
  if (conv.bZeros) pSz->append(nRemplissage, '0');
  pSz->append(p, static_cast<std::size_t>(pFin - p));
}

}  // namespace norl
