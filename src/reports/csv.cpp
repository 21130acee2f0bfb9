// The CSV export: the listing's rows as semicolon-separated lines, each with the tape
// identifier, the year and the seat, for the spreadsheets of the archive.
#include "reports/frame.h"
#include "reports/reports.h"

namespace norl {

namespace {

constexpr auto CHAMPS_SIEGE = "%s;%d;%d;"_fmt;  // identifier, year, seat
constexpr auto FIN_LIGNE = "\n"_fmt;

// The export's fields, each followed by its semicolon. Ranges join with a plain "a": the
// export is read by tools that may not know code page 437.
struct CellulesCSV {
  static constexpr auto PLAGE = "%d a %d;"_fmt;
  static constexpr auto PAGE = "%d;"_fmt;
  static constexpr auto VIDE = ";"_fmt;
  static constexpr auto SUBST = "%d -> %s;"_fmt;
  static constexpr auto SUBST_VIDE = ";"_fmt;
  static std::string_view Text(const char (&szFichier)[8]) { return FieldText(szFichier); }
};

}  // namespace

int PrintCSV(CatalogueStruct& cat, const std::string& szFileName) {
  DosWriterStruct w;
  if (!OpenReport(cat, szFileName, &w)) return 0;
  const std::string_view szId = FieldText(cat.BandeID);
  LigneRapportStruct ligne;
  ForEachSiege(cat, [&](int nAnnee, const SiegeStruct& siege) {
    ForEachRow(siege, [&](const RangStruct& r) {
      ligne.n = 0;
      ligne.Put<CHAMPS_SIEGE>(szId, nAnnee, siege.siege);
      PutRecordCells<CellulesCSV>(&ligne, r);
      ligne.Put<FIN_LIGNE>();
      WriteDos(&w, ligne.view());
    });
  });
  return CloseReport(cat, &w);
}

}  // namespace norl
