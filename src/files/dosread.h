// Listings read as DOS text files, the way a 512-byte line buffer sees them: carriage
// returns dropped everywhere, a byte 0x1A ends the file, and a read takes at most 511
// characters of a line, its line feed included when it fits, so a longer line comes back as
// several. A line is handed out without its line end, with a flag for the line feed, so that
// the common CR LF line needs no copy.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "files/empreinte.h"
#include "files/recherche.h"
#include "system/dossier.h"
#include "system/projection.h"

namespace norl {

constexpr std::size_t DOS_LIGNE_MAX = 511;  // characters one line read can hold

// How listings are read: the tool's own choices by default. Tests and the fuzz target choose
// others, so that every way of reading runs under them in one build.
struct LectureStruct {
  // Bytes one read takes. A block this size stays in the processor's cache from the moment
  // the system copies it in until the last line of it is handed out; small blocks make
  // small inputs cross block ends. Never less than DOS_LIGNE_MAX + 1, which holds a whole
  // line read and more.
  std::size_t nBloc = std::size_t{1} << 17;
  // The instructions line ends are found with: the widest the processor has, by default.
  // Every search finds the same lines.
  RechercheEnum nRecherche = BestSearch();
  // A listing is mapped into memory where the system can, rather than read in blocks; what
  // it may have grown by meanwhile is then read in blocks after it.
  bool bProjection = true;
  // A listing that is a symbolic link is followed, as the user's own run does; a collection
  // follows none.
  bool bSuivreLiens = true;
  // The fingerprint of every byte of a listing is taken as it is read, for the journal of a
  // collection.
  bool bEmpreinte = false;
};

// One line read. It counts as many characters as a line buffer would hold for it: its text,
// and one more for the line feed when one ended it.
struct DosLineStruct {
  std::string_view szTexte;  // the characters before the line end, carriage returns dropped
  bool bLf = false;          // a line feed ended it; false for a last line without one, a
                             // piece of a long line, or a line cut short by 0x1A
};

inline std::size_t DosLength(const DosLineStruct& ligne) {
  return ligne.szTexte.size() + (ligne.bLf ? 1 : 0);
}

// Lines handed out at a time by ReadDosLines.
constexpr std::size_t DOS_LOT = 128;

// A listing open for reading. Lines handed out stay valid until the next read.
struct DosReaderStruct {
  int fd = -1;
  const char* pOctets = nullptr;   // the bytes lines are cut from: the mapping, or pBuf
  std::size_t nDebut = 0;          // first byte of pOctets not yet handed out
  std::size_t nFin = 0;            // end of the bytes at hand
  std::unique_ptr<char[]> pBuf;    // blocks read
  std::size_t nTaille = 0;         // bytes a block read takes
  std::size_t nPosition = 0;       // where the next block read starts in the file
  std::size_t nTailleOuverte = 0;  // the file's size when it was opened
  bool bFin = false;               // no more bytes will come: end of file, 0x1A or an error
  bool bErreur = false;            // a read failed after the file was opened
  bool bPerte = false;             // the data ended where the file lost its bytes under the
                                   // reader: the line that loss falls in is not handed out
  int nErreur = 0;                 // why the open or that read failed
  RechercheEnum nRecherche = RECHERCHE_PORTABLE;  // as LectureStruct::nRecherche
  ProjectionStruct proj;                          // the listing mapped, while it is
  std::unique_ptr<char[]> pRefaites;  // lines rebuilt without their inner carriage returns, and
                                      // last lines: DOS_LOT of DOS_LIGNE_MAX bytes, in turn
  std::size_t nRefaite = 0;           // the next of them to take
  std::size_t nRendu = 0;             // mapped bytes whose memory was given back
  std::size_t nVerifie = 0;           // mapped bytes known to be the file's own; past them, a
                                      // zero byte makes the reader ask the system again
  EtatStruct etat;                    // what the listing was when it was opened
  bool bEmpreinte = false;            // as LectureStruct::bEmpreinte
  EmpreinteStruct empreinte;          // the fingerprint of the bytes read so far
  std::size_t nEmpreinte = 0;         // mapped bytes the fingerprint holds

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

// Opens szNom in the folder for reading, read as lecture says. Opening never waits (a FIFO
// without a writer is refused at once) and never takes a terminal as the process's own.
[[nodiscard]] OuvertureEnum OpenDosFile(DosReaderStruct* pR, const DossierStruct& dossier,
                                        std::string_view szNom, const LectureStruct& lecture);
// The same for a path: its folder as it names it, then the file in it.
[[nodiscard]] OuvertureEnum OpenDosFile(DosReaderStruct* pR, const std::string& szName,
                                        const LectureStruct& lecture = {});

// With LectureStruct::bEmpreinte, the fingerprint of every byte of the file: those read, and
// the rest, read now, when the lines ended before the end of the file (a 0x1A).
std::uint64_t FinishFingerprint(DosReaderStruct* pR);

// Fills pLignes with the next lines of the file, at most DOS_LOT, and returns how many; 0
// when every line has been handed out. A last line without line feed is still a line, and a
// line of more than DOS_LIGNE_MAX characters comes back as several. The lines stay valid
// until the next call. When a read fails, or a mapped listing loses bytes under the reader
// (it shrank, its disk failed), the lines end before the line the failure falls in, and
// bErreur and nErreur say so.
std::size_t ReadDosLines(DosReaderStruct* pR, DosLineStruct* pLignes);

// Hands every line of the file, from the next one to the last, to fLigne(DosLineStruct).
// The lines stay valid during the call only.
template <typename F>
void ForEachDosLine(DosReaderStruct* pR, F&& fLigne) {
  DosLineStruct lignes[DOS_LOT];
  for (std::size_t n; (n = ReadDosLines(pR, lignes)) > 0;)
    for (std::size_t i = 0; i < n; ++i) fLigne(lignes[i]);
}

void CloseDosFile(DosReaderStruct* pR);

// The fingerprint of every byte of szNom, a regular file of the folder (a link is not
// followed), and what it was when opened. False, with *pErreur, when it cannot be read.
bool FingerprintFile(const DossierStruct& dossier, std::string_view szNom, EtatStruct* pEtat,
                     std::uint64_t* pEmpreinte, int* pErreur);

}  // namespace norl
