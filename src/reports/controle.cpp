// The control sheet: one row per seat, with four blank columns for the people who check
// the tape, 25 rows a page and a rule between rows.
#include "platform/cp437.h"
#include "reports/frame.h"
#include "reports/reports.h"

namespace norl {

namespace {

constexpr int LIGNES_PAR_PAGE = 25;

constexpr auto HAUT_3 =
    "├───────────┬───┬────────────────────┬────────────────────┬─────────────────┤\n"_cp437;
constexpr auto HAUT_4 =
    "|   Siège   |Ver|  Nombre de pages   | Pages à retraiter  |    ID bande     |\n"_cp437;
constexpr auto HAUT_5 =
    "├───────────┼───┼────────────────────┼────────────────────┼─────────────────┤\n"_cp437;
constexpr auto REGLE =
    "├───────────┼───┼────────────────────┼────────────────────┼─────────────────┤\n"_cp437;
constexpr auto BAS_1 =
    "└───────────┴───┴────────────────────┴────────────────────┴─────────────────┘\n"_cp437;
constexpr auto CASES_VIDES = "|   |                    |                    |                 ";

void HautDePageCtr(DosWriterStruct* pW, const std::string& szHaut) { WriteDos(pW, szHaut); }

void BasDePageCtr(DosWriterStruct* pW, int* pPageNb) {
  std::string sz(BAS_1.view());
  sz += FormatPageLine((*pPageNb)++);
  WriteDos(pW, sz);
}

}  // namespace

int PrintControle(CatalogueStruct& cat, const std::string& szFileName) {
  DosWriterStruct w;
  if (!OpenReport(cat, szFileName, &w)) return 0;
  int nPageNb = 1;  // the sheet's own page number, whatever the listing's reached
  int n = 0;
  // The page header, the same on every page.
  std::string szHaut = FormatBandeLines(cat);
  szHaut += HAUT_3.view();
  szHaut += HAUT_4.view();
  szHaut += HAUT_5.view();
  LigneRapportStruct ligne;
  for (int i = 0; i < NB_ANNEE; ++i) {
    for (const SiegeStruct& siege : cat.Annee[i]) {
      if (n % LIGNES_PAR_PAGE == 0)
        HautDePageCtr(&w, szHaut);
      else
        WriteDos(&w, REGLE.view());
      // "| %04d\\%04d " and the blank cells.
      ligne.n = 0;
      ligne.Put("| ");
      ligne.PutNumber(ANNEE_MIN + i, 4, true);
      ligne.Put("\\");
      ligne.PutNumber(siege.siege, 4, true);
      ligne.Put(" ");
      ligne.Put(CASES_VIDES);
      ligne.Put("|\n");
      WriteDos(&w, ligne.view());
      if (++n % LIGNES_PAR_PAGE == 0) BasDePageCtr(&w, &nPageNb);
    }
  }
  if (n % LIGNES_PAR_PAGE != 0) BasDePageCtr(&w, &nPageNb);
  return CloseReport(cat, &w);
}

}  // namespace norl
