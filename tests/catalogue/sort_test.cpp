// Seats put in order of number for the reports, from the index of each year.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "catalogue/catalogue.h"

namespace norl {
namespace {

std::vector<int> Numbers(const CatalogueStruct& cat, int nIndexAnnee) {
  std::vector<int> numeros;
  for (const auto& pSS : cat.Annee[nIndexAnnee]) numeros.push_back(pSS->siege);
  return numeros;
}

TEST(Catalogue, SortSiegesPutsEachYearInOrderOfNumber) {
  CatalogueStruct cat;
  bool bCree = false;
  for (const int n : {12, -999, 9999, 0, -3, 5}) GetSiege(cat, 1, n, &bCree);
  GetSiege(cat, 3, 7, &bCree);
  GetSiege(cat, 3, 2, &bCree);
  const SiegeStruct* pDouze = GetSiege(cat, 1, 12, &bCree);
  for (int i = 0; i < NB_ANNEE; ++i) SortSieges(cat, i);
  EXPECT_EQ((std::vector<int>{-999, -3, 0, 5, 12, 9999}), Numbers(cat, 1));
  EXPECT_EQ((std::vector<int>{2, 7}), Numbers(cat, 3));
  EXPECT_TRUE(cat.Annee[0].empty());
  EXPECT_EQ(pDouze, cat.Annee[1][4].get());  // the seats themselves do not move
  EXPECT_EQ(pDouze, GetSiege(cat, 1, 12, &bCree));
  EXPECT_FALSE(bCree);
}

// A seat put in a table without the index is still sorted with the others.
TEST(Catalogue, SortSiegesWithoutTheIndex) {
  CatalogueStruct cat;
  bool bCree = false;
  GetSiege(cat, 2, 40, &bCree);
  GetSiege(cat, 2, 10, &bCree);
  cat.Annee[2].push_back(std::make_unique<SiegeStruct>());
  cat.Annee[2].back()->siege = 20;
  SortSieges(cat, 2);
  EXPECT_EQ((std::vector<int>{10, 20, 40}), Numbers(cat, 2));
}

}  // namespace
}  // namespace norl
