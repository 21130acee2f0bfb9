// What the reports share: the line a report row is built in, the rules of their cells (a
// range of pages, a substitution), the walk over a seat's rows, and the page of the two
// paginated reports with its header and footer lines.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "files/doswrite.h"
#include "text/format.h"

namespace norl {

// Room for one line of any report: the longest, a listing row, is 79 bytes, and every piece
// the writers put is bounded (numbers of at most 11 characters, the tape's texts of at most
// 15).
constexpr std::size_t LIGNE_RAPPORT_MAX = 256;

// A report line built in place, piece after piece: the writers print hundreds of thousands
// of rows, and their cells go in as the formats, read when the program was built, lay them.
struct LigneRapportStruct {
  char sz[LIGNE_RAPPORT_MAX];
  std::size_t n = 0;

  void PutText(std::string_view szTexte) {
    assert(n + szTexte.size() <= LIGNE_RAPPORT_MAX);
    std::memcpy(sz + n, szTexte.data(), szTexte.size());
    n += szTexte.size();
  }
  void PutNumber(long nValeur, const ConversionStruct& conv) {
    assert(n + std::max<std::size_t>(conv.nLargeur, 11) <= LIGNE_RAPPORT_MAX);
    n += WriteNumber(sz + n, nValeur, conv);
  }
  // Appends the format F (a `_fmt` literal) with its values.
  template <auto F, typename... Args>
  void Put(const Args&... args) {
    PutFormat<F>(this, args...);
  }
  std::string_view view() const { return {sz, n}; }
};

// How one report writes its cells: for a range of pages a to b - 1, PLAGE with a and b - 1
// when it holds two pages or more, PAGE with a for one, VIDE for none; SUBST with the page
// and the file text for a substitution it shows, SUBST_VIDE otherwise. A record a row does
// not have gives the empty cells. Each report is a type with these five formats as static
// constexpr members.
template <typename Cellules, typename Sink>
void PutRange(Sink* pSink, int a, int b) {
  if (a < b - 1)
    PutFormat<Cellules::PLAGE>(pSink, a, b - 1);
  else if (a == b - 1)
    PutFormat<Cellules::PAGE>(pSink, a);
  else
    PutFormat<Cellules::VIDE>(pSink);
}

// True when the reports show the substitution record: its page is one that can be looked
// for, 1 to MAX_PAGE - 1. Page 0 and numbers without a counter give an empty cell.
inline bool ShowsSubst(const SubstStruct& r) { return r.page > 0 && r.page < MAX_PAGE; }

// What a seat's rows show that needs work: each flag set when a row of the listing shows it.
// The page map marks such seats, and its summary and a collection's count them: one rule for
// all.
struct BesoinStruct {
  bool bManquantes = false;     // a Manquantes cell
  bool bAnomalies = false;      // an anomaly record, page 0 included
  bool bSubstitutions = false;  // a substitution the reports show
  long nPagesManquantes = 0;    // the pages of all its Manquantes cells
  bool ARevoir() const { return bManquantes || bAnomalies || bSubstitutions; }
};

inline BesoinStruct ReadBesoin(const SiegeStruct& s) {
  BesoinStruct b;
  for (const LineStruct& r : s.pLine) {
    if (r.minN >= r.maxN) continue;
    b.bManquantes = true;
    b.nPagesManquantes += r.maxN - r.minN;
  }
  b.bAnomalies = !s.pAnom.empty();
  b.bSubstitutions = std::any_of(s.pSubst.begin(), s.pSubst.end(), ShowsSubst);
  return b;
}

// Row k of a seat: its k-th run record, anomaly record and substitution record side by side,
// each null where that list is shorter.
struct RangStruct {
  std::size_t k;
  const LineStruct* pLine;
  const AnomStruct* pAnom;
  const SubstStruct* pSubst;
};

// The number of rows of a seat: as many as its longest list.
inline std::size_t RowCount(const SiegeStruct& s) {
  return std::max({s.pLine.size(), s.pAnom.size(), s.pSubst.size()});
}

// Hands each row of the seat to fRang(const RangStruct&), first to last. The listing, the
// export and the page map all walk a seat's rows this way, so row k is the same in each.
template <typename FRang>
void ForEachRow(const SiegeStruct& s, FRang&& fRang) {
  const std::size_t nRangs = RowCount(s);
  for (std::size_t k = 0; k < nRangs; ++k)
    fRang(RangStruct{k, k < s.pLine.size() ? &s.pLine[k] : nullptr,
                     k < s.pAnom.size() ? &s.pAnom[k] : nullptr,
                     k < s.pSubst.size() ? &s.pSubst[k] : nullptr});
}

// The cells of a row's records, as the report Cellules writes them: present and missing
// runs, anomaly, substitution.
template <typename Cellules, typename Sink>
void PutRecordCells(Sink* pSink, const RangStruct& r) {
  if (r.pLine != nullptr) {
    PutRange<Cellules>(pSink, r.pLine->minO, r.pLine->maxO);
    PutRange<Cellules>(pSink, r.pLine->minN, r.pLine->maxN);
  } else {
    PutFormat<Cellules::VIDE>(pSink);
    PutFormat<Cellules::VIDE>(pSink);
  }
  if (r.pAnom != nullptr)
    PutRange<Cellules>(pSink, r.pAnom->min, r.pAnom->max);
  else
    PutFormat<Cellules::VIDE>(pSink);
  if (r.pSubst != nullptr && ShowsSubst(*r.pSubst))
    PutFormat<Cellules::SUBST>(pSink, r.pSubst->page, Cellules::Text(r.pSubst->fichier));
  else
    PutFormat<Cellules::SUBST_VIDE>(pSink);
}

// How a paginated report lays its pages: the rows a page holds, the header below the tape
// lines (rules and column titles), the rule between two rows of a page (none when empty),
// and the bottom rule above the page number.
struct MiseEnPageStruct {
  int nRangsParPage;
  std::string_view szColonnes;
  std::string_view szEntreRangs;
  std::string_view szRegleBas;
};

// A paginated report being written: its writer and layout, the number its next footer shows
// (each report numbers its own pages from 1), the rows on the page in progress, and the page
// header, the same on every page, made once.
struct PageStruct {
  DosWriterStruct* pW = nullptr;
  MiseEnPageStruct mise;
  int PageNb = 1;
  int nRangs = 0;
  std::string szHaut;
};

// Starts the pages of a report laid out as mise says, for the tape of cat.
PageStruct OpenPage(DosWriterStruct* pW, const CatalogueStruct& cat, const MiseEnPageStruct& mise);

// Writes one row: a page's first row comes after the page header, any other after the rule
// between rows; a row that fills the page is followed by its footer.
void PrintPageRow(PageStruct* pPage, std::string_view szRang);

// Ends the report: a page that holds rows gets its footer. A report without rows has no page.
void ClosePages(PageStruct* pPage);

}  // namespace norl
