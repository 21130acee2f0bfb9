// The tapes of a collection audited by a pool of threads, each exactly as a run of its own
// would audit it, and the console written in the order of the tapes' names whatever order
// they finish in.
//
// Each tape has a catalogue of its own and a console that answers every question itself and
// hands every message to the tape's holder. Only the main thread writes to the console: it
// waits for the tapes in order and writes each one's messages and line once it is done,
// while later ones go on. Held messages past what memory keeps wait in one scratch file.
#include "app/atelier.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/journal.h"
#include "app/parcours.h"
#include "app/verdict.h"
#include "files/doswrite.h"
#include "reports/reports.h"
#include "system/dossier.h"
#include "system/noms.h"
#include "system/travaux.h"
#include "text/cp437.h"

namespace norl {

namespace {

constexpr auto MSG_LIGNE_BANDE =
    Message(GENRE_BILAN, "%s : %s, %d sièges, %d à revoir, rapports %s\n"_fmt);
constexpr auto MSG_LIGNE_BANDE_SANS_RAPPORT =
    Message(GENRE_BILAN, "%s : %s, %d sièges, %d à revoir, aucun rapport\n"_fmt);
// A tape's Attention as the collection holds it: the seat and the quoted line, closed on the
// same line (the first two values of the single run's).
constexpr auto MSG_CITATION_TENUE = Message(GENRE_CITATION, "Attention : %d : <%s>\n"_fmt);
// What became of a tape's reports, by RapportsEnum.
constexpr auto MOT_ECRITS = "écrits"_cp437;
constexpr auto MOT_GARDES = "gardés"_cp437;
constexpr auto MOT_EN_ERREUR = "en erreur"_cp437;
constexpr auto MOT_PERIMES = "périmés"_cp437;
constexpr std::string_view MOTS_RAPPORTS[] = {MOT_ECRITS.view(), MOT_GARDES.view(),
                                              MOT_EN_ERREUR.view(), MOT_PERIMES.view()};
constexpr auto STATUT = "Bandes : %d / %d, %d à revoir"_fmt;

// Held messages: what one tape keeps in memory, what all tapes keep in memory together, and
// the pieces in which the rest goes to the scratch file.
constexpr std::size_t TENU_PAR_BANDE = std::size_t{1} << 20;
constexpr std::size_t TENU_EN_TOUT = std::size_t{8} << 20;
constexpr std::size_t MORCEAU = std::size_t{64} << 10;

constexpr auto INTERVALLE_STATUT = std::chrono::milliseconds(100);  // ten a second at most

// ---- Held messages -----------------------------------------------------------------------

// A piece of the scratch file.
struct PieceStruct {
  std::uint64_t nDebut;
  std::size_t n;
};

// The scratch file of the run, shared by the tapes, created at its first piece. When none can
// be made or written, the messages stay in memory: nothing is lost.
struct DeversoirStruct {
  std::mutex mutex;
  int fd = -1;
  bool bEchec = false;
  std::uint64_t nTaille = 0;
  std::atomic<std::size_t> nEnMemoire{0};  // bytes all tapes hold in memory

  ~DeversoirStruct() {
    if (fd >= 0) CloseScratch(fd);
  }

  // Appends sz as a new piece; false when it cannot.
  bool Write(std::string_view sz, PieceStruct* pPiece) {
    const std::lock_guard<std::mutex> verrou(mutex);
    int nErreur = 0;
    if (fd < 0 && !bEchec) {
      fd = CreateScratchFd(&nErreur);
      bEchec = fd < 0;
    }
    if (bEchec) return false;
    if (!WriteScratch(fd, nTaille, sz.data(), sz.size(), &nErreur)) {
      bEchec = true;
      return false;
    }
    *pPiece = {nTaille, sz.size()};
    nTaille += sz.size();
    return true;
  }

  // Reads n bytes from nDebut into p; false when it cannot.
  bool Read(std::uint64_t nDebut, char* p, std::size_t n) {
    const std::lock_guard<std::mutex> verrou(mutex);
    int nErreur = 0;
    return ReadScratch(fd, nDebut, p, n, &nErreur);
  }
};

// The messages of one tape until its turn: first in memory, then in pieces of the scratch
// file, then what has not gone there yet. They are written out in that order, which is the
// order they came in.
struct MessagesStruct {
  std::string szMemoire;
  std::vector<PieceStruct> pieces;
  std::string szTampon;
  bool bDeverse = false;  // the memory of this tape, or of all tapes, is full

  void Add(DeversoirStruct* pDev, std::string_view sz) {
    if (!bDeverse && szMemoire.size() + sz.size() <= TENU_PAR_BANDE) {
      // The bytes are counted first, and given back when they do not fit.
      if (pDev->nEnMemoire.fetch_add(sz.size()) + sz.size() <= TENU_EN_TOUT) {
        szMemoire.append(sz);
        return;
      }
      pDev->nEnMemoire.fetch_sub(sz.size());
    }
    bDeverse = true;
    szTampon.append(sz);
    if (szTampon.size() >= MORCEAU) Spill(pDev);
  }

  void Spill(DeversoirStruct* pDev) {
    PieceStruct piece;
    if (szTampon.empty() || !pDev->Write(szTampon, &piece)) return;
    pieces.push_back(piece);
    szTampon.clear();
  }

  // Writes every message to pFlux, and forgets them.
  void WriteTo(DeversoirStruct* pDev, std::FILE* pFlux) {
    std::fwrite(szMemoire.data(), 1, szMemoire.size(), pFlux);
    std::unique_ptr<char[]> pLu;
    for (const PieceStruct& piece : pieces) {
      if (!pLu) pLu = std::make_unique<char[]>(MORCEAU);
      for (std::size_t nFait = 0; nFait < piece.n;) {
        const std::size_t n = std::min(MORCEAU, piece.n - nFait);
        if (!pDev->Read(piece.nDebut + nFait, pLu.get(), n)) break;
        std::fwrite(pLu.get(), 1, n, pFlux);
        nFait += n;
      }
    }
    std::fwrite(szTampon.data(), 1, szTampon.size(), pFlux);
    std::fflush(pFlux);
    Forget(pDev);
  }

  // Forgets every message, memory and all: a string that is assigned an empty one keeps its
  // own. What went to the scratch file stays there, unread.
  void Forget(DeversoirStruct* pDev) {
    pDev->nEnMemoire.fetch_sub(szMemoire.size());
    std::string().swap(szMemoire);
    std::string().swap(szTampon);
    std::vector<PieceStruct>().swap(pieces);
    bDeverse = false;
  }
};

// ---- The tapes ---------------------------------------------------------------------------

// One tape of the run: what its audit leaves, and whether it is done.
struct TacheStruct {
  BandeResumeStruct resume;
  MessagesStruct messages;
  RaisonStruct raison;         // why it was audited; RAISON_AUCUNE when it was skipped
  bool bHache = false;         // its listings were read to decide
  bool bEchecJournal = false;  // its record could not be appended
  bool bFinie = false;         // under the pool's mutex
  bool bAReprendre = false;    // under the pool's mutex: its audit ran out of memory beside
                               // others, and is to be done again alone
};

// What the threads share.
struct PoolStruct {
  const RunOptionsStruct* pModele;  // the console, the reading and the syncing of the run
  const OptionsLotStruct* pOptions;
  const DossierStruct* pRacine;  // the collection's folder, which every tape's is opened from
  JournauxStruct* pJournaux;
  std::vector<TacheStruct> taches;
  DeversoirStruct deversoir;
  std::mutex mutex;
  std::condition_variable fini;     // a tape is done, or to be done again
  std::condition_variable reprise;  // the tapes may start again
  // Under mutex: the next tape to start; the tapes done; the audits under way, and started
  // since the run began; whether no audit may start, while one runs alone.
  std::size_t nProchaine = 0;
  std::size_t nFinies = 0;
  std::size_t nActifs = 0;
  std::size_t nDebuts = 0;
  bool bPause = false;
  // Under mutex: the most audits under way at once. It comes down each time one runs out of
  // memory beside others, to one less than were under way then: memory that held that many
  // will not hold them later, and each audit given up is done again alone.
  std::size_t nPermis = 0;
};

// The message a tape's audit gives, as the collection holds it. A failure of the system
// names its file and stays as it is. A warning about a listing's lines is counted, and is one
// line of its own behind the listing's name: the line an Attention quotes is closed on the
// same line. Progress and report steps go nowhere: the collection writes one line a tape.
void HoldMessage(PoolStruct* pPool, TacheStruct* pTache, const std::string& szPrefixe,
                 const MessageStruct& m) {
  if (!OnStandardError(m.genre)) return;
  if (m.genre != GENRE_AVERTISSEMENT && m.genre != GENRE_CITATION) {
    pTache->messages.Add(&pPool->deversoir, m.szTexte);
    return;
  }
  ++pTache->resume.nAvertissements;
  std::string szLigne = szPrefixe;
  if (m.genre == GENRE_CITATION)
    szLigne +=
        ShownFormat(pPool->pModele->Console, m.genre, MSG_CITATION_TENUE.format.view(), m.pValeurs);
  else
    szLigne.append(m.szTexte);
  pTache->messages.Add(&pPool->deversoir, szLigne);
}

// Appends the tape's record; a failure is said among its messages, once for the run.
void AppendRecord(PoolStruct* pPool, TacheStruct* pTache, const NoteStruct& note,
                  const ConsoleStruct& con) {
  int nErreur = 0;
  if (AppendToJournal(pPool->pJournaux, note, &nErreur)) return;
  Say<MSG_ECRITURE>(con, ArgStruct::Name(pPool->pJournaux->szChemin),
                    ArgStruct::Name(SystemReason(nErreur)));
  pTache->bEchecJournal = true;
}

// The options of a tape's run: the command line's answer to every question, its messages
// held in its place (*pPrefixe, the listing being read, before each warning), no link followed.
RunOptionsStruct TapeOptions(PoolStruct* pPool, TacheStruct* pTache, const std::string* pPrefixe) {
  RunOptionsStruct options = *pPool->pModele;
  options.Console.nReponse =
      pPool->pOptions->bRemplacer ? ConsoleStruct::REPONSE_OUI : ConsoleStruct::REPONSE_NON;
  options.Console.OnMessage = [pPool, pTache, pPrefixe](const MessageStruct& m) {
    HoldMessage(pPool, pTache, *pPrefixe, m);
  };
  // A collection follows no link to a listing: a link there may lead to a file that is not
  // the tape's, whose text would reach reports others can read.
  options.Lecture.bSuivreLiens = false;
  options.Lecture.bEmpreinte = pPool->pJournaux->fd >= 0;
  options.szNomBande = pTache->resume.szBande;  // its page map's name for it
  return options;
}

// Where a tape's audit stands: its folder, its base name there, what its record will say.
struct TapeStruct {
  const DossierStruct& dossier;
  std::string_view szBase;
  std::int64_t nTemps;  // the file system's clock before anything of the tape was looked at
  SuiviStruct suivi;
};

// Reads the tape's listings and writes its reports as `norl PATH/B` would, each report step
// answered by the command line and the journal; then the counts of the summary, from the
// analysed seats. Once its reports took their names and their folder was synced, its record
// is appended: a tape that failed is audited again next time.
void ReadAndReport(PoolStruct* pPool, TacheStruct* pTache, RunOptionsStruct* pOptions,
                   TapeStruct* pBande, std::string* pPrefixe) {
  const ConsoleStruct& con = pPool->pModele->Console;
  const std::string& szBande = pTache->resume.szBande;
  CatalogueStruct cat(*pOptions);
  cat.pDossier = &pBande->dossier;
  pOptions->ChooseReport = [&](std::string_view szFeuille) {
    return ChooseReport(&pBande->suivi, pBande->dossier, pBande->szBase,
                        szFeuille.substr(pBande->szBase.size() + 1), cat.Lus);
  };
  ReadSessions(cat, JoinPath(pPool->pOptions->szDossier, szBande), [&](const std::string& szNom) {
    *pPrefixe = ShownName(con, con.pErr, szNom) + ": ";
  });
  // No seat: no report, and whatever stands at their names stays, not counted. A collection
  // walked over files that are not listings (man pages named B.1, a licence) leaves nothing
  // beside them. Otherwise, whatever the answers were, the report steps leave the seats
  // analysed: the counts are those of the analysed seats.
  const bool bSieges = std::any_of(std::begin(cat.Annee), std::end(cat.Annee),
                                   [](const std::vector<SiegeStruct>& a) { return !a.empty(); });
  RapportsStruct rapports;
  if (bSieges)
    rapports =
        WriteReports(cat, JoinPath(pPool->pOptions->szDossier, szBande), pPool->pOptions->bHtml,
                     [&](std::string_view szExt, const IssueStruct& issue) {
                       NoteReport(&pBande->suivi, pBande->dossier, pBande->szBase, szExt, issue);
                     });
  ReadBandeResume(cat, &pTache->resume);
  pTache->resume.nRapports =
      bSieges ? ReportsWord(pBande->suivi, rapports.nEchecs > 0) : RAPPORTS_AUCUN;
  pTache->resume.bEchec = cat.bEchec;
  if (!cat.bEchec && pPool->pJournaux->fd >= 0)
    AppendRecord(pPool, pTache, MakeNote(pBande->suivi, pTache->resume, cat.Lus, pBande->nTemps),
                 pOptions->Console);
}

// Audits one tape in its folder. A tape that its journal shows unchanged is skipped: its row
// is its record's.
void AuditInFolder(PoolStruct* pPool, TacheStruct* pTache, RunOptionsStruct* pOptions,
                   TapeStruct* pBande, std::string* pPrefixe) {
  const OptionsLotStruct& opt = *pPool->pOptions;
  JournauxStruct& journaux = *pPool->pJournaux;
  const std::string& szBande = pTache->resume.szBande;
  SuiviStruct& suivi = pBande->suivi;
  suivi.consigne = {opt.bRemplacer, opt.bMettreAJour, opt.bHtml};
  const auto itNote = journaux.notes.find(szBande);
  JudgeTape(&suivi, itNote == journaux.notes.end() ? nullptr : &itNote->second,
            ReasonWithoutNote(journaux, szBande), pBande->dossier, pBande->szBase, pBande->nTemps);
  pTache->raison = suivi.raison;
  pTache->bHache = suivi.bHache;
  if (suivi.raison.n != RAISON_AUCUNE)
    return ReadAndReport(pPool, pTache, pOptions, pBande, pPrefixe);
  pTache->resume = SkippedRow(suivi, szBande);
  if (suivi.bReecrire) AppendRecord(pPool, pTache, suivi.note, pOptions->Console);
}

// Audits one tape as `norl PATH/B` would, in the tape's folder: opened from the collection's
// a part at a time, it is where every file of the tape is read and written, and it is held
// until the tape is done.
void AuditTape(PoolStruct* pPool, TacheStruct* pTache) {
  std::string szPrefixe;  // the listing's name, as standard error shows it, and ": "
  RunOptionsStruct options = TapeOptions(pPool, pTache, &szPrefixe);
  const std::string& szBande = pTache->resume.szBande;
  const std::size_t nSlash = szBande.find_last_of('/');
  const std::string szRelatif =
      nSlash == std::string::npos ? std::string() : szBande.substr(0, nSlash);
  DossierStruct ouvert;
  const DossierStruct& dossier = FolderBelow(*pPool->pRacine, szRelatif, &ouvert);
  if (dossier.nErreur == 0) {
    // The file system's clock before anything of the tape is looked at: its record's reference.
    TapeStruct bande{dossier,
                     std::string_view(szBande).substr(szRelatif.empty() ? 0 : nSlash + 1),
                     JournalClock(pPool->pJournaux),
                     {}};
    AuditInFolder(pPool, pTache, &options, &bande, &szPrefixe);
  } else {
    // Swapped for a link, or gone, since the walk: nothing of the tape is read or written.
    Say<MSG_LECTURE>(options.Console,
                     ArgStruct::Name(ShownPath(pPool->pOptions->szDossier, szRelatif)),
                     ArgStruct::Name(SystemReason(dossier.nErreur)));
    pTache->resume.nRapports = RAPPORTS_ERREUR;
    pTache->resume.bEchec = true;
  }
  pTache->messages.Spill(&pPool->deversoir);
}

// One audit of a tape by a worker: whether another audit ran beside it at any moment, and
// the reports it put in place.
struct EssaiStruct {
  PoolStruct* pPool = nullptr;
  std::string szFichier;     // the tape's base name, which its reports' names extend
  std::size_t nDebut = 0;    // the pool's count of audits started, this one included
  bool bAccompagne = false;  // another was under way when it started
  RapportsEnPlaceStruct rapports;
};

// Exhausted memory in an audit that shared memory with another: the tape is done again once it
// can run alone. An audit that had memory to itself, or one done again, ends the run.
bool MayAuditAgain(void* p) {
  const EssaiStruct* const pEssai = static_cast<const EssaiStruct*>(p);
  PoolStruct* const pPool = pEssai->pPool;
  const std::lock_guard<std::mutex> verrou(pPool->mutex);
  return pEssai->bAccompagne || pPool->nDebuts != pEssai->nDebut || pPool->nActifs > 1;
}

// The next tape for a worker, once no audit runs alone and fewer than the most allowed are
// under way; nullptr when none is left.
TacheStruct* TakeNextTape(PoolStruct* pPool, EssaiStruct* pEssai) {
  std::unique_lock<std::mutex> verrou(pPool->mutex);
  const auto Fin = [&] { return pPool->nProchaine >= pPool->taches.size(); };
  pPool->reprise.wait(verrou,
                      [&] { return Fin() || (!pPool->bPause && pPool->nActifs < pPool->nPermis); });
  if (Fin()) return nullptr;
  TacheStruct* const pTache = &pPool->taches[pPool->nProchaine++];
  pEssai->bAccompagne = pPool->nActifs > 0;
  pEssai->nDebut = ++pPool->nDebuts;
  ++pPool->nActifs;
  return pTache;
}

// An audit given up leaves nothing: its messages are forgotten, its counts cleared, and the
// reports it put in place where nothing stood are taken back (without --replace, those are
// all it wrote; with it, the audit done again replaces them).
void ForgetAudit(PoolStruct* pPool, TacheStruct* pTache, const EssaiStruct& essai) {
  pTache->messages.Forget(&pPool->deversoir);
  BandeResumeStruct vierge;
  vierge.szBande = std::move(pTache->resume.szBande);
  pTache->resume = std::move(vierge);
  if (pPool->pOptions->bRemplacer) return;
  const std::string& szBande = pTache->resume.szBande;
  const std::size_t nSlash = szBande.find_last_of('/');
  DossierStruct ouvert;
  TakeBackReports(
      FolderBelow(*pPool->pRacine, nSlash == std::string::npos ? "" : szBande.substr(0, nSlash),
                  &ouvert),
      essai.rapports);
}

void RunWorker(PoolStruct* pPool) {
  const ConsoleStruct& con = pPool->pModele->Console;
  EssaiStruct essai;
  essai.pPool = pPool;
  for (;;) {
    TacheStruct* const pTache = TakeNextTape(pPool, &essai);
    if (pTache == nullptr) return;
    bool bAbandon = false;
    try {
      // The tape's reports are named in its folder by its base name.
      const std::string& szBande = pTache->resume.szBande;
      essai.szFichier = szBande.substr(szBande.find_last_of('/') + 1);
      essai.rapports = RapportsEnPlaceStruct();
      essai.rapports.szFichier = essai.szFichier;
      SetMemoryRetry(MayAuditAgain, &essai);
      WatchReportsInPlace(NoteTapeReport, &essai.rapports);
      AuditTape(pPool, pTache);
    } catch (const AbandonStruct&) {
      bAbandon = true;
    } catch (const std::bad_alloc&) {
      // The record lists have messages of their own; this is any other allocation.
      SetMemoryRetry(nullptr, nullptr);
      if (!MayAuditAgain(&essai)) Fatal(con, MSG_MEMOIRE.view(), 3);
      bAbandon = true;
    }
    SetMemoryRetry(nullptr, nullptr);
    WatchReportsInPlace(nullptr, nullptr);
    if (bAbandon) ForgetAudit(pPool, pTache, essai);
    {
      const std::lock_guard<std::mutex> verrou(pPool->mutex);
      if (bAbandon)
        pPool->nPermis = std::max<std::size_t>(1, std::min(pPool->nPermis, pPool->nActifs) - 1);
      --pPool->nActifs;
      (bAbandon ? pTache->bAReprendre : pTache->bFinie) = true;
      if (!bAbandon) ++pPool->nFinies;
    }
    pPool->fini.notify_all();
    pPool->reprise.notify_all();
  }
}

void RunWorkerThread(void* p) { RunWorker(static_cast<PoolStruct*>(p)); }

// The progress line, on a terminal only, at most ten times a second.
struct StatutStruct {
  const ConsoleStruct& con;
  std::size_t nBandes;
  std::chrono::steady_clock::time_point tDernier =
      std::chrono::steady_clock::now() - INTERVALLE_STATUT;
  bool bAffiche = false;
  long nARevoir = 0;  // the tapes written so far that need work

  // Shows the line, once a tenth of a second has gone since it was last drawn: right after a
  // tape's line then, so that the line is not blank while tapes come.
  void Show(std::size_t nFinies) {
    const auto t = std::chrono::steady_clock::now();
    if (!con.bErrTerminal || t - tDernier < INTERVALLE_STATUT) return;
    std::string sz;
    AppendFormat<STATUT>(&sz, static_cast<long>(nFinies), static_cast<long>(nBandes), nARevoir);
    ShowStatusLine(con, ShownText(con, sz));
    tDernier = t;
    bAffiche = true;
  }
  // Before anything else is written to the console.
  void Erase() {
    if (bAffiche) EraseStatusLine();
    bAffiche = false;
  }
};

// Writes a finished tape's messages and line.
void WriteTape(const ConsoleStruct& con, PoolStruct* pPool, TacheStruct* pTache) {
  pTache->messages.WriteTo(&pPool->deversoir, con.pErr);
  const BandeResumeStruct& b = pTache->resume;
  const ArgStruct bande = ArgStruct::Name(b.szBande), id = ArgStruct::Text(FieldText(b.BandeID));
  if (b.nRapports == RAPPORTS_AUCUN)
    Say<MSG_LIGNE_BANDE_SANS_RAPPORT>(con, bande, id, b.resume.nSieges, b.resume.nARevoir);
  else
    Say<MSG_LIGNE_BANDE>(con, bande, id, b.resume.nSieges, b.resume.nARevoir,
                         ArgStruct::Text(MOTS_RAPPORTS[b.nRapports]));
}

// Starts the workers of the pool: as many as asked, or as the processors, but no more than
// tapes. A thread that cannot be started leaves fewer: the tapes only take longer.
std::size_t StartWorkers(PoolStruct* pPool, std::vector<FilStruct>* pFils) {
  const std::size_t nBandes = pPool->taches.size();
  const int nTravaux = pPool->pOptions->nTravaux;
  pFils->resize(std::min<std::size_t>(nTravaux > 0 ? nTravaux : CountProcessors(), nBandes));
  PrepareCollection();
  pPool->nPermis = std::max<std::size_t>(pFils->size(), 1);
  std::size_t nFils = 0;
  while (nFils < pFils->size() && StartThread(&(*pFils)[nFils], RunWorkerThread, pPool)) ++nFils;
  return nFils;
}

// Waits until the tape is done, the progress line kept up meanwhile. A tape to be done again
// alone is: once no other audit starts and those under way have ended, in this thread, where
// exhausted memory ends the run. Returns the tapes done by then.
std::size_t AwaitTape(PoolStruct* pPool, TacheStruct* pTache, StatutStruct* pStatut) {
  std::unique_lock<std::mutex> verrou(pPool->mutex);
  const auto Attendre = [&](const auto& fFini) {
    while (!fFini()) {
      const std::size_t nFinies = pPool->nFinies;
      verrou.unlock();
      pStatut->Show(nFinies);
      verrou.lock();
      pPool->fini.wait_for(verrou, INTERVALLE_STATUT, fFini);
    }
  };
  Attendre([&] { return pTache->bFinie || pTache->bAReprendre; });
  if (pTache->bAReprendre) {
    pPool->bPause = true;
    Attendre([&] { return pPool->nActifs == 0; });
    verrou.unlock();
    AuditTape(pPool, pTache);
    verrou.lock();
    pTache->bAReprendre = false;
    pTache->bFinie = true;
    ++pPool->nFinies;
    pPool->bPause = false;
    pPool->reprise.notify_all();
  }
  return pPool->nFinies;
}

}  // namespace

bool NeedsWork(const BandeResumeStruct& b) {
  const EtatBandeEnum nEtat = EtatOf(b);
  return nEtat == BANDE_A_REVOIR || (nEtat == BANDE_COMPLETE && b.nRapports == RAPPORTS_PERIMES);
}

std::vector<BandeResumeStruct> AuditTapes(const RunOptionsStruct& modele,
                                          const OptionsLotStruct& opt, const DossierStruct& racine,
                                          JournauxStruct* pJournaux,
                                          const std::vector<std::string>& bandes, bool* pEchec,
                                          long* pHaches) {
  const ConsoleStruct& con = modele.Console;
  PoolStruct pool;
  pool.pModele = &modele;
  pool.pOptions = &opt;
  pool.pRacine = &racine;
  pool.pJournaux = pJournaux;
  pool.taches.resize(bandes.size());
  for (std::size_t k = 0; k < bandes.size(); ++k) pool.taches[k].resume.szBande = bandes[k];
  std::vector<FilStruct> fils;
  const std::size_t nFils = StartWorkers(&pool, &fils);
  // Without any thread, this one audits them all, then writes them.
  if (nFils == 0) RunWorker(&pool);
  StatutStruct statut{con, bandes.size()};
  try {
    for (TacheStruct& tache : pool.taches) {
      const std::size_t nFinies = AwaitTape(&pool, &tache, &statut);
      statut.Erase();
      WriteTape(con, &pool, &tache);
      statut.nARevoir += NeedsWork(tache.resume) ? 1 : 0;
      statut.Show(nFinies);
    }
    statut.Erase();
  } catch (const std::bad_alloc&) {
    // Here, while the threads run: the run ends at once, rather than through the end of
    // threads nobody waited for.
    Fatal(con, MSG_MEMOIRE.view(), 3);
  }
  for (std::size_t i = 0; i < nFils; ++i) JoinThread(&fils[i]);
  std::vector<BandeResumeStruct> resumes;
  resumes.reserve(pool.taches.size());
  for (TacheStruct& tache : pool.taches) {
    *pEchec = *pEchec || tache.bEchecJournal;
    *pHaches += tache.bHache ? 1 : 0;
    resumes.push_back(std::move(tache.resume));
  }
  return resumes;
}

}  // namespace norl
