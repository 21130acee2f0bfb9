// The printed layout of a session listing: one leading line, then pages of 69 lines whose
// lines 4 and 12 carry the tape's label, identifier and size, lines 16 to 66 the 51 detail
// lines, and the rest the furniture of a printed report in code page 437. Detail lines are
// seat lines, page lines, blank lines and short notes; a furniture line in the detail area is
// always shorter than a detail line, so it never selects or drops a seat.
#include "gen/listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace norl::gen {
namespace {

constexpr int PAGE_LINES = 69;
constexpr int HEADER_LINES = 15;
constexpr int LAST_DETAIL = 66;  // detail lines are page lines 16 to 66
constexpr std::size_t FLUSH_AT = std::size_t{1} << 20;

// Seat line openings: the colon lies in columns 4 to 19, never in column 14, and no colon
// comes before it there; the year starts two columns after it.
constexpr const char* SEAT_PREFIX[] = {
    "    Si\x8Age : ", "  SIEGE N\xF8 : ", "Si\x8Age: ", "   Dossier  : ", "  > Si\x8Age      : ",
};
constexpr const char* SEAT_SUFFIX[] = {"", "   (suite)", "  ouverture", "  reprise", "   "};
// Octal escapes where a hex escape would swallow the letter after it.
constexpr const char* FILLER[] = {"   Fichier", "  \202crit", "", "   Ecriture", "  > copie"};
constexpr const char* TRAILER[] = {"   OK", "   v\x82rifi\x82", "", "   relu", "   OK  (bis)"};
constexpr const char* NOTE[] = {"", "", "", "  ** fin **", "  \xC4\xC4\xC4\xC4\xC4\xC4", "   ..."};
constexpr const char* OPERATOR[] = {"DUPONT", "MARTIN", "LEFEVRE", "GARCIA", "ROUX"};

void Put2(char* p, int n) {
  p[0] = static_cast<char>('0' + n / 10 % 10);
  p[1] = static_cast<char>('0' + n % 10);
}

// A page number in its four columns: "%04d", or "%4d" for a listing that pads with spaces.
void Put4(char* p, int n, bool bSpaces) {
  char sz[12];
  int nLen = std::snprintf(sz, sizeof sz, bSpaces ? "%4d" : "%04d", n);
  std::memcpy(p, sz + (nLen > 4 ? nLen - 4 : 0), 4);
}

std::string Padded(std::string s, std::size_t nWidth) {
  if (s.size() < nWidth) s.resize(nWidth, ' ');
  return s;
}

std::string Rule(char c, int nCount) {
  return "  " + std::string(static_cast<std::size_t>(nCount), c);
}

std::string GroupDigits(long long n) {
  // Built forward rather than by inserting spaces, which gcc 12 at -O3 warns about wrongly.
  const std::string szChiffres = std::to_string(n);
  std::string s;
  for (std::size_t i = 0; i < szChiffres.size(); ++i) {
    if (i > 0 && (szChiffres.size() - i) % 3 == 0) s.push_back(' ');
    s.push_back(szChiffres[i]);
  }
  return s;
}

}  // namespace

bool SinkOpen(SinkStruct& s, const std::string& szName) {
  s.szName = szName;
  if (s.pFiles != nullptr) {
    s.pMem = &(*s.pFiles)[szName];
    s.pMem->clear();
    return true;
  }
  std::string szPath = s.szDir + "/" + szName;
  s.pFile = std::fopen(szPath.c_str(), "wb");
  if (s.pFile == nullptr) {
    if (s.szErr.empty()) s.szErr = "cannot create " + szPath;
    return false;
  }
  return true;
}

bool SinkWrite(SinkStruct& s, const char* p, std::size_t n) {
  if (s.pMem != nullptr) {
    s.pMem->append(p, n);
    return true;
  }
  if (s.pFile == nullptr || std::fwrite(p, 1, n, s.pFile) != n) {
    if (s.szErr.empty()) s.szErr = "cannot write " + s.szName;
    return false;
  }
  return true;
}

bool SinkClose(SinkStruct& s) {
  s.pMem = nullptr;
  if (s.pFile == nullptr) return s.pFiles != nullptr;
  bool bOk = std::fclose(s.pFile) == 0;
  s.pFile = nullptr;
  if (!bOk && s.szErr.empty()) s.szErr = "cannot close " + s.szName;
  return bOk;
}

void ListingStruct::Raw(const char* p, std::size_t n) {
  if (out.size() >= FLUSH_AT) Flush();
  out.append(p, n);
  nBytes += n;
}

void ListingStruct::Flush() {
  if (!out.empty() && bOk) bOk = SinkWrite(*pSink, out.data(), out.size());
  out.clear();
}

// How many reads the reader makes of a line: carriage returns are dropped, a line feed ends
// a read, and a read takes at most 511 characters with its line feed.
std::size_t ReaderLines(std::string_view s) {
  std::size_t nReads = 0, nLen = 0;
  for (char c : s) {
    if (c == '\r') continue;
    if (c == '\n') {
      nReads += nLen / 511 + 1;
      nLen = 0;
    } else {
      ++nLen;
    }
  }
  return nReads + nLen / 511 + 1;
}

void ListingStruct::Line(std::string_view s) {
  std::size_t nReads = 1;
  if (damage) {
    std::string d(s);
    damage(&d);
    nReads = ReaderLines(d);
    Raw(d.data(), d.size());
  } else {
    Raw(s.data(), s.size());
  }
  if (bCrLf) {
    Raw("\r\n", 2);
    --nBytes;
  } else {
    Raw("\n", 1);
  }
  nAt += static_cast<int>(nReads);
}

void ListingStruct::Begin(const std::string& szName, int nSession, const ListingStyleStruct& st) {
  bOk = SinkOpen(*pSink, szName) && bOk;
  style = st;
  bCrLf = st.bCrLf;
  nPageNo = 0;
  nAt = 0;
  bPageOpen = false;
  bAnyPage = false;
  std::string szLead = "LISTING DE SAUVEGARDE - SESSION " + std::to_string(nSession);
  if (st.bVaried) szLead = "\x1B@" + szLead + "  (imprim\x82 sur LPT1)";
  Line(szLead);
  --nAt;  // the leading line stands before the first page
}

// Page lines are numbered by the reads the reader makes: a line longer than a read takes the
// places of the lines after it, which are then left out, so one spoilt line never shifts the
// pages after it.
void ListingStruct::FrameLine(int nLine, std::string_view s) {
  if (nAt < nLine) Line(s);
}

std::string ListingStruct::HeaderLine(int nLine) const {
  std::string szDate(style.szDate);
  switch (nLine) {
    case 1:
      return Padded("  JOURNAL DE SAUVEGARDE SUR BANDE", 70) + "Page " + std::to_string(nPageNo);
    case 2:
      return "  Programme SAUVBAND version 2.3" + std::string(20, ' ') + "Edit\x82 le " + szDate;
    case 3:
      return Rule('\xCD', 76);
    case 4: {
      // The label sits in columns 30 to 44; the identifier is the first byte from '0' to 'Z'
      // in columns 150 to 165, so everything there before it is blank or lower case.
      std::string s = Padded("  Libell\x82 de la bande . . . :", 30) + label;
      s = Padded(s, 110) + "Identifiant de la bande";
      if (nPageNo == 1 || !style.bIdOnFirstOnly)
        s = Padded(s, static_cast<std::size_t>(style.nIdCol)) + id;
      else
        s = Padded(s, 150) + "    (suite)";
      return Padded(s, 170);
    }
    case 5:
      return "  Session n\xF8 " + std::to_string(style.nSession) + " du " + szDate;
    case 6:
      return std::string("  Op\x82rateur . . . . . . . . . : ") + OPERATOR[style.nOperator];
    case 7:
      return "  Unit\x82 . . . . . . . . . . . : MT0  6250 bpi";
    case 8:
      return "  Mode . . . . . . . . . . . : ajout";
    case 10:
      return "  Contr\x93le de relecture . . . : oui";
    case 12:
      return SizeLine();
    case 13:
    case 15:
      return Rule('\xC4', 76);
    case 14:
      return "  Date      Heure          Fichier    Observations";
    default:
      return "";
  }
}

// The size field is columns 42 to 57: its spaces are dropped before it is read, so digit
// groups may be spaced.
std::string ListingStruct::SizeLine() const {
  std::string szSize;
  switch (style.nSizeStyle) {
    case 0: {
      char sz[24];
      std::snprintf(sz, sizeof sz, "%16lld", style.nSizeKo);
      szSize = sz;
      break;
    }
    case 1:
      szSize = Padded("  " + GroupDigits(style.nSizeKo) + " Ko", 16);
      break;
    default:
      szSize = Padded(std::to_string(style.nSizeKo) + " Ko", 16);
      break;
  }
  return Padded("  Taille sauvegard\202e (Ko) . . . . :", 42) + szSize + "  (totale)";
}

void ListingStruct::OpenPage() {
  ++nPageNo;
  bPageOpen = true;
  bAnyPage = true;
  for (int k = 1; k <= HEADER_LINES; ++k) FrameLine(k, HeaderLine(k));
}

void ListingStruct::ClosePage() {
  FrameLine(PAGE_LINES - 2, Rule('\xC4', 76));
  FrameLine(PAGE_LINES - 1, Padded("", 60) + "Page " + std::to_string(nPageNo));
  FrameLine(PAGE_LINES, "\f");
  // Reads past the end of the page stand in for the first lines of the next one.
  nAt = nAt > PAGE_LINES ? nAt - PAGE_LINES : 0;
  bPageOpen = false;
}

void ListingStruct::Detail(std::string_view s) {
  for (;;) {
    if (!bPageOpen) OpenPage();
    if (nAt < LAST_DETAIL) break;
    ClosePage();
  }
  Line(s);
  if (nAt >= LAST_DETAIL) ClosePage();
}

void ListingStruct::End(bool bPad, bool bDropLastLf, bool bEof) {
  // A session that wrote nothing still prints one page with its header.
  if (!bAnyPage) OpenPage();
  if (bPad) {
    while (bPageOpen) Detail("");
  }
  if (bDropLastLf && !out.empty() && out.back() == '\n') {
    out.pop_back();
    --nBytes;
    if (bCrLf && !out.empty() && out.back() == '\r') out.pop_back();
  }
  if (bEof) Raw("\x1A", 1);
  Flush();
  bOk = SinkClose(*pSink) && bOk;
}

std::string SeatLine(int nYear, int nSiege, int nPrefix, int nSuffix) {
  char sz[16];
  std::snprintf(sz, sizeof sz, "%04d\\%04d", nYear, nSiege);
  std::string s = std::string(SEAT_PREFIX[nPrefix]) + sz + SEAT_SUFFIX[nSuffix];
  // A seat line needs 20 characters, line feed included; one more keeps it whole when it is
  // the last line of a listing and has lost its line feed.
  if (s.size() < 20) s.resize(20, ' ');
  return s;
}

int SeatPrefixCount() { return static_cast<int>(std::size(SEAT_PREFIX)); }
int SeatSuffixCount() { return static_cast<int>(std::size(SEAT_SUFFIX)); }

std::string_view NoteLine(int n) { return NOTE[n % std::size(NOTE)]; }
int NoteCount() { return static_cast<int>(std::size(NOTE)); }

std::size_t PageLine(char* p, const char* szDate, int nMinutes, bool bSpaceHour, int nPage,
                     bool bSpacePage, char cSep, int nExt, int nFiller, int nTrailer) {
  // Columns: 2-9 date, 12-13 hours, 14 colon, 15-16 minutes, 30-33 page, 34 separator,
  // 35-36 extension.
  std::memcpy(p, "  ", 2);
  std::memcpy(p + 2, szDate, 8);
  std::memcpy(p + 10, "  ", 2);
  int nHour = nMinutes / 60;
  Put2(p + 12, nHour);
  if (bSpaceHour && nHour < 10) p[12] = ' ';
  p[14] = ':';
  Put2(p + 15, nMinutes % 60);
  std::memset(p + 17, ' ', 13);
  const char* szFiller = FILLER[nFiller % std::size(FILLER)];
  std::memcpy(p + 17, szFiller, std::min<std::size_t>(13, std::strlen(szFiller)));
  Put4(p + 30, nPage, bSpacePage);
  p[34] = cSep;
  Put2(p + 35, nExt);
  const char* szTrailer = TRAILER[nTrailer % std::size(TRAILER)];
  std::size_t nTrailer2 = std::strlen(szTrailer);
  std::memcpy(p + 37, szTrailer, nTrailer2);
  return 37 + nTrailer2;
}

int FillerCount() { return static_cast<int>(std::size(FILLER)); }
int TrailerCount() { return static_cast<int>(std::size(TRAILER)); }
int OperatorCount() { return static_cast<int>(std::size(OPERATOR)); }

}  // namespace norl::gen
