// The session listing reader. It does not parse the page furniture: it counts lines, takes
// the tape's label, identifier and size from fixed places of the page header, and hands the
// detail lines of each page to the seat and page line handlers.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "files/coupe.h"
#include "files/dosread.h"
#include "files/octets.h"
#include "input/input.h"
#include "input/suite.h"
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

// TakeLabel for the page line 4 nearly every one is, long enough for both fields, without a
// zero byte in them, eight columns at a time and without a call: true when it took it.
[[gnu::always_inline]] inline bool TakeLabelFast(CatalogueStruct& cat, std::string_view szLigne) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (szLigne.size() < COL_ID + NB_COL_ID) return false;
  const char* const p = szLigne.data();
  const auto Mot = [p](std::size_t nCol) {
    std::uint64_t w;
    std::memcpy(&w, p + nCol, 8);
    return w;
  };
  // The label, columns 30 to 44.
  if ((LanesZero(Mot(COL_BANDE)) | LanesZero(Mot(COL_BANDE + 7))) != 0) return false;
  // The identifier's first byte, '0' to 'Z', in columns 150 to 165, and its four columns.
  const auto Plage = [](std::uint64_t w) { return LanesBelow(w, 'Z' + 1) & ~LanesBelow(w, '0'); };
  const std::uint64_t m1 = Plage(Mot(COL_ID)), m2 = Plage(Mot(COL_ID + 8));
  std::size_t nId = 0;
  if ((m1 | m2) != 0) {
    nId = COL_ID + static_cast<std::size_t>(m1 != 0 ? std::countr_zero(m1) / 8
                                                    : 8 + std::countr_zero(m2) / 8);
    if (nId + 4 > szLigne.size()) return false;
    std::uint32_t w;
    std::memcpy(&w, p + nId, 4);
    if (LanesZero(w) != 0) return false;
  }
  std::memcpy(cat.Bande, p + COL_BANDE, sizeof cat.Bande - 1);
  cat.Bande[sizeof cat.Bande - 1] = '\0';
  if (nId != 0) {
    std::memcpy(cat.BandeID, p + nId, 4);
    cat.BandeID[4] = '\0';
  }
  return true;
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

// The page walk of one listing, as the reader's walk of its lines visits them (coupe.h):
// lines counted into pages, the page furniture read for the label and the size, the detail
// lines handed on with the continuity state in hand.
struct MarcheStruct {
  CatalogueStruct* pCat;
  SuiteStruct suite;
  int nLignePage = -1;  // the last line handled: 1 to 69 within its page, 0 for the leading one
  bool bPremierePage = true;

  // The line, if it is a line of the furniture that says nothing, or a detail line the
  // fast path takes: true then. Nothing changes otherwise.
  [[gnu::always_inline]] bool FastLine(const DosLineStruct& ligne) {
    int nLigne = nLignePage + 1;
    if (static_cast<unsigned>(nLigne - PREMIERE_DETAIL) < unsigned{LIGNES_DETAIL}) [[likely]] {
      if (!TakeDetailFast(*pCat, suite, ligne)) [[unlikely]]
        return false;
    } else {
      if (nLigne > LIGNES_PAR_PAGE) nLigne = 1;
      // The size is taken from the first page alone.
      if (nLigne == LIGNE_LIBELLE ? !TakeLabelFast(*pCat, ligne.szTexte)
                                  : nLigne == LIGNE_TAILLE && bPremierePage) [[unlikely]]
        return false;
    }
    nLignePage = nLigne;
    return true;
  }

  // Any line. The leading line and the rest of the page furniture say nothing the tool
  // needs, but for the label and the size.
  bool Line(const DosLineStruct& ligne) {
    if (FastLine(ligne)) return true;
    if (++nLignePage > LIGNES_PAR_PAGE) nLignePage = 1;
    if (static_cast<unsigned>(nLignePage - PREMIERE_DETAIL) < unsigned{LIGNES_DETAIL}) {
      suite = TakeOtherDetail(*pCat, suite, ligne);
    } else if (nLignePage == LIGNE_LIBELLE) {
      TakeLabel(*pCat, ligne.szTexte);
    } else if (nLignePage == LIGNE_TAILLE) {
      if (bPremierePage) TakeSize(*pCat, ligne.szTexte);
      bPremierePage = false;
    }
    return true;
  }

  // What is pending may name the lines, which are about to move.
  bool EndOfBytes() {
    suite = Settle(suite);
    return true;
  }
};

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
  MarcheStruct marche{&cat, TakeSuite(cat)};
  WalkDosLines(&lecteur, marche);
  StoreSuite(cat, marche.suite);
  if (lecteur.bErreur) ReportReadError(cat, szFileName, lecteur.nErreur);
  cat.Lus.push_back({lecteur.etat, cat.Run.Lecture.bEmpreinte ? FinishFingerprint(&lecteur) : 0});
  CloseDosFile(&lecteur);
  return 1;
}

}  // namespace norl
