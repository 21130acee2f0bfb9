// Seat analysis, once all listings are read: substitutions, then runs of present and
// missing pages, then anomaly runs. The order matters: a substitution moves a page's count
// to the page it stood for, so the runs see the gap filled and the page stops being an
// anomaly.
#pragma once

#include <cstdint>
#include <cstring>

#include "catalogue/catalogue.h"

namespace norl {

// Makes the substitutions the seat's break records showed (pCandidat) its substitution
// records, in the order of the break records, and moves each such page's count to the page
// it stood for. Runs once per seat, after all input.
void DoSubst(SiegeStruct* pSS);

// Orders substitution records by expected page: -1, 0 or 1.
int fSortSubst(const SubstStruct& a, const SubstStruct& b);

// Sorts the seat's substitution records by expected page, keeping the order of the break
// records among equal pages.
void SortSubst(SiegeStruct* pSS);

// Folds the seat's page counters into run records: each pairs a run of present pages with
// the run of missing pages after it, from page 1 on.
void DoLine(const ConsoleStruct& con, SiegeStruct* pSS);

// Appends the runs of pages that occur more than once, and page 0 when it occurs at all.
void DoAnom(const ConsoleStruct& con, SiegeStruct* pSS);

// Analyses one seat: substitutions, then runs, then anomalies, each step on what the one
// before left. Ends the run with exit code 3 when a record list cannot grow.
void AnalyseSiege(const ConsoleStruct& con, SiegeStruct* pSS);

// Sorts each year's seats by number and analyses every seat, unless cat.bAnalyse says this
// run has done so already; then sets it.
void AnalyseSieges(CatalogueStruct& cat);

// A kind of page, told by the counter values it takes: bit v of nValeurs is set when a
// counter holding v is of the kind. The page test and the test of a whole word of counters
// both come from it, so they cannot disagree.
struct PageKindStruct {
  unsigned nValeurs;

  constexpr bool Has(int nCompte) const { return ((nValeurs >> nCompte) & 1u) != 0; }

  // True when all 32 counters of the word (drawn in catalogue.h) are of the kind. Each
  // counter's two bits are split into a low and a high bit, and matched against every value
  // the kind takes; the kinds the analysis walks come down to one comparison each.
  constexpr bool HasAll(std::uint64_t nMot) const {
    constexpr std::uint64_t BAS = 0x5555555555555555u;  // the low bit of every counter
    const std::uint64_t nBas = nMot & BAS, nHaut = (nMot >> 1) & BAS;
    switch (nValeurs) {
      case 0b0001:  // 0 only
        return nMot == 0;
      case 0b0011:  // 0 or 1: no high bit
        return nHaut == 0;
      case 0b1100:  // 2 or 3: every high bit
        return nHaut == BAS;
      case 0b1110:  // 1 to 3: a bit in every counter
        return (nHaut | nBas) == BAS;
      default:
        break;
    }
    std::uint64_t nDedans = 0;
    if (Has(0)) nDedans |= ~nHaut & ~nBas;
    if (Has(1)) nDedans |= ~nHaut & nBas;
    if (Has(2)) nDedans |= nHaut & ~nBas;
    if (Has(3)) nDedans |= nHaut & nBas;
    return (nDedans & BAS) == BAS;
  }
};

constexpr PageKindStruct PAGE_ABSENTE{0b0001};      // never seen
constexpr PageKindStruct PAGE_PRESENTE{0b1110};     // seen at least once
constexpr PageKindStruct PAGE_AU_PLUS_UNE{0b0011};  // seen once or not at all
constexpr PageKindStruct PAGE_MULTIPLE{0b1100};     // seen twice or more

// The first page from k on that is not of the kind KIND, or MAX_PAGE. The runs and anomalies
// walk every page of every seat; the counters of 32 pages fill a 64-bit word, and where all
// of them are of the kind, the 32 pages are passed over at once. The kind is known when the
// program is built, so both tests fold into a few instructions.
template <PageKindStruct KIND>
int SkipPages(const SiegeStruct* pSS, int k) {
  constexpr PageKindStruct kind = KIND;
  for (; k < MAX_PAGE; ++k) {
    while (k % 32 == 0 && k + 32 <= MAX_PAGE) {
      std::uint64_t nMot;
      std::memcpy(&nMot, pSS->pages + k / 4, sizeof nMot);
      if (!kind.HasAll(nMot)) break;
      k += 32;
    }
    if (k >= MAX_PAGE || !kind.Has(PageCount(pSS, k))) break;
  }
  return k;
}

}  // namespace norl
