// Seat analysis, once all listings are read: substitutions, then runs of present and
// missing pages, then anomaly runs. The order matters: a substitution moves a page's count
// to the page it stood for, so the runs see the gap filled and the page stops being an
// anomaly.
#pragma once

#include <algorithm>
#include <bit>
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

  // The counters of the word (32 of them, drawn in catalogue.h) that are of the kind: the low
  // bit of each such counter's two is set. Each counter's two bits are split into a low and a
  // high bit, and matched against every value the kind takes; the kind is known when the
  // program is built, so this folds into a few instructions.
  constexpr std::uint64_t Matching(std::uint64_t nMot) const {
    constexpr std::uint64_t BAS = 0x5555555555555555u;  // the low bit of every counter
    const std::uint64_t nBas = nMot & BAS, nHaut = (nMot >> 1) & BAS;
    std::uint64_t nDedans = 0;
    if (Has(0)) nDedans |= ~nHaut & ~nBas;
    if (Has(1)) nDedans |= ~nHaut & nBas;
    if (Has(2)) nDedans |= nHaut & ~nBas;
    if (Has(3)) nDedans |= nHaut & nBas;
    return nDedans & BAS;
  }
};

constexpr PageKindStruct PAGE_ABSENTE{0b0001};      // never seen
constexpr PageKindStruct PAGE_PRESENTE{0b1110};     // seen at least once
constexpr PageKindStruct PAGE_AU_PLUS_UNE{0b0011};  // seen once or not at all
constexpr PageKindStruct PAGE_MULTIPLE{0b1100};     // seen twice or more

// The counters of 32 pages fill a 64-bit word: MOTS_PAGES words, the last of them holding
// the counters of its pages below MAX_PAGE only.
constexpr int MOTS_PAGES = (MAX_PAGE + 31) / 32;

// Word w of a seat's counters, pages 32 w to 32 w + 31; past MAX_PAGE, zeros.
inline std::uint64_t CounterWord(const SiegeStruct* pSS, int w) {
  constexpr std::size_t nDernier = TAILLE_PAGES - 8 * (MOTS_PAGES - 1);  // bytes of the last
  std::uint64_t nMot = 0;
  const std::size_t nOctet = static_cast<std::size_t>(w) * 8;
  if (w < MOTS_PAGES - 1) [[likely]]
    std::memcpy(&nMot, pSS->pages + nOctet, 8);
  else
    std::memcpy(&nMot, pSS->pages + nOctet, nDernier);
  return nMot;
}

// The words of a seat's counters up to its last counter that is not 0: past them every page
// is never seen. Most seats have far fewer pages than counters: the words above them are
// passed eight at a time.
inline int CountedWords(const SiegeStruct* pSS) {
  int n = MOTS_PAGES;
  if (CounterWord(pSS, n - 1) != 0) return n;
  --n;  // the words below the last are whole
  for (; n >= 8; n -= 8) {
    std::uint64_t nOu = 0;
    for (int w = n - 8; w < n; ++w) nOu |= CounterWord(pSS, w);
    if (nOu != 0) break;
  }
  while (n > 0 && CounterWord(pSS, n - 1) == 0) --n;
  return n;
}

// The first page from k on that is not of the kind KIND, or MAX_PAGE. The runs and anomalies
// walk every page of every seat: they go a word of 32 counters at a time, and the first
// counter of a word that is not of the kind is its lowest bit left. Past the first nMots
// words every counter is 0.
template <PageKindStruct KIND>
int SkipPages(const SiegeStruct* pSS, int k, int nMots = MOTS_PAGES) {
  constexpr std::uint64_t BAS = 0x5555555555555555u;
  constexpr int nDerniers = MAX_PAGE - 32 * (MOTS_PAGES - 1);  // pages of the last word
  constexpr std::uint64_t DERNIER =
      nDerniers == 32 ? BAS : BAS & ((std::uint64_t{1} << (2 * nDerniers)) - 1);
  constexpr PageKindStruct kind = KIND;
  if (k >= MAX_PAGE) return MAX_PAGE;
  int w = k / 32;
  std::uint64_t nHors = ~kind.Matching(CounterWord(pSS, w)) & (BAS << (2 * (k % 32)));
  for (;;) {
    if (w == MOTS_PAGES - 1) nHors &= DERNIER;
    if (nHors != 0) return 32 * w + std::countr_zero(nHors) / 2;
    if (++w == MOTS_PAGES) return MAX_PAGE;
    if (w >= nMots) return kind.Has(0) ? MAX_PAGE : 32 * w;
    nHors = ~kind.Matching(CounterWord(pSS, w)) & BAS;
  }
}

}  // namespace norl
