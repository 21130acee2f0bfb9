// Runs of present and missing pages. Pages 1 to 2099 fall into alternating maximal runs;
// each record holds a present run and the missing run right after it. Page 0 belongs to no
// run, and a missing run that reaches the end of the table is the end of the seat, not a
// gap.
#include "analysis/analysis.h"

namespace norl {

void DoLine(const ConsoleStruct& con, SiegeStruct* pSS) {
  const int nMots = CountedWords(pSS);
  int nMinO = 1;
  for (;;) {
    int nMaxO = nMinO;
    if (nMinO < MAX_PAGE && PAGE_PRESENTE.Has(PageCount(pSS, nMinO)))
      nMaxO = SkipPages<PAGE_PRESENTE>(pSS, nMinO + 1, nMots);
    int nMinN = nMaxO;
    int nMaxN = nMinN + 1;
    // Page nMinN, when it has a counter, is missing: the run goes on over the pages counted
    // as it is, never seen, up to the next present page. The bound is tested first, so no
    // counter past page 2099 is read.
    if (nMinN < MAX_PAGE) nMaxN = SkipPages<PAGE_ABSENTE>(pSS, nMaxN, nMots);
    if (nMaxN >= MAX_PAGE) nMinN = nMaxN;
    if (nMaxO != nMinO || nMaxN != nMinN)
      AppendRecord(con, &pSS->pLine, LineStruct{nMinO, nMaxO, nMinN, nMaxN},
                   MSG_REALLOCATION.view());
    nMinO = nMaxN;
    if (nMaxN >= MAX_PAGE) break;
  }
}

}  // namespace norl
