// The run driver: one run from the command line to the last report.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

namespace norl {

// What became of a tape's report steps.
struct RapportsStruct {
  int nEcrits = 0;             // written, and in place of whatever stood at their names
  int nGardes = 0;             // not written: what stood at the name stays, as the answer no wants
  int nIdentiques = 0;         // not written: what stands at the name holds what they would
  int nEchecs = 0;             // not written: the system failed them (said on standard error); the
                               // folder's sync that failed counts as one more
  std::string szDernierEcrit;  // the last report written, which the folder is synced through
  // Told what became of each step, with the extension of its report, when set.
  std::function<void(std::string_view, const IssueStruct&)> fIssue;
};

// The session loop of one tape: reads szFichier.1, szFichier.2, ... in turn until one is
// missing, each with its progress text on standard output, then sets NbSession. fListing,
// when given, is told each listing's name before it is read.
void ReadSessions(CatalogueStruct& cat, const std::string& szFichier,
                  const std::function<void(const std::string&)>& fListing = {});

// The report steps of one tape, in their fixed order, each with its progress text: the three
// reports of szFichier, then the page map when bHtml; fIssue, when given, is told what became
// of each. Once the last report took its name, the folder is synced (once, for them all):
// a failure there is said and fails the last step.
RapportsStruct WriteReports(
    CatalogueStruct& cat, const std::string& szFichier, bool bHtml,
    const std::function<void(std::string_view, const IssueStruct&)>& fIssue = {});

// Derives the base name from the argument: the directory part as given, then at most 8
// characters of the file name, cut at its first dot. False when that leaves no file name.
bool MakeBaseName(std::string_view szArgument, std::string* pFichier);

// Runs norl on the command line argv into the clean catalogue cat: reads BASE.1, BASE.2, ...
// until one is missing, then writes the three reports, and the page map BASE.html when the
// first argument is --html (the base name is then the second). A first argument --help or -h
// (and /? on Windows) prints the usage instead, --version the version, on standard output,
// and nothing else is done; a first argument --all audits a collection instead (see
// collection.h). Returns the exit code: 0 after a complete run or a text asked for,
// 4 after a complete run in which the system failed a listing or a report, 1 without base
// name, 2 for an empty base name. Exhausted memory ends the process with exit code 3.
int RunNorl(CatalogueStruct& cat, int argc, const char* const* argv);

// The whole process: opens the console, runs norl on argv into a catalogue that lives until
// exit, with the listings read as lecture says, and returns the exit code. Any allocation
// that fails outside the record lists ends the process with exit code 3.
int NorlMain(int argc, const char* const* argv, const LectureStruct& lecture);

}  // namespace norl
