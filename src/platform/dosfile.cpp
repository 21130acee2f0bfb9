// DOS text files on top of the C library's binary streams: the DOS conventions are applied
// here, by the tool itself, so they are the same on every system.
#include "platform/dosfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace norl {

namespace {

// Bytes a report gathers before they go to the system: a report of hundreds of thousands of
// rows then costs a few hundred writes rather than thousands.
constexpr std::size_t TAILLE_TAMPON_RAPPORT = 1 << 16;
constexpr char FIN_DOS = 0x1A;

// Removes every carriage return from the n bytes at p and returns how many are left. Listings
// with CR LF line ends have one in every line: the text between two of them moves down in one
// piece, found with memchr.
std::size_t RemoveCarriageReturns(char* p, std::size_t n) {
  const char* const pFin = p + n;
  char* pEcrit = static_cast<char*>(std::memchr(p, '\r', n));
  if (pEcrit == nullptr) return n;
  for (const char* pLit = pEcrit + 1; pLit < pFin;) {
    const char* pCr =
        static_cast<const char*>(std::memchr(pLit, '\r', static_cast<std::size_t>(pFin - pLit)));
    if (pCr == nullptr) pCr = pFin;
    const std::size_t nMorceau = static_cast<std::size_t>(pCr - pLit);
    std::memmove(pEcrit, pLit, nMorceau);
    pEcrit += nMorceau;
    pLit = pCr + 1;
  }
  return static_cast<std::size_t>(pEcrit - p);
}

}  // namespace

// Carriage returns are removed and a 0x1A ends the data, here once for the whole block rather
// than line by line.
void FillBuffer(DosReaderStruct* pR) {
  if (pR->nDebut > 0) {
    std::memmove(pR->pBuf.get(), pR->pBuf.get() + pR->nDebut, pR->nFin - pR->nDebut);
    pR->nFin -= pR->nDebut;
    pR->nDebut = 0;
  }
  char* pLu = pR->pBuf.get() + pR->nFin;
  const long nLu = ReadFd(pR->fd, pLu, pR->nTaille - pR->nFin, &pR->nErreur);
  if (nLu <= 0) {
    pR->bFin = true;
    pR->bErreur = nLu < 0;
    return;
  }
  std::size_t nGarde = static_cast<std::size_t>(nLu);
  if (const void* pEof = std::memchr(pLu, FIN_DOS, nGarde)) {
    nGarde = static_cast<std::size_t>(static_cast<const char*>(pEof) - pLu);
    pR->bFin = true;
  }
  pR->nFin += RemoveCarriageReturns(pLu, nGarde);
}

DosReaderStruct::~DosReaderStruct() { CloseDosFile(this); }

OuvertureEnum OpenDosFile(DosReaderStruct* pR, const std::string& szName,
                          const LectureStruct& lecture) {
  CloseDosFile(pR);
  pR->nDebut = pR->nFin = 0;
  pR->bFin = pR->bErreur = false;
  pR->nErreur = 0;
  pR->fd = OpenListingFd(szName, &pR->nErreur);
  if (pR->fd < 0) return pR->nErreur == ENOENT ? LISTING_ABSENT : LISTING_ILLISIBLE;
  // Blocks are read straight into pBuf: a stream buffer would only copy them once more.
  const std::size_t nTaille = std::max(lecture.nBloc, DOS_LIGNE_MAX + 1);
  if (!pR->pBuf || pR->nTaille != nTaille) {
    pR->pBuf = std::make_unique<char[]>(nTaille);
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
