// Seat lines and page lines. The continuity state of the catalogue (current seat, waiting
// break record, previous page line) links each page line to the one before it, across seats
// and across listings. The page line nearly every detail line is takes the fast path of
// suite.h; this file handles every other detail line, in full.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/octets.h"
#include "input/input.h"
#include "input/suite.h"
#include "text/cp437.h"

namespace norl {

namespace {

constexpr auto MSG_ANNEE = Message(GENRE_AVERTISSEMENT, "Annee hors limite : %d\n"_fmt);
constexpr auto MSG_SANS_SIEGE = Message(GENRE_AVERTISSEMENT, "pas de siege defini...\n"_fmt);
constexpr auto MSG_PAGE_HORS = Message(GENRE_AVERTISSEMENT, "Page hors limite %d\\%d\n"_fmt);
constexpr auto MSG_ATTENTION = Message(GENRE_CITATION, "Attention : %d : <%s%s>"_fmt);

constexpr std::size_t PAGE_LONG_MIN = 34;  // shortest usable page line

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The numbers of a page line, read once.
struct PageFieldsStruct {
  int n = 0;                     // page number
  int nExt = 0;                  // extension
  int nH = 0;                    // time, in minutes since midnight
  bool bQuatreChiffres = false;  // the number field reads exactly as n printed with "%04d"
};

// The page line's fields when every one holds digits, eight columns at a time (suite.h);
// false sends the line to the general reading.
bool ReadPageFieldsFast(std::string_view szLigne, PageFieldsStruct* pChamps) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (szLigne.size() < PAGE_LONG_RAPIDE) return false;
  const ChiffresStruct page = ReadDigits(szLigne.data() + COL_PAGE - 1, LANES_PAGE);
  const ChiffresStruct heure = ReadDigits(szLigne.data() + COL_HEURE, LANES_HEURE);
  if (!page.bChiffres || !heure.bChiffres) return false;
  pChamps->n = Lane(page.nMot, 1) * 100 + Lane(page.nMot, 3);
  pChamps->nExt = Lane(page.nMot, 6);
  pChamps->nH = Lane(heure.nMot, 0) * 60 + Lane(heure.nMot, 3);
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
PageFieldsStruct ReadPageFieldsInGeneral(std::string_view szLigne) {
  PageFieldsStruct champs;
  champs.n = ReadDecimal(szLigne, COL_PAGE, 4);
  champs.nExt = ReadDecimal(szLigne, COL_EXT, 2);
  champs.nH = ReadDecimal(szLigne, COL_HEURE, 2) * 60 + ReadDecimal(szLigne, COL_MINUTE, 2);
  champs.bQuatreChiffres = IsWrittenAsFourDigits(szLigne, champs.n);
  return champs;
}

// A page line goes on the page sequence when it carries no extension and its number is one
// more than the previous page line's, or no page line came before it in its seat; any other
// opens a break record.
bool GoesOnSequence(const SuiteStruct& suite, const PageFieldsStruct& champs) {
  return champs.nExt == 0 && (champs.n == suite.nPrevPage + 1 || suite.nPrevPage == -1);
}

// Every handled page line becomes the previous one, whatever it held.
void TakeAsPrevious(SuiteStruct& suite, const PageFieldsStruct& champs) {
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
// settled state, its fields read already: counted, linked to the line before it, and made
// the previous line.
void StepPageLine(CatalogueStruct& cat, SuiteStruct* pSuite, const DosLineStruct& ligne,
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
    FillBreak(cat, suite.pSS, suite.nPrevPage, suite.nPrevExt, suite.nPrevH, ligne.szTexte,
              champs.n, champs.nExt, champs.nH);
    suite.bAttente = true;
  }

  if (!champs.bQuatreChiffres) [[unlikely]]
    WarnNumberField(cat, suite.pSS, ligne);
  TakeAsPrevious(suite, champs);
}

// A page line the fast path did not take, with the settled state: without a current seat
// the line is reported, shorter than PAGE_LONG_MIN it is dropped.
void TakeOtherPageLine(CatalogueStruct& cat, SuiteStruct* pSuite, const DosLineStruct& ligne) {
  if (pSuite->pSS == nullptr) {
    Say<MSG_SANS_SIEGE>(cat.Run.Console);
    return;
  }
  if (DosLength(ligne) < PAGE_LONG_MIN) return;
  PageFieldsStruct champs;
  if (!ReadPageFieldsFast(ligne.szTexte, &champs)) champs = ReadPageFieldsInGeneral(ligne.szTexte);
  StepPageLine(cat, pSuite, ligne, champs);
}

}  // namespace

SuiteStruct TakeSuite(const CatalogueStruct& cat) {
  SuiteStruct suite;
  suite.pSS = cat.Courant;
  suite.nPrevPage = cat.nPrevPage;
  suite.nPrevExt = cat.nPrevExt;
  suite.nPrevH = cat.nPrevH;
  suite.bAttente = cat.pSiegeErr != nullptr;
  suite.bToutVoir = static_cast<bool>(cat.Run.OnBreak);
  suite.nDebutSuite = suite.nPrevPage + 1;
  suite.nAttendu = ExpectedPage(suite);
  suite.wAttendu = PatternOf(cat, suite);
  return suite;
}

SuiteStruct Settle(SuiteStruct suite) {
  if (suite.pPrec != nullptr) {
    // The fast path took the line: its number and extension hold digits.
    suite.nPrevPage = PrevPage(suite);
    suite.nPrevExt = Lane(ReadDigits(suite.pPrec + COL_PAGE - 1, LANES_PAGE).nMot, 6);
    suite.nPrevH = TimeOf(suite.pPrec);
    suite.pPrec = nullptr;
  }
  CountRun(suite);
  return suite;
}

void StoreSuite(CatalogueStruct& cat, SuiteStruct suite) {
  suite = Settle(suite);
  cat.nPrevPage = suite.nPrevPage;
  cat.nPrevExt = suite.nPrevExt;
  cat.nPrevH = suite.nPrevH;
}

int TimeOf(const char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    const int nH = TimeOfDigits(p);
    if (nH >= 0) return nH;
  }
  const std::string_view szLigne(p, PAGE_LONG_RAPIDE);
  return ReadDecimal(szLigne, COL_HEURE, 2) * 60 + ReadDecimal(szLigne, COL_MINUTE, 2);
}

SuiteStruct TakeOtherDetail(CatalogueStruct& cat, SuiteStruct suite, const DosLineStruct& ligne) {
  if (DosLength(ligne) < DETAIL_LONG_MIN) return suite;
  suite = Settle(suite);
  if (Col(ligne.szTexte, COL_DEUX_POINTS) == ':') {
    TakeOtherPageLine(cat, &suite, ligne);
    suite.nDebutSuite = suite.nPrevPage + 1;  // its own page is counted already
    suite.nAttendu = ExpectedPage(suite);
    suite.wAttendu = PatternOf(cat, suite);
    return suite;
  }
  StoreSuite(cat, suite);
  NewSiege(cat, ligne);
  return TakeSuite(cat);
}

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
  SuiteStruct suite = TakeSuite(cat);
  for (std::size_t i = 0; i < n; ++i) TakeDetail(cat, suite, pLignes[i]);
  StoreSuite(cat, suite);
}

}  // namespace norl
