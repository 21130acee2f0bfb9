// A collection of tapes in one run: norl --all [--replace | --update] [--html] [-j N] DIR
// audits every tape below a folder, several at once, without a question, and sums them up.
#pragma once

#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

namespace norl {

// The first argument that asks for a collection; only this exact word.
constexpr std::string_view OPTION_ALL = "--all";
// The page map, asked for in either mode.
constexpr std::string_view OPTION_HTML = "--html";

// The most tapes audited at once (-j).
constexpr int TRAVAUX_MAX = 256;

// Runs norl --all on argv, argv[1] being --all. Every tape below the folder, a regular file
// B.1 whose B has 1 to 8 bytes and no dot, links never followed, is audited exactly as
// `norl PATH/B` (with --html, `norl --html PATH/B`) would audit it, with the answer yes
// (--replace) or no to every question, --update answering yes for the stale reports norl
// wrote itself; up to N tapes at once (-j N, by default the processors the process may run
// on). A tape that the journal DIR/norl-collection.journal shows unchanged since its last
// audit is skipped (see verdict.h). Standard output gets one line a tape, standard error each
// tape's messages together, both in the order of the tapes' names; then the summary
// DIR/norl-collection.csv (and DIR/norl-collection.html with --html) is written. run gives
// the console, the way of reading listings and the syncing of reports. Returns the exit
// code: 0 when every tape is complete, 5 when one or more has seats to look at again, none
// at all or stale reports, or when there is no tape, 4 after any failure of the system, 1
// for a usage error, a summary's name held by another file or a journal another run holds.
// Exhausted memory ends the process with exit code 3.
int RunCollection(const RunOptionsStruct& run, int argc, const char* const* argv);

}  // namespace norl
