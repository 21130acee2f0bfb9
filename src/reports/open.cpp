// Opening a report: an existing file is replaced only when the user says so.
#include <cstdio>

#include "console/console.h"
#include "reports/reports.h"
#include "system/dossier.h"
#include "system/noms.h"
#include "text/cp437.h"

namespace norl {

namespace {

constexpr auto MSG_EXISTE = Message(GENRE_QUESTION, "\nLe fichier [%s] existe deja\n"_fmt);
constexpr auto MSG_REMPLACER = Message(GENRE_QUESTION, "Voulez-vous le remplacer (o/n) ?"_fmt);
constexpr auto MSG_TOUCHE = Message(GENRE_REPONSE, "%s"_fmt);  // the key, echoed as it was read
constexpr auto MSG_FIN_REPONSE = Message(GENRE_REPONSE, "\n"_fmt);

// Answers in a row that are neither yes nor no, from input that is not a keyboard, before
// the answer is no: a script that pipes `yes` in, or a file of the wrong answers, must not
// make the run ask for ever.
constexpr int REPONSES_INUTILES_MAX = 16;

// Asks until the answer is yes or no. The end of input, as under cron, counts as no: asking
// again could only wait forever.
bool AskReplace(const ConsoleStruct& con, const std::string& szFileName) {
  // A collection answers for every report of every tape, once, on its command line.
  if (con.nReponse != ConsoleStruct::REPONSE_DEMANDEE)
    return con.nReponse == ConsoleStruct::REPONSE_OUI;
  Say<MSG_EXISTE>(con, ArgStruct::Name(szFileName));
  const bool bClavier = IsKeyboard(con);
  for (int nInutiles = 0;;) {
    BeginKey(con);
    Say<MSG_REMPLACER>(con);
    const int c = ReadKey(con);
    if (c >= 0) {
      const char cTouche = static_cast<char>(c);
      Say<MSG_TOUCHE>(con, ArgStruct::Raw(std::string_view(&cTouche, 1)));
    }
    Say<MSG_FIN_REPONSE>(con);
    if (c == 'o' || c == 'O') return true;
    if (c == 'n' || c == 'N' || c < 0) return false;
    if (!bClavier && ++nInutiles == REPONSES_INUTILES_MAX) return false;
  }
}

// A report that could not be written, for a reason of the system's: said once, with the
// system's words, and the run will end with the exit code that tells a script so.
void ReportWriteError(CatalogueStruct& cat, const DosWriterStruct& w) {
  Say<MSG_ECRITURE>(cat.Run.Console, ArgStruct::Name(w.szNom),
                    ArgStruct::Name(SystemReason(w.nErreur)));
  cat.bEchec = true;
}

// What to do with the report at szFeuille, whose name is taken: the run's own choice, or
// the console's answer.
ChoixRapportEnum ChooseFor(const CatalogueStruct& cat, std::string_view szFeuille,
                           const std::string& szFileName) {
  if (cat.Run.ChooseReport) return cat.Run.ChooseReport(szFeuille);
  return AskReplace(cat.Run.Console, szFileName) ? CHOIX_REMPLACER : CHOIX_GARDER;
}

}  // namespace

bool OpenReport(CatalogueStruct& cat, const std::string& szFileName, DosWriterStruct* pW) {
  cat.Issue = IssueStruct{};
  // The tape's folder, or the one the name gives, held by the writer.
  std::string_view szPrefixe, szFeuille;
  SplitPath(szFileName, &szPrefixe, &szFeuille);
  if (cat.pDossier != nullptr) {
    szFeuille = std::string_view(szFileName).substr(cat.pDossier->szPrefixe.size());
  } else {
    AbandonDosWriter(pW);
    OpenFolder(&pW->dossierPropre, szPrefixe);
  }
  const DossierStruct& dossier = cat.pDossier != nullptr ? *cat.pDossier : pW->dossierPropre;
  // Existence is asked of the file system, not of an open for reading: a file that exists
  // but cannot be read is still a file the user may not want to lose.
  if (ExistsIn(dossier, szFeuille)) {
    const ChoixRapportEnum nChoix = ChooseFor(cat, szFeuille, szFileName);
    if (nChoix == CHOIX_GARDER) return false;
    if (nChoix == CHOIX_COMPARER) {
      StartComparing(pW, dossier, szFeuille, szFileName);
      return true;
    }
  }
  pW->bSync = cat.Run.bSync;
  if (CreateDosFile(pW, dossier, szFeuille, szFileName)) return true;
  pW->szNom = szFileName;
  ReportWriteError(cat, *pW);
  cat.Issue.nIssue = ISSUE_ECHEC;
  return false;
}

int CloseReport(CatalogueStruct& cat, DosWriterStruct* pW) {
  if (pW->bComparer) {
    // Not written, whatever it holds: the step says what it would say of a kept report.
    const bool bIdentique = FinishComparing(pW, &cat.Issue.fichier.nEmpreinte);
    cat.Issue.nIssue = bIdentique ? ISSUE_IDENTIQUE : ISSUE_GARDE;
    cat.Issue.fichier.etat = pW->etat;
    return 0;
  }
  if (CloseDosWriter(pW)) {
    cat.Issue = {ISSUE_ECRIT, {pW->etat, pW->empreinte.Value()}};
    return 1;
  }
  ReportWriteError(cat, *pW);
  cat.Issue.nIssue = ISSUE_ECHEC;
  return 0;
}

}  // namespace norl
