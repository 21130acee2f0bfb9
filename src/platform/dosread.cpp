// The listing reader. Lines are cut from the bytes at hand: the whole listing mapped into
// memory, or blocks read into a buffer of the reader's own. The places where lines can end
// come from masks of 64 bytes (a window), taken at fixed places of those bytes, whose bits
// are visited in order; every byte is looked at once, however the lines are cut, so the
// work stays linear in the bytes whatever they hold.
//
// A line is handed out where it lies. Only a line with a carriage return inside it, not
// right before its line feed, is copied, without its carriage returns, into pRefaites.
#include "platform/dosread.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/system.h"
#include "platform/vecteur.h"

namespace norl {

namespace {

constexpr std::size_t TAILLE_FENETRE = 64;  // bytes one mask covers
// How far ahead of the masks the bytes of a mapped listing are asked for.
constexpr std::size_t DISTANCE_PRELECTURE = 2048;
// The memory of a mapped listing is given back in steps of this many bytes read: the
// resident memory of a run then holds at most two of them, whatever the listing's size. The
// steps follow the large pages of the page cache.
constexpr std::size_t PAS_RENDU = std::size_t{2} << 20;

using MaskFn = std::uint64_t (*)(const char*, std::uint64_t*);

bool IsMapped(const DosReaderStruct* pR) { return pR->proj.p != nullptr; }

// One batch of lines being cut from the bytes at hand. The window is the 64 bytes from
// nFenetre, a multiple of 64; m holds its line ends not passed yet, all at nLigne or after.
struct CoupeStruct {
  DosReaderStruct* pR;
  const char* pOctets;
  std::size_t nFin;                  // end of the bytes at hand
  std::size_t nLigne;                // where the next line starts
  std::size_t nFenetre = 0;          // the window
  std::uint64_t m = 0;               // its line ends from nLigne on
  std::uint64_t nZero = 0;           // not 0 once a byte looked at was a zero byte
  DosLineStruct* pLignes = nullptr;  // the batch
  std::size_t nLignes = 0;
};

// The mask of the window at nFenetre. No byte past the bytes at hand is read: a mapping has
// nothing readable after its end, so the last bytes are copied out first, and the spaces of
// the copy end no line.
template <MaskFn Mask>
void LoadWindow(CoupeStruct& c, std::size_t nFenetre) {
  c.nFenetre = nFenetre;
  if (nFenetre >= c.nFin) {
    c.m = 0;
    return;
  }
  std::uint64_t m;
  if (c.nFin - nFenetre >= TAILLE_FENETRE) [[likely]] {
    // A mapped listing comes from memory, not from the cache a read() copy leaves it in:
    // the bytes some lines ahead are asked for now. A prefetch never faults.
    __builtin_prefetch(c.pOctets + nFenetre + DISTANCE_PRELECTURE);
    m = Mask(c.pOctets + nFenetre, &c.nZero);
  } else {
    char szFin[TAILLE_FENETRE];
    std::memset(szFin, ' ', sizeof szFin);
    std::memcpy(szFin, c.pOctets + nFenetre, c.nFin - nFenetre);
    m = Mask(szFin, &c.nZero);
  }
  if (c.nLigne > nFenetre) m &= ~std::uint64_t{0} << (c.nLigne - nFenetre);
  c.m = m;
}

// A line goes into the batch, its nLong characters at pTexte; the next one starts at nSuite.
void Hand(CoupeStruct& c, const char* pTexte, std::size_t nLong, bool bLf, std::size_t nSuite) {
  c.pLignes[c.nLignes] = {std::string_view(pTexte, nLong), bLf};
  c.pR->nFinsBrutes[c.nLignes++] = nSuite;
  c.nLigne = nSuite;
}

// The same for a line that lies where it was read, from nLigne to nFinTexte.
void HandInPlace(CoupeStruct& c, std::size_t nFinTexte, bool bLf, std::size_t nSuite) {
  Hand(c, c.pOctets + c.nLigne, nFinTexte - c.nLigne, bLf, nSuite);
}

// A read of the line buffer stops after DOS_LIGNE_MAX characters without a line end: when
// no line end comes before nJusqua, nor before the end of the bytes at hand, and the line
// holds that many characters by then, they are one line read. True when one was cut.
bool CutLongLine(CoupeStruct& c, std::size_t nJusqua) {
  const std::size_t nCoupe = c.nLigne + DOS_LIGNE_MAX;
  if (nCoupe > std::min(nJusqua, c.nFin)) [[likely]]
    return false;
  HandInPlace(c, nCoupe, false, nCoupe);
  return true;
}

// A 0x1A at nPlace ends the data: the line it cuts short is the last, without line feed.
void EndAtEofByte(CoupeStruct& c, std::size_t nPlace) {
  if (nPlace > c.nLigne) HandInPlace(c, nPlace, false, nPlace);
  c.nLigne = c.nFin = nPlace;
  c.pR->bFin = true;
}

// The line from nLigne holds a carriage return at nCr that ends nothing: it is rebuilt
// without its carriage returns, up to and including its line feed, or until it holds
// DOS_LIGNE_MAX characters, or up to a 0x1A. False when the bytes at hand end first: the
// line then waits for more.
bool RebuildLine(CoupeStruct& c, std::size_t nCr) {
  char* const pDest = c.pR->pRefaites.get() + DOS_LIGNE_MAX * c.nLignes;
  std::size_t n = nCr - c.nLigne;  // less than DOS_LIGNE_MAX: a longer line was cut before
  std::memcpy(pDest, c.pOctets + c.nLigne, n);
  for (std::size_t i = nCr + 1; i < c.nFin; ++i) {
    const char ch = c.pOctets[i];
    if (ch == '\r') continue;
    if (ch == FIN_DOS) {
      if (n > 0) Hand(c, pDest, n, false, i);
      c.nLigne = c.nFin = i;
      c.pR->bFin = true;
      return true;
    }
    if (ch == '\n') {
      Hand(c, pDest, n, true, i + 1);
      return true;
    }
    c.nZero |= ch == '\0' ? 1 : 0;
    pDest[n++] = ch;
    if (n == DOS_LIGNE_MAX) {
      Hand(c, pDest, n, false, i + 1);
      return true;
    }
  }
  return false;
}

// A carriage return at nCr: before a line feed, as in every line of a DOS file, the two end
// the line where it lies; anywhere else the line is rebuilt without it. False when the bytes
// at hand end first.
template <MaskFn Mask>
bool TakeCarriageReturn(CoupeStruct& c, std::size_t nCr) {
  if (nCr + 1 == c.nFin) return false;
  if (c.pOctets[nCr + 1] == '\n') [[likely]] {
    HandInPlace(c, nCr, true, nCr + 2);
    c.m &= c.m - 1;  // the carriage return
    c.m &= c.m - 1;  // its line feed, unless it lies in the next window
    return true;
  }
  if (!RebuildLine(c, nCr)) return false;
  LoadWindow<Mask>(c, c.nLigne & ~(TAILLE_FENETRE - 1));
  return true;
}

// Cuts the lines at hand from nLigne on into the batch, until it is full, the data ends, or
// the bytes at hand end inside a line, which then waits at nLigne.
template <MaskFn Mask>
void CutLines(CoupeStruct& c) {
  LoadWindow<Mask>(c, c.nLigne & ~(TAILLE_FENETRE - 1));
  while (c.nLignes < DOS_LOT) {
    if (c.m == 0) {
      if (CutLongLine(c, c.nFenetre + TAILLE_FENETRE)) continue;
      if (c.nFenetre + TAILLE_FENETRE >= c.nFin) return;
      LoadWindow<Mask>(c, c.nFenetre + TAILLE_FENETRE);
      continue;
    }
    const std::size_t nFinLigne = c.nFenetre + static_cast<std::size_t>(std::countr_zero(c.m));
    if (CutLongLine(c, nFinLigne)) [[unlikely]]
      continue;
    const char ch = c.pOctets[nFinLigne];
    if (ch == '\n') [[likely]] {
      HandInPlace(c, nFinLigne, true, nFinLigne + 1);
      c.m &= c.m - 1;
    } else if (ch == '\r') {
      if (!TakeCarriageReturn<Mask>(c, nFinLigne)) return;
    } else {
      EndAtEofByte(c, nFinLigne);
      return;
    }
  }
}

// A mapped listing reads as zeros where it lost its bytes under the reader (it shrank, or
// its disk failed: see projection.cpp). Once a batch has met a zero byte, the system is asked
// once how much of the mapping the file still holds; the listing then ends, with a read
// error, before the first line of the batch that reaches past it.
void CheckLostBytes(DosReaderStruct* pR, CoupeStruct& c, std::size_t nDebutLot) {
  if (c.nZero == 0 && !MappingFailed()) [[likely]]
    return;
  const std::size_t nGardes = MappedBytesKept(pR->fd, pR->proj);
  if (nGardes >= c.nLigne) return;
  std::size_t n = 0;
  while (n < c.nLignes && pR->nFinsBrutes[n] <= nGardes) ++n;
  c.nLignes = n;
  pR->nDebut = pR->nFin = n == 0 ? nDebutLot : pR->nFinsBrutes[n - 1];
  pR->bErreur = pR->bFin = true;
  pR->nErreur = EIO;
}

// Copies the bytes still to be handed out to pDest without their carriage returns, and
// returns how many it copied.
std::size_t CopyWithoutCr(const DosReaderStruct* pR, char* pDest) {
  std::size_t n = 0;
  for (std::size_t i = pR->nDebut; i < pR->nFin; ++i)
    if (pR->pOctets[i] != '\r') pDest[n++] = pR->pOctets[i];
  return n;
}

// The data ended inside a line: it is the last line, without line feed. It holds fewer than
// DOS_LIGNE_MAX characters, or it would have been cut already.
std::size_t HandLastLine(DosReaderStruct* pR, DosLineStruct* pLignes) {
  const std::size_t n = CopyWithoutCr(pR, pR->pRefaites.get());
  pR->nDebut = pR->nFin;
  if (n == 0) return 0;
  pLignes[0] = {std::string_view(pR->pRefaites.get(), n), false};
  return 1;
}

char* BlockBuffer(DosReaderStruct* pR) {
  if (!pR->pBuf) pR->pBuf = std::make_unique<char[]>(pR->nTaille);
  return pR->pBuf.get();
}

// The line the bytes at hand end inside, if any, moves to the front of the buffer without
// its carriage returns, so it holds fewer than DOS_LIGNE_MAX bytes there, and more bytes are
// read after it.
void FillBuffer(DosReaderStruct* pR) {
  pR->nFin = CopyWithoutCr(pR, pR->pBuf.get());
  pR->nDebut = 0;
  const long nLu = ReadFd(pR->fd, pR->pBuf.get() + pR->nFin, pR->nTaille - pR->nFin, &pR->nErreur);
  if (nLu <= 0) {
    pR->bFin = true;
    pR->bErreur = nLu < 0;
    return;
  }
  pR->nFin += static_cast<std::size_t>(nLu);
}

// Every whole line of the mapping is handed out. The listing may have grown since it was
// mapped: what follows is read in blocks, from the end of the mapping on, after the line
// the mapping ends inside. Those bytes are the file's own only if the file still holds them.
void ReadAfterMapping(DosReaderStruct* pR) {
  const bool bReste = pR->nDebut < pR->nFin;
  const std::size_t n = CopyWithoutCr(pR, BlockBuffer(pR));
  const bool bPerdu = (bReste || MappingFailed()) && MappedBytesKept(pR->fd, pR->proj) < pR->proj.n;
  const std::size_t nLu = pR->proj.n;
  UnmapListing(&pR->proj);
  pR->pOctets = pR->pBuf.get();
  pR->nDebut = 0;
  pR->nFin = bPerdu ? 0 : n;
  if (bPerdu) {
    pR->bErreur = pR->bFin = true;
    pR->nErreur = EIO;
  } else if (!SeekFd(pR->fd, nLu, &pR->nErreur)) {
    pR->bErreur = pR->bFin = true;
  }
}

// The memory of the mapped bytes handed out before the batch to come goes back, a step at
// a time.
void GiveBackMapped(DosReaderStruct* pR) {
  const std::size_t nJusqua = pR->nDebut & ~(PAS_RENDU - 1);
  if (nJusqua > pR->nRendu) {
    DropMappedPages(pR->proj, pR->nRendu, nJusqua);
    pR->nRendu = nJusqua;
  }
}

// One batch from the bytes at hand; their state goes back into the reader.
std::size_t CutBatch(DosReaderStruct* pR, DosLineStruct* pLignes) {
  CoupeStruct c{
      .pR = pR, .pOctets = pR->pOctets, .nFin = pR->nFin, .nLigne = pR->nDebut, .pLignes = pLignes};
  if (pR->bVecteurs)
    CutLines<MaskLineEndsVector>(c);
  else
    CutLines<MaskLineEndsPortable>(c);
  const std::size_t nDebutLot = pR->nDebut;
  pR->nDebut = c.nLigne;
  pR->nFin = c.nFin;
  if (IsMapped(pR)) CheckLostBytes(pR, c, nDebutLot);
  return c.nLignes;
}

}  // namespace

std::size_t ReadDosLines(DosReaderStruct* pR, DosLineStruct* pLignes) {
  for (;;) {
    if (IsMapped(pR)) GiveBackMapped(pR);
    const std::size_t n = CutBatch(pR, pLignes);
    if (n > 0) return n;
    if (pR->bFin) return HandLastLine(pR, pLignes);
    if (IsMapped(pR))
      ReadAfterMapping(pR);
    else
      FillBuffer(pR);
  }
}

DosReaderStruct::~DosReaderStruct() { CloseDosFile(this); }

OuvertureEnum OpenDosFile(DosReaderStruct* pR, const std::string& szName,
                          const LectureStruct& lecture) {
  CloseDosFile(pR);
  pR->nDebut = pR->nFin = pR->nRendu = 0;
  pR->bFin = pR->bErreur = false;
  pR->nErreur = 0;
  pR->bVecteurs = lecture.bVecteurs;
  pR->fd = OpenListingFd(szName, &pR->nErreur);
  if (pR->fd < 0) return pR->nErreur == ENOENT ? LISTING_ABSENT : LISTING_ILLISIBLE;
  const std::size_t nTaille = std::max(lecture.nBloc, DOS_LIGNE_MAX + 1);
  if (pR->nTaille != nTaille) pR->pBuf.reset();
  pR->nTaille = nTaille;
  if (!pR->pRefaites) pR->pRefaites = std::make_unique<char[]>(DOS_LOT * DOS_LIGNE_MAX);
  if (lecture.bProjection && MapListingFd(pR->fd, &pR->proj)) {
    pR->pOctets = pR->proj.p;
    pR->nFin = pR->proj.n;
    return LISTING_OUVERT;
  }
  // Blocks are read straight into pBuf: a stream buffer would only copy them once more.
  pR->pOctets = BlockBuffer(pR);
  FillBuffer(pR);
  return LISTING_OUVERT;
}

void CloseDosFile(DosReaderStruct* pR) {
  UnmapListing(&pR->proj);
  if (pR->fd >= 0) CloseFd(pR->fd);
  pR->fd = -1;
}

}  // namespace norl
