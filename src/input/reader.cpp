// The session listing reader. It does not parse the page furniture: it counts lines, takes
// the tape's label, identifier and size from fixed places of the page header, and hands the
// detail lines of each page to the seat and page line handlers.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "files/dosread.h"
#include "input/input.h"
#include "system/noms.h"
#include "text/cp437.h"

namespace norl {

namespace {

// Page lines that hold something, counted from 1 within a page.
constexpr int LIGNE_LIBELLE = 4;     // label and identifier
constexpr int LIGNE_TAILLE = 12;     // size
constexpr int PREMIERE_DETAIL = 16;  // the first of the LIGNES_DETAIL detail lines

constexpr std::size_t COL_BANDE = 30;  // label: columns 30 to 44 of page line 4
constexpr std::size_t COL_ID = 150;    // identifier: searched in columns 150 to 165
constexpr std::size_t NB_COL_ID = 16;
constexpr std::size_t COL_TAILLE = 42;  // size: columns 42 to 57 of page line 12
constexpr std::size_t NB_COL_TAILLE = 16;

// Copies at most nMax bytes of the line's text from nCol into sz, stopping at a zero byte or
// the end of the text (where its line feed stands), and terminates it.
void CopyField(std::string_view szLigne, std::size_t nCol, std::size_t nMax, char* sz) {
  std::size_t n = 0;
  for (; n < nMax; ++n) {
    const char c = Col(szLigne, nCol + n);
    if (c == '\0') break;
    sz[n] = c;
  }
  sz[n] = '\0';
}

void TakeLabel(CatalogueStruct& cat, std::string_view szLigne) {
  CopyField(szLigne, COL_BANDE, sizeof cat.Bande - 1, cat.Bande);
  for (std::size_t i = 0; i < NB_COL_ID; ++i) {
    const char c = Col(szLigne, COL_ID + i);
    if (c >= '0' && c <= 'Z') {
      CopyField(szLigne, COL_ID + i, 4, cat.BandeID);
      return;
    }
  }
}

// The size in Ko, read with its spaces removed: "  12 345 Ko" is 12345. It is summed over
// the listings in 32 bits and wraps like the counter it always was.
void TakeSize(CatalogueStruct& cat, std::string_view szLigne) {
  char szTaille[NB_COL_TAILLE + 1];
  CopyField(szLigne, COL_TAILLE, NB_COL_TAILLE, szTaille);
  std::size_t nLong = 0;
  for (const char* p = szTaille; *p != '\0'; ++p)
    if (*p != ' ') szTaille[nLong++] = *p;
  const std::uint32_t n = ParseDecimal(std::string_view(szTaille, nLong));
  cat.Taille = static_cast<std::int32_t>(static_cast<std::uint32_t>(cat.Taille) + n);
}

// A listing that could not be read, or not to its end: the run goes on, and ends with the
// exit code that tells a script something was missed.
void ReportReadError(CatalogueStruct& cat, const std::string& szFileName, int nErreur) {
  Say<MSG_LECTURE>(cat.Run.Console, ArgStruct::Name(szFileName),
                   ArgStruct::Name(SystemReason(nErreur)));
  cat.bEchec = true;
}

// Opens the listing in the tape's folder, where it has one, by its path otherwise.
OuvertureEnum OpenListing(CatalogueStruct& cat, const std::string& szFileName,
                          DosReaderStruct* pLecteur) {
  if (cat.pDossier == nullptr) return OpenDosFile(pLecteur, szFileName, cat.Run.Lecture);
  const std::string_view szNom =
      std::string_view(szFileName).substr(cat.pDossier->szPrefixe.size());
  return OpenDosFile(pLecteur, *cat.pDossier, szNom, cat.Run.Lecture);
}

}  // namespace

int ReadFile(CatalogueStruct& cat, const std::string& szFileName) {
  DosReaderStruct lecteur;
  switch (OpenListing(cat, szFileName, &lecteur)) {
    case LISTING_ABSENT:
      return 0;
    case LISTING_ILLISIBLE:
      ReportReadError(cat, szFileName, lecteur.nErreur);
      return 0;
    case LISTING_OUVERT:
      break;
  }
  bool bPremierePage = true;
  int nLignePage = -1;  // the last line handled: 1 to 69 within its page, 0 for the leading one
  DosLineStruct lignes[DOS_LOT];
  for (std::size_t nLignes; (nLignes = ReadDosLines(&lecteur, lignes)) > 0;) {
    for (std::size_t i = 0; i < nLignes;) {
      int nLigne = nLignePage + 1;
      if (nLigne > LIGNES_PAR_PAGE) nLigne = 1;
      if (nLigne >= PREMIERE_DETAIL && nLigne < PREMIERE_DETAIL + LIGNES_DETAIL) {
        // The detail lines of this page that the batch holds, 51 of every 69 lines, go to
        // their handlers in one call.
        const std::size_t nSuite = std::min(
            nLignes - i, static_cast<std::size_t>(PREMIERE_DETAIL + LIGNES_DETAIL - nLigne));
        NewDetails(cat, lignes + i, nSuite);
        i += nSuite;
        nLignePage = nLigne + static_cast<int>(nSuite) - 1;
        continue;
      }
      // The leading line and the rest of the page furniture say nothing the tool needs, but
      // for the label and the size.
      if (nLigne == LIGNE_LIBELLE) {
        TakeLabel(cat, lignes[i].szTexte);
      } else if (nLigne == LIGNE_TAILLE) {
        if (bPremierePage) TakeSize(cat, lignes[i].szTexte);
        bPremierePage = false;
      }
      ++i;
      nLignePage = nLigne;
    }
  }
  if (lecteur.bErreur) ReportReadError(cat, szFileName, lecteur.nErreur);
  cat.Lus.push_back({lecteur.etat, cat.Run.Lecture.bEmpreinte ? FinishFingerprint(&lecteur) : 0});
  CloseDosFile(&lecteur);
  return 1;
}

}  // namespace norl
