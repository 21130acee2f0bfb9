// The system calls under the DOS files, one set per system (dossier_posix.cpp or
// dossier_windows.cpp), for the listing reader and the report writer (files/) and the rest of
// system/. Names are relative to an open folder (dossier.h). Each returns -1 (or
// false) on failure with *pErreur set to an errno value or one of the tool's own (noms.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "system/dossier.h"
#include "system/noms.h"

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

}  // namespace norl
