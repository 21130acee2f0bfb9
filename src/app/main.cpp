// norl: audits the pages recorded on one tape from its session listings.
#include <new>

#include "app/app.h"
#include "platform/cp437.h"

int main(int argc, char** argv) {
  norl::CatalogueStruct cat;
  cat.Console = norl::OpenConsole();
  try {
    return norl::RunNorl(cat, argc, argv);
  } catch (const std::bad_alloc&) {
    // The record lists have messages of their own; this is any other allocation, such as
    // a file name or a report line.
    using norl::operator""_cp437;
    norl::Fatal(cat.Console, "Erreur mémoire...\n"_cp437.view(), 3);
  }
}
