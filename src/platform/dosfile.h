// DOS text files. Listings are read as a 512-byte line buffer would see them: carriage
// returns dropped everywhere, a byte 0x1A ends the file, and a read takes at most 511
// characters of a line, its line feed included when it fits, so a longer line comes back as
// several. Reports are written with each line feed as carriage return and line feed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace norl {

constexpr std::size_t DOS_LIGNE_MAX = 511;  // characters one line read can hold

// Characters that end the directory part of a path.
#if defined(_WIN32)
constexpr std::string_view DIR_SEPARATEURS = "/\\:";
#else
constexpr std::string_view DIR_SEPARATEURS = "/";
#endif

// Errors are the system's errno values; a listing name that is no regular file (a directory,
// a FIFO, a device) has one of its own.
constexpr int ERREUR_PAS_FICHIER = -1;

// The system's words for nErreur, in the C locale ("No space left on device"); nullptr for
// ERREUR_PAS_FICHIER, which the caller words itself.
const char* SystemReason(int nErreur);

// How listings are read: the tool's own choices by default. Tests and the fuzz target choose
// others, so that every way of reading runs under them in one build.
struct LectureStruct {
  // Bytes one read takes. A block this size stays in the processor's cache from the moment
  // the system copies it in until the last line of it is handed out; small blocks make
  // small inputs cross block ends. Never less than DOS_LIGNE_MAX + 1, which holds a whole
  // line read and more.
  std::size_t nBloc = std::size_t{1} << 17;
  // Line ends are found with the processor's vector instructions where it has them (SSE2,
  // NEON), otherwise a word at a time; both find the same lines.
  bool bVecteurs = true;
  // A listing is mapped into memory where the system can, rather than read in blocks; what
  // it may have grown by meanwhile is then read in blocks after it.
  bool bProjection = true;
};

// A listing mapped into memory, read-only: its n bytes from p.
struct ProjectionStruct {
  const char* p = nullptr;
  std::size_t n = 0;
  void* pReserve = nullptr;  // the span of address space held for it
  std::size_t nReserve = 0;
};

// A listing open for reading. Lines handed out stay valid until the next read.
struct DosReaderStruct {
  int fd = -1;
  const char* pOctets = nullptr;      // the bytes lines are cut from: the mapping, or pBuf
  std::size_t nDebut = 0;             // first byte of pOctets not yet handed out
  std::size_t nFin = 0;               // end of the bytes at hand
  std::unique_ptr<char[]> pBuf;       // blocks read; the bytes of a line rebuilt without its CRs
  std::size_t nTaille = 0;            // bytes a block read takes
  bool bFin = false;                  // no more bytes will come: end of file, 0x1A or an error
  bool bErreur = false;               // a read failed after the file was opened
  int nErreur = 0;                    // why the open or that read failed
  bool bVecteurs = true;              // as LectureStruct::bVecteurs
  bool bProjection = true;            // as LectureStruct::bProjection
  ProjectionStruct proj;              // the listing mapped, while it is
  std::unique_ptr<char[]> pRefaites;  // lines of the mapping rebuilt without their CRs
  std::size_t nRendu = 0;             // mapped bytes whose memory was given back

  DosReaderStruct() = default;
  DosReaderStruct(const DosReaderStruct&) = delete;
  DosReaderStruct& operator=(const DosReaderStruct&) = delete;
  ~DosReaderStruct();
};

// What opening a listing found.
enum OuvertureEnum {
  LISTING_OUVERT,    // open, ready to read
  LISTING_ABSENT,    // nothing at all stands at the name (a link that points nowhere does)
  LISTING_ILLISIBLE  // the name is there but is no listing to read; nErreur says why
};

// Opens szName for reading, read as lecture says. Opening never waits (a FIFO without a
// writer is refused at once) and never takes a terminal as the process's own.
[[nodiscard]] OuvertureEnum OpenDosFile(DosReaderStruct* pR, const std::string& szName,
                                        const LectureStruct& lecture = {});

// Reads more of the file after what is still to be handed out; sets bFin when nothing more
// will come, and bErreur with nErreur when a read failed.
void FillBuffer(DosReaderStruct* pR);

// Lines handed out at a time by ReadDosLines.
constexpr std::size_t DOS_LOT = 128;

// Fills pLignes with the next lines of the file, at most DOS_LOT, and returns how many; 0
// when every line has been handed out. A last line without line feed is still a line, and a
// line of more than DOS_LIGNE_MAX characters comes back as several. The lines stay valid
// until the next call.
std::size_t ReadDosLines(DosReaderStruct* pR, std::string_view* pLignes);

// Hands every line of the file, from the next one to the last, to fLigne(std::string_view).
// The lines stay valid during the call only.
template <typename F>
void ForEachDosLine(DosReaderStruct* pR, F&& fLigne) {
  std::string_view lignes[DOS_LOT];
  for (std::size_t n; (n = ReadDosLines(pR, lignes)) > 0;)
    for (std::size_t i = 0; i < n; ++i) fLigne(lignes[i]);
}

void CloseDosFile(DosReaderStruct* pR);

// True when something of that name is in the file system, readable or not.
bool FileExists(const std::string& szName);

// A report being written. It goes into a new temporary file beside its name, which takes
// the name only once every byte is written and synced: until then, whatever stood at the
// name stays as it was, and on any failure the temporary file is removed.
struct DosWriterStruct {
  int fd = -1;
  std::string szNom;                // the report's name
  std::string szTemp;               // the temporary file the report is written into
  unsigned nMode = 0;               // permissions the report gets
  bool bSync = true;                // sync the file before it takes the name
  int nErreur = 0;                  // the first failure (errno), 0 while there is none
  std::unique_ptr<char[]> pTampon;  // bytes not yet handed to the system
  std::size_t nTampon = 0;

  DosWriterStruct() = default;
  DosWriterStruct(const DosWriterStruct&) = delete;
  DosWriterStruct& operator=(const DosWriterStruct&) = delete;
  ~DosWriterStruct();  // a report never closed is abandoned: its temporary file goes
};

// Starts the report szName: creates its temporary file, exclusively, under a name of its
// own in the same directory. False, with nErreur, when that fails.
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
// untouched, unless only the sync of the directory after the rename failed (the report then
// stands at its name, not known to be durable).
[[nodiscard]] bool CloseDosWriter(DosWriterStruct* pW);

// Drops the report being written: its temporary file is removed.
void AbandonDosWriter(DosWriterStruct* pW);

// The temporary file being written, if any, known to the process as a whole: a fatal
// message or a signal that ends the run removes it, so no piece of a report is left behind.
// RemovePendingFile makes only async-signal-safe calls.
void RegisterPendingFile(const std::string& szTemp);
void ForgetPendingFile();
void RemovePendingFile();

// Maps the whole listing open on fd, which the caller reads until UnmapListing; one listing
// at a time. False when the system cannot, or will not (an empty file, no room left for
// it, a system without mappings): the caller reads the file instead.
bool MapListingFd(int fd, ProjectionStruct* pProj);
void UnmapListing(ProjectionStruct* pProj);
// Gives back the memory of the mapped bytes nDebut to nFin, read already. They can still
// be read: the system maps them again.
void DropMappedPages(const ProjectionStruct& proj, std::size_t nDebut, std::size_t nFin);
// A zero byte at nPlace of the mapped listing open on fd: true when it is not the file's own,
// because the file shrank or failed under the mapping.
bool MappedBytesLost(int fd, std::size_t nPlace);
// True when a page of the mapped listing failed (it shrank or its disk failed) since it was
// mapped.
bool MappingFailed();
// Moves the reading position of fd to nPlace. False, with *pErreur, when that fails.
bool SeekFd(int fd, std::size_t nPlace, int* pErreur);

// The system calls under the DOS files, one set per system. Each returns -1 (or false) on
// failure with *pErreur set.
int OpenListingFd(const std::string& szName, int* pErreur);  // regular files only
long ReadFd(int fd, char* p, std::size_t n, int* pErreur);
void CloseFd(int fd);
int CreateTempFd(const std::string& szNom, std::string* pTemp, unsigned* pMode, int* pErreur);
bool WriteFd(int fd, const char* p, std::size_t n, int* pErreur);
bool FinishTempFd(int fd, unsigned nMode, bool bSync, int* pErreur);  // mode, sync, close
// Puts szTemp in place of szNom; with bSync, then syncs the directory that holds them.
bool ReplaceName(const std::string& szTemp, const std::string& szNom, bool bSync, int* pErreur);
void RemoveName(const char* szNom);  // async-signal-safe

}  // namespace norl
