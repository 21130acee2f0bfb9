// Anomaly runs: pages that occur more than once, and page 0, which should not occur at all.
#include "analysis/analysis.h"
#include "platform/cp437.h"

namespace norl {

namespace {

constexpr auto MSG_REALLOCATION = "Erreur de réallocation mémoire...\n"_cp437;

bool StartsAnomaly(const SiegeStruct* pSS, int k) {
  return k == 0 ? PageCount(pSS, 0) >= 1 : PageCount(pSS, k) >= 2;
}

}  // namespace

void DoAnom(const CatalogueStruct& cat, SiegeStruct* pSS) {
  int k = 0;
  while (k < MAX_PAGE) {
    if (!StartsAnomaly(pSS, k)) {
      ++k;
      continue;
    }
    int nMax = k + 1;
    while (nMax < MAX_PAGE && PageCount(pSS, nMax) >= 2) ++nMax;
    AppendRecord(cat, &pSS->pAnom, AnomStruct{k, nMax}, MSG_REALLOCATION.view());
    k = nMax;
  }
}

}  // namespace norl
