// What a collection decides of each tape from its journal record: to skip it, because
// auditing it again would give the very reports and row it gave; or to audit it, and why;
// then, while it is audited, what to do with each report that stands, and the record its
// audit leaves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/journal.h"
#include "app/journaux.h"
#include "catalogue/catalogue.h"
#include "system/dossier.h"

namespace norl {

// Why a tape is audited.
enum RaisonEnum {
  RAISON_AUCUNE,          // it is not: skipped
  RAISON_NOUVELLE,        // no journal has it
  RAISON_AJOUTE,          // B.N was added
  RAISON_RETIRE,          // B.N was removed
  RAISON_CHANGE,          // B.N changed
  RAISON_ABSENT,          // the report B.EXT is not there
  RAISON_RAPPORT_CHANGE,  // the report B.EXT changed
  RAISON_PERIME,          // --update: the report B.EXT, norl's own, is older than its listings
  RAISON_OPTIONS,         // its record was made with other options
  RAISON_VERSION,         // its journal was written by another version
  RAISON_JOURNAL_IGNORE,  // its journal could not be trusted
  RAISON_REMPLACER,       // --replace audits every tape
};

struct RaisonStruct {
  RaisonEnum n = RAISON_AUCUNE;
  int nSession = 0;   // the listing B.N, for RAISON_AJOUTE, RAISON_RETIRE, RAISON_CHANGE
  std::string szExt;  // the report, for RAISON_ABSENT, RAISON_RAPPORT_CHANGE
};

// The options of the run that decide.
struct ConsigneStruct {
  bool bRemplacer = false;    // --replace: every report of every tape is written
  bool bMettreAJour = false;  // --update: stale reports norl wrote are written again
  bool bHtml = false;
};

// One tape's way through the run: what was decided before it was read, then what became of
// each of its reports.
struct SuiviStruct {
  ConsigneStruct consigne;
  RaisonStruct raison;
  bool bNote = false;  // a journal has the tape: note is its newest record
  NoteStruct note;
  bool bHache = false;     // a listing's bytes were read to decide
  bool bReecrire = false;  // skipped, and its record is written again with its files as they
                           // are now, their times or inodes having changed, not their bytes
  bool bListingsInchanges = false;  // the tape's listings are those of its record

  // Each report as the audit leaves it, in the order of the steps.
  struct RapportSuiviStruct {
    std::string szExt;
    EtatRapportEnum nEtat = RAPPORT_NORL;
    FichierVuStruct fichier;
    bool bConnu = false;   // fichier is known already (from the record or a comparison)
    bool bActuel = false;  // kept, and it holds what the audit would write
    bool bGarde = false;   // kept as it stood
  };
  std::vector<RapportSuiviStruct> rapports;
};

// The extensions of the tape's reports with these options, in the order of their steps.
std::vector<std::string_view> ReportExtensions(bool bHtml);

// Why a tape that no journal has a record of is audited: a journal of its folders could not
// be trusted (the deepest one speaks for it), or it is new.
RaisonEnum ReasonWithoutNote(const JournauxStruct& journaux, const std::string& szBande);

// Decides whether the tape szBase of the folder is skipped, from its record (pNote, or
// nullptr, with nSansNote the reason then). Reads listings and reports whose times or inode
// changed, or whose time is too close to the record's to tell, to compare their bytes.
void JudgeTape(SuiviStruct* pSuivi, const NoteStruct* pNote, RaisonEnum nSansNote,
               const DossierStruct& dossier, std::string_view szBase, std::int64_t nMaintenant);

// What the audit does with the report szBase.szExt, which stands at its name: replace it,
// keep it, or keep it and compare it with what the audit writes. lus are the listings read.
ChoixRapportEnum ChooseReport(SuiviStruct* pSuivi, const DossierStruct& dossier,
                              std::string_view szBase, std::string_view szExt,
                              const std::vector<FichierVuStruct>& lus);

// What became of the report step szExt.
void NoteReport(SuiviStruct* pSuivi, const DossierStruct& dossier, std::string_view szBase,
                std::string_view szExt, const IssueStruct& issue);

// What became of the tape's reports, in the summary's word: erreur when one failed (bEchec),
// perimes when a kept report is older than its listings, gardes when one is kept that is
// not what the audit would write, ecrits otherwise.
RapportsEnum ReportsWord(const SuiviStruct& suivi, bool bEchec);

// The record an audited tape leaves: its listings as read, its reports as they stand.
NoteStruct MakeNote(const SuiviStruct& suivi, const BandeResumeStruct& bande,
                    const std::vector<FichierVuStruct>& lus, std::int64_t nTemps);

// The row of a skipped tape: its record's, its reports kept as they stand.
BandeResumeStruct SkippedRow(const SuiviStruct& suivi, const std::string& szBande);

}  // namespace norl
