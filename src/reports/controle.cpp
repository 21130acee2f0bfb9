// The control sheet: one row per seat, with four blank columns for the people who check
// the tape, 25 rows a page and a rule between rows.
#include "reports/frame.h"
#include "reports/reports.h"
#include "text/cp437.h"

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

constexpr MiseEnPageStruct MISE_EN_PAGE = {RANGS_PAR_PAGE_CONTROLE, COLONNES.view(),
                                           REGLE_ENTRE_RANGS.view(), REGLE_BAS.view()};

}  // namespace

int PrintControle(CatalogueStruct& cat, const std::string& szFileName) {
  DosWriterStruct w;
  if (!OpenReport(cat, szFileName, &w)) return 0;
  PageStruct page = OpenPage(&w, cat, MISE_EN_PAGE);
  LigneRapportStruct ligne;
  ForEachSiege(cat, [&](int nAnnee, const SiegeStruct& siege) {
    ligne.n = 0;
    ligne.Put<RANG>(nAnnee, siege.siege);
    PrintPageRow(&page, ligne.view());
  });
  ClosePages(&page);
  return CloseReport(cat, &w);
}

}  // namespace norl
