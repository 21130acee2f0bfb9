// Substitution inference. A page written under a wrong number in place of a missing one
// shows as a break whose neighbours are two apart, written in time order and without
// extensions: the page between them is the one it stood for.
#include <algorithm>
#include <cstring>

#include "analysis/analysis.h"
#include "platform/cp437.h"

namespace norl {

namespace {

constexpr auto MSG_REALLOCATION = "Erreur de réallocation mémoire...\n"_cp437;

bool HasCounter(int n) { return n >= 0 && n < MAX_PAGE; }

bool IsSubstitution(const ErrStruct& e) {
  return e.next == e.prev + 2 && e.prevExt == 0 && e.nextExt == 0 && e.prevH <= e.pageH &&
         e.pageH <= e.nextH;
}

}  // namespace

void NewSubst(const CatalogueStruct& cat, SiegeStruct* pSS, int nPage, int nBase, int nExt,
              const char* szFichier) {
  SubstStruct s{};
  s.page = nPage;
  s.fichierBase = nBase;
  s.fichierExt = nExt;
  std::memcpy(s.fichier, szFichier, sizeof s.fichier - 1);
  s.fichier[sizeof s.fichier - 1] = '\0';
  AppendRecord(cat, &pSS->pSubst, s, MSG_REALLOCATION.view());
}

void DoSubst(const CatalogueStruct& cat, SiegeStruct* pSS) {
  // Indexes, not references: NewSubst grows another list, never pErr, but this keeps the
  // loop safe whatever it appends to.
  for (std::size_t i = 0; i < pSS->pErr.size(); ++i) {
    const ErrStruct e = pSS->pErr[i];
    if (!IsSubstitution(e)) continue;
    const int nMid = (e.next + e.prev) / 2;
    NewSubst(cat, pSS, nMid, e.page, e.pageExt, e.fichier);
    if (e.page == nMid) continue;  // the right number with an extension: nothing moves
    if (HasCounter(e.page)) DecPageCount(pSS, e.page);
    if (HasCounter(nMid)) IncPageCount(pSS, nMid);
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
