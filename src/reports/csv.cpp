// The CSV export: the listing's rows as semicolon-separated lines, each with the tape
// identifier, the year and the seat, for the spreadsheets of the archive.
#include <algorithm>

#include "reports/frame.h"
#include "reports/reports.h"

namespace norl {

namespace {

// A field for pages a to b - 1: "%d a %d;", "%d;" or ";". Ranges join with a plain "a":
// the export is read by tools that may not know code page 437.
void PrintRangeCSV(LigneRapportStruct* pL, int a, int b) {
  if (a < b - 1) {
    pL->PutNumber(a);
    pL->Put(" a ");
    pL->PutNumber(b - 1);
    pL->Put(";");
  } else if (a == b - 1) {
    pL->PutNumber(a);
    pL->Put(";");
  } else {
    pL->Put(";");
  }
}

void PrintLineCSV(LigneRapportStruct* pL, const LineStruct& r) {
  PrintRangeCSV(pL, r.minO, r.maxO);
  PrintRangeCSV(pL, r.minN, r.maxN);
}

void PrintAnomCSV(LigneRapportStruct* pL, const AnomStruct& r) { PrintRangeCSV(pL, r.min, r.max); }

// "%d -> %s;", or an empty field for a page nobody can look for.
void PrintSubstCSV(LigneRapportStruct* pL, const SubstStruct& r) {
  if (r.page <= 0 || r.page >= MAX_PAGE) {
    pL->Put(";");
    return;
  }
  pL->PutNumber(r.page);
  pL->Put(" -> ");
  pL->Put(FileTextOf(r.fichier));
  pL->Put(";");
}

}  // namespace

int PrintCSV(CatalogueStruct& cat, const std::string& szFileName) {
  DosWriterStruct w;
  if (!OpenReport(cat, szFileName, &w)) return 0;
  const std::string_view szId(cat.BandeID, ::strnlen(cat.BandeID, sizeof cat.BandeID));
  LigneRapportStruct ligne;
  for (int i = 0; i < NB_ANNEE; ++i) {
    for (const SiegeStruct& siege : cat.Annee[i]) {
      const SiegeStruct& s = siege;
      const std::size_t nRows = RowCount(s);
      for (std::size_t k = 0; k < nRows; ++k) {
        // The identifier, then "%d;%d;" for the year and the seat.
        ligne.n = 0;
        ligne.Put(szId);
        ligne.Put(";");
        ligne.PutNumber(ANNEE_MIN + i);
        ligne.Put(";");
        ligne.PutNumber(s.siege);
        ligne.Put(";");
        if (k < s.pLine.size())
          PrintLineCSV(&ligne, s.pLine[k]);
        else
          ligne.Put(";;");
        if (k < s.pAnom.size())
          PrintAnomCSV(&ligne, s.pAnom[k]);
        else
          ligne.Put(";");
        if (k < s.pSubst.size())
          PrintSubstCSV(&ligne, s.pSubst[k]);
        else
          ligne.Put(";");
        ligne.Put("\n");
        WriteDos(&w, ligne.view());
      }
    }
  }
  return CloseReport(cat, &w);
}

}  // namespace norl
