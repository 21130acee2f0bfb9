// Seat lines and page lines. The continuity state of the catalogue (current seat, waiting
// break record, previous page line) links each page line to the one before it, across seats
// and across listings.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/octets.h"
#include "input/input.h"
#include "text/cp437.h"

namespace norl {

namespace {

constexpr auto MSG_ANNEE = Message(GENRE_AVERTISSEMENT, "Annee hors limite : %d\n"_fmt);
constexpr auto MSG_SANS_SIEGE = Message(GENRE_AVERTISSEMENT, "pas de siege defini...\n"_fmt);
constexpr auto MSG_PAGE_HORS = Message(GENRE_AVERTISSEMENT, "Page hors limite %d\\%d\n"_fmt);
constexpr auto MSG_ATTENTION = Message(GENRE_CITATION, "Attention : %d : <%s%s>"_fmt);

constexpr std::size_t DETAIL_LONG_MIN = 15;  // shorter detail lines are ignored
constexpr std::size_t COL_DEUX_POINTS = 14;  // a colon here makes a page line
constexpr std::size_t SIEGE_LONG_MIN = 20;   // shortest usable seat line, line feed included
constexpr std::size_t PAGE_LONG_MIN = 34;    // shortest usable page line
constexpr std::size_t COL_PAGE = 30;         // page number NNNN, separator, extension EE
constexpr std::size_t COL_EXT = 35;
constexpr std::size_t COL_HEURE = 12;  // HH:MM
constexpr std::size_t COL_MINUTE = 15;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Columns 30 to 36 of the text szLigne with every control byte below TEXTE_MIN, and every
// column past the end of the text (its line feed included), shown as a space: always seven
// characters.
void CopyFileText(std::string_view szLigne, char* szFichier) {
  if (std::endian::native == std::endian::little && szLigne.size() >= COL_PAGE + 8) {
    // The eight columns 30 to 37 at once; column 37 then gives way to the terminating zero.
    std::uint64_t nMot;
    std::memcpy(&nMot, szLigne.data() + COL_PAGE, 8);
    const std::uint64_t nLanes = SpreadLanes(LanesBelowText(nMot));
    nMot = (nMot & ~nLanes) | (Lanes(' ') & nLanes);
    std::memcpy(szFichier, &nMot, 8);
    szFichier[7] = '\0';
    return;
  }
  for (std::size_t i = 0; i < 7; ++i) {
    const char c = Col(szLigne, COL_PAGE + i);
    szFichier[i] = IsBelowText(c) ? ' ' : c;
  }
  szFichier[7] = '\0';
}

// The numbers of a page line, read once.
struct PageFieldsStruct {
  int n = 0;                     // page number
  int nExt = 0;                  // extension
  int nH = 0;                    // time, in minutes since midnight
  bool bQuatreChiffres = false;  // the number field reads exactly as n printed with "%04d"
};

// Nearly every page line holds digits only in its fields: then they are read here, eight
// columns at a time, and false sends the line to the general reading. The time lies in the
// word of columns 12 to 19, the number and extension in the word of columns 29 to 36:
//
//   columns 12..19:  H H : M M . . .      columns 29..36:  . N N N N . E E
//   lane:            0 1 2 3 4 5 6 7                       0 1 2 3 4 5 6 7
//
// Lanes that are not read are cleared. A byte is a digit when its xor with '0' is 0 to 9;
// adding 0x76 then leaves bit 7 of its lane clear, while any other byte sets bit 7 of its
// own lane (a lane only carries into the next when it is already bad).
inline bool ReadPageFieldsFast(std::string_view szLigne, PageFieldsStruct* pChamps) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (szLigne.size() < COL_EXT + 2) return false;
  constexpr std::uint64_t LANES_HEURE = 0x000000FFFF00FFFFu;  // lanes 0, 1, 3, 4
  constexpr std::uint64_t LANES_PAGE = 0xFFFF00FFFFFFFF00u;   // lanes 1 to 4, 6 and 7
  std::uint64_t nHeure, nPage;
  std::memcpy(&nHeure, szLigne.data() + COL_HEURE, 8);
  std::memcpy(&nPage, szLigne.data() + COL_PAGE - 1, 8);
  nHeure = (nHeure ^ Lanes('0')) & LANES_HEURE;
  nPage = (nPage ^ Lanes('0')) & LANES_PAGE;
  const std::uint64_t nVersBit7 = Lanes(0x76);
  if ((((nHeure + nVersBit7) | nHeure | (nPage + nVersBit7) | nPage) & LANES_BIT7) != 0)
    return false;
  // Each lane becomes ten times itself plus the next lane: at most 99, so no lane spills.
  nHeure = nHeure * 10 + (nHeure >> 8);
  nPage = nPage * 10 + (nPage >> 8);
  const auto Lane = [](std::uint64_t nMot, int i) {
    return static_cast<int>((nMot >> (8 * i)) & 0xFF);
  };
  pChamps->n = Lane(nPage, 1) * 100 + Lane(nPage, 3);
  pChamps->nExt = Lane(nPage, 6);
  pChamps->nH = Lane(nHeure, 0) * 60 + Lane(nHeure, 3);
  pChamps->bQuatreChiffres = true;  // four digits always read as themselves
  return true;
}

// The page number field must read exactly as the number printed with "%04d". Four digits
// always do; anything else is printed and compared. The field is cut short by the end of the
// text, where a line feed of its own could never match.
bool IsWrittenAsFourDigits(std::string_view szLigne, int n) {
  const std::string_view szChamp = szLigne.substr(COL_PAGE, 4);
  bool bChiffres = szChamp.size() == 4;
  for (const char c : szChamp) bChiffres = bChiffres && c >= '0' && c <= '9';
  if (bChiffres) return true;
  char szNombre[16];
  std::snprintf(szNombre, sizeof szNombre, "%04d", n);
  return std::string_view(szNombre) == szChamp;
}

// Any page line: each field as a decimal field.
[[gnu::noinline]] PageFieldsStruct ReadPageFieldsInGeneral(std::string_view szLigne) {
  PageFieldsStruct champs;
  champs.n = ReadDecimal(szLigne, COL_PAGE, 4);
  champs.nExt = ReadDecimal(szLigne, COL_EXT, 2);
  champs.nH = ReadDecimal(szLigne, COL_HEURE, 2) * 60 + ReadDecimal(szLigne, COL_MINUTE, 2);
  champs.bQuatreChiffres = IsWrittenAsFourDigits(szLigne, champs.n);
  return champs;
}

// The continuity state, copied into locals for a run of page lines. Each page line counts
// in pSS->pages, bytes the compiler must take as possibly any other field: the catalogue's
// own fields would be read again after every count and written at every line. The waiting
// record itself stays in the catalogue; bAttente says whether there is one.
struct SuiteStruct {
  SiegeStruct* pSS;
  int nPrevPage, nPrevExt, nPrevH;
  bool bAttente;

  explicit SuiteStruct(const CatalogueStruct& cat)
      : pSS(cat.Courant),
        nPrevPage(cat.nPrevPage),
        nPrevExt(cat.nPrevExt),
        nPrevH(cat.nPrevH),
        bAttente(cat.pSiegeErr != nullptr) {}

  void StoreInto(CatalogueStruct& cat) const {
    cat.nPrevPage = nPrevPage;
    cat.nPrevExt = nPrevExt;
    cat.nPrevH = nPrevH;
  }
};

// A page line goes on the page sequence when it carries no extension and its number is one
// more than the previous page line's, or no page line came before it in its seat; any other
// opens a break record.
inline bool GoesOnSequence(const SuiteStruct& suite, const PageFieldsStruct& champs) {
  return champs.nExt == 0 && (champs.n == suite.nPrevPage + 1 || suite.nPrevPage == -1);
}

// Opens the break record of a page line, of text szLigne: it waits for the next page line.
void OpenBreak(CatalogueStruct& cat, const SuiteStruct& suite, std::string_view szLigne,
               const PageFieldsStruct& champs) {
  ErrStruct& e = cat.ErrCourant;
  e.prev = static_cast<std::int16_t>(suite.nPrevPage);
  e.prevExt = static_cast<std::int16_t>(suite.nPrevExt);
  e.prevH = static_cast<std::int16_t>(suite.nPrevH);
  e.page = static_cast<std::int16_t>(champs.n);
  e.pageExt = static_cast<std::int16_t>(champs.nExt);
  e.pageH = static_cast<std::int16_t>(champs.nH);
  CopyFileText(szLigne, e.fichier);
  e.next = -1;
  e.nextExt = 0;
  e.nextH = 0;
  cat.pSiegeErr = suite.pSS;
}

// Every handled page line becomes the previous one, whatever it held.
inline void TakeAsPrevious(SuiteStruct& suite, const PageFieldsStruct& champs) {
  suite.nPrevPage = champs.n;
  suite.nPrevExt = champs.nExt;
  suite.nPrevH = champs.nH;
}

// The warnings of a page line, out of the way of the lines that have none.
[[gnu::noinline, gnu::cold]] void WarnPageOutOfRange(const CatalogueStruct& cat,
                                                     const SiegeStruct* pSS, int n) {
  Say<MSG_PAGE_HORS>(cat.Run.Console, pSS->siege, n);
}

// The warning quotes the whole line as the line buffer held it, its line feed included, so
// the closing '>' comes on the next line.
[[gnu::noinline, gnu::cold]] void WarnNumberField(const CatalogueStruct& cat,
                                                  const SiegeStruct* pSS,
                                                  const DosLineStruct& ligne) {
  Say<MSG_ATTENTION>(cat.Run.Console, pSS->siege, ArgStruct::Text(ligne.szTexte),
                     ArgStruct::Text(ligne.bLf ? "\n" : ""));
}

// A page line of at least PAGE_LONG_MIN characters read while seat suite.pSS is current,
// its fields read already: counted, linked to the line before it, and made the previous
// line. Nearly every line goes on the sequence, with nothing to complete or open.
[[gnu::always_inline]] inline void StepPageLine(CatalogueStruct& cat, SuiteStruct* pSuite,
                                                const DosLineStruct& ligne,
                                                const PageFieldsStruct& champs) {
  SuiteStruct& suite = *pSuite;
  // A number no counter covers, 2100 or more or negative, is reported and not counted, but
  // it still takes its place in the page sequence.
  if (static_cast<unsigned>(champs.n) < unsigned{MAX_PAGE}) [[likely]]
    IncPageCount(suite.pSS, champs.n);
  else
    WarnPageOutOfRange(cat, suite.pSS, champs.n);

  // The record the previous page line opened learns what came after it, unless a new seat
  // was created in between (nPrevPage is then -1); either way it is final now.
  if (suite.bAttente) {
    ErrStruct& e = cat.ErrCourant;
    if (suite.nPrevPage != -1 && e.page == suite.nPrevPage) {
      e.next = static_cast<std::int16_t>(champs.n);
      e.nextExt = static_cast<std::int16_t>(champs.nExt);
      e.nextH = static_cast<std::int16_t>(champs.nH);
    }
    CloseBreak(cat);
    suite.bAttente = false;
  }

  if (!GoesOnSequence(suite, champs)) {
    OpenBreak(cat, suite, ligne.szTexte, champs);
    suite.bAttente = true;
  }

  if (!champs.bQuatreChiffres) [[unlikely]]
    WarnNumberField(cat, suite.pSS, ligne);
  TakeAsPrevious(suite, champs);
}

// The page line nearly every line is: digits in every field, on the page sequence, a counter
// for it and no record waiting for it. Counted and remembered in *pSuite, and true; false for
// any other, left to StepOutOfSequence with the fields read here (*pChamps, valid when
// *pbChiffres).
inline bool TakePageInSequence(SuiteStruct* pSuite, std::string_view szLigne,
                               PageFieldsStruct* pChamps, bool* pbChiffres) {
  *pbChiffres = ReadPageFieldsFast(szLigne, pChamps);
  const PageFieldsStruct& champs = *pChamps;
  if (!*pbChiffres || pSuite->pSS == nullptr || pSuite->bAttente ||
      !GoesOnSequence(*pSuite, champs) || static_cast<unsigned>(champs.n) >= unsigned{MAX_PAGE})
      [[unlikely]]
    return false;
  IncPageCount(pSuite->pSS, champs.n);
  TakeAsPrevious(*pSuite, champs);
  return true;
}

// Any other page line, with the continuity state suite, which it returns as the line leaves
// it: without a current seat the line is reported, shorter than PAGE_LONG_MIN it is dropped.
// Its fields were read already when they hold digits only (bChiffres), and are read as
// decimal fields otherwise. The state goes in and out by value, so that the callers keep
// theirs in registers.
[[gnu::noinline]] SuiteStruct StepOutOfSequence(CatalogueStruct& cat, SuiteStruct suite,
                                                const DosLineStruct& ligne, PageFieldsStruct champs,
                                                bool bChiffres) {
  if (suite.pSS == nullptr) {
    Say<MSG_SANS_SIEGE>(cat.Run.Console);
    return suite;
  }
  if (DosLength(ligne) < PAGE_LONG_MIN) return suite;
  if (!bChiffres) champs = ReadPageFieldsInGeneral(ligne.szTexte);
  StepPageLine(cat, &suite, ligne, champs);
  return suite;
}

}  // namespace

std::uint32_t ParseDecimal(std::string_view sz) {
  std::size_t i = 0;
  while (i < sz.size() && IsBlank(sz[i])) ++i;
  bool bMoins = false;
  if (i < sz.size() && (sz[i] == '+' || sz[i] == '-')) bMoins = sz[i++] == '-';
  std::uint32_t n = 0;
  for (; i < sz.size() && sz[i] >= '0' && sz[i] <= '9'; ++i)
    n = n * 10u + static_cast<std::uint32_t>(sz[i] - '0');
  return bMoins ? 0u - n : n;
}

int ReadDecimalSlow(std::string_view szLigne, std::size_t nCol, std::size_t nLong) {
  // Columns past the end read as zero bytes, which end a number like any other non-digit.
  // Four characters always fit an int, so the conversion back keeps the value.
  const std::string_view szChamp = nCol < szLigne.size() ? szLigne.substr(nCol, nLong) : "";
  return static_cast<int>(static_cast<std::int32_t>(ParseDecimal(szChamp)));
}

void NewSiege(CatalogueStruct& cat, const DosLineStruct& ligne) {
  cat.Courant = nullptr;
  if (DosLength(ligne) < SIEGE_LONG_MIN) return;
  // Columns 4 to 19; the last may be the line feed, never a colon.
  const std::string_view szLigne = ligne.szTexte;
  const void* pColon =
      std::memchr(szLigne.data() + 4, ':', std::min<std::size_t>(16, szLigne.size() - 4));
  if (pColon == nullptr) return;
  const std::size_t p =
      static_cast<std::size_t>(static_cast<const char*>(pColon) - szLigne.data()) + 2;
  const int nAnnee = ReadDecimal(szLigne, p, 4);
  if (Col(szLigne, p + 4) != '\\') return;
  const int nSiege = ReadDecimal(szLigne, p + 5, 4);
  if (nAnnee < ANNEE_MIN || nAnnee >= ANNEE_MIN + NB_ANNEE) {
    Say<MSG_ANNEE>(cat.Run.Console, nAnnee);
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

void NewPage(CatalogueStruct& cat, const DosLineStruct& ligne) {
  assert(DosLength(ligne) >= DETAIL_LONG_MIN && Col(ligne.szTexte, COL_DEUX_POINTS) == ':');
  NewDetails(cat, &ligne, 1);
}

void NewDetails(CatalogueStruct& cat, const DosLineStruct* pLignes, std::size_t n) {
  // The continuity state stays in suite while page lines come; the catalogue has it again
  // before a seat line and at the end.
  SuiteStruct suite(cat);
  for (std::size_t i = 0; i < n; ++i) {
    const DosLineStruct& ligne = pLignes[i];
    if (DosLength(ligne) < DETAIL_LONG_MIN) continue;
    if (Col(ligne.szTexte, COL_DEUX_POINTS) == ':') [[likely]] {
      PageFieldsStruct champs;
      bool bChiffres = false;
      if (TakePageInSequence(&suite, ligne.szTexte, &champs, &bChiffres)) [[likely]]
        continue;
      // Tapes where nearly every page line breaks make this the common case too.
      if (bChiffres && suite.pSS != nullptr)
        StepPageLine(cat, &suite, ligne, champs);
      else
        suite = StepOutOfSequence(cat, suite, ligne, champs, bChiffres);
      continue;
    }
    suite.StoreInto(cat);
    NewSiege(cat, ligne);
    suite = SuiteStruct(cat);
  }
  suite.StoreInto(cat);
}

}  // namespace norl
