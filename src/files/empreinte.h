// The fingerprint of a file's bytes: XXH64, a non-cryptographic 64-bit hash. A collection's
// journal keeps one for each listing and report, so that a file whose times or inode changed
// (a copy, a chmod sweep, a snapshot) is known unchanged when its bytes are the same.
//
// XXH64 is chosen for what the journal needs: it reads four lanes of 8 bytes at a time at
// several gigabytes a second, faster than any disk the listings come from, so a fingerprint
// taken while a file is read costs little; its result is defined byte for byte on every
// system, so a journal written on one machine is read on another; and its published test
// values check this implementation. Changes to a file are accidental here, not hostile: 64
// bits make two different files agree once in 2^64, and nobody who can rewrite a listing
// needs to forge a hash to mislead norl.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace norl {

// A fingerprint taken a piece at a time: the pieces, in order, give the fingerprint of
// their bytes end to end, however they are cut.
struct EmpreinteStruct {
  std::uint64_t v[4];
  char szReste[32];  // the bytes of a stripe not complete yet
  std::size_t nReste = 0;
  std::uint64_t nTotal = 0;

  EmpreinteStruct();
  void Add(const char* p, std::size_t n);
  void Add(std::string_view sz) { Add(sz.data(), sz.size()); }
  std::uint64_t Value() const;  // the fingerprint of every byte added so far
};

// The fingerprint of the n bytes at p, in one piece.
std::uint64_t FingerprintOf(const char* p, std::size_t n);

}  // namespace norl
