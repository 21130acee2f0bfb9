// Micro-benchmarks behind three choices of the reader and the reports (norl_microbench; the
// times that count are bench/run.sh's, on whole tapes):
// - listings are mapped rather than read in blocks, and their line ends found from 64-byte
//   masks built with the widest vector instructions the processor has (BM_ReaderLines, for
//   each search and both ways of reading, on a clean listing with LF ends and on its twin
//   with CR LF ends, the format of real listings; bench/run.sh compares mapped_portable_crlf
//   with mapped_sse2_crlf, and the vector searches with each other);
// - a page line that simply follows the previous one is counted without the general
//   handling (BM_PageLineInSequence against BM_PageLineThatBreaks);
// - report cells are written piece by piece, without a format read at run time
//   (BM_CellFormat against BM_CellLigneRapport and BM_CellSnprintf).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/coupe.h"
#include "files/dosread.h"
#include "gen/gen.h"
#include "input/input.h"
#include "reports/frame.h"

using norl::operator""_fmt;

namespace {

// The text of one page line of a listing, as the listing generator writes them, numbered n.
std::string PageLine(int n) {
  char sz[64];
  std::snprintf(sz, sizeof sz, "  15/06/90  08:%02d   Fichier   %04d.00   OK", n % 60,
                n % 2000 + 1);
  return sz;
}

constexpr std::uint64_t TAILLE_LISTING = 16u << 20;

// A clean listing of about 16 MiB from the listing generator, in a temporary directory,
// made once: page furniture, seat lines and page lines, as on a real tape; with CR LF ends,
// the same lines.
std::string MakeListingFile(norl::gen::LineEndKind nLineEnds, const char* szBase) {
  const std::string szDir = std::filesystem::temp_directory_path().string();
  norl::gen::GenOptionsStruct opt;
  opt.nProfile = norl::gen::ProfileKind::kClean;
  opt.nSize = TAILLE_LISTING;
  opt.nLineEnds = nLineEnds;
  opt.szBase = szBase;
  std::string szErr;
  if (!norl::gen::WriteTape(opt, szDir, nullptr, &szErr))
    std::fprintf(stderr, "norl_microbench: %s\n", szErr.c_str());
  return szDir + "/" + szBase + ".1";
}

const std::string& ListingFile(bool bCrLf) {
  static const std::string szLf = MakeListingFile(norl::gen::LineEndKind::kLf, "MICRO");
  static const std::string szCrLf = MakeListingFile(norl::gen::LineEndKind::kCrLf, "MICROCR");
  return bCrLf ? szCrLf : szLf;
}

// Counts the lines the walk hands out, on its fast path.
struct CompteStruct {
  std::size_t n = 0;
  bool FastLine(const norl::DosLineStruct&) {
    ++n;
    return true;
  }
  bool Line(const norl::DosLineStruct&) {
    ++n;
    return true;
  }
  bool EndOfBytes() { return true; }
};

// Every line of the listing, read as the tool reads it, with the search nRecherche.
void BM_ReaderLines(benchmark::State& state, bool bProjection, norl::RechercheEnum nRecherche,
                    bool bCrLf) {
  if (!norl::CanSearch(nRecherche)) {
    state.SkipWithError("this processor lacks the search");
    return;
  }
  norl::LectureStruct lecture;
  lecture.bProjection = bProjection;
  lecture.nRecherche = nRecherche;
  const std::string& szNom = ListingFile(bCrLf);
  for (auto _ : state) {
    norl::DosReaderStruct r;
    if (norl::OpenDosFile(&r, szNom, lecture) != norl::LISTING_OUVERT)
      state.SkipWithError("no listing");
    CompteStruct compte;
    norl::WalkDosLines(&r, compte);
    benchmark::DoNotOptimize(compte.n);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(szNom)));
}
BENCHMARK_CAPTURE(BM_ReaderLines, mapped_avx512, true, norl::RECHERCHE_AVX512, false);
BENCHMARK_CAPTURE(BM_ReaderLines, mapped_avx2, true, norl::RECHERCHE_AVX2, false);
BENCHMARK_CAPTURE(BM_ReaderLines, mapped_sse2, true, norl::RECHERCHE_SSE2, false);
BENCHMARK_CAPTURE(BM_ReaderLines, mapped_neon, true, norl::RECHERCHE_NEON, false);
BENCHMARK_CAPTURE(BM_ReaderLines, mapped_portable, true, norl::RECHERCHE_PORTABLE, false);
BENCHMARK_CAPTURE(BM_ReaderLines, blocks_best, false, norl::BestSearch(), false);
BENCHMARK_CAPTURE(BM_ReaderLines, blocks_portable, false, norl::RECHERCHE_PORTABLE, false);
BENCHMARK_CAPTURE(BM_ReaderLines, mapped_avx512_crlf, true, norl::RECHERCHE_AVX512, true);
BENCHMARK_CAPTURE(BM_ReaderLines, mapped_avx2_crlf, true, norl::RECHERCHE_AVX2, true);
BENCHMARK_CAPTURE(BM_ReaderLines, mapped_sse2_crlf, true, norl::RECHERCHE_SSE2, true);
BENCHMARK_CAPTURE(BM_ReaderLines, mapped_neon_crlf, true, norl::RECHERCHE_NEON, true);
BENCHMARK_CAPTURE(BM_ReaderLines, mapped_portable_crlf, true, norl::RECHERCHE_PORTABLE, true);
BENCHMARK_CAPTURE(BM_ReaderLines, blocks_best_crlf, false, norl::BestSearch(), true);
BENCHMARK_CAPTURE(BM_ReaderLines, blocks_portable_crlf, false, norl::RECHERCHE_PORTABLE, true);

// Page lines 1 to 2000 of one seat, in sequence, or each with an extension, so that every
// one opens a break record.
void RunPageLines(benchmark::State& state, bool bRuptures) {
  std::vector<std::string> lignes;
  for (int n = 0; n < 2000; ++n) {
    std::string sz = PageLine(n);
    if (bRuptures) sz[36] = '1';
    lignes.push_back(sz);
  }
  for (auto _ : state) {
    state.PauseTiming();
    const norl::RunOptionsStruct run;
    norl::CatalogueStruct cat(run);
    norl::NewSiege(cat, {"    Siege : 1988\\0042", true});
    state.ResumeTiming();
    for (const std::string& sz : lignes) norl::NewPage(cat, {sz, true});
    benchmark::DoNotOptimize(cat.nPrevPage);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lignes.size()));
}
void BM_PageLineInSequence(benchmark::State& state) { RunPageLines(state, false); }
void BM_PageLineThatBreaks(benchmark::State& state) { RunPageLines(state, true); }
BENCHMARK(BM_PageLineInSequence);
BENCHMARK(BM_PageLineThatBreaks);

// One present-and-missing pair of cells of the seat listing, by their formats read when the
// program is built...
void BM_CellFormat(benchmark::State& state) {
  norl::LigneRapportStruct ligne;
  int n = 0;
  for (auto _ : state) {
    ligne.n = 0;
    ligne.Put<"| %4d à %4d "_fmt>(n % 2000, n % 2000 + 40);
    ligne.Put<"%d a %d;"_fmt>(n % 2000, n % 2000 + 40);
    benchmark::DoNotOptimize(ligne.sz);
    ++n;
  }
}
BENCHMARK(BM_CellFormat);

// ... and the same pieces written one by one by hand.
void BM_CellLigneRapport(benchmark::State& state) {
  norl::LigneRapportStruct ligne;
  int n = 0;
  for (auto _ : state) {
    ligne.n = 0;
    ligne.PutText("| ");
    ligne.PutNumber(n % 2000, {'d', false, 4});
    ligne.PutText(" \x85 ");
    ligne.PutNumber(n % 2000 + 40, {'d', false, 4});
    ligne.PutText(" ");
    ligne.PutNumber(n % 2000, {});
    ligne.PutText(" a ");
    ligne.PutNumber(n % 2000 + 40, {});
    ligne.PutText(";");
    benchmark::DoNotOptimize(ligne.sz);
    ++n;
  }
}
BENCHMARK(BM_CellLigneRapport);

void BM_CellSnprintf(benchmark::State& state) {
  std::string sz;
  int n = 0;
  for (auto _ : state) {
    sz.clear();
    char szTexte[256];
    int nLong = std::snprintf(szTexte, sizeof szTexte, "| %4d \x85 %4d ", n % 2000, n % 2000 + 40);
    sz.append(szTexte, static_cast<std::size_t>(nLong));
    nLong = std::snprintf(szTexte, sizeof szTexte, "%d a %d;", n % 2000, n % 2000 + 40);
    sz.append(szTexte, static_cast<std::size_t>(nLong));
    benchmark::DoNotOptimize(sz.data());
    ++n;
  }
}
BENCHMARK(BM_CellSnprintf);

}  // namespace

BENCHMARK_MAIN();
