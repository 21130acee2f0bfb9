// Eight bytes at a time in a 64-bit word: tests on every byte (a lane) of a word at once,
// for the line search and the page-line fields. A lane's answer is its bit 7; no lane carries
// into the next, so every answer is exact.
//
//   word:   lane 7 ... lane 1  lane 0     lane k is the byte at p + k of a word read from p
//   answer: bit 63 ... bit 15  bit 7      (on a little-endian processor)
#pragma once

#include <cstdint>

namespace norl {

// Bytes below this are the control bytes that the page-line fields show as spaces, and the
// only ones a line end can be: every text byte, accented letters and box drawing included,
// is TEXTE_MIN or more.
constexpr unsigned char TEXTE_MIN = 0x1C;

constexpr std::uint64_t LANES_BIT7 = 0x8080808080808080u;
constexpr std::uint64_t LANES_BAS = 0x7F7F7F7F7F7F7F7Fu;  // the low seven bits of each lane

// c in every lane.
constexpr std::uint64_t Lanes(unsigned char c) { return 0x0101010101010101u * c; }

inline bool IsBelowText(char c) { return static_cast<unsigned char>(c) < TEXTE_MIN; }

// Bit 7 of each lane of w that holds a byte below c (1 to 0x80). A lane's low seven bits plus
// 0x80 - c reach bit 7 exactly when they are c or more; a lane below it also has its own
// bit 7 clear.
constexpr std::uint64_t LanesBelow(std::uint64_t w, unsigned char c) {
  return ~(((w & LANES_BAS) + Lanes(static_cast<unsigned char>(0x80 - c))) | w) & LANES_BIT7;
}

// Bit 7 of each lane of w that holds a byte below TEXTE_MIN.
constexpr std::uint64_t LanesBelowText(std::uint64_t w) { return LanesBelow(w, TEXTE_MIN); }

// Bit 7 of each lane of x that is zero: its low seven bits plus 0x7F reach bit 7 unless
// they are all clear, and its own bit 7 must be clear too.
constexpr std::uint64_t LanesZero(std::uint64_t x) {
  return ~(((x & LANES_BAS) + LANES_BAS) | x) & LANES_BIT7;
}

// Bit 7 of each lane of w that holds the byte c: the lanes that are zero after an xor.
constexpr std::uint64_t LanesEqual(std::uint64_t w, unsigned char c) {
  return LanesZero(w ^ Lanes(c));
}

// The answers of the eight lanes as the eight low bits, lane k in bit k (little-endian
// lanes): a multiplication gathers them into the top byte.
constexpr std::uint64_t GatherLanes(std::uint64_t nReponses) {
  return ((nReponses >> 7) * 0x0102040810204080u) >> 56;
}

// Every lane with an answer becomes 0xFF, every other 0.
constexpr std::uint64_t SpreadLanes(std::uint64_t nReponses) { return (nReponses >> 7) * 0xFF; }

}  // namespace norl
