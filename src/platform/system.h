// The system calls under the DOS files, one set per system (posix.cpp and projection.cpp,
// or windows.cpp), for the reader and the writer of platform/ alone. Each returns -1 (or
// false) on failure with *pErreur set to an errno value.
#pragma once

#include <cstddef>
#include <string>

#include "platform/dosread.h"
#include "platform/files.h"

namespace norl {

int OpenListingFd(const std::string& szName, int* pErreur);  // regular files only
long ReadFd(int fd, char* p, std::size_t n, int* pErreur);
void CloseFd(int fd);
// Moves the reading position of fd to nPlace.
bool SeekFd(int fd, std::size_t nPlace, int* pErreur);

int CreateTempFd(const std::string& szNom, std::string* pTemp, unsigned* pMode, int* pErreur);
bool WriteFd(int fd, const char* p, std::size_t n, int* pErreur);
bool FinishTempFd(int fd, unsigned nMode, bool bSync, int* pErreur);  // mode, sync, close
// Puts szTemp in place of szNom; with bSync, then syncs the directory that holds them.
bool ReplaceName(const std::string& szTemp, const std::string& szNom, bool bSync, int* pErreur);
void RemoveName(const char* szNom);  // async-signal-safe
// The signals that end a run are held in the calling thread (bTenir) or taken again.
void HoldEndSignals(bool bTenir);
void PauseBriefly();  // about a millisecond; async-signal-safe

// The size in bytes of the file open on fd; 0 when the system cannot say.
std::size_t FileSizeFd(int fd);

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
