// Seats of the catalogue: creation, lookup by number and order.
#include "catalogue/catalogue.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "platform/cp437.h"

namespace norl {

namespace {

constexpr auto MSG_ALLOCATION = "Erreur d'allocation mémoire (1)\n"_cp437;
constexpr auto MSG_MEMOIRE = "Erreur mémoire...\n"_cp437;

}  // namespace

SiegeStruct* GetSiege(CatalogueStruct& cat, int nIndexAnnee, int nSiege, bool* pCree) {
  std::vector<SiegeStruct*>& index = cat.Index[nIndexAnnee];
  try {
    if (index.empty()) index.resize(SIEGE_MAX - SIEGE_MIN + 1, nullptr);
    SiegeStruct*& pTrouve = index[static_cast<std::size_t>(nSiege - SIEGE_MIN)];
    *pCree = pTrouve == nullptr;
    if (pTrouve != nullptr) return pTrouve;
    std::vector<SiegeStruct>& annee = cat.Annee[nIndexAnnee];
    // Room for every number at once: the seats must stay where they are, since the index
    // and the continuity state point at them.
    if (annee.capacity() == 0) annee.reserve(SIEGE_MAX - SIEGE_MIN + 1);
    assert(annee.size() < annee.capacity());
    annee.emplace_back();
    annee.back().siege = nSiege;
    pTrouve = &annee.back();
    return pTrouve;
  } catch (const std::bad_alloc&) {
    Fatal(cat.Console, MSG_ALLOCATION.view(), 3);
  }
}

void KeepBreak(CatalogueStruct& cat, SiegeStruct* pSS, const ErrStruct& e) {
  if (cat.OnBreak) cat.OnBreak(*pSS, e);
  if (!IsSubstitution(e)) return;
  // The page expected between the neighbours: (next + prev) / 2, which the test above makes
  // prev + 1.
  SubstStruct s{};
  s.page = static_cast<std::int16_t>((e.next + e.prev) / 2);
  s.fichierBase = e.page;
  s.fichierExt = e.pageExt;
  std::memcpy(s.fichier, e.fichier, sizeof s.fichier);
  AppendRecord(cat, &pSS->pCandidat, s, MSG_MEMOIRE.view());
}

int fSortSiege(const SiegeStruct& a, const SiegeStruct& b) {
  if (a.siege < b.siege) return -1;
  return a.siege > b.siege ? 1 : 0;
}

namespace {

// Exchanges two seats with all they hold: their counters byte blocks at a time, their
// lists by their pointers.
void SwapSeats(SiegeStruct* a, SiegeStruct* b) {
  std::swap(a->siege, b->siege);
  unsigned char pages[TAILLE_PAGES];
  std::memcpy(pages, a->pages, TAILLE_PAGES);
  std::memcpy(a->pages, b->pages, TAILLE_PAGES);
  std::memcpy(b->pages, pages, TAILLE_PAGES);
  a->pCandidat.swap(b->pCandidat);
  a->pSubst.swap(b->pSubst);
  a->pLine.swap(b->pLine);
  a->pAnom.swap(b->pAnom);
}

}  // namespace

void SortSieges(CatalogueStruct& cat, int nIndexAnnee) {
  std::vector<SiegeStruct>& annee = cat.Annee[nIndexAnnee];
  std::vector<SiegeStruct*>& index = cat.Index[nIndexAnnee];
  // Courant and the waiting record's seat are kept by number while the seats move.
  const auto NumberOf = [&index](const SiegeStruct* pSS) {
    const bool bIci = pSS != nullptr && !index.empty() &&
                      index[static_cast<std::size_t>(pSS->siege - SIEGE_MIN)] == pSS;
    return bIci ? pSS->siege : SIEGE_MIN - 1;
  };
  const int nCourant = NumberOf(cat.Courant);
  const int nSiegeErr = NumberOf(cat.pSiegeErr);
  const auto nIndexes = static_cast<std::size_t>(
      std::count_if(index.begin(), index.end(), [](const SiegeStruct* p) { return p != nullptr; }));
  if (nIndexes != annee.size()) {
    // Seats the index does not know of (none that GetSiege made): compare them all.
    std::sort(annee.begin(), annee.end(),
              [](const SiegeStruct& a, const SiegeStruct& b) { return fSortSiege(a, b) < 0; });
    std::fill(index.begin(), index.end(), nullptr);
    if (!annee.empty()) index.resize(SIEGE_MAX - SIEGE_MIN + 1, nullptr);
    for (SiegeStruct& s : annee) index[static_cast<std::size_t>(s.siege - SIEGE_MIN)] = &s;
  } else {
    // The k-th seat in order of number goes to place k: the seat there, not yet in place,
    // takes the place the other left, and the index follows both.
    std::size_t nPlace = 0;
    for (SiegeStruct*& pSS : index) {
      if (pSS == nullptr) continue;
      SiegeStruct* const pIci = &annee[nPlace++];
      if (pSS == pIci) continue;
      SwapSeats(pSS, pIci);
      index[static_cast<std::size_t>(pSS->siege - SIEGE_MIN)] = pSS;
      pSS = pIci;
    }
  }
  const auto SeatOf = [&index](int nSiege) {
    return index[static_cast<std::size_t>(nSiege - SIEGE_MIN)];
  };
  if (nCourant >= SIEGE_MIN) cat.Courant = SeatOf(nCourant);
  if (nSiegeErr >= SIEGE_MIN) cat.pSiegeErr = SeatOf(nSiegeErr);
}

}  // namespace norl
