// Numbers as the formats write them.
#include "text/format.h"

#include <cstring>

namespace norl {

namespace {

std::size_t DigitCount(unsigned long u) {
  std::size_t n = 1;
  for (; u >= 100; u /= 100) n += 2;
  return n + (u >= 10 ? 1 : 0);
}

}  // namespace

std::size_t WriteOtherNumber(char* p, long n, const ConversionStruct& conv) {
  unsigned long u = n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
  const std::size_t nChiffres = DigitCount(u);
  const std::size_t nLong = nChiffres + (n < 0 ? 1 : 0);
  std::size_t nRemplissage = conv.nLargeur > nLong ? conv.nLargeur - nLong : 0;
  char* q = p;
  // Spaces go before the sign, zeros after it.
  if (!conv.bZeros)
    for (; nRemplissage > 0; --nRemplissage) *q++ = ' ';
  if (n < 0) *q++ = '-';
  for (; nRemplissage > 0; --nRemplissage) *q++ = '0';
  char* const pFin = q + nChiffres;
  char* pChiffre = pFin;
  for (; u >= 100; u /= 100) {
    pChiffre -= 2;
    std::memcpy(pChiffre, DEUX_CHIFFRES.data() + 2 * (u % 100), 2);
  }
  if (u >= 10) {
    pChiffre -= 2;
    std::memcpy(pChiffre, DEUX_CHIFFRES.data() + 2 * u, 2);
  } else {
    *--pChiffre = static_cast<char>('0' + u);
  }
  return static_cast<std::size_t>(pFin - p);
}

void AppendNumber(std::string* pSz, long n, const ConversionStruct& conv) {
  char szNombre[96];
  pSz->append(szNombre, WriteNumber(szNombre, n, conv));
}

}  // namespace norl
