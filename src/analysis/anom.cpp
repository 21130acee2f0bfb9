// Anomaly runs: pages that occur more than once, and page 0, which should not occur at all.
#include "analysis/analysis.h"

namespace norl {

namespace {

bool StartsAnomaly(const SiegeStruct* pSS, int k) {
  return k == 0 ? PageCount(pSS, 0) >= 1 : PageCount(pSS, k) >= 2;
}

}  // namespace

void DoAnom(const ConsoleStruct& con, SiegeStruct* pSS) {
  const int nMots = CountedWords(pSS);
  int k = 0;
  while (k < MAX_PAGE) {
    if (!StartsAnomaly(pSS, k)) {
      // Past page 0, only a page seen twice or more starts an anomaly.
      k = SkipPages<PAGE_AU_PLUS_UNE>(pSS, k + 1, nMots);
      continue;
    }
    const int nMax = SkipPages<PAGE_MULTIPLE>(pSS, k + 1, nMots);
    AppendRecord(con, &pSS->pAnom, AnomStruct{k, nMax}, MSG_REALLOCATION.view());
    k = nMax;
  }
}

}  // namespace norl
