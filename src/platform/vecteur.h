// The search under every line read: which of 64 bytes of a listing end a line or the data
// (line feed, carriage return, 0x1A), and whether any of them is a zero byte, which a mapped
// listing must look at twice. Two versions give the same answers: one 16 bytes at a time
// with the processor's vector instructions (SSE2 on x86-64, NEON on AArch64, both always
// there), and a portable one, a word at a time, for every other processor and for the tests.
//
// Only these bytes are marked: tabs, form feeds and the other control bytes stay inside
// their lines, so a listing full of them costs no more than one full of letters.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/octets.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define NORL_SSE2 1
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#define NORL_NEON 1
#endif

namespace norl {

constexpr char FIN_DOS = 0x1A;  // the byte that ends a DOS text file

// True when this build has a vector version; otherwise both masks are the portable one.
constexpr bool HAS_VECTEURS =
#if defined(NORL_SSE2) || defined(NORL_NEON)
    true;
#else
    false;
#endif

// Bit k set when byte k of the 64 bytes at p is a line feed, a carriage return or 0x1A; *pZero
// gets a bit set when one of them is a zero byte. A word at a time: the three bytes are all
// below 0x1C, so the words that hold none of those, nearly all of them in a listing, are
// passed over after one test.
inline std::uint64_t MaskLineEndsPortable(const char* p, std::uint64_t* pZero) {
  std::uint64_t nMasque = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (int k = 0; k < 8; ++k) {
      std::uint64_t w;
      std::memcpy(&w, p + 8 * k, 8);
      if (LanesBelowText(w) == 0) continue;
      *pZero |= LanesEqual(w, 0);
      const std::uint64_t nDrapeaux =
          LanesEqual(w, '\n') | LanesEqual(w, '\r') | LanesEqual(w, FIN_DOS);
      nMasque |= GatherLanes(nDrapeaux) << (8 * k);
    }
  } else {
    for (int k = 0; k < 64; ++k) {
      const char c = p[k];
      if (c == '\0') *pZero = 1;
      if (c == '\n' || c == '\r' || c == FIN_DOS) nMasque |= std::uint64_t{1} << k;
    }
  }
  return nMasque;
}

// The same mask with vector instructions where the processor has them.
inline std::uint64_t MaskLineEndsVector(const char* p, std::uint64_t* pZero) {
#if defined(NORL_SSE2)
  const __m128i nLf = _mm_set1_epi8('\n');
  const __m128i nCr = _mm_set1_epi8('\r');
  const __m128i nFin = _mm_set1_epi8(FIN_DOS);
  const __m128i nZero = _mm_setzero_si128();
  __m128i nZeros = nZero;
  const auto Masque16 = [&](const char* q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    nZeros = _mm_or_si128(nZeros, _mm_cmpeq_epi8(v, nZero));
    const __m128i nFins = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nLf), _mm_cmpeq_epi8(v, nCr)),
                                       _mm_cmpeq_epi8(v, nFin));
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(nFins)));
  };
  const std::uint64_t nMasque =
      Masque16(p) | Masque16(p + 16) << 16 | Masque16(p + 32) << 32 | Masque16(p + 48) << 48;
  *pZero |= static_cast<unsigned>(_mm_movemask_epi8(nZeros));
  return nMasque;
#elif defined(NORL_NEON)
  // NEON has no byte mask: each flag keeps the bit of its place in its group of eight, and
  // three pairwise additions fold the 64 flags into 64 bits.
  static constexpr std::uint8_t POIDS[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                             1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t nPoids = vld1q_u8(POIDS);
  uint8x16_t nZeros = vdupq_n_u8(0);
  const auto Drapeaux = [&](const char* q) {
    const uint8x16_t v = vld1q_u8(reinterpret_cast<const std::uint8_t*>(q));
    nZeros = vorrq_u8(nZeros, vceqq_u8(v, vdupq_n_u8(0)));
    const uint8x16_t nFins =
        vorrq_u8(vorrq_u8(vceqq_u8(v, vdupq_n_u8('\n')), vceqq_u8(v, vdupq_n_u8('\r'))),
                 vceqq_u8(v, vdupq_n_u8(FIN_DOS)));
    return vandq_u8(nFins, nPoids);
  };
  const uint8x16_t a = vpaddq_u8(Drapeaux(p), Drapeaux(p + 16));
  const uint8x16_t b = vpaddq_u8(Drapeaux(p + 32), Drapeaux(p + 48));
  const uint8x16_t c = vpaddq_u8(a, b);
  *pZero |= vmaxvq_u8(nZeros);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(c, c)), 0);
#else
  return MaskLineEndsPortable(p, pZero);
#endif
}

}  // namespace norl
