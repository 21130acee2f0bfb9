// The journal of a collection: what each run audited, one record a tape, so that a later run
// skips the tapes that did not change, resumes where a stopped run left off and tells a kept
// report that its listings changed since. This file holds the journal's format; the files it
// lives in and the decisions it serves are the collection's.
//
// A journal is a text file of lines. Its first line names it and the version of norl that
// wrote it, with a fingerprint of itself:
//
//   norl-journal 1 1.1.0 5f0c3a9d2e81b7c4
//
// then one line a record, appended as each tape ends, whose last field is the fingerprint
// (XXH64, hexadecimal) of the line before it:
//
//   T =a/T001 0 1767484800123456789 2 <listing> <listing> 3 <report> <report> <report>
//     =ARCHIVES%201988-A =T001 2048 2 6 3 1 4 2 1 3 0 9a1f...
//
// A listing is its size, modification and change times (nanoseconds since 1970), inode and
// fingerprint; a report is its extension, what it is to norl (EtatRapportEnum), what stands
// at its name (NatureEnum), then the same five. The tape's listings are B.1 to B.N, B.N+1
// absent. Texts start with '=' and have every byte that is no printable ASCII, and '%',
// written %XX. The run's options (0, or 1 with --html) follow the tape's name; the time after
// them is the file system's clock when the tape's audit began (the journal's own
// modification time then), the line's reference for what changed under an equal time stamp.
// The summary row closes the record: label, identifier, size, sessions, the six counts of
// the seats, warnings, and what became of the reports (RapportsEnum).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "reports/reports.h"

namespace norl {

// The journal's name in the collection's folder and in each sub-folder a run was made over.
constexpr std::string_view JOURNAL = "norl-collection.journal";

// What a report at its name is to norl.
enum EtatRapportEnum {
  RAPPORT_NORL,          // the bytes norl wrote from the record's listings, untouched since
  RAPPORT_NORL_PERIME,   // the bytes norl wrote, from listings that changed since
  RAPPORT_AUTRE,         // not known to be norl's: edited, replaced, a link, kept as found
  RAPPORT_AUTRE_PERIME,  // the same, and its listings changed since it stood there
};
inline bool IsNorlsOwn(EtatRapportEnum n) { return n == RAPPORT_NORL || n == RAPPORT_NORL_PERIME; }
inline bool IsStale(EtatRapportEnum n) {
  return n == RAPPORT_NORL_PERIME || n == RAPPORT_AUTRE_PERIME;
}

// One report of a record.
struct RapportNoteStruct {
  std::string szExt;  // lst, ver, csv, html
  EtatRapportEnum nEtat = RAPPORT_NORL;
  FichierVuStruct fichier;  // what stood at its name when the record was written
};

// One record: a tape as its last audit left it.
struct NoteStruct {
  BandeResumeStruct bande;  // its summary row; szBande relative to the journal's folder
  bool bHtml = false;       // the options that shape the reports: --html
  std::int64_t nTemps = 0;  // the file system's clock when the audit began, nanoseconds
  std::vector<FichierVuStruct> listings;  // B.1 to B.N as read
  std::vector<RapportNoteStruct> rapports;
};

// What a journal's bytes are.
enum JournalLuEnum {
  JOURNAL_LU,             // a journal of this version: notes holds its records
  JOURNAL_ETRANGER,       // no journal of norl
  JOURNAL_ENDOMMAGE,      // a journal of norl whose header, or a record that is not its last,
                          // does not check
  JOURNAL_AUTRE_VERSION,  // written by another version of norl, szVersion
};

struct JournalLuStruct {
  JournalLuEnum nEtat = JOURNAL_ETRANGER;
  std::string szVersion;          // the version that wrote it
  std::vector<NoteStruct> notes;  // its records, in the order they were written
  std::size_t nFin = 0;           // where its last record that checks ends: a last record
                                  // torn off (a run stopped while it was appended) is dropped
};

// Reads the bytes of a journal. A last record that does not check is dropped, every record
// before it kept; any other that does not check damages the whole journal.
void ParseJournal(std::string_view szOctets, JournalLuStruct* pLu);

// The first line of a journal of this version.
std::string JournalHeader();

// Appends the line of a record.
void AppendNote(std::string* pSz, const NoteStruct& note);

}  // namespace norl
