// Which line searches this processor can run. On x86-64 the processor says which
// instructions it has (cpuid), and the system which registers it saves when it switches
// threads (xgetbv): AVX2 needs the 256-bit registers saved, AVX-512 the 512-bit ones and its
// mask registers too. A processor that has the instructions under a system that does not save
// their registers cannot use them, so both are asked, as the C library does for its own
// string functions.
#include "files/recherche.h"

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define NORL_X86_64 1
#endif

namespace norl {

namespace {

constexpr std::string_view NOMS[NB_RECHERCHES] = {"portable", "sse2", "avx2", "avx512", "neon"};

#if defined(NORL_X86_64)
// The searches past SSE2 this processor and its system can run, as flags of 1 << search.
unsigned ProbeX86() {
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return 0;
  const bool bXsave = (c & (1u << 27)) != 0;  // OSXSAVE: the system uses xgetbv
  const bool bAvx = (c & (1u << 28)) != 0;
  if (!bXsave || !bAvx || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return 0;
  const bool bBmi = (b & (1u << 3)) != 0 && (b & (1u << 8)) != 0;  // BMI1 and BMI2
  const bool bAvx2 = (b & (1u << 5)) != 0;
  const bool bAvx512 = (b & (1u << 16)) != 0 && (b & (1u << 30)) != 0;  // F and BW
  std::uint32_t nBas, nHaut;
  __asm__("xgetbv" : "=a"(nBas), "=d"(nHaut) : "c"(0));
  // XCR0: bits 1 and 2, the 128-bit and 256-bit halves; bits 5 to 7, the mask registers and
  // the upper halves of the 512-bit ones.
  const bool bYmm = (nBas & 0x06u) == 0x06u;
  const bool bZmm = (nBas & 0xE6u) == 0xE6u;
  unsigned n = 0;
  if (bBmi && bAvx2 && bYmm) n |= 1u << RECHERCHE_AVX2;
  if (bBmi && bAvx2 && bAvx512 && bZmm) n |= 1u << RECHERCHE_AVX512;
  return n;
}
#endif

// The searches that can run here, as flags of 1 << search.
unsigned Available() {
  static const unsigned nDisponibles = [] {
    unsigned n = 1u << RECHERCHE_PORTABLE;
#if defined(NORL_X86_64)
    n |= 1u << RECHERCHE_SSE2;
    n |= ProbeX86();
#elif defined(__aarch64__) && defined(__ARM_NEON)
    n |= 1u << RECHERCHE_NEON;
#endif
    return n;
  }();
  return nDisponibles;
}

}  // namespace

std::string_view SearchName(RechercheEnum nRecherche) { return NOMS[nRecherche]; }

bool CanSearch(RechercheEnum nRecherche) { return (Available() & (1u << nRecherche)) != 0; }

RechercheEnum BestSearch() {
  // From the widest down; every build can run the portable search.
  for (const RechercheEnum n : {RECHERCHE_AVX512, RECHERCHE_AVX2, RECHERCHE_NEON, RECHERCHE_SSE2})
    if (CanSearch(n)) return n;
  return RECHERCHE_PORTABLE;
}

}  // namespace norl
