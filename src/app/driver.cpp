// The run: the base name from the command line, the session listings in turn until one is
// missing, then the report steps in their fixed order, each reported on standard output.
#include <string>

#include "analysis/analysis.h"
#include "app/app.h"
#include "app/collection.h"
#include "app/usage.h"
#include "input/input.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "reports/reports.h"

namespace norl {

namespace {

constexpr auto MSG_PARAMETRES = "Paramètres incorrects.\nSyntaxe : norl fichier\n\n"_fmt;
constexpr auto MSG_NOM = "Nom de fichier incorrect.\nSyntaxe : norl fichier\n\n"_fmt;
constexpr auto MSG_FICHIER = "Fichier [%s] en cours..."_fmt;
constexpr auto MSG_OK_SESSION = "OK\n"_fmt;
constexpr auto MSG_FIN = "fin\n\n"_fmt;
constexpr auto MSG_CREATION = "Creation de [%s] en cours..."_fmt;
constexpr auto MSG_OK = "OK\n\n"_fmt;
constexpr auto MSG_ERREUR = "ERREUR\n\n"_fmt;
constexpr auto MSG_BANDE = "Bande traitée : %s\n\n"_fmt;
// The version as GNU programs give it: name and version, copyright, licence, warranty.
constexpr auto MSG_VERSION = "norl " NORL_VERSION
                             "\n"
                             "Copyright (C) 2026 les auteurs de norl\n"
                             "Licence MIT (Expat) : voir le fichier LICENSE.\n"
                             "Aucune garantie, dans les limites permises par la loi.\n"_fmt;

constexpr std::size_t NOM_LONG_MAX = 8;  // a DOS base name

// The first arguments that ask for a text instead of a run. Only these exact words: any other
// argument is a base name as it always was, and a tape named like an option is given with
// its directory (norl ./-h).
bool IsHelp(std::string_view szArg) {
#if defined(_WIN32)
  if (szArg == "/?") return true;  // how Windows commands are asked for their help
#endif
  return szArg == "--help" || szArg == "-h";
}

// A report: the extension of its file and the writer that makes it.
struct ReportStepStruct {
  const char* szExt;
  int (*pWriter)(CatalogueStruct& cat, const std::string& szFileName);
};

// Run in this order: the listing first, then the two that print the seats it analysed.
constexpr ReportStepStruct LISTING_STEP = {"lst", PrintOutput};
constexpr ReportStepStruct LATER_STEPS[] = {
    {"ver", PrintControle},
    {"csv", PrintCSV},
};

// The page map, on request only, after the three reports: they stay as a run without it
// writes them.
constexpr ReportStepStruct HTML_STEP = {"html", PrintHTML};

}  // namespace

void ReadSessions(CatalogueStruct& cat, const std::string& szFichier,
                  const std::function<void(const std::string&)>& fListing) {
  const ConsoleStruct& con = cat.Run.Console;
  for (int n = 1;; ++n) {
    const std::string szNom = szFichier + "." + std::to_string(n);
    Say<MSG_FICHIER>(con, con.pOut, ArgStruct::Name(szNom));
    if (fListing) fListing(szNom);
    if (ReadFile(cat, szNom) == 0) {
      Say<MSG_FIN>(con, con.pOut);
      cat.NbSession = n - 1;
      // All input is read: the break record still waiting, if any, is final.
      CloseBreak(cat);
      return;
    }
    Say<MSG_OK_SESSION>(con, con.pOut);
  }
}

namespace {

void WriteReport(CatalogueStruct& cat, const std::string& szFichier, const ReportStepStruct& step,
                 RapportsStruct* pRapports) {
  const ConsoleStruct& con = cat.Run.Console;
  const std::string szNom = szFichier + "." + step.szExt;
  Say<MSG_CREATION>(con, con.pOut, ArgStruct::Name(szNom));
  // A report not written was either kept by the answer no or failed by the system, which
  // marks the run: the mark is looked at for this step alone.
  const bool bEchecAvant = cat.bEchec;
  cat.bEchec = false;
  const int nOk = step.pWriter(cat, szNom);
  ++(nOk == 1 ? pRapports->nEcrits : cat.bEchec ? pRapports->nEchecs : pRapports->nGardes);
  cat.bEchec = cat.bEchec || bEchecAvant;
  if (nOk == 1)
    Say<MSG_OK>(con, con.pOut);
  else
    Say<MSG_ERREUR>(con, con.pOut);
}

}  // namespace

RapportsStruct WriteReports(CatalogueStruct& cat, const std::string& szFichier, bool bHtml) {
  RapportsStruct rapports;
  WriteReport(cat, szFichier, LISTING_STEP, &rapports);
  // The listing analyses the seats as it is written. When it is not (the answer no, a
  // failure), they are analysed here all the same: the other reports show the same seats,
  // in number order, whatever became of the listing.
  AnalyseSieges(cat);
  for (const ReportStepStruct& step : LATER_STEPS) WriteReport(cat, szFichier, step, &rapports);
  if (bHtml) WriteReport(cat, szFichier, HTML_STEP, &rapports);
  return rapports;
}

bool MakeBaseName(std::string_view szArgument, std::string* pFichier) {
  const std::size_t nSlash = szArgument.find_last_of(DIR_SEPARATEURS);
  const std::size_t nNom = nSlash == std::string_view::npos ? 0 : nSlash + 1;
  std::string_view szNom = szArgument.substr(nNom).substr(0, NOM_LONG_MAX);
  szNom = szNom.substr(0, szNom.find('.'));
  if (szNom.empty()) return false;
  pFichier->assign(szArgument.substr(0, nNom));
  pFichier->append(szNom);
  return true;
}

int RunNorl(CatalogueStruct& cat, int argc, const char* const* argv) {
  const ConsoleStruct& con = cat.Run.Console;
  if (argc >= 2 && argv[1] == OPTION_ALL) return RunCollection(cat.Run, argc, argv);
  // Only a first argument of exactly --html asks for the page map; the base name follows it.
  const bool bHtml = argc >= 2 && argv[1] == OPTION_HTML;
  const int nBase = bHtml ? 2 : 1;
  if (argc <= nBase) {
    Say<MSG_PARAMETRES>(con, con.pErr);
    return 1;
  }
  // A text that could not be written is said, and its exit code tells a script so.
  if (IsHelp(argv[1])) {
    Say<MSG_USAGE>(con, con.pOut);
    return OutputLost(con) ? 4 : 0;
  }
  if (std::string_view(argv[1]) == "--version") {
    Say<MSG_VERSION>(con, con.pOut);
    return OutputLost(con) ? 4 : 0;
  }
  std::string szFichier;
  if (!MakeBaseName(argv[nBase], &szFichier)) {
    Say<MSG_NOM>(con, con.pErr);
    return 2;
  }
  ReadSessions(cat, szFichier);
  WriteReports(cat, szFichier, bHtml);
  Say<MSG_BANDE>(con, con.pOut, ArgStruct::Text(cat.BandeID));
  // Progress that standard output could not take does not stop the run: every report is
  // still written, and the exit code says what was lost.
  return cat.bEchec || OutputLost(con) ? 4 : 0;
}

}  // namespace norl
