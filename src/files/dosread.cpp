// The listing reader. Lines are cut from the bytes at hand: the whole listing mapped into
// memory, or blocks read into a buffer of the reader's own. The places where lines can end
// come from masks of 64 bytes (a window), taken at fixed places of those bytes, whose bits
// are visited in order; every byte is looked at once, however the lines are cut, so the
// work stays linear in the bytes whatever they hold.
//
// A line is handed out where it lies. Only a line with a carriage return inside it, not
// right before its line feed, is copied, without its carriage returns, into pRefaites.
#include "files/dosread.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "files/vecteur.h"
#include "system/system.h"

namespace norl {

namespace {

constexpr std::size_t TAILLE_FENETRE = 64;  // bytes one mask covers
// How far ahead of the masks the bytes of a mapped listing are asked for.
constexpr std::size_t DISTANCE_PRELECTURE = 2048;
// The memory of a mapped listing is given back in steps of this many bytes read: the
// resident memory of a run then holds at most two of them, whatever the listing's size. The
// steps follow the large pages of the page cache.
constexpr std::size_t PAS_RENDU = std::size_t{2} << 20;

bool IsMapped(const DosReaderStruct* pR) { return pR->proj.p != nullptr; }

// One batch of lines being cut from the bytes at hand. The window is the 64 bytes from
// pFenetre, a multiple of 64 bytes from pOctets; m holds its line ends not passed yet, all
// at pLigne or after. Every function that works on it is inlined into the cutting loop, so
// that its members stay in registers: the stores of lines cannot change them.
struct CoupeStruct {
  const char* pOctets;
  const char* pFin;           // end of the bytes at hand
  const char* pLigne;         // where the next line starts
  DosLineStruct* pSortie;     // where the next line of the batch goes
  DosLineStruct* pSortieFin;  // the end of the batch
  char* pRefaites;            // room for the rebuilt lines, DOS_LIGNE_MAX bytes a line
  const char* pFenetre = nullptr;
  std::uint64_t m = 0;
  std::uint64_t nZero = 0;   // not 0 once a byte looked at was a zero byte
  bool bFinDonnees = false;  // a 0x1A ended the data at pFin
};

// The 64 bytes of the window, before pFin. No byte past the bytes at hand is read: a mapping
// has nothing readable after its end, so the last bytes are copied out into szCopie first,
// and the spaces of the copy end no line.
[[gnu::always_inline]] inline const char* WindowBytes(const CoupeStruct& c,
                                                      char (&szCopie)[TAILLE_FENETRE]) {
  const std::size_t nReste = static_cast<std::size_t>(c.pFin - c.pFenetre);
  if (nReste >= TAILLE_FENETRE) [[likely]]
    return c.pFenetre;
  std::memset(szCopie, ' ', sizeof szCopie);
  std::memcpy(szCopie, c.pFenetre, nReste);
  return szCopie;
}

// The control bytes of the window at pFenetre from pLigne on.
template <typename Recherche>
[[gnu::always_inline]] inline void LoadWindow(CoupeStruct& c, const char* pFenetre) {
  c.pFenetre = pFenetre;
  if (pFenetre >= c.pFin) {
    c.m = 0;
    return;
  }
  // A mapped listing comes from memory, not from the cache a read() copy leaves it in: the
  // bytes some lines ahead are asked for now. A prefetch never faults.
  __builtin_prefetch(pFenetre + DISTANCE_PRELECTURE);
  char szCopie[TAILLE_FENETRE];
  std::uint64_t m = Recherche::Controls(WindowBytes(c, szCopie));
  if (c.pLigne > pFenetre) m &= ~std::uint64_t{0} << (c.pLigne - pFenetre);
  c.m = m;
}

// The window that holds p.
[[gnu::always_inline]] inline const char* WindowOf(const CoupeStruct& c, const char* p) {
  return c.pOctets + (static_cast<std::size_t>(p - c.pOctets) & ~(TAILLE_FENETRE - 1));
}

// The window holds a control byte at q that ends no line (a tab, a form feed, a zero byte):
// its mask is taken again with the line ends alone, after q.
template <typename Recherche>
[[gnu::always_inline]] inline void KeepLineEndsOnly(CoupeStruct& c, const char* q) {
  char szCopie[TAILLE_FENETRE];
  const std::uint64_t m = Recherche::LineEnds(WindowBytes(c, szCopie), &c.nZero);
  c.m = m & ~((std::uint64_t{2} << (q - c.pFenetre)) - 1);
}

// A line goes into the batch, its nLong characters at pTexte; the next one starts at pSuite.
[[gnu::always_inline]] inline void Hand(CoupeStruct& c, const char* pTexte, std::size_t nLong,
                                        bool bLf, const char* pSuite) {
  *c.pSortie++ = {std::string_view(pTexte, nLong), bLf};
  c.pLigne = pSuite;
}

// The same for a line that lies where it was read, from pLigne to pFinTexte.
[[gnu::always_inline]] inline void HandInPlace(CoupeStruct& c, const char* pFinTexte, bool bLf,
                                               const char* pSuite) {
  Hand(c, c.pLigne, static_cast<std::size_t>(pFinTexte - c.pLigne), bLf, pSuite);
}

// A read of the line buffer stops after DOS_LIGNE_MAX characters without a line end: when
// nothing up to pJusqua ends the line, nor the end of the bytes at hand, and the line holds
// that many characters by then, they are one line read. True when one was cut.
[[gnu::always_inline]] inline bool CutLongLine(CoupeStruct& c, const char* pJusqua) {
  if (std::min(pJusqua, c.pFin) - c.pLigne < static_cast<std::ptrdiff_t>(DOS_LIGNE_MAX)) [[likely]]
    return false;
  HandInPlace(c, c.pLigne + DOS_LIGNE_MAX, false, c.pLigne + DOS_LIGNE_MAX);
  return true;
}

// A 0x1A at p ends the data.
[[gnu::always_inline]] inline void EndAtEofByte(CoupeStruct& c, const char* p) {
  c.pLigne = c.pFin = p;
  c.bFinDonnees = true;
}

// The line from pLigne holds a carriage return at pCr that ends nothing: it is rebuilt
// without its carriage returns, up to and including its line feed, or until it holds
// DOS_LIGNE_MAX characters, or up to a 0x1A, which ends the data and cuts the line short.
// False when the bytes at hand end first: the line then waits for more.
[[gnu::always_inline]] inline bool RebuildLine(CoupeStruct& c, const char* pCr) {
  char* const pDest =
      c.pRefaites + DOS_LIGNE_MAX * static_cast<std::size_t>(c.pSortieFin - c.pSortie - 1);
  std::size_t n = static_cast<std::size_t>(pCr - c.pLigne);  // less than DOS_LIGNE_MAX
  std::memcpy(pDest, c.pLigne, n);
  for (const char* q = pCr + 1; q < c.pFin; ++q) {
    const char ch = *q;
    if (ch == '\r') continue;
    if (ch == FIN_DOS) {
      if (n > 0) Hand(c, pDest, n, false, q);
      EndAtEofByte(c, q);
      return true;
    }
    if (ch == '\n') {
      Hand(c, pDest, n, true, q + 1);
      return true;
    }
    c.nZero |= ch == '\0' ? 1 : 0;
    pDest[n++] = ch;
    if (n == DOS_LIGNE_MAX) {
      Hand(c, pDest, n, false, q + 1);
      return true;
    }
  }
  return false;
}

// A carriage return at pCr: before a line feed, as in every line of a DOS file, the two end
// the line where it lies; anywhere else the line is rebuilt without it. False when the bytes
// at hand end first.
template <typename Recherche>
[[gnu::always_inline]] inline bool TakeCarriageReturn(CoupeStruct& c, const char* pCr) {
  if (pCr + 1 == c.pFin) return false;
  if (pCr[1] == '\n') [[likely]] {
    HandInPlace(c, pCr, true, pCr + 2);
    c.m &= c.m - 1;  // the carriage return
    if (pCr + 1 < c.pFenetre + TAILLE_FENETRE)
      c.m &= c.m - 1;  // its line feed
    else
      LoadWindow<Recherche>(c, pCr + 1);  // the window its line feed starts, without it
    return true;
  }
  if (!RebuildLine(c, pCr)) return false;
  LoadWindow<Recherche>(c, WindowOf(c, c.pLigne));
  return true;
}

// The window is done, and the next one is not simply the next 64 bytes to look at: the line
// may reach DOS_LIGNE_MAX characters in it, or the bytes at hand end in it or before it.
// False when they end here.
template <typename Recherche>
[[gnu::always_inline]] inline bool NextWindowAtAnEdge(CoupeStruct& c) {
  if (CutLongLine(c, c.pFenetre + TAILLE_FENETRE)) return true;
  if (c.pFin - c.pFenetre <= static_cast<std::ptrdiff_t>(TAILLE_FENETRE)) return false;
  LoadWindow<Recherche>(c, c.pFenetre + TAILLE_FENETRE);
  return true;
}

// Cuts the lines at hand from pLigne on into the batch, until it is full, the data ends, or
// the bytes at hand end inside a line, which then waits at pLigne. Recherche gives the
// masks, with vector instructions or a word at a time. Whenever m is 0, the next line starts
// in the window or right after it.
template <typename Recherche>
[[gnu::always_inline]] inline void CutLines(CoupeStruct& c) {
  LoadWindow<Recherche>(c, WindowOf(c, c.pLigne));
  while (c.pSortie != c.pSortieFin) {
    if (c.m == 0) {
      const char* const pSuivante = c.pFenetre + TAILLE_FENETRE;
      if (pSuivante - c.pLigne < static_cast<std::ptrdiff_t>(DOS_LIGNE_MAX) &&
          c.pFin - pSuivante >= static_cast<std::ptrdiff_t>(TAILLE_FENETRE)) [[likely]] {
        c.pFenetre = pSuivante;
        __builtin_prefetch(pSuivante + DISTANCE_PRELECTURE);
        c.m = Recherche::Controls(pSuivante);
      } else if (!NextWindowAtAnEdge<Recherche>(c)) {
        return;
      }
      continue;
    }
    const char* const q = c.pFenetre + std::countr_zero(c.m);
    if (q - c.pLigne >= static_cast<std::ptrdiff_t>(DOS_LIGNE_MAX)) [[unlikely]] {
      CutLongLine(c, q);
      continue;
    }
    if (*q == '\n') [[likely]] {
      HandInPlace(c, q, true, q + 1);
      c.m &= c.m - 1;
    } else if (*q == '\r') {
      if (!TakeCarriageReturn<Recherche>(c, q)) return;
    } else if (*q == FIN_DOS) {
      if (q > c.pLigne) HandInPlace(c, q, false, q);
      EndAtEofByte(c, q);
      return;
    } else {
      KeepLineEndsOnly<Recherche>(c, q);
    }
  }
}

// The batch of lines from nDebut, at most up to nFin, into pLignes; the reader then goes on
// after them. *pZero tells whether a zero byte was met.
template <typename Recherche>
std::size_t CutBatchUpTo(DosReaderStruct* pR, DosLineStruct* pLignes, std::size_t nFin,
                         std::uint64_t* pZero) {
  CoupeStruct c{.pOctets = pR->pOctets,
                .pFin = pR->pOctets + nFin,
                .pLigne = pR->pOctets + pR->nDebut,
                .pSortie = pLignes,
                .pSortieFin = pLignes + DOS_LOT,
                .pRefaites = pR->pRefaites.get()};
  CutLines<Recherche>(c);
  pR->nDebut = static_cast<std::size_t>(c.pLigne - c.pOctets);
  pR->nFin = static_cast<std::size_t>(c.pFin - c.pOctets);
  if (c.bFinDonnees) pR->bFin = true;
  *pZero = c.nZero;
  return static_cast<std::size_t>(c.pSortie - pLignes);
}

std::size_t CutBatchUpTo(DosReaderStruct* pR, DosLineStruct* pLignes, std::size_t nFin,
                         std::uint64_t* pZero) {
  return pR->bVecteurs ? CutBatchUpTo<VectorSearchStruct>(pR, pLignes, nFin, pZero)
                       : CutBatchUpTo<PortableSearchStruct>(pR, pLignes, nFin, pZero);
}

// A mapped listing reads as zeros where it lost its bytes under the reader (it shrank, or
// its disk failed: see system/projection_posix.cpp). Once a batch has met a zero byte, the system
// is asked once how much of the mapping the file still holds. When the batch reaches past that, it
// is cut again from its start with the data ending there: the listing ends, with a read error,
// before the line the loss falls in.
std::size_t CheckLostBytes(DosReaderStruct* pR, DosLineStruct* pLignes, std::size_t nLignes,
                           std::size_t nDebutLot) {
  const std::size_t nGardes = MappedBytesKept(pR->fd, pR->proj);
  if (nGardes >= pR->nDebut) return nLignes;
  pR->nDebut = nDebutLot;
  std::uint64_t nZero = 0;
  nLignes = CutBatchUpTo(pR, pLignes, nGardes, &nZero);
  pR->nFin = pR->nDebut;
  pR->bErreur = pR->bFin = true;
  pR->nErreur = EIO;
  return nLignes;
}

// One batch from the bytes at hand.
std::size_t CutBatch(DosReaderStruct* pR, DosLineStruct* pLignes) {
  const std::size_t nDebutLot = pR->nDebut;
  std::uint64_t nZero = 0;
  const std::size_t nLignes = CutBatchUpTo(pR, pLignes, pR->nFin, &nZero);
  if (IsMapped(pR) && (nZero != 0 || MappingFailed())) [[unlikely]]
    return CheckLostBytes(pR, pLignes, nLignes, nDebutLot);
  return nLignes;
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
  if (pR->bEmpreinte) pR->empreinte.Add(pR->pBuf.get() + pR->nFin, static_cast<std::size_t>(nLu));
  pR->nFin += static_cast<std::size_t>(nLu);
}

// The mapped bytes up to nJusqua join the fingerprint, once each.
void FingerprintMapped(DosReaderStruct* pR, std::size_t nJusqua) {
  if (!pR->bEmpreinte || nJusqua <= pR->nEmpreinte) return;
  pR->empreinte.Add(pR->proj.p + pR->nEmpreinte, nJusqua - pR->nEmpreinte);
  pR->nEmpreinte = nJusqua;
}

// Every whole line of the mapping is handed out. The listing may have grown since it was
// mapped: what follows is read in blocks, from the end of the mapping on, after the line
// the mapping ends inside. Those bytes are the file's own only if the file still holds them.
void ReadAfterMapping(DosReaderStruct* pR) {
  const bool bReste = pR->nDebut < pR->nFin;
  const std::size_t n = CopyWithoutCr(pR, BlockBuffer(pR));
  const bool bPerdu = (bReste || MappingFailed()) && MappedBytesKept(pR->fd, pR->proj) < pR->proj.n;
  const std::size_t nLu = pR->proj.n;
  FingerprintMapped(pR, nLu);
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
    // The step's bytes were just read: they join the fingerprint while still in the cache.
    FingerprintMapped(pR, nJusqua);
    DropMappedPages(pR->proj, pR->nRendu, nJusqua);
    pR->nRendu = nJusqua;
  }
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

OuvertureEnum OpenDosFile(DosReaderStruct* pR, const DossierStruct& dossier, std::string_view szNom,
                          const LectureStruct& lecture) {
  CloseDosFile(pR);
  pR->nDebut = pR->nFin = pR->nRendu = pR->nEmpreinte = 0;
  pR->bFin = pR->bErreur = false;
  pR->nErreur = 0;
  pR->bVecteurs = lecture.bVecteurs;
  pR->bEmpreinte = lecture.bEmpreinte;
  pR->empreinte = EmpreinteStruct{};
  pR->fd = OpenListingFd(dossier, szNom, lecture.bSuivreLiens, &pR->nErreur);
  // A link that points nowhere is not absence: something stands at the name.
  if (pR->fd < 0)
    return pR->nErreur == ENOENT && !ExistsIn(dossier, szNom) ? LISTING_ABSENT : LISTING_ILLISIBLE;
  int nErreurEtat = 0;
  StatFd(pR->fd, &pR->etat, &nErreurEtat);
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

OuvertureEnum OpenDosFile(DosReaderStruct* pR, const std::string& szName,
                          const LectureStruct& lecture) {
  std::string_view szPrefixe, szNom;
  SplitPath(szName, &szPrefixe, &szNom);
  DossierStruct dossier;
  OpenFolder(&dossier, szPrefixe);
  // The listing stays open once its folder is closed.
  return OpenDosFile(pR, dossier, szNom, lecture);
}

std::uint64_t FinishFingerprint(DosReaderStruct* pR) {
  if (IsMapped(pR)) {
    FingerprintMapped(pR, pR->proj.n);
    int nErreur = 0;
    if (!SeekFd(pR->fd, pR->proj.n, &nErreur)) return pR->empreinte.Value();
  }
  // The bytes after a 0x1A, and those the file grew by since it was mapped, are the file's
  // too. They are read past the lines, in blocks of the buffer.
  char* const pBloc = BlockBuffer(pR);
  int nErreur = 0;
  for (long nLu; pR->fd >= 0 && (nLu = ReadFd(pR->fd, pBloc, pR->nTaille, &nErreur)) > 0;)
    pR->empreinte.Add(pBloc, static_cast<std::size_t>(nLu));
  return pR->empreinte.Value();
}

void CloseDosFile(DosReaderStruct* pR) {
  UnmapListing(&pR->proj);
  if (pR->fd >= 0) CloseFd(pR->fd);
  pR->fd = -1;
}

bool FingerprintFile(const DossierStruct& dossier, std::string_view szNom, EtatStruct* pEtat,
                     std::uint64_t* pEmpreinte, int* pErreur) {
  const int fd = OpenListingFd(dossier, szNom, false, pErreur);
  if (fd < 0 || !StatFd(fd, pEtat, pErreur)) {
    if (fd >= 0) CloseFd(fd);
    return false;
  }
  constexpr std::size_t BLOC = std::size_t{1} << 17;
  const std::unique_ptr<char[]> pBloc = std::make_unique<char[]>(BLOC);
  EmpreinteStruct empreinte;
  long nLu;
  while ((nLu = ReadFd(fd, pBloc.get(), BLOC, pErreur)) > 0)
    empreinte.Add(pBloc.get(), static_cast<std::size_t>(nLu));
  CloseFd(fd);
  *pEmpreinte = empreinte.Value();
  return nLu == 0;
}

}  // namespace norl
