// Numbers as the formats write them.
#include "platform/format.h"

#include <cstring>

namespace norl {

std::size_t WriteNumber(char* p, long n, const ConversionStruct& conv) {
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
  const std::size_t nRemplissage = conv.nLargeur > nLong ? conv.nLargeur - nLong : 0;
  char* q = p;
  // Spaces go before the sign, zeros after it.
  if (!conv.bZeros) q = static_cast<char*>(std::memset(q, ' ', nRemplissage)) + nRemplissage;
  if (n < 0) *q++ = '-';
  if (conv.bZeros) q = static_cast<char*>(std::memset(q, '0', nRemplissage)) + nRemplissage;
  std::memcpy(q, pChiffre, nChiffres);
  return static_cast<std::size_t>(q + nChiffres - p);
}

void AppendNumber(std::string* pSz, long n, const ConversionStruct& conv) {
  char szNombre[96];
  pSz->append(szNombre, WriteNumber(szNombre, n, conv));
}

}  // namespace norl
