// norl_count BASE: reads the listings BASE.1, BASE.2, ... as norl does and prints what the
// catalogue then holds: seats, break records, and the bytes the break records take. The
// benchmark script divides norl's peak memory by these counts.
#include <cstdio>
#include <string>

#include "catalogue/catalogue.h"
#include "input/input.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: norl_count BASE\n");
    return 2;
  }
  norl::CatalogueStruct cat;
  cat.Console.pErr = std::fopen("/dev/null", "w");  // the warnings are norl's to show
  if (cat.Console.pErr == nullptr) cat.Console.pErr = stderr;
  int nSessions = 0;
  while (norl::ReadFile(cat, std::string(argv[1]) + "." + std::to_string(nSessions + 1)) == 1)
    ++nSessions;
  std::size_t nSeats = 0, nBreaks = 0, nCapacity = 0;
  for (const auto& annee : cat.Annee) {
    nSeats += annee.size();
    for (const auto& pSS : annee) {
      nBreaks += pSS->pErr.size();
      nCapacity += pSS->pErr.capacity();
    }
  }
  std::printf("sessions %d\nseats %zu\nbreaks %zu\nbreak_bytes %zu\nbreak_capacity_bytes %zu\n",
              nSessions, nSeats, nBreaks, nBreaks * sizeof(norl::ErrStruct),
              nCapacity * sizeof(norl::ErrStruct));
  return 0;
}
