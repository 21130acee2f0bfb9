// The analysis of a seat as a whole: its three steps in the one order that gives the reports'
// rows.
#include "analysis/analysis.h"

namespace norl {

void AnalyseSiege(const ConsoleStruct& con, SiegeStruct* pSS) {
  // Substitutions come first: each moves a page's count to the page it stood for, so the runs
  // then see that gap filled, and a page counted twice only because it was first counted
  // under its own number is no anomaly. The reports print substitutions in order of page,
  // while DoSubst makes them in the order of the break records.
  DoSubst(pSS);
  SortSubst(pSS);
  DoLine(con, pSS);
  DoAnom(con, pSS);
}

void AnalyseSieges(CatalogueStruct& cat) {
  if (cat.bAnalyse) return;
  for (int i = 0; i < NB_ANNEE; ++i) SortSieges(cat, i);
  ForEachSiege(cat, [&](int, SiegeStruct& siege) { AnalyseSiege(cat.Run.Console, &siege); });
  cat.bAnalyse = true;
}

}  // namespace norl
