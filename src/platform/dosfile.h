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

// A listing open for reading. Lines handed out stay valid until the next read.
struct DosReaderStruct {
  std::FILE* pFile = nullptr;
  std::unique_ptr<char[]> pBuf;  // bytes read and not yet handed out, CRs already removed
  std::size_t nDebut = 0;        // first byte not yet handed out
  std::size_t nFin = 0;          // end of the bytes read
  bool bFin = false;             // no more bytes will come: end of file, 0x1A or an error
  bool bErreur = false;          // a read failed after the file was opened

  DosReaderStruct() = default;
  DosReaderStruct(const DosReaderStruct&) = delete;
  DosReaderStruct& operator=(const DosReaderStruct&) = delete;
  ~DosReaderStruct();
};

// Opens szName for reading. False when it cannot be opened or read at all (a directory, for
// instance): such a listing does not exist for the tool.
[[nodiscard]] bool OpenDosFile(DosReaderStruct* pR, const std::string& szName);

// Reads more of the file after what is still to be handed out; sets bFin when nothing more
// will come.
void FillBuffer(DosReaderStruct* pR);

// Hands every line of the file, from the next one to the last, to fLigne(std::string_view).
// A last line without line feed is still a line, and a line of more than DOS_LIGNE_MAX
// characters comes back as several. The lines stay valid during the call only.
//
// Each line end is found with memchr, over at most DOS_LIGNE_MAX bytes: the C library's
// memchr is written for the processor it runs on, and on listings of short lines it does
// better than finding line feeds a word or 64 bytes at a time in portable code. The scan
// keeps its place in locals, not in *pR, so that the compiler holds it in registers.
template <typename F>
void ForEachDosLine(DosReaderStruct* pR, F&& fLigne) {
  for (;;) {
    const char* const pBloc = pR->pBuf.get();
    const char* const pFin = pBloc + pR->nFin;
    const char* pLigne = pBloc + pR->nDebut;
    for (;;) {
      const std::size_t nReste = static_cast<std::size_t>(pFin - pLigne);
      const std::size_t nMax = nReste < DOS_LIGNE_MAX ? nReste : DOS_LIGNE_MAX;
      if (const void* pLf = std::memchr(pLigne, '\n', nMax); pLf != nullptr) {
        const char* const pSuite = static_cast<const char*>(pLf) + 1;
        fLigne(std::string_view(pLigne, static_cast<std::size_t>(pSuite - pLigne)));
        pLigne = pSuite;
      } else if (nMax == DOS_LIGNE_MAX) {
        // DOS_LIGNE_MAX characters without a line feed: a read of the line buffer stops here.
        fLigne(std::string_view(pLigne, DOS_LIGNE_MAX));
        pLigne += DOS_LIGNE_MAX;
      } else {
        break;  // the rest of this line is in the next block
      }
    }
    if (pR->bFin) {
      if (pLigne < pFin) fLigne(std::string_view(pLigne, static_cast<std::size_t>(pFin - pLigne)));
      pR->nDebut = pR->nFin;
      return;
    }
    pR->nDebut = static_cast<std::size_t>(pLigne - pBloc);
    FillBuffer(pR);
  }
}

void CloseDosFile(DosReaderStruct* pR);

// True when something of that name is in the file system, readable or not.
bool FileExists(const std::string& szName);

// A report open for writing. Write errors are remembered and reported by CloseReport.
struct DosWriterStruct {
  std::FILE* pFile = nullptr;
  bool bErreur = false;
  std::string szTampon;             // the text being recoded, kept to save allocations
  std::unique_ptr<char[]> pTampon;  // the stream's buffer; it outlives the stream

  DosWriterStruct() = default;
  DosWriterStruct(const DosWriterStruct&) = delete;
  DosWriterStruct& operator=(const DosWriterStruct&) = delete;
  ~DosWriterStruct();
};

// Creates szName, or empties it. False when that fails.
[[nodiscard]] bool CreateDosFile(DosWriterStruct* pW, const std::string& szName);

// Writes sz with every line feed as carriage return and line feed.
void WriteDos(DosWriterStruct* pW, std::string_view sz);

// Writes sz as it is, each line feed left alone: for the page map, a UTF-8 file with plain
// line feeds. Errors are remembered like WriteDos's.
void WriteRaw(DosWriterStruct* pW, std::string_view sz);

// Flushes and closes the report. False when any write, the flush or the close failed.
[[nodiscard]] bool CloseDosWriter(DosWriterStruct* pW);

}  // namespace norl
