// Opening a report: an existing file is replaced only when the user says so.
#include <cstdio>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "reports/reports.h"

namespace norl {

namespace {

constexpr auto MSG_EXISTE = "\nLe fichier [%s] existe deja\n"_fmt;
constexpr auto MSG_REMPLACER = "Voulez-vous le remplacer (o/n) ?"_fmt;
constexpr auto MSG_TOUCHE = "%s"_fmt;  // the key, echoed as it was read
constexpr auto MSG_FIN_REPONSE = "\n"_fmt;

// Answers in a row that are neither yes nor no, from input that is not a keyboard, before
// the answer is no: a script that pipes `yes` in, or a file of the wrong answers, must not
// make the run ask for ever.
constexpr int REPONSES_INUTILES_MAX = 16;

// The question goes to standard output, and also to standard error when only that one is
// still on the user's terminal (standard output in a log file): the user must see what the
// run waits for. Standard output's bytes stay the same either way.
template <auto F, typename... Args>
void Show(const ConsoleStruct& con, const Args&... args) {
  Say<F>(con, con.pOut, args...);
  if (con.bQuestionSurErr) {
    Say<F>(con, con.pErr, args...);
    std::fflush(con.pErr);
  }
}

// Asks until the answer is yes or no. The end of input, as under cron, counts as no: asking
// again could only wait forever.
bool AskReplace(const ConsoleStruct& con, const std::string& szFileName) {
  // A collection answers for every report of every tape, once, on its command line.
  if (con.nReponse != ConsoleStruct::REPONSE_DEMANDEE)
    return con.nReponse == ConsoleStruct::REPONSE_OUI;
  Show<MSG_EXISTE>(con, ArgStruct::Name(szFileName));
  const bool bClavier = IsKeyboard(con);
  for (int nInutiles = 0;;) {
    BeginKey(con);
    Show<MSG_REMPLACER>(con);
    const int c = ReadKey(con);
    if (c >= 0) {
      const char cTouche = static_cast<char>(c);
      Show<MSG_TOUCHE>(con, ArgStruct::Raw(std::string_view(&cTouche, 1)));
    }
    Show<MSG_FIN_REPONSE>(con);
    if (c == 'o' || c == 'O') return true;
    if (c == 'n' || c == 'N' || c < 0) return false;
    if (!bClavier && ++nInutiles == REPONSES_INUTILES_MAX) return false;
  }
}

// A report that could not be written, for a reason of the system's: said once, with the
// system's words, and the run will end with the exit code that tells a script so.
void ReportWriteError(CatalogueStruct& cat, const DosWriterStruct& w) {
  Say<MSG_ECRITURE>(cat.Run.Console, cat.Run.Console.pErr, ArgStruct::Name(w.szNom),
                    ArgStruct::Name(SystemReason(w.nErreur)));
  cat.bEchec = true;
}

}  // namespace

bool OpenReport(CatalogueStruct& cat, const std::string& szFileName, DosWriterStruct* pW) {
  // Existence is asked of the file system, not of an open for reading: a file that exists
  // but cannot be read is still a file the user may not want to lose.
  if (FileExists(szFileName) && !AskReplace(cat.Run.Console, szFileName)) return false;
  pW->bSync = cat.Run.bSync;
  if (CreateDosFile(pW, szFileName)) return true;
  pW->szNom = szFileName;
  ReportWriteError(cat, *pW);
  return false;
}

int CloseReport(CatalogueStruct& cat, DosWriterStruct* pW) {
  if (CloseDosWriter(pW)) return 1;
  ReportWriteError(cat, *pW);
  return 0;
}

}  // namespace norl
