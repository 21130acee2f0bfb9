// DOS text files on top of the C library's binary streams: the DOS conventions are applied
// here, by the tool itself, so they are the same on every system.
#include "platform/dosfile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/vecteur.h"

namespace norl {

namespace {

// Bytes a report gathers before they go to the system: a report of hundreds of thousands of
// rows then costs a few hundred writes rather than thousands.
constexpr std::size_t TAILLE_TAMPON_RAPPORT = 1 << 16;
constexpr char FIN_DOS = 0x1A;

// Bytes the masks of the line search cover at a time. The buffer has this much room past
// its end, so that the last mask of a block reads inside it; the bits past the data are
// cleared.
constexpr std::size_t TAILLE_MASQUE = 64;
// How far ahead of the masks the bytes of a mapped listing are asked for.
constexpr std::size_t DISTANCE_PRELECTURE = 2048;

// The memory of a mapped listing is given back in steps of this many bytes read: the
// resident memory of a run then holds at most two of them, whatever the listing's size. The
// steps follow the large pages of the page cache.
constexpr std::size_t PAS_RENDU = std::size_t{2} << 20;

bool IsMapped(const DosReaderStruct* pR) { return pR->proj.p != nullptr; }

// A line rebuilt without its carriage returns.
struct RefaiteStruct {
  const char* pSuite;  // the first raw byte after the line
  std::size_t nLong;   // characters of the rebuilt line
  bool bEntiere;       // false: the bytes at hand end inside the line
};

// Rebuilds the line of pOctets that starts at p and holds a carriage return at pCr, at pDest:
// from pCr on, every byte but the carriage returns is copied, up to and including the line
// feed, or until the line holds DOS_LIGNE_MAX characters, or up to a 0x1A, which ends the
// data, or the end of the bytes at hand.
RefaiteStruct RebuildLine(DosReaderStruct* pR, const char* p, const char* pCr, char* pDest) {
  const char* const pFin = pR->pOctets + pR->nFin;
  const std::size_t nAvant = static_cast<std::size_t>(pCr - p);
  if (pDest != p) std::memcpy(pDest, p, nAvant);
  char* pEcrit = pDest + nAvant;
  const char* pLit = pCr;
  for (; pLit < pFin; ++pLit) {
    const char c = *pLit;
    if (c == '\r') continue;
    if (c == FIN_DOS) {
      // Nothing after it is read: the line ends here, without line feed.
      pR->nFin = static_cast<std::size_t>(pLit - pR->pOctets);
      pR->bFin = true;
      return {pLit, static_cast<std::size_t>(pEcrit - pDest), true};
    }
    *pEcrit++ = c;
    if (c == '\n' || pEcrit - pDest == static_cast<std::ptrdiff_t>(DOS_LIGNE_MAX))
      return {pLit + 1, static_cast<std::size_t>(pEcrit - pDest), true};
  }
  return {pLit, static_cast<std::size_t>(pEcrit - pDest), false};
}

// A zero byte at q of a mapped listing: the listing's own, or the sign that the file lost
// its bytes from there under the mapping. Then the listing ends, with a read error, at the
// line that holds it, and true.
bool EndAtLostBytes(DosReaderStruct* pR, const char* q, const char* pLigne) {
  if (!MappedBytesLost(pR->fd, static_cast<std::size_t>(q - pR->pOctets))) return false;
  pR->bErreur = pR->bFin = true;
  pR->nErreur = EIO;
  pR->nFin = static_cast<std::size_t>(pLigne - pR->pOctets);
  return true;
}

// Hands out the whole lines at hand, at most DOS_LOT, from nDebut on: the places where lines
// can end come from masks of 64 bytes, taken at fixed places of pOctets, whose bits are
// visited in order. The line the bytes at hand end in, if any, waits for the next block or,
// at the end of a mapping, for ReadAfterMapping. MaskControl is the vector or the portable
// mask.
template <std::uint64_t (*MaskControl)(const char*)>
std::size_t CutLines(DosReaderStruct* pR, std::string_view* pLignes) {
  const char* const pBloc = pR->pOctets;
  const char* p = pBloc + pR->nDebut;  // start of the next line
  std::size_t nFin = pR->nFin;         // in a local: the stores of lines cannot change it
  std::string_view* pSortie = pLignes;
  std::string_view* const pSortieFin = pLignes + DOS_LOT;
  // The mask of the 64 bytes from nPlace, without the bits before pDepuis and past the data.
  const auto Masque = [pBloc, &nFin](std::size_t nPlace, const char* pDepuis) {
    std::uint64_t m = MaskControl(pBloc + nPlace);
    m &= ~std::uint64_t{0} << static_cast<std::size_t>(pDepuis - (pBloc + nPlace));
    if (nFin - nPlace < TAILLE_MASQUE) m &= (std::uint64_t{1} << (nFin - nPlace)) - 1;
    return m;
  };
  // A read of the line buffer stops after DOS_LIGNE_MAX characters without a line feed:
  // the reads of a line longer than that up to pJusqua go out first. False once the batch
  // is full.
  const auto CutLongLine = [&](const char* pJusqua) {
    while (pJusqua - p >= static_cast<std::ptrdiff_t>(DOS_LIGNE_MAX)) {
      if (pSortie == pSortieFin) return false;
      *pSortie++ = std::string_view(p, DOS_LIGNE_MAX);
      p += DOS_LIGNE_MAX;
    }
    return pSortie != pSortieFin;
  };
  std::size_t nMasque = pR->nDebut & ~(TAILLE_MASQUE - 1);
  std::uint64_t m = Masque(nMasque, p);
  for (;;) {
    while (m == 0) {
      nMasque += TAILLE_MASQUE;
      if (nMasque + TAILLE_MASQUE <= nFin) {
        // A mapped listing comes from memory, not from the cache a read() copy leaves it
        // in: the bytes some lines ahead are asked for now (harmless on a block).
        __builtin_prefetch(pBloc + nMasque + DISTANCE_PRELECTURE);
        m = MaskControl(pBloc + nMasque);
      } else if (nMasque < nFin) {
        m = Masque(nMasque, pBloc + nMasque);
      } else {
        break;
      }
    }
    if (m == 0) {
      // No line end up to the end of the bytes at hand: the rest waits for the next block.
      CutLongLine(pBloc + nFin);
      break;
    }
    const char* const q = pBloc + nMasque + std::countr_zero(m);
    m &= m - 1;
    if (*q == '\n') [[likely]] {
      const std::size_t nLong = static_cast<std::size_t>(q + 1 - p);
      if (nLong > DOS_LIGNE_MAX) [[unlikely]] {
        if (!CutLongLine(q)) break;
        *pSortie++ = std::string_view(p, static_cast<std::size_t>(q + 1 - p));
      } else {
        *pSortie++ = std::string_view(p, nLong);
      }
      p = q + 1;
      if (pSortie == pSortieFin) break;
    } else if (*q == '\r' || *q == FIN_DOS) {
      // Rare in listings of LF line ends, one a line in those of CR LF: the line is built
      // again without its carriage returns, and the search goes on after it.
      if (!CutLongLine(q)) break;
      // A buffer of blocks is the reader's own: the line is rebuilt in place. A mapping is
      // not: the line goes to its own place in pRefaites.
      char* const pDest =
          IsMapped(pR)
              ? pR->pRefaites.get() + DOS_LIGNE_MAX * static_cast<std::size_t>(pSortie - pLignes)
              : pR->pBuf.get() + (p - pBloc);
      const RefaiteStruct refaite = RebuildLine(pR, p, q, pDest);
      nFin = pR->nFin;
      if (!refaite.bEntiere) {
        // The line waits for the next block, rebuilt already in a buffer of blocks; at the
        // end of a mapping, ReadAfterMapping rebuilds it again.
        if (!IsMapped(pR)) pR->nFin = static_cast<std::size_t>(p - pBloc) + refaite.nLong;
        break;
      }
      if (refaite.nLong > 0) *pSortie++ = std::string_view(pDest, refaite.nLong);
      p = refaite.pSuite;
      if (pSortie == pSortieFin || p == pBloc + nFin) break;
      nMasque = static_cast<std::size_t>(p - pBloc) & ~(TAILLE_MASQUE - 1);
      m = Masque(nMasque, p);
    } else if (*q == '\0' && IsMapped(pR)) [[unlikely]] {
      if (EndAtLostBytes(pR, q, p)) break;
    }
    // Any other control byte is part of its line.
  }
  pR->nDebut = static_cast<std::size_t>(p - pBloc);
  return static_cast<std::size_t>(pSortie - pLignes);
}

// Blocks are read into pBuf from now on, the bytes still to be handed out at its front.
void UseBlocks(DosReaderStruct* pR) {
  if (!pR->pBuf) pR->pBuf = std::make_unique<char[]>(pR->nTaille + TAILLE_MASQUE);
  pR->pOctets = pR->pBuf.get();
}

// Every whole line of the mapping is handed out. The listing may have grown since it was
// mapped: what follows is read in blocks, from the end of the mapping on, the line it ended
// inside, rebuilt without its carriage returns, at the front of the buffer.
void ReadAfterMapping(DosReaderStruct* pR) {
  UseBlocks(pR);
  const char* const pReste = pR->proj.p + pR->nDebut;
  const char* const pFin = pR->proj.p + pR->nFin;
  std::size_t n = 0;
  for (const char* pLu = pReste; pLu < pFin; ++pLu)
    if (*pLu != '\r') pR->pBuf[n++] = *pLu;
  const std::size_t nLu = pR->proj.n;
  // A fault may have come while the last lines were handled; the rest of the line, read
  // already, is the file's own only if the file still holds it.
  const bool bPerdu =
      MappingFailed() || (pR->nFin > pR->nDebut && MappedBytesLost(pR->fd, pR->nFin - 1));
  UnmapListing(&pR->proj);
  pR->nDebut = 0;
  pR->nFin = n;
  if (bPerdu) {
    pR->bErreur = pR->bFin = true;
    pR->nErreur = EIO;
    pR->nFin = 0;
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

}  // namespace

std::size_t ReadDosLines(DosReaderStruct* pR, std::string_view* pLignes) {
  for (;;) {
    if (IsMapped(pR)) GiveBackMapped(pR);
    const std::size_t n = pR->bVecteurs ? CutLines<MaskControlVector>(pR, pLignes)
                                        : CutLines<MaskControlPortable>(pR, pLignes);
    if (n > 0) return n;
    if (IsMapped(pR) && !pR->bFin) {
      ReadAfterMapping(pR);
      continue;
    }
    if (pR->bFin) {
      if (pR->nDebut == pR->nFin) return 0;
      // The last line, without line feed.
      pLignes[0] = std::string_view(pR->pOctets + pR->nDebut, pR->nFin - pR->nDebut);
      pR->nDebut = pR->nFin;
      return 1;
    }
    FillBuffer(pR);
  }
}

// The bytes still to be handed out move to the front of the buffer, and more are read after
// them, as they are: carriage returns and 0x1A are dealt with as the lines are cut.
void FillBuffer(DosReaderStruct* pR) {
  if (pR->nDebut > 0) {
    std::memmove(pR->pBuf.get(), pR->pBuf.get() + pR->nDebut, pR->nFin - pR->nDebut);
    pR->nFin -= pR->nDebut;
    pR->nDebut = 0;
  }
  const long nLu = ReadFd(pR->fd, pR->pBuf.get() + pR->nFin, pR->nTaille - pR->nFin, &pR->nErreur);
  if (nLu <= 0) {
    pR->bFin = true;
    pR->bErreur = nLu < 0;
    return;
  }
  pR->nFin += static_cast<std::size_t>(nLu);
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
  // A link that points nowhere is not absence: something stands at the name.
  if (pR->fd < 0)
    return pR->nErreur == ENOENT && !FileExists(szName) ? LISTING_ABSENT : LISTING_ILLISIBLE;
  const std::size_t nTaille = std::max(lecture.nBloc, DOS_LIGNE_MAX + 1);
  if (pR->nTaille != nTaille) pR->pBuf.reset();
  pR->nTaille = nTaille;
  if (lecture.bProjection && MapListingFd(pR->fd, &pR->proj)) {
    pR->pOctets = pR->proj.p;
    pR->nFin = pR->proj.n;
    if (!pR->pRefaites) pR->pRefaites = std::make_unique<char[]>(DOS_LOT * DOS_LIGNE_MAX);
    return LISTING_OUVERT;
  }
  // Blocks are read straight into pBuf: a stream buffer would only copy them once more.
  UseBlocks(pR);
  FillBuffer(pR);
  return LISTING_OUVERT;
}

void CloseDosFile(DosReaderStruct* pR) {
  UnmapListing(&pR->proj);
  if (pR->fd >= 0) CloseFd(pR->fd);
  pR->fd = -1;
}

namespace {

// Hands the buffered bytes to the system; the first failure stays in nErreur.
void FlushWriter(DosWriterStruct* pW) {
  if (pW->nTampon > 0 && pW->nErreur == 0)
    WriteFd(pW->fd, pW->pTampon.get(), pW->nTampon, &pW->nErreur);
  pW->nTampon = 0;
}

void PutBytes(DosWriterStruct* pW, const char* p, std::size_t n) {
  while (n > 0) {
    if (pW->nTampon == TAILLE_TAMPON_RAPPORT) {
      FlushWriter(pW);
      if (pW->nErreur != 0) return;
    }
    const std::size_t nMorceau = std::min(n, TAILLE_TAMPON_RAPPORT - pW->nTampon);
    std::memcpy(pW->pTampon.get() + pW->nTampon, p, nMorceau);
    pW->nTampon += nMorceau;
    p += nMorceau;
    n -= nMorceau;
  }
}

}  // namespace

namespace {

// The temporary file being written. A signal can come at any moment, so the name is copied
// into storage of its own before the flag says it is there.
char szEnCours[4096];
volatile std::sig_atomic_t bEnCours = 0;

}  // namespace

void RegisterPendingFile(const std::string& szTemp) {
  bEnCours = 0;
  if (szTemp.size() >= sizeof szEnCours) return;
  std::memcpy(szEnCours, szTemp.c_str(), szTemp.size() + 1);
  bEnCours = 1;
}

void ForgetPendingFile() { bEnCours = 0; }

void RemovePendingFile() {
  if (bEnCours == 0) return;
  bEnCours = 0;
  RemoveName(szEnCours);
}

DosWriterStruct::~DosWriterStruct() { AbandonDosWriter(this); }

bool CreateDosFile(DosWriterStruct* pW, const std::string& szName) {
  AbandonDosWriter(pW);
  pW->szNom = szName;
  pW->nErreur = 0;
  pW->nTampon = 0;
  pW->fd = CreateTempFd(szName, &pW->szTemp, &pW->nMode, &pW->nErreur);
  if (pW->fd < 0) return false;
  RegisterPendingFile(pW->szTemp);
  if (!pW->pTampon) pW->pTampon = std::make_unique<char[]>(TAILLE_TAMPON_RAPPORT);
  return true;
}

void WriteDos(DosWriterStruct* pW, std::string_view sz) {
  if (pW->nErreur != 0) return;
  // A report line, a few dozen bytes and one line feed, goes into the buffer at once
  // whenever the buffer has room for it even if every byte were a line feed.
  if (sz.size() <= (TAILLE_TAMPON_RAPPORT - pW->nTampon) / 2) [[likely]] {
    char* pEcrit = pW->pTampon.get() + pW->nTampon;
    const char* p = sz.data();
    const char* const pFin = p + sz.size();
    while (const void* pLf = std::memchr(p, '\n', static_cast<std::size_t>(pFin - p))) {
      const std::size_t nMorceau = static_cast<std::size_t>(static_cast<const char*>(pLf) - p);
      std::memcpy(pEcrit, p, nMorceau);
      pEcrit += nMorceau;
      *pEcrit++ = '\r';
      *pEcrit++ = '\n';
      p += nMorceau + 1;
    }
    std::memcpy(pEcrit, p, static_cast<std::size_t>(pFin - p));
    pEcrit += pFin - p;
    pW->nTampon = static_cast<std::size_t>(pEcrit - pW->pTampon.get());
    return;
  }
  std::size_t nDebut = 0;
  for (std::size_t nLf = sz.find('\n'); nLf != std::string_view::npos;
       nLf = sz.find('\n', nDebut)) {
    PutBytes(pW, sz.data() + nDebut, nLf - nDebut);
    PutBytes(pW, "\r\n", 2);
    nDebut = nLf + 1;
  }
  PutBytes(pW, sz.data() + nDebut, sz.size() - nDebut);
}

void WriteRaw(DosWriterStruct* pW, std::string_view sz) {
  if (pW->nErreur == 0) PutBytes(pW, sz.data(), sz.size());
}

bool CloseDosWriter(DosWriterStruct* pW) {
  if (pW->fd < 0) return false;
  FlushWriter(pW);
  const int fd = pW->fd;
  pW->fd = -1;
  // The file is closed whatever happened before, so that its name can go.
  int nErreurFin = 0;
  if (!FinishTempFd(fd, pW->nMode, pW->bSync && pW->nErreur == 0, &nErreurFin) && pW->nErreur == 0)
    pW->nErreur = nErreurFin;
  if (pW->nErreur == 0 && ReplaceName(pW->szTemp, pW->szNom, pW->bSync, &pW->nErreur)) {
    ForgetPendingFile();
    pW->szTemp.clear();
    return true;
  }
  AbandonDosWriter(pW);
  return false;
}

void AbandonDosWriter(DosWriterStruct* pW) {
  if (pW->fd >= 0) CloseFd(pW->fd);
  pW->fd = -1;
  if (!pW->szTemp.empty()) {
    RemoveName(pW->szTemp.c_str());
    ForgetPendingFile();
    pW->szTemp.clear();
  }
}

}  // namespace norl
