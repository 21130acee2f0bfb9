// The search under every line read: which of 64 bytes of a listing are control bytes (below
// 0x1C), the bytes where a line can end. Two versions give the same mask: one 16 bytes at a
// time with the processor's vector instructions (SSE2 on x86-64, NEON on AArch64, both
// always there), and a portable one, a word at a time, for every other processor and for
// the tests.
//
// Line feeds, carriage returns and 0x1A are the bytes that matter; tabs, form feeds and the
// other control bytes below 0x1C are found too, since one comparison finds them all, and the
// caller passes over them. Text bytes, accented letters and box drawing included, are all
// 0x1C or more.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define NORL_SSE2 1
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#define NORL_NEON 1
#endif

namespace norl {

constexpr unsigned char CONTROLE_MAX = 0x1B;  // the highest byte the masks mark

// True when this build has a vector version; otherwise both masks are the portable one.
constexpr bool HAS_VECTEURS =
#if defined(NORL_SSE2) || defined(NORL_NEON)
    true;
#else
    false;
#endif

// Bit k set when byte k of the 64 bytes at p is a control byte: a word at a time. In each
// byte, its low seven bits plus 0x64 reach bit 7 exactly when they are 0x1C or more, and no
// byte carries into the next; a byte with bit 7 clear that does not reach it is a control
// byte. A multiplication then gathers the eight flags of a word into eight bits.
inline std::uint64_t MaskControlPortable(const char* p) {
  std::uint64_t nMasque = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t BIT7 = 0x8080808080808080u;
    constexpr std::uint64_t BITS_BAS = 0x7F7F7F7F7F7F7F7Fu;
    constexpr std::uint64_t VERS_1C = 0x6464646464646464u;  // 0x80 - 0x1C in every byte
    constexpr std::uint64_t RASSEMBLE = 0x0102040810204080u;
    for (int k = 0; k < 8; ++k) {
      std::uint64_t w;
      std::memcpy(&w, p + 8 * k, 8);
      const std::uint64_t nDrapeaux = ~(((w & BITS_BAS) + VERS_1C) | w) & BIT7;
      nMasque |= (((nDrapeaux >> 7) * RASSEMBLE) >> 56) << (8 * k);
    }
  } else {
    for (int k = 0; k < 64; ++k)
      if (static_cast<unsigned char>(p[k]) <= CONTROLE_MAX) nMasque |= std::uint64_t{1} << k;
  }
  return nMasque;
}

// The same mask with vector instructions where the processor has them.
inline std::uint64_t MaskControlVector(const char* p) {
#if defined(NORL_SSE2)
  // SSE2 compares bytes as signed numbers: with bit 7 flipped, the bytes 0x00 to 0x1B are
  // the 28 lowest, below 0x1C with bit 7 flipped.
  const __m128i nBit7 = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i nSeuil = _mm_set1_epi8(static_cast<char>((CONTROLE_MAX + 1) ^ 0x80));
  const auto Masque16 = [nBit7, nSeuil](const char* q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(_mm_xor_si128(v, nBit7), nSeuil))));
  };
  return Masque16(p) | Masque16(p + 16) << 16 | Masque16(p + 32) << 32 | Masque16(p + 48) << 48;
#elif defined(NORL_NEON)
  // NEON has no byte mask: each flag keeps the bit of its place in its group of eight, and
  // three pairwise additions fold the 64 flags into 64 bits.
  static constexpr std::uint8_t POIDS[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                             1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t nPoids = vld1q_u8(POIDS);
  const uint8x16_t nSeuil = vdupq_n_u8(CONTROLE_MAX);
  const auto Drapeaux = [&](const char* q) {
    return vandq_u8(vcleq_u8(vld1q_u8(reinterpret_cast<const std::uint8_t*>(q)), nSeuil), nPoids);
  };
  const uint8x16_t a = vpaddq_u8(Drapeaux(p), Drapeaux(p + 16));
  const uint8x16_t b = vpaddq_u8(Drapeaux(p + 32), Drapeaux(p + 48));
  const uint8x16_t c = vpaddq_u8(a, b);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(c, c)), 0);
#else
  return MaskControlPortable(p);
#endif
}

}  // namespace norl
