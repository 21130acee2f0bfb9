// Files and folders on POSIX systems, every name relative to the descriptor of its folder:
// the *at calls resolve a name in the folder that was opened, whatever its path has become
// since.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/random.h>
#include <sys/xattr.h>
#endif
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "system/dossier.h"
#include "system/noms.h"
#include "system/pending.h"
#include "system/signaux.h"
#include "system/system.h"

namespace norl {

namespace {

// A folder that may be searched but not read is opened for search alone: names in it can
// still be opened, created and renamed.
#if defined(O_PATH)
constexpr int OUVERTURE_RECHERCHE = O_PATH;
#elif defined(O_SEARCH)
constexpr int OUVERTURE_RECHERCHE = O_SEARCH;
#else
constexpr int OUVERTURE_RECHERCHE = 0;
#endif

// The folder a name is relative to: the current one when the folder is the current folder
// of the process and could not be opened otherwise.
int FdOf(const DossierStruct& d) { return d.fd >= 0 ? d.fd : AT_FDCWD; }

NatureEnum NatureOfMode(mode_t nMode) {
  if (S_ISREG(nMode)) return NATURE_FICHIER;
  return S_ISDIR(nMode) ? NATURE_DOSSIER : NATURE_AUTRE;
}

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void FillEtat(const struct stat& st, EtatStruct* pEtat) {
  pEtat->nNature = NatureOfMode(st.st_mode);
  pEtat->nTaille = static_cast<std::uint64_t>(st.st_size);
  pEtat->nModif = Nanoseconds(st.st_mtim);
  pEtat->nChange = Nanoseconds(st.st_ctim);
  pEtat->nInode = static_cast<std::uint64_t>(st.st_ino);
}

// Opens the folder at szNom relative to fdParent with nSuivre (0 or O_NOFOLLOW): for reading
// where it may be read, for search alone where it may only be searched.
void OpenFolderAt(DossierStruct* p, int fdParent, const char* szNom, int nSuivre) {
  int fd;
  do {
    fd = openat(fdParent, szNom, O_RDONLY | O_DIRECTORY | O_CLOEXEC | nSuivre);
  } while (fd < 0 && errno == EINTR);
  p->bLisible = fd >= 0;
  if (fd < 0 && errno == EACCES && OUVERTURE_RECHERCHE != 0)
    fd = openat(fdParent, szNom, OUVERTURE_RECHERCHE | O_DIRECTORY | O_CLOEXEC | nSuivre);
  if (fd >= 0) {
    p->fd = fd;
    return;
  }
  p->nErreur = errno;
  // A link asked not to be followed makes a folder's open fail as "not a directory": the
  // name itself says what it is.
  struct stat st {};
  if (nSuivre != 0 && (errno == ENOTDIR || errno == ELOOP) &&
      fstatat(fdParent, szNom, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    p->nErreur = ERREUR_LIEN;
}

}  // namespace

void OpenFolder(DossierStruct* pDossier, std::string_view szPrefixe) {
  CloseFolder(pDossier);
  pDossier->szPrefixe = szPrefixe;
  const std::string szChemin = szPrefixe.empty() ? "." : std::string(szPrefixe);
  OpenFolderAt(pDossier, AT_FDCWD, szChemin.c_str(), 0);
}

void OpenSubfolder(DossierStruct* pDossier, const DossierStruct& parent, std::string_view szNom) {
  CloseFolder(pDossier);
  pDossier->szPrefixe = parent.szPrefixe;
  pDossier->szPrefixe.append(szNom).push_back('/');
  if (parent.nErreur != 0) {
    pDossier->nErreur = parent.nErreur;
    return;
  }
  OpenFolderAt(pDossier, FdOf(parent), std::string(szNom).c_str(), O_NOFOLLOW);
}

void CloseFolder(DossierStruct* pDossier) {
  if (pDossier->fd >= 0) close(pDossier->fd);
  pDossier->fd = -1;
  pDossier->nErreur = 0;
  pDossier->bLisible = false;
}

bool StatIn(const DossierStruct& dossier, std::string_view szNom, EtatStruct* pEtat, int* pErreur) {
  *pEtat = EtatStruct{};
  if (dossier.nErreur != 0) {
    if (dossier.nErreur == ENOENT) return true;
    *pErreur = dossier.nErreur;
    return false;
  }
  struct stat st {};
  if (fstatat(FdOf(dossier), std::string(szNom).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    *pErreur = errno;
    return false;
  }
  FillEtat(st, pEtat);
  return true;
}

bool ExistsIn(const DossierStruct& dossier, std::string_view szNom) {
  struct stat st {};
  // A link that points nowhere is still a name the user may care about.
  return dossier.nErreur == 0 &&
         fstatat(FdOf(dossier), std::string(szNom).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void RemoveIn(const DossierStruct& dossier, std::string_view szNom) {
  if (dossier.nErreur == 0) unlinkat(FdOf(dossier), std::string(szNom).c_str(), 0);
}

bool FileExists(const std::string& szName) {
  struct stat st {};
  return lstat(szName.c_str(), &st) == 0;
}

bool ListFolder(const DossierStruct& dossier, std::vector<EntreeStruct>* pEntrees, int* pErreur) {
  if (dossier.nErreur != 0 || !dossier.bLisible) {
    *pErreur = dossier.nErreur != 0 ? dossier.nErreur : EACCES;
    return false;
  }
  // The listing gets a descriptor of its own, so that closing it leaves the folder open.
  const int fd = openat(dossier.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* const pDir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (pDir == nullptr) {
    *pErreur = errno;
    if (fd >= 0) close(fd);
    return false;
  }
  bool bOk = true;
  for (;;) {
    errno = 0;
    const dirent* const pEntree = readdir(pDir);
    if (pEntree == nullptr) {
      if (errno != 0) *pErreur = errno, bOk = false;
      break;
    }
    const char* const szNom = pEntree->d_name;
    if (std::strcmp(szNom, ".") == 0 || std::strcmp(szNom, "..") == 0) continue;
    NatureEnum nNature = NATURE_AUTRE;
    switch (pEntree->d_type) {
      case DT_REG:
        nNature = NATURE_FICHIER;
        break;
      case DT_DIR:
        nNature = NATURE_DOSSIER;
        break;
      case DT_UNKNOWN: {
        // Some file systems do not say: the entry itself is asked, its link never followed.
        struct stat st {};
        nNature = fstatat(dirfd(pDir), szNom, &st, AT_SYMLINK_NOFOLLOW) == 0
                      ? NatureOfMode(st.st_mode)
                      : NATURE_AUCUNE;
        break;
      }
      default:
        break;
    }
    if (nNature != NATURE_AUCUNE) pEntrees->push_back({szNom, nNature});
  }
  closedir(pDir);
  return bOk;
}

namespace {

// The regular file szNom of the folder, opened with nFlags; -1 with *pErreur set to the
// system's reason, ERREUR_LIEN for a link that O_NOFOLLOW refused, or ERREUR_PAS_FICHIER
// when what stands there is no regular file (a folder cannot be opened for writing: it is
// no file either, whatever the way it is asked). O_NONBLOCK: a FIFO without a writer would
// otherwise hold the run for ever; it opens at once and is then refused for what it is.
int OpenRegularAt(const DossierStruct& dossier, std::string_view szNom, int nFlags, int* pErreur) {
  if (dossier.nErreur != 0) {
    *pErreur = dossier.nErreur;
    return -1;
  }
  const std::string sz(szNom);
  int fd;
  do {
    fd = openat(FdOf(dossier), sz.c_str(), nFlags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *pErreur = errno == ELOOP && (nFlags & O_NOFOLLOW) != 0 ? ERREUR_LIEN
               : errno == EISDIR                            ? ERREUR_PAS_FICHIER
                                                            : errno;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *pErreur = ERREUR_PAS_FICHIER;
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int OpenListingFd(const DossierStruct& dossier, std::string_view szNom, bool bSuivre,
                  int* pErreur) {
  return OpenRegularAt(dossier, szNom, O_RDONLY | (bSuivre ? 0 : O_NOFOLLOW), pErreur);
}

bool StatFd(int fd, EtatStruct* pEtat, int* pErreur) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    *pErreur = errno;
    return false;
  }
  FillEtat(st, pEtat);
  return true;
}

long ReadFd(int fd, char* p, std::size_t n, int* pErreur) {
  ssize_t nLu;
  do {
    nLu = read(fd, p, n);
  } while (nLu < 0 && errno == EINTR);
  if (nLu < 0) *pErreur = errno;
  return static_cast<long>(nLu);
}

void CloseFd(int fd) { close(fd); }

bool SeekFd(int fd, std::size_t nPlace, int* pErreur) {
  if (lseek(fd, static_cast<off_t>(nPlace), SEEK_SET) >= 0) return true;
  *pErreur = errno;
  return false;
}

bool WriteFd(int fd, const char* p, std::size_t n, int* pErreur) {
  while (n > 0) {
    const ssize_t nEcrit = write(fd, p, n);
    if (nEcrit < 0) {
      if (errno == EINTR) continue;
      *pErreur = errno;
      return false;
    }
    p += nEcrit;
    n -= static_cast<std::size_t>(nEcrit);
  }
  return true;
}

namespace {

#if defined(__linux__)
// The access ACL of a file: the extended attribute the kernel keeps it in, read and written
// as the bytes it is, so no ACL library is needed.
constexpr const char* ACL_ACCES = "system.posix_acl_access";

// Reads the access ACL of the file open on fdChemin (a descriptor for its path only) into
// *pAcl, empty when it has none. Reading an ACL needs no access to the file: it is read
// through the descriptor's name in /proc, which names that very file; on a system without
// /proc mounted, through the file's path, szChemin.
bool ReadAcl(int fdChemin, const std::string& szChemin, std::vector<char>* pAcl, bool* pSansAcl,
             int* pErreur) {
  char szProc[64];
  std::snprintf(szProc, sizeof szProc, "/proc/self/fd/%d", fdChemin);
  const char* szLu = access("/proc/self/fd", F_OK) == 0 ? szProc : szChemin.c_str();
  for (;;) {
    const ssize_t nTaille = getxattr(szLu, ACL_ACCES, nullptr, 0);
    if (nTaille < 0) {
      if (errno == ENODATA) return true;
      if (errno == ENOTSUP) return *pSansAcl = true;
      *pErreur = errno;
      return false;
    }
    pAcl->resize(static_cast<std::size_t>(nTaille));
    const ssize_t nLu = getxattr(szLu, ACL_ACCES, pAcl->data(), pAcl->size());
    if (nLu >= 0) {
      pAcl->resize(static_cast<std::size_t>(nLu));
      return true;
    }
    if (errno != ERANGE) {  // ERANGE: the ACL grew meanwhile, it is read again
      *pErreur = errno;
      return false;
    }
  }
}

// Gives the temporary file open on fd the access ACL of the regular file on fdChemin, or
// none when that file has none (the folder's default ACL may have given the new file one). A
// file system without ACLs has nothing to keep. False, with *pErreur, when the ACL is there
// and cannot be read or given: the report must not grant access its old file did not.
bool KeepAcl(int fd, int fdChemin, const std::string& szChemin, int* pErreur) {
  std::vector<char> acl;
  bool bSansAcl = false;
  if (!ReadAcl(fdChemin, szChemin, &acl, &bSansAcl, pErreur)) return false;
  if (bSansAcl) return true;
  if (acl.empty()) {
    if (fremovexattr(fd, ACL_ACCES) == 0 || errno == ENODATA || errno == ENOTSUP) return true;
  } else if (fsetxattr(fd, ACL_ACCES, acl.data(), acl.size(), 0) == 0) {
    return true;
  }
  *pErreur = errno;
  return false;
}
#else
bool KeepAcl(int, int, const std::string&, int*) { return true; }
#endif

// The temporary file open on fd takes what the regular file it replaces, described by st,
// says about who may do what with it: its owner and group where this process may give them
// (root may, an owner may give its file a group it belongs to), otherwise what it can, as
// sed -i does; and its access ACL. Its set-user-ID and set-group-ID bits go when its owner
// could not be kept, as cp -p drops them: the new file must not run with the rights of its
// new owner where its old owner gave them. Its permission bits come last, when it is
// finished.
bool KeepOwnerAndAcl(int fd, int fdChemin, const std::string& szChemin, const struct stat& st,
                     unsigned* pMode, int* pErreur) {
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    *pMode &= ~static_cast<unsigned>(S_ISUID | S_ISGID);
    if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // The file stays this process's own, with its group: the run goes on.
    }
  }
  return KeepAcl(fd, fdChemin, szChemin, pErreur);
}

// Six characters a temporary name ends with, never the same twice in this process and hard
// to guess from outside it; the file is created exclusively in any case.
void AppendUniqueSuffix(std::string* pSz) {
  static std::atomic<std::uint64_t> nSuivant{0};
  std::uint64_t n = 0;
#if defined(__linux__)
  if (getrandom(&n, sizeof n, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof n)) n = 0;
#endif
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  n ^= (static_cast<std::uint64_t>(getpid()) << 32) ^ static_cast<std::uint64_t>(t.tv_nsec) ^
       (nSuivant.fetch_add(1) * 0x9E3779B97F4A7C15u);
  constexpr char CHIFFRES[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int i = 0; i < 6; ++i, n /= 62) pSz->push_back(CHIFFRES[n % 62]);
}

// The umask, read by setting it, once for the process: read at every report, it could be
// caught at 0 by another thread's reading and then set so for good, while a collection
// creates the reports of several tapes at once.
mode_t Umask() {
  static const mode_t nMasque = [] {
    const mode_t n = umask(0);
    umask(n);
    return n;
  }();
  return nMasque;
}

}  // namespace

int CreateTempFd(const DossierStruct& dossier, std::string_view szNom, std::string* pTemp,
                 unsigned* pMode, int* pErreur) {
  if (dossier.nErreur != 0) {
    *pErreur = dossier.nErreur;
    return -1;
  }
  const int fdDossier = FdOf(dossier);
  const std::string szCible(szNom);
  // The report keeps the permissions, owner, group and ACL of the regular file it replaces;
  // a new name, or a link or anything else that is replaced, gets what a new file would. The
  // file replaced is held by a descriptor of its path alone, so what is kept is that file's.
  const int fdAncien =
      openat(fdDossier, szCible.c_str(), OUVERTURE_RECHERCHE | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  const bool bRemplace = fdAncien >= 0 && fstat(fdAncien, &st) == 0 && S_ISREG(st.st_mode);
  *pMode = bRemplace ? st.st_mode & 07777 : 0666 & ~Umask();
  // A name nobody else has, created exclusively: no other file, and no link planted in
  // advance, can be written through. It starts with a dot, so that one left behind by a run
  // killed outright (SIGKILL, a power cut) does not stand among the reports.
  int fd = -1;
  std::string szTemp;
  for (int nEssai = 0; nEssai < 100 && fd < 0; ++nEssai) {
    szTemp = "." + szCible + ".";
    AppendUniqueSuffix(&szTemp);
    fd =
        openat(fdDossier, szTemp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) {
    *pErreur = errno;
  } else if (bRemplace &&
             !KeepOwnerAndAcl(fd, fdAncien, dossier.szPrefixe + szCible, st, pMode, pErreur)) {
    close(fd);
    unlinkat(fdDossier, szTemp.c_str(), 0);
    fd = -1;
  }
  if (fdAncien >= 0) close(fdAncien);
  if (fd >= 0) *pTemp = szTemp;
  return fd;
}

bool PutInPlace(int fd, const DossierStruct& dossier, const std::string& szTemp,
                std::string_view szNom, unsigned nMode, bool bSync, EtatStruct* pEtat,
                int* pErreur) {
  // The permission bits come after the owner (a change of owner clears the set-user-ID and
  // set-group-ID bits) and before the sync, which then makes them durable with the bytes.
  bool bOk = true;
  if (fchmod(fd, static_cast<mode_t>(nMode)) != 0) *pErreur = errno, bOk = false;
  if (bOk && bSync && fsync(fd) != 0) *pErreur = errno, bOk = false;
  if (bOk &&
      renameat(FdOf(dossier), szTemp.c_str(), FdOf(dossier), std::string(szNom).c_str()) != 0)
    *pErreur = errno, bOk = false;
  // The rename changes the file's change time: what the journal keeps is read after it, from
  // the file itself, not from the name, which another may take meanwhile.
  int nErreurEtat = 0;
  if (bOk) StatFd(fd, pEtat, &nErreurEtat);
  if (close(fd) != 0 && bOk) *pErreur = errno, bOk = false;
  return bOk;
}

bool SyncFolder(const DossierStruct& dossier, std::string_view szDans, int* pErreur) {
  if (dossier.nErreur != 0) {
    *pErreur = dossier.nErreur;
    return false;
  }
  if (dossier.bLisible || dossier.fd < 0) {
    const int fd = dossier.fd >= 0 ? dossier.fd : open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool bOk = fd >= 0 && fsync(fd) == 0;
    if (!bOk) *pErreur = errno;
    if (fd >= 0 && fd != dossier.fd) close(fd);
    return bOk;
  }
  // A folder that may only be searched cannot be synced itself: the file system that holds
  // it is, through a file just put in it.
  const int fd = openat(dossier.fd, std::string(szDans).c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *pErreur = errno;
    return false;
  }
#if defined(__linux__)
  const bool bOk = syncfs(fd) == 0;
  if (!bOk) *pErreur = errno;
#else
  sync();
  const bool bOk = true;
#endif
  close(fd);
  return bOk;
}

int RemovalFd(const DossierStruct& dossier) { return FdOf(dossier); }

int OpenHeldFile(const DossierStruct& dossier, std::string_view szNom, bool bEcrire, int* pErreur) {
  return OpenRegularAt(dossier, szNom, (bEcrire ? O_RDWR : O_RDONLY) | O_NOFOLLOW, pErreur);
}

bool LockHeldFile(int fd, int* pErreur) {
  int n;
  do {
    n = flock(fd, LOCK_EX | LOCK_NB);
  } while (n != 0 && errno == EINTR);
  if (n == 0) return true;
  *pErreur = errno;
  return false;
}

bool ReadHeldFile(int fd, std::string* pOctets, int* pErreur) {
  pOctets->clear();
  char sz[1 << 16];
  for (off_t nPlace = 0;;) {
    const ssize_t n = pread(fd, sz, sizeof sz, nPlace);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *pErreur = errno;
      return false;
    }
    if (n == 0) return true;
    pOctets->append(sz, static_cast<std::size_t>(n));
    nPlace += n;
  }
}

bool WriteHeldFile(int fd, std::uint64_t nPlace, std::string_view sz, int* pErreur) {
  for (std::size_t nFait = 0; nFait < sz.size();) {
    const ssize_t n =
        pwrite(fd, sz.data() + nFait, sz.size() - nFait, static_cast<off_t>(nPlace + nFait));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *pErreur = errno;
      return false;
    }
    nFait += static_cast<std::size_t>(n);
  }
  return true;
}

bool SyncHeldFile(int fd, int* pErreur) {
  if (fdatasync(fd) == 0) return true;
  *pErreur = errno;
  return false;
}

bool CutHeldFile(int fd, std::uint64_t n, int* pErreur) {
  if (ftruncate(fd, static_cast<off_t>(n)) == 0) return true;
  *pErreur = errno;
  return false;
}

bool TouchHeldFile(int fd, int* pErreur) {
  // No times given: the file system sets them to its own clock, a file server's included.
  if (futimens(fd, nullptr) == 0) return true;
  *pErreur = errno;
  return false;
}

bool StatHeldFile(int fd, EtatStruct* pEtat, int* pErreur) { return StatFd(fd, pEtat, pErreur); }

void CloseHeldFile(int fd) { close(fd); }

int ReplaceHeldFile(const DossierStruct& dossier, std::string_view szNom, std::string_view szOctets,
                    bool bSync, int* pErreur) {
  std::string szTemp;
  unsigned nMode = 0;
  int fd;
  {
    const PendingCreationStruct creation;
    if (!creation.bPermise) {
      *pErreur = EINTR;
      return -1;
    }
    fd = CreateTempFd(dossier, szNom, &szTemp, &nMode, pErreur);
    if (fd < 0) return -1;
    RegisterPendingFile(FdOf(dossier), szTemp);
  }
  bool bOk = WriteHeldFile(fd, 0, szOctets, pErreur) && LockHeldFile(fd, pErreur);
  if (bOk && fchmod(fd, static_cast<mode_t>(nMode)) != 0) *pErreur = errno, bOk = false;
  if (bOk && bSync && fsync(fd) != 0) *pErreur = errno, bOk = false;
  if (bOk &&
      renameat(FdOf(dossier), szTemp.c_str(), FdOf(dossier), std::string(szNom).c_str()) != 0)
    *pErreur = errno, bOk = false;
  if (!bOk) unlinkat(FdOf(dossier), szTemp.c_str(), 0);
  ForgetPendingFile();
  if (bOk && bSync) bOk = SyncFolder(dossier, szNom, pErreur);
  if (bOk) return fd;
  close(fd);
  return -1;
}

void RemoveName(int fdDossier, const char* szNom) { unlinkat(fdDossier, szNom, 0); }

}  // namespace norl
