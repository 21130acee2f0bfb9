// DOS text files on top of the C library's binary streams: the DOS conventions are applied
// here, by the tool itself, so they are the same on every system.
#include "platform/dosfile.h"

#include <algorithm>
#include <cerrno>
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

// Rebuilds the line that starts at p and holds a carriage return at pCr, in place and without
// its carriage returns: from pCr on, every other byte moves down over them, up to and
// including the line feed, or until the line holds DOS_LIGNE_MAX characters, or up to a
// 0x1A or the end of the bytes at hand. Returns where the raw bytes after the line start, and
// sets *pFinLigne to the end of the rebuilt line. A line that the bytes at hand end in is
// left rebuilt at the end of them: nFin moves to its end, so that the bytes that wait for
// the next block hold no carriage return and are fewer than DOS_LIGNE_MAX.
const char* RebuildLine(DosReaderStruct* pR, const char* p, char* pCr, const char** pFinLigne) {
  char* const pBloc = pR->pBuf.get();
  const char* const pFin = pBloc + pR->nFin;
  char* pEcrit = pCr;
  const char* pLit = pCr;
  for (; pLit < pFin; ++pLit) {
    const char c = *pLit;
    if (c == '\r') continue;
    if (c == FIN_DOS) {
      // Nothing after it is read: the line ends here, without line feed.
      pR->nFin = static_cast<std::size_t>(pEcrit - pBloc);
      pR->bFin = true;
      *pFinLigne = pEcrit;
      return pEcrit;
    }
    *pEcrit++ = c;
    if (c == '\n' || pEcrit - p == static_cast<std::ptrdiff_t>(DOS_LIGNE_MAX)) {
      *pFinLigne = pEcrit;
      return pLit + 1;
    }
  }
  pR->nFin = static_cast<std::size_t>(pEcrit - pBloc);
  *pFinLigne = nullptr;
  return pEcrit;
}

// Hands out the whole lines at hand in the buffer, at most DOS_LOT, from nDebut on: the
// places where lines can end come from masks of 64 bytes, taken at fixed places of the
// buffer, whose bits are visited in order. The line the bytes at hand end in, if any, waits
// for the next block. MaskControl is the vector or the portable mask.
template <std::uint64_t (*MaskControl)(const char*)>
std::size_t CutLines(DosReaderStruct* pR, std::string_view* pLignes) {
  char* const pBloc = pR->pBuf.get();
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
    char* const q = pBloc + nMasque + std::countr_zero(m);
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
      const char* pFinLigne = nullptr;
      const char* const pSuite = RebuildLine(pR, p, q, &pFinLigne);
      nFin = pR->nFin;
      if (pFinLigne == nullptr) break;  // the line waits for the next block
      if (pFinLigne > p) *pSortie++ = std::string_view(p, static_cast<std::size_t>(pFinLigne - p));
      p = pSuite;
      if (pSortie == pSortieFin || p == pBloc + nFin) break;
      nMasque = static_cast<std::size_t>(p - pBloc) & ~(TAILLE_MASQUE - 1);
      m = Masque(nMasque, p);
    }
    // Any other control byte is part of its line.
  }
  pR->nDebut = static_cast<std::size_t>(p - pBloc);
  return static_cast<std::size_t>(pSortie - pLignes);
}

}  // namespace

std::size_t ReadDosLines(DosReaderStruct* pR, std::string_view* pLignes) {
  for (;;) {
    const std::size_t n = pR->bVecteurs ? CutLines<MaskControlVector>(pR, pLignes)
                                        : CutLines<MaskControlPortable>(pR, pLignes);
    if (n > 0) return n;
    if (pR->bFin) {
      if (pR->nDebut == pR->nFin) return 0;
      // The last line, without line feed.
      pLignes[0] = std::string_view(pR->pBuf.get() + pR->nDebut, pR->nFin - pR->nDebut);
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
  pR->nDebut = pR->nFin = 0;
  pR->bFin = pR->bErreur = false;
  pR->nErreur = 0;
  pR->bVecteurs = lecture.bVecteurs;
  pR->fd = OpenListingFd(szName, &pR->nErreur);
  if (pR->fd < 0) return pR->nErreur == ENOENT ? LISTING_ABSENT : LISTING_ILLISIBLE;
  // Blocks are read straight into pBuf: a stream buffer would only copy them once more.
  const std::size_t nTaille = std::max(lecture.nBloc, DOS_LIGNE_MAX + 1);
  if (!pR->pBuf || pR->nTaille != nTaille) {
    pR->pBuf = std::make_unique<char[]>(nTaille + TAILLE_MASQUE);
    pR->nTaille = nTaille;
  }
  FillBuffer(pR);
  return LISTING_OUVERT;
}

void CloseDosFile(DosReaderStruct* pR) {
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

bool CloseDosWriter(DosWriterStruct* pW) {
  if (pW->fd < 0) return false;
  FlushWriter(pW);
  const int fd = pW->fd;
  pW->fd = -1;
  // The file is closed whatever happened before, so that its name can go.
  int nErreurFin = 0;
  if (!FinishTempFd(fd, pW->nMode, pW->bSync && pW->nErreur == 0, &nErreurFin) && pW->nErreur == 0)
    pW->nErreur = nErreurFin;
  if (pW->nErreur == 0 && ReplaceName(pW->szTemp, pW->szNom, &pW->nErreur)) {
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
    RemoveName(pW->szTemp);
    ForgetPendingFile();
    pW->szTemp.clear();
  }
}

}  // namespace norl
