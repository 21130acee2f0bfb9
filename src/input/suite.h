// The continuity state while detail lines come, and the detail lines that need no call:
// what the reader's walk of a listing inlines for each line, and what the handlers of
// lines.cpp take over from for any other. Internal to input/.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "catalogue/catalogue.h"
#include "files/dosread.h"
#include "files/octets.h"

namespace norl {

// Columns of a detail line, counted from 0.
constexpr std::size_t DETAIL_LONG_MIN = 15;  // shorter detail lines are ignored
constexpr std::size_t COL_DEUX_POINTS = 14;  // a colon here makes a page line
constexpr std::size_t COL_PAGE = 30;         // page number NNNN, separator, extension EE
constexpr std::size_t COL_EXT = 35;
constexpr std::size_t COL_HEURE = 12;  // HH:MM
constexpr std::size_t COL_MINUTE = 15;
constexpr std::size_t SIEGE_LONG_MIN = 20;  // shortest usable seat line, line feed included
// A page line this long holds every field inside its text: the one the fast path reads.
constexpr std::size_t PAGE_LONG_RAPIDE = COL_EXT + 2;

// Line feeds in every lane of LANES_PAGE (below): no line holds more than one, so no line matches
// it. Any byte else may stand in a line, a zero byte too.
constexpr std::uint64_t SANS_MOTIF = 0x0A0A000A0A0A0A00u;

// The continuity state of the catalogue while detail lines come, in locals of the walk: the
// page counters are bytes, which the compiler must take as possibly any field of the
// catalogue, so nothing of it is read from there between two lines.
//
// Most page lines follow the previous one by number: such a run of pages is counted once,
// at its end (IncPageRun), and the extension and time of the last page line read are taken
// only when something needs them, from the line itself (pPrec). A break record that can
// show no substitution, because the line before it had an extension, has nothing to keep:
// it is not made at all, unless OnBreak must see every record. Whatever is pending is
// settled (Settle) before any other handling, and before the lines move (EndOfBytes).
struct SuiteStruct {
  // The number a page line must have to go on the sequence on the fast path: one more than
  // the previous page line's, while a seat is current, a previous page line is known, and no
  // handler needs to see every record. -1 otherwise: no field reads so. MAX_PAGE has no
  // counter: the fast path takes no line of that number.
  int nAttendu = -1;
  // Columns 29 to 36 of the line that goes on the sequence and carries no extension, as
  // MOTIFS gives them for nAttendu, while no record waits; SANS_MOTIF otherwise.
  std::uint64_t wAttendu = SANS_MOTIF;
  // The previous page line, when the fast path took it: its number, extension and time are
  // read from it when something needs them (PrevPage, PrevSansExt, Settle). Otherwise none,
  // and they are nPrevPage, nPrevExt and nPrevH.
  const char* pPrec = nullptr;
  bool bAttente = false;       // a record waits in cat.ErrCourant for the next page line
  bool bToutVoir = false;      // OnBreak is set: every record is made, no line takes the
                               // fast path
  SiegeStruct* pSS = nullptr;  // the current seat
  int nPrevPage = -1;          // the previous page line's number, extension and time,
  int nPrevExt = 0;            // unless pPrec has them
  int nPrevH = 0;
  int nDebutSuite = 0;  // the run of pages nDebutSuite to the previous page line's
                        // is not counted yet
};

// The catalogue's continuity state, for a run of detail lines.
SuiteStruct TakeSuite(const CatalogueStruct& cat);
// Counts what is pending and gives the state back to the catalogue.
void StoreSuite(CatalogueStruct& cat, SuiteStruct suite);
// Counts the run of pages not counted yet and reads what the previous page line holds:
// from then on, the state names no line.
[[gnu::cold]] SuiteStruct Settle(SuiteStruct suite);
// Any detail line the fast path does not take: the state goes in and out by value, so that
// the walk keeps its own in registers.
[[gnu::noinline, gnu::cold]] SuiteStruct TakeOtherDetail(CatalogueStruct& cat, SuiteStruct suite,
                                                         const DosLineStruct& ligne);

// The numbers of a line, read eight columns at a time when the fields hold digits. The
// number and the extension of a page line lie in the word of columns 29 to 36, its time in
// the word of columns 12 to 19:
//
//   columns 29..36:  . N N N N . E E       columns 12..19:  H H : M M . . .
//   lane:            0 1 2 3 4 5 6 7                        0 1 2 3 4 5 6 7
//
// Lanes that are not read are cleared. A byte is a digit when its xor with '0' is 0 to 9;
// adding 0x76 then leaves bit 7 of its lane clear, while any other byte sets bit 7 of its own
// lane (a lane only carries into the next when it is already bad). Then each lane becomes ten
// times itself plus the next lane: at most 99, so no lane spills.
struct ChiffresStruct {
  std::uint64_t nMot;  // the lanes, digits read; valid when bChiffres
  bool bChiffres;
};

[[gnu::always_inline]] inline ChiffresStruct ReadDigits(const char* p, std::uint64_t nLanes) {
  std::uint64_t nMot;
  std::memcpy(&nMot, p, 8);
  nMot = (nMot ^ Lanes('0')) & nLanes;
  const bool bChiffres = (((nMot + Lanes(0x76)) | nMot) & nLanes & LANES_BIT7) == 0;
  return {nMot * 10 + (nMot >> 8), bChiffres};
}

[[gnu::always_inline]] inline int Lane(std::uint64_t nMot, int i) {
  return static_cast<int>((nMot >> (8 * i)) & 0xFF);
}

constexpr std::uint64_t LANES_PAGE = 0xFFFF00FFFFFFFF00u;    // lanes 1 to 4, 6 and 7
constexpr std::uint64_t LANES_HEURE = 0x000000FFFF00FFFFu;   // lanes 0, 1, 3, 4
constexpr std::uint64_t LANES_NUMERO = 0x000000FFFFFFFF00u;  // lanes 1 to 4: the number
static_assert(SANS_MOTIF == (Lanes('\n') & LANES_PAGE));

// What the lanes of LANES_PAGE of columns 29 to 36 hold in the page line of number n
// (0 to MAX_PAGE - 1) and extension 00: the line nearly every one is, told by one comparison.
// Entry MAX_PAGE is SANS_MOTIF.
inline constexpr auto MOTIFS = [] {
  std::array<std::uint64_t, MAX_PAGE + 1> motifs{};
  motifs[MAX_PAGE] = SANS_MOTIF;
  for (int n = 0; n < MAX_PAGE; ++n) {
    const int chiffres[4] = {n / 1000, n / 100 % 10, n / 10 % 10, n % 10};
    std::uint64_t w = Lanes('0') & 0xFFFF000000000000u;  // the extension, lanes 6 and 7
    for (int i = 0; i < 4; ++i) w |= static_cast<std::uint64_t>('0' + chiffres[i]) << (8 * (i + 1));
    motifs[static_cast<std::size_t>(n)] = w;
  }
  return motifs;
}();

// The pattern of the state, for the next page line (nAttendu is MAX_PAGE at most):
// - nothing waits: MOTIFS, the line goes on the sequence, without extension;
// - a record waits, and a line of number nAttendu would not be two past the line before it:
//   the number of MOTIFS and line feeds for the extension, which no line holds, so that only
//   the comparison of the number matches. Such a line closes the record, which shows no
//   substitution;
// - otherwise SANS_MOTIF.
[[gnu::always_inline]] inline std::uint64_t PatternOf(const CatalogueStruct& cat,
                                                      const SuiteStruct& suite) {
  if (suite.nAttendu < 0) return SANS_MOTIF;
  const std::uint64_t w = MOTIFS[static_cast<std::size_t>(suite.nAttendu)];
  if (!suite.bAttente) return w;
  return suite.nAttendu != cat.ErrCourant.prev + 2
             ? (w & LANES_NUMERO) | (SANS_MOTIF & ~LANES_NUMERO)
             : SANS_MOTIF;
}

// The time of a page line of PAGE_LONG_RAPIDE characters or more, in minutes, when both its
// fields hold digits; -1 otherwise.
[[gnu::always_inline]] inline int TimeOfDigits(const char* p) {
  const ChiffresStruct h = ReadDigits(p + COL_HEURE, LANES_HEURE);
  return h.bChiffres ? Lane(h.nMot, 0) * 60 + Lane(h.nMot, 3) : -1;
}

// The same, as decimal fields, whatever they hold.
int TimeOf(const char* p);

// Columns 30 to 36 of the text szLigne with every control byte below TEXTE_MIN, and every
// column past the end of the text (its line feed included), shown as a space: always seven
// characters.
[[gnu::always_inline]] inline void CopyFileText(std::string_view szLigne, char* szFichier) {
  if (std::endian::native == std::endian::little && szLigne.size() >= COL_PAGE + 8) {
    // The eight columns 30 to 37 at once; column 37 then gives way to the terminating zero.
    std::uint64_t nMot;
    std::memcpy(&nMot, szLigne.data() + COL_PAGE, 8);
    const std::uint64_t nLanes = SpreadLanes(LanesBelowText(nMot));
    nMot = (nMot & ~nLanes) | (Lanes(' ') & nLanes);
    std::memcpy(szFichier, &nMot, 8);
    szFichier[7] = '\0';
    return;
  }
  for (std::size_t i = 0; i < 7; ++i) {
    const char c = i + COL_PAGE < szLigne.size() ? szLigne[COL_PAGE + i] : '\0';
    szFichier[i] = IsBelowText(c) ? ' ' : c;
  }
  szFichier[7] = '\0';
}

// Fills the break record of a page line, of text szLigne, which waits for the next page line.
[[gnu::always_inline]] inline void FillBreak(CatalogueStruct& cat, SiegeStruct* pSS, int nPrev,
                                             int nPrevExt, int nPrevH, std::string_view szLigne,
                                             int n, int nExt, int nH) {
  ErrStruct& e = cat.ErrCourant;
  e.prev = static_cast<std::int16_t>(nPrev);
  e.prevExt = static_cast<std::int16_t>(nPrevExt);
  e.prevH = static_cast<std::int16_t>(nPrevH);
  e.page = static_cast<std::int16_t>(n);
  e.pageExt = static_cast<std::int16_t>(nExt);
  e.pageH = static_cast<std::int16_t>(nH);
  CopyFileText(szLigne, e.fichier);
  e.next = -1;
  e.nextExt = 0;
  e.nextH = 0;
  cat.pSiegeErr = pSS;
}

// The previous page line's number, and whether it has no extension. One the fast path took
// holds digits in both fields.
[[gnu::always_inline]] inline int PrevPage(const SuiteStruct& suite) {
  if (suite.pPrec == nullptr) return suite.nPrevPage;
  const std::uint64_t nMot = ReadDigits(suite.pPrec + COL_PAGE - 1, LANES_PAGE).nMot;
  return Lane(nMot, 1) * 100 + Lane(nMot, 3);
}
[[gnu::always_inline]] inline bool PrevSansExt(const SuiteStruct& suite) {
  if (suite.pPrec == nullptr) return suite.nPrevExt == 0;
  std::uint16_t nExt;  // both columns at once: a branch on the first alone is a coin's toss
  std::memcpy(&nExt, suite.pPrec + COL_EXT, 2);
  return nExt == static_cast<std::uint16_t>(Lanes('0'));
}

// The number the next page line must have for the fast path, from the state as it is, its
// previous page line's number in nPrevPage.
[[gnu::always_inline]] inline int ExpectedPage(const SuiteStruct& suite) {
  const bool bRapide = suite.pSS != nullptr && !suite.bToutVoir && suite.nPrevPage >= 0 &&
                       suite.nPrevPage + 1 < MAX_PAGE;
  return bRapide ? suite.nPrevPage + 1 : -1;
}

// Counts the run of pages not counted yet, the previous page line's number in nPrevPage.
[[gnu::always_inline]] inline void CountRun(SuiteStruct& suite) {
  if (suite.nDebutSuite <= suite.nPrevPage)
    IncPageRun(suite.pSS, suite.nDebutSuite, suite.nPrevPage);
  suite.nDebutSuite = suite.nPrevPage + 1;
}

// The page line szLigne, PAGE_LONG_RAPIDE characters or more with digits in its number and
// extension (n, nExt), while seat suite.pSS is current and OnBreak is not set, when it does
// not follow the previous page line by number: counted, the record waiting completed, its
// own record opened, as StepPageLine in lines.cpp does, when no warning, no substitution to
// keep and no time that is not digits are in the way; false, with nothing changed, then.
[[gnu::always_inline]] inline bool TakePageOutOfSequence(CatalogueStruct& cat, SuiteStruct& suite,
                                                         std::string_view szLigne, int n,
                                                         int nExt) {
  const char* const p = szLigne.data();
  if (n >= MAX_PAGE) return false;  // a warning
  const int nH = TimeOfDigits(p);
  int nPrevExt = suite.nPrevExt, nPrevH = suite.nPrevH;
  if (suite.pPrec != nullptr) {
    nPrevExt = Lane(ReadDigits(suite.pPrec + COL_PAGE - 1, LANES_PAGE).nMot, 6);
    nPrevH = TimeOfDigits(suite.pPrec);
  }
  if ((nH | nPrevH) < 0) return false;
  suite.nPrevPage = PrevPage(suite);
  // The record the previous page line opened learns what came after it, unless a new seat
  // was created in between; either way it is final now. One that shows a substitution is
  // kept, which may allocate: lines.cpp does it.
  ErrStruct& e = cat.ErrCourant;
  const bool bComplete = suite.bAttente && suite.nPrevPage != -1 && e.page == suite.nPrevPage;
  if (bComplete && e.next == -1 && e.prev + 2 == n && nExt == 0 && e.prevExt == 0 &&
      e.prevH <= e.pageH && e.pageH <= nH)
    return false;
  if (suite.bAttente && !bComplete && IsSubstitution(e)) return false;
  CountRun(suite);
  IncPageCount(suite.pSS, n);
  suite.nDebutSuite = n + 1;
  cat.pSiegeErr = nullptr;
  suite.bAttente = false;
  if (nExt != 0 || suite.nPrevPage != -1) {  // it breaks the sequence: n is not prev + 1
    FillBreak(cat, suite.pSS, suite.nPrevPage, nPrevExt, nPrevH, szLigne, n, nExt, nH);
    suite.bAttente = true;
  }
  suite.pPrec = p;
  suite.nAttendu = n + 1;
  suite.wAttendu = PatternOf(cat, suite);
  return true;
}

// The seat before the next one was left: the pages of its run counted, and the line after
// it follows on from the last page line read.
[[gnu::always_inline]] inline void LeaveSeat(SuiteStruct& suite) {
  suite.nPrevPage = PrevPage(suite);
  if (suite.pSS != nullptr) CountRun(suite);
}

// The year and number of a seat line, YYYY\SSSS from two columns after its colon (at
// nColon), when they stand inside the text and hold digits only: false otherwise.
[[gnu::always_inline]] inline bool ReadSeatFast(std::string_view szLigne, std::size_t nColon,
                                                int* pAn, int* pSiege) {
  const std::size_t nAnnee = nColon + 2;
  if (nAnnee + 9 > szLigne.size() || szLigne[nAnnee + 4] != '\\') return false;
  std::uint64_t wAnnee = 0, wSiege = 0;
  std::memcpy(&wAnnee, szLigne.data() + nAnnee, 4);
  std::memcpy(&wSiege, szLigne.data() + nAnnee + 5, 4);
  const std::uint64_t nQuatre = 0x00000000FFFFFFFFu;
  wAnnee = (wAnnee ^ Lanes('0')) & nQuatre;
  wSiege = (wSiege ^ Lanes('0')) & nQuatre;
  if (((((wAnnee + Lanes(0x76)) | wAnnee) | ((wSiege + Lanes(0x76)) | wSiege)) & nQuatre &
       LANES_BIT7) != 0)
    return false;
  wAnnee = wAnnee * 10 + (wAnnee >> 8);
  wSiege = wSiege * 10 + (wSiege >> 8);
  *pAn = Lane(wAnnee, 0) * 100 + Lane(wAnnee, 2);
  *pSiege = Lane(wSiege, 0) * 100 + Lane(wSiege, 2);
  return true;
}

// A seat line that makes a seat current that exists already, with digits in its year and
// number, or one that makes none current: true when it was one. The continuity state goes on
// from the last page line read.
[[gnu::always_inline]] inline bool TakeSeatLineFast(CatalogueStruct& cat, SuiteStruct& suite,
                                                    const DosLineStruct& ligne) {
  const std::string_view szLigne = ligne.szTexte;
  // A line too short for a seat, or without a colon in columns 4 to 19 (those are at hand,
  // the line feed at most among them), selects none: no seat is current after it.
  std::uint64_t m1 = 0, m2 = 0;
  if (DosLength(ligne) >= SIEGE_LONG_MIN) {
    std::uint64_t w1, w2;
    std::memcpy(&w1, szLigne.data() + 4, 8);
    std::memcpy(&w2, szLigne.data() + 12, 8);
    m1 = LanesEqual(w1, ':'), m2 = LanesEqual(w2, ':');
  }
  if ((m1 | m2) == 0) [[unlikely]] {
    LeaveSeat(suite);
    suite.pSS = cat.Courant = nullptr;
    suite.nAttendu = -1;
    suite.wAttendu = SANS_MOTIF;
    return true;
  }
  const std::size_t nColon = 4 + static_cast<std::size_t>(m1 != 0 ? std::countr_zero(m1) / 8
                                                                  : 8 + std::countr_zero(m2) / 8);
  int nAn = 0, nSiege = 0;
  if (!ReadSeatFast(szLigne, nColon, &nAn, &nSiege)) return false;
  if (nAn < ANNEE_MIN || nAn >= ANNEE_MIN + NB_ANNEE) return false;  // a warning
  SiegeStruct* const pSS = FindSiege(cat, nAn - ANNEE_MIN, nSiege);
  if (pSS == nullptr) return false;  // made here: it allocates
  // The pages of the seat before it were counted in a run of their own.
  LeaveSeat(suite);
  suite.pSS = cat.Courant = pSS;
  // Its run will start at the next page: by the time it is counted, at the next seat line,
  // the counters of a seat not seen for long are back in the cache.
  const unsigned nOctet = static_cast<unsigned>(suite.nPrevPage + 1) / 4;
  __builtin_prefetch(pSS->pages + std::min(nOctet, unsigned{TAILLE_PAGES} - 1), 1);
  suite.nAttendu = ExpectedPage(suite);
  suite.wAttendu = PatternOf(cat, suite);
  return true;
}

// A page line that the pattern did not take, its fields read as digits: off the sequence, or
// closing or opening a break record. True when it was taken without a call.
[[gnu::always_inline]] inline bool TakePageLineRead(CatalogueStruct& cat, SuiteStruct& suite,
                                                    const DosLineStruct& ligne) {
  const char* const p = ligne.szTexte.data();
  const ChiffresStruct c = ReadDigits(p + COL_PAGE - 1, LANES_PAGE);
  const int n = Lane(c.nMot, 1) * 100 + Lane(c.nMot, 3);
  if (!c.bChiffres || n >= MAX_PAGE) [[unlikely]]
    return false;
  const int nExt = Lane(c.nMot, 6);
  if (n != suite.nAttendu) [[unlikely]] {
    return suite.pSS != nullptr && !suite.bToutVoir &&
           TakePageOutOfSequence(cat, suite, ligne.szTexte, n, nExt);
  }
  // The record the previous page line left waiting is final now: it shows a substitution
  // only if this line, without extension, is two past its neighbour before.
  if (suite.bAttente) [[unlikely]] {
    if (nExt == 0 && n == cat.ErrCourant.prev + 2) return false;
    cat.pSiegeErr = nullptr;
    suite.bAttente = false;
  }
  // A record this line opens can show a substitution only when the line before it had no
  // extension: then it is made, and waits.
  if (nExt != 0 && PrevSansExt(suite)) [[unlikely]] {
    const int nH = TimeOfDigits(p);
    const int nPrevH = suite.pPrec != nullptr ? TimeOfDigits(suite.pPrec) : suite.nPrevH;
    if ((nH | nPrevH) < 0) return false;
    FillBreak(cat, suite.pSS, n - 1, 0, nPrevH, ligne.szTexte, n, nExt, nH);
    suite.bAttente = true;
  }
  suite.pPrec = p;
  suite.nAttendu = n + 1;
  suite.wAttendu = PatternOf(cat, suite);
  return true;
}

// A detail line of the kinds nearly every one is, taken without a call: true when it was.
// Any other line is left as it came, suite unchanged, for TakeOtherDetail.
[[gnu::always_inline]] inline bool TakeDetailFast(CatalogueStruct& cat, SuiteStruct& suite,
                                                  const DosLineStruct& ligne) {
  if constexpr (std::endian::native != std::endian::little) return false;
  const char* const p = ligne.szTexte.data();
  if (ligne.szTexte.size() >= PAGE_LONG_RAPIDE && p[COL_DEUX_POINTS] == ':') [[likely]] {
    // The page line nearly every one is: the next number, no extension, nothing waiting.
    std::uint64_t nMot;
    std::memcpy(&nMot, p + COL_PAGE - 1, 8);
    if ((nMot & LANES_PAGE) == suite.wAttendu) [[likely]] {
      const int n = suite.nAttendu;
      suite.pPrec = p;
      suite.nAttendu = n + 1;
      suite.wAttendu = MOTIFS[static_cast<std::size_t>(n + 1)];
      return true;
    }
    // The next number with an extension: a break record that can show no substitution when
    // the line before had an extension too, which is made for nothing.
    if (((nMot ^ suite.wAttendu) & LANES_NUMERO) == 0) {
      std::uint16_t nExt;
      std::memcpy(&nExt, p + COL_EXT, 2);
      nExt ^= static_cast<std::uint16_t>(Lanes('0'));
      const bool bChiffres = (((nExt + 0x7676u) | nExt) & 0x8080u) == 0;
      // Or the line after a record that it closes, the record showing no substitution (as
      // PatternOf says). Without extension, it goes on the sequence.
      if (suite.bAttente && bChiffres) {
        cat.pSiegeErr = nullptr;
        suite.bAttente = false;
        if (nExt == 0) {
          const int n = suite.nAttendu;
          suite.pPrec = p;
          suite.nAttendu = n + 1;
          suite.wAttendu = MOTIFS[static_cast<std::size_t>(n + 1)];
          return true;
        }
      }
      if (bChiffres & !PrevSansExt(suite)) [[likely]] {
        const int n = suite.nAttendu;
        suite.pPrec = p;
        suite.nAttendu = n + 1;
        suite.wAttendu = MOTIFS[static_cast<std::size_t>(n + 1)];
        return true;
      }
    }
    return TakePageLineRead(cat, suite, ligne);
  }
  if (DosLength(ligne) < DETAIL_LONG_MIN) return true;  // ignored
  return Col(ligne.szTexte, COL_DEUX_POINTS) != ':' && TakeSeatLineFast(cat, suite, ligne);
}

// A detail line, of any kind.
[[gnu::always_inline]] inline void TakeDetail(CatalogueStruct& cat, SuiteStruct& suite,
                                              const DosLineStruct& ligne) {
  if (!TakeDetailFast(cat, suite, ligne)) [[unlikely]]
    suite = TakeOtherDetail(cat, suite, ligne);
}

}  // namespace norl
