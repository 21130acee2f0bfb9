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

// The cells of a row, piece by piece around their numbers:
//   "|  %04d |  %04d " year and seat, on a seat's first row
//   "| %4d à %4d "     a range, "| %4d        " one page, "|             " nothing
//   "| %4d -> %s "     a substitution, "|                 " none
constexpr auto CASE_SIEGE_SUITE = "|       |       ";
constexpr auto CASE_VIDE = "|             ";
constexpr auto CASE_SUBST_VIDE = "|                 ";
constexpr auto PLAGE_A = " à "_cp437;

struct ListingStruct {
  DosWriterStruct* pW = nullptr;
  std::string szHaut;  // the page header, the same on every page
  int PageNb = 1;      // the listing's own page number
  int n = 0;           // rows written so far in the file
  LigneRapportStruct ligne;
};

void HautDePage(ListingStruct& l) { WriteDos(l.pW, l.szHaut); }

void BasDePage(ListingStruct& l) {
  std::string sz(BAS_1.view());
  sz += FormatPageLine(l.PageNb++);
  WriteDos(l.pW, sz);
}

// A cell for pages a to b - 1: a range, one page, or nothing.
void PrintRange(LigneRapportStruct* pL, int a, int b) {
  if (a < b - 1) {
    pL->Put("| ");
    pL->PutNumber(a, 4);
    pL->Put(PLAGE_A.view());
    pL->PutNumber(b - 1, 4);
    pL->Put(" ");
  } else if (a == b - 1) {
    pL->Put("| ");
    pL->PutNumber(a, 4);
    pL->Put("        ");
  } else {
    pL->Put(CASE_VIDE);
  }
}

void PrintLine(LigneRapportStruct* pL, const LineStruct& r) {
  PrintRange(pL, r.minO, r.maxO);
  PrintRange(pL, r.minN, r.maxN);
}

void SkipLine(LigneRapportStruct* pL) {
  pL->Put(CASE_VIDE);
  pL->Put(CASE_VIDE);
}

void PrintAnom(LigneRapportStruct* pL, const AnomStruct& r) { PrintRange(pL, r.min, r.max); }

void SkipAnom(LigneRapportStruct* pL) { pL->Put(CASE_VIDE); }

// Page 0 and numbers without a counter are not pages anyone can look for: an empty cell.
void PrintSubst(LigneRapportStruct* pL, const SubstStruct& r) {
  if (r.page <= 0 || r.page >= MAX_PAGE) {
    pL->Put(CASE_SUBST_VIDE);
    return;
  }
  pL->Put("| ");
  pL->PutNumber(r.page, 4);
  pL->Put(" -> ");
  pL->Put(FileTextOf(r.fichier));
  pL->Put(" ");
}

void SkipSubst(LigneRapportStruct* pL) { pL->Put(CASE_SUBST_VIDE); }

void PrintSeatRows(ListingStruct& l, int nAnnee, const SiegeStruct& s) {
  const std::size_t nRows = RowCount(s);
  for (std::size_t k = 0; k < nRows; ++k) {
    if (l.n % LIGNES_PAR_PAGE == 0) HautDePage(l);
    LigneRapportStruct& ligne = l.ligne;
    ligne.n = 0;
    if (k == 0) {
      ligne.Put("|  ");
      ligne.PutNumber(nAnnee, 4, true);
      ligne.Put(" |  ");
      ligne.PutNumber(s.siege, 4, true);
      ligne.Put(" ");
    } else {
      ligne.Put(CASE_SIEGE_SUITE);
    }
    if (k < s.pLine.size())
      PrintLine(&ligne, s.pLine[k]);
    else
      SkipLine(&ligne);
    if (k < s.pAnom.size())
      PrintAnom(&ligne, s.pAnom[k]);
    else
      SkipAnom(&ligne);
    if (k < s.pSubst.size())
      PrintSubst(&ligne, s.pSubst[k]);
    else
      SkipSubst(&ligne);
    ligne.Put("|\n");
    WriteDos(l.pW, ligne.view());
    if (++l.n % LIGNES_PAR_PAGE == 0) BasDePage(l);
  }
}

}  // namespace

int PrintOutput(CatalogueStruct& cat, const std::string& szFileName) {
  DosWriterStruct w;
  if (!OpenReport(cat, szFileName, &w)) return 0;
  // A catalogue analysed already keeps its records: analysing again would count every
  // substitution twice.
  const bool bAnalyser = !cat.bAnalyse;
  if (bAnalyser)
    for (int i = 0; i < NB_ANNEE; ++i) SortSieges(cat, i);
  ListingStruct l;
  l.pW = &w;
  l.szHaut = FormatBandeLines(cat);
  l.szHaut += HAUT_3.view();
  l.szHaut += HAUT_4.view();
  l.szHaut += HAUT_5.view();
  for (int i = 0; i < NB_ANNEE; ++i) {
    for (SiegeStruct& siege : cat.Annee[i]) {
      // Each seat is analysed right before its rows, so the rows of the seats before it are
      // already written should memory run out on this one.
      if (bAnalyser) AnalyseSiege(cat, &siege);
      PrintSeatRows(l, ANNEE_MIN + i, siege);
    }
  }
  cat.bAnalyse = true;
  if (l.n % LIGNES_PAR_PAGE != 0) BasDePage(l);
  return CloseReport(cat, &w);
}

}  // namespace norl
