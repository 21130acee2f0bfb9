// Seat lines and page lines. The continuity state of the catalogue (current seat, waiting
// break record, previous page line) links each page line to the one before it, across seats
// and across listings.
#include <cstdio>
#include <cstring>

#include "input/input.h"
#include "platform/cp437.h"

namespace norl {

namespace {

constexpr auto MSG_ANNEE = "Annee hors limite : %d\n"_cp437;
constexpr auto MSG_SANS_SIEGE = "pas de siege defini...\n"_cp437;
constexpr auto MSG_PAGE_HORS = "Page hors limite %d\\%d\n"_cp437;
constexpr auto MSG_ATTENTION = "Attention : %d : <%s>"_cp437;
constexpr auto MSG_MEMOIRE = "Erreur mémoire...\n"_cp437;

constexpr std::size_t SIEGE_LONG_MIN = 20;  // shortest usable seat line, line feed included
constexpr std::size_t PAGE_LONG_MIN = 34;   // shortest usable page line
constexpr std::size_t COL_PAGE = 30;        // page number NNNN, separator, extension EE
constexpr std::size_t COL_EXT = 35;
constexpr std::size_t COL_HEURE = 12;  // HH:MM
constexpr std::size_t COL_MINUTE = 15;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Columns 30 to 36 with every control byte below 0x1C, and every column past the end of the
// line, shown as a space: always seven characters.
void CopyFileText(std::string_view szLigne, char* szFichier) {
  for (std::size_t i = 0; i < 7; ++i) {
    const char c = Col(szLigne, COL_PAGE + i);
    szFichier[i] = static_cast<unsigned char>(c) < 0x1C ? ' ' : c;
  }
  szFichier[7] = '\0';
}

// The numbers of a page line.
struct PageFieldsStruct {
  int n = 0;                     // page number
  int nExt = 0;                  // extension
  int nH = 0;                    // time, in minutes since midnight
  bool bQuatreChiffres = false;  // the page number is written as four digits
};

// Nearly every page line holds digits only in its fields: then they are read here with one
// test, and false sends the line to the general reading.
bool ReadPageFieldsFast(std::string_view szLigne, PageFieldsStruct* pChamps) {
  if (szLigne.size() < COL_EXT + 2) return false;
  const auto Chiffre = [&](std::size_t nCol) {
    return static_cast<unsigned>(static_cast<unsigned char>(szLigne[nCol])) - unsigned{'0'};
  };
  const unsigned p0 = Chiffre(COL_PAGE), p1 = Chiffre(COL_PAGE + 1), p2 = Chiffre(COL_PAGE + 2),
                 p3 = Chiffre(COL_PAGE + 3), e0 = Chiffre(COL_EXT), e1 = Chiffre(COL_EXT + 1),
                 h0 = Chiffre(COL_HEURE), h1 = Chiffre(COL_HEURE + 1), m0 = Chiffre(COL_MINUTE),
                 m1 = Chiffre(COL_MINUTE + 1);
  if ((p0 > 9) | (p1 > 9) | (p2 > 9) | (p3 > 9) | (e0 > 9) | (e1 > 9) | (h0 > 9) | (h1 > 9) |
      (m0 > 9) | (m1 > 9))
    return false;
  pChamps->n = static_cast<int>(p0 * 1000 + p1 * 100 + p2 * 10 + p3);
  pChamps->nExt = static_cast<int>(e0 * 10 + e1);
  pChamps->nH = static_cast<int>((h0 * 10 + h1) * 60 + m0 * 10 + m1);
  pChamps->bQuatreChiffres = true;
  return true;
}

void ReadPageFields(std::string_view szLigne, PageFieldsStruct* pChamps) {
  pChamps->n = ReadDecimal(szLigne, COL_PAGE, 4);
  pChamps->nExt = ReadDecimal(szLigne, COL_EXT, 2);
  pChamps->nH = ReadDecimal(szLigne, COL_HEURE, 2) * 60 + ReadDecimal(szLigne, COL_MINUTE, 2);
  pChamps->bQuatreChiffres = false;
}

// The page number field must read exactly as the number printed with "%04d". Four digits
// always do, and nearly every line has them; anything else is printed and compared.
bool IsWrittenAsFourDigits(std::string_view szLigne, int n) {
  const std::string_view szChamp = szLigne.substr(COL_PAGE, 4);
  bool bChiffres = true;
  for (const char c : szChamp) bChiffres = bChiffres && c >= '0' && c <= '9';
  if (bChiffres) return true;
  char szNombre[16];
  std::snprintf(szNombre, sizeof szNombre, "%04d", n);
  return std::string_view(szNombre) == szChamp;
}

}  // namespace

int ReadDecimalSlow(std::string_view szLigne, std::size_t nCol, std::size_t nLong) {
  std::size_t i = nCol;
  const std::size_t nFin = nCol + nLong;
  while (i < nFin && IsBlank(Col(szLigne, i))) ++i;
  bool bMoins = false;
  if (i < nFin && (Col(szLigne, i) == '+' || Col(szLigne, i) == '-'))
    bMoins = Col(szLigne, i++) == '-';
  int n = 0;
  for (; i < nFin && Col(szLigne, i) >= '0' && Col(szLigne, i) <= '9'; ++i)
    n = n * 10 + (Col(szLigne, i) - '0');
  return bMoins ? -n : n;
}

void NewSiege(CatalogueStruct& cat, std::string_view szLigne) {
  cat.Courant = nullptr;
  if (szLigne.size() < SIEGE_LONG_MIN) return;
  const void* pColon = std::memchr(szLigne.data() + 4, ':', 16);
  if (pColon == nullptr) return;
  const std::size_t p =
      static_cast<std::size_t>(static_cast<const char*>(pColon) - szLigne.data()) + 2;
  const int nAnnee = ReadDecimal(szLigne, p, 4);
  if (Col(szLigne, p + 4) != '\\') return;
  const int nSiege = ReadDecimal(szLigne, p + 5, 4);
  if (nAnnee < ANNEE_MIN || nAnnee >= ANNEE_MIN + NB_ANNEE) {
    Say(cat.Console, cat.Console.pErr, MSG_ANNEE.view(), {nAnnee});
    return;
  }
  bool bCree = false;
  cat.Courant = GetSiege(cat, nAnnee - ANNEE_MIN, nSiege, &bCree);
  if (bCree) {
    cat.nPrevPage = -1;
    cat.nPrevExt = 0;
    cat.nPrevH = 0;
  }
}

void NewPage(CatalogueStruct& cat, std::string_view szLigne) {
  SiegeStruct* pSS = cat.Courant;
  if (pSS == nullptr) {
    Say(cat.Console, cat.Console.pErr, MSG_SANS_SIEGE.view());
    return;
  }
  if (szLigne.size() < PAGE_LONG_MIN) return;
  PageFieldsStruct champs;
  if (!ReadPageFieldsFast(szLigne, &champs)) ReadPageFields(szLigne, &champs);
  const int n = champs.n, nExt = champs.nExt, nH = champs.nH;

  // A number no counter covers, 2100 or more or negative, is reported and not counted, but
  // it still takes its place in the page sequence.
  if (n < 0 || n >= MAX_PAGE)
    Say(cat.Console, cat.Console.pErr, MSG_PAGE_HORS.view(), {pSS->siege, n});
  else
    IncPageCount(pSS, n);

  // The record the previous page line opened learns what came after it, unless a new seat
  // was created in between (nPrevPage is then -1).
  ErrStruct* pAttente = cat.ErrCourant;
  if (cat.nPrevPage != -1 && pAttente != nullptr && pAttente->page == cat.nPrevPage) {
    pAttente->next = static_cast<std::int16_t>(n);
    pAttente->nextExt = static_cast<std::int16_t>(nExt);
    pAttente->nextH = static_cast<std::int16_t>(nH);
  }
  cat.ErrCourant = nullptr;

  if ((cat.nPrevPage != -1 && n != cat.nPrevPage + 1) || nExt != 0) {
    ErrStruct e{};
    e.prev = static_cast<std::int16_t>(cat.nPrevPage);
    e.prevExt = static_cast<std::int16_t>(cat.nPrevExt);
    e.prevH = static_cast<std::int16_t>(cat.nPrevH);
    e.page = static_cast<std::int16_t>(n);
    e.pageExt = static_cast<std::int16_t>(nExt);
    e.pageH = static_cast<std::int16_t>(nH);
    CopyFileText(szLigne, e.fichier);
    e.next = -1;
    // The record stays where it is until the next page line completes it: no other record
    // is appended anywhere before that.
    cat.ErrCourant = &AppendRecord(cat, &pSS->pErr, e, MSG_MEMOIRE.view());
  }

  if (!champs.bQuatreChiffres && !IsWrittenAsFourDigits(szLigne, n))
    Say(cat.Console, cat.Console.pErr, MSG_ATTENTION.view(),
        {pSS->siege, ArgStruct::Text(szLigne)});

  cat.nPrevPage = n;
  cat.nPrevExt = nExt;
  cat.nPrevH = nH;
}

}  // namespace norl
