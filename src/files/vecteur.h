// The search under every line read: which of 64 bytes of a listing can end a line. Two masks
// at two prices: the control bytes (below TEXTE_MIN), one comparison a byte, which in a
// listing are nearly all line feeds and carriage returns; and the bytes that do end a line or
// the data (line feed, carriage return, 0x1A), with whether any byte is a zero, which a
// mapped listing must look at twice. The reader takes the second only for a window whose
// first mask shows another control byte, so a listing full of tabs or zeros costs two masks
// a window, never a visit a byte.
//
// Each comes in two versions that give the same masks: one 16 bytes at a time with the
// processor's vector instructions (SSE2 on x86-64, NEON on AArch64, both always there), and
// a portable one, a word at a time, for every other processor and for the tests.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "files/octets.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define NORL_SSE2 1
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#define NORL_NEON 1
#endif

namespace norl {

constexpr char FIN_DOS = 0x1A;  // the byte that ends a DOS text file

// The portable masks, a word at a time. Bit k of a mask stands for byte k of the 64 bytes
// at p.
struct PortableSearchStruct {
  // Bit k set when byte k is below TEXTE_MIN.
  [[gnu::always_inline]] static std::uint64_t Controls(const char* p) {
    std::uint64_t nMasque = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (int k = 0; k < 8; ++k) {
        std::uint64_t w;
        std::memcpy(&w, p + 8 * k, 8);
        nMasque |= GatherLanes(LanesBelowText(w)) << (8 * k);
      }
    } else {
      for (int k = 0; k < 64; ++k)
        if (IsBelowText(p[k])) nMasque |= std::uint64_t{1} << k;
    }
    return nMasque;
  }

  // Bit k set when byte k is a line feed, a carriage return or 0x1A; *pZero gets a bit set
  // when one of the bytes is a zero byte. The three are below TEXTE_MIN, so a word that
  // holds none of those is passed over after one test.
  [[gnu::always_inline]] static std::uint64_t LineEnds(const char* p, std::uint64_t* pZero) {
    std::uint64_t nMasque = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (int k = 0; k < 8; ++k) {
        std::uint64_t w;
        std::memcpy(&w, p + 8 * k, 8);
        if (LanesBelowText(w) == 0) continue;
        *pZero |= LanesEqual(w, 0);
        const std::uint64_t nFins =
            LanesEqual(w, '\n') | LanesEqual(w, '\r') | LanesEqual(w, FIN_DOS);
        nMasque |= GatherLanes(nFins) << (8 * k);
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
};

// The same masks with vector instructions where the processor has them.
struct VectorSearchStruct {
#if defined(NORL_SSE2)
  // 16 bytes as a mask of 16 bits, from one comparison of each byte.
  template <typename F>
  [[gnu::always_inline]] static std::uint64_t Masque64(const char* p, F&& fCompare) {
    const auto Masque16 = [&](const char* q) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(fCompare(v))));
    };
    return Masque16(p) | Masque16(p + 16) << 16 | Masque16(p + 32) << 32 | Masque16(p + 48) << 48;
  }

  [[gnu::always_inline]] static std::uint64_t Controls(const char* p) {
    // SSE2 compares bytes as signed numbers: with bit 7 flipped, the bytes below TEXTE_MIN
    // are the lowest.
    const __m128i nBit7 = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i nSeuil = _mm_set1_epi8(static_cast<char>(TEXTE_MIN ^ 0x80));
    return Masque64(p, [&](__m128i v) { return _mm_cmplt_epi8(_mm_xor_si128(v, nBit7), nSeuil); });
  }

  [[gnu::always_inline]] static std::uint64_t LineEnds(const char* p, std::uint64_t* pZero) {
    const __m128i nZero = _mm_setzero_si128();
    __m128i nZeros = nZero;
    const std::uint64_t nMasque = Masque64(p, [&](__m128i v) {
      nZeros = _mm_or_si128(nZeros, _mm_cmpeq_epi8(v, nZero));
      return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                          _mm_cmpeq_epi8(v, _mm_set1_epi8(FIN_DOS)));
    });
    *pZero |= static_cast<unsigned>(_mm_movemask_epi8(nZeros));
    return nMasque;
  }
#elif defined(NORL_NEON)
  // NEON has no byte mask: each flag keeps the bit of its place in its group of eight, and
  // three pairwise additions fold the 64 flags into 64 bits.
  template <typename F>
  [[gnu::always_inline]] static std::uint64_t Masque64(const char* p, F&& fCompare) {
    static constexpr std::uint8_t POIDS[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                               1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t nPoids = vld1q_u8(POIDS);
    const auto Drapeaux = [&](const char* q) {
      return vandq_u8(fCompare(vld1q_u8(reinterpret_cast<const std::uint8_t*>(q))), nPoids);
    };
    const uint8x16_t a = vpaddq_u8(Drapeaux(p), Drapeaux(p + 16));
    const uint8x16_t b = vpaddq_u8(Drapeaux(p + 32), Drapeaux(p + 48));
    const uint8x16_t c = vpaddq_u8(a, b);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(c, c)), 0);
  }

  [[gnu::always_inline]] static std::uint64_t Controls(const char* p) {
    const uint8x16_t nSeuil = vdupq_n_u8(TEXTE_MIN - 1);
    return Masque64(p, [&](uint8x16_t v) { return vcleq_u8(v, nSeuil); });
  }

  [[gnu::always_inline]] static std::uint64_t LineEnds(const char* p, std::uint64_t* pZero) {
    uint8x16_t nZeros = vdupq_n_u8(0);
    const std::uint64_t nMasque = Masque64(p, [&](uint8x16_t v) {
      nZeros = vorrq_u8(nZeros, vceqq_u8(v, vdupq_n_u8(0)));
      return vorrq_u8(vorrq_u8(vceqq_u8(v, vdupq_n_u8('\n')), vceqq_u8(v, vdupq_n_u8('\r'))),
                      vceqq_u8(v, vdupq_n_u8(FIN_DOS)));
    });
    *pZero |= vmaxvq_u8(nZeros);
    return nMasque;
  }
#else
  static std::uint64_t Controls(const char* p) { return PortableSearchStruct::Controls(p); }
  static std::uint64_t LineEnds(const char* p, std::uint64_t* pZero) {
    return PortableSearchStruct::LineEnds(p, pZero);
  }
#endif
};

}  // namespace norl
