// DOS text files on top of the C library's binary streams: the DOS conventions are applied
// here, by the tool itself, so they are the same on every system.
#include "platform/dosfile.h"

#include <cstring>

namespace norl {

namespace {

// Bytes read from a listing at a time. A block this size stays in the processor's cache from
// the moment the system copies it in until the last line of it is handed out. A build may
// choose another size, for tests; it must hold the longest line read and more.
#if defined(NORL_READ_BLOCK)
constexpr std::size_t TAILLE_TAMPON = NORL_READ_BLOCK;
#else
constexpr std::size_t TAILLE_TAMPON = 1 << 17;
#endif
static_assert(TAILLE_TAMPON > DOS_LIGNE_MAX, "a block must hold a whole line read and more");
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
  const std::size_t nLu = std::fread(pLu, 1, TAILLE_TAMPON - pR->nFin, pR->pFile);
  if (nLu == 0) {
    pR->bFin = true;
    pR->bErreur = std::ferror(pR->pFile) != 0;
    return;
  }
  std::size_t nGarde = nLu;
  if (const void* pEof = std::memchr(pLu, FIN_DOS, nLu)) {
    nGarde = static_cast<std::size_t>(static_cast<const char*>(pEof) - pLu);
    pR->bFin = true;
  }
  pR->nFin += RemoveCarriageReturns(pLu, nGarde);
}

DosReaderStruct::~DosReaderStruct() { CloseDosFile(this); }

bool OpenDosFile(DosReaderStruct* pR, const std::string& szName) {
  CloseDosFile(pR);
  pR->pFile = std::fopen(szName.c_str(), "rb");
  if (pR->pFile == nullptr) return false;
  // Blocks are read straight into pBuf: a stream buffer would only copy them once more.
  std::setvbuf(pR->pFile, nullptr, _IONBF, 0);
  pR->pBuf = std::make_unique<char[]>(TAILLE_TAMPON);
  pR->nDebut = pR->nFin = 0;
  pR->bFin = pR->bErreur = false;
  FillBuffer(pR);
  if (pR->bErreur && pR->nFin == 0) {
    // Nothing could be read at all, as from a directory: no listing of that name.
    CloseDosFile(pR);
    return false;
  }
  return true;
}

void CloseDosFile(DosReaderStruct* pR) {
  if (pR->pFile != nullptr) std::fclose(pR->pFile);
  pR->pFile = nullptr;
}

DosWriterStruct::~DosWriterStruct() {
  if (pFile != nullptr) std::fclose(pFile);
}

bool CreateDosFile(DosWriterStruct* pW, const std::string& szName) {
  pW->pFile = std::fopen(szName.c_str(), "wb");
  pW->bErreur = false;
  if (pW->pFile == nullptr) return false;
  if (!pW->pTampon) pW->pTampon = std::make_unique<char[]>(TAILLE_TAMPON_RAPPORT);
  std::setvbuf(pW->pFile, pW->pTampon.get(), _IOFBF, TAILLE_TAMPON_RAPPORT);
  return true;
}

void WriteDos(DosWriterStruct* pW, std::string_view sz) {
  std::string& szDos = pW->szTampon;
  szDos.clear();
  std::size_t nDebut = 0;
  for (std::size_t nLf = sz.find('\n'); nLf != std::string_view::npos;
       nLf = sz.find('\n', nDebut)) {
    szDos.append(sz.substr(nDebut, nLf - nDebut));
    szDos.append("\r\n");
    nDebut = nLf + 1;
  }
  szDos.append(sz.substr(nDebut));
  if (std::fwrite(szDos.data(), 1, szDos.size(), pW->pFile) != szDos.size()) pW->bErreur = true;
}

void WriteRaw(DosWriterStruct* pW, std::string_view sz) {
  if (std::fwrite(sz.data(), 1, sz.size(), pW->pFile) != sz.size()) pW->bErreur = true;
}

bool CloseDosWriter(DosWriterStruct* pW) {
  if (pW->pFile == nullptr) return false;
  bool bOk = !pW->bErreur && std::fflush(pW->pFile) == 0 && std::ferror(pW->pFile) == 0;
  if (std::fclose(pW->pFile) != 0) bOk = false;
  pW->pFile = nullptr;
  return bOk;
}

}  // namespace norl
