// Seats put in order of number for the reports, from the index of each year.
#include <gtest/gtest.h>

#include <vector>

#include "catalogue/catalogue.h"

namespace norl {
namespace {

std::vector<int> Numbers(const CatalogueStruct& cat, int nIndexAnnee) {
  std::vector<int> numeros;
  for (const SiegeStruct& s : cat.Annee[nIndexAnnee]) numeros.push_back(s.siege);
  return numeros;
}

// The seats move into the order of their numbers with everything recorded for them, and the
// index, the current seat and the waiting record's seat follow them.
TEST(Catalogue, SortSiegesPutsEachYearInOrderOfNumber) {
  const RunOptionsStruct run;
  CatalogueStruct cat(run);
  bool bCree = false;
  const int numeros[] = {12, -999, 9999, 0, -3, 5};
  for (const int n : numeros) IncPageCount(GetSiege(cat, 1, n, &bCree), (n + 1000) % MAX_PAGE);
  GetSiege(cat, 3, 7, &bCree);
  GetSiege(cat, 3, 2, &bCree);
  cat.Courant = GetSiege(cat, 1, 0, &bCree);
  cat.pSiegeErr = GetSiege(cat, 3, 7, &bCree);
  for (int i = 0; i < NB_ANNEE; ++i) SortSieges(cat, i);
  EXPECT_EQ((std::vector<int>{-999, -3, 0, 5, 12, 9999}), Numbers(cat, 1));
  EXPECT_EQ((std::vector<int>{2, 7}), Numbers(cat, 3));
  EXPECT_TRUE(cat.Annee[0].empty());
  for (const int n : numeros) {
    SCOPED_TRACE(n);
    const SiegeStruct* pSS = GetSiege(cat, 1, n, &bCree);
    EXPECT_FALSE(bCree);
    EXPECT_EQ(n, pSS->siege);
    for (int p = 0; p < MAX_PAGE; ++p)
      ASSERT_EQ(p == (n + 1000) % MAX_PAGE ? 1 : 0, PageCount(pSS, p));
  }
  EXPECT_EQ(&cat.Annee[1][4], GetSiege(cat, 1, 12, &bCree));
  EXPECT_EQ(&cat.Annee[1][2], cat.Courant);
  EXPECT_EQ(&cat.Annee[3][1], cat.pSiegeErr);
}

}  // namespace
}  // namespace norl
