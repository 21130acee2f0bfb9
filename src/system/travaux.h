// What a collection of tapes asks of the system beside its files and folders (dossier.h):
// the processors the process may run on, threads whose memory is bounded, and a scratch
// file that no run leaves behind.
// travaux_posix.cpp and travaux_windows.cpp hold each system's calls, travaux.cpp
// what both share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/dossier.h"

namespace norl {

// The processors this process may run on (its affinity), at least 1.
int CountProcessors();

// Readies the process for the threads of a collection, before the first one starts. Under a
// limit of its address space (ulimit -v), the threads share one malloc arena, which reserves
// no address space of its own, where each would otherwise reserve 64 MiB. A write past the
// file size limit (ulimit -f) fails from now on with EFBIG, the write error of that report or
// of the scratch file, rather than ending the run by SIGXFSZ; SIGXFSZ sent by another
// process still ends it.
void PrepareCollection();

// The stack each thread of a collection gets: twice the deepest stack a tape's run was
// measured to need, 36 KiB on the fuzz corpus under ulimit -s (bench/stack.sh), where the
// process's start and environment count too; a thread never needs the 8 MiB the system would
// give it, and under ulimit -v every one counts.
constexpr std::size_t PILE_FIL = std::size_t{72} << 10;

// A thread started by StartThread, until JoinThread waits for it.
struct FilStruct {
  void* p = nullptr;
};

// Runs fTravail(pArg) in a new thread with a stack of PILE_FIL (or the least the system gives
// a thread, where that is more) and a stack of its own for signal handlers, so that a fault
// or an overflow of its stack still leaves no temporary file. False when the system cannot
// start one (ulimit -u, no address space left): the caller goes on with the threads it has.
[[nodiscard]] bool StartThread(FilStruct* pFil, void (*fTravail)(void* pArg), void* pArg);
void JoinThread(FilStruct* pFil);

// What tells one file from another in the file system, to know later whether a name still
// The reports of one tape that a thread put in place, as WatchReportsInPlace tells them: each
// by the extension that follows the tape's base name, with the file it holds. Noting one
// allocates nothing, so that it is noted even while memory runs out.
struct RapportsEnPlaceStruct {
  static constexpr int RAPPORTS_MAX = 8;
  static constexpr std::size_t EXT_MAX = 8;
  std::string_view szFichier;  // the tape's base name, in its folder
  int n = 0;
  char szExt[RAPPORTS_MAX][EXT_MAX] = {};
  std::uint64_t nInodes[RAPPORTS_MAX] = {};
};
// For WatchReportsInPlace, with p a RapportsEnPlaceStruct: notes szFeuille, a name of the
// tape's folder, when it is one of the tape's reports (its base name, a dot, an extension),
// with the inode of the file put there.
void NoteTapeReport(void* p, const std::string& szFeuille, std::uint64_t nInode);
// Removes each report noted in r from the tape's folder when its name still holds the file
// that was put there.
void TakeBackReports(const DossierStruct& dossier, const RapportsEnPlaceStruct& r);

// A new file for scratch data, open for reading and writing, that has no name: nothing of it
// is left when the process ends, however it ends. -1, with *pErreur, when none can be made.
int CreateScratchFd(int* pErreur);
// Writes the n bytes at p to the scratch file fd from nPlace on, or reads them back; false,
// with *pErreur, when that fails.
bool WriteScratch(int fd, std::uint64_t nPlace, const char* p, std::size_t n, int* pErreur);
bool ReadScratch(int fd, std::uint64_t nPlace, char* p, std::size_t n, int* pErreur);
void CloseScratch(int fd);

}  // namespace norl
