// The journals of a collection's run: the one it keeps in its folder, held under a lock for
// the whole run, with a record appended as each tape ends, and those it reads in its
// sub-folders, which runs over them left. From all of them, the newest record of each tape.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/journal.h"
#include "console/console.h"
#include "system/dossier.h"

namespace norl {

// Why a journal was not trusted, as its warning says it.
struct JournalIgnoreStruct {
  std::string szChemin;   // the journal, as messages show it
  std::string szPrefixe;  // the folder it describes, relative to the collection's: "" or "a/b/"
  JournalLuEnum nEtat = JOURNAL_ENDOMMAGE;  // what it was; JOURNAL_LU for a system's failure
  std::string szRaison;                     // the version that wrote it, or the system's reason
};

struct JournauxStruct {
  // The newest record of each tape, by its name relative to the collection's folder.
  std::unordered_map<std::string, NoteStruct> notes;
  // The journals read and not trusted, in the order of their folders.
  std::vector<JournalIgnoreStruct> ignores;

  // The collection's own journal, open and locked for the whole run, or -1 when the run
  // writes none (a file of the user's at its name, one that cannot be read or made).
  int fd = -1;
  int fdVerrou = -1;     // a file of the user's at the journal's name, held for its lock only
  std::string szChemin;  // as messages show it
  bool bSync = true;

  // Under mutex: where the next record goes, whether records may still be appended, and the
  // records this run appended, for the journal's compaction at the end.
  std::mutex mutex;
  std::uint64_t nFin = 0;
  // Syncs of the journal, one at a time: a record whose bytes a sync already covered (another
  // tape's, made after it was appended) needs none of its own.
  std::mutex mutexSync;
  std::uint64_t nSynchro = 0;  // under mutexSync: the bytes known on the disk
  bool bEchec = false;
  std::size_t nNotesFichier = 0;  // records in the file
  std::unordered_map<std::string, NoteStruct> nouvelles;

  JournauxStruct() = default;
  JournauxStruct(const JournauxStruct&) = delete;
  JournauxStruct& operator=(const JournauxStruct&) = delete;
  ~JournauxStruct();
};

// What opening the collection's journal found.
enum OuvertureJournalEnum {
  JOURNAL_PRET,    // open and locked (new, or read: its records are known), or the run
                   // goes on without one (said in ignores or by *pErreur)
  JOURNAL_OCCUPE,  // another run holds it: this one must not start
};

// Opens the collection's journal in racine, locked: reads it when it is a journal of this
// version, replaces it by a new one when it is damaged or of another version, makes it when
// there is none. A file of the user's at its name is kept, and no journal is written.
// *pErreur, when not 0, is a failure of the system to make or read one (the run writes no
// journal).
OuvertureJournalEnum OpenJournal(JournauxStruct* pJ, const DossierStruct& racine,
                                 const std::string& szChemin, bool bSync, int* pErreur);

// Reads the journal a run over a sub-folder left there, szPrefixe being that folder
// relative to the collection's ("a/b/"), and keeps its records where they are the newest;
// with szPrefixe "", the collection's own, for a run that writes nothing (--dry-run). The
// journal is never written, nor locked.
void ReadSubJournal(JournauxStruct* pJ, const DossierStruct& dossier, const std::string& szPrefixe,
                    const std::string& szChemin);

// The file system's clock now, as the collection's journal's times tell it; 0 without one.
std::int64_t JournalClock(JournauxStruct* pJ);

// Appends a record to the collection's journal and syncs it, so that it survives a power
// cut. False, with *pErreur, when that fails: the journal is cut back to its last whole
// record and the run appends nothing more.
bool AppendToJournal(JournauxStruct* pJ, const NoteStruct& note, int* pErreur);

// At the end of a whole run: the journal is written anew, compact, when the records it holds
// that no tape of this run needs outnumber those it does: with the newest record of each of
// the run's tapes, bandes, whatever journal held it.
bool CompactJournal(JournauxStruct* pJ, const DossierStruct& racine,
                    const std::vector<std::string>& bandes, int* pErreur);

}  // namespace norl
