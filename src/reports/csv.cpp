// The CSV export: the listing's rows as semicolon-separated lines, each with the tape
// identifier, the year and the seat, for the spreadsheets of the archive.
#include <algorithm>

#include "reports/frame.h"
#include "reports/reports.h"

namespace norl {

namespace {

// Ranges join with a plain "a": the export is read by tools that may not know code page 437.
constexpr RangeFormatStruct CHAMPS_PLAGE = {"%d a %d;", "%d;", ";"};

void PrintLineCSV(std::string* pSz, const LineStruct& r) {
  AppendRange(pSz, r.minO, r.maxO, CHAMPS_PLAGE);
  AppendRange(pSz, r.minN, r.maxN, CHAMPS_PLAGE);
}

void PrintAnomCSV(std::string* pSz, const AnomStruct& r) {
  AppendRange(pSz, r.min, r.max, CHAMPS_PLAGE);
}

void PrintSubstCSV(std::string* pSz, const SubstStruct& r) {
  if (ShowsSubst(r))
    AppendFormat(pSz, "%d -> %s;", r.page, r.fichier);
  else
    pSz->push_back(';');
}

}  // namespace

int PrintCSV(CatalogueStruct& cat, const std::string& szFileName) {
  DosWriterStruct w;
  if (!OpenReport(cat, szFileName, &w)) return 0;
  std::string sz;
  for (int i = 0; i < NB_ANNEE; ++i) {
    for (const auto& pSS : cat.Annee[i]) {
      const SiegeStruct& s = *pSS;
      const std::size_t nRows = RowCount(s);
      for (std::size_t k = 0; k < nRows; ++k) {
        sz.clear();
        sz.append(cat.BandeID);
        sz.push_back(';');
        AppendFormat(&sz, "%d;%d;", ANNEE_MIN + i, s.siege);
        if (k < s.pLine.size())
          PrintLineCSV(&sz, s.pLine[k]);
        else
          sz.append(";;");
        if (k < s.pAnom.size())
          PrintAnomCSV(&sz, s.pAnom[k]);
        else
          sz.push_back(';');
        if (k < s.pSubst.size())
          PrintSubstCSV(&sz, s.pSubst[k]);
        else
          sz.push_back(';');
        sz.push_back('\n');
        WriteDos(&w, sz);
      }
    }
  }
  return CloseReport(cat, &w);
}

}  // namespace norl
