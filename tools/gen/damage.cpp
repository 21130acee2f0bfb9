// Spoiling a tape: the junk detail lines and the damage to ordinary lines that listings from
// old tapes show. Nothing here is asserted beyond norl reading it without harm.
#include <cstdio>
#include <iterator>
#include <string>

#include "gen/internal.h"
#include "gen/listing.h"

namespace norl::gen {

// One detail line of the kinds a spoilt listing holds.
std::string JunkLine(RngStruct& rng, const char* szDate) {
  char sz[96];
  int nMinutes = rng.Between(0, 1439);
  auto page = [&](int nPage) {
    return std::string(sz, PageLine(sz, szDate, nMinutes, false, nPage, false, '.', rng.Below(100),
                                    0, rng.Below(TrailerCount())));
  };
  std::string s;
  switch (rng.Below(16)) {
    case 0:
      return page(0);
    case 1:
      return page(rng.Between(2100, 9999));
    case 2:
      return page(-rng.Between(1, 999));
    case 3: {
      static constexpr const char* BAD[] = {"12ab", "  12", "+012",  "ab12",
                                            "    ", "1 2 ", "\t 12", "-0"};
      s = page(rng.Between(1, 2099));
      s.replace(30, 4, std::string(BAD[rng.Below(std::size(BAD))]).append("    ").substr(0, 4));
      return s;
    }
    case 4: {
      static constexpr const char* BAD[] = {"-1", "ab", " 9", "+5", "\t\t"};
      s = page(rng.Between(1, 2099));
      s.replace(35, 2, BAD[rng.Below(std::size(BAD))]);
      return s;
    }
    case 5: {
      static constexpr int YEARS[] = {1986, 1991, 0, 9999, -987, 1900, 2001};
      s = SeatLine(YEARS[rng.Below(std::size(YEARS))], rng.Between(0, 9999), 0, 0);
      return s;
    }
    case 6:
      return SeatLine(rng.Between(1987, 1990), rng.Between(-999, 9999),
                      rng.Below(SeatPrefixCount()), 0);
    case 7:
      s = page(rng.Between(1, 2099));
      s.resize(static_cast<std::size_t>(rng.Between(14, 33)));
      return s;
    case 8:
      s = page(rng.Between(1, 2099));
      s.resize(33);  // 34 with its line feed: the extension lies past the end
      return s;
    case 9:
      s = SeatLine(rng.Between(1987, 1990), rng.Between(0, 9999), 0, 0);
      s.resize(static_cast<std::size_t>(rng.Between(14, 18)));
      return s;
    case 10:
      s = SeatLine(rng.Between(1987, 1990), rng.Between(0, 9999), 0, 0);
      s[16] = '/';
      return s;
    case 11: {
      static constexpr const char* TIMES[] = {"ab:cd", "-1:-5", "99:99", "  :  ", "+1:+1"};
      s = page(rng.Between(1, 2099));
      s.replace(12, 5, TIMES[rng.Below(std::size(TIMES))]);
      return s;
    }
    case 12: {
      s = page(rng.Between(1, 2099));
      std::size_t nLong = rng.Chance(20) ? static_cast<std::size_t>(rng.Between(20000, 70000))
                                         : static_cast<std::size_t>(rng.Between(512, 3000));
      while (s.size() < nLong) s += static_cast<char>(rng.Between(0x20, 0xFF));
      return s;
    }
    case 13:
      // Binary garbage; a byte 0x1A would end the listing, which only nEofCountdown decides.
      for (int i = rng.Between(0, 600); i > 0; --i) {
        char c = static_cast<char>(rng.Below(256));
        s += c == '\x1A' ? '\x1B' : c;
      }
      return s;
    case 14:
      s = "    Si\x8Age   : 1988\\0042";  // a colon in column 14: read as a page line
      s[14] = ':';
      return s;
    default:
      s = page(rng.Between(1, 2099));
      s[static_cast<std::size_t>(rng.Below(static_cast<int>(s.size())))] = '\0';
      return s;
  }
}

// Now and then spoils a line on its way out; *pEofCountdown counts the lines left before a
// byte 0x1A ends the listing in the middle (-1: never).
void DamageLine(RngStruct& rng, int* pEofCountdown, std::string* pLine) {
  std::string& s = *pLine;
  if (*pEofCountdown >= 0 && (*pEofCountdown)-- == 0) {
    s.insert(static_cast<std::size_t>(rng.Below(static_cast<int>(s.size()) + 1)), 1, '\x1A');
    return;
  }
  if (!rng.Chance(30)) return;
  switch (rng.Below(5)) {
    case 0:  // random bytes at random columns
      for (int i = rng.Between(1, 4); i > 0 && !s.empty(); --i) {
        char c = static_cast<char>(rng.Below(256));
        if (c == '\x1A') c = '\x1B';
        s[static_cast<std::size_t>(rng.Below(static_cast<int>(s.size())))] = c;
      }
      break;
    case 1:
      s.resize(static_cast<std::size_t>(rng.Below(static_cast<int>(s.size()) + 1)));
      break;
    case 2:
      s.append(static_cast<std::size_t>(rng.Between(400, 1200)), '-');
      break;
    case 3:  // a stray carriage return, dropped on reading: the columns after it move
      s.insert(static_cast<std::size_t>(rng.Below(static_cast<int>(s.size()) + 1)), 1, '\r');
      break;
    default:
      s.insert(static_cast<std::size_t>(rng.Below(static_cast<int>(s.size()) + 1)),
               static_cast<std::size_t>(rng.Between(1, 3)), '\n');
      break;
  }
}

}  // namespace norl::gen
