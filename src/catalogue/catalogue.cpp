// Seats of the catalogue: creation, lookup by number and order.
#include "catalogue/catalogue.h"

#include <new>

#include "platform/cp437.h"

namespace norl {

namespace {

constexpr auto MSG_ALLOCATION = "Erreur d'allocation mémoire (1)\n"_cp437;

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

int fSortSiege(const SiegeStruct& a, const SiegeStruct& b) {
  if (a.siege < b.siege) return -1;
  return a.siege > b.siege ? 1 : 0;
}

}  // namespace norl
