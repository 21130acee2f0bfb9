// Substitution inference. A page written under a wrong number in place of a missing one
// shows as a break whose neighbours are two apart, written in time order and without
// extensions: the page between them is the one it stood for.
#include <algorithm>

#include "analysis/analysis.h"

namespace norl {

namespace {

bool HasCounter(int n) { return n >= 0 && n < MAX_PAGE; }

}  // namespace

void DoSubst(SiegeStruct* pSS) {
  // The substitutions were found as the break records became final; the counts move now,
  // in the order the records were made, since a counter stops at 0 and at 3.
  for (const SubstStruct& s : pSS->pCandidat) {
    if (s.fichierBase == s.page) continue;  // the right number with an extension
    if (HasCounter(s.fichierBase)) DecPageCount(pSS, s.fichierBase);
    if (HasCounter(s.page)) IncPageCount(pSS, s.page);
  }
  // They become the seat's substitution records as they are, without a copy.
  if (pSS->pSubst.empty()) {
    pSS->pSubst.swap(pSS->pCandidat);
  } else {
    pSS->pSubst.insert(pSS->pSubst.end(), pSS->pCandidat.begin(), pSS->pCandidat.end());
    pSS->pCandidat.clear();
  }
}

int fSortSubst(const SubstStruct& a, const SubstStruct& b) {
  if (a.page < b.page) return -1;
  return a.page > b.page ? 1 : 0;
}

void SortSubst(SiegeStruct* pSS) {
  std::stable_sort(pSS->pSubst.begin(), pSS->pSubst.end(),
                   [](const SubstStruct& a, const SubstStruct& b) { return fSortSubst(a, b) < 0; });
}

}  // namespace norl
