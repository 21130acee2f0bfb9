// The listing reader: the bytes at hand, and what happens between two walks of them
// (coupe.h). The bytes are the whole listing mapped into memory, or blocks read into a
// buffer of the reader's own; what a mapped listing grew by since it was mapped is read in
// blocks after it. A listing that loses bytes under the reader (it shrinks, or its disk
// fails) ends with a read error before the line the loss falls in, however it is read.
#include "files/dosread.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "files/coupe.h"
#include "system/noms.h"
#include "system/system.h"

namespace norl {

namespace {

bool IsMapped(const DosReaderStruct* pR) { return pR->proj.p != nullptr; }

// The data ended where the file lost its bytes.
void EndAtLoss(DosReaderStruct* pR) {
  pR->bFin = pR->bErreur = pR->bPerte = true;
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

char* BlockBuffer(DosReaderStruct* pR) {
  if (!pR->pBuf) pR->pBuf = std::make_unique<char[]>(pR->nTaille);
  return pR->pBuf.get();
}

// The line the bytes at hand end inside, if any, moves to the front of the buffer without
// its carriage returns, so it holds fewer than DOS_LIGNE_MAX bytes there, and more bytes are
// read after it. A file that ends before the size it had when it was opened shrank under
// the reader: its bytes are lost as a mapped listing's would be.
void FillBuffer(DosReaderStruct* pR) {
  pR->nFin = CopyWithoutCr(pR, pR->pBuf.get());
  pR->nDebut = 0;
  const long nLu = ReadFd(pR->fd, pR->pBuf.get() + pR->nFin, pR->nTaille - pR->nFin, &pR->nErreur);
  if (nLu < 0) {
    pR->bFin = pR->bErreur = true;
  } else if (nLu == 0) {
    pR->bFin = true;
    if (pR->nPosition < pR->nTailleOuverte) EndAtLoss(pR);
  } else {
    if (pR->bEmpreinte) pR->empreinte.Add(pR->pBuf.get() + pR->nFin, static_cast<std::size_t>(nLu));
    pR->nPosition += static_cast<std::size_t>(nLu);
    pR->nFin += static_cast<std::size_t>(nLu);
  }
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
  pR->nPosition = nLu;
  if (bPerdu)
    EndAtLoss(pR);
  else if (!SeekFd(pR->fd, nLu, &pR->nErreur))
    pR->bErreur = pR->bFin = true;
}

// The batch ReadDosLines fills: up to DOS_LOT lines.
struct LotStruct {
  DosLineStruct* pLignes;
  std::size_t n = 0;

  bool FastLine(const DosLineStruct& ligne) {
    if (n + 1 == DOS_LOT) return false;
    pLignes[n++] = ligne;
    return true;
  }
  bool Line(const DosLineStruct& ligne) {
    pLignes[n++] = ligne;
    return n < DOS_LOT;
  }
  bool EndOfBytes() { return n == 0; }
};

}  // namespace

namespace coupe {

void GiveBackMapped(DosReaderStruct* pR, std::size_t nJusqua) {
  if (nJusqua <= pR->nRendu) return;
  // The step's bytes were just read: they join the fingerprint while still in the cache.
  FingerprintMapped(pR, nJusqua);
  DropMappedPages(pR->proj, pR->nRendu, nJusqua);
  pR->nRendu = nJusqua;
}

std::size_t MappedBytesAfterZeros(DosReaderStruct* pR, std::size_t nDe) {
  // A zero byte is nothing but a byte of the file until the system says otherwise: it is
  // asked once in a while, and at once after a fault.
  if (nDe < pR->nVerifie && !MappingFailed()) return pR->proj.n;
  const std::size_t nGardes = MappedBytesKept(pR->fd, pR->proj);
  if (nGardes >= pR->proj.n) {
    pR->nVerifie = nDe + PAS_VERIFICATION;
    return nGardes;
  }
  EndAtLoss(pR);
  return nGardes;
}

bool ReadOnAfterBytes(DosReaderStruct* pR, EtatEnum nEtat, DosLineStruct* pDerniere,
                      bool* pbDerniere) {
  *pbDerniere = false;
  if (nEtat == ETAT_FIN) pR->bFin = true;
  if (!pR->bFin) {
    if (IsMapped(pR))
      ReadAfterMapping(pR);
    else
      FillBuffer(pR);
    return true;
  }
  // The data ended inside a line: it is the last line, without line feed, unless its bytes
  // were lost. It holds fewer than DOS_LIGNE_MAX characters, or it would have been cut
  // already.
  if (!pR->bPerte && pR->nDebut < pR->nFin) {
    char* const pDest = pR->pRefaites.get() + pR->nRefaite * DOS_LIGNE_MAX;
    pR->nRefaite = pR->nRefaite + 1 == DOS_LOT ? 0 : pR->nRefaite + 1;
    const std::size_t n = CopyWithoutCr(pR, pDest);
    *pDerniere = {std::string_view(pDest, n), false};
    *pbDerniere = n > 0;
  }
  pR->nDebut = pR->nFin;
  return false;
}

}  // namespace coupe

std::size_t ReadDosLines(DosReaderStruct* pR, DosLineStruct* pLignes) {
  LotStruct lot{pLignes};
  if (pR->bFin && pR->nDebut >= pR->nFin) return 0;
  WalkDosLines(pR, lot);
  return lot.n;
}

DosReaderStruct::~DosReaderStruct() { CloseDosFile(this); }

OuvertureEnum OpenDosFile(DosReaderStruct* pR, const DossierStruct& dossier, std::string_view szNom,
                          const LectureStruct& lecture) {
  CloseDosFile(pR);
  pR->nDebut = pR->nFin = pR->nRendu = pR->nVerifie = pR->nPosition = pR->nEmpreinte = 0;
  pR->bFin = pR->bErreur = pR->bPerte = false;
  pR->nErreur = 0;
  pR->nRecherche = CanSearch(lecture.nRecherche) ? lecture.nRecherche : BestSearch();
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
    pR->nFin = pR->nTailleOuverte = pR->proj.n;
    return LISTING_OUVERT;
  }
  // Blocks are read straight into pBuf: a stream buffer would only copy them once more.
  pR->nTailleOuverte = static_cast<std::size_t>(pR->etat.nTaille);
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
