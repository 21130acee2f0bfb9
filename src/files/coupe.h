// The walk of a listing's line ends, which hands every line to a visitor as it is found,
// with no batch of lines in between: the visitor's work on a line is inlined into the walk,
// and the walk into one function per search, built for that search's instructions.
//
// Lines are cut from the bytes at hand (the whole listing mapped into memory, or a block
// read into the reader's buffer) one window of 64 bytes at a time, windows at fixed places of
// those bytes. A window whose first look (vecteur.h) shows line feeds only has them as its
// line ends, each with the carriage return that may stand before it; any other window is
// looked at again exactly, and its carriage returns, 0x1A and zero bytes take the slow steps
// below. Every byte is looked at a bounded number of times, so the work stays linear in the
// bytes whatever they hold. A line is handed out where it lies, but for a line with a
// carriage return inside it, not right before its line feed, which is copied without its
// carriage returns into one of the reader's DOS_LOT rooms for rebuilt lines, taken in turn.
//
// The walk of clean windows, and of the lines the visitor takes on its fast path, runs in a
// function of its own that calls nothing: every value it carries from line to line stays in
// a register. Anything else (a window looked at exactly, the edge of the bytes at hand, a
// line the fast path leaves) goes back to the general walk, which may call.
//
// A visitor V offers:
//   bool FastLine(const DosLineStruct&)  the line, if the visitor takes it without a call:
//                                        true then; false leaves everything as it was
//   bool Line(const DosLineStruct&)      any line; false stops the walk after it, and the
//                                        next walk goes on with the line after it
//   bool EndOfBytes()                    the lines handed out so far are about to move or go
//                                        (a block read over them, mapped memory given back):
//                                        whatever the visitor keeps of them, it reads now. A
//                                        visitor that must still hand them on returns false,
//                                        and the walk ends before they move; the next walk
//                                        starts with the move
#pragma once

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/dosread.h"
#include "files/recherche.h"
#include "files/vecteur.h"
#include "system/system.h"

namespace norl {

// The steps of the reader that are not the walk itself (dosread.cpp).
namespace coupe {

// How far ahead of the windows the bytes of a mapped listing are asked for.
constexpr std::size_t DISTANCE_PRELECTURE = 2048;
// The memory of a mapped listing is given back each time the walk is about to touch a new
// large page of the page cache (2 MiB, the mapping's alignment): the resident memory of a run
// then holds one large page of the listing and a small one, whatever the listing's size.
constexpr std::size_t PAS_RENDU = std::size_t{2} << 20;
// A mapped listing that shows zero bytes past what is known to be the file's own is looked
// into again at most once for this many bytes read.
constexpr std::size_t PAS_VERIFICATION = std::size_t{1} << 16;

// Why a walk of the bytes at hand ended.
enum EtatEnum {
  ETAT_SUITE,   // it goes on
  ETAT_ARRET,   // the visitor stopped it
  ETAT_OCTETS,  // the bytes at hand end; the line that waits at nDebut needs more of them
  ETAT_FIN,     // the data ended: 0x1A, or a mapped listing that lost its bytes under the reader
};

// Gives back the memory of the mapped bytes before nJusqua, rounded down to a small page.
[[gnu::cold]] void GiveBackMapped(DosReaderStruct* pR, std::size_t nJusqua);
// A window of a mapped listing showed zero bytes, from nDe on: the bytes the file still holds,
// asked of the system when they are not known yet. Past them the data ends, with a read
// error.
[[gnu::cold]] std::size_t MappedBytesAfterZeros(DosReaderStruct* pR, std::size_t nDe);

// The state of one walk, in locals of the walk's function: every helper is inlined, so that
// it stays in registers.
struct CoupeStruct {
  DosReaderStruct* pR;
  const char* pOctets;
  const char* pFin;      // end of the bytes at hand
  const char* pLigne;    // where the next line starts
  const char* pRendu;    // a window that reaches this byte first gives back the memory before
  const char* pBorne;    // a window past this needs a slow step: the bytes at hand end after
                         // it, or it reaches pRendu
  const char* pFenetre;  // the window: 64 bytes at a multiple of 64 from pOctets
  std::uint64_t m;       // the window's line ends not passed yet, all at pLigne or after
  bool bExacte;          // m also holds carriage returns and 0x1A: the window is looked at exactly
  EtatEnum nEtat = ETAT_SUITE;
};

[[gnu::always_inline]] inline void SetBorne(CoupeStruct& c) {
  // A window from pF reads the LUS_PAR_FENETRE bytes from pF, and stays on the page of pRendu's
  // side while pF + TAILLE_FENETRE < pRendu.
  const std::ptrdiff_t nFin = c.pFin - c.pOctets - static_cast<std::ptrdiff_t>(LUS_PAR_FENETRE);
  const std::ptrdiff_t nRendu =
      c.pRendu - c.pOctets - static_cast<std::ptrdiff_t>(TAILLE_FENETRE) - 1;
  c.pBorne = c.pOctets + std::max<std::ptrdiff_t>(0, std::min(nFin, nRendu));
}

// The window that holds p.
[[gnu::always_inline]] inline const char* WindowOf(const CoupeStruct& c, const char* p) {
  return c.pOctets + (static_cast<std::size_t>(p - c.pOctets) & ~(TAILLE_FENETRE - 1));
}

// The next room for a rebuilt line.
[[gnu::always_inline]] inline char* RebuildRoom(const CoupeStruct& c) {
  const std::size_t n = c.pR->nRefaite;
  c.pR->nRefaite = n + 1 == DOS_LOT ? 0 : n + 1;
  return c.pR->pRefaites.get() + n * DOS_LIGNE_MAX;
}

// A mapped listing shows a zero byte at nDe or after: when the file lost its bytes there, the
// data ends where it still holds them. Lines that end before the loss are the file's own;
// the one it falls in is not, and the reader now knows the data ends there (bFin, bErreur).
// True when the end of the bytes at hand moved back.
[[gnu::always_inline]] inline bool EndAtLostBytes(CoupeStruct& c, std::size_t nDe) {
  const char* const pFin = std::max(c.pOctets + MappedBytesAfterZeros(c.pR, nDe), c.pLigne);
  if (pFin >= c.pFin) return false;
  c.pFin = pFin;
  SetBorne(c);
  return true;
}

// The exact look at the window at pFenetre, of which the bytes at hand may hold fewer than
// 64: those are copied out first, and the spaces of the copy end no line. No byte past the
// bytes at hand is read: a mapping has nothing readable after its end. In a mapped listing, a
// zero byte may stand for bytes lost under the reader: the data then ends where the file does.
template <typename Recherche>
[[gnu::always_inline]] inline void LookExactly(CoupeStruct& c) {
  c.bExacte = true;
  for (;;) {
    const std::ptrdiff_t nReste = c.pFin - c.pFenetre;
    if (nReste <= 0) {
      c.m = 0;
      return;
    }
    char szCopie[TAILLE_FENETRE];
    const char* p = c.pFenetre;
    if (nReste < static_cast<std::ptrdiff_t>(TAILLE_FENETRE)) {
      std::memset(szCopie, ' ', sizeof szCopie);
      std::memcpy(szCopie, c.pFenetre, static_cast<std::size_t>(nReste));
      p = szCopie;
    }
    std::uint64_t nZero = 0;
    c.m = Recherche::LineEnds(p, &nZero);
    if (nZero == 0 || c.pR->proj.p == nullptr) [[likely]]
      return;
    // Zeros the system vouched for a while ago, with no fault since, are the file's own:
    // MappedBytesAfterZeros would say so too, at the cost of a call for every window.
    const std::size_t nDe = static_cast<std::size_t>(c.pFenetre - c.pOctets);
    if (nDe < c.pR->nVerifie && !MappingFailed()) return;
    if (!EndAtLostBytes(c, nDe)) return;
  }
}

// Makes the window at pF the window, with its line ends from pLigne on. pF is before pFin.
template <typename Recherche>
[[gnu::always_inline]] inline void LoadWindow(CoupeStruct& c, const char* pF) {
  c.pFenetre = pF;
  const FenetreStruct f = c.pFin - pF >= static_cast<std::ptrdiff_t>(LUS_PAR_FENETRE)
                              ? Recherche::Window(pF)
                              : FenetreStruct{0, true};
  if (f.bExacte) {
    LookExactly<Recherche>(c);
  } else {
    c.m = f.mLf;
    c.bExacte = false;
  }
  if (c.pLigne > pF) c.m &= ~std::uint64_t{0} << (c.pLigne - pF);
}

// A line goes to the visitor; the next one starts at pSuite.
template <typename V>
[[gnu::always_inline]] inline bool Hand(CoupeStruct& c, V& v, const char* pTexte, std::size_t nLong,
                                        bool bLf, const char* pSuite) {
  c.pLigne = pSuite;
  if (v.Line(DosLineStruct{std::string_view(pTexte, nLong), bLf})) [[likely]]
    return true;
  c.nEtat = ETAT_ARRET;
  return false;
}

// A read of the line buffer stops after DOS_LIGNE_MAX characters without a line end: those
// from pLigne are one line read.
template <typename V>
[[gnu::always_inline]] inline bool CutLongLine(CoupeStruct& c, V& v) {
  return Hand(c, v, c.pLigne, DOS_LIGNE_MAX, false, c.pLigne + DOS_LIGNE_MAX);
}

// The line from pLigne ends at the line feed at q: a carriage return right before it goes with
// it. Nothing between pLigne and q ends the line, and no other carriage return stands there
// (such a line is rebuilt first). One that holds DOS_LIGNE_MAX characters or more by then is
// cut into reads of the line buffer first.
template <typename V>
[[gnu::always_inline]] inline bool HandAtLineFeed(CoupeStruct& c, V& v, const char* q) {
  std::size_t nLong = static_cast<std::size_t>(q - c.pLigne);
  // q[-1] only when the line has a byte before q; q itself, a line feed, otherwise.
  std::size_t nTexte = nLong - (q[-static_cast<std::ptrdiff_t>(nLong != 0)] == '\r' ? 1 : 0);
  if (nTexte >= DOS_LIGNE_MAX) [[unlikely]] {
    do {
      if (!CutLongLine(c, v)) return false;
      nLong -= DOS_LIGNE_MAX;
      nTexte = nLong - (nLong != 0 && q[-1] == '\r' ? 1 : 0);
    } while (nTexte >= DOS_LIGNE_MAX);
  }
  return Hand(c, v, c.pLigne, nTexte, true, q + 1);
}

// A 0x1A at p ends the data, and cuts short the line it falls in. The walk ends here, the
// visitor's stop or not.
template <typename V>
[[gnu::always_inline]] inline bool EndAtEofByte(CoupeStruct& c, V& v, const char* p,
                                                const char* pTexte, std::size_t nTexte) {
  if (nTexte > 0) Hand(c, v, pTexte, nTexte, false, p);
  c.pLigne = c.pFin = p;
  c.nEtat = ETAT_FIN;
  return false;
}

// Goes on with the line from pLigne, whose first n characters, carriage returns dropped,
// are in the room pDest already: the bytes from pDe on are added to it without their
// carriage returns, up to and including its line feed, or until it holds DOS_LIGNE_MAX
// characters, or up to a 0x1A, which ends the data and cuts the line short. ETAT_OCTETS when
// the bytes at hand end first (or the listing lost the bytes the line falls in): the line
// then waits for more.
template <typename V>
[[gnu::always_inline]] inline bool RebuildFrom(CoupeStruct& c, V& v, char* pDest, std::size_t n,
                                               const char* pDe) {
  for (const char* q = pDe; q < c.pFin; ++q) {
    const char ch = *q;
    if (ch == '\r') continue;
    if (ch == FIN_DOS) return EndAtEofByte(c, v, q, pDest, n);
    if (ch == '\n') return Hand(c, v, pDest, n, true, q + 1);
    if (ch == '\0' && c.pR->proj.p != nullptr &&
        EndAtLostBytes(c, static_cast<std::size_t>(q - c.pOctets)))
      break;  // the line waits where the data now ends, and is lost
    pDest[n++] = ch;
    if (n == DOS_LIGNE_MAX) return Hand(c, v, pDest, n, false, q + 1);
  }
  c.nEtat = ETAT_OCTETS;
  return false;
}

// The line from pLigne holds a carriage return at pCr that ends nothing: it is rebuilt
// without its carriage returns.
template <typename V>
[[gnu::always_inline]] inline bool RebuildLine(CoupeStruct& c, V& v, const char* pCr) {
  char* const pDest = RebuildRoom(c);
  const std::size_t n = static_cast<std::size_t>(pCr - c.pLigne);  // less than DOS_LIGNE_MAX
  std::memcpy(pDest, c.pLigne, n);
  return RebuildFrom(c, v, pDest, n, pCr + 1);
}

// The line ends of a window looked at exactly. True when the window is done (m is 0), or
// when a rebuilt line moved the walk on to another window, which is then the window.
template <typename Recherche, typename V>
[[gnu::always_inline]] inline bool TakeExactLineEnds(CoupeStruct& c, V& v) {
  while (c.m != 0) {
    const char* const q = c.pFenetre + std::countr_zero(c.m);
    if (*q == '\n') {
      c.m &= c.m - 1;
      if (!HandAtLineFeed(c, v, q)) return false;
      continue;
    }
    if (q - c.pLigne >= static_cast<std::ptrdiff_t>(DOS_LIGNE_MAX)) {
      if (!CutLongLine(c, v)) return false;
      continue;
    }
    if (*q == '\r') {
      if (q + 1 == c.pFin) {
        c.nEtat = ETAT_OCTETS;
        return false;
      }
      if (q[1] == '\n') {  // the line feed after it ends the line
        c.m &= c.m - 1;
        continue;
      }
      if (!RebuildLine(c, v, q)) return false;
      LoadWindow<Recherche>(c, WindowOf(c, c.pLigne));
      return true;
    }
    return EndAtEofByte(c, v, q, c.pLigne, static_cast<std::size_t>(q - c.pLigne));
  }
  return true;
}

// The lines of the bytes at hand up to pAvant, which may end before they do, and the
// window: true once the window has no line end left; false when the walk ends here
// (ETAT_ARRET, ETAT_FIN) or the line that waits needs the bytes from pAvant on (ETAT_OCTETS).
// Lines holding DOS_LIGNE_MAX characters by pAvant are cut.
template <typename Recherche, typename V>
[[gnu::always_inline]] inline bool TakeLinesBefore(CoupeStruct& c, V& v, const char* pAvant) {
  const char* const pFin = c.pFin;
  const char* const pCoupe = std::min(pAvant, pFin);
  c.pFin = pCoupe;
  SetBorne(c);
  bool bSuite = true;
  while (bSuite && c.m != 0) bSuite = TakeExactLineEnds<Recherche>(c, v);
  while (bSuite && c.pFin - c.pLigne >= static_cast<std::ptrdiff_t>(DOS_LIGNE_MAX) &&
         !(c.pLigne + DOS_LIGNE_MAX == c.pFin && c.pLigne[DOS_LIGNE_MAX - 1] == '\r'))
    bSuite = CutLongLine(c, v);
  // The data goes on past pAvant, unless a 0x1A or a loss ended it before.
  if (c.nEtat != ETAT_FIN && c.pFin == pCoupe) {
    c.pFin = pFin;
    SetBorne(c);
  }
  return bSuite;
}

// The next window is the first that reads the next large page of a mapped listing, at
// pRendu. Giving back part of a large page unmaps it whole, and reading it again maps it
// whole again: so every line of this page that ends in it is handed out first, the start of
// the line that runs across is copied out, this page's memory goes, and only then is the next
// page touched, so that the two are never mapped at once. The line that runs across is
// handed out as a rebuilt line.
template <typename Recherche, typename V>
[[gnu::always_inline]] inline bool CrossLargePage(CoupeStruct& c, V& v) {
  const char* const pPage = c.pRendu;
  const char* const pF = pPage - TAILLE_FENETRE;  // this page's last window
  c.pFenetre = pF;
  LookExactly<Recherche>(c);  // reads no byte of the next page
  if (c.pLigne > pF) c.m &= ~std::uint64_t{0} << (c.pLigne - pF);
  if (!TakeLinesBefore<Recherche>(c, v, pPage) && c.nEtat != ETAT_OCTETS) return false;
  c.nEtat = ETAT_SUITE;
  static_cast<void>(v.EndOfBytes());  // memory given back could be read again, mapped again
  char* pDest = nullptr;
  std::size_t n = 0;
  if (c.pLigne < pPage) {
    pDest = RebuildRoom(c);
    for (const char* q = c.pLigne; q < pPage; ++q)
      if (*q != '\r') pDest[n++] = *q;
  }
  GiveBackMapped(c.pR, static_cast<std::size_t>(pPage - c.pOctets));
  c.pRendu += PAS_RENDU;
  SetBorne(c);
  if (pDest != nullptr && !RebuildFrom(c, v, pDest, n, pPage)) return false;
  if (c.pLigne >= c.pFin) {
    c.nEtat = ETAT_OCTETS;
    return false;
  }
  if (c.pLigne == pPage) {
    // The fast walk would read the byte before a line feed there, on the page given back.
    c.pFenetre = pPage;
    LookExactly<Recherche>(c);
  } else {
    LoadWindow<Recherche>(c, WindowOf(c, c.pLigne));
  }
  return true;
}

// The window is done and the next one is not simply the next 64 bytes to look at: the line
// may reach DOS_LIGNE_MAX characters before it, the bytes at hand end in it or before it, or
// it is the last of a large page of a mapping.
template <typename Recherche, typename V>
[[gnu::always_inline]] inline bool NextWindowAtAnEdge(CoupeStruct& c, V& v) {
  for (;;) {
    const char* const pF = c.pFenetre + TAILLE_FENETRE;
    // Nothing before pF, nor before the end of the bytes at hand, ends the line. It holds
    // DOS_LIGNE_MAX characters, unless its last one is the carriage return of a line feed at
    // pF.
    if (std::min(pF, c.pFin) - c.pLigne >= static_cast<std::ptrdiff_t>(DOS_LIGNE_MAX) &&
        !(c.pLigne + DOS_LIGNE_MAX == pF && c.pLigne[DOS_LIGNE_MAX - 1] == '\r')) {
      if (!CutLongLine(c, v)) return false;
      continue;
    }
    if (pF >= c.pFin) {
      c.nEtat = ETAT_OCTETS;
      return false;
    }
    if (pF + TAILLE_FENETRE >= c.pRendu && c.pRendu < c.pFin)
      return CrossLargePage<Recherche>(c, v);
    LoadWindow<Recherche>(c, pF);
    return true;
  }
}

// The fast walk: clean windows, one after the other, and their lines, as long as the
// visitor's fast path takes them. It ends at the first line it does not hand out (its bit
// left in m), or with m empty before a window that is not simply the next clean one. The
// state is copied into locals and back, so that it lives in registers.
template <typename Recherche, typename V>
[[gnu::always_inline]] inline void RunFast(CoupeStruct& c, V& vAppelant) {
  V v = vAppelant;
  const char* pLigne = c.pLigne;
  const char* pFenetre = c.pFenetre;
  const char* const pBorne = c.pBorne;
  std::uint64_t m = c.m;
  for (;;) {
    while (m != 0) {
      const char* const q = pFenetre + std::countr_zero(m);
      if constexpr (Recherche::CONTROLES) {
        // Any control byte: a carriage return before a line feed goes with it; anything
        // else that is no line feed is the general walk's. The byte after q is at hand.
        if (*q != '\n') [[unlikely]] {
          if (*q != '\r' || q[1] != '\n') goto fin;
          m &= m - 1;
          continue;
        }
      }
      // The byte before q is at hand (see CutLines), and it is a carriage return only
      // when it is the line's own.
      const std::size_t nTexte = static_cast<std::size_t>(q - pLigne) - (q[-1] == '\r' ? 1 : 0);
      if (nTexte >= DOS_LIGNE_MAX ||
          !v.FastLine(DosLineStruct{std::string_view(pLigne, nTexte), true})) [[unlikely]]
        goto fin;
      pLigne = q + 1;
      m &= m - 1;
    }
    {
      const char* const pF = pFenetre + TAILLE_FENETRE;
      if (pF > pBorne || pF - pLigne >= static_cast<std::ptrdiff_t>(DOS_LIGNE_MAX)) [[unlikely]]
        goto fin;
      __builtin_prefetch(pF + DISTANCE_PRELECTURE);
      const FenetreStruct f = Recherche::Window(pF);
      if (f.bExacte) [[unlikely]]
        goto fin;
      pFenetre = pF;
      m = f.mLf;
    }
  }
fin:
  c.pLigne = pLigne;
  c.pFenetre = pFenetre;
  c.m = m;
  vAppelant = v;
}

// Cuts the lines at hand from pLigne on, handing each to v, until v stops, the data ends,
// or the bytes at hand end inside a line, which then waits at pLigne. Search::Fast runs the
// fast walk with the search's instructions.
template <typename Search, typename V>
[[gnu::always_inline]] inline void CutLines(CoupeStruct& c, V& v) {
  using Recherche = typename Search::Recherche;
  if (c.pLigne >= c.pFin) {
    c.nEtat = ETAT_OCTETS;
    return;
  }
  LoadWindow<Recherche>(c, WindowOf(c, c.pLigne));
  // The fast walk reads the byte before each line feed. Every line feed but one at the very
  // first byte at hand has one: the first window then is looked at exactly. A line cut at
  // DOS_LIGNE_MAX characters, or rebuilt, never ends with a carriage return of its own, so
  // the byte before an empty line's line feed is never one.
  if (c.pLigne == c.pOctets && !c.bExacte) LookExactly<Recherche>(c);
  for (;;) {
    if (!c.bExacte) {
      Search::Fast(c, v);
      if (c.m != 0) {
        // A line the fast path left: taken in full, then the fast walk goes on. A control
        // byte of a search that marks them all makes its window one to look at exactly.
        const char* const q = c.pFenetre + std::countr_zero(c.m);
        if (Recherche::CONTROLES && *q != '\n') {
          LookExactly<Recherche>(c);
          if (c.pLigne > c.pFenetre) c.m &= ~std::uint64_t{0} << (c.pLigne - c.pFenetre);
          continue;
        }
        c.m &= c.m - 1;
        if (!HandAtLineFeed(c, v, q)) return;
        continue;
      }
    } else {
      if (!TakeExactLineEnds<Recherche>(c, v)) return;
      if (c.m != 0) continue;  // a rebuilt line took the walk to another window
    }
    const char* const pF = c.pFenetre + TAILLE_FENETRE;
    if (pF > c.pBorne || pF - c.pLigne >= static_cast<std::ptrdiff_t>(DOS_LIGNE_MAX)) {
      if (!NextWindowAtAnEdge<Recherche>(c, v)) return;
      continue;
    }
    LoadWindow<Recherche>(c, pF);
  }
}

// One walk of the bytes at hand with the search Search, from nDebut; the reader then goes
// on where it stopped.
template <typename Search, typename V>
[[gnu::always_inline]] inline EtatEnum WalkBytes(DosReaderStruct* pR, V& v) {
  CoupeStruct c{.pR = pR,
                .pOctets = pR->pOctets,
                .pFin = pR->pOctets + pR->nFin,
                .pLigne = pR->pOctets + pR->nDebut,
                .pRendu = nullptr,
                .pBorne = nullptr,
                .pFenetre = nullptr,
                .m = 0,
                .bExacte = false};
  c.pRendu = pR->proj.p != nullptr ? c.pOctets + (pR->nDebut & ~(PAS_RENDU - 1)) + PAS_RENDU
                                   : c.pFin + LUS_PAR_FENETRE + TAILLE_FENETRE;
  SetBorne(c);
  CutLines<Search>(c, v);
  pR->nDebut = static_cast<std::size_t>(c.pLigne - c.pOctets);
  pR->nFin = static_cast<std::size_t>(c.pFin - c.pOctets);
  return c.nEtat;
}

// Each search: its masks, and its fast walk and general walk, each in a function built for
// its instructions.
struct PortableStruct {
  using Recherche = PortableSearchStruct;
  template <typename V>
  [[gnu::noinline]] static void Fast(CoupeStruct& c, V& v) {
    RunFast<Recherche>(c, v);
  }
  template <typename V>
  static EtatEnum Walk(DosReaderStruct* pR, V& v) {
    return WalkBytes<PortableStruct>(pR, v);
  }
};
#if defined(NORL_SSE2)
struct Sse2Struct {
  using Recherche = Sse2SearchStruct;
  template <typename V>
  [[gnu::noinline]] static void Fast(CoupeStruct& c, V& v) {
    RunFast<Recherche>(c, v);
  }
  template <typename V>
  static EtatEnum Walk(DosReaderStruct* pR, V& v) {
    return WalkBytes<Sse2Struct>(pR, v);
  }
};
#endif
#if defined(NORL_AVX)
struct Avx2Struct {
  using Recherche = Avx2SearchStruct;
  template <typename V>
  [[gnu::noinline, gnu::target("avx2,bmi,bmi2")]] static void Fast(CoupeStruct& c, V& v) {
    RunFast<Recherche>(c, v);
  }
  template <typename V>
  [[gnu::target("avx2,bmi,bmi2")]] static EtatEnum Walk(DosReaderStruct* pR, V& v) {
    return WalkBytes<Avx2Struct>(pR, v);
  }
};
struct Avx512Struct {
  using Recherche = Avx512SearchStruct;
  template <typename V>
  [[gnu::noinline, gnu::target("avx512f,avx512bw,bmi,bmi2")]] static void Fast(CoupeStruct& c,
                                                                               V& v) {
    RunFast<Recherche>(c, v);
  }
  template <typename V>
  [[gnu::target("avx512f,avx512bw,bmi,bmi2")]] static EtatEnum Walk(DosReaderStruct* pR, V& v) {
    return WalkBytes<Avx512Struct>(pR, v);
  }
};
#endif
#if defined(NORL_NEON)
struct NeonStruct {
  using Recherche = NeonSearchStruct;
  template <typename V>
  [[gnu::noinline]] static void Fast(CoupeStruct& c, V& v) {
    RunFast<Recherche>(c, v);
  }
  template <typename V>
  static EtatEnum Walk(DosReaderStruct* pR, V& v) {
    return WalkBytes<NeonStruct>(pR, v);
  }
};
#endif

template <typename V>
EtatEnum WalkWithSearch(DosReaderStruct* pR, V& v) {
  switch (pR->nRecherche) {
#if defined(NORL_AVX)
    case RECHERCHE_AVX512:
      return Avx512Struct::Walk(pR, v);
    case RECHERCHE_AVX2:
      return Avx2Struct::Walk(pR, v);
#endif
#if defined(NORL_SSE2)
    case RECHERCHE_SSE2:
      return Sse2Struct::Walk(pR, v);
#endif
#if defined(NORL_NEON)
    case RECHERCHE_NEON:
      return NeonStruct::Walk(pR, v);
#endif
    default:
      return PortableStruct::Walk(pR, v);
  }
}

// The bytes at hand are all handed out but for a line they end inside: more are read
// after it, or, at the end of the data, it is handed out as a last line without line feed.
// False when the lines are over.
bool ReadOnAfterBytes(DosReaderStruct* pR, EtatEnum nEtat, DosLineStruct* pDerniere,
                      bool* pbDerniere);

}  // namespace coupe

// Hands the lines of the listing, from the next one on, to v (see above), until v stops or
// the lines are over; then calls v.EndOfBytes(). The reader's search is the one it was
// opened with.
template <typename V>
void WalkDosLines(DosReaderStruct* pR, V& v) {
  for (;;) {
    const coupe::EtatEnum nEtat = coupe::WalkWithSearch(pR, v);
    if (nEtat == coupe::ETAT_ARRET) return;
    if (nEtat == coupe::ETAT_FIN) pR->bFin = true;
    if (!v.EndOfBytes()) return;
    DosLineStruct derniere;
    bool bDerniere = false;
    const bool bSuite = coupe::ReadOnAfterBytes(pR, nEtat, &derniere, &bDerniere);
    if (bDerniere && !v.Line(derniere)) return;
    if (!bSuite) {
      v.EndOfBytes();
      return;
    }
  }
}

}  // namespace norl
