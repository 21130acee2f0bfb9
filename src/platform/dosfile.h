// DOS text files. Listings are read as a 512-byte line buffer would see them: carriage
// returns dropped everywhere, a byte 0x1A ends the file, and a read takes at most 511
// characters of a line, its line feed included when it fits, so a longer line comes back as
// several. Reports are written with each line feed as carriage return and line feed.
#pragma once

#include <cstddef>
#include <cstdio>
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

// Reads the next line into *pLigne. False at the end of the file (or at a read error, which
// sets bErreur); a last line without line feed is still a line.
bool ReadDosLine(DosReaderStruct* pR, std::string_view* pLigne);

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
