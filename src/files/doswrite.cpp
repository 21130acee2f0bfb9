// The report writer. A report goes into a new temporary file beside its name, which takes
// the name only once every byte is written and synced; each line feed is written as
// carriage return and line feed, the DOS way, by the tool itself, so that reports are the
// same bytes on every system.
#include "files/doswrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/dosread.h"
#include "system/system.h"

namespace norl {

namespace {

// Bytes a report gathers before they go to the system: a report of hundreds of thousands of
// rows then costs a few hundred writes rather than thousands.
constexpr std::size_t TAILLE_TAMPON_RAPPORT = 1 << 16;

// Hands the buffered bytes to the system; the first failure stays in nErreur.
void FlushWriter(DosWriterStruct* pW) {
  if (pW->nTampon > 0 && pW->nErreur == 0) {
    pW->empreinte.Add(pW->pTampon.get(), pW->nTampon);
    if (!pW->bComparer) WriteFd(pW->fd, pW->pTampon.get(), pW->nTampon, &pW->nErreur);
  }
  pW->nTampon = 0;
}

// The name the pending files' list gives whatever removes the file at the end of the run:
// relative to the folder's descriptor, or a whole path where the system has none.
std::string RemovalName(const DosWriterStruct* pW) {
  return RemovalFd(*pW->pDossier) >= 0 ? pW->szTemp : pW->pDossier->szPrefixe + pW->szTemp;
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

// The writer, done with any file it had, set for szNom of the folder: to write it
// (bComparer false) or to compare its bytes with the file of that name.
void BeginFile(DosWriterStruct* pW, const DossierStruct& dossier, std::string_view szFeuille,
               std::string_view szNom, bool bComparer) {
  AbandonDosWriter(pW);
  pW->pDossier = &dossier;
  pW->szFeuille = szFeuille;
  pW->szNom = szNom;
  pW->nErreur = 0;
  pW->nTampon = 0;
  pW->empreinte = EmpreinteStruct{};
  pW->etat = EtatStruct{};
  pW->bComparer = bComparer;
}

}  // namespace

DosWriterStruct::~DosWriterStruct() { AbandonDosWriter(this); }

bool CreateDosFile(DosWriterStruct* pW, const DossierStruct& dossier, std::string_view szFeuille,
                   std::string_view szNom) {
  BeginFile(pW, dossier, szFeuille, szNom, false);
  {
    // From its creation on, the file is known to whatever ends the run.
    const PendingCreationStruct creation;
    if (!creation.bPermise) {
      pW->nErreur = EINTR;
      return false;
    }
    pW->fd = CreateTempFd(dossier, szFeuille, &pW->szTemp, &pW->nMode, &pW->nErreur);
    if (pW->fd < 0) return false;
    RegisterPendingFile(RemovalFd(dossier), RemovalName(pW));
  }
  if (!pW->pTampon) pW->pTampon = std::make_unique<char[]>(TAILLE_TAMPON_RAPPORT);
  return true;
}

bool CreateDosFile(DosWriterStruct* pW, const std::string& szName) {
  std::string_view szPrefixe, szFeuille;
  SplitPath(szName, &szPrefixe, &szFeuille);
  AbandonDosWriter(pW);
  OpenFolder(&pW->dossierPropre, szPrefixe);
  return CreateDosFile(pW, pW->dossierPropre, szFeuille, szName);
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
  if (pW->nErreur != 0) {
    CloseFd(fd);
  } else if (PutInPlace(fd, *pW->pDossier, pW->szTemp, pW->szFeuille, pW->nMode, pW->bSync,
                        &pW->etat, &pW->nErreur)) {
    ForgetPendingFile();
    pW->szTemp.clear();
    NoteReportInPlace(pW->szFeuille, pW->etat.nInode);
    return true;
  }
  AbandonDosWriter(pW);
  return false;
}

void StartComparing(DosWriterStruct* pW, const DossierStruct& dossier, std::string_view szFeuille,
                    std::string_view szNom) {
  BeginFile(pW, dossier, szFeuille, szNom, true);
  if (!pW->pTampon) pW->pTampon = std::make_unique<char[]>(TAILLE_TAMPON_RAPPORT);
}

bool FinishComparing(DosWriterStruct* pW, std::uint64_t* pEmpreinte) {
  FlushWriter(pW);
  pW->bComparer = false;
  int nErreur = 0;
  return FingerprintFile(*pW->pDossier, pW->szFeuille, &pW->etat, pEmpreinte, &nErreur) &&
         pW->etat.nTaille == pW->empreinte.nTotal && *pEmpreinte == pW->empreinte.Value();
}

bool SyncDosFolder(const DossierStruct& dossier, std::string_view szDans, int* pErreur) {
  return SyncFolder(dossier, szDans, pErreur);
}

void AbandonDosWriter(DosWriterStruct* pW) {
  if (pW->fd >= 0) CloseFd(pW->fd);
  pW->fd = -1;
  if (!pW->szTemp.empty()) {
    RemoveName(RemovalFd(*pW->pDossier), RemovalName(pW).c_str());
    ForgetPendingFile();
    pW->szTemp.clear();
  }
}

}  // namespace norl
