// norl_steps BASE OUTDIR: reads the listings BASE.1, BASE.2, ... as norl does, then times the
// report steps that the page map is measured against, each on its own: the seat listing as
// norl writes it (sorting and analysing the seats on the way), then on a second reading of the
// tape the analysis alone and the page map after it. The reports go to OUTDIR as steps.lst and
// steps.html; their sizes are printed with the times.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "analysis/analysis.h"
#include "catalogue/catalogue.h"
#include "input/input.h"
#include "reports/reports.h"

namespace {

void ReadTape(norl::CatalogueStruct& cat, const std::string& szBase) {
  int n = 0;
  while (norl::ReadFile(cat, szBase + "." + std::to_string(n + 1)) == 1) ++n;
  cat.NbSession = n;
}

template <typename F>
double Seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: norl_steps BASE OUTDIR\n");
    return 2;
  }
  std::FILE* pNull = std::fopen("/dev/null", "w");
  if (pNull == nullptr) return 1;
  const std::string szBase = argv[1], szLst = std::string(argv[2]) + "/steps.lst",
                    szHtml = std::string(argv[2]) + "/steps.html";
  std::filesystem::remove(szLst);
  std::filesystem::remove(szHtml);

  norl::RunOptionsStruct run;
  run.Console.pOut = pNull;
  run.Console.pErr = pNull;  // the warnings are norl's to show
  // Each catalogue is left to the system, as norl leaves its own.
  auto* pCat = new norl::CatalogueStruct(run);
  ReadTape(*pCat, szBase);
  int nOk = 0;
  const double tListing = Seconds([&] { nOk += norl::PrintOutput(*pCat, szLst); });

  // The page on a second reading, right after the analysis, as the listing's rows are written
  // right after theirs.
  auto* pCat2 = new norl::CatalogueStruct(run);
  ReadTape(*pCat2, szBase);
  const double tAnalyse = Seconds([&] { norl::AnalyseSieges(*pCat2); });
  const double tHtml = Seconds([&] { nOk += norl::PrintHTML(*pCat2, szHtml); });
  if (nOk != 2) {
    std::fprintf(stderr, "norl_steps: a report was not written\n");
    return 1;
  }
  std::printf("listing_s %.4f\nanalysis_s %.4f\nhtml_s %.4f\nlisting_bytes %ju\nhtml_bytes %ju\n",
              tListing, tAnalyse, tHtml,
              static_cast<std::uintmax_t>(std::filesystem::file_size(szLst)),
              static_cast<std::uintmax_t>(std::filesystem::file_size(szHtml)));
  return 0;
}
