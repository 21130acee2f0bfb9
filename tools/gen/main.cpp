// norl_gen: writes a generated tape (session listings and their truth) into a directory.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "gen/gen.h"

namespace {

// Goes to stdout when asked for with --help, and to stderr through Usage when the command line is
// refused.
constexpr const char* USAGE =
    "usage: norl_gen [--profile clean|realistic|damaged] [--seed N] [--sessions N]\n"
    "                [--seats N] [--pages N] [--size BYTES[k|M|G]] [--reselect] [--breaks]\n"
    "                [--line-ends lf|crlf] [--out DIR] [--base BASE]\n"
    "Writes the session listings DIR/BASE.1 ... DIR/BASE.n of a generated tape and\n"
    "DIR/BASE.truth, what norl must report for it. Defaults: --profile realistic --seed 1\n"
    "--out . --base BANDE; sessions, seats per year, pages per seat and line ends follow\n"
    "the profile.\n";

// Returns the exit status 2 so that main can end with "return Usage(...)"; status 1 is left for a
// tape that could not be written.
int Usage(const std::string& szWhy) {
  if (!szWhy.empty()) std::fprintf(stderr, "norl_gen: %s\n", szWhy.c_str());
  std::fputs(USAGE, stderr);
  return 2;
}

// A decimal number; bUnits also takes a k, M or G suffix (binary multiples).
bool ReadUnsigned(std::string_view sz, unsigned long long nMax, bool bUnits,
                  unsigned long long* pValue) {
  // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge number, so the
  // first character must be a digit.
  if (sz.empty() || sz[0] < '0' || sz[0] > '9') return false;
  // strtoull needs a terminating zero, which a string_view does not promise.
  std::string s(sz);
  char* pEnd = nullptr;
  // strtoull sets errno on overflow but does not clear it on success; an old value would refuse a
  // good number.
  errno = 0;
  unsigned long long n = std::strtoull(s.c_str(), &pEnd, 10);
  unsigned long long nUnit = 1;
  if (bUnits && (*pEnd == 'k' || *pEnd == 'K')) nUnit = 1ULL << 10;
  if (bUnits && (*pEnd == 'm' || *pEnd == 'M')) nUnit = 1ULL << 20;
  if (bUnits && (*pEnd == 'g' || *pEnd == 'G')) nUnit = 1ULL << 30;
  // Steps over the suffix, so that the end test below takes "64k" but refuses "64kB".
  if (nUnit != 1) ++pEnd;
  // Dividing the limit keeps the product from overflowing: with a limit of 2^50 and G, n may be at
  // most 2^20. On failure *pValue is left as it was.
  if (errno != 0 || *pEnd != '\0' || n > nMax / nUnit) return false;
  *pValue = n * nUnit;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  norl::gen::GenOptionsStruct opt;
  std::string szDir = ".";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool bHasValue = false;
    // Splits at the first '=', so "--base=a=b" has the value "a=b". Both views point into argv,
    // which outlives the loop.
    if (std::size_t nEq = arg.find('=');
        arg.substr(0, 2) == "--" && nEq != std::string_view::npos) {
      value = arg.substr(nEq + 1);
      arg = arg.substr(0, nEq);
      bHasValue = true;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (arg == "--reselect" || arg == "--breaks") {
      if (bHasValue) return Usage(std::string(arg) + " takes no value");
      (arg == "--reselect" ? opt.bReselect : opt.bBreaks) = true;
      continue;
    }
    static constexpr std::string_view VALUED[] = {"--profile", "--seed",  "--sessions",
                                                  "--seats",   "--pages", "--size",
                                                  "--out",     "--base",  "--line-ends"};
    // Checked before a value is fetched, so an unknown last option is not reported as lacking one.
    // A new option with a value needs an entry in VALUED and a branch below.
    if (std::find(std::begin(VALUED), std::end(VALUED), arg) == std::end(VALUED))
      return Usage("unknown option " + std::string(arg));
    if (!bHasValue) {
      if (i + 1 >= argc) return Usage(std::string(arg) + " needs a value");
      // The next argument is taken whatever it looks like: "--out --breaks" names a directory
      // "--breaks".
      value = argv[++i];
    }
    unsigned long long n = 0;
    if (arg == "--profile") {
      if (!norl::gen::ParseProfile(value, &opt.nProfile)) return Usage("unknown profile");
    } else if (arg == "--seed") {
      if (!ReadUnsigned(value, ~0ULL, false, &n)) return Usage("bad --seed");
      opt.nSeed = n;
    } else if (arg == "--sessions" || arg == "--seats" || arg == "--pages") {
      // The upper limit keeps the cast to int below lossless.
      if (!ReadUnsigned(value, 100000000, false, &n) || n == 0)
        return Usage("bad " + std::string(arg));
      int& nField = arg == "--sessions" ? opt.nSessions
                    : arg == "--seats"  ? opt.nSeats
                                        : opt.nPages;
      nField = static_cast<int>(n);
    } else if (arg == "--size") {
      if (!ReadUnsigned(value, 1ULL << 50, true, &n)) return Usage("bad --size");
      opt.nSize = n;
    } else if (arg == "--out") {
      szDir = value;
      if (szDir.empty()) return Usage("empty --out");
    } else if (arg == "--base") {
      opt.szBase = value;
    } else if (arg == "--line-ends") {
      if (!norl::gen::ParseLineEnds(value, &opt.nLineEnds)) return Usage("bad --line-ends");
    } else {
      return Usage("unknown option " + std::string(arg));
    }
  }
  std::string szErr;
  // The check works on a copy, so WriteTape still receives the options as they were given.
  norl::gen::GenOptionsStruct checked = opt;
  if (!norl::gen::CompleteOptions(&checked, &szErr)) return Usage(szErr);
  norl::gen::TruthStruct truth;
  if (!norl::gen::WriteTape(opt, szDir, &truth, &szErr)) {
    std::fprintf(stderr, "norl_gen: %s\n", szErr.c_str());
    return 1;
  }
  // The listing count comes from the truth, since opt.nSessions may have been left to the profile.
  std::printf("norl_gen: %s tape, %d listing(s) %s/%s.1 ... and %s/%s.truth\n",
              norl::gen::ProfileName(opt.nProfile), truth.nSessions, szDir.c_str(),
              opt.szBase.c_str(), szDir.c_str(), opt.szBase.c_str());
  return 0;
}
