// The seat listing: for every seat, its runs of present pages, its missing pages, its
// anomalies and its substitutions, 50 rows a page. Rows are counted over the whole file, so
// a seat's rows may run over a page boundary; only a seat's first row names it.
#include "analysis/analysis.h"
#include "reports/frame.h"
#include "reports/reports.h"
#include "text/cp437.h"

namespace norl {

namespace {

constexpr int RANGS_PAR_PAGE_LISTING = 50;

// Below the tape lines of every page: the column titles between two rules.
constexpr auto COLONNES =
    "├───────┬───────┬─────────────┬─────────────┬─────────────┬─────────────────┤\n"
    "| Année | Siège |  Présentes  | Manquantes  | Anomalies   | Substitutions   |\n"
    "├───────┼───────┼─────────────┼─────────────┼─────────────┼─────────────────┤\n"_cp437;
constexpr auto REGLE_BAS =
    "└───────┴───────┴─────────────┴─────────────┴─────────────┴─────────────────┘\n"_cp437;

constexpr auto CASES_SIEGE = "|  %04d |  %04d "_fmt;  // a seat's first row names it
constexpr auto CASES_SIEGE_SUITE = "|       |       "_fmt;
constexpr auto FIN_RANG = "|\n"_fmt;

// The listing's cells, 13 characters for a range, 17 for a substitution.
struct CellulesListing {
  static constexpr auto PLAGE = "| %4d à %4d "_fmt;
  static constexpr auto PAGE = "| %4d        "_fmt;
  static constexpr auto VIDE = "|             "_fmt;
  static constexpr auto SUBST = "| %4d -> %s "_fmt;
  static constexpr auto SUBST_VIDE = "|                 "_fmt;
  static std::string_view Text(const char (&szFichier)[8]) { return FieldText(szFichier); }
};

constexpr MiseEnPageStruct MISE_EN_PAGE = {RANGS_PAR_PAGE_LISTING, COLONNES.view(), "",
                                           REGLE_BAS.view()};

void PrintSeatRows(PageStruct* pPage, int nAnnee, const SiegeStruct& s) {
  LigneRapportStruct ligne;
  ForEachRow(s, [&](const RangStruct& r) {
    ligne.n = 0;
    if (r.k == 0)
      ligne.Put<CASES_SIEGE>(nAnnee, s.siege);
    else
      ligne.Put<CASES_SIEGE_SUITE>();
    PutRecordCells<CellulesListing>(&ligne, r);
    ligne.Put<FIN_RANG>();
    PrintPageRow(pPage, ligne.view());
  });
}

}  // namespace

int PrintOutput(CatalogueStruct& cat, const std::string& szFileName) {
  DosWriterStruct w;
  if (!OpenReport(cat, szFileName, &w)) return 0;
  // Once the temporary file exists: should memory run out, the analysis ends the run with it
  // removed, and whatever stood at the name stays.
  AnalyseSieges(cat);
  PageStruct page = OpenPage(&w, cat, MISE_EN_PAGE);
  ForEachSiege(cat,
               [&](int nAnnee, const SiegeStruct& siege) { PrintSeatRows(&page, nAnnee, siege); });
  ClosePages(&page);
  return CloseReport(cat, &w);
}

}  // namespace norl
