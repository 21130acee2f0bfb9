// Opening a report: an existing file is replaced only when the user says so.
#include "platform/console.h"
#include "platform/cp437.h"
#include "reports/reports.h"

namespace norl {

namespace {

constexpr auto MSG_EXISTE = "\nLe fichier [%s] existe deja\n"_cp437;
constexpr auto MSG_REMPLACER = "Voulez-vous le remplacer (o/n) ?"_cp437;

// Asks until the answer is yes or no. The end of input, as under cron, counts as no: asking
// again could only wait forever.
bool AskReplace(const ConsoleStruct& con, const std::string& szFileName) {
  Say(con, con.pOut, MSG_EXISTE.view(), {ArgStruct::Name(szFileName)});
  for (;;) {
    Say(con, con.pOut, MSG_REMPLACER.view());
    const int c = ReadKey(con);
    Say(con, con.pOut, "\n");
    if (c == 'o' || c == 'O') return true;
    if (c == 'n' || c == 'N' || c < 0) return false;
  }
}

}  // namespace

bool OpenReport(const CatalogueStruct& cat, const std::string& szFileName, DosWriterStruct* pW) {
  // Existence is asked of the file system, not of an open for reading: a file that exists
  // but cannot be read is still a file the user may not want to lose.
  if (FileExists(szFileName) && !AskReplace(cat.Console, szFileName)) return false;
  return CreateDosFile(pW, szFileName);
}

}  // namespace norl
