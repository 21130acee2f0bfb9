// The tape catalogue: the 2-bit page counters and the seats of each year.
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace norl {
namespace {

// Every counter but page n is still 0.
void ExpectOthersZero(const SiegeStruct& s, int n) {
  for (int p = 0; p < MAX_PAGE; ++p) {
    if (p == n) continue;
    ASSERT_EQ(0, PageCount(&s, p)) << "page " << p;
  }
}

TEST(Catalogue, PageCounters) {
  struct Cas {
    int nInc, nDec, nAttendu;
  };
  const Cas cas[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 3}, {9, 0, 3},
                     {0, 1, 0}, {1, 1, 0}, {3, 1, 2}, {4, 1, 2}, {4, 3, 0}, {2, 5, 0}};
  const int pages[] = {0, 1, 2, 3, 4, 7, 1001, 2096, 2097, 2098, 2099};
  for (const Cas& c : cas) {
    for (const int n : pages) {
      SCOPED_TRACE(testing::Message() << c.nInc << " up, " << c.nDec << " down, page " << n);
      SiegeStruct s{};
      for (int i = 0; i < c.nInc; ++i) IncPageCount(&s, n);
      for (int i = 0; i < c.nDec; ++i) DecPageCount(&s, n);
      EXPECT_EQ(c.nAttendu, PageCount(&s, n));
      ExpectOthersZero(s, n);
    }
  }
}

// Page 4k + j lives in byte k, in bits 2j and 2j + 1.
TEST(Catalogue, PageCounterBitLayout) {
  for (int j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    SiegeStruct s{};
    IncPageCount(&s, 40 + j);
    EXPECT_EQ(1 << (2 * j), s.pages[10]);
    IncPageCount(&s, 40 + j);
    IncPageCount(&s, 40 + j);
    EXPECT_EQ(3 << (2 * j), s.pages[10]);
    EXPECT_EQ(0, s.pages[9]);
    EXPECT_EQ(0, s.pages[11]);
  }
  SiegeStruct s{};
  IncPageCount(&s, 2099);
  EXPECT_EQ(0x40, s.pages[524]);
}

// The four counters of one byte at 0, 1, 2 and 3: each one moves, saturates, and leaves the
// three others as they were.
TEST(Catalogue, CountersSharingAByteNeverMoveEachOther) {
  SiegeStruct s{};
  const int nDepart[4] = {3, 0, 2, 1};  // pages 8, 9, 10, 11
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < nDepart[j]; ++i) IncPageCount(&s, 8 + j);
  ASSERT_EQ(0x63, s.pages[2]);

  DecPageCount(&s, 9);  // already 0
  EXPECT_EQ(0x63, s.pages[2]);
  IncPageCount(&s, 8);  // already 3
  EXPECT_EQ(0x63, s.pages[2]);
  IncPageCount(&s, 11);
  EXPECT_EQ(0xa3, s.pages[2]);
  DecPageCount(&s, 10);
  EXPECT_EQ(0x93, s.pages[2]);
  DecPageCount(&s, 8);
  EXPECT_EQ(0x92, s.pages[2]);
  IncPageCount(&s, 11);  // 3 now
  IncPageCount(&s, 11);  // stays at 3
  EXPECT_EQ(0xd2, s.pages[2]);
  const int nFin[4] = {2, 0, 1, 3};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(nFin[j], PageCount(&s, 8 + j));
  EXPECT_EQ(0, s.pages[1]);
  EXPECT_EQ(0, s.pages[3]);
}

TEST(Catalogue, GetSiegeCreatesThenFinds) {
  const RunOptionsStruct run;
  CatalogueStruct cat(run);
  bool bCree = false;
  SiegeStruct* pA = GetSiege(cat, 1, 42, &bCree);
  ASSERT_NE(nullptr, pA);
  EXPECT_TRUE(bCree);
  EXPECT_EQ(42, pA->siege);
  EXPECT_TRUE(pA->pCandidat.empty());
  EXPECT_TRUE(pA->pSubst.empty());
  EXPECT_TRUE(pA->pLine.empty());
  EXPECT_TRUE(pA->pAnom.empty());
  for (int p = 0; p < MAX_PAGE; ++p) ASSERT_EQ(0, PageCount(pA, p));

  IncPageCount(pA, 5);
  EXPECT_EQ(pA, GetSiege(cat, 1, 42, &bCree));
  EXPECT_FALSE(bCree);
  EXPECT_EQ(1, PageCount(pA, 5));
  ASSERT_EQ(1u, cat.Annee[1].size());
  EXPECT_EQ(pA, &cat.Annee[1][0]);
  // The years that never had a seat stay empty.
  EXPECT_TRUE(cat.Annee[0].empty());
  EXPECT_TRUE(cat.Annee[2].empty());
  EXPECT_TRUE(cat.Annee[3].empty());
}

TEST(Catalogue, SameSeatNumberInTwoYearsIsTwoSeats) {
  const RunOptionsStruct run;
  CatalogueStruct cat(run);
  bool bCree = false;
  SiegeStruct* p87 = GetSiege(cat, 0, 7, &bCree);
  EXPECT_TRUE(bCree);
  SiegeStruct* p90 = GetSiege(cat, 3, 7, &bCree);
  EXPECT_TRUE(bCree);
  EXPECT_NE(p87, p90);
  EXPECT_EQ(p87, GetSiege(cat, 0, 7, &bCree));
  EXPECT_FALSE(bCree);
  EXPECT_EQ(p90, GetSiege(cat, 3, 7, &bCree));
  EXPECT_FALSE(bCree);
  EXPECT_EQ(1u, cat.Annee[0].size());
  EXPECT_EQ(1u, cat.Annee[3].size());
}

// Every seat number a four-character field can hold, met in a scrambled order: each is
// created once, found again afterwards, and the year keeps the order of first sight.
TEST(Catalogue, GetSiegeOverEveryNumberKeepsFirstSightOrder) {
  std::vector<int> numeros(SIEGE_MAX - SIEGE_MIN + 1);
  std::iota(numeros.begin(), numeros.end(), SIEGE_MIN);
  for (std::size_t i = 0; i < numeros.size(); ++i)
    std::swap(numeros[i], numeros[(i * 7919) % numeros.size()]);

  const RunOptionsStruct run;

  CatalogueStruct cat(run);
  std::vector<SiegeStruct*> sieges;
  bool bCree = false;
  for (const int n : numeros) {
    sieges.push_back(GetSiege(cat, 2, n, &bCree));
    ASSERT_TRUE(bCree) << n;
  }
  ASSERT_EQ(numeros.size(), cat.Annee[2].size());
  for (std::size_t i = 0; i < numeros.size(); ++i) {
    ASSERT_EQ(numeros[i], cat.Annee[2][i].siege);
    ASSERT_EQ(sieges[i], &cat.Annee[2][i]);
  }
  for (std::size_t i = numeros.size(); i-- > 0;) {
    ASSERT_EQ(sieges[i], GetSiege(cat, 2, numeros[i], &bCree));
    ASSERT_FALSE(bCree);
  }
  EXPECT_EQ(numeros.size(), cat.Annee[2].size());
  EXPECT_TRUE(cat.Annee[1].empty());
}

TEST(Catalogue, SortOrderBySeatNumber) {
  SiegeStruct a{}, b{};
  a.siege = -3;
  b.siege = 12;
  EXPECT_EQ(-1, fSortSiege(a, b));
  EXPECT_EQ(1, fSortSiege(b, a));
  EXPECT_EQ(0, fSortSiege(a, a));
}

}  // namespace
}  // namespace norl
