// The process around one run: the console, the catalogue that lives until exit, and the
// exit code. main calls it with the tool's own way of reading; tests call it in a child
// process with the others, so that every way of reading runs end to end.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "app/app.h"
#include "files/recherche.h"
#include "text/cp437.h"

namespace norl {

namespace {

constexpr auto MSG_SIMD_INCONNUE =
    Message(GENRE_AVIS, "NORL_SIMD=%s : recherche inconnue, %s prise\n"_fmt);
constexpr auto MSG_SIMD_ABSENTE =
    Message(GENRE_AVIS, "NORL_SIMD=%s : ce processeur ne l'a pas, %s prise\n"_fmt);

// NORL_SIMD, when set and not empty, names the search *pRecherche takes: for the tests and
// the benchmarks. A name that is no search, or a search that cannot run here, is refused
// with a note on standard error, and the best search is taken.
void SearchFromEnvironment(const ConsoleStruct& con, RechercheEnum* pRecherche) {
  const char* szVoulue = std::getenv("NORL_SIMD");
  if (szVoulue == nullptr || *szVoulue == '\0') return;
  const std::string_view szNom(szVoulue);
  const RechercheEnum nMeilleure = BestSearch();
  *pRecherche = nMeilleure;
  for (int i = 0; i < NB_RECHERCHES; ++i) {
    const auto n = static_cast<RechercheEnum>(i);
    if (SearchName(n) != szNom) continue;
    if (CanSearch(n)) {
      *pRecherche = n;
      return;
    }
    Say<MSG_SIMD_ABSENTE>(con, ArgStruct::Name(szNom), ArgStruct::Name(SearchName(nMeilleure)));
    return;
  }
  Say<MSG_SIMD_INCONNUE>(con, ArgStruct::Name(szNom), ArgStruct::Name(SearchName(nMeilleure)));
}

}  // namespace

int NorlMain(int argc, const char* const* argv, const LectureStruct& lecture) {
  // The catalogue is never freed: the system takes back the whole process at exit, while
  // freeing tens of thousands of seats and their record lists one by one costs about as
  // much as writing a report. Held by a static, it is still reachable for leak checkers.
  static RunOptionsStruct* const pRun = new RunOptionsStruct;
  pRun->Console = OpenConsole();
  pRun->Lecture = lecture;
  SearchFromEnvironment(pRun->Console, &pRun->Lecture.nRecherche);
  static CatalogueStruct* const pCat = new CatalogueStruct(*pRun);
  CatalogueStruct& cat = *pCat;
  try {
    const int nCode = RunNorl(cat, argc, argv);
    // Warnings still in standard error's buffer go out now, while the console is as the run
    // set it up: on Windows its code pages are put back at exit, before the C library's own
    // flush.
    std::fflush(pRun->Console.pErr);
    return nCode;
  } catch (const std::bad_alloc&) {
    // The record lists have messages of their own; this is any other allocation, such as
    // a file name or a report line.
    Fatal(pRun->Console, MSG_MEMOIRE.view(), 3);
  }
}

}  // namespace norl
