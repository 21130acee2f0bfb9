// The searches under every line read: where, in a window of 64 bytes of a listing, lines
// end. A window is first looked at for its line feeds alone, with one test of the whole
// window for anything that asks more: a carriage return that is not right before a line
// feed, 0x1A, a zero byte, any other control byte below TEXTE_MIN. In a listing nearly every
// window has none, and its line feeds are all its line ends: a CR LF line end costs no more
// than a lone line feed, since the carriage return before a line feed is seen in the same
// test. The rare window that has one is looked at again, exactly: its line feeds, carriage
// returns and 0x1A, and whether a byte is zero, which a mapped listing must look into.
//
// Each search gives the same masks: a portable one, a word at a time, and one for each width
// of vector the processors have (SSE2 and NEON, always there on x86-64 and AArch64; AVX2
// and AVX-512BW, which platform/recherche.cpp finds at run time). The wider ones are built
// for their instructions only inside functions that carry their target (coupe.h), and run
// only where CanSearch says so.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "files/octets.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define NORL_SSE2 1
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define NORL_AVX 1
#endif
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#define NORL_NEON 1
#endif

namespace norl {

constexpr char FIN_DOS = 0x1A;  // the byte that ends a DOS text file

constexpr std::size_t TAILLE_FENETRE = 64;  // bytes one mask covers
// Bytes the first look at a window reads: its own, and the one after it, which tells whether
// a carriage return in its last byte comes right before a line feed.
constexpr std::size_t LUS_PAR_FENETRE = TAILLE_FENETRE + 1;

// The first look at a window: bit k of mLf is set when byte k is a line feed; bExacte when
// the window holds anything else a line end can depend on, and must be looked at again. A
// search whose CONTROLES is true sets a bit for every control byte instead, and never
// bExacte: the walk looks at each of those bytes.
struct FenetreStruct {
  std::uint64_t mLf;
  bool bExacte;
};

// The portable searches, a word at a time. Bit k of a mask stands for byte k of the 64 bytes
// at p. A word at a time, telling a carriage return before a line feed from any other costs
// more than telling each control byte from the text: the first look gives every control
// byte (CONTROLES), and the walk passes over the carriage return of each CR LF itself.
struct PortableSearchStruct {
  static constexpr bool CONTROLES = true;

  // Bit k set when byte k is below TEXTE_MIN. Reads the 64 bytes at p.
  [[gnu::always_inline]] static FenetreStruct Window(const char* p) {
    std::uint64_t m = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (int k = 0; k < 8; ++k) {
        std::uint64_t w;
        std::memcpy(&w, p + 8 * k, 8);
        m |= GatherLanes(LanesBelowText(w)) << (8 * k);
      }
    } else {
      for (int k = 0; k < 64; ++k)
        if (IsBelowText(p[k])) m |= std::uint64_t{1} << k;
    }
    return {m, false};
  }

  // Bit k set when byte k is a line feed, a carriage return or 0x1A; *pZero gets a bit set
  // when one of the bytes is a zero byte. Reads the 64 bytes at p.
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

#if defined(NORL_SSE2)
// 16 bytes at a time. SSE2 compares bytes as signed numbers; a saturated subtraction from
// TEXTE_MIN is not zero exactly where a byte is below it.
struct Sse2SearchStruct {
  static constexpr bool CONTROLES = false;

  [[gnu::always_inline]] static FenetreStruct Window(const char* p) {
    const __m128i nLf = _mm_set1_epi8('\n'), nCr = _mm_set1_epi8('\r');
    const __m128i nSeuil = _mm_set1_epi8(static_cast<char>(TEXTE_MIN));
    __m128i nAutres = _mm_setzero_si128();
    std::uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i vSuivant = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
      const __m128i nLfs = _mm_cmpeq_epi8(v, nLf);
      const __m128i nFins =
          _mm_or_si128(nLfs, _mm_and_si128(_mm_cmpeq_epi8(v, nCr), _mm_cmpeq_epi8(vSuivant, nLf)));
      nAutres = _mm_or_si128(nAutres, _mm_andnot_si128(nFins, _mm_subs_epu8(nSeuil, v)));
      m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(nLfs))) << (16 * k);
    }
    const bool bExacte = _mm_movemask_epi8(_mm_cmpeq_epi8(nAutres, _mm_setzero_si128())) != 0xFFFF;
    return {m, bExacte};
  }

  [[gnu::always_inline]] static std::uint64_t LineEnds(const char* p, std::uint64_t* pZero) {
    const __m128i nZero = _mm_setzero_si128();
    __m128i nZeros = nZero;
    std::uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      nZeros = _mm_or_si128(nZeros, _mm_cmpeq_epi8(v, nZero));
      const __m128i nFins = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8(FIN_DOS)));
      m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(nFins))) << (16 * k);
    }
    *pZero |= static_cast<unsigned>(_mm_movemask_epi8(nZeros));
    return m;
  }
};
#endif

#if defined(NORL_AVX)
// 32 bytes at a time, for processors with AVX2 (and BMI1 and BMI2, which the walk of the
// masks then uses). The exact look is SSE2's.
struct Avx2SearchStruct {
  static constexpr bool CONTROLES = false;

  [[gnu::target("avx2,bmi,bmi2")]] static inline FenetreStruct Window(const char* p) {
    const __m256i nLf = _mm256_set1_epi8('\n'), nCr = _mm256_set1_epi8('\r');
    const __m256i nSeuil = _mm256_set1_epi8(static_cast<char>(TEXTE_MIN));
    __m256i nAutres = _mm256_setzero_si256();
    std::uint64_t m = 0;
    for (int k = 0; k < 2; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
      const __m256i vSuivant = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k + 1));
      const __m256i nLfs = _mm256_cmpeq_epi8(v, nLf);
      const __m256i nFins = _mm256_or_si256(
          nLfs, _mm256_and_si256(_mm256_cmpeq_epi8(v, nCr), _mm256_cmpeq_epi8(vSuivant, nLf)));
      nAutres = _mm256_or_si256(nAutres, _mm256_andnot_si256(nFins, _mm256_subs_epu8(nSeuil, v)));
      m |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(nLfs)))
           << (32 * k);
    }
    return {m, _mm256_testz_si256(nAutres, nAutres) == 0};
  }

  [[gnu::target("avx2,bmi,bmi2")]] static inline std::uint64_t LineEnds(const char* p,
                                                                        std::uint64_t* pZero) {
    return Sse2SearchStruct::LineEnds(p, pZero);
  }
};

// 64 bytes at a time, in one register and one mask register, for processors with AVX-512F
// and AVX-512BW.
struct Avx512SearchStruct {
  static constexpr bool CONTROLES = false;

  [[gnu::target("avx512f,avx512bw,bmi,bmi2")]] static inline FenetreStruct Window(const char* p) {
    const __m512i v = _mm512_loadu_si512(p);
    const __m512i vSuivant = _mm512_loadu_si512(p + 1);
    const __m512i nLf = _mm512_set1_epi8('\n');
    const std::uint64_t mLf = _mm512_cmpeq_epi8_mask(v, nLf);
    const std::uint64_t mCrLf = _mm512_mask_cmpeq_epi8_mask(
        _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r')), vSuivant, nLf);
    const std::uint64_t mControles =
        _mm512_cmplt_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(TEXTE_MIN)));
    return {mLf, (mControles & ~(mLf | mCrLf)) != 0};
  }

  [[gnu::target("avx512f,avx512bw,bmi,bmi2")]] static inline std::uint64_t LineEnds(
      const char* p, std::uint64_t* pZero) {
    return Sse2SearchStruct::LineEnds(p, pZero);
  }
};
#endif

#if defined(NORL_NEON)
// 16 bytes at a time. NEON has no byte mask: each flag keeps the bit of its place in its
// group of eight, and three pairwise additions fold the 64 flags into 64 bits.
struct NeonSearchStruct {
  static constexpr bool CONTROLES = false;

  template <typename F>
  [[gnu::always_inline]] static std::uint64_t Masque64(const char* p, F&& fCompare) {
    static constexpr std::uint8_t POIDS[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                               1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t nPoids = vld1q_u8(POIDS);
    const auto Drapeaux = [&](int k) { return vandq_u8(fCompare(p + 16 * k), nPoids); };
    const uint8x16_t a = vpaddq_u8(Drapeaux(0), Drapeaux(1));
    const uint8x16_t b = vpaddq_u8(Drapeaux(2), Drapeaux(3));
    const uint8x16_t c = vpaddq_u8(a, b);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(c, c)), 0);
  }

  static const uint8x16_t Load(const char* p) {
    return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
  }

  [[gnu::always_inline]] static FenetreStruct Window(const char* p) {
    const uint8x16_t nLf = vdupq_n_u8('\n'), nCr = vdupq_n_u8('\r');
    const uint8x16_t nSeuil = vdupq_n_u8(TEXTE_MIN);
    uint8x16_t nAutres = vdupq_n_u8(0);
    const std::uint64_t m = Masque64(p, [&](const char* q) {
      const uint8x16_t v = Load(q), vSuivant = Load(q + 1);
      const uint8x16_t nLfs = vceqq_u8(v, nLf);
      const uint8x16_t nFins = vorrq_u8(nLfs, vandq_u8(vceqq_u8(v, nCr), vceqq_u8(vSuivant, nLf)));
      nAutres = vorrq_u8(nAutres, vbicq_u8(vcltq_u8(v, nSeuil), nFins));
      return nLfs;
    });
    return {m, vmaxvq_u8(nAutres) != 0};
  }

  [[gnu::always_inline]] static std::uint64_t LineEnds(const char* p, std::uint64_t* pZero) {
    uint8x16_t nZeros = vdupq_n_u8(0);
    const std::uint64_t m = Masque64(p, [&](const char* q) {
      const uint8x16_t v = Load(q);
      nZeros = vorrq_u8(nZeros, vceqq_u8(v, vdupq_n_u8(0)));
      return vorrq_u8(vorrq_u8(vceqq_u8(v, vdupq_n_u8('\n')), vceqq_u8(v, vdupq_n_u8('\r'))),
                      vceqq_u8(v, vdupq_n_u8(FIN_DOS)));
    });
    *pZero |= vmaxvq_u8(nZeros);
    return m;
  }
};
#endif

}  // namespace norl
