// DOS text files on top of the C library's binary streams: the DOS conventions are applied
// here, by the tool itself, so they are the same on every system.
#include "platform/dosfile.h"

#include <algorithm>
#include <cstring>

namespace norl {

namespace {

constexpr std::size_t TAILLE_TAMPON = 1 << 20;  // bytes read from a listing at a time
constexpr char FIN_DOS = 0x1A;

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
  if (std::memchr(pLu, '\r', nGarde) != nullptr)
    nGarde = static_cast<std::size_t>(std::remove(pLu, pLu + nGarde, '\r') - pLu);
  pR->nFin += nGarde;
}

DosReaderStruct::~DosReaderStruct() { CloseDosFile(this); }

bool OpenDosFile(DosReaderStruct* pR, const std::string& szName) {
  CloseDosFile(pR);
  pR->pFile = std::fopen(szName.c_str(), "rb");
  if (pR->pFile == nullptr) return false;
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
  return pW->pFile != nullptr;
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

bool CloseDosWriter(DosWriterStruct* pW) {
  if (pW->pFile == nullptr) return false;
  bool bOk = !pW->bErreur && std::fflush(pW->pFile) == 0 && std::ferror(pW->pFile) == 0;
  if (std::fclose(pW->pFile) != 0) bOk = false;
  pW->pFile = nullptr;
  return bOk;
}

}  // namespace norl
