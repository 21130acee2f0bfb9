// Tape catalogue: the tape-wide values read from the listings and, for each year, the seats
// with their page counters and record lists. Input fills it, analysis adds to it, the
// reports read it; it lives until the run ends.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "files/dosread.h"
#include "system/dossier.h"
#include "system/horloge.h"
#include "text/cp437.h"

namespace norl {

// Exhausted memory ends the run with one of these messages and exit code 3: a seat that
// cannot be made; a substitution that cannot be kept while the listings are read (and any
// other allocation of the run); a record of the analysis.
constexpr auto MSG_ALLOCATION = "Erreur d'allocation mémoire (1)\n"_cp437;
constexpr auto MSG_MEMOIRE = "Erreur mémoire...\n"_cp437;
constexpr auto MSG_REALLOCATION = "Erreur de réallocation mémoire...\n"_cp437;

constexpr int MAX_PAGE = 2100;   // valid page numbers are 0 to MAX_PAGE - 1
constexpr int ANNEE_MIN = 1987;  // first year of a seat
constexpr int NB_ANNEE = 4;      // years 1987 to 1990
constexpr int SIEGE_MIN = -999;  // a seat number is read from four characters:
constexpr int SIEGE_MAX = 9999;  // -999 to 9999

// A break in the page sequence: the page line that broke it, with the lines before and
// after it. Every number comes from a field of at most four characters, so 16 bits hold it.
// A record waits for the page line after it, and is then final: whether it shows a
// substitution depends on its own fields alone, so only the substitutions are kept.
struct ErrStruct {
  std::int16_t prev;     // number of the page line read before; -1 when there was none
  std::int16_t prevExt;  // its extension
  std::int16_t prevH;    // its time, in minutes since midnight
  std::int16_t page;     // number of the page line that broke the sequence
  std::int16_t pageExt;  // its extension
  std::int16_t pageH;    // its time
  std::int16_t next;     // number of the page line after it; -1 until that line is read
  std::int16_t nextExt;  // its extension; 0 until then
  std::int16_t nextH;    // its time; 0 until then
  char fichier[8];       // file text of the breaking line: columns 30 to 36, zero-terminated
};

// A page written under another number in place of a missing one. The numbers come from
// fields of four characters, one more for page: 16 bits hold them.
struct SubstStruct {
  std::int16_t page;         // the page number expected at this place
  char fichier[8];           // file text of the page line that stands in for it
  std::int16_t fichierBase;  // that line's own page number
  std::int16_t fichierExt;   // that line's extension
};

// A run of present pages, minO to maxO - 1, and the run of missing pages after it, minN to
// maxN - 1. A run whose bounds are equal is empty.
struct LineStruct {
  int minO, maxO;
  int minN, maxN;
};

// Pages min to max - 1 occur more than once (or it is page 0, which should not occur).
struct AnomStruct {
  int min, max;
};

// Page counters: one 2-bit counter per page 0 to MAX_PAGE - 1, four to a byte.
//
//   byte n / 4:   bit  7 6   5 4   3 2   1 0
//                   page 4k+3  4k+2  4k+1  4k
//
// A counter holds 0 (not seen), 1, 2, or 3 (three times or more).
constexpr int TAILLE_PAGES = (MAX_PAGE + 3) / 4;

// One seat: a year's seat number and everything recorded about its pages. Whoever adds a
// member also adds it to MoveSeat in catalogue.cpp, which moves seats into order.
struct SiegeStruct {
  int siege = 0;                           // seat number
  unsigned char pages[TAILLE_PAGES] = {};  // page counters, as drawn above
  // The substitutions the seat's break records showed, in the order the records were
  // made; DoSubst makes them substitution records when the seat listing reaches the seat.
  std::vector<SubstStruct> pCandidat;
  std::vector<SubstStruct> pSubst;  // substitution records
  std::vector<LineStruct> pLine;    // runs of present and missing pages
  std::vector<AnomStruct> pAnom;    // anomaly runs
};

// A file of the tape as a collection's journal keeps it: what the system said of it when it
// was read or written, and the fingerprint of its bytes.
struct FichierVuStruct {
  EtatStruct etat;
  std::uint64_t nEmpreinte = 0;
};

// What a run does with a report whose name is taken already.
enum ChoixRapportEnum {
  CHOIX_DEMANDE,    // asks on the console, as the user's own run does
  CHOIX_REMPLACER,  // replaces it
  CHOIX_GARDER,     // keeps it
  CHOIX_COMPARER,   // keeps it, and tells whether it holds the very bytes the run would write
};

// What became of one report step.
enum IssueRapportEnum {
  ISSUE_ECRIT,      // written, in place of whatever stood at the name
  ISSUE_GARDE,      // not written: what stood at the name stays
  ISSUE_IDENTIQUE,  // not written: what stands at the name holds the bytes it would have
  ISSUE_ECHEC,      // not written: the system failed it (said on standard error)
};
struct IssueStruct {
  IssueRapportEnum nIssue = ISSUE_GARDE;
  FichierVuStruct fichier;  // the report written or compared, as it stands now
};

// How a run reads, syncs and talks: the tool's own choices, or those of a test, a benchmark
// or the fuzz target. One value serves every tape of the run that reads and talks the same
// way; a collection gives each tape its own console.
struct RunOptionsStruct {
  ConsoleStruct Console;  // where the run's messages go
  LectureStruct Lecture;  // how the listings are read
  bool bSync = true;      // reports reach the disk before they take their names; tests skip it
  // Called with every break record that stops waiting, and its seat, in the order the
  // records were made, when set: the run keeps no record, and tests and benchmarks see them
  // here.
  std::function<void(const SiegeStruct&, const ErrStruct&)> OnBreak;
  // What to do with each report whose name is taken, given its name in the tape's folder,
  // when set; otherwise the console's answer (ConsoleStruct::nReponse) or the question.
  std::function<ChoixRapportEnum(std::string_view szFeuille)> ChooseReport;
  // What the page maps say of the run: when it started, one value for all its tapes (read
  // when the options are made, so every copy keeps it); and the tape's name in a collection,
  // its base name relative to the folder, where a run of one tape names it by its files.
  std::string szDebut = ReadRunStart();
  std::string szNomBande;
};

// Everything one run knows about its tape. The members keep the system's names; one value
// lives per tape and is passed by reference, so a test or a fuzz target can run many tapes in
// one process, each starting clean and freed at the end. How the run reads, syncs and talks
// is not the tape's: the catalogue only refers to the run's options, which outlive it.
struct CatalogueStruct {
  explicit CatalogueStruct(const RunOptionsStruct& run) : Run(run) {}
  CatalogueStruct(const CatalogueStruct&) = delete;
  CatalogueStruct& operator=(const CatalogueStruct&) = delete;

  const RunOptionsStruct& Run;

  char Bande[16] = {};      // tape label, at most 15 characters
  char BandeID[16] = {};    // tape identifier, at most 4 characters
  std::int32_t Taille = 0;  // tape size in kilobytes, summed over the listings; wraps
  int NbSession = 0;        // number of listings read

  // Something could not be done because of the system (a listing that could not be read, a
  // report that could not be written): the run goes through, and its exit code says so.
  bool bEchec = false;

  // The folder the tape's listings and reports are in, opened once for the tape; when none,
  // each file is opened by its path.
  const DossierStruct* pDossier = nullptr;
  // Each listing read, as it was when opened; its fingerprint with Run.Lecture.bEmpreinte.
  std::vector<FichierVuStruct> Lus;
  // What became of the last report step.
  IssueStruct Issue;

  // The seats of each year (index year - ANNEE_MIN), in the order first met until the
  // analysis sorts them, side by side in one table: the writers then walk them in the order
  // they lie in memory. The table has room for every number a year can hold from its first
  // seat on, so no seat moves while the listings are read, and the memory no seat uses is
  // only reserved. A year's count of seats, nAnnee, is Annee[i].size().
  std::vector<SiegeStruct> Annee[NB_ANNEE];
  // The same seats by number (index seat - SIEGE_MIN): one more than the seat's place in
  // Annee, or 0 for a number without a seat. Finding one costs the same however many a year
  // holds, and the index of a year stays in the processor's cache. Empty until the year's
  // first seat.
  std::vector<std::uint16_t> Index[NB_ANNEE];

  // Continuity state: it links each page line to the one before, across seats and listings.
  SiegeStruct* Courant = nullptr;    // seat that page lines count in; none before a seat line
  ErrStruct ErrCourant{};            // break record waiting for the page line after it, if any:
  SiegeStruct* pSiegeErr = nullptr;  // its seat; none while no record waits
  int nPrevPage = -1;                // number of the previous page line; -1 when none
  int nPrevExt = 0;                  // its extension
  int nPrevH = 0;                    // its time, in minutes

  // The seats are sorted by number and every seat is analysed. The seat listing does it as it
  // goes; a later report that needs the analysis does it only when this is still false: a
  // second analysis would make every substitution again and move its count twice.
  bool bAnalyse = false;
};

// Returns seat nSiege (SIEGE_MIN to SIEGE_MAX) of year index nIndexAnnee (0 to NB_ANNEE - 1),
// creating it on first sight; *pCree tells which. Ends the run with exit code 3 when memory
// runs out.
SiegeStruct* GetSiege(CatalogueStruct& cat, int nIndexAnnee, int nSiege, bool* pCree);

// The seat nSiege (SIEGE_MIN to SIEGE_MAX) of year index nIndexAnnee, or null while there is
// none.
inline SiegeStruct* FindSiege(CatalogueStruct& cat, int nIndexAnnee, int nSiege) {
  const std::vector<std::uint16_t>& index = cat.Index[nIndexAnnee];
  if (index.empty()) return nullptr;
  const unsigned n = index[static_cast<std::size_t>(nSiege - SIEGE_MIN)];
  return n == 0 ? nullptr : &cat.Annee[nIndexAnnee][n - 1];
}

// The counter of page n, 0 <= n < MAX_PAGE.
inline int PageCount(const SiegeStruct* pSS, int n) {
  // Unsigned, n / 4 and n % 4 are a shift and a mask.
  const unsigned u = static_cast<unsigned>(n);
  return (pSS->pages[u / 4] >> (2 * (u % 4))) & 3;
}

// Counter + 1, staying at 3; the other counters of the byte never change.
inline void IncPageCount(SiegeStruct* pSS, int n) {
  const unsigned u = static_cast<unsigned>(n);
  unsigned char& nOctet = pSS->pages[u / 4];
  const unsigned nDecalage = 2 * (u % 4);
  if (((nOctet >> nDecalage) & 3) != 3)
    nOctet = static_cast<unsigned char>(nOctet + (1u << nDecalage));
}

// What IncPageCount does to each page from nPremiere to nDerniere (0 <= nPremiere <=
// nDerniere < MAX_PAGE), 32 counters a word: a run of pages met in order is counted once,
// at its end. Inline and without a call, for the reader's walk.
inline void IncPageRun(SiegeStruct* pSS, int nPremiere, int nDerniere) {
  if constexpr (std::endian::native != std::endian::little) {
    for (int n = nPremiere; n <= nDerniere; ++n) IncPageCount(pSS, n);
    return;
  }
  constexpr std::uint64_t BAS = 0x5555555555555555u;  // the low bit of every counter
  for (int nMot = nPremiere / 32; nMot <= nDerniere / 32; ++nMot) {
    // The word of pages 32 nMot to 32 nMot + 31, cut short at the end of the counters.
    const std::size_t nOctet = static_cast<std::size_t>(nMot) * 8;
    std::uint64_t x = 0;
    if (nOctet + 8 <= TAILLE_PAGES) [[likely]]
      std::memcpy(&x, pSS->pages + nOctet, 8);
    else
      for (std::size_t i = nOctet; i < TAILLE_PAGES; ++i)
        x |= std::uint64_t{pSS->pages[i]} << (8 * (i - nOctet));
    // The bits of the counters of the run in this word.
    const int nDe = std::max(nPremiere, 32 * nMot) - 32 * nMot;
    const int nA = std::min(nDerniere, 32 * nMot + 31) - 32 * nMot;
    const std::uint64_t nHaut =
        nA == 31 ? ~std::uint64_t{0} : (std::uint64_t{1} << (2 * nA + 2)) - 1;
    const std::uint64_t mRun = nHaut & ~((std::uint64_t{1} << (2 * nDe)) - 1);
    // Each counter as its low and high bit: 0 becomes 1, 1 becomes 2, 2 and 3 become 3.
    const std::uint64_t nBas = x & BAS, nHauts = (x >> 1) & BAS;
    const std::uint64_t nBasPlus = (~nBas | (nBas & nHauts)) & BAS;
    const std::uint64_t nHautsPlus = nHauts | nBas;
    x = (x & ~mRun) | ((nBasPlus | (nHautsPlus << 1)) & mRun);
    if (nOctet + 8 <= TAILLE_PAGES) [[likely]]
      std::memcpy(pSS->pages + nOctet, &x, 8);
    else
      for (std::size_t i = nOctet; i < TAILLE_PAGES; ++i)
        pSS->pages[i] = static_cast<unsigned char>(x >> (8 * (i - nOctet)));
  }
}

// Counter - 1, staying at 0; the other counters of the byte never change.
inline void DecPageCount(SiegeStruct* pSS, int n) {
  const unsigned u = static_cast<unsigned>(n);
  unsigned char& nOctet = pSS->pages[u / 4];
  const unsigned nDecalage = 2 * (u % 4);
  if (((nOctet >> nDecalage) & 3) != 0)
    nOctet = static_cast<unsigned char>(nOctet - (1u << nDecalage));
}

// A break record shows a page written in place of a missing one when its neighbours are two
// apart, the later one higher, both without extension, and the three lines were written in
// time order (equal times qualify). A record never completed keeps next -1 and is tested
// like any other.
inline bool IsSubstitution(const ErrStruct& e) {
  return e.next == e.prev + 2 && e.prevExt == 0 && e.nextExt == 0 && e.prevH <= e.pageH &&
         e.pageH <= e.nextH;
}

// Hands a break record that stopped waiting to OnBreak, and keeps the substitution it shows,
// if any, in its seat's pCandidat. Ends the run with exit code 3 when the list cannot grow.
void KeepBreak(CatalogueStruct& cat, SiegeStruct* pSS, const ErrStruct& e);

// The record that waits, if one does, stops waiting: a substitution it shows is kept in its
// seat's pCandidat. A page line that comes after it calls this, and so does the end of input
// for the last one. On a tape where nearly every page line breaks, nearly every record ends
// here and shows nothing: that case stays inline.
inline void CloseBreak(CatalogueStruct& cat) {
  SiegeStruct* const pSS = cat.pSiegeErr;
  if (pSS == nullptr) return;
  cat.pSiegeErr = nullptr;
  if (cat.Run.OnBreak || IsSubstitution(cat.ErrCourant)) [[unlikely]]
    KeepBreak(cat, pSS, cat.ErrCourant);
}

// Hands every seat to fSiege(int nAnnee, SiegeStruct&), year by year from ANNEE_MIN, each
// year's seats in the order the table holds them (by number once sorted): the walk of every
// report and of the analysis.
template <typename Catalogue, typename F>
void ForEachSiege(Catalogue& cat, F&& fSiege) {
  for (int i = 0; i < NB_ANNEE; ++i)
    for (auto& siege : cat.Annee[i]) fSiege(ANNEE_MIN + i, siege);
}

// The text of a fixed character field of the catalogue (the label, the identifier, a file
// text): up to its terminating zero, and never past the field's last character.
template <std::size_t N>
std::string_view FieldText(const char (&sz)[N]) {
  return {sz, ::strnlen(sz, N - 1)};
}

// Orders seats by number: -1, 0 or 1.
int fSortSiege(const SiegeStruct& a, const SiegeStruct& b);

// Puts the seats of year index nIndexAnnee in ascending order of number, the order
// fSortSiege gives, in the table itself: the order of number becomes the order in memory,
// which every writer then walks. Numbers are unique within a year and the index holds every
// seat by number, so the order is read from the index, and each seat is moved to its place
// once. The index, Courant and the seat of the waiting break record follow the seats they
// name.
void SortSieges(CatalogueStruct& cat, int nIndexAnnee);

// Makes room for one more element in a full record list. Lists grow by half, not double: on
// a tape where nearly every page line breaks, break records are most of the memory, and a
// list is then never more than a third empty. Ends the run with szMessage and exit code 3
// when the list cannot grow.
template <typename T>
void GrowRecordList(const ConsoleStruct& con, std::vector<T>* pListe, std::string_view szMessage) {
  try {
    pListe->reserve(pListe->size() + pListe->size() / 2 + 4);
  } catch (const std::bad_alloc&) {
    Fatal(con, szMessage, 3);
  }
}

// Appends one element to a record list. Ends the run with szMessage and exit code 3 when the
// list cannot grow. Returns the new element.
template <typename T>
T& AppendRecord(const ConsoleStruct& con, std::vector<T>* pListe, const T& element,
                std::string_view szMessage) {
  if (pListe->size() == pListe->capacity()) [[unlikely]]
    GrowRecordList(con, pListe, szMessage);
  pListe->push_back(element);  // there is room now: this cannot allocate
  return pListe->back();
}

}  // namespace norl
