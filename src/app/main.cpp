// norl: audits the pages recorded on one tape from its session listings.
#include "app/app.h"

int main(int argc, char** argv) {
  norl::CatalogueStruct cat;
  cat.Console = norl::OpenConsole();
  return norl::RunNorl(cat, argc, argv);
}
