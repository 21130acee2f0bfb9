// What a collection of tapes asks of the system beside its files and folders (dossier.h):
// the processors the process may run on, and a scratch file that no run leaves behind.
// collection_posix.cpp and collection_windows.cpp hold each system's calls, collection.cpp
// what both share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norl {

// The processors this process may run on (its affinity), at least 1.
int CountProcessors();

// A new file for scratch data, open for reading and writing, that has no name: nothing of it
// is left when the process ends, however it ends. -1, with *pErreur, when none can be made.
int CreateScratchFd(int* pErreur);
// Writes the n bytes at p to the scratch file fd from nPlace on, or reads them back; false,
// with *pErreur, when that fails.
bool WriteScratch(int fd, std::uint64_t nPlace, const char* p, std::size_t n, int* pErreur);
bool ReadScratch(int fd, std::uint64_t nPlace, char* p, std::size_t n, int* pErreur);
void CloseScratch(int fd);

}  // namespace norl
