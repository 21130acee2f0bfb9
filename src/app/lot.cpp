// A collection of tapes: the command line, the journal held for the run, the walk, the tapes
// audited (atelier.cpp), then the summaries and the closing line. A dry run walks and judges
// the tapes, and writes nothing.
#include "app/lot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/atelier.h"
#include "app/journal.h"
#include "app/journaux.h"
#include "app/parcours.h"
#include "app/verdict.h"
#include "files/doswrite.h"
#include "reports/reports.h"
#include "system/dossier.h"
#include "system/noms.h"
#include "text/cp437.h"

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
constexpr auto MSG_INCHANGEE = Message(GENRE_BILAN, "%s : inchangée\n"_fmt);

constexpr std::string_view OPTION_REMPLACER = "--replace";
constexpr std::string_view OPTION_MISE_A_JOUR = "--update";
constexpr std::string_view OPTION_SIMULATION = "--dry-run";
constexpr std::string_view OPTION_SIMULATION_COURTE = "-n";
constexpr std::string_view OPTION_JSON = "--json";
constexpr std::string_view OPTION_TRAVAUX = "-j";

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
bool ReadOptions(const ConsoleStruct& con, int argc, const char* const* argv, OptionsLotStruct* p) {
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

// ---- The summaries -----------------------------------------------------------------------

// The summaries of a collection, in the order they are written: the CSV always, the others
// when asked for.
struct SummaryStruct {
  std::string_view szNom;
  ResumeGenreEnum nGenre;
};
constexpr SummaryStruct SUMMARIES[] = {
    {RESUME_CSV, GENRE_CSV}, {RESUME_HTML, GENRE_HTML}, {RESUME_JSON, GENRE_JSON}};

bool IsAsked(const OptionsLotStruct& opt, ResumeGenreEnum nGenre) {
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
bool WriteSummaries(const RunOptionsStruct& modele, const OptionsLotStruct& opt,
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
int OpenCollectionFolder(const ConsoleStruct& con, const OptionsLotStruct& opt,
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
int RunDryRun(const ConsoleStruct& con, const OptionsLotStruct& opt, const DossierStruct& racine) {
  JournauxStruct journaux;
  bool bEchec = false;
  ReadSubJournal(&journaux, racine, "", JoinPath(opt.szDossier, JOURNAL));
  const std::vector<std::string> bandes = FindTapes(con, opt.szDossier, racine, &journaux, &bEchec);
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

int RunCollection(const RunOptionsStruct& run, int argc, const char* const* argv) {
  const ConsoleStruct& con = run.Console;
  OptionsLotStruct opt;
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
  const std::vector<std::string> bandes = FindTapes(con, opt.szDossier, racine, &journaux, &bEchec);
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
