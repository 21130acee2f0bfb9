// The fingerprint is XXH64 byte for byte: its published values, and the same value however
// the bytes are cut into pieces.
#include "files/empreinte.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace norl {
namespace {

TEST(Empreinte, PublishedValues) {
  const std::pair<const char*, std::uint64_t> cas[] = {
      {"", 0xEF46DB3751D8E999u},
      {"a", 0xD24EC4F1A98C6E5Bu},
      {"abc", 0x44BC2CF5AD770999u},
      {"abcdefghijklmnopqrstuvwxyz", 0xCFE1F278FA89835Cu},
      {"The quick brown fox jumps over the lazy dog", 0x0B242D361FDA71BCu},
      {"0123456789012345678901234567890123456789012345678901234567890123456789",
       0x4916A0F3F0E1C781u},
  };
  for (const auto& [sz, nAttendu] : cas) {
    SCOPED_TRACE(sz);
    EXPECT_EQ(nAttendu, FingerprintOf(sz, std::strlen(sz)));
  }
}

TEST(Empreinte, PiecesGiveTheWholeValue) {
  std::string sz;
  for (int i = 0; i < 300; ++i) sz.push_back(static_cast<char>(i * 37 + 11));
  for (std::size_t nPas : {1u, 3u, 7u, 31u, 32u, 33u, 64u, 100u}) {
    SCOPED_TRACE(nPas);
    EmpreinteStruct e;
    for (std::size_t i = 0; i < sz.size(); i += nPas)
      e.Add(sz.data() + i, std::min(nPas, sz.size() - i));
    EXPECT_EQ(FingerprintOf(sz.data(), sz.size()), e.Value());
    EXPECT_EQ(sz.size(), e.nTotal);
  }
}

}  // namespace
}  // namespace norl
