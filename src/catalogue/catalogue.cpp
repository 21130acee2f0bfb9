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
    Fatal(cat.Run.Console, MSG_ALLOCATION.view(), 3);
  }
}

void IncPageRun(SiegeStruct* pSS, int nPremiere, int nDerniere) {
  assert(0 <= nPremiere && nPremiere <= nDerniere && nDerniere < MAX_PAGE);
  if constexpr (std::endian::native != std::endian::little) {
    for (int n = nPremiere; n <= nDerniere; ++n) IncPageCount(pSS, n);
    return;
  }
  constexpr std::uint64_t BAS = 0x5555555555555555u;  // the low bit of every counter
  for (int nMot = nPremiere / 32; nMot <= nDerniere / 32; ++nMot) {
    // The word of pages 32 nMot to 32 nMot + 31, cut short at the end of the counters.
    const std::size_t nOctet = static_cast<std::size_t>(nMot) * 8;
    const std::size_t nOctets = std::min<std::size_t>(8, TAILLE_PAGES - nOctet);
    std::uint64_t x = 0;
    std::memcpy(&x, pSS->pages + nOctet, nOctets);
    // The bits of the counters of the run in this word.
    const int nDe = std::max(nPremiere, 32 * nMot) - 32 * nMot;
    const int nA = std::min(nDerniere, 32 * nMot + 31) - 32 * nMot;
    const std::uint64_t nHaut =
        nA == 31 ? ~std::uint64_t{0} : (std::uint64_t{1} << (2 * nA + 2)) - 1;
    const std::uint64_t mRun = nHaut & ~((std::uint64_t{1} << (2 * nDe)) - 1);
    // Each counter as its low and high bit: 0 becomes 1, 1 becomes 2, 2 and 3 become 3.
    const std::uint64_t nBas = x & BAS, nHauts = (x >> 1) & BAS;
    const std::uint64_t nBasPlus = (~nBas | (nBas & nHauts)) & BAS;
    const std::uint64_t nHautsPlus = nHauts | nBas;
    x = (x & ~mRun) | ((nBasPlus | (nHautsPlus << 1)) & mRun);
    std::memcpy(pSS->pages + nOctet, &x, nOctets);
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
  std::vector<SiegeStruct*>& index = cat.Index[nIndexAnnee];
  // Courant and the waiting record's seat are kept by number while the seats move.
  const auto NumberOf = [&index](const SiegeStruct* pSS) {
    const bool bIci = pSS != nullptr && !index.empty() &&
                      index[static_cast<std::size_t>(pSS->siege - SIEGE_MIN)] == pSS;
    return bIci ? pSS->siege : SIEGE_MIN - 1;
  };
  const int nCourant = NumberOf(cat.Courant);
  const int nSiegeErr = NumberOf(cat.pSiegeErr);
  // GetSiege puts every seat both in the table and in the index, so the index holds the
  // whole order.
  assert(static_cast<std::size_t>(std::count_if(
             index.begin(), index.end(), [](const SiegeStruct* p) { return p != nullptr; })) ==
         annee.size());
  // Place k takes the k-th seat in order of number, which now lies at place source[k].
  // Following each cycle of that permutation moves every seat once.
  std::uint16_t source[SIEGE_MAX - SIEGE_MIN + 1];
  std::size_t k = 0;
  for (const SiegeStruct* pSS : index)
    if (pSS != nullptr) source[k++] = static_cast<std::uint16_t>(pSS - annee.data());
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
  for (SiegeStruct& s : annee) index[static_cast<std::size_t>(s.siege - SIEGE_MIN)] = &s;
  assert(std::is_sorted(annee.begin(), annee.end(), [](const SiegeStruct& a, const SiegeStruct& b) {
    return fSortSiege(a, b) < 0;
  }));
  const auto SeatOf = [&index](int nSiege) {
    return index[static_cast<std::size_t>(nSiege - SIEGE_MIN)];
  };
  if (nCourant >= SIEGE_MIN) cat.Courant = SeatOf(nCourant);
  if (nSiegeErr >= SIEGE_MIN) cat.pSiegeErr = SeatOf(nSiegeErr);
}

}  // namespace norl
