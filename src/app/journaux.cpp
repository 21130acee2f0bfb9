// The journals of a run: opening, reading and locking the collection's own, reading those of
// its sub-folders, appending a record as each tape ends, and the compaction at the end.
#include "app/journaux.h"

#include <algorithm>
#include <cerrno>

#include "system/noms.h"

namespace norl {

namespace {

// A journal's records, the newest of each tape, into the run's: a later record of the same
// journal replaces an earlier one; across journals, the one whose audit began last wins.
void Merge(JournauxStruct* pJ, std::vector<NoteStruct>&& notes, const std::string& szPrefixe) {
  std::unordered_map<std::string, NoteStruct> dernieres;
  for (NoteStruct& note : notes) {
    note.bande.szBande.insert(0, szPrefixe);
    std::string szBande = note.bande.szBande;
    dernieres[std::move(szBande)] = std::move(note);
  }
  for (auto& [szBande, note] : dernieres) {
    const auto it = pJ->notes.find(szBande);
    if (it == pJ->notes.end())
      pJ->notes.emplace(szBande, std::move(note));
    else if (note.nTemps > it->second.nTemps)
      it->second = std::move(note);
  }
}

// A new journal in place of whatever stood at its name (nothing, or a journal not to trust).
bool MakeJournal(JournauxStruct* pJ, const DossierStruct& racine, int* pErreur) {
  const std::string szEntete = JournalHeader();
  const int fd = ReplaceHeldFile(racine, JOURNAL, szEntete, pJ->bSync, pErreur);
  if (fd < 0) return false;
  pJ->fd = fd;
  pJ->nFin = szEntete.size();
  return true;
}

// The journal held open with its lock, its bytes read: what they hold decides whether the run
// appends to it, makes a new one in its place, or leaves it alone.
void TakeJournal(JournauxStruct* pJ, const DossierStruct& racine, int fd,
                 const std::string& szOctets, int* pErreur) {
  int nErreur = 0;
  JournalLuStruct lu;
  ParseJournal(szOctets, &lu);
  switch (lu.nEtat) {
    case JOURNAL_LU:
      // A record torn off as a stopped run appended it goes before anything is appended.
      if (lu.nFin < szOctets.size() && !CutHeldFile(fd, lu.nFin, pErreur)) {
        CloseHeldFile(fd);
        return;
      }
      pJ->fd = fd;
      pJ->nFin = lu.nFin;
      pJ->nNotesFichier = lu.notes.size();
      Merge(pJ, std::move(lu.notes), "");
      // The journal's time says the file system's clock now: the reference of the records
      // this run appends.
      TouchHeldFile(fd, &nErreur);
      return;
    case JOURNAL_ETRANGER:
      pJ->ignores.push_back({pJ->szChemin, "", JOURNAL_ETRANGER, ""});
      pJ->fdVerrou = fd;
      return;
    case JOURNAL_ENDOMMAGE:
    case JOURNAL_AUTRE_VERSION:
      pJ->ignores.push_back({pJ->szChemin, "", lu.nEtat, lu.szVersion});
      MakeJournal(pJ, racine, pErreur);
      CloseHeldFile(fd);
      return;
  }
}

}  // namespace

JournauxStruct::~JournauxStruct() {
  if (fd >= 0) CloseHeldFile(fd);
  if (fdVerrou >= 0) CloseHeldFile(fdVerrou);
}

OuvertureJournalEnum OpenJournal(JournauxStruct* pJ, const DossierStruct& racine,
                                 const std::string& szChemin, bool bSync, int* pErreur) {
  pJ->szChemin = szChemin;
  pJ->bSync = bSync;
  int nErreur = 0;
  const int fd = OpenHeldFile(racine, JOURNAL, true, &nErreur);
  if (fd < 0) {
    if (nErreur == ENOENT) {
      MakeJournal(pJ, racine, pErreur);
    } else if (nErreur == ERREUR_PAS_FICHIER || nErreur == ERREUR_LIEN) {
      pJ->ignores.push_back({szChemin, "", JOURNAL_ETRANGER, ""});
    } else {
      pJ->ignores.push_back({szChemin, "", JOURNAL_LU, SystemReason(nErreur)});
    }
    return JOURNAL_PRET;
  }
  // The lock is held until the run ends, whatever the file holds: a second run over the same
  // folder stops before its first tape. A file system without locks has none to give.
  if (!LockHeldFile(fd, &nErreur) && (nErreur == EWOULDBLOCK || nErreur == EAGAIN)) {
    CloseHeldFile(fd);
    return JOURNAL_OCCUPE;
  }
  std::string szOctets;
  if (!ReadHeldFile(fd, &szOctets, &nErreur)) {
    pJ->ignores.push_back({szChemin, "", JOURNAL_LU, SystemReason(nErreur)});
    pJ->fdVerrou = fd;
    return JOURNAL_PRET;
  }
  TakeJournal(pJ, racine, fd, szOctets, pErreur);
  return JOURNAL_PRET;
}

void ReadSubJournal(JournauxStruct* pJ, const DossierStruct& dossier, const std::string& szPrefixe,
                    const std::string& szChemin) {
  int nErreur = 0;
  std::string szOctets;
  // Read as any file of the folder is, no link followed; never written, never locked: the
  // run over that folder may still be appending to it, and a record torn off is dropped.
  const int fd = OpenHeldFile(dossier, JOURNAL, false, &nErreur);
  if (fd < 0 && nErreur == ENOENT) return;
  if (fd < 0 || !ReadHeldFile(fd, &szOctets, &nErreur)) {
    if (fd >= 0) CloseHeldFile(fd);
    const bool bEtranger = nErreur == ERREUR_PAS_FICHIER || nErreur == ERREUR_LIEN;
    pJ->ignores.push_back({szChemin, szPrefixe, bEtranger ? JOURNAL_ETRANGER : JOURNAL_LU,
                           bEtranger ? "" : SystemReason(nErreur)});
    return;
  }
  CloseHeldFile(fd);
  JournalLuStruct lu;
  ParseJournal(szOctets, &lu);
  if (lu.nEtat != JOURNAL_LU) {
    pJ->ignores.push_back({szChemin, szPrefixe, lu.nEtat, lu.szVersion});
    return;
  }
  Merge(pJ, std::move(lu.notes), szPrefixe);
}

std::int64_t JournalClock(JournauxStruct* pJ) {
  EtatStruct etat;
  int nErreur = 0;
  if (pJ->fd < 0 || !StatHeldFile(pJ->fd, &etat, &nErreur)) return 0;
  return etat.nModif;
}

bool AppendToJournal(JournauxStruct* pJ, const NoteStruct& note, int* pErreur) {
  std::string szLigne;
  AppendNote(&szLigne, note);
  std::uint64_t nJusqua;
  {
    const std::lock_guard<std::mutex> verrou(pJ->mutex);
    if (pJ->fd < 0 || pJ->bEchec) return true;
    if (!WriteHeldFile(pJ->fd, pJ->nFin, szLigne, pErreur)) {
      // What went in of it goes: a later run must find whole records only.
      int nErreur = 0;
      CutHeldFile(pJ->fd, pJ->nFin, &nErreur);
      pJ->bEchec = true;
      return false;
    }
    pJ->nFin += szLigne.size();
    nJusqua = pJ->nFin;
    ++pJ->nNotesFichier;
    pJ->nouvelles[note.bande.szBande] = note;
  }
  if (!pJ->bSync) return true;
  // The records of tapes that end together share a sync: while one sync runs, the records
  // appended meanwhile wait for the next, which covers them all.
  const std::lock_guard<std::mutex> synchro(pJ->mutexSync);
  if (pJ->nSynchro >= nJusqua) return true;
  std::uint64_t nCouvert;
  {
    const std::lock_guard<std::mutex> verrou(pJ->mutex);
    nCouvert = pJ->nFin;
  }
  if (SyncHeldFile(pJ->fd, pErreur)) {
    pJ->nSynchro = nCouvert;
    return true;
  }
  const std::lock_guard<std::mutex> verrou(pJ->mutex);
  pJ->bEchec = true;
  return false;
}

bool CompactJournal(JournauxStruct* pJ, const DossierStruct& racine,
                    const std::vector<std::string>& bandes, int* pErreur) {
  if (pJ->fd < 0 || pJ->bEchec) return true;
  // The newest record of each tape: this run's, else the one the run started with.
  std::vector<const NoteStruct*> vivantes;
  for (const std::string& szBande : bandes) {
    const auto itNouvelle = pJ->nouvelles.find(szBande);
    const auto itNote = pJ->notes.find(szBande);
    if (itNouvelle != pJ->nouvelles.end())
      vivantes.push_back(&itNouvelle->second);
    else if (itNote != pJ->notes.end())
      vivantes.push_back(&itNote->second);
  }
  if (pJ->nNotesFichier - std::min(pJ->nNotesFichier, vivantes.size()) <= vivantes.size())
    return true;
  std::string szOctets = JournalHeader();
  for (const NoteStruct* pNote : vivantes) AppendNote(&szOctets, *pNote);
  const int fd = ReplaceHeldFile(racine, JOURNAL, szOctets, pJ->bSync, pErreur);
  if (fd < 0) return false;
  CloseHeldFile(pJ->fd);
  pJ->fd = fd;
  pJ->nFin = szOctets.size();
  pJ->nNotesFichier = vivantes.size();
  return true;
}

}  // namespace norl
