// The temporary files being written, known to the process as a whole. Each thread writes one
// report at a time into a temporary file, and a collection runs many threads: every thread
// has a place of its own here, and whatever ends the run (a fatal message, a signal, in any
// thread) removes the files of all of them.
//
// A signal can come at any moment, in any thread that does not hold it: a name is copied into
// its place before the place says it holds one, and the places are plain arrays of atomics,
// which a handler may read.
#include "system/pending.h"

#include <atomic>
#include <cstring>

#include "system/signaux.h"
#include "system/system.h"

namespace norl {

namespace {

// More than the threads that can write at once: a collection's 256 workers and the main one.
constexpr int NB_PLACES = 320;
constexpr std::size_t NOM_MAX = 4096;

enum : int {
  PLACE_LIBRE,   // no thread has it
  PLACE_PRISE,   // a thread has it, and is putting its file's name in it
  PLACE_NOMMEE,  // its thread's file is being written: sz names it
};

struct PlaceStruct {
  char sz[NOM_MAX];
  int fdDossier = -1;  // the folder sz is relative to
  std::atomic<int> nEtat{PLACE_LIBRE};
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the places");
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the end");

PlaceStruct Places[NB_PLACES];
std::atomic<int> nCreations{0};  // files created or being created, not yet registered
std::atomic<bool> bFin{false};   // the process is ending: no temporary file is created now

// The place of the calling thread's file, taken when the file is registered and given back
// when it is forgotten, so that threads come and go without running out of places. A plain
// number: a thread's own variables with destructors are not sound on every system.
thread_local int nPlaceDuFil = -1;

// Who is told of the calling thread's reports once they take their names.
thread_local void (*pfEnPlace)(void*, const std::string&, std::uint64_t) = nullptr;
thread_local void* pEnPlace = nullptr;

}  // namespace

void RegisterPendingFile(int fdDossier, const std::string& szTemp) {
  // Without a place, or with a name too long for one, the file is not known: the run can
  // only leave it behind if it ends while this file is written.
  for (int i = 0; nPlaceDuFil < 0 && i < NB_PLACES; ++i) {
    int nLibre = PLACE_LIBRE;
    if (Places[i].nEtat.compare_exchange_strong(nLibre, PLACE_PRISE)) nPlaceDuFil = i;
  }
  if (nPlaceDuFil < 0) return;
  PlaceStruct* const pPlace = &Places[nPlaceDuFil];
  pPlace->nEtat.store(PLACE_PRISE);
  if (szTemp.size() >= NOM_MAX) return;
  std::memcpy(pPlace->sz, szTemp.c_str(), szTemp.size() + 1);
  pPlace->fdDossier = fdDossier;
  pPlace->nEtat.store(PLACE_NOMMEE);
}

void ForgetPendingFile() {
  if (nPlaceDuFil < 0) return;
  Places[nPlaceDuFil].nEtat.store(PLACE_LIBRE);
  nPlaceDuFil = -1;
}

void RemovePendingFile() {
  // The end is set before the creations are counted, and a creation is counted before it
  // looks at the end: either this sees the creation and waits for its name, or the creation
  // sees the end and makes no file. The wait has a bound: a system call that never returns
  // must not keep the process from ending.
  bFin.store(true);
  for (int i = 0; i < 2000 && nCreations.load() > 0; ++i) PauseBriefly();
  for (PlaceStruct& place : Places) {
    int nNommee = PLACE_NOMMEE;
    if (place.nEtat.compare_exchange_strong(nNommee, PLACE_PRISE))
      RemoveName(place.fdDossier, place.sz);
  }
}

PendingCreationStruct::PendingCreationStruct() {
  // A handler of this thread would wait for the creation it interrupted: the signals wait
  // instead, for a moment, or go to another thread.
  HoldEndSignals(true);
  nCreations.fetch_add(1);
  bPermise = !bFin.load();
}

PendingCreationStruct::~PendingCreationStruct() {
  nCreations.fetch_sub(1);
  HoldEndSignals(false);
}

void WatchReportsInPlace(void (*fEnPlace)(void*, const std::string&, std::uint64_t), void* p) {
  pfEnPlace = fEnPlace;
  pEnPlace = p;
}

void NoteReportInPlace(const std::string& szFeuille, std::uint64_t nInode) {
  if (pfEnPlace != nullptr) pfEnPlace(pEnPlace, szFeuille, nInode);
}

}  // namespace norl
