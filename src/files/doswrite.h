// Reports written as DOS text files: each line feed as carriage return and line feed, into a
// temporary file that takes the report's name only once it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/empreinte.h"
#include "system/dossier.h"
#include "system/pending.h"

namespace norl {

// A report being written. It goes into a new temporary file beside its name, which takes
// the name only once every byte is written and synced: until then, whatever stood at the
// name stays as it was, and on any failure the temporary file is removed.
struct DosWriterStruct {
  int fd = -1;
  const DossierStruct* pDossier = nullptr;  // the folder the report is written in
  std::string szFeuille;                    // the report's name in that folder
  std::string szNom;                        // the report's name as messages show it
  std::string szTemp;                       // the temporary file the report is written into, in it
  unsigned nMode = 0;                       // permissions the report gets
  bool bSync = true;                        // sync the file before it takes the name
  int nErreur = 0;                          // the first failure (errno), 0 while there is none
  std::unique_ptr<char[]> pTampon;          // bytes not yet handed to the system
  std::size_t nTampon = 0;
  EmpreinteStruct empreinte;    // the fingerprint of the bytes written
  EtatStruct etat;              // what the report is once it took its name
  DossierStruct dossierPropre;  // the folder, when the writer opened it itself
  bool bComparer = false;       // nothing is written: the bytes are compared with the
                                // file at the name (StartComparing)

  DosWriterStruct() = default;
  DosWriterStruct(const DosWriterStruct&) = delete;
  DosWriterStruct& operator=(const DosWriterStruct&) = delete;
  ~DosWriterStruct();  // a report never closed is abandoned: its temporary file goes
};

// Starts the report szFeuille of the folder, shown as szNom: creates its temporary file,
// exclusively, under a name of its own in the same folder. False, with nErreur, when that
// fails.
[[nodiscard]] bool CreateDosFile(DosWriterStruct* pW, const DossierStruct& dossier,
                                 std::string_view szFeuille, std::string_view szNom);
// The same for a path: its folder as it names it, held by the writer.
[[nodiscard]] bool CreateDosFile(DosWriterStruct* pW, const std::string& szName);

// Writes sz with every line feed as carriage return and line feed. After a failure, writes
// do nothing: the report is lost anyway, and the caller goes on with its work.
void WriteDos(DosWriterStruct* pW, std::string_view sz);

// Writes sz as it is, each line feed left alone: for the page map, a UTF-8 file with plain
// line feeds. Errors are remembered like WriteDos's.
void WriteRaw(DosWriterStruct* pW, std::string_view sz);

// Finishes the report: writes out what is buffered, syncs, and puts the temporary file in
// place of the name (a link there is replaced, never followed). A replaced regular file
// keeps its permissions, and its owner, group and ACL as far as CreateDosFile could give
// them; anything else gets 0666 less the umask. False, with nErreur, when a write or any of
// these steps failed: the temporary file is then removed, and whatever stood at the name is
// untouched. The folder is not synced here: the caller syncs it once, after the last report
// it puts there (SyncDosFolder).
[[nodiscard]] bool CloseDosWriter(DosWriterStruct* pW);

// Syncs the folder that reports were just put in, szDans being one of them, so that their
// names survive a power cut. False, with *pErreur, when that fails.
[[nodiscard]] bool SyncDosFolder(const DossierStruct& dossier, std::string_view szDans,
                                 int* pErreur);

// Starts a report that is not written: its bytes only make a fingerprint, which
// FinishComparing compares with the file that stands at szFeuille.
void StartComparing(DosWriterStruct* pW, const DossierStruct& dossier, std::string_view szFeuille,
                    std::string_view szNom);
// True when the file at the name is a regular file that holds exactly the bytes the report
// was given; etat and the fingerprint then describe it.
bool FinishComparing(DosWriterStruct* pW, std::uint64_t* pEmpreinte);

// Drops the report being written: its temporary file is removed.
void AbandonDosWriter(DosWriterStruct* pW);

}  // namespace norl
