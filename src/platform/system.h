// The system calls under the DOS files, one set per system (dossier_posix.cpp and
// projection.cpp, or dossier_windows.cpp and windows.cpp), for the reader and the writer of
// platform/ alone. Names are relative to an open folder (dossier.h). Each returns -1 (or
// false) on failure with *pErreur set to an errno value or one of the tool's own (files.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dosread.h"
#include "platform/dossier.h"
#include "platform/files.h"

namespace norl {

// Opens szNom in the folder for reading: regular files only, a link followed only with
// bSuivre (ERREUR_LIEN otherwise).
int OpenListingFd(const DossierStruct& dossier, std::string_view szNom, bool bSuivre, int* pErreur);
long ReadFd(int fd, char* p, std::size_t n, int* pErreur);
void CloseFd(int fd);
// Moves the reading position of fd to nPlace.
bool SeekFd(int fd, std::size_t nPlace, int* pErreur);
// What the file open on fd is now.
bool StatFd(int fd, EtatStruct* pEtat, int* pErreur);

// Creates, exclusively, a temporary file for szNom in the folder, under a name of its own in
// *pTemp, and the mode *pMode the report is to take.
int CreateTempFd(const DossierStruct& dossier, std::string_view szNom, std::string* pTemp,
                 unsigned* pMode, int* pErreur);
bool WriteFd(int fd, const char* p, std::size_t n, int* pErreur);
// Finishes the temporary file open on fd and puts it in place of szNom: its mode, a sync
// with bSync, the rename, then what the file is once renamed into *pEtat. The file is closed
// in any case; it took the name only when this returns true.
bool PutInPlace(int fd, const DossierStruct& dossier, const std::string& szTemp,
                std::string_view szNom, unsigned nMode, bool bSync, EtatStruct* pEtat,
                int* pErreur);
// Syncs the folder, so that the names just put in it survive a power cut; szDans is one of
// them, through which a folder that cannot be opened for reading is synced.
bool SyncFolder(const DossierStruct& dossier, std::string_view szDans, int* pErreur);
// What RemoveName takes for a name of the folder: the folder's descriptor (POSIX); the
// name then goes with the folder's prefix on Windows.
int RemovalFd(const DossierStruct& dossier);
void RemoveName(int fdDossier, const char* szNom);  // async-signal-safe
// The signals that end a run, the real-time ones included, are held in the calling thread
// (bTenir) or taken again.
void HoldEndSignals(bool bTenir);
void PauseBriefly();  // about a millisecond; async-signal-safe
// From now on, a write past the process's file size limit fails with EFBIG instead of ending
// the run, unless the signal for it was ignored when the run started (it then stays so); the
// same signal sent by another process still ends the run.
void TakeFileLimitAsWriteError();

// A stack of its own for the signal handlers of a thread, so that they run even when the
// thread's stack has overflowed: made, then used by the thread itself (nullptr: none), then
// freed once that thread has ended or given it up. nullptr when the system has no room left.
void* MakeSignalStack();
void UseSignalStack(void* p);
void FreeSignalStack(void* p);

// Maps the whole listing open on fd, which the caller reads until UnmapListing; one listing
// at a time. False when the system cannot, or will not (an empty file, no room left for
// it, a system without mappings): the caller reads the file instead.
bool MapListingFd(int fd, ProjectionStruct* pProj);
void UnmapListing(ProjectionStruct* pProj);
// Gives back the memory of the mapped bytes nDebut to nFin, read already. They can still
// be read: the system maps them again.
void DropMappedPages(const ProjectionStruct& proj, std::size_t nDebut, std::size_t nFin);
// True when a page of the mapped listing failed (it shrank or its disk failed) since it was
// mapped; its pages from there on then read as zeros.
bool MappingFailed();
// How many bytes from the start of the mapping the file still holds: the mapping's size, less
// what it lost since it was mapped (it shrank, or a page failed). Bytes past them read as
// zeros.
std::size_t MappedBytesKept(int fd, const ProjectionStruct& proj);

}  // namespace norl
