// Fuzz inputs as tapes, shared by the fuzz target and the test that replays kept inputs
// through the norl binary.
//
// An input is one tape. Its first byte sets the run: bit 0 set is a UTF-8 console, clear a
// code page 437 one ('1' and '0' in the seed files); bit 3 set writes the three reports
// alone, clear the page map too (--html), so both runs are fuzzed. Bits 1, 2 and 4 to 6
// choose the way the listings are read, so that every way is fuzzed, the tool's own first:
//
//   bit 2     clear: mapped, as the tool reads them        set: read in blocks
//   bit 6     with bit 2: clear, blocks of 1024 bytes, so that small inputs cross block
//             ends; set, blocks of the tool's own size
//   bit 1     clear: line ends found with vector instructions, set: a word at a time
//   bits 4-5  with bit 1 clear, which vector instructions: 3 the widest the processor has,
//             2 AVX2, 1 SSE2, 0 AVX-512BW; the widest it has where it lacks those
//
// so '0' and '1' are mapped with the widest vector search, '2' and '3' mapped with the
// portable one, '4' and '6' small blocks, 'D' and 'F' blocks of the tool's size, ' ' mapped
// with AVX2 and 0x10 mapped with SSE2. The bytes after it are the session
// listings BASE.1, BASE.2, ... in turn, each ending at a separator line, so that a mutation
// that adds or drops a separator adds or drops a listing. A listing runs right up to its
// separator: one whose last line has no line feed is written that way. Past MAX_LISTINGS,
// further separators are ordinary bytes of the last listing. An empty input is a tape
// without any listing.
//
// The checks below are what every run must leave, whatever the listings held.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "files/dosread.h"

namespace norl::test {

constexpr std::string_view FUZZ_SEPARATEUR = "@@norl-session@@\n";
constexpr std::size_t FUZZ_MAX_LISTINGS = 8;

// Bytes a block read takes in the small blocks of a fuzz run.
constexpr std::size_t FUZZ_PETIT_BLOC = 1024;

struct FuzzTapeStruct {
  bool bUtf8 = false;
  LectureStruct lecture;  // how the listings are read
  bool bHtml = true;
  std::vector<std::string_view> listings;  // BASE.1, BASE.2, ...: views into the input
};

inline FuzzTapeStruct SplitFuzzInput(std::string_view szInput) {
  FuzzTapeStruct tape;
  if (szInput.empty()) return tape;
  const unsigned char c = static_cast<unsigned char>(szInput[0]);
  tape.bUtf8 = (c & 1) != 0;
  const RechercheEnum VECTEURS[] = {RECHERCHE_AVX512, RECHERCHE_SSE2, RECHERCHE_AVX2, BestSearch()};
  tape.lecture.nRecherche = (c & 2) != 0 ? RECHERCHE_PORTABLE : VECTEURS[(c >> 4) & 3];
  if (!CanSearch(tape.lecture.nRecherche)) tape.lecture.nRecherche = BestSearch();
  tape.lecture.bProjection = (c & 4) == 0;
  if (!tape.lecture.bProjection && (c & 0x40) == 0) tape.lecture.nBloc = FUZZ_PETIT_BLOC;
  tape.bHtml = (c & 8) == 0;
  std::string_view szReste = szInput.substr(1);
  while (tape.listings.size() + 1 < FUZZ_MAX_LISTINGS) {
    const std::size_t nSep = szReste.find(FUZZ_SEPARATEUR);
    if (nSep == std::string_view::npos) break;
    tape.listings.push_back(szReste.substr(0, nSep));
    szReste.remove_prefix(nSep + FUZZ_SEPARATEUR.size());
  }
  tape.listings.push_back(szReste);
  return tape;
}

// The seat listing and the control sheet are tables 77 characters wide. Every line of them
// is exactly 77 bytes before its CR LF, except the header's tape line, whose label and
// identifier may be shorter than their 15 and 4 characters, and the footer's page number
// line. Every page ends with a form feed, right after the footer, and the next page's header
// follows it on the same line; a report with no row is empty.
inline bool IsTableReport(std::string_view szReport) {
  constexpr std::size_t LARGEUR = 77;
  constexpr std::string_view BANDE = "| Bande : ";
  constexpr std::string_view PAGE = "                             Page ";
  if (szReport.empty()) return true;
  if (szReport.back() != '\f') return false;
  szReport.remove_suffix(1);
  while (!szReport.empty()) {
    const std::size_t nFin = szReport.find("\r\n");
    if (nFin == std::string_view::npos) return false;
    std::string_view szLigne = szReport.substr(0, nFin);
    szReport.remove_prefix(nFin + 2);
    if (!szLigne.empty() && szLigne[0] == '\f') szLigne.remove_prefix(1);
    if (szLigne.starts_with(BANDE) || szLigne.starts_with(PAGE)) continue;
    if (szLigne.size() != LARGEUR) return false;
  }
  return true;
}

// Every line of the CSV export ends with CR LF and holds seven fields, each closed by a
// semicolon. The tape identifier is written as read and may hold semicolons of its own, so a
// line has at least seven.
inline bool IsCsvReport(std::string_view szReport) {
  while (!szReport.empty()) {
    const std::size_t nFin = szReport.find("\r\n");
    if (nFin == std::string_view::npos) return false;
    const std::string_view szLigne = szReport.substr(0, nFin);
    szReport.remove_prefix(nFin + 2);
    std::size_t nChamps = 0;
    for (const char c : szLigne) nChamps += c == ';' ? 1 : 0;
    if (nChamps < 7 || szLigne.back() != ';') return false;
  }
  return true;
}

// The page map is UTF-8 with plain line feeds and no other control character, one HTML page
// from its doctype to its closing tag, with every seat's group of rows closed.
inline bool IsPageMap(std::string_view szPage) {
  if (!szPage.starts_with("<!DOCTYPE html>\n") || !szPage.ends_with("</html>\n")) return false;
  std::size_t nOuverts = 0, nFermes = 0;
  for (std::size_t n = szPage.find("<tbody"); n != std::string_view::npos;
       n = szPage.find("<tbody", n + 1))
    ++nOuverts;
  for (std::size_t n = szPage.find("</tbody>"); n != std::string_view::npos;
       n = szPage.find("</tbody>", n + 1))
    ++nFermes;
  if (nOuverts != nFermes) return false;
  for (std::size_t i = 0; i < szPage.size();) {
    const unsigned char c = static_cast<unsigned char>(szPage[i]);
    std::size_t nSuite = 0;  // continuation bytes of the character
    if (c >= 0xF0 && c <= 0xF4)
      nSuite = 3;
    else if (c >= 0xE0)
      nSuite = 2;
    else if (c >= 0xC2)
      nSuite = 1;
    else if (c >= 0x80 || (c < 0x20 && c != '\n') || c == 0x7F)
      return false;
    if (c > 0xF4 || i + nSuite >= szPage.size()) return false;
    for (std::size_t k = 1; k <= nSuite; ++k)
      if ((static_cast<unsigned char>(szPage[i + k]) & 0xC0) != 0x80) return false;
    i += nSuite + 1;
  }
  return true;
}

}  // namespace norl::test
