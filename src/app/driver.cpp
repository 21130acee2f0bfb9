// The run: the base name from the command line, the session listings in turn until one is
// missing, then the report steps in their fixed order, each reported on standard output.
#include <iterator>
#include <string>

#include "analysis/analysis.h"
#include "app/app.h"
#include "app/lot.h"
#include "app/usage.h"
#include "files/doswrite.h"
#include "input/input.h"
#include "reports/reports.h"
#include "system/dossier.h"
#include "system/noms.h"
#include "text/cp437.h"

namespace norl {

namespace {

constexpr auto MSG_PARAMETRES =
    Message(GENRE_SYNTAXE, "Paramètres incorrects.\nSyntaxe : norl fichier\n\n"_fmt);
constexpr auto MSG_NOM =
    Message(GENRE_SYNTAXE, "Nom de fichier incorrect.\nSyntaxe : norl fichier\n\n"_fmt);
constexpr auto MSG_FICHIER = Message(GENRE_PROGRES, "Fichier [%s] en cours..."_fmt);
constexpr auto MSG_OK_SESSION = Message(GENRE_PROGRES, "OK\n"_fmt);
constexpr auto MSG_FIN = Message(GENRE_PROGRES, "fin\n\n"_fmt);
constexpr auto MSG_CREATION = Message(GENRE_RAPPORT, "Creation de [%s] en cours..."_fmt);
constexpr auto MSG_OK = Message(GENRE_RAPPORT, "OK\n\n"_fmt);
constexpr auto MSG_ERREUR = Message(GENRE_RAPPORT, "ERREUR\n\n"_fmt);
constexpr auto MSG_BANDE_TRAITEE = Message(GENRE_FIN_BANDE, "Bande traitée : %s\n\n"_fmt);
// The version as GNU programs give it: name and version, copyright, licence, warranty.
constexpr auto MSG_VERSION =
    Message(GENRE_AIDE, "norl " NORL_VERSION
                        "\n"
                        "Copyright (C) 2026 les auteurs de norl\n"
                        "Licence MIT (Expat) : voir le fichier LICENSE.\n"
                        "Aucune garantie, dans les limites permises par la loi.\n"_fmt);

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

// The page map, written only when --html asks for it, comes after the three reports: their
// steps, questions and bytes are the same with it as without it.
constexpr ReportStepStruct HTML_STEP = {"html", PrintHTML};

}  // namespace

void ReadSessions(CatalogueStruct& cat, const std::string& szFichier,
                  const std::function<void(const std::string&)>& fListing) {
  const ConsoleStruct& con = cat.Run.Console;
  for (int n = 1;; ++n) {
    const std::string szNom = szFichier + "." + std::to_string(n);
    Say<MSG_FICHIER>(con, ArgStruct::Name(szNom));
    if (fListing) fListing(szNom);
    if (ReadFile(cat, szNom) == 0) {
      Say<MSG_FIN>(con);
      cat.NbSession = n - 1;
      // All input is read: the break record still waiting, if any, is final.
      CloseBreak(cat);
      return;
    }
    Say<MSG_OK_SESSION>(con);
  }
}

namespace {

// The folder of the tape is synced once, after the last of its reports took its name, so that
// every name survives a power cut: a failure is said, and fails the last step.
bool SyncReportsFolder(CatalogueStruct& cat, const std::string& szDernier) {
  int nErreur = 0;
  const DossierStruct* pDossier = cat.pDossier;
  DossierStruct dossier;
  std::string_view szPrefixe, szNom;
  SplitPath(szDernier, &szPrefixe, &szNom);
  if (pDossier == nullptr) {
    OpenFolder(&dossier, szPrefixe);
    pDossier = &dossier;
  }
  if (SyncDosFolder(*pDossier, szNom, &nErreur)) return true;
  const ConsoleStruct& con = cat.Run.Console;
  Say<MSG_ECRITURE>(con, ArgStruct::Name(FolderShown(*pDossier)),
                    ArgStruct::Name(SystemReason(nErreur)));
  cat.bEchec = true;
  return false;
}

// One report step. The last one syncs the folder when any report took its name in it.
void WriteReport(CatalogueStruct& cat, const std::string& szFichier, const ReportStepStruct& step,
                 bool bDernier, RapportsStruct* pRapports) {
  const ConsoleStruct& con = cat.Run.Console;
  const std::string szNom = szFichier + "." + step.szExt;
  Say<MSG_CREATION>(con, ArgStruct::Name(szNom));
  int nOk = step.pWriter(cat, szNom);
  switch (cat.Issue.nIssue) {
    case ISSUE_ECRIT:
      ++pRapports->nEcrits;
      pRapports->szDernierEcrit = szNom;
      break;
    case ISSUE_GARDE:
      ++pRapports->nGardes;
      break;
    case ISSUE_IDENTIQUE:
      ++pRapports->nIdentiques;
      break;
    case ISSUE_ECHEC:
      ++pRapports->nEchecs;
      break;
  }
  if (pRapports->fIssue) pRapports->fIssue(step.szExt, cat.Issue);
  if (bDernier && !pRapports->szDernierEcrit.empty() && cat.Run.bSync &&
      !SyncReportsFolder(cat, pRapports->szDernierEcrit)) {
    nOk = 0;
    ++pRapports->nEchecs;
  }
  if (nOk == 1)
    Say<MSG_OK>(con);
  else
    Say<MSG_ERREUR>(con);
}

}  // namespace

RapportsStruct WriteReports(
    CatalogueStruct& cat, const std::string& szFichier, bool bHtml,
    const std::function<void(std::string_view, const IssueStruct&)>& fIssue) {
  RapportsStruct rapports;
  rapports.fIssue = fIssue;
  WriteReport(cat, szFichier, LISTING_STEP, false, &rapports);
  // The listing analyses the seats as it is written. When it is not (the answer no, a
  // failure), they are analysed here all the same: the other reports show the same seats,
  // in number order, whatever became of the listing.
  AnalyseSieges(cat);
  for (const ReportStepStruct& step : LATER_STEPS)
    WriteReport(cat, szFichier, step, !bHtml && &step == &LATER_STEPS[std::size(LATER_STEPS) - 1],
                &rapports);
  if (bHtml) WriteReport(cat, szFichier, HTML_STEP, true, &rapports);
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
    Say<MSG_PARAMETRES>(con);
    return 1;
  }
  // A text that could not be written is said, and its exit code tells a script so.
  if (IsHelp(argv[1])) {
    Say<MSG_USAGE>(con);
    return OutputLost(con) ? 4 : 0;
  }
  if (std::string_view(argv[1]) == "--version") {
    Say<MSG_VERSION>(con);
    return OutputLost(con) ? 4 : 0;
  }
  std::string szFichier;
  if (!MakeBaseName(argv[nBase], &szFichier)) {
    Say<MSG_NOM>(con);
    return 2;
  }
  // The tape's folder is opened once, as the user named it: every listing and report is then
  // read and written in that folder, even if its path is made to lead elsewhere meanwhile
  // (while the run waits at a question, say).
  std::string_view szPrefixe, szBase;
  SplitPath(szFichier, &szPrefixe, &szBase);
  DossierStruct dossier;
  OpenFolder(&dossier, szPrefixe);
  cat.pDossier = &dossier;
  ReadSessions(cat, szFichier);
  WriteReports(cat, szFichier, bHtml);
  Say<MSG_BANDE_TRAITEE>(con, ArgStruct::Text(cat.BandeID));
  cat.pDossier = nullptr;
  // Progress that standard output could not take does not stop the run: every report is
  // still written, and the exit code says what was lost.
  return cat.bEchec || OutputLost(con) ? 4 : 0;
}

}  // namespace norl
