// Folders held by descriptor: a folder swapped for a link to another while norl runs, after
// norl opened it or between the walk's reading of its parent and its opening, makes norl
// write nothing in the other folder. strace holds the run at the moment of the swap; a FIFO
// holds the single run at its question.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <string>
#include <vector>

#include "support/support.h"

namespace norl::test {
namespace {

bool HasStrace() { return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0; }

// What stands in victim/ before each run: a listing and a page of somebody else's.
const std::string SECRET = ListingOfSeatWithSubstitution();
const std::string PAGE = "<p>mine</p>\n";
std::vector<EntryStruct> Victim() {
  return {DirectoryAt("victim"), FileAt("victim/index.1", SECRET),
          FileAt("victim/index.html", PAGE)};
}

// The run under strace with the walk's getdents64 number nGetdents held two seconds at its
// exit; meanwhile, once the walk has read nVus such calls, col/c/z becomes a link to victim/.
std::vector<std::string> SwapDuringTheWalk(int nVus, int nGetdents) {
  const std::string szScript =
      "strace -f -qq -o getdents.log -e trace=getdents64 -e inject=getdents64:delay_exit=2000000:"
      "when=" +
      std::to_string(nGetdents) +
      " \"$@\" & p=$!\n"
      "until [ \"$(cat getdents.log 2>/dev/null | grep -c getdents64)\" -ge " +
      std::to_string(nVus) +
      " ]; do sleep 0.01; done\n"
      "mv col/c/z col/c/z.vrai && ln -s ../../victim col/c/z\n"
      "wait $p\n";
  return {"sh", "-c", szScript, "sh"};
}

// After the walk has read col/c/z, before the tape opens it: the tape fails, and neither the
// folder it was nor the one the link leads to gets anything.
TEST(Links, FolderSwappedAfterTheWalk) {
  if (!HasStrace()) GTEST_SKIP() << "strace is not installed";
  std::vector<EntryStruct> files = Victim();
  files.insert(files.end(), {DirectoryAt("col"), DirectoryAt("col/c"), DirectoryAt("col/c/z"),
                             FileAt("col/c/z/index.1", SECRET)});
  // Reads of col, then c, then z: the last one ends the walk.
  RunRow({.szName = "swapped after the walk",
          .args = {"--all", "--replace", "--html", "-j", "1", "col"},
          .files = files,
          .szLcAll = "C.UTF-8",
          .wrapper = SwapDuringTheWalk(5, 6),
          .nCode = 4,
          .szOut = "c/z/index : , 0 sièges, 0 à revoir, rapports en erreur\n"
                   "Collection : 1 bandes, 0 complètes, 0 à revoir, 0 sans siège, 1 en erreur, 0 "
                   "vérifiées ; résumé [col/norl-collection.csv]\n",
          .szErr = "Erreur de lecture [col/c/z] : lien symbolique non suivi\n",
          .reports = {FileAt("victim/index.1", SECRET), FileAt("victim/index.html", PAGE),
                      FileAt("col/c/z.vrai/index.1", SECRET)},
          .entries = std::vector<std::string>{
              "col", "col/c", "col/c/z", "col/c/z.vrai", "col/c/z.vrai/index.1",
              "col/norl-collection.csv", "col/norl-collection.html", "col/norl-collection.journal",
              "getdents.log", "victim", "victim/index.1", "victim/index.html"}});
}

// Between the walk's reading of col/c and its opening of z: the walk says it, and audits no
// tape of the folder the link leads to.
TEST(Links, FolderSwappedBetweenReadingAndOpening) {
  if (!HasStrace()) GTEST_SKIP() << "strace is not installed";
  std::vector<EntryStruct> files = Victim();
  files.insert(files.end(), {DirectoryAt("col"), DirectoryAt("col/c"), DirectoryAt("col/c/z"),
                             FileAt("col/c/z/index.1", SECRET)});
  RunRow({.szName = "swapped between readdir and opendir",
          .args = {"--all", "--replace", "-j", "1", "col"},
          .files = files,
          .szLcAll = "C.UTF-8",
          .wrapper = SwapDuringTheWalk(3, 4),
          .nCode = 4,
          .szOut = "Collection : 0 bandes, 0 complètes, 0 à revoir, 0 sans siège, 0 en erreur, 0 "
                   "vérifiées ; résumé [col/norl-collection.csv]\n",
          .szErr = "Erreur de lecture [col/c/z] : lien symbolique non suivi\n"
                   "Aucune bande dans [col]\n",
          .reports = {FileAt("victim/index.1", SECRET), FileAt("victim/index.html", PAGE)},
          .entries = std::vector<std::string>{"col", "col/c", "col/c/z", "col/c/z.vrai",
                                              "col/c/z.vrai/index.1", "col/norl-collection.csv",
                                              "col/norl-collection.journal", "getdents.log",
                                              "victim", "victim/index.1", "victim/index.html"}});
}

// The single run opens its folder before the first listing: swapped for a link while the
// run waits at its question, the answers still replace the reports of the folder it opened.
TEST(Links, FolderSwappedAtTheQuestion) {
  const std::string szScript =
      "mkfifo clavier\n"
      "\"$@\" <clavier & p=$!\n"
      "exec 3>clavier\n"
      "until grep -q remplacer /proc/$p/fd/1 2>/dev/null; do sleep 0.01; done\n"
      "mv d d.vrai && ln -s victim d\n"
      "printf ooo >&3\n"
      "exec 3>&-\n"
      "wait $p\n";
  const std::string szAncien = "ancien\r\n";
  RunRow({.szName = "swapped at the question",
          .args = {"d/index"},
          .files = {DirectoryAt("victim"), FileAt("victim/index.1", SECRET),
                    FileAt("victim/index.ver", szAncien), DirectoryAt("d"),
                    FileAt("d/index.1", SECRET), FileAt("d/index.ver", szAncien)},
          .wrapper = {"sh", "-c", szScript, "sh"},
          .nCode = 0,
          .reports = {FileAt("victim/index.ver", szAncien), NothingAt("victim/index.lst"),
                      FileHolding("d.vrai/index.lst"),
                      FileHolding("d.vrai/index.ver", {"1988\\0042"})},
          .entries = std::vector<std::string>{
              "clavier", "d", "d.vrai", "d.vrai/index.1", "d.vrai/index.csv", "d.vrai/index.lst",
              "d.vrai/index.ver", "victim", "victim/index.1", "victim/index.ver"}});
}

// A listing that is a link is not followed in a collection, whatever it leads to: the tape
// fails with the link's name. The single run still follows it.
TEST(Links, ListingThatIsALink) {
  RunRow(
      {.szName = "collection",
       .args = {"--all", "col"},
       .files = {DirectoryAt("col"), FileAt("col/T.1", SECRET), FileAt("secret", SECRET),
                 LinkAt("col/T.2", "../secret")},
       .nCode = 4,
       .szErr = "Erreur de lecture [col/T.2] : lien symbolique non suivi\n",
       .reports = {FileHolding("col/norl-collection.csv", {"T;BANDE-ESSAI-001;B042;1234;1;1;"})}});
  RunRow({.szName = "single run",
          .args = {"d/T"},
          .files = {DirectoryAt("d"), FileAt("d/T.1", SECRET), FileAt("secret", SECRET),
                    LinkAt("d/T.2", "../secret")},
          .nCode = 0,
          .szErr = "",
          .reports = {FileHolding("d/T.ver", {"2 session(s)"})}});
}

}  // namespace
}  // namespace norl::test

#endif  // !_WIN32
