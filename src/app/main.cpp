// norl: audits the pages recorded on one tape from its session listings.
#include <cstdio>
#include <new>

#include "app/app.h"
#include "platform/cp437.h"

int main(int argc, char** argv) {
  // The catalogue is never freed: the system takes back the whole process at exit, while
  // freeing tens of thousands of seats and their record lists one by one costs about as
  // much as writing a report. Held by a static, it is still reachable for leak checkers.
  static norl::CatalogueStruct* const pCat = new norl::CatalogueStruct;
  norl::CatalogueStruct& cat = *pCat;
  cat.Console = norl::OpenConsole();
  try {
    const int nCode = norl::RunNorl(cat, argc, argv);
    // Warnings still in standard error's buffer go out now, while the console is as the run
    // set it up: on Windows its code pages are put back at exit, before the C library's own
    // flush.
    std::fflush(cat.Console.pErr);
    return nCode;
  } catch (const std::bad_alloc&) {
    // The record lists have messages of their own; this is any other allocation, such as
    // a file name or a report line.
    using norl::operator""_cp437;
    norl::Fatal(cat.Console, "Erreur mémoire...\n"_cp437.view(), 3);
  }
}
