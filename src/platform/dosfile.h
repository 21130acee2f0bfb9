// DOS text files. Listings are read as a 512-byte line buffer would see them: carriage
// returns dropped everywhere, a byte 0x1A ends the file, and a read takes at most 511
// characters of a line, its line feed included when it fits, so a longer line comes back as
// several. Reports are written with each line feed as carriage return and line feed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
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

// The line feeds of the 64 bytes at p, as a mask: bit i is set when p[i] is a line feed.
// The byte comparisons form a loop compilers turn into vector code; one multiplication per
// eight flags then gathers them into eight adjacent bits (each flag lands on its own bit, so
// no carry disturbs another).
inline std::uint64_t LineFeedMask64(const char* p) {
  unsigned char nEstLf[64];
  for (int i = 0; i < 64; ++i) nEstLf[i] = p[i] == '\n';
  constexpr std::uint64_t RASSEMBLE = 0x0102040810204080u;
  std::uint64_t nMasque = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (int k = 0; k < 8; ++k) {
      std::uint64_t nMot;
      std::memcpy(&nMot, nEstLf + 8 * k, 8);
      nMasque |= ((nMot * RASSEMBLE) >> 56) << (8 * k);
    }
  } else {
    for (int i = 0; i < 64; ++i) nMasque |= std::uint64_t{nEstLf[i]} << i;
  }
  return nMasque;
}

// Hands every line of the file, from the next one to the last, to fLigne(std::string_view).
// A last line without line feed is still a line, and a line of more than DOS_LIGNE_MAX
// characters comes back as several. The lines stay valid during the call only. Line feeds
// are found 64 bytes at a time, and the scan keeps its place in locals, not in *pR.
template <typename F>
void ForEachDosLine(DosReaderStruct* pR, F&& fLigne) {
  std::size_t nScan = pR->nDebut;  // no line feed lies between the line's start and nScan
  for (;;) {
    const char* p = pR->pBuf.get();
    const std::size_t nFin = pR->nFin;
    std::size_t nDebut = pR->nDebut;
    // Hands out the line that ends with the line feed at nLf.
    auto fJusquA = [&](std::size_t nLf) {
      while (nLf + 1 - nDebut > DOS_LIGNE_MAX) {
        fLigne(std::string_view(p + nDebut, DOS_LIGNE_MAX));
        nDebut += DOS_LIGNE_MAX;
      }
      fLigne(std::string_view(p + nDebut, nLf + 1 - nDebut));
      nDebut = nLf + 1;
    };
    for (; nScan + 64 <= nFin; nScan += 64)
      for (std::uint64_t nMasque = LineFeedMask64(p + nScan); nMasque != 0; nMasque &= nMasque - 1)
        fJusquA(nScan + static_cast<std::size_t>(std::countr_zero(nMasque)));
    if (pR->bFin) {
      for (; nScan < nFin; ++nScan)
        if (p[nScan] == '\n') fJusquA(nScan);
      while (nFin - nDebut > DOS_LIGNE_MAX) {
        fLigne(std::string_view(p + nDebut, DOS_LIGNE_MAX));
        nDebut += DOS_LIGNE_MAX;
      }
      if (nDebut < nFin) fLigne(std::string_view(p + nDebut, nFin - nDebut));
      pR->nDebut = nFin;
      return;
    }
    // A piece without line feed that is already too long is handed out now, so what waits
    // for the next block always stays small.
    while (nScan - nDebut >= DOS_LIGNE_MAX) {
      fLigne(std::string_view(p + nDebut, DOS_LIGNE_MAX));
      nDebut += DOS_LIGNE_MAX;
    }
    pR->nDebut = nDebut;
    nScan -= nDebut;  // the block moves to the start of the buffer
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
  std::string szTampon;  // the text being recoded, kept to save allocations

  DosWriterStruct() = default;
  DosWriterStruct(const DosWriterStruct&) = delete;
  DosWriterStruct& operator=(const DosWriterStruct&) = delete;
  ~DosWriterStruct();
};

// Creates szName, or empties it. False when that fails.
[[nodiscard]] bool CreateDosFile(DosWriterStruct* pW, const std::string& szName);

// Writes sz with every line feed as carriage return and line feed.
void WriteDos(DosWriterStruct* pW, std::string_view sz);

// Flushes and closes the report. False when any write, the flush or the close failed.
[[nodiscard]] bool CloseDosWriter(DosWriterStruct* pW);

}  // namespace norl
