// Whether this build runs under AddressSanitizer, whose runtime keeps its own handlers for the
// faults (norl then leaves them to it) and reserves more address space than any limit of a
// test allows.
#pragma once

namespace norl::test {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SOUS_ASAN = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SOUS_ASAN = true;
#else
constexpr bool SOUS_ASAN = false;
#endif
#else
constexpr bool SOUS_ASAN = false;
#endif

}  // namespace norl::test
