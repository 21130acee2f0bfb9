// The plan of one seat: the page lines it gets, in the order they are written, each knowing
// which page it stands for. The truth of the seat is read off the plan alone.
//
// A plan is a forward sweep over the seat's pages made of runs of plain lines (consecutive
// numbers, no extension), with one irregularity now and then between two runs:
//
//   gap        ... a-1 a | b b+1 ...          b > a+1: pages a+1 to b-1 missing
//   duplicate  ... a-1 a | q ... a | a+1 ...  pages q to a written again
//   substitute ... a-1 a | X | a+2 a+3 ...    X stands for the missing page a+1
//   ext. subst ... a-1 a | a+1.EE | a+2 ...    a+1 written with an extension
//   dup. ext   ... a-1 a | a.EE | a+1 ...      a written again with an extension
//   ext. run   ... a-1 a | b.EE b+1.EE ... | ...  two or more lines with extensions
//   near miss  ... a-1 a | X | a+2 ...        X written earlier than a: no substitute
//   near miss  ... a-1 a | X | a+2.EE a+3 ...  the line after X has an extension
//
// Every irregularity is preceded and followed by at least two plain lines in a row. A break
// in the sequence is then never flanked by lines two apart except where a substitute is meant:
// the first line of a run of two or more is followed by its own successor, so it could only
// qualify if it were itself the successor of the line before it, which is no break at all.
// Lines with extensions in a run of two or more have a neighbour with an extension. The
// substitute X is kept off a-1 to a+3 so that the a+2 line after it never qualifies either.
//
// A plan may start with page 0, plain or with an extension; the latter is the seat's first
// line, whose line before is "none", so it stands for page 0 itself with page 1 after it.
// A substitute may carry a number of 2100 or more, which norl never counts.
//
// A visit to the seat (between two seat lines, or across the end of a listing) starts and
// ends with two plain lines in a row, and these ends are the plan's cuts. Whatever the
// reader's continuity state carries over from other seats is then met by a break whose next
// line is its own successor, and no line waits for a next one when the visit ends. No
// substitute or near miss straddles a cut, so the times it is judged by come from one listing,
// whose clock never goes back except for the near miss meant to.
//
// norl's counters hold 0 to 3 and a substitute's count is taken back from its own number, so
// no page ever gets more than three lines under its number plus substitutes standing for it:
// the counts the plan implies are then exactly the counters norl ends with.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gen/internal.h"

namespace norl::gen {
namespace {

constexpr int LAST_PAGE = PAGE_LIMIT - 1;

enum EventKind {
  EV_GAP,
  EV_DUP,
  EV_SUBST,
  EV_EXT_SUBST,
  EV_DUP_EXT,
  EV_EXT_RUN,
  EV_NEAR_TIME,
  EV_NEAR_EXT,
  EV_COUNT
};

// Relative weights of the irregularities in the realistic and damaged profiles.
constexpr int EVENT_WEIGHT[EV_COUNT] = {26, 18, 16, 8, 8, 10, 7, 7};

struct BuilderStruct {
  SeatPlanStruct* pPlan;
  RngStruct* pRng;
  const GenOptionsStruct* pOpt;
  const ProfileParamsStruct* pPrm;
  std::uint8_t nLines[PAGE_LIMIT] = {};  // lines written under each number
  std::uint8_t nInto[PAGE_LIMIT] = {};   // substitutes standing for each page
  int nStart = 1;                        // first page of the sweep
  int nPos = 1;                          // next page of the sweep
  int nEnd = 1;                          // the sweep stops after this page
  int nSegMax = 3;
};

void AddTok(BuilderStruct& b, int nPage, int nExt, TokKind nKind) {
  b.pPlan->toks.push_back(
      {static_cast<std::int16_t>(nPage), static_cast<std::int8_t>(nExt), nKind});
  if (nPage >= 0 && nPage < PAGE_LIMIT) ++b.nLines[nPage];
}

// Whether page n can take nMore further lines or substitutes and stay within norl's counter.
bool Fits(const BuilderStruct& b, int nPage, int nMore) {
  return b.nLines[nPage] + b.nInto[nPage] + nMore <= 3;
}

void AddPlain(BuilderStruct& b, int nCount) {
  for (int i = 0; i < nCount; ++i) AddTok(b, b.nPos++, 0, TokKind::kPlain);
}

int RandomExt(BuilderStruct& b) {
  return b.pRng->Chance(800) ? b.pRng->Between(1, 9) : b.pRng->Between(10, 99);
}

// A wrong number for the line after page a: a slip of one digit, two digits swapped, a
// nearby page or any page. Kept off a-1 to a+3 and within the counters; 0 when none fits.
int ChooseWrongPage(BuilderStruct& b, int a) {
  RngStruct& rng = *b.pRng;
  for (int nTry = 0; nTry < 8; ++nTry) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04d", a + 1);
    int x = 0;
    switch (rng.Below(4)) {
      case 0: {
        int i = rng.Below(3);
        std::swap(sz[i], sz[i + 1]);
        x = std::atoi(sz);
        break;
      }
      case 1:
        sz[rng.Below(4)] = static_cast<char>('0' + rng.Below(10));
        x = std::atoi(sz);
        break;
      case 2:
        x = a + 1 + (rng.Chance(500) ? 1 : -1) * rng.Between(5, 60);
        break;
      default:
        x = rng.Between(1, LAST_PAGE);
        break;
    }
    if (x < 1 || (x >= a - 1 && x <= a + 3)) continue;
    // A number of 2100 or more has no counter: norl warns and counts nothing under it.
    if (x > LAST_PAGE) return x;
    // A page the sweep has yet to reach will get its own line too.
    if (Fits(b, x, x >= b.nPos ? 2 : 1)) return x;
  }
  return 0;
}

bool TryDuplicate(BuilderStruct& b) {
  int p = b.nPos - 1;
  int nMax = std::min(p - b.nStart + 1, b.pRng->Chance(500) ? 1 : b.nSegMax);
  if (nMax < 1) return false;
  int q = p - b.pRng->Between(1, nMax) + 1;
  // Shrink the range from its low end until every page of it takes one more line.
  for (int x = p; x >= q; --x) {
    if (!Fits(b, x, 1)) {
      q = x + 1;
      break;
    }
  }
  if (q > p) return false;
  for (int x = q; x <= p; ++x) AddTok(b, x, 0, TokKind::kPlain);
  return true;
}

// Adds one irregularity after a run of plain lines; false when there is no room for it and
// the two plain lines that must follow it.
bool TryEvent(BuilderStruct& b, int nEvent) {
  RngStruct& rng = *b.pRng;
  int a = b.nPos - 1;
  switch (nEvent) {
    case EV_GAP: {
      int nGap = rng.Chance(850) ? rng.Between(1, std::max(1, b.nSegMax / 2))
                                 : rng.Between(1, std::max(1, b.pOpt->nPages));
      if (b.nPos + nGap + 1 > LAST_PAGE) return false;
      b.nPos += nGap;
      return true;
    }
    case EV_DUP:
      return TryDuplicate(b);
    case EV_SUBST:
    case EV_NEAR_TIME: {
      if (a + 3 > LAST_PAGE) return false;
      int x = ChooseWrongPage(b, a);
      if (x == 0 || (nEvent == EV_SUBST && !Fits(b, b.nPos, 1))) return false;
      int nExt = rng.Chance(800) ? 0 : RandomExt(b);
      AddTok(b, x, nExt, nEvent == EV_SUBST ? TokKind::kSubst : TokKind::kNearTime);
      if (nEvent == EV_SUBST) ++b.nInto[b.nPos];
      ++b.nPos;
      return true;
    }
    case EV_NEAR_EXT: {
      if (a + 4 > LAST_PAGE) return false;
      int x = ChooseWrongPage(b, a);
      if (x == 0) return false;
      AddTok(b, x, 0, TokKind::kNearExt);
      AddTok(b, a + 2, RandomExt(b), TokKind::kNextExt);
      b.nPos += 2;
      return true;
    }
    case EV_EXT_SUBST:
      if (a + 3 > LAST_PAGE || !Fits(b, b.nPos, 1)) return false;
      AddTok(b, b.nPos++, RandomExt(b), TokKind::kExtSubst);
      return true;
    case EV_DUP_EXT:
      if (!Fits(b, a, 1)) return false;
      AddTok(b, a, RandomExt(b), TokKind::kDupExt);
      return true;
    case EV_EXT_RUN: {
      int nLen = b.pOpt->bBreaks ? rng.Between(8, 40) : rng.Between(2, 6);
      nLen = std::min(nLen, LAST_PAGE - 1 - b.nPos);
      if (nLen < 2) return false;
      for (int i = 0; i < nLen; ++i) AddTok(b, b.nPos++, RandomExt(b), TokKind::kExtRun);
      return true;
    }
    default:
      return false;
  }
}

int PickEvent(BuilderStruct& b) {
  if (b.pOpt->bBreaks && b.pRng->Chance(900)) return EV_EXT_RUN;
  if (b.pOpt->nProfile == ProfileKind::kClean) return EV_EXT_RUN;
  int nTotal = 0;
  for (int w : EVENT_WEIGHT) nTotal += w;
  int r = b.pRng->Below(nTotal);
  for (int i = 0; i < EV_COUNT; ++i) {
    if (r < EVENT_WEIGHT[i]) return i;
    r -= EVENT_WEIGHT[i];
  }
  return EV_GAP;
}

// Number of plain lines of the next run: two or more, within the counters' pages.
int PlainRunLength(BuilderStruct& b) {
  int nLen = b.pOpt->bBreaks ? 2 : b.pRng->Between(2, b.nSegMax);
  nLen = std::min(nLen, std::max(2, b.nEnd - b.nPos + 1));
  return std::min(nLen, LAST_PAGE - b.nPos + 1);
}

bool IsPlainPair(const TokStruct& t0, const TokStruct& t1) {
  return t0.nKind == TokKind::kPlain && t1.nKind == TokKind::kPlain && t0.nExt == 0 &&
         t1.nExt == 0 && t1.nPage == t0.nPage + 1;
}

void FindCuts(SeatPlanStruct* pPlan) {
  const std::vector<TokStruct>& t = pPlan->toks;
  for (std::size_t i = 2; i + 1 < t.size(); ++i) {
    if (IsPlainPair(t[i - 2], t[i - 1]) && IsPlainPair(t[i], t[i + 1]))
      pPlan->cuts.push_back(static_cast<std::uint32_t>(i));
  }
}

void ChooseRange(BuilderStruct& b) {
  RngStruct& rng = *b.pRng;
  int nPages = b.pOpt->nPages;
  int nCount = std::max(3, rng.Between(nPages / 2, nPages + nPages / 2));
  b.nStart = 1;
  if (b.pPrm->nLateStartPerMille > 0 && rng.Chance(b.pPrm->nLateStartPerMille))
    b.nStart = rng.Between(2, 8);
  if (b.pPrm->nTopSeatPerMille > 0 && rng.Chance(b.pPrm->nTopSeatPerMille)) {
    // A seat that reaches the last page: its present run ends the table.
    nCount = std::min(nCount, rng.Between(4, 60));
    b.nStart = LAST_PAGE - nCount + 1;
  }
  b.nEnd = std::min(LAST_PAGE, b.nStart + nCount - 1);
  if (b.nEnd - b.nStart < 1) b.nStart = b.nEnd - 1;
  b.nPos = b.nStart;
  b.nSegMax = std::max(3, nPages / (b.pPrm->bVaried ? 5 : 1));
}

}  // namespace

std::string FichierText(int nPage, char cSep, int nExt) {
  char sz[16];
  std::snprintf(sz, sizeof sz, "%04d%c%02d", nPage, cSep, nExt);
  return std::string(sz, 7);
}

void MakeSeatPlan(const GenOptionsStruct& opt, const ProfileParamsStruct& prm, RngStruct* pRng,
                  SeatPlanStruct* pPlan) {
  pPlan->toks.clear();
  pPlan->cuts.clear();
  pPlan->nNext = 0;
  if (prm.bVaried) {
    static constexpr char SEPS[] = {'.', '.', '.', '.', '.', '.', '/', '-', ' ', '_'};
    pPlan->cSep = SEPS[pRng->Below(sizeof SEPS)];
    pPlan->bOddNumbers = pRng->Chance(50);
  }
  if (prm.nEmptySeatPerMille > 0 && pRng->Chance(prm.nEmptySeatPerMille)) return;

  BuilderStruct b;
  b.pPlan = pPlan;
  b.pRng = pRng;
  b.pOpt = &opt;
  b.pPrm = &prm;
  ChooseRange(b);
  if (b.nStart == 1 && prm.nPageZeroPerMille > 0 && pRng->Chance(prm.nPageZeroPerMille)) {
    // Page 0 first, which should not occur at all. With an extension it opens a break whose
    // line before is "none" (-1) and whose next line is page 1: a substitute for page 0
    // itself, which the reports leave blank but which still takes a row.
    if (pRng->Chance(500))
      AddTok(b, 0, RandomExt(b), TokKind::kExtSubst);
    else
      b.nPos = b.nStart = 0;
  }
  AddPlain(b, PlainRunLength(b));
  while (b.nPos <= b.nEnd && b.nPos + 1 <= LAST_PAGE) {
    bool bEvent = (opt.bBreaks || prm.nEventPerMille > 0) &&
                  pRng->Chance(opt.bBreaks ? 1000 : prm.nEventPerMille);
    if (bEvent) (void)TryEvent(b, PickEvent(b));
    if (b.nPos + 1 > LAST_PAGE) break;
    AddPlain(b, PlainRunLength(b));
  }
  FindCuts(pPlan);
}

std::vector<std::string> PlanTruth(const SeatPlanStruct& plan, const std::string& szId) {
  std::uint8_t nHold[PAGE_LIMIT] = {};
  std::vector<SubstTruthStruct> substs;
  const std::vector<TokStruct>& t = plan.toks;
  for (std::size_t i = 0; i < t.size(); ++i) {
    int nFor = t[i].nPage;
    if (t[i].nKind == TokKind::kSubst) {
      nFor = t[i - 1].nPage + 1;
      substs.push_back({nFor, FichierText(t[i].nPage, plan.cSep, t[i].nExt)});
    } else if (t[i].nKind == TokKind::kExtSubst) {
      substs.push_back({nFor, FichierText(t[i].nPage, plan.cSep, t[i].nExt)});
    }
    if (nFor >= 0 && nFor < PAGE_LIMIT && nHold[nFor] < 3) ++nHold[nFor];
  }
  return FoldSeat(szId, plan.nYear, plan.nSiege, nHold, std::move(substs));
}

}  // namespace norl::gen
