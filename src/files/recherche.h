// The line search: the instructions a listing's line ends are found with. Each processor
// runs the widest its system lets it (AVX-512BW, AVX2, SSE2, NEON), found once when the
// process first asks, as the C library chooses its own string functions; every search finds
// the same lines. NORL_SIMD forces one for the tests and the benchmarks (app/process.cpp).
#pragma once

#include <string_view>

namespace norl {

enum RechercheEnum : unsigned char {
  RECHERCHE_PORTABLE,  // eight bytes at a time in a 64-bit word, on every processor
  RECHERCHE_SSE2,      // 16 bytes at a time: every x86-64 processor
  RECHERCHE_AVX2,      // 32 bytes at a time: x86-64 with AVX2, BMI1 and BMI2
  RECHERCHE_AVX512,    // 64 bytes at a time: x86-64 with AVX-512F and AVX-512BW
  RECHERCHE_NEON,      // 16 bytes at a time: every AArch64 processor
};
constexpr int NB_RECHERCHES = 5;

// The search's name, as NORL_SIMD takes it: "portable", "sse2", "avx2", "avx512", "neon".
std::string_view SearchName(RechercheEnum nRecherche);

// True when this build has the search and this processor and its system can run it: the
// processor has the instructions (cpuid), and the system saves the registers they use
// between threads (xgetbv).
bool CanSearch(RechercheEnum nRecherche);

// The widest search that can run here, found once.
RechercheEnum BestSearch();

}  // namespace norl
