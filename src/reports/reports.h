// Reports: the opening and closing steps shared by all writers, which never replace a file
// without asking nor leave a piece of one, and the three writers. Each writer returns 1 when
// its report was written in full and took its name, 0 when the user declined or the system
// failed it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "files/doswrite.h"

namespace norl {

// Starts writing szFileName into *pW. When the name exists, asks on the console whether to
// replace it, one key: o or O replaces, n or N (or the end of input) declines, any other key
// asks again. False when declined, or when the report's temporary file cannot be created
// (said on standard error, and the run is marked as failed).
[[nodiscard]] bool OpenReport(CatalogueStruct& cat, const std::string& szFileName,
                              DosWriterStruct* pW);

// Finishes the report OpenReport started: it takes its name only now. 1 when it did; 0 when
// a write or any step of the replacement failed (said on standard error, the run is marked
// as failed, and whatever stood at the name stays).
[[nodiscard]] int CloseReport(CatalogueStruct& cat, DosWriterStruct* pW);

// BASE.lst, the seat listing. Once its file is open, it completes the catalogue
// (AnalyseSieges): each year's seats are sorted by number and every seat is analysed, unless
// that was done already.
[[nodiscard]] int PrintOutput(CatalogueStruct& cat, const std::string& szFileName);

// BASE.ver, the control sheet: one row per seat, in the order the catalogue holds them (by
// number, once analysed).
[[nodiscard]] int PrintControle(CatalogueStruct& cat, const std::string& szFileName);

// BASE.csv, the listing's rows as semicolon-separated lines, from the analysed catalogue.
[[nodiscard]] int PrintCSV(CatalogueStruct& cat, const std::string& szFileName);

// BASE.html, the page map: the tape, a summary and every seat with its pages drawn as a strip
// beside the listing's rows in text, in one UTF-8 page for a browser. When the seats are not
// analysed yet (the listing was not written), it sorts and analyses them itself, before it
// opens its file.
// The page names the tape by cat.Run.szNomBande, or when that is empty by szFileName less
// its .html; it gives the norl that wrote it and the run's start, cat.Run.szDebut.
[[nodiscard]] int PrintHTML(CatalogueStruct& cat, const std::string& szFileName);

// ---- Counts of an analysed tape, and the summary of a collection ----------------------

// What the seats of an analysed tape show, counted seat by seat as the page map counts them.
struct ResumeStruct {
  long nSieges = 0;           // seats read, those without any page included
  long nManquantes = 0;       // seats with a Manquantes cell
  long nPagesManquantes = 0;  // the pages of all Manquantes cells (a cell 31 à 34 counts 4)
  long nAnomalies = 0;        // seats with an anomaly record, page 0 included
  long nSubstitutions = 0;    // seats with a substitution the reports show
  long nARevoir = 0;          // seats with any of these three: the seats to look at again
};
ResumeStruct ReadResume(const CatalogueStruct& cat);

// What became of a tape's reports, in the summary's words: every report written (or standing
// as the audit writes it), one or more kept as they stood, one or more failed, one or more
// kept while their listings changed since they were written, or none written, the tape
// having no seat (in a collection). Their precedence, from the least to the most urgent:
// aucun, ecrits, gardes, perimes, erreur.
enum RapportsEnum {
  RAPPORTS_ECRITS,
  RAPPORTS_GARDES,
  RAPPORTS_ERREUR,
  RAPPORTS_PERIMES,
  RAPPORTS_AUCUN,
};
constexpr RapportsEnum RAPPORTS_DERNIER = RAPPORTS_AUCUN;
// The more urgent of a and b.
constexpr RapportsEnum MostUrgent(RapportsEnum a, RapportsEnum b) {
  constexpr int RANG[] = {1, 2, 4, 3, 0};  // by RapportsEnum
  return RANG[a] >= RANG[b] ? a : b;
}

// The state of a tape in a collection, from the most to the least urgent.
enum EtatBandeEnum { BANDE_ERREUR, BANDE_VIDE, BANDE_A_REVOIR, BANDE_COMPLETE };

// One tape of a collection, as the summary shows it.
struct BandeResumeStruct {
  std::string szBande;  // its base name relative to the collection's folder, '/' between parts
  char Bande[16] = {};  // label, identifier, size and listings read, as the catalogue has them
  char BandeID[16] = {};
  std::int32_t Taille = 0;
  int NbSession = 0;
  ResumeStruct resume;
  long nAvertissements = 0;  // warnings its listings gave
  RapportsEnum nRapports = RAPPORTS_ECRITS;
  bool bEchec = false;  // the system failed a listing or a report
};

// Takes what the summary shows of a tape from its analysed catalogue.
void ReadBandeResume(const CatalogueStruct& cat, BandeResumeStruct* pBande);

// A failure first, then a tape without seats, then one with seats to look at again.
EtatBandeEnum EtatOf(const BandeResumeStruct& bande);

// The collection's summaries, in its folder.
constexpr std::string_view RESUME_CSV = "norl-collection.csv";
constexpr std::string_view RESUME_HTML = "norl-collection.html";
constexpr std::string_view RESUME_JSON = "norl-collection.jsonl";

// The kinds of summary, each told by its first line: the CSV's header after its byte order
// mark; the page's first line; a JSON object whose first key is "bande", or no line at all,
// as a collection without tapes leaves the JSON summary.
enum ResumeGenreEnum { GENRE_CSV, GENRE_HTML, GENRE_JSON };

// What stands at a summary's name.
enum ResumeVuEnum {
  RESUME_LIBRE,      // it may take the summary without asking: nothing stands there, or a
                     // regular file whose first line is that of a summary of this kind, which
                     // a collection wrote
  RESUME_ETRANGER,   // anything else, which is the user's and stays
  RESUME_ILLISIBLE,  // a file that cannot be read to tell (*pErreur says why)
};
ResumeVuEnum CheckSummary(const DossierStruct& dossier, std::string_view szNom,
                          ResumeGenreEnum nGenre, int* pErreur);

// The summary for spreadsheets: UTF-8 with a byte order mark, a header line, then one row per
// tape in the order given, fields separated by ';' and quoted where they must be, CR LF line
// ends. Written as a report is, with cat's console and its answer.
[[nodiscard]] int PrintCollectionCSV(CatalogueStruct& cat, const std::string& szFileName,
                                     const std::vector<BandeResumeStruct>& bandes);

// The summary for scripts, JSON Lines: one object a tape, on a line of its own, in the order
// given, whose keys are the CSV summary's columns in their order, its texts strings (names
// as in the CSV summary) and its counts numbers. UTF-8 without a byte order mark, line feeds.
// Written as a report is, with cat's console and its answer.
[[nodiscard]] int PrintCollectionJSON(CatalogueStruct& cat, const std::string& szFileName,
                                      const std::vector<BandeResumeStruct>& bandes);

// The summary as one page for a browser: the collection's totals and a row per tape, linked
// to the tape's page map (szBande.html, beside the summary), with a filter to the tapes that
// need work or failed. szDossier is the folder as the user named it.
[[nodiscard]] int PrintCollectionHTML(CatalogueStruct& cat, const std::string& szFileName,
                                      std::string_view szDossier,
                                      const std::vector<BandeResumeStruct>& bandes);

}  // namespace norl
