// The clock, as the pages date the run that wrote them.
#include "system/horloge.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace norl {

namespace {

constexpr std::int64_t EPOQUE_MAX = 253402300799;  // 9999-12-31 23:59:59 UTC

// The seconds SOURCE_DATE_EPOCH names: decimal digits only, up to EPOQUE_MAX. False for any
// other value, which a run ignores rather than fail on.
bool ReadSourceDateEpoch(std::int64_t* pT) {
  const char* sz = std::getenv("SOURCE_DATE_EPOCH");
  if (sz == nullptr) return false;
  const std::string_view szValeur = sz;
  if (szValeur.empty() || szValeur.size() > 12) return false;
  std::int64_t t = 0;
  for (const char c : szValeur) {
    if (c < '0' || c > '9') return false;
    t = t * 10 + (c - '0');
  }
  if (t > EPOQUE_MAX) return false;
  *pT = t;
  return true;
}

}  // namespace

std::string ReadRunStart() {
  std::int64_t nEpoque = 0;
  const std::time_t t =
      ReadSourceDateEpoch(&nEpoque) ? static_cast<std::time_t>(nEpoque) : std::time(nullptr);
  std::tm tm{};
#if defined(_WIN32)
  _tzset();
  localtime_s(&tm, &t);
#else
  tzset();  // the zone of TZ, read again: localtime_r need not
  localtime_r(&t, &tm);
#endif
  char szDate[32];
  const std::size_t n = std::strftime(szDate, sizeof szDate, "%Y-%m-%d %H:%M", &tm);
  return std::string(szDate, n);
}

}  // namespace norl
