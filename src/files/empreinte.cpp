// XXH64, from its published definition: 32-byte stripes folded into four accumulators, then
// the last bytes and an avalanche.
#include "files/empreinte.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace norl {

namespace {

constexpr std::uint64_t P1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t P2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t P3 = 0x165667B19E3779F9u;
constexpr std::uint64_t P4 = 0x85EBCA77C2B2AE63u;
constexpr std::uint64_t P5 = 0x27D4EB2F165667C5u;
constexpr std::size_t BANDE = 32;  // bytes of one stripe: four lanes of 8

inline std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// The lanes are read as little-endian numbers, whatever the processor's order.
template <typename T>
inline std::uint64_t ReadLittle(const char* p) {
  T n;
  std::memcpy(&n, p, sizeof n);
  if constexpr (std::endian::native == std::endian::big) {
    T m = 0;
    for (std::size_t i = 0; i < sizeof n; ++i, n >>= 8) m = static_cast<T>((m << 8) | (n & 0xFF));
    n = m;
  }
  return n;
}
inline std::uint64_t Read64(const char* p) { return ReadLittle<std::uint64_t>(p); }
inline std::uint64_t Read32(const char* p) { return ReadLittle<std::uint32_t>(p); }

inline std::uint64_t Round(std::uint64_t nAcc, std::uint64_t n) {
  return Rotl(nAcc + n * P2, 31) * P1;
}

inline std::uint64_t Merge(std::uint64_t h, std::uint64_t n) { return (h ^ Round(0, n)) * P1 + P4; }

// Folds every whole stripe of [p, pFin) into v; returns where the rest starts.
const char* AddStripes(std::uint64_t (&v)[4], const char* p, const char* pFin) {
  for (; pFin - p >= static_cast<std::ptrdiff_t>(BANDE); p += BANDE) {
    v[0] = Round(v[0], Read64(p));
    v[1] = Round(v[1], Read64(p + 8));
    v[2] = Round(v[2], Read64(p + 16));
    v[3] = Round(v[3], Read64(p + 24));
  }
  return p;
}

// The fingerprint from the accumulators (when a stripe was ever folded), the total length
// and the last bytes, fewer than a stripe.
std::uint64_t Finish(const std::uint64_t (&v)[4], std::uint64_t nTotal, const char* p,
                     const char* pFin) {
  std::uint64_t h;
  if (nTotal >= BANDE) {
    h = Rotl(v[0], 1) + Rotl(v[1], 7) + Rotl(v[2], 12) + Rotl(v[3], 18);
    for (const std::uint64_t n : v) h = Merge(h, n);
  } else {
    h = P5;
  }
  h += nTotal;
  for (; pFin - p >= 8; p += 8) h = Rotl(h ^ Round(0, Read64(p)), 27) * P1 + P4;
  if (pFin - p >= 4) {
    h = Rotl(h ^ (Read32(p) * P1), 23) * P2 + P3;
    p += 4;
  }
  for (; p < pFin; ++p) h = Rotl(h ^ (static_cast<unsigned char>(*p) * P5), 11) * P1;
  h ^= h >> 33;
  h *= P2;
  h ^= h >> 29;
  h *= P3;
  return h ^ (h >> 32);
}

}  // namespace

EmpreinteStruct::EmpreinteStruct() : v{P1 + P2, P2, 0, 0 - P1} {}

void EmpreinteStruct::Add(const char* p, std::size_t n) {
  nTotal += n;
  const char* const pFin = p + n;
  if (nReste > 0) {
    const std::size_t nPris = std::min(n, BANDE - nReste);
    std::memcpy(szReste + nReste, p, nPris);
    nReste += nPris;
    p += nPris;
    if (nReste < BANDE) return;
    AddStripes(v, szReste, szReste + BANDE);
    nReste = 0;
  }
  p = AddStripes(v, p, pFin);
  nReste = static_cast<std::size_t>(pFin - p);
  std::memcpy(szReste, p, nReste);
}

std::uint64_t EmpreinteStruct::Value() const {
  return Finish(v, nTotal, szReste, szReste + nReste);
}

std::uint64_t FingerprintOf(const char* p, std::size_t n) {
  EmpreinteStruct e;
  e.Add(p, n);
  return e.Value();
}

}  // namespace norl
