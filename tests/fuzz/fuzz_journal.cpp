// libFuzzer target for the reader of a collection's journal: any bytes, read as a journal as
// they are and behind a header of this version. Beyond what the sanitizers catch, what reads
// as a journal must give its records back whole: written again and read back, they are the
// same bytes and the same records, and the end of what checks lies within the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/journal.h"

namespace {

void Check(std::string_view sz) {
  norl::JournalLuStruct lu;
  norl::ParseJournal(sz, &lu);
  if (lu.nEtat != norl::JOURNAL_LU) return;
  if (lu.nFin > sz.size()) std::abort();
  std::string szEcrit = norl::JournalHeader();
  for (const norl::NoteStruct& note : lu.notes) norl::AppendNote(&szEcrit, note);
  norl::JournalLuStruct relu;
  norl::ParseJournal(szEcrit, &relu);
  if (relu.nEtat != norl::JOURNAL_LU || relu.nFin != szEcrit.size() ||
      relu.notes.size() != lu.notes.size())
    std::abort();
  std::string szRecrit = norl::JournalHeader();
  for (const norl::NoteStruct& note : relu.notes) norl::AppendNote(&szRecrit, note);
  if (szRecrit != szEcrit) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* p, std::size_t n) {
  const std::string_view sz(reinterpret_cast<const char*>(p), n);
  Check(sz);
  // The records after the first line, behind a header this version trusts.
  const std::size_t nLigne = sz.find('\n');
  Check(norl::JournalHeader() +
        std::string(nLigne == std::string_view::npos ? sz : sz.substr(nLigne + 1)));
  return 0;
}
