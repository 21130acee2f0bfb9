// What a collection of tapes asks of the system beside the DOS files: the kind of a name in
// the file system, the entries of a folder, the processors the process may run on, and a
// scratch file that no run leaves behind. collection_posix.cpp and collection_windows.cpp
// hold each system's calls, collection.cpp what both share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace norl {

// What stands at a name.
enum NatureEnum {
  NATURE_AUCUNE,   // nothing
  NATURE_FICHIER,  // a regular file
  NATURE_DOSSIER,  // a directory
  NATURE_AUTRE,    // anything else: a link (never followed), a FIFO, a device...
};

// What stands at szName; a link is a link, unless bSuivre asks for what it points to.
NatureEnum NatureOf(const std::string& szName, bool bSuivre = false);

// One entry of a folder: its name, and what stands there, links not followed.
struct EntreeStruct {
  std::string szNom;
  NatureEnum nNature;
};

// The entries of the folder szDossier, "." and ".." left out, in the order the system gives
// them, into *pEntrees. False, with *pErreur (an errno value), when the folder cannot be
// opened or read to its end; *pEntrees then holds what was read. The folder is open during
// the call only.
bool ListDirectory(const std::string& szDossier, std::vector<EntreeStruct>* pEntrees, int* pErreur);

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
