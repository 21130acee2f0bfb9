// The control sheet: one row per seat, with four blank columns for the people who check
// the tape, 25 rows a page and a rule between rows.
#include "platform/cp437.h"
#include "reports/frame.h"
#include "reports/reports.h"

namespace norl {

namespace {

constexpr int RANGS_PAR_PAGE_CONTROLE = 25;

// Below the tape lines of every page: the column titles between two rules.
constexpr auto COLONNES =
    "├───────────┬───┬────────────────────┬────────────────────┬─────────────────┤\n"
    "|   Siège   |Ver|  Nombre de pages   | Pages à retraiter  |    ID bande     |\n"
    "├───────────┼───┼────────────────────┼────────────────────┼─────────────────┤\n"_cp437;
constexpr auto REGLE_ENTRE_RANGS =
    "├───────────┼───┼────────────────────┼────────────────────┼─────────────────┤\n"_cp437;
constexpr auto REGLE_BAS =
    "└───────────┴───┴────────────────────┴────────────────────┴─────────────────┘\n"_cp437;
// The seat as YYYY\SSSS, then the four cells left blank for the check by hand.
constexpr auto RANG =
    "| %04d\\%04d |   |                    |                    |                 |\n"_fmt;

void HautDePageCtr(PageStruct& page) { WriteDos(page.pW, page.szHaut); }

void BasDePageCtr(PageStruct& page) { ClosePage(&page, REGLE_BAS.view()); }

}  // namespace

int PrintControle(CatalogueStruct& cat, const std::string& szFileName) {
  DosWriterStruct w;
  if (!OpenReport(cat, szFileName, &w)) return 0;
  PageStruct page = OpenPage(&w, cat, COLONNES.view());
  LigneRapportStruct ligne;
  for (int i = 0; i < NB_ANNEE; ++i) {
    for (const SiegeStruct& siege : cat.Annee[i]) {
      if (page.nRangs == 0)
        HautDePageCtr(page);
      else
        WriteDos(&w, REGLE_ENTRE_RANGS.view());
      ligne.n = 0;
      ligne.Put<RANG>(ANNEE_MIN + i, siege.siege);
      WriteDos(&w, ligne.view());
      if (++page.nRangs == RANGS_PAR_PAGE_CONTROLE) BasDePageCtr(page);
    }
  }
  if (page.nRangs != 0) BasDePageCtr(page);
  return CloseReport(cat, &w);
}

}  // namespace norl
