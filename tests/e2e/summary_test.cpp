// The collection's summaries end to end: names of any bytes in the CSV summary and the
// summary page, each written as UTF-8 that gives back the bytes of the path, worked out here
// by hand from the rule README gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/support.h"

namespace norl::test {
namespace {

// One seat, 1988\0001, pages 1 to 3: a complete tape.
std::string CompleteListing() {
  TapeStruct t;
  t.Seat(1988, 1);
  t.Pages(1, 3);
  return MakeListing(t.details);
}

// The counts and words of a row of CompleteListing's tape, after its name.
const std::string COMPLET = ";BANDE-ESSAI-001;B042;1234;1;1;0;0;0;0;0;0;ecrits;complet";

// The page ends with the norl that wrote it and the run's start, as each page map does.
TEST(Summary, PageSaysWhichNorlAndWhen) {
  const std::string szFin = " écrit par norl " + std::string(NORL_VERSION) + ", " +
                            std::string(SUITE_DATE) + "</footer>\n</body>\n</html>\n";
  ScopedTempDir dir;
  RunRow({.szName = "one tape",
          .args = {"--all", "--html", "col"},
          .files = {DirectoryAt("col"), FileAt("col/T.1", CompleteListing())},
          .reports = {FileHolding("col/T.html")}},
         dir.szPath);
  EXPECT_TRUE(
      ReadBytes(dir / "col/norl-collection.html").ends_with("<footer>Résumé de 1 bande" + szFin));
  EXPECT_TRUE(ReadBytes(dir / "col/T.html")
                  .ends_with(", " + std::string(SUITE_DATE) + "</footer>\n</body>\n</html>\n"));
  ScopedTempDir vide;
  RunRow({.szName = "no tape",
          .args = {"--all", "--html", "col"},
          .files = {DirectoryAt("col")},
          .nCode = 5},
         vide.szPath);
  EXPECT_TRUE(
      ReadBytes(vide / "col/norl-collection.html").ends_with("<footer>Résumé de 0 bande" + szFin));
}

#if !defined(_WIN32)
// A folder's name of any bytes, and how the summaries write its tape T: the CSV's field, the
// page's text and the page's link. A valid UTF-8 sequence stays as it is, a byte that is no
// part of one is \xHH, a backslash is doubled; the CSV quotes its field as it must, the page
// escapes its text and links to the name's bytes.
TEST(Summary, NamesOfAnyBytes) {
  const struct {
    const char* szDossier;
    const char* szCsv;
    const char* szHtml;
    const char* szLien;
  } cas[] = {
      {"ARCHIV\x82", "ARCHIV\\x82/T", "ARCHIV\\x82/<wbr>T", "ARCHIV%82/T"},  // é in code page 437
      {"caf\xE9", "caf\\xE9/T", "caf\\xE9/<wbr>T", "caf%E9/T"},              // é in Latin-1
      {"\x80\xBF", "\\x80\\xBF/T", "\\x80\\xBF/<wbr>T", "%80%BF/T"},         // lone continuations
      {"\xC0\xAF", "\\xC0\\xAF/T", "\\xC0\\xAF/<wbr>T", "%C0%AF/T"},         // '/' overlong
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF/T", "\\xE0\\x80\\xAF/<wbr>T", "%E0%80%AF/T"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80/T", "\\xED\\xA0\\x80/<wbr>T", "%ED%A0%80/T"},  // surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80/T", "\\xF4\\x90\\x80\\x80/<wbr>T",
       "%F4%90%80%80/T"},                                                 // past U+10FFFF
      {"\xE2\x82x", "\\xE2\\x82x/T", "\\xE2\\x82x/<wbr>T", "%E2%82x/T"},  // a sequence cut short
      {"été", "été/T", "été/<wbr>T", "%C3%A9t%C3%A9/T"},
      {"\xF0\x9F\x93\xBC", "\xF0\x9F\x93\xBC/T", "\xF0\x9F\x93\xBC/<wbr>T", "%F0%9F%93%BC/T"},
      {"a\\x82", "a\\\\x82/T", "a\\\\x82/<wbr>T", "a%5Cx82/T"},  // the escape character itself
      {"a;b\"c", "\"a;b\"\"c/T\"", "a;b&quot;c/<wbr>T", "a%3Bb%22c/T"},
  };
  std::vector<EntryStruct> files{DirectoryAt("col")};
  std::vector<std::string> lignes, liens;
  for (const auto& c : cas) {
    const std::string szDossier = std::string("col/") + c.szDossier;
    files.push_back(DirectoryAt(szDossier));
    files.push_back(FileAt(szDossier + "/T.1", CompleteListing()));
    lignes.push_back("\r\n" + std::string(c.szCsv) + COMPLET + "\r\n");
    liens.push_back("<tr><th><a href=\"" + std::string(c.szLien) + ".html\">" + c.szHtml +
                    "</a></th>");
  }
  RunRow({.szName = "names of any bytes",
          .args = {"--all", "--html", "col"},
          .files = files,
          .reports = {FileHolding("col/norl-collection.csv", lignes),
                      FileHolding("col/norl-collection.html", liens),
                      // The tape's page map names it as the summary does.
                      FileHolding("col/ARCHIV\x82/T.html",
                                  {"<title>Carte des pages – ARCHIV\\x82/T – BANDE-ESSAI-001 "
                                   "(B042)</title>",
                                   "content:\"Carte des pages – ARCHIV\\5c x82\\2f T – "
                                   "BANDE-ESSAI-001 (B042)\"}}"})}});
  // The folder as the user named it, in the page's title and heading.
  RunRow({.szName = "a folder that is no UTF-8",
          .args = {"--all", "--html", "c\x82l"},
          .files = {DirectoryAt("c\x82l"), FileAt("c\x82l/T.1", CompleteListing())},
          .reports = {FileHolding("c\x82l/norl-collection.csv", {"\r\nT" + COMPLET + "\r\n"}),
                      FileHolding("c\x82l/norl-collection.html",
                                  {"<title>Résumé de collection – c\\x82l</title>",
                                   "<small>Résumé de collection</small>c\\x82l</h1>"})}});
}
#endif

}  // namespace
}  // namespace norl::test
