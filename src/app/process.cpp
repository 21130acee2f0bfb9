// The process around one run: the console, the catalogue that lives until exit, and the
// exit code. main calls it with the tool's own way of reading; tests call it in a child
// process with the others, so that every way of reading runs end to end.
#include <cstdio>
#include <new>

#include "app/app.h"
#include "platform/cp437.h"
#include "platform/recherche.h"

namespace norl {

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
