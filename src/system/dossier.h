// Folders held open, and the names in them. A tape's folder is opened once, and every name
// of the tape (its listings, its reports and their temporary files) is then opened, created,
// renamed and removed in that very folder, relative to it: a folder of its path renamed, or
// swapped for a link to another, while norl runs sends nothing elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norl {

// What stands at a name.
enum NatureEnum {
  NATURE_AUCUNE,   // nothing
  NATURE_FICHIER,  // a regular file
  NATURE_DOSSIER,  // a directory
  NATURE_AUTRE,    // anything else: a link (never followed), a FIFO, a device...
};

// A folder, open. On POSIX systems its descriptor, which every name in it is relative to; on
// Windows a handle that keeps it from being renamed or removed while it is held, names in
// it being paths that start with its prefix.
struct DossierStruct {
  std::string szPrefixe;     // the folder as the names in it are shown: "" for the current
                             // folder, otherwise a path that ends with a separator
  int fd = -1;               // POSIX: the open folder
  void* pPoignee = nullptr;  // Windows: the handle that holds it
  int nErreur = 0;           // not 0 when it could not be opened: every name in it fails so
  bool bLisible = false;     // its entries can be read and it can be synced: opened for
                             // reading, not only for search

  DossierStruct() = default;
  DossierStruct(const DossierStruct&) = delete;
  DossierStruct& operator=(const DossierStruct&) = delete;
  ~DossierStruct();
};

// Opens the folder that szPrefixe names, as the user named it: links are followed. "" is the
// current folder. A folder that may be searched but not read is opened for search alone.
void OpenFolder(DossierStruct* pDossier, std::string_view szPrefixe);

// Opens szNom, a folder in parent, without following a link: a link there gives
// ERREUR_LIEN. The new folder's prefix is the parent's, szNom and '/'.
void OpenSubfolder(DossierStruct* pDossier, const DossierStruct& parent, std::string_view szNom);

void CloseFolder(DossierStruct* pDossier);

// Exchanges what two folder values hold, so that a folder opened in one is kept in the other.
void SwapFolders(DossierStruct* pA, DossierStruct* pB);

// The folder szRelatif below racine, parts separated by '/': racine itself for "", otherwise
// opened into *pOuvert a part at a time, links never followed, each part held only until the
// next one is open.
const DossierStruct& FolderBelow(const DossierStruct& racine, std::string_view szRelatif,
                                 DossierStruct* pOuvert);

// The folder as a message shows it: its prefix, or "./" for the current folder.
std::string FolderShown(const DossierStruct& dossier);

// Splits a path into its folder's prefix (up to its last separator) and the name after it.
void SplitPath(std::string_view szChemin, std::string_view* pPrefixe, std::string_view* pNom);

// What stands at a name, its link never followed, and what tells one version of a file from
// another: size, times in nanoseconds since 1970 where the system keeps them, inode.
struct EtatStruct {
  NatureEnum nNature = NATURE_AUCUNE;
  std::uint64_t nTaille = 0;
  std::int64_t nModif = 0;   // last change of its bytes
  std::int64_t nChange = 0;  // last change of its bytes or of what is said of it (mode,
                             // owner, links, name)
  std::uint64_t nInode = 0;  // its number in the file system

  // Same size, times and inode: the same file, unchanged as far as the system says.
  bool SameAs(const EtatStruct& e) const {
    return nNature == e.nNature && nTaille == e.nTaille && nModif == e.nModif &&
           nChange == e.nChange && nInode == e.nInode;
  }
};

// What stands at szNom in the folder. False, with *pErreur, when that cannot be known;
// nothing there is not a failure (NATURE_AUCUNE).
bool StatIn(const DossierStruct& dossier, std::string_view szNom, EtatStruct* pEtat, int* pErreur);

// True when something stands at szNom in the folder, readable or not, a link that points
// nowhere included.
bool ExistsIn(const DossierStruct& dossier, std::string_view szNom);

// Removes the name szNom from the folder (a file, or a link itself).
void RemoveIn(const DossierStruct& dossier, std::string_view szNom);

// One entry of a folder: its name, and what stands there, links not followed.
struct EntreeStruct {
  std::string szNom;
  NatureEnum nNature;
};

// The entries of the folder, "." and ".." left out, in the order the system gives them, into
// *pEntrees. False, with *pErreur (an errno value), when they cannot be read to their end;
// *pEntrees then holds what was read.
bool ListFolder(const DossierStruct& dossier, std::vector<EntreeStruct>* pEntrees, int* pErreur);

// ---- A file held open for a whole run: a collection's journal ----------------------------

// Opens szNom in the folder for reading, and writing with bEcrire: a regular file only, never
// through a link (ERREUR_LIEN) and never waiting. -1, with *pErreur, when it cannot be.
int OpenHeldFile(const DossierStruct& dossier, std::string_view szNom, bool bEcrire, int* pErreur);

// Takes the exclusive advisory lock of the file open on fd, held until it is closed, without
// waiting. False, with *pErreur, when it cannot be taken: EWOULDBLOCK when another process
// holds it.
bool LockHeldFile(int fd, int* pErreur);

// The whole file open on fd, from its start, into *pOctets.
bool ReadHeldFile(int fd, std::string* pOctets, int* pErreur);

// Writes sz at nPlace of the file open on fd; syncs its bytes; cuts it to n bytes; sets its
// modification time to the file system's clock now (what its times say next is that clock).
bool WriteHeldFile(int fd, std::uint64_t nPlace, std::string_view sz, int* pErreur);
bool SyncHeldFile(int fd, int* pErreur);
bool CutHeldFile(int fd, std::uint64_t n, int* pErreur);
bool TouchHeldFile(int fd, int* pErreur);
// What the file open on fd is now.
bool StatHeldFile(int fd, EtatStruct* pEtat, int* pErreur);
void CloseHeldFile(int fd);

// Puts a new file holding szOctets at szNom in the folder, whatever stood there: written into
// a temporary file, locked (LockHeldFile), synced, then renamed over the name and the folder
// synced, so that the name never holds a piece of it and nobody locks it before this process.
// A regular file replaced gives it its mode. The new file stays open for reading and
// writing: its descriptor, or -1 with *pErreur.
int ReplaceHeldFile(const DossierStruct& dossier, std::string_view szNom, std::string_view szOctets,
                    bool bSync, int* pErreur);

}  // namespace norl
