// Seats of the catalogue: creation, lookup by number and order.
#include "catalogue/catalogue.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

namespace norl {

SiegeStruct* GetSiege(CatalogueStruct& cat, int nIndexAnnee, int nSiege, bool* pCree) {
  std::vector<std::uint16_t>& index = cat.Index[nIndexAnnee];
  try {
    if (index.empty()) index.resize(SIEGE_MAX - SIEGE_MIN + 1, 0);
    std::uint16_t& nTrouve = index[static_cast<std::size_t>(nSiege - SIEGE_MIN)];
    std::vector<SiegeStruct>& annee = cat.Annee[nIndexAnnee];
    *pCree = nTrouve == 0;
    if (nTrouve != 0) return &annee[nTrouve - 1];
    // Room for every number at once: the seats must stay where they are, since the
    // continuity state points at them.
    if (annee.capacity() == 0) annee.reserve(SIEGE_MAX - SIEGE_MIN + 1);
    assert(annee.size() < annee.capacity());
    annee.emplace_back();
    annee.back().siege = nSiege;
    nTrouve = static_cast<std::uint16_t>(annee.size());
    return &annee.back();
  } catch (const std::bad_alloc&) {
    Fatal(cat.Run.Console, MSG_ALLOCATION.view(), 3);
  }
}

void KeepBreak(CatalogueStruct& cat, SiegeStruct* pSS, const ErrStruct& e) {
  if (cat.Run.OnBreak) cat.Run.OnBreak(*pSS, e);
  if (!IsSubstitution(e)) return;
  // The page expected between the neighbours: (next + prev) / 2, which the test above makes
  // prev + 1.
  SubstStruct s{};
  s.page = static_cast<std::int16_t>((e.next + e.prev) / 2);
  s.fichierBase = e.page;
  s.fichierExt = e.pageExt;
  std::memcpy(s.fichier, e.fichier, sizeof s.fichier);
  AppendRecord(cat.Run.Console, &pSS->pCandidat, s, MSG_MEMOIRE.view());
}

int fSortSiege(const SiegeStruct& a, const SiegeStruct& b) {
  if (a.siege < b.siege) return -1;
  return a.siege > b.siege ? 1 : 0;
}

namespace {

// Moves everything seat *pDe holds into *pVers: the counters by memcpy (a member-wise move
// would copy them one byte at a time), the lists by their pointers.
void MoveSeat(SiegeStruct* pVers, SiegeStruct* pDe) {
  pVers->siege = pDe->siege;
  std::memcpy(pVers->pages, pDe->pages, TAILLE_PAGES);
  pVers->pCandidat = std::move(pDe->pCandidat);
  pVers->pSubst = std::move(pDe->pSubst);
  pVers->pLine = std::move(pDe->pLine);
  pVers->pAnom = std::move(pDe->pAnom);
}

}  // namespace

void SortSieges(CatalogueStruct& cat, int nIndexAnnee) {
  std::vector<SiegeStruct>& annee = cat.Annee[nIndexAnnee];
  std::vector<std::uint16_t>& index = cat.Index[nIndexAnnee];
  // Courant and the waiting record's seat are kept by number while the seats move.
  const auto NumberOf = [&](const SiegeStruct* pSS) {
    const bool bIci = pSS != nullptr && FindSiege(cat, nIndexAnnee, pSS->siege) == pSS;
    return bIci ? pSS->siege : SIEGE_MIN - 1;
  };
  const int nCourant = NumberOf(cat.Courant);
  const int nSiegeErr = NumberOf(cat.pSiegeErr);
  // GetSiege puts every seat both in the table and in the index, so the index holds the
  // whole order.
  assert(static_cast<std::size_t>(std::count_if(
             index.begin(), index.end(), [](std::uint16_t n) { return n != 0; })) == annee.size());
  // Place k takes the k-th seat in order of number, which now lies at place source[k].
  // Following each cycle of that permutation moves every seat once.
  std::uint16_t source[SIEGE_MAX - SIEGE_MIN + 1];
  std::size_t k = 0;
  for (const std::uint16_t n : index)
    if (n != 0) source[k++] = static_cast<std::uint16_t>(n - 1);
  std::vector<bool> bEnPlace(annee.size(), false);
  for (std::size_t nDebut = 0; nDebut < annee.size(); ++nDebut) {
    if (bEnPlace[nDebut] || source[nDebut] == nDebut) continue;
    SiegeStruct attente;
    MoveSeat(&attente, &annee[nDebut]);
    std::size_t j = nDebut;
    for (;;) {
      bEnPlace[j] = true;
      const std::size_t nDe = source[j];
      if (nDe == nDebut) {
        MoveSeat(&annee[j], &attente);
        break;
      }
      MoveSeat(&annee[j], &annee[nDe]);
      j = nDe;
    }
  }
  for (std::size_t i = 0; i < annee.size(); ++i)
    index[static_cast<std::size_t>(annee[i].siege - SIEGE_MIN)] = static_cast<std::uint16_t>(i + 1);
  assert(std::is_sorted(annee.begin(), annee.end(), [](const SiegeStruct& a, const SiegeStruct& b) {
    return fSortSiege(a, b) < 0;
  }));
  if (nCourant >= SIEGE_MIN) cat.Courant = FindSiege(cat, nIndexAnnee, nCourant);
  if (nSiegeErr >= SIEGE_MIN) cat.pSiegeErr = FindSiege(cat, nIndexAnnee, nSiegeErr);
}

}  // namespace norl
