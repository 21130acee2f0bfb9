// norl_count BASE: reads the listings BASE.1, BASE.2, ... as norl does and prints what it
// met: seats, break records (which the run no longer keeps, only the substitutions they
// show), and the bytes those substitutions take. The benchmark script gives these counts in
// its notes.
#include <cstdio>
#include <string>

#include "catalogue/catalogue.h"
#include "input/input.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: norl_count BASE\n");
    return 2;
  }
  norl::RunOptionsStruct run;
  run.Console.pErr = std::fopen("/dev/null", "w");  // the warnings are norl's to show
  if (run.Console.pErr == nullptr) run.Console.pErr = stderr;
  std::size_t nBreaks = 0;
  run.OnBreak = [&nBreaks](const norl::SiegeStruct&, const norl::ErrStruct&) { ++nBreaks; };
  norl::CatalogueStruct cat(run);
  int nSessions = 0;
  while (norl::ReadFile(cat, std::string(argv[1]) + "." + std::to_string(nSessions + 1)) == 1)
    ++nSessions;
  norl::CloseBreak(cat);
  std::size_t nSeats = 0, nCandidats = 0, nCapacity = 0;
  for (const auto& annee : cat.Annee) {
    nSeats += annee.size();
    for (const norl::SiegeStruct& s : annee) {
      nCandidats += s.pCandidat.size();
      nCapacity += s.pCandidat.capacity();
    }
  }
  std::printf(
      "sessions %d\nseats %zu\nbreaks %zu\nsubstitutions %zu\nsubstitution_bytes %zu\n"
      "substitution_capacity_bytes %zu\n",
      nSessions, nSeats, nBreaks, nCandidats, nCandidats * sizeof(norl::SubstStruct),
      nCapacity * sizeof(norl::SubstStruct));
  return 0;
}
