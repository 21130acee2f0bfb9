// The seat listing: for every seat, its runs of present pages, its missing pages, its
// anomalies and its substitutions, 50 rows a page. Rows are counted over the whole file, so
// a seat's rows may run over a page boundary; only a seat's first row names it.
#include <algorithm>

#include "analysis/analysis.h"
#include "platform/cp437.h"
#include "reports/frame.h"
#include "reports/reports.h"

namespace norl {

namespace {

constexpr int LIGNES_PAR_PAGE = 50;

constexpr auto HAUT_3 =
    "├───────┬───────┬─────────────┬─────────────┬─────────────┬─────────────────┤\n"_cp437;
constexpr auto HAUT_4 =
    "| Année | Siège |  Présentes  | Manquantes  | Anomalies   | Substitutions   |\n"_cp437;
constexpr auto HAUT_5 =
    "├───────┼───────┼─────────────┼─────────────┼─────────────┼─────────────────┤\n"_cp437;
constexpr auto BAS_1 =
    "└───────┴───────┴─────────────┴─────────────┴─────────────┴─────────────────┘\n"_cp437;

constexpr auto CASE_PLAGE = "| %4d à %4d "_cp437;
constexpr auto CASE_PAGE = "| %4d        ";
constexpr auto CASE_VIDE = "|             ";
constexpr auto CASE_SUBST = "| %4d -> %s ";
constexpr auto CASE_SUBST_VIDE = "|                 ";

struct ListingStruct {
  DosWriterStruct* pW = nullptr;
  int PageNb = 1;  // the listing's own page number
  int n = 0;       // rows written so far in the file
  std::string szLigne;
};

void HautDePage(ListingStruct& l, const CatalogueStruct& cat) {
  std::string sz = FormatBandeLines(cat);
  sz += HAUT_3.view();
  sz += HAUT_4.view();
  sz += HAUT_5.view();
  WriteDos(l.pW, sz);
}

void BasDePage(ListingStruct& l) {
  std::string sz(BAS_1.view());
  sz += FormatPageLine(l.PageNb++);
  WriteDos(l.pW, sz);
}

// A cell for pages a to b - 1: a range, one page, or nothing.
void PrintRange(std::string* pSz, int a, int b) {
  if (a < b - 1)
    AppendFormat(pSz, CASE_PLAGE.c_str(), a, b - 1);
  else if (a == b - 1)
    AppendFormat(pSz, CASE_PAGE, a);
  else
    pSz->append(CASE_VIDE);
}

void PrintLine(std::string* pSz, const LineStruct& r) {
  PrintRange(pSz, r.minO, r.maxO);
  PrintRange(pSz, r.minN, r.maxN);
}

void SkipLine(std::string* pSz) {
  pSz->append(CASE_VIDE);
  pSz->append(CASE_VIDE);
}

void PrintAnom(std::string* pSz, const AnomStruct& r) { PrintRange(pSz, r.min, r.max); }

void SkipAnom(std::string* pSz) { pSz->append(CASE_VIDE); }

// Page 0 and numbers without a counter are not pages anyone can look for: an empty cell.
void PrintSubst(std::string* pSz, const SubstStruct& r) {
  if (r.page <= 0 || r.page >= MAX_PAGE)
    pSz->append(CASE_SUBST_VIDE);
  else
    AppendFormat(pSz, CASE_SUBST, r.page, r.fichier);
}

void SkipSubst(std::string* pSz) { pSz->append(CASE_SUBST_VIDE); }

void PrintSeatRows(ListingStruct& l, const CatalogueStruct& cat, int nAnnee, const SiegeStruct& s) {
  const std::size_t nRows = RowCount(s);
  for (std::size_t k = 0; k < nRows; ++k) {
    if (l.n % LIGNES_PAR_PAGE == 0) HautDePage(l, cat);
    std::string& sz = l.szLigne;
    sz.clear();
    if (k == 0)
      AppendFormat(&sz, "|  %04d |  %04d ", nAnnee, s.siege);
    else
      sz.append("|       |       ");
    if (k < s.pLine.size())
      PrintLine(&sz, s.pLine[k]);
    else
      SkipLine(&sz);
    if (k < s.pAnom.size())
      PrintAnom(&sz, s.pAnom[k]);
    else
      SkipAnom(&sz);
    if (k < s.pSubst.size())
      PrintSubst(&sz, s.pSubst[k]);
    else
      SkipSubst(&sz);
    sz.append("|\n");
    WriteDos(l.pW, sz);
    if (++l.n % LIGNES_PAR_PAGE == 0) BasDePage(l);
  }
}

}  // namespace

int PrintOutput(CatalogueStruct& cat, const std::string& szFileName) {
  DosWriterStruct w;
  if (!OpenReport(cat, szFileName, &w)) return 0;
  // All input is read: the break record still waiting, if any, is final.
  CloseBreak(cat);
  for (int i = 0; i < NB_ANNEE; ++i) SortSieges(cat, i);
  ListingStruct l;
  l.pW = &w;
  for (int i = 0; i < NB_ANNEE; ++i) {
    for (const auto& pSS : cat.Annee[i]) {
      // Each seat is analysed right before its rows, so the rows of the seats before it are
      // already written should memory run out on this one.
      DoSubst(cat, pSS.get());
      if (!pSS->pSubst.empty()) SortSubst(pSS.get());
      DoLine(cat, pSS.get());
      DoAnom(cat, pSS.get());
      PrintSeatRows(l, cat, ANNEE_MIN + i, *pSS);
    }
  }
  if (l.n % LIGNES_PAR_PAGE != 0) BasDePage(l);
  return CloseReport(cat, &w);
}

}  // namespace norl
