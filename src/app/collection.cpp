// A collection of tapes: the command line, the walk of the folder, the tapes audited by a
// pool of threads, each exactly as a run of its own would audit it, and the console and the
// summaries in the order of the tapes' names whatever order they finish in.
//
// Each tape has a catalogue of its own and a console that answers every question itself and
// hands every message to the tape's holder. Only the main thread writes to the console: it
// waits for the tapes in order and writes each one's messages and line once it is done,
// while later ones go on. Held messages past what memory keeps wait in one scratch file.
#include "app/collection.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/journal.h"
#include "app/journaux.h"
#include "app/verdict.h"
#include "platform/collection.h"
#include "platform/cp437.h"
#include "platform/dossier.h"
#include "platform/doswrite.h"
#include "platform/files.h"
#include "reports/reports.h"

namespace norl {

namespace {

// A usage error: what is wrong (the argument, or it with the system's reason for a folder
// that is not there or is no folder), then the syntax.
constexpr auto MSG_ARGUMENT_REFUSE = Message(GENRE_SYNTAXE, "Paramètres incorrects : %s\n"_fmt);
constexpr auto MSG_DOSSIER_REFUSE = Message(GENRE_SYNTAXE, "Paramètres incorrects : %s : %s\n"_fmt);
constexpr auto MSG_SANS_DOSSIER = Message(GENRE_SYNTAXE, "Paramètres incorrects.\n"_fmt);
constexpr auto MSG_SYNTAXE = Message(
    GENRE_SYNTAXE,
    "Syntaxe : norl --all [--replace | --update] [--html] [--json] [-n] [-j N] dossier\n\n"_fmt);
// The journal: another run holds it, or a journal that is not trusted (the second value is
// one of the words below, or the system's reason).
constexpr auto MSG_JOURNAL_OCCUPE =
    Message(GENRE_ECHEC, "Le journal [%s] est utilisé par une autre exécution\n"_fmt);
constexpr auto MSG_JOURNAL_IGNORE =
    Message(GENRE_AVIS, "Attention : journal [%s] ignoré : %s\n"_fmt);
constexpr auto MSG_JOURNAL_VERSION =
    Message(GENRE_AVIS, "Attention : journal [%s] ignoré : écrit par norl %s\n"_fmt);
constexpr auto MOT_ENDOMMAGE = "endommagé"_cp437;
constexpr auto MOT_ETRANGER = "n'est pas un journal de norl"_cp437;
constexpr auto MSG_PAS_RESUME =
    Message(GENRE_ECHEC, "Le fichier [%s] n'est pas un résumé de norl\n"_fmt);
constexpr auto MSG_AUCUNE = Message(GENRE_AVIS, "Aucune bande dans [%s]\n"_fmt);
constexpr auto MSG_LIGNE_BANDE =
    Message(GENRE_BILAN, "%s : %s, %d sièges, %d à revoir, rapports %s\n"_fmt);
constexpr auto MSG_LIGNE_BANDE_SANS_RAPPORT =
    Message(GENRE_BILAN, "%s : %s, %d sièges, %d à revoir, aucun rapport\n"_fmt);
// The closing line: the tapes in each state, those whose bytes were read to decide, then
// where the summary is, or that it is not written.
constexpr auto MSG_COLLECTION =
    Message(GENRE_BILAN,
            "Collection : %d bandes, %d complètes, %d à revoir, %d sans siège, %d en erreur, "
            "%d vérifiées ; "_fmt);
constexpr auto MSG_RESUME = Message(GENRE_BILAN, "résumé [%s]\n"_fmt);
constexpr auto MSG_SANS_RESUME = Message(GENRE_BILAN, "résumé non écrit\n"_fmt);
// A dry run's line for each tape: why it would be audited, or that it would be skipped.
constexpr auto MSG_AUDIT_NOUVELLE = Message(GENRE_BILAN, "%s : à auditer (nouvelle)\n"_fmt);
constexpr auto MSG_AUDIT_AJOUTE = Message(GENRE_BILAN, "%s : à auditer (%s.%d ajouté)\n"_fmt);
constexpr auto MSG_AUDIT_RETIRE = Message(GENRE_BILAN, "%s : à auditer (%s.%d retiré)\n"_fmt);
constexpr auto MSG_AUDIT_CHANGE = Message(GENRE_BILAN, "%s : à auditer (%s.%d changé)\n"_fmt);
constexpr auto MSG_AUDIT_ABSENT = Message(GENRE_BILAN, "%s : à auditer (%s.%s absent)\n"_fmt);
constexpr auto MSG_AUDIT_RAPPORT_CHANGE =
    Message(GENRE_BILAN, "%s : à auditer (%s.%s changé)\n"_fmt);
constexpr auto MSG_AUDIT_PERIME = Message(GENRE_BILAN, "%s : à auditer (%s.%s périmé)\n"_fmt);
constexpr auto MSG_AUDIT_OPTIONS = Message(GENRE_BILAN, "%s : à auditer (options)\n"_fmt);
constexpr auto MSG_AUDIT_VERSION = Message(GENRE_BILAN, "%s : à auditer (version)\n"_fmt);
constexpr auto MSG_AUDIT_JOURNAL = Message(GENRE_BILAN, "%s : à auditer (journal ignoré)\n"_fmt);
constexpr auto MSG_AUDIT_REMPLACER = Message(GENRE_BILAN, "%s : à auditer (--replace)\n"_fmt);
// A tape's Attention as the collection holds it: the seat and the quoted line, closed on the
// same line (the first two values of the single run's).
constexpr auto MSG_CITATION_TENUE = Message(GENRE_CITATION, "Attention : %d : <%s>\n"_fmt);
constexpr auto MSG_INCHANGEE = Message(GENRE_BILAN, "%s : inchangée\n"_fmt);
// What became of a tape's reports, by RapportsEnum.
constexpr auto MOT_ECRITS = "écrits"_cp437;
constexpr auto MOT_GARDES = "gardés"_cp437;
constexpr auto MOT_EN_ERREUR = "en erreur"_cp437;
constexpr auto MOT_PERIMES = "périmés"_cp437;
constexpr std::string_view MOTS_RAPPORTS[] = {MOT_ECRITS.view(), MOT_GARDES.view(),
                                              MOT_EN_ERREUR.view(), MOT_PERIMES.view()};
constexpr auto STATUT = "Bandes : %d / %d, %d à revoir"_fmt;

constexpr std::string_view OPTION_REMPLACER = "--replace";
constexpr std::string_view OPTION_MISE_A_JOUR = "--update";
constexpr std::string_view OPTION_SIMULATION = "--dry-run";
constexpr std::string_view OPTION_SIMULATION_COURTE = "-n";
constexpr std::string_view OPTION_JSON = "--json";
constexpr std::string_view OPTION_TRAVAUX = "-j";

// Held messages: what one tape keeps in memory, what all tapes keep in memory together, and
// the pieces in which the rest goes to the scratch file.
constexpr std::size_t TENU_PAR_BANDE = std::size_t{1} << 20;
constexpr std::size_t TENU_EN_TOUT = std::size_t{8} << 20;
constexpr std::size_t MORCEAU = std::size_t{64} << 10;

constexpr auto INTERVALLE_STATUT = std::chrono::milliseconds(100);  // ten a second at most

struct OptionsStruct {
  std::string szDossier;
  bool bRemplacer = false;
  bool bMettreAJour = false;
  bool bSimulation = false;  // --dry-run: what the run would do, with nothing written
  bool bHtml = false;
  bool bJson = false;
  int nTravaux = 0;  // 0: as many as the processors
};

// ---- The command line ------------------------------------------------------------------

// A usage error names the argument at fault, if there is one.
bool Refuse(const ConsoleStruct& con, std::string_view szArg) {
  Say<MSG_ARGUMENT_REFUSE>(con, ArgStruct::Name(szArg));
  Say<MSG_SYNTAXE>(con);
  return false;
}

// A whole number of tapes at once: decimal digits only, 1 to TRAVAUX_MAX.
bool ReadTravaux(std::string_view sz, int* pN) {
  if (sz.empty() || sz.size() > 9) return false;
  int n = 0;
  for (const char c : sz) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > TRAVAUX_MAX) return false;
  *pN = n;
  return true;
}

// The arguments after --all, each in any place: the options, and the folder once. Anything
// else, and a folder that is not one, is a usage error, said here.
bool ReadOptions(const ConsoleStruct& con, int argc, const char* const* argv, OptionsStruct* p) {
  bool bDossier = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view szArg = argv[i];
    if (szArg == OPTION_REMPLACER || szArg == OPTION_MISE_A_JOUR) {
      // Replacing every report and only the stale ones are two ways of one answer: the
      // second one given is the mistake.
      bool& bCelle = szArg == OPTION_REMPLACER ? p->bRemplacer : p->bMettreAJour;
      const bool bAutre = szArg == OPTION_REMPLACER ? p->bMettreAJour : p->bRemplacer;
      if (bAutre) return Refuse(con, szArg);
      bCelle = true;
    } else if (szArg == OPTION_HTML) {
      p->bHtml = true;
    } else if (szArg == OPTION_SIMULATION || szArg == OPTION_SIMULATION_COURTE) {
      p->bSimulation = true;
    } else if (szArg == OPTION_JSON) {
      p->bJson = true;
    } else if (szArg == OPTION_TRAVAUX) {
      if (i + 1 == argc) return Refuse(con, szArg);
      if (!ReadTravaux(argv[++i], &p->nTravaux)) return Refuse(con, argv[i]);
    } else if (bDossier || szArg.starts_with('-')) {
      // A folder whose name starts with a dash is given as ./-name.
      return Refuse(con, szArg);
    } else {
      p->szDossier = szArg;
      bDossier = true;
    }
  }
  if (!bDossier) {
    Say<MSG_SANS_DOSSIER>(con);
    Say<MSG_SYNTAXE>(con);
    return false;
  }
  return true;
}

// ---- The walk ----------------------------------------------------------------------------

// A path below the folder as the user named it: norl PATH/B would be given the same.
std::string JoinPath(std::string_view szDossier, std::string_view szRelatif) {
  std::string sz(szDossier);
  if (!sz.empty() && DIR_SEPARATEURS.find(sz.back()) == std::string_view::npos) sz.push_back('/');
  sz.append(szRelatif);
  return sz;
}

// The folder szRelatif below the collection's, as messages show it.
std::string ShownPath(const OptionsStruct& opt, const std::string& szRelatif) {
  return szRelatif.empty() ? opt.szDossier : JoinPath(opt.szDossier, szRelatif);
}

// Every tape below racine, the folder szDossier, as paths relative to it with '/' between
// parts, in the order of their bytes. Each folder is opened from racine a part at a time,
// links never followed, and held only while its entries are read. A folder that cannot be
// read is said, and the walk goes on; *pEchec tells. The journal a run over a sub-folder left
// there is read into *pJournaux as the walk meets it.
std::vector<std::string> FindTapes(const ConsoleStruct& con, const OptionsStruct& opt,
                                   const DossierStruct& racine, JournauxStruct* pJournaux,
                                   bool* pEchec) {
  std::vector<std::string> bandes;
  // Folders still to read, relative to szDossier, the next one last; "" is szDossier itself.
  std::vector<std::string> aLire{""};
  std::vector<EntreeStruct> entrees;
  while (!aLire.empty()) {
    const std::string szRelatif = std::move(aLire.back());
    aLire.pop_back();
    entrees.clear();
    int nErreur = 0;
    DossierStruct ouvert;
    const DossierStruct& dossier = FolderBelow(racine, szRelatif, &ouvert);
    if (!ListFolder(dossier, &entrees, &nErreur)) {
      Say<MSG_LECTURE>(con, ArgStruct::Name(ShownPath(opt, szRelatif)),
                       ArgStruct::Name(SystemReason(nErreur)));
      *pEchec = true;
    }
    // Folders are read in the order of their names, so the messages of a walk come in the
    // same order every time.
    std::sort(entrees.begin(), entrees.end(),
              [](const EntreeStruct& a, const EntreeStruct& b) { return a.szNom > b.szNom; });
    for (const EntreeStruct& e : entrees) {
      const std::string szNom = szRelatif.empty() ? e.szNom : szRelatif + "/" + e.szNom;
      if (e.nNature == NATURE_DOSSIER)
        aLire.push_back(szNom);
      else if (e.nNature == NATURE_FICHIER && IsTapeName(e.szNom))
        bandes.push_back(szNom.substr(0, szNom.size() - 2));
      else if (!szRelatif.empty() && e.szNom == JOURNAL)
        ReadSubJournal(pJournaux, dossier, szRelatif + "/", JoinPath(opt.szDossier, szNom));
    }
  }
  // std::string compares its bytes as unsigned.
  std::sort(bandes.begin(), bandes.end());
  return bandes;
}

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
  const OptionsStruct* pOptions;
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

// Why a tape no journal has is audited: a journal of its folders could not be trusted, or it
// is new.
RaisonEnum ReasonWithoutNote(const JournauxStruct& journaux, const std::string& szBande) {
  // The journal of the deepest folder the tape lies in speaks for it.
  const JournalIgnoreStruct* pPlusProche = nullptr;
  for (const JournalIgnoreStruct& i : journaux.ignores)
    if (szBande.starts_with(i.szPrefixe) &&
        (pPlusProche == nullptr || i.szPrefixe.size() >= pPlusProche->szPrefixe.size()))
      pPlusProche = &i;
  if (pPlusProche == nullptr) return RAISON_NOUVELLE;
  return pPlusProche->nEtat == JOURNAL_AUTRE_VERSION ? RAISON_VERSION : RAISON_JOURNAL_IGNORE;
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

// Audits one tape as `norl PATH/B` would: its listings, then its report steps, each answered
// by the command line and the journal; then the counts of the summary, from the analysed
// seats. A tape that its journal shows unchanged is skipped: its row is its record's.
void AuditTape(PoolStruct* pPool, TacheStruct* pTache) {
  const OptionsStruct& opt = *pPool->pOptions;
  JournauxStruct& journaux = *pPool->pJournaux;
  RunOptionsStruct options = *pPool->pModele;
  options.Console.nReponse =
      opt.bRemplacer ? ConsoleStruct::REPONSE_OUI : ConsoleStruct::REPONSE_NON;
  std::string szPrefixe;  // the listing's name, as standard error shows it, and ": "
  const ConsoleStruct& con = pPool->pModele->Console;
  // Progress text goes nowhere: the collection writes one line a tape.
  options.Console.OnMessage = [&](const MessageStruct& m) {
    HoldMessage(pPool, pTache, szPrefixe, m);
  };
  // A collection follows no link to a listing: a link there may lead to a file that is not
  // the tape's, whose text would reach reports others can read.
  options.Lecture.bSuivreLiens = false;
  options.Lecture.bEmpreinte = journaux.fd >= 0;
  options.szNomBande = pTache->resume.szBande;  // its page map's name for it
  CatalogueStruct cat(options);
  const std::string& szBande = pTache->resume.szBande;
  const std::string szFichier = JoinPath(opt.szDossier, szBande);
  // The tape's folder, opened from the collection's a part at a time, is where every file of
  // the tape is read and written; it is held until the tape is done.
  const std::size_t nSlash = szBande.find_last_of('/');
  const std::string szRelatif =
      nSlash == std::string::npos ? std::string() : szBande.substr(0, nSlash);
  const std::string_view szBase =
      std::string_view(szBande).substr(szRelatif.empty() ? 0 : nSlash + 1);
  DossierStruct ouvert;
  const DossierStruct& dossier = FolderBelow(*pPool->pRacine, szRelatif, &ouvert);
  if (dossier.nErreur != 0) {
    // Swapped for a link, or gone, since the walk: nothing of the tape is read or written.
    Say<MSG_LECTURE>(options.Console, ArgStruct::Name(ShownPath(opt, szRelatif)),
                     ArgStruct::Name(SystemReason(dossier.nErreur)));
    pTache->resume.nRapports = RAPPORTS_ERREUR;
    pTache->resume.bEchec = true;
    pTache->messages.Spill(&pPool->deversoir);
    return;
  }
  // The file system's clock before anything of the tape is looked at: its record's reference.
  const std::int64_t nTemps = JournalClock(&journaux);
  SuiviStruct suivi;
  suivi.consigne = {opt.bRemplacer, opt.bMettreAJour, opt.bHtml};
  const auto itNote = journaux.notes.find(szBande);
  JudgeTape(&suivi, itNote == journaux.notes.end() ? nullptr : &itNote->second,
            ReasonWithoutNote(journaux, szBande), dossier, szBase, nTemps);
  pTache->raison = suivi.raison;
  pTache->bHache = suivi.bHache;
  if (suivi.raison.n == RAISON_AUCUNE) {
    pTache->resume = SkippedRow(suivi, szBande);
    if (suivi.bReecrire) AppendRecord(pPool, pTache, suivi.note, options.Console);
    pTache->messages.Spill(&pPool->deversoir);
    return;
  }
  cat.pDossier = &dossier;
  options.ChooseReport = [&](std::string_view szFeuille) {
    return ChooseReport(&suivi, dossier, szBase, szFeuille.substr(szBase.size() + 1), cat.Lus);
  };
  ReadSessions(cat, szFichier, [&](const std::string& szNom) {
    szPrefixe = ShownName(con, con.pErr, szNom) + ": ";
  });
  if (std::all_of(std::begin(cat.Annee), std::end(cat.Annee),
                  [](const std::vector<SiegeStruct>& a) { return a.empty(); })) {
    // No seat: no report, and whatever stands at their names stays, not counted. A collection
    // walked over files that are not listings (man pages named B.1, a licence) leaves
    // nothing beside them.
    ReadBandeResume(cat, &pTache->resume);
    pTache->resume.nRapports = RAPPORTS_AUCUN;
    pTache->resume.bEchec = cat.bEchec;
    if (!cat.bEchec && journaux.fd >= 0)
      AppendRecord(pPool, pTache, MakeNote(suivi, pTache->resume, cat.Lus, nTemps),
                   options.Console);
    pTache->messages.Spill(&pPool->deversoir);
    return;
  }
  // Whatever the answers were, the report steps leave the seats analysed: the counts are
  // those of the analysed seats.
  const RapportsStruct rapports = WriteReports(
      cat, szFichier, opt.bHtml, [&](std::string_view szExt, const IssueStruct& issue) {
        NoteReport(&suivi, dossier, szBase, szExt, issue);
      });
  ReadBandeResume(cat, &pTache->resume);
  pTache->resume.nRapports = ReportsWord(suivi, rapports.nEchecs > 0);
  pTache->resume.bEchec = cat.bEchec;
  // Once its reports took their names and their folder was synced: a tape that failed is
  // audited again next time.
  if (!cat.bEchec && journaux.fd >= 0)
    AppendRecord(pPool, pTache, MakeNote(suivi, pTache->resume, cat.Lus, nTemps), options.Console);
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

// True when the tape needs work: seats to look at again, or reports older than its listings.
bool NeedsWork(const BandeResumeStruct& b) {
  const EtatBandeEnum nEtat = EtatOf(b);
  return nEtat == BANDE_A_REVOIR || (nEtat == BANDE_COMPLETE && b.nRapports == RAPPORTS_PERIMES);
}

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

// Audits every tape, nTravaux at once, and writes each one's messages and line in order.
std::vector<BandeResumeStruct> AuditTapes(const RunOptionsStruct& modele, const OptionsStruct& opt,
                                          const DossierStruct& racine, JournauxStruct* pJournaux,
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
  const std::size_t nTravaux =
      std::min<std::size_t>(opt.nTravaux > 0 ? opt.nTravaux : CountProcessors(), bandes.size());
  PrepareCollection();
  pool.nPermis = std::max<std::size_t>(nTravaux, 1);
  std::vector<FilStruct> fils(nTravaux);
  std::size_t nFils = 0;
  // A thread that cannot be started leaves fewer: the tapes only take longer.
  while (nFils < nTravaux && StartThread(&fils[nFils], RunWorkerThread, &pool)) ++nFils;
  // Without any thread, this one audits them all, then writes them.
  if (nFils == 0) RunWorker(&pool);
  StatutStruct statut{con, bandes.size()};
  try {
    for (TacheStruct& tache : pool.taches) {
      std::unique_lock<std::mutex> verrou(pool.mutex);
      // Until the tape is done, or until it can be done again alone: no other audit starts,
      // and those under way end first.
      const auto Attendre = [&](const auto& fFini) {
        while (!fFini()) {
          const std::size_t nFinies = pool.nFinies;
          verrou.unlock();
          statut.Show(nFinies);
          verrou.lock();
          pool.fini.wait_for(verrou, INTERVALLE_STATUT, fFini);
        }
      };
      Attendre([&] { return tache.bFinie || tache.bAReprendre; });
      if (tache.bAReprendre) {
        pool.bPause = true;
        Attendre([&] { return pool.nActifs == 0; });
        verrou.unlock();
        // Alone now, and in this thread: exhausted memory ends the run.
        AuditTape(&pool, &tache);
        verrou.lock();
        tache.bAReprendre = false;
        tache.bFinie = true;
        ++pool.nFinies;
        pool.bPause = false;
        pool.reprise.notify_all();
      }
      const std::size_t nFinies = pool.nFinies;
      verrou.unlock();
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

// ---- The summaries -----------------------------------------------------------------------

// The summaries of a collection, in the order they are written: the CSV always, the others
// when asked for.
struct SummaryStruct {
  std::string_view szNom;
  ResumeGenreEnum nGenre;
};
constexpr SummaryStruct SUMMARIES[] = {
    {RESUME_CSV, GENRE_CSV}, {RESUME_HTML, GENRE_HTML}, {RESUME_JSON, GENRE_JSON}};

bool IsAsked(const OptionsStruct& opt, ResumeGenreEnum nGenre) {
  return nGenre == GENRE_CSV || (nGenre == GENRE_HTML ? opt.bHtml : opt.bJson);
}

// What stands at szNom in the collection's folder, the summary's name, said when it may not
// take the summary: a file of the user's, or one that cannot be read to tell.
ResumeVuEnum CheckSummaryName(const ConsoleStruct& con, const DossierStruct& racine,
                              const std::string& szChemin, std::string_view szNom,
                              ResumeGenreEnum nGenre) {
  int nErreur = 0;
  const ResumeVuEnum nVu = CheckSummary(racine, szNom, nGenre, &nErreur);
  if (nVu == RESUME_ETRANGER)
    Say<MSG_PAS_RESUME>(con, ArgStruct::Name(szChemin));
  else if (nVu == RESUME_ILLISIBLE)
    Say<MSG_LECTURE>(con, ArgStruct::Name(szChemin), ArgStruct::Name(SystemReason(nErreur)));
  return nVu;
}

// Writes the summaries, each only where the name is still the collection's; false when one
// was not written.
bool WriteSummaries(const RunOptionsStruct& modele, const OptionsStruct& opt,
                    const DossierStruct& racine, const std::vector<BandeResumeStruct>& resumes) {
  RunOptionsStruct options = modele;
  // A summary that stands is first compared with the one the run would write: the summary of
  // a collection that did not change is left as it is, not written and synced again.
  ChoixRapportEnum nChoix = CHOIX_COMPARER;
  options.ChooseReport = [&nChoix](std::string_view) { return nChoix; };
  CatalogueStruct cat(options);
  cat.pDossier = &racine;
  bool bOk = true;
  std::string szDernier;  // the last summary written, which the folder is synced through
  for (const SummaryStruct& r : SUMMARIES) {
    if (!IsAsked(opt, r.nGenre)) continue;
    const std::string szChemin = JoinPath(opt.szDossier, r.szNom);
    // The name was checked before the first tape; whatever has taken it since stays too.
    if (CheckSummaryName(options.Console, racine, szChemin, r.szNom, r.nGenre) != RESUME_LIBRE) {
      bOk = false;
      continue;
    }
    const auto Print = [&] {
      return r.nGenre == GENRE_HTML   ? PrintCollectionHTML(cat, szChemin, opt.szDossier, resumes)
             : r.nGenre == GENRE_JSON ? PrintCollectionJSON(cat, szChemin, resumes)
                                      : PrintCollectionCSV(cat, szChemin, resumes);
    };
    nChoix = CHOIX_COMPARER;
    int nOk = Print();
    if (cat.Issue.nIssue == ISSUE_IDENTIQUE) continue;
    if (cat.Issue.nIssue == ISSUE_GARDE) {
      nChoix = CHOIX_REMPLACER;
      nOk = Print();
    }
    if (nOk == 1) szDernier = r.szNom;
    bOk = bOk && nOk == 1;
  }
  int nErreur = 0;
  if (!szDernier.empty() && options.bSync && !SyncDosFolder(racine, szDernier, &nErreur)) {
    Say<MSG_ECRITURE>(options.Console, ArgStruct::Name(FolderShown(racine)),
                      ArgStruct::Name(SystemReason(nErreur)));
    bOk = false;
  }
  return bOk;
}

// The warnings of the journals the run does not trust, once each, before the first tape.
void SayIgnoredJournals(const ConsoleStruct& con, const JournauxStruct& journaux) {
  for (const JournalIgnoreStruct& i : journaux.ignores) {
    if (i.nEtat == JOURNAL_AUTRE_VERSION) {
      Say<MSG_JOURNAL_VERSION>(con, ArgStruct::Name(i.szChemin), ArgStruct::Text(i.szRaison));
      continue;
    }
    const ArgStruct raison = i.nEtat == JOURNAL_ENDOMMAGE  ? ArgStruct::Text(MOT_ENDOMMAGE.view())
                             : i.nEtat == JOURNAL_ETRANGER ? ArgStruct::Text(MOT_ETRANGER.view())
                                                           : ArgStruct::Name(i.szRaison);
    Say<MSG_JOURNAL_IGNORE>(con, ArgStruct::Name(i.szChemin), raison);
  }
}

// The tapes in each state, as the closing line counts them.
struct BilanStruct {
  long nBandes = 0, nCompletes = 0, nARevoir = 0, nVides = 0, nErreurs = 0, nHaches = 0;
};

BilanStruct CountStates(const std::vector<BandeResumeStruct>& resumes, long nHaches) {
  BilanStruct b;
  b.nBandes = static_cast<long>(resumes.size());
  b.nHaches = nHaches;
  for (const BandeResumeStruct& r : resumes) {
    const EtatBandeEnum nEtat = EtatOf(r);
    ++(nEtat == BANDE_ERREUR ? b.nErreurs
       : nEtat == BANDE_VIDE ? b.nVides
       : NeedsWork(r)        ? b.nARevoir
                             : b.nCompletes);
  }
  return b;
}

// The last line on standard output: scripts tell it by its first word.
void SayClosingLine(const ConsoleStruct& con, const BilanStruct& b, const std::string* pResume) {
  Say<MSG_COLLECTION>(con, b.nBandes, b.nCompletes, b.nARevoir, b.nVides, b.nErreurs, b.nHaches);
  if (pResume != nullptr)
    Say<MSG_RESUME>(con, ArgStruct::Name(*pResume));
  else
    Say<MSG_SANS_RESUME>(con);
}

// Opens the collection's folder as the user named it, links followed; everything below it is
// opened from it. A folder that is not there or is no folder is a usage error (exit code 1);
// one that is there and cannot be opened is the system's (4). 0 when it is open.
int OpenCollectionFolder(const ConsoleStruct& con, const OptionsStruct& opt,
                         DossierStruct* pRacine) {
  OpenFolder(pRacine, JoinPath(opt.szDossier, ""));
  const int nErreur = pRacine->nErreur;
  if (nErreur == 0) return 0;
  if (nErreur == ENOENT || nErreur == ENOTDIR) {
    Say<MSG_DOSSIER_REFUSE>(con, ArgStruct::Name(opt.szDossier),
                            ArgStruct::Name(SystemReason(nErreur)));
    Say<MSG_SYNTAXE>(con);
    return 1;
  }
  Say<MSG_LECTURE>(con, ArgStruct::Name(opt.szDossier), ArgStruct::Name(SystemReason(nErreur)));
  return 4;
}

// The exit code of a run that went through: 4 after a failure, 5 when tapes need work or
// there is none, 0 otherwise.
int ExitCodeOf(const ConsoleStruct& con, const std::vector<BandeResumeStruct>& resumes,
               bool bEchec) {
  bool bARevoir = resumes.empty();
  for (const BandeResumeStruct& b : resumes) {
    const EtatBandeEnum nEtat = EtatOf(b);
    bEchec = bEchec || nEtat == BANDE_ERREUR;
    bARevoir = bARevoir || nEtat == BANDE_A_REVOIR || nEtat == BANDE_VIDE ||
               b.nRapports == RAPPORTS_PERIMES;
  }
  if (bEchec || OutputLost(con)) return 4;
  return bARevoir ? 5 : 0;
}

// A dry run's line for a tape: what the run would do with it, and why.
void SayDecision(const ConsoleStruct& con, const std::string& szBande, const RaisonStruct& r) {
  const ArgStruct bande = ArgStruct::Name(szBande), ext = ArgStruct::Text(r.szExt);
  switch (r.n) {
    case RAISON_AUCUNE:
      return Say<MSG_INCHANGEE>(con, bande);
    case RAISON_NOUVELLE:
      return Say<MSG_AUDIT_NOUVELLE>(con, bande);
    case RAISON_AJOUTE:
      return Say<MSG_AUDIT_AJOUTE>(con, bande, bande, r.nSession);
    case RAISON_RETIRE:
      return Say<MSG_AUDIT_RETIRE>(con, bande, bande, r.nSession);
    case RAISON_CHANGE:
      return Say<MSG_AUDIT_CHANGE>(con, bande, bande, r.nSession);
    case RAISON_ABSENT:
      return Say<MSG_AUDIT_ABSENT>(con, bande, bande, ext);
    case RAISON_RAPPORT_CHANGE:
      return Say<MSG_AUDIT_RAPPORT_CHANGE>(con, bande, bande, ext);
    case RAISON_PERIME:
      return Say<MSG_AUDIT_PERIME>(con, bande, bande, ext);
    case RAISON_OPTIONS:
      return Say<MSG_AUDIT_OPTIONS>(con, bande);
    case RAISON_VERSION:
      return Say<MSG_AUDIT_VERSION>(con, bande);
    case RAISON_JOURNAL_IGNORE:
      return Say<MSG_AUDIT_JOURNAL>(con, bande);
    case RAISON_REMPLACER:
      return Say<MSG_AUDIT_REMPLACER>(con, bande);
  }
}

// --dry-run: the walk and, from the journals, what the run would do with each tape, one line
// each, then the closing line. Nothing is written: no report, no summary, no journal. A tape
// that would be skipped counts by the state its record gives, one that would be audited among
// those to look at again.
int RunDryRun(const ConsoleStruct& con, const OptionsStruct& opt, const DossierStruct& racine) {
  JournauxStruct journaux;
  bool bEchec = false;
  ReadSubJournal(&journaux, racine, "", JoinPath(opt.szDossier, JOURNAL));
  const std::vector<std::string> bandes = FindTapes(con, opt, racine, &journaux, &bEchec);
  SayIgnoredJournals(con, journaux);
  if (bandes.empty()) Say<MSG_AUCUNE>(con, ArgStruct::Name(opt.szDossier));
  BilanStruct bilan;
  bilan.nBandes = static_cast<long>(bandes.size());
  for (const std::string& szBande : bandes) {
    const std::size_t nSlash = szBande.find_last_of('/');
    const std::string szRelatif = nSlash == std::string::npos ? "" : szBande.substr(0, nSlash);
    DossierStruct ouvert;
    const DossierStruct& dossier = FolderBelow(racine, szRelatif, &ouvert);
    SuiviStruct suivi;
    suivi.consigne = {opt.bRemplacer, opt.bMettreAJour, opt.bHtml};
    const auto it = journaux.notes.find(szBande);
    JudgeTape(&suivi, it == journaux.notes.end() ? nullptr : &it->second,
              ReasonWithoutNote(journaux, szBande), dossier,
              std::string_view(szBande).substr(nSlash == std::string::npos ? 0 : nSlash + 1), 0);
    SayDecision(con, szBande, suivi.raison);
    bilan.nHaches += suivi.bHache ? 1 : 0;
    const BilanStruct un = CountStates({SkippedRow(suivi, szBande)}, 0);
    if (suivi.raison.n != RAISON_AUCUNE) {
      ++bilan.nARevoir;
      continue;
    }
    bilan.nCompletes += un.nCompletes;
    bilan.nARevoir += un.nARevoir;
    bilan.nVides += un.nVides;
    bilan.nErreurs += un.nErreurs;
  }
  SayClosingLine(con, bilan, nullptr);
  std::fflush(con.pErr);
  return bEchec || OutputLost(con) ? 4 : 0;
}

}  // namespace

bool IsTapeName(std::string_view szNom) {
  if (szNom.size() < 3 || !szNom.ends_with(".1")) return false;
  const std::string_view szBase = szNom.substr(0, szNom.size() - 2);
  return szBase.size() <= 8 && szBase.find('.') == std::string_view::npos;
}

int RunCollection(const RunOptionsStruct& run, int argc, const char* const* argv) {
  const ConsoleStruct& con = run.Console;
  OptionsStruct opt;
  if (!ReadOptions(con, argc, argv, &opt)) return 1;
  DossierStruct racine;
  if (const int nCode = OpenCollectionFolder(con, opt, &racine); nCode != 0) return nCode;
  if (opt.bSimulation) return RunDryRun(con, opt, racine);
  // A file at a summary's name that the collection did not write is never replaced: the run
  // stops before it reads anything.
  for (const SummaryStruct& r : SUMMARIES) {
    if (!IsAsked(opt, r.nGenre)) continue;
    const ResumeVuEnum nVu =
        CheckSummaryName(con, racine, JoinPath(opt.szDossier, r.szNom), r.szNom, r.nGenre);
    if (nVu != RESUME_LIBRE) return nVu == RESUME_ILLISIBLE ? 4 : 1;
  }
  bool bEchec = false;
  // The journal is held for the whole run: a second run over the same folder stops here.
  JournauxStruct journaux;
  const std::string szJournal = JoinPath(opt.szDossier, JOURNAL);
  int nErreur = 0;
  if (OpenJournal(&journaux, racine, szJournal, run.bSync, &nErreur) == JOURNAL_OCCUPE) {
    Say<MSG_JOURNAL_OCCUPE>(con, ArgStruct::Name(szJournal));
    return 1;
  }
  if (nErreur != 0) {
    Say<MSG_ECRITURE>(con, ArgStruct::Name(szJournal), ArgStruct::Name(SystemReason(nErreur)));
    bEchec = true;
  }
  const std::vector<std::string> bandes = FindTapes(con, opt, racine, &journaux, &bEchec);
  SayIgnoredJournals(con, journaux);
  if (bandes.empty()) Say<MSG_AUCUNE>(con, ArgStruct::Name(opt.szDossier));
  long nHaches = 0;
  const std::vector<BandeResumeStruct> resumes =
      AuditTapes(run, opt, racine, &journaux, bandes, &bEchec, &nHaches);
  const bool bResume = WriteSummaries(run, opt, racine, resumes);
  if (!CompactJournal(&journaux, racine, bandes, &nErreur)) {
    Say<MSG_ECRITURE>(con, ArgStruct::Name(szJournal), ArgStruct::Name(SystemReason(nErreur)));
    bEchec = true;
  }
  const std::string szResume = JoinPath(opt.szDossier, RESUME_CSV);
  SayClosingLine(con, CountStates(resumes, nHaches), bResume ? &szResume : nullptr);
  // Warnings still in standard error's buffer go before the process ends.
  std::fflush(con.pErr);
  return ExitCodeOf(con, resumes, bEchec || !bResume);
}

}  // namespace norl
