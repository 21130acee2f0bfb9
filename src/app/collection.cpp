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
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "platform/collection.h"
#include "platform/cp437.h"
#include "platform/doswrite.h"
#include "platform/files.h"
#include "reports/reports.h"

namespace norl {

namespace {

constexpr auto MSG_PARAMETRES =
    "Paramètres incorrects : %s\n"
    "Syntaxe : norl --all [--replace] [--html] [-j N] dossier\n\n"_fmt;
constexpr auto MSG_PARAMETRES_SANS =
    "Paramètres incorrects.\nSyntaxe : norl --all [--replace] [--html] [-j N] dossier\n\n"_fmt;
constexpr auto MSG_PAS_RESUME = "Le fichier [%s] n'est pas un résumé de norl\n"_fmt;
constexpr auto MSG_AUCUNE = "Aucune bande dans [%s]\n"_fmt;
constexpr auto MSG_BANDE = "%s : %s, %d sièges, %d à revoir, rapports %s\n"_fmt;
constexpr auto MOT_ECRITS = "écrits"_cp437;
constexpr auto MOT_GARDES = "gardés"_cp437;
constexpr auto MOT_EN_ERREUR = "en erreur"_cp437;
constexpr auto STATUT = "Bandes : %d / %d"_fmt8;

constexpr std::string_view OPTION_REMPLACER = "--replace";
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
  bool bHtml = false;
  int nTravaux = 0;  // 0: as many as the processors
};

// ---- The command line ------------------------------------------------------------------

// A usage error names the argument at fault, if there is one.
bool Refuse(const ConsoleStruct& con, std::string_view szArg) {
  Say<MSG_PARAMETRES>(con, con.pErr, ArgStruct::Name(szArg));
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
    if (szArg == OPTION_REMPLACER) {
      p->bRemplacer = true;
    } else if (szArg == OPTION_HTML) {
      p->bHtml = true;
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
    Say<MSG_PARAMETRES_SANS>(con, con.pErr);
    return false;
  }
  if (NatureOf(p->szDossier, true) != NATURE_DOSSIER) return Refuse(con, p->szDossier);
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

// Every tape below szDossier, as paths relative to it with '/' between parts, in the order of
// their bytes. A folder that cannot be read is said, and the walk goes on; *pEchec tells.
std::vector<std::string> FindTapes(const ConsoleStruct& con, const std::string& szDossier,
                                   bool* pEchec) {
  std::vector<std::string> bandes;
  // Folders still to read, relative to szDossier, the next one last; "" is szDossier itself.
  std::vector<std::string> aLire{""};
  std::vector<EntreeStruct> entrees;
  while (!aLire.empty()) {
    const std::string szRelatif = std::move(aLire.back());
    aLire.pop_back();
    const std::string szChemin = szRelatif.empty() ? szDossier : JoinPath(szDossier, szRelatif);
    entrees.clear();
    int nErreur = 0;
    if (!ListDirectory(szChemin, &entrees, &nErreur)) {
      Say<MSG_LECTURE>(con, con.pErr, ArgStruct::Name(szChemin),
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
  bool bFinie = false;       // under the pool's mutex
  bool bAReprendre = false;  // under the pool's mutex: its audit ran out of memory beside
                             // others, and is to be done again alone
};

// What the threads share.
struct PoolStruct {
  const RunOptionsStruct* pModele;  // the console, the reading and the syncing of the run
  const OptionsStruct* pOptions;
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
// names its file and stays as it is. A warning about a listing's lines is one line of its
// own behind the listing's name; the listing line an Attention quotes ends with its line
// feed before the closing '>', which closes it on the same line here.
void HoldMessage(PoolStruct* pPool, TacheStruct* pTache, const std::string& szPrefixe,
                 std::string_view sz, bool bNomme) {
  if (bNomme) {
    pTache->messages.Add(&pPool->deversoir, sz);
    return;
  }
  ++pTache->resume.nAvertissements;
  std::string szLigne = szPrefixe;
  szLigne.append(sz);
  if (szLigne.back() != '\n') {
    if (szLigne[szLigne.size() - 2] == '\n') szLigne.erase(szLigne.size() - 2, 1);
    szLigne.push_back('\n');
  }
  pTache->messages.Add(&pPool->deversoir, szLigne);
}

// Audits one tape as `norl PATH/B` would: its listings, then its report steps, each answered
// by the command line; then the counts of the summary, from the analysed seats.
void AuditTape(PoolStruct* pPool, TacheStruct* pTache) {
  const OptionsStruct& opt = *pPool->pOptions;
  RunOptionsStruct options = *pPool->pModele;
  options.Console.nReponse =
      opt.bRemplacer ? ConsoleStruct::REPONSE_OUI : ConsoleStruct::REPONSE_NON;
  std::string szPrefixe;  // the listing's name, as standard error shows it, and ": "
  const ConsoleStruct& con = pPool->pModele->Console;
  // Progress text goes nowhere: the collection writes one line a tape.
  options.Console.OnMessage = [&](std::FILE* pStream, std::string_view sz, bool bNomme) {
    if (pStream == con.pErr) HoldMessage(pPool, pTache, szPrefixe, sz, bNomme);
  };
  CatalogueStruct cat(options);
  const std::string szFichier = JoinPath(opt.szDossier, pTache->resume.szBande);
  ReadSessions(cat, szFichier, [&](const std::string& szNom) {
    szPrefixe = ShownName(con, con.pErr, szNom) + ": ";
  });
  // Whatever the answers were, the report steps leave the seats analysed: the counts are
  // those of the analysed seats.
  const RapportsStruct rapports = WriteReports(cat, szFichier, opt.bHtml);
  ReadBandeResume(cat, &pTache->resume);
  pTache->resume.nRapports = rapports.nEchecs > 0   ? RAPPORTS_ERREUR
                             : rapports.nGardes > 0 ? RAPPORTS_GARDES
                                                    : RAPPORTS_ECRITS;
  pTache->resume.bEchec = cat.bEchec;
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
  if (!pPool->pOptions->bRemplacer) TakeBackReports(essai.rapports);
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
      essai.szFichier = JoinPath(pPool->pOptions->szDossier, pTache->resume.szBande);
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

  void Show(std::size_t nFinies) {
    const auto t = std::chrono::steady_clock::now();
    if (!con.bErrTerminal || t - tDernier < INTERVALLE_STATUT) return;
    std::string sz;
    AppendFormat<STATUT>(&sz, static_cast<long>(nFinies), static_cast<long>(nBandes));
    ShowStatusLine(con, sz);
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
  const std::string_view szRapports = b.nRapports == RAPPORTS_ERREUR   ? MOT_EN_ERREUR.view()
                                      : b.nRapports == RAPPORTS_GARDES ? MOT_GARDES.view()
                                                                       : MOT_ECRITS.view();
  Say<MSG_BANDE>(con, con.pOut, ArgStruct::Name(b.szBande), ArgStruct::Text(FieldText(b.BandeID)),
                 b.resume.nSieges, b.resume.nARevoir, ArgStruct::Text(szRapports));
}

// Audits every tape, nTravaux at once, and writes each one's messages and line in order.
std::vector<BandeResumeStruct> AuditTapes(const RunOptionsStruct& modele, const OptionsStruct& opt,
                                          const std::vector<std::string>& bandes) {
  const ConsoleStruct& con = modele.Console;
  PoolStruct pool;
  pool.pModele = &modele;
  pool.pOptions = &opt;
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
      verrou.unlock();
      statut.Erase();
      WriteTape(con, &pool, &tache);
    }
  } catch (const std::bad_alloc&) {
    // Here, while the threads run: the run ends at once, rather than through the end of
    // threads nobody waited for.
    Fatal(con, MSG_MEMOIRE.view(), 3);
  }
  for (std::size_t i = 0; i < nFils; ++i) JoinThread(&fils[i]);
  std::vector<BandeResumeStruct> resumes;
  resumes.reserve(pool.taches.size());
  for (TacheStruct& tache : pool.taches) resumes.push_back(std::move(tache.resume));
  return resumes;
}

// ---- The summaries -----------------------------------------------------------------------

// Writes the summaries, each only where the name is still the collection's; false when one
// was not written.
bool WriteSummaries(const RunOptionsStruct& modele, const OptionsStruct& opt,
                    const std::vector<BandeResumeStruct>& resumes) {
  RunOptionsStruct options = modele;
  options.Console.nReponse = ConsoleStruct::REPONSE_OUI;
  CatalogueStruct cat(options);
  bool bOk = true;
  const auto Write = [&](std::string_view szNom, bool bHtml) {
    const std::string szChemin = JoinPath(opt.szDossier, szNom);
    // The name was checked before the first tape; whatever has taken it since stays too.
    if (!IsOwnSummary(szChemin, bHtml)) {
      Say<MSG_PAS_RESUME>(options.Console, options.Console.pErr, ArgStruct::Name(szChemin));
      bOk = false;
      return;
    }
    const int nOk = bHtml ? PrintCollectionHTML(cat, szChemin, opt.szDossier, resumes)
                          : PrintCollectionCSV(cat, szChemin, resumes);
    bOk = bOk && nOk == 1;
  };
  Write(RESUME_CSV, false);
  if (opt.bHtml) Write(RESUME_HTML, true);
  return bOk;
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
  // A file at a summary's name that the collection did not write is never replaced: the run
  // stops before it reads anything.
  for (const auto& [szNom, bHtml] : {std::pair{RESUME_CSV, false}, std::pair{RESUME_HTML, true}}) {
    const std::string szChemin = JoinPath(opt.szDossier, szNom);
    if ((bHtml && !opt.bHtml) || IsOwnSummary(szChemin, bHtml)) continue;
    Say<MSG_PAS_RESUME>(con, con.pErr, ArgStruct::Name(szChemin));
    return 1;
  }
  bool bEchec = false;
  const std::vector<std::string> bandes = FindTapes(con, opt.szDossier, &bEchec);
  if (bandes.empty()) Say<MSG_AUCUNE>(con, con.pErr, ArgStruct::Name(opt.szDossier));
  const std::vector<BandeResumeStruct> resumes = AuditTapes(run, opt, bandes);
  if (!WriteSummaries(run, opt, resumes)) bEchec = true;
  bool bARevoir = bandes.empty();
  for (const BandeResumeStruct& b : resumes) {
    const EtatBandeEnum nEtat = EtatOf(b);
    bEchec = bEchec || nEtat == BANDE_ERREUR;
    bARevoir = bARevoir || nEtat == BANDE_A_REVOIR || nEtat == BANDE_VIDE;
  }
  // Warnings still in standard error's buffer go before the process ends.
  std::fflush(con.pErr);
  if (bEchec || OutputLost(con)) return 4;
  return bARevoir ? 5 : 0;
}

}  // namespace norl
