// The temporary files of the reports being written, known to the process as a whole so that
// whatever ends a run removes them; and the reports a thread put in place, for the thread
// whose work is given up.
#pragma once

#include <cstdint>
#include <string>

namespace norl {

// The temporary file each thread is writing, if any, known to the process as a whole: a
// fatal message or a signal that ends the run removes them all, so no piece of a report is
// left behind, even when a collection writes the reports of several tapes at once. A file is
// named as RemoveName takes it: its folder's descriptor and its name in it.
void RegisterPendingFile(int fdDossier, const std::string& szTemp);  // the calling thread's
void ForgetPendingFile();  // the calling thread's file took its name
// Removes every thread's file, after those being created right now are registered. For the
// end of the process only: from then on no temporary file can be created. Makes only
// async-signal-safe calls.
void RemovePendingFile();

// While set for the calling thread, fEnPlace(p, szFeuille, nInode) is told of every report
// the thread puts in place, right after it took its name szFeuille in its folder, with the
// inode of the file: a collection's tape whose audit is given up takes back what it wrote.
// nullptr stops it.
void WatchReportsInPlace(void (*fEnPlace)(void* p, const std::string& szFeuille,
                                          std::uint64_t nInode),
                         void* p);
// CloseDosWriter's, once the name is taken.
void NoteReportInPlace(const std::string& szFeuille, std::uint64_t nInode);

// The creation of a temporary file and its registration, as one step for whatever ends the
// run: a signal that ends it waits for the step to be over, and none is taken in this thread
// meanwhile. bPermise is false once the run is ending: no file is to be created then.
struct PendingCreationStruct {
  bool bPermise;
  PendingCreationStruct();
  ~PendingCreationStruct();
  PendingCreationStruct(const PendingCreationStruct&) = delete;
  PendingCreationStruct& operator=(const PendingCreationStruct&) = delete;
};

}  // namespace norl
