// Writing a whole tape: the seats of every year in a shuffled order, each seat's page lines
// in one or more visits, the visits spread over the session listings, and the truth
// gathered from the seats' plans on the way.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "gen/internal.h"
#include "gen/listing.h"

namespace norl::gen {
namespace {

constexpr const char* LABEL_WORD[] = {"SAUV COMPTA", "ARCHIVES", "PAIE",     "STOCKS",
                                      "CLIENTS",     "BILAN",    "FACTURES", "PERSONNEL"};

struct TapeStruct {
  const GenOptionsStruct* pOpt = nullptr;
  ProfileParamsStruct prm{};
  RngStruct rng{0};
  ListingStruct listing;
  bool bDamaged = false;
  int nSession = 0;        // listings begun
  long long nSizeSum = 0;  // Ko over the listings
  std::size_t nSeatsStarted = 0;
  std::size_t nSeatsTotal = 0;
  int nClock = 0;                  // minutes since midnight of the last page line
  int nSplitPerMille = 0;          // visits that stop before the seat's last page line
  int nResumePerMille = 0;         // chance to go back to an unfinished seat
  std::size_t nPoolMax = 0;        // unfinished seats kept at once
  int nSwitchInVisitPerMille = 0;  // listings that end in the middle of a visit
  bool bSpaceHour = false;         // this listing writes 9:05 as " 9:05"
  int nFiller = 0, nTrailer = 0;
  int nEofCountdown = -1;  // damaged: lines left before a byte 0x1A; -1 for none
  std::map<std::pair<int, int>, std::vector<std::string>> truthCsv;  // (year, seat) ordered
};

std::string RandomId(RngStruct& rng) {
  static constexpr char ALNUM[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s;
  for (int i = 0; i < 4; ++i) s += ALNUM[rng.Below(36)];
  return s;
}

std::string RandomLabel(RngStruct& rng) {
  char sz[32];
  std::snprintf(sz, sizeof sz, "%s-%02d",
                LABEL_WORD[rng.Below(static_cast<int>(std::size(LABEL_WORD)))],
                rng.Between(87, 90));
  std::string s = sz;
  s.resize(15, ' ');
  return s;
}

bool SwitchDue(const TapeStruct& t) {
  const GenOptionsStruct& opt = *t.pOpt;
  if (t.nSession >= opt.nSessions) return false;
  if (opt.nSize > 0)
    return t.listing.nBytes >= opt.nSize / static_cast<std::uint64_t>(opt.nSessions) *
                                   static_cast<std::uint64_t>(t.nSession);
  std::size_t n = static_cast<std::size_t>(opt.nSessions);
  std::size_t nThreshold = (static_cast<std::size_t>(t.nSession) * t.nSeatsTotal + n - 1) / n;
  return t.nSeatsStarted >= nThreshold;
}

void BeginListing(TapeStruct& t) {
  ++t.nSession;
  RngStruct& rng = t.rng;
  ListingStyleStruct st;
  bool bVaried = t.prm.bVaried;
  st.bVaried = bVaried;
  // The draw is made whatever the line ends asked for, so that the rest of the tape follows
  // from the seed alone and a tape's twin with other line ends holds the same lines.
  st.bCrLf = t.bDamaged ? rng.Chance(400) : bVaried && rng.Chance(350);
  if (t.pOpt->nLineEnds != LineEndKind::kProfile)
    st.bCrLf = t.pOpt->nLineEnds == LineEndKind::kCrLf;
  std::snprintf(st.szDate, sizeof st.szDate, "%02d/%02d/%02d", rng.Between(1, 28),
                rng.Between(1, 12), rng.Between(87, 90));
  st.nSession = t.nSession;
  st.nOperator = rng.Below(OperatorCount());
  st.nSizeKo = rng.Between(200, 250000);
  st.nSizeStyle = bVaried ? rng.Below(3) : 0;
  st.nIdCol = bVaried ? 150 + rng.Below(13) : 152;
  st.bIdOnFirstOnly = bVaried && rng.Chance(300);
  t.nSizeSum += st.nSizeKo;
  t.bSpaceHour = bVaried && rng.Chance(300);
  t.nFiller = bVaried ? rng.Below(FillerCount()) : 0;
  t.nTrailer = bVaried ? rng.Below(TrailerCount()) : 0;
  t.nClock = rng.Between(7 * 60, 10 * 60);
  t.nEofCountdown = t.bDamaged && rng.Chance(150) ? rng.Between(0, 3000) : -1;
  t.listing.Begin(t.pOpt->szBase + "." + std::to_string(t.nSession), t.nSession, st);
}

void EndListing(TapeStruct& t) {
  RngStruct& rng = t.rng;
  if (!t.prm.bVaried) {
    t.listing.End(true, false, false);
    return;
  }
  // A printed listing saved as text: mostly whole pages, sometimes cut after the last
  // detail line or without its last line end, and an end-of-file byte from some editors.
  bool bPad = !rng.Chance(250);
  bool bDropLastLf = rng.Chance(150);
  bool bEof = rng.Chance(300);
  t.listing.End(bPad, bDropLastLf, bEof);
}

void NextListing(TapeStruct& t) {
  EndListing(t);
  BeginListing(t);
}

void PutSeatLine(TapeStruct& t, const SeatPlanStruct& plan) {
  int nPrefix = 0, nSuffix = 0;
  if (t.prm.bVaried) {
    nPrefix = t.rng.Below(SeatPrefixCount());
    nSuffix = t.rng.Below(SeatSuffixCount());
  }
  t.listing.Detail(SeatLine(plan.nYear, plan.nSiege, nPrefix, nSuffix));
}

void AdvanceClock(TapeStruct& t) {
  if (t.rng.Chance(150)) t.nClock = std::min(23 * 60 + 59, t.nClock + t.rng.Between(1, 3));
}

void PutPageLine(TapeStruct& t, const SeatPlanStruct& plan, const TokStruct& tok) {
  int nMinutes = 0;
  if (tok.nKind == TokKind::kNearTime) {
    // Written before the line above it: the break it opens is out of time order.
    nMinutes = std::max(0, t.nClock - t.rng.Between(1, 30));
  } else {
    AdvanceClock(t);
    nMinutes = t.nClock;
  }
  if (t.bDamaged && t.rng.Chance(40)) nMinutes = t.rng.Between(0, 23 * 60 + 59);
  bool bSpacePage = plan.bOddNumbers && tok.nKind == TokKind::kPlain && t.rng.Chance(300);
  char sz[96];
  std::size_t n = PageLine(sz, t.listing.style.szDate, nMinutes, t.bSpaceHour, tok.nPage,
                           bSpacePage, plan.cSep, tok.nExt, t.nFiller, t.nTrailer);
  t.listing.Detail(std::string_view(sz, n));
}

bool IsCut(const SeatPlanStruct& plan, std::size_t i) {
  return std::binary_search(plan.cuts.begin(), plan.cuts.end(), static_cast<std::uint32_t>(i));
}

// Writes the seat line and the next stretch of the seat's page lines; true when the seat has
// no page lines left.
bool EmitVisit(TapeStruct& t, SeatPlanStruct& plan) {
  RngStruct& rng = t.rng;
  if (!t.prm.bVaried || rng.Chance(400))
    t.listing.Detail(t.prm.bVaried ? NoteLine(rng.Below(NoteCount())) : "");
  PutSeatLine(t, plan);
  std::size_t nStop = plan.toks.size();
  if (nStop > plan.nNext && rng.Chance(t.nSplitPerMille)) {
    // A visit holds at least the two plain lines on each side of its ends.
    auto it = std::upper_bound(plan.cuts.begin(), plan.cuts.end(),
                               static_cast<std::uint32_t>(plan.nNext + 1));
    if (it != plan.cuts.end()) {
      int nFirst = static_cast<int>(it - plan.cuts.begin());
      int nLast = std::min(static_cast<int>(plan.cuts.size()) - 1, nFirst + rng.Between(0, 40));
      nStop = plan.cuts[static_cast<std::size_t>(rng.Between(nFirst, nLast))];
    }
  }
  for (std::size_t i = plan.nNext; i < nStop; ++i) {
    if (i > plan.nNext && IsCut(plan, i)) {
      if (SwitchDue(t) && rng.Chance(t.nSwitchInVisitPerMille)) {
        // The seat goes on in the next listing, which may or may not name it again.
        NextListing(t);
        if (rng.Chance(500)) PutSeatLine(t, plan);
      }
    }
    // Printed listings often repeat the seat at the top of a page.
    if (!t.listing.bPageOpen && t.prm.bVaried && rng.Chance(300)) PutSeatLine(t, plan);
    if (t.bDamaged && rng.Chance(70)) {
      t.listing.Detail(JunkLine(t.rng, t.listing.style.szDate));
      // Most junk drops the current seat; naming it again keeps the rest of the visit read.
      if (rng.Chance(600)) PutSeatLine(t, plan);
    }
    PutPageLine(t, plan, plan.toks[i]);
  }
  plan.nNext = nStop;
  return nStop == plan.toks.size();
}

// The seats of every year: distinct numbers from the profile's range, all years shuffled
// together so that the reader meets them out of order.
std::vector<std::pair<int, int>> ChooseSeats(const GenOptionsStruct& opt, RngStruct& rng) {
  int nLow = opt.nProfile == ProfileKind::kClean ? 1 : 0;
  int nHigh = opt.nProfile == ProfileKind::kClean ? 999 : 9999;
  if (nHigh - nLow + 1 < opt.nSeats) nHigh = 9999;
  if (nHigh - nLow + 1 < opt.nSeats) nLow = 9999 - MAX_SEATS_PER_YEAR + 1;
  std::vector<int> pool;
  for (int n = nLow; n <= nHigh; ++n) pool.push_back(n);
  std::vector<std::pair<int, int>> seats;
  for (int nYear = 1987; nYear <= 1990; ++nYear) {
    for (int i = 0; i < opt.nSeats; ++i) {
      int j = rng.Between(i, static_cast<int>(pool.size()) - 1);
      std::swap(pool[static_cast<std::size_t>(i)], pool[static_cast<std::size_t>(j)]);
      seats.push_back({nYear, pool[static_cast<std::size_t>(i)]});
    }
  }
  for (std::size_t i = seats.size(); i > 1; --i)
    std::swap(seats[i - 1], seats[static_cast<std::size_t>(rng.Below(static_cast<int>(i)))]);
  return seats;
}

void SetPacing(TapeStruct& t) {
  const GenOptionsStruct& opt = *t.pOpt;
  if (opt.bReselect) {
    t.nSplitPerMille = 850;
    t.nResumePerMille = 600;
    t.nPoolMax = 8;
  } else if (t.prm.bVaried) {
    t.nSplitPerMille = 200;
    t.nResumePerMille = 250;
    t.nPoolMax = 3;
  }
  t.nSwitchInVisitPerMille = t.prm.bVaried ? 200 : 0;
}

bool RunTape(const GenOptionsStruct& optIn, SinkStruct& sink, TruthStruct* pTruth,
             std::string* pszErr) {
  GenOptionsStruct opt = optIn;
  if (!CompleteOptions(&opt, pszErr)) return false;
  TapeStruct t;
  t.pOpt = &opt;
  t.prm = ParamsOf(opt);
  t.rng = RngStruct(MixSeed(opt.nSeed, 0x7461706555ULL));
  t.bDamaged = opt.nProfile == ProfileKind::kDamaged;
  t.listing.pSink = &sink;
  t.listing.label = RandomLabel(t.rng);
  t.listing.id = RandomId(t.rng);
  if (t.bDamaged)
    t.listing.damage = [&t](std::string* p) { DamageLine(t.rng, &t.nEofCountdown, p); };
  SetPacing(t);
  std::vector<std::pair<int, int>> seats = ChooseSeats(opt, t.rng);
  t.nSeatsTotal = seats.size();
  std::vector<std::unique_ptr<SeatPlanStruct>> pool;

  BeginListing(t);
  if (t.bDamaged) {
    // Page lines before any seat line.
    for (int i = t.rng.Between(1, 6); i > 0; --i)
      t.listing.Detail(JunkLine(t.rng, t.listing.style.szDate));
  }
  while (t.listing.bOk) {
    while (SwitchDue(t)) NextListing(t);
    bool bCanStart =
        t.nSeatsStarted < seats.size() && (opt.nSize == 0 || t.listing.nBytes < opt.nSize);
    if (!bCanStart && pool.empty()) break;
    bool bResume = !pool.empty() &&
                   (!bCanStart || pool.size() >= t.nPoolMax || t.rng.Chance(t.nResumePerMille));
    if (bResume) {
      std::size_t i = static_cast<std::size_t>(t.rng.Below(static_cast<int>(pool.size())));
      if (EmitVisit(t, *pool[i])) pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    auto plan = std::make_unique<SeatPlanStruct>();
    std::size_t nIndex = t.nSeatsStarted++;
    plan->nYear = seats[nIndex].first;
    plan->nSiege = seats[nIndex].second;
    RngStruct planRng(MixSeed(opt.nSeed, nIndex + 1));
    MakeSeatPlan(opt, t.prm, &planRng, plan.get());
    if (!t.bDamaged) t.truthCsv[seats[nIndex]] = PlanTruth(*plan, t.listing.id);
    if (!EmitVisit(t, *plan)) pool.push_back(std::move(plan));
  }
  while (t.listing.bOk && t.nSession < opt.nSessions) NextListing(t);
  EndListing(t);
  if (!t.listing.bOk) {
    *pszErr = sink.szErr.empty() ? "write failed" : sink.szErr;
    return false;
  }

  TruthStruct truth;
  truth.nProfile = opt.nProfile;
  truth.nSeed = opt.nSeed;
  truth.bFull = !t.bDamaged;
  truth.nSessions = t.nSession;
  if (truth.bFull) {
    truth.szLabel = t.listing.label;
    truth.szId = t.listing.id;
    truth.nSize = t.nSizeSum;
    for (auto& [key, lines] : t.truthCsv) {
      truth.seats.push_back(key);
      for (std::string& line : lines) truth.csv.push_back(std::move(line));
    }
  }
  std::string szText = FormatTruth(truth);
  if (!SinkOpen(sink, opt.szBase + ".truth") || !SinkWrite(sink, szText.data(), szText.size()) ||
      !SinkClose(sink)) {
    *pszErr = sink.szErr;
    return false;
  }
  if (pTruth != nullptr) *pTruth = std::move(truth);
  return true;
}

}  // namespace

RngStruct::RngStruct(std::uint64_t nSeed) {
  for (std::uint64_t& x : s) {
    nSeed += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = nSeed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    x = z ^ (z >> 31);
  }
}

std::uint64_t RngStruct::Next() {
  auto rotl = [](std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
  std::uint64_t nResult = rotl(s[1] * 5, 7) * 9;
  std::uint64_t u = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= u;
  s[3] = rotl(s[3], 45);
  return nResult;
}

int RngStruct::Below(int n) {
  if (n <= 0) return 0;
  return static_cast<int>(Next() % static_cast<std::uint64_t>(n));
}

int RngStruct::Between(int nLow, int nHigh) {
  if (nHigh <= nLow) return nLow;
  return nLow + Below(nHigh - nLow + 1);
}

std::uint64_t MixSeed(std::uint64_t a, std::uint64_t b) {
  RngStruct rng(a ^ (b * 0xD1B54A32D192ED03ULL));
  return rng.Next();
}

ProfileParamsStruct ParamsOf(const GenOptionsStruct& opt) {
  switch (opt.nProfile) {
    case ProfileKind::kClean:
      return {0, 0, 0, 0, 0, false};
    case ProfileKind::kRealistic:
      return {600, 30, 20, 80, 30, true};
    case ProfileKind::kDamaged:
      break;
  }
  return {800, 50, 30, 100, 30, true};
}

bool CompleteOptions(GenOptionsStruct* pOpt, std::string* pszErr) {
  GenOptionsStruct& o = *pOpt;
  static constexpr int SESSIONS[] = {1, 3, 3}, SEATS[] = {3, 12, 8}, PAGES[] = {40, 120, 80};
  int nProfile = static_cast<int>(o.nProfile);
  if (o.nSessions == 0) o.nSessions = SESSIONS[nProfile];
  if (o.nSeats == 0) o.nSeats = SEATS[nProfile];
  if (o.nPages == 0) o.nPages = PAGES[nProfile];
  if (o.szBase.empty() || o.szBase.size() > 8 ||
      o.szBase.find_first_of("./\\") != std::string::npos) {
    *pszErr = "the base name must be 1 to 8 characters without '.', '/' or '\\'";
    return false;
  }
  // norl names a listing in 12 characters: the base, a dot and the session number.
  long long nMaxSessions = 1;
  for (std::size_t i = o.szBase.size(); i < 11; ++i) nMaxSessions *= 10;
  if (o.nSessions < 1 || o.nSessions >= nMaxSessions) {
    *pszErr = "--sessions must be 1 to " + std::to_string(nMaxSessions - 1) + " for this base name";
    return false;
  }
  if (o.nSeats < 1 || o.nSeats > MAX_SEATS_PER_YEAR) {
    *pszErr = "--seats must be 1 to " + std::to_string(MAX_SEATS_PER_YEAR);
    return false;
  }
  if (o.nPages < 2 || o.nPages > 2000) {
    *pszErr = "--pages must be 2 to 2000";
    return false;
  }
  if (o.nSize > 0) {
    // Enough seats to reach the size, and longer seats once every seat number is taken.
    const std::uint64_t nPerPage = 40;  // bytes per planned page, on the low side
    std::uint64_t nSeatsNeeded = o.nSize / (nPerPage * static_cast<std::uint64_t>(o.nPages)) + 1;
    const std::uint64_t nMaxSeats = 4 * 10000;
    if (nSeatsNeeded > nMaxSeats) {
      std::uint64_t nPages = o.nSize / (nPerPage * nMaxSeats) + 1;
      o.nPages = static_cast<int>(std::min<std::uint64_t>(2000, nPages));
      nSeatsNeeded = o.nSize / (nPerPage * static_cast<std::uint64_t>(o.nPages)) + 1;
    }
    std::uint64_t nPerYear = nSeatsNeeded / 4 + nSeatsNeeded / 16 + 1;
    o.nSeats = static_cast<int>(std::min<std::uint64_t>(
        10000, std::max<std::uint64_t>(nPerYear, static_cast<std::uint64_t>(o.nSeats))));
  }
  return true;
}

bool WriteTape(const GenOptionsStruct& opt, const std::string& szDir, TruthStruct* pTruth,
               std::string* pszErr) {
  GenOptionsStruct o = opt;
  if (!CompleteOptions(&o, pszErr)) return false;
  std::string szStem = szDir + "/" + o.szBase;
  // Left-overs of an earlier tape with the same base would be read as more sessions, or make
  // norl ask before replacing its reports.
  for (const char* szExt : {".lst", ".ver", ".csv"}) std::remove((szStem + szExt).c_str());
  for (int n = o.nSessions + 1; std::remove((szStem + "." + std::to_string(n)).c_str()) == 0; ++n) {
  }
  SinkStruct sink;
  sink.szDir = szDir;
  return RunTape(o, sink, pTruth, pszErr);
}

bool MakeTape(const GenOptionsStruct& opt, std::map<std::string, std::string>* pFiles,
              TruthStruct* pTruth, std::string* pszErr) {
  pFiles->clear();
  SinkStruct sink;
  sink.pFiles = pFiles;
  return RunTape(opt, sink, pTruth, pszErr);
}

}  // namespace norl::gen
