// The decisions a collection's journal serves. A tape is skipped only when norl can be sure
// that auditing it again would give the same reports: the same listings (the same names, the
// next one still absent, each with the size, times and inode its record holds), every report
// as the record left it, the same options. A change of times or inode alone, or a time too
// close to the record's own to tell (git's racy rule, with the 2 s stamps of FAT and SMB), is
// decided by the file's bytes.
#include "app/verdict.h"

#include <algorithm>

#include "files/dosread.h"

namespace norl {

namespace {

// A time stamp within this of the record's own time may hide a change made right after the
// file was read, under the same stamp.
constexpr std::int64_t INTERVALLE_DOUTEUX = 2'000'000'000;  // ns

std::string NameOf(std::string_view szBase, std::string_view szSuite) {
  std::string sz(szBase);
  sz.push_back('.');
  sz.append(szSuite);
  return sz;
}

// What stands at szNom now; nothing when it cannot be known.
EtatStruct StateOf(const DossierStruct& dossier, const std::string& szNom) {
  EtatStruct etat;
  int nErreur = 0;
  if (!StatIn(dossier, szNom, &etat, &nErreur)) etat = EtatStruct{};
  return etat;
}

// True when the file at szNom, now as etat says, holds the bytes whose fingerprint is
// vu.nEmpreinte; *pVu is then the file as it is now. Only a regular file of the same size is
// read.
bool SameBytes(const DossierStruct& dossier, const std::string& szNom, const EtatStruct& etat,
               FichierVuStruct* pVu) {
  if (etat.nNature != NATURE_FICHIER || pVu->etat.nNature != NATURE_FICHIER ||
      etat.nTaille != pVu->etat.nTaille)
    return false;
  FichierVuStruct lu;
  int nErreur = 0;
  if (!FingerprintFile(dossier, szNom, &lu.etat, &lu.nEmpreinte, &nErreur) ||
      lu.nEmpreinte != pVu->nEmpreinte || lu.etat.nTaille != pVu->etat.nTaille)
    return false;
  *pVu = lu;
  return true;
}

SuiviStruct::RapportSuiviStruct& EntryOf(SuiviStruct* pSuivi, std::string_view szExt) {
  for (SuiviStruct::RapportSuiviStruct& r : pSuivi->rapports)
    if (r.szExt == szExt) return r;
  SuiviStruct::RapportSuiviStruct r;
  r.szExt = szExt;
  pSuivi->rapports.push_back(std::move(r));
  return pSuivi->rapports.back();
}

const RapportNoteStruct* RecordOf(const SuiviStruct& suivi, std::string_view szExt) {
  if (!suivi.bNote) return nullptr;
  for (const RapportNoteStruct& r : suivi.note.rapports)
    if (r.szExt == szExt) return &r;
  return nullptr;
}

// The listings against the record: true when they are the record's. *pReecrire tells that
// one was read to be sure, the record then taking its state now.
bool CheckListings(SuiviStruct* pSuivi, const DossierStruct& dossier, std::string_view szBase,
                   bool* pReecrire) {
  NoteStruct& note = pSuivi->note;
  for (std::size_t k = 0; k < note.listings.size(); ++k) {
    const int nSession = static_cast<int>(k + 1);
    const std::string szNom = NameOf(szBase, std::to_string(nSession));
    const EtatStruct etat = StateOf(dossier, szNom);
    FichierVuStruct& vu = note.listings[k];
    if (etat.nNature == NATURE_AUCUNE) {
      pSuivi->raison = {RAISON_RETIRE, nSession, ""};
      return false;
    }
    const bool bDouteux = vu.etat.nModif >= note.nTemps - INTERVALLE_DOUTEUX;
    if (etat.SameAs(vu.etat) && !bDouteux) continue;
    if (etat.nNature == NATURE_FICHIER && etat.nTaille == vu.etat.nTaille) pSuivi->bHache = true;
    if (!SameBytes(dossier, szNom, etat, &vu)) {
      pSuivi->raison = {RAISON_CHANGE, nSession, ""};
      return false;
    }
    *pReecrire = true;
  }
  const int nSuivante = static_cast<int>(note.listings.size() + 1);
  if (StateOf(dossier, NameOf(szBase, std::to_string(nSuivante))).nNature != NATURE_AUCUNE) {
    pSuivi->raison = {RAISON_AJOUTE, nSuivante, ""};
    return false;
  }
  return true;
}

// The reports against the record: true when each stands as it left it.
bool CheckReports(SuiviStruct* pSuivi, const DossierStruct& dossier, std::string_view szBase,
                  bool* pReecrire) {
  for (RapportNoteStruct& r : pSuivi->note.rapports) {
    const std::string szNom = NameOf(szBase, r.szExt);
    const EtatStruct etat = StateOf(dossier, szNom);
    if (etat.nNature == NATURE_AUCUNE) {
      pSuivi->raison = {RAISON_ABSENT, 0, r.szExt};
      return false;
    }
    if (etat.SameAs(r.fichier.etat)) continue;
    if (!SameBytes(dossier, szNom, etat, &r.fichier)) {
      pSuivi->raison = {RAISON_RAPPORT_CHANGE, 0, r.szExt};
      return false;
    }
    *pReecrire = true;
  }
  return true;
}

// ChooseReport for a report the tape's record knows, noted in *pR: the file now at szNom,
// in the state etat, is the one the record saw, or somebody's since.
ChoixRapportEnum ChooseRecorded(SuiviStruct* pSuivi, SuiviStruct::RapportSuiviStruct* pR,
                                const RapportNoteStruct& note, const DossierStruct& dossier,
                                const std::string& szNom, const EtatStruct& etat) {
  // Stale: it was made from listings that are not the tape's now.
  const bool bPerime = IsStale(note.nEtat) || !pSuivi->bListingsInchanges;
  FichierVuStruct vu = note.fichier;
  if (!etat.SameAs(vu.etat) && !SameBytes(dossier, szNom, etat, &vu)) {
    // Edited or replaced since the record: somebody's, whatever it holds.
    pR->nEtat = bPerime ? RAPPORT_AUTRE_PERIME : RAPPORT_AUTRE;
    return CHOIX_GARDER;
  }
  pR->fichier = {etat, vu.nEmpreinte};
  pR->bConnu = true;
  if (!IsNorlsOwn(note.nEtat)) {
    pR->nEtat = bPerime ? RAPPORT_AUTRE_PERIME : RAPPORT_AUTRE;
    return CHOIX_GARDER;
  }
  if (bPerime) {
    pR->nEtat = RAPPORT_NORL_PERIME;
    // Replaced only when its bytes are still those norl wrote: an edit is never lost.
    FichierVuStruct lu = note.fichier;
    lu.etat = etat;
    if (!pSuivi->consigne.bMettreAJour || !SameBytes(dossier, szNom, etat, &lu))
      return CHOIX_GARDER;
    pR->bGarde = false;
    return CHOIX_REMPLACER;
  }
  // norl's own, from these very listings: what the audit writes, as long as the options
  // that shape the reports are the same.
  pR->nEtat = RAPPORT_NORL;
  pR->bActuel = pSuivi->note.bHtml == pSuivi->consigne.bHtml;
  return CHOIX_GARDER;
}

}  // namespace

std::vector<std::string_view> ReportExtensions(bool bHtml) {
  if (bHtml) return {"lst", "ver", "csv", "html"};
  return {"lst", "ver", "csv"};
}

void JudgeTape(SuiviStruct* pSuivi, const NoteStruct* pNote, RaisonEnum nSansNote,
               const DossierStruct& dossier, std::string_view szBase, std::int64_t nMaintenant) {
  pSuivi->bNote = pNote != nullptr;
  if (pNote != nullptr) pSuivi->note = *pNote;
  if (pSuivi->consigne.bRemplacer) {
    pSuivi->raison = {RAISON_REMPLACER, 0, ""};
    return;
  }
  if (pNote == nullptr) {
    pSuivi->raison = {nSansNote, 0, ""};
    return;
  }
  bool bReecrire = false;
  pSuivi->bListingsInchanges = CheckListings(pSuivi, dossier, szBase, &bReecrire);
  if (!pSuivi->bListingsInchanges || !CheckReports(pSuivi, dossier, szBase, &bReecrire)) return;
  if (pSuivi->note.bHtml != pSuivi->consigne.bHtml) {
    pSuivi->raison = {RAISON_OPTIONS, 0, ""};
    return;
  }
  // A stale report norl wrote is what --update writes again.
  for (const RapportNoteStruct& r : pSuivi->note.rapports) {
    if (pSuivi->consigne.bMettreAJour && r.nEtat == RAPPORT_NORL_PERIME) {
      pSuivi->raison = {RAISON_PERIME, 0, r.szExt};
      return;
    }
  }
  pSuivi->raison = {RAISON_AUCUNE, 0, ""};
  pSuivi->bReecrire = bReecrire;
  if (bReecrire) pSuivi->note.nTemps = nMaintenant;
}

ChoixRapportEnum ChooseReport(SuiviStruct* pSuivi, const DossierStruct& dossier,
                              std::string_view szBase, std::string_view szExt,
                              const std::vector<FichierVuStruct>& lus) {
  SuiviStruct::RapportSuiviStruct& r = EntryOf(pSuivi, szExt);
  if (pSuivi->consigne.bRemplacer) return CHOIX_REMPLACER;
  const std::string szNom = NameOf(szBase, szExt);
  const EtatStruct etat = StateOf(dossier, szNom);
  r.bGarde = true;
  if (const RapportNoteStruct* pNote = RecordOf(*pSuivi, szExt))
    return ChooseRecorded(pSuivi, &r, *pNote, dossier, szNom, etat);
  // Nothing says where it comes from. Older than a listing, it is stale, as make would say;
  // otherwise it is norl's own only if it holds what the audit writes.
  const bool bPlusVieux = std::any_of(lus.begin(), lus.end(), [&](const FichierVuStruct& f) {
    return f.etat.nModif > etat.nModif;
  });
  if (bPlusVieux) {
    r.nEtat = RAPPORT_AUTRE_PERIME;
    return CHOIX_GARDER;
  }
  r.nEtat = RAPPORT_AUTRE;
  return CHOIX_COMPARER;
}

void NoteReport(SuiviStruct* pSuivi, const DossierStruct& dossier, std::string_view szBase,
                std::string_view szExt, const IssueStruct& issue) {
  SuiviStruct::RapportSuiviStruct& r = EntryOf(pSuivi, szExt);
  switch (issue.nIssue) {
    case ISSUE_ECRIT:
    case ISSUE_IDENTIQUE:
      r.nEtat = RAPPORT_NORL;
      r.fichier = issue.fichier;
      r.bConnu = r.bActuel = true;
      r.bGarde = issue.nIssue == ISSUE_IDENTIQUE;
      return;
    case ISSUE_GARDE:
      r.bGarde = true;
      if (!r.bConnu) {
        // Kept, and never read to decide: what it is now goes into the record.
        const std::string szNom = NameOf(szBase, szExt);
        int nErreur = 0;
        if (!FingerprintFile(dossier, szNom, &r.fichier.etat, &r.fichier.nEmpreinte, &nErreur)) {
          r.fichier.etat = StateOf(dossier, szNom);
          r.fichier.nEmpreinte = 0;
        }
        r.bConnu = true;
      }
      return;
    case ISSUE_ECHEC:
      return;
  }
}

RapportsEnum ReportsWord(const SuiviStruct& suivi, bool bEchec) {
  if (bEchec) return RAPPORTS_ERREUR;
  RapportsEnum n = RAPPORTS_ECRITS;
  for (const SuiviStruct::RapportSuiviStruct& r : suivi.rapports)
    if (r.bGarde && !r.bActuel)
      n = MostUrgent(n, IsStale(r.nEtat) ? RAPPORTS_PERIMES : RAPPORTS_GARDES);
  return n;
}

NoteStruct MakeNote(const SuiviStruct& suivi, const BandeResumeStruct& bande,
                    const std::vector<FichierVuStruct>& lus, std::int64_t nTemps) {
  NoteStruct note;
  note.bande = bande;
  note.bHtml = suivi.consigne.bHtml;
  note.nTemps = nTemps;
  note.listings = lus;
  for (const SuiviStruct::RapportSuiviStruct& r : suivi.rapports)
    note.rapports.push_back({r.szExt, r.nEtat, r.fichier});
  return note;
}

BandeResumeStruct SkippedRow(const SuiviStruct& suivi, const std::string& szBande) {
  BandeResumeStruct b = suivi.note.bande;
  b.szBande = szBande;
  b.bEchec = false;
  const bool bPerime = std::any_of(suivi.note.rapports.begin(), suivi.note.rapports.end(),
                                   [](const RapportNoteStruct& r) { return IsStale(r.nEtat); });
  if (b.nRapports != RAPPORTS_AUCUN) b.nRapports = bPerime ? RAPPORTS_PERIMES : RAPPORTS_GARDES;
  return b;
}

RaisonEnum ReasonWithoutNote(const JournauxStruct& journaux, const std::string& szBande) {
  const JournalIgnoreStruct* pPlusProche = nullptr;
  for (const JournalIgnoreStruct& i : journaux.ignores)
    if (szBande.starts_with(i.szPrefixe) &&
        (pPlusProche == nullptr || i.szPrefixe.size() >= pPlusProche->szPrefixe.size()))
      pPlusProche = &i;
  if (pPlusProche == nullptr) return RAISON_NOUVELLE;
  return pPlusProche->nEtat == JOURNAL_AUTRE_VERSION ? RAISON_VERSION : RAISON_JOURNAL_IGNORE;
}

}  // namespace norl
