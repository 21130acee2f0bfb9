// Seats of the catalogue: creation, lookup by number and order.
#include "catalogue/catalogue.h"

#include <algorithm>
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
    auto& annee = cat.Annee[nIndexAnnee];
    annee.push_back(std::make_unique<SiegeStruct>());
    annee.back()->siege = nSiege;
    pTrouve = annee.back().get();
    return pTrouve;
  } catch (const std::bad_alloc&) {
    Fatal(cat.Console, MSG_ALLOCATION.view(), 3);
  }
}

void CloseBreak(CatalogueStruct& cat) {
  SiegeStruct* const pSS = cat.pSiegeErr;
  if (pSS == nullptr) return;
  cat.pSiegeErr = nullptr;
  const ErrStruct& e = cat.ErrCourant;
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

void SortSieges(CatalogueStruct& cat, int nIndexAnnee) {
  auto& annee = cat.Annee[nIndexAnnee];
  const std::vector<SiegeStruct*>& index = cat.Index[nIndexAnnee];
  const auto nIndexes = static_cast<std::size_t>(
      std::count_if(index.begin(), index.end(), [](const SiegeStruct* p) { return p != nullptr; }));
  if (nIndexes != annee.size()) {
    // Seats the index does not know of (none that GetSiege made): compare them all.
    std::sort(annee.begin(), annee.end(),
              [](const auto& a, const auto& b) { return fSortSiege(*a, *b) < 0; });
    return;
  }
  // Every seat moves to its place in the index's order; the table keeps its size, so nothing
  // is allocated on the way.
  for (auto& pSS : annee) static_cast<void>(pSS.release());
  std::size_t k = 0;
  for (SiegeStruct* pSS : index)
    if (pSS != nullptr) annee[k++].reset(pSS);
}

}  // namespace norl
