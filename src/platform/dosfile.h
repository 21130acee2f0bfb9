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

// The position of the first line feed in the n bytes at p, or n when there is none.
inline std::size_t FindLineFeed(const char* p, std::size_t n) {
  // Eight bytes at a time: a byte of the word XOR line feed is zero exactly where the word
  // holds a line feed, and the classic zero-byte test marks it with its high bit. Bits below
  // the first marked byte are never false marks, so the lowest one is the first line feed.
  constexpr std::uint64_t UNS = 0x0101010101010101u;
  constexpr std::uint64_t HAUTS = 0x8080808080808080u;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t nMot;
      std::memcpy(&nMot, p + i, 8);
      const std::uint64_t nX = nMot ^ (UNS * '\n');
      const std::uint64_t nMarques = (nX - UNS) & ~nX & HAUTS;
      if (nMarques != 0) return i + static_cast<std::size_t>(std::countr_zero(nMarques)) / 8;
    }
  }
  for (; i < n; ++i)
    if (p[i] == '\n') return i;
  return n;
}

// Reads the next line into *pLigne. False at the end of the file (or at a read error, which
// sets bErreur); a last line without line feed is still a line.
bool ReadDosLineSlow(DosReaderStruct* pR, std::string_view* pLigne);
inline bool ReadDosLine(DosReaderStruct* pR, std::string_view* pLigne) {
  // Most lines lie whole in the buffer: found here, without a call.
  const char* pDebut = pR->pBuf.get() + pR->nDebut;
  const std::size_t nReste = pR->nFin - pR->nDebut;
  if (nReste > DOS_LIGNE_MAX) {
    const std::size_t nLf = FindLineFeed(pDebut, DOS_LIGNE_MAX);
    const std::size_t nLong = nLf < DOS_LIGNE_MAX ? nLf + 1 : DOS_LIGNE_MAX;
    *pLigne = std::string_view(pDebut, nLong);
    pR->nDebut += nLong;
    return true;
  }
  return ReadDosLineSlow(pR, pLigne);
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
