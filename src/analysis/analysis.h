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
void DoSubst(const CatalogueStruct& cat, SiegeStruct* pSS);

// Orders substitution records by expected page: -1, 0 or 1.
int fSortSubst(const SubstStruct& a, const SubstStruct& b);

// Sorts the seat's substitution records by expected page, keeping the order of the break
// records among equal pages.
void SortSubst(SiegeStruct* pSS);

// Folds the seat's page counters into run records: each pairs a run of present pages with
// the run of missing pages after it, from page 1 on.
void DoLine(const CatalogueStruct& cat, SiegeStruct* pSS);

// Appends the runs of pages that occur more than once, and page 0 when it occurs at all.
void DoAnom(const CatalogueStruct& cat, SiegeStruct* pSS);

// The first page from k on whose counter fails fGarde, or MAX_PAGE. The runs and anomalies
// walk every page of every seat; the counters of 32 pages fill a 64-bit word, and where
// fMot(word) says that all of them pass, the 32 pages are passed over at once.
template <typename FMot, typename FGarde>
int SkipPages(const SiegeStruct* pSS, int k, FMot fMot, FGarde fGarde) {
  for (; k < MAX_PAGE; ++k) {
    while (k % 32 == 0 && k + 32 <= MAX_PAGE) {
      std::uint64_t nMot;
      std::memcpy(&nMot, pSS->pages + k / 4, sizeof nMot);
      if (!fMot(nMot)) break;
      k += 32;
    }
    if (k >= MAX_PAGE || !fGarde(PageCount(pSS, k))) break;
  }
  return k;
}

// Bit masks over such a word: the low and the high bit of every counter.
constexpr std::uint64_t BITS_BAS = 0x5555555555555555u;
constexpr std::uint64_t BITS_HAUT = 0xAAAAAAAAAAAAAAAAu;

}  // namespace norl
