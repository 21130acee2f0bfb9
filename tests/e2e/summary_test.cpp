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

// The rest of a JSON summary's line for CompleteListing's tape, after its bande.
const std::string JSON_COMPLET =
    "\"libelle\":\"BANDE-ESSAI-001\",\"identifiant\":\"B042\",\"taille_ko\":1234,"
    "\"sessions\":1,\"sieges\":1,\"sieges_a_revoir\":0,\"sieges_manquants\":0,"
    "\"pages_manquantes\":0,\"sieges_anomalies\":0,\"sieges_substitutions\":0,"
    "\"avertissements\":0,\"rapports\":\"ecrits\",\"etat\":\"complet\"}\n";

#if !defined(_WIN32)
// A folder's name of any bytes, and how the summaries write its tape T: the CSV's field, the
// JSON string, the page's text and the page's link. A valid UTF-8 sequence stays as it is, a
// byte that is no part of one is \xHH, a backslash is doubled; the CSV then quotes its field
// as it must, JSON escapes its string, the page escapes its text, breaks the name after a
// folder's name, and links to the name's bytes.
TEST(Summary, NamesOfAnyBytes) {
  const struct {
    const char* szDossier;
    const char* szCsv;
    const char* szJson;
    const char* szHtml;
    const char* szLien;
  } cas[] = {
      // é in code page 437, then in Latin-1
      {"ARCHIV\x82", "ARCHIV\\x82/T", "ARCHIV\\\\x82/T", "ARCHIV\\x82/<wbr>T", "ARCHIV%82/T"},
      {"caf\xE9", "caf\\xE9/T", "caf\\\\xE9/T", "caf\\xE9/<wbr>T", "caf%E9/T"},
      // lone continuation bytes; '/' in two overlong forms; a surrogate; past U+10FFFF; a
      // sequence cut short
      {"\x80\xBF", "\\x80\\xBF/T", "\\\\x80\\\\xBF/T", "\\x80\\xBF/<wbr>T", "%80%BF/T"},
      {"\xC0\xAF", "\\xC0\\xAF/T", "\\\\xC0\\\\xAF/T", "\\xC0\\xAF/<wbr>T", "%C0%AF/T"},
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF/T", "\\\\xE0\\\\x80\\\\xAF/T", "\\xE0\\x80\\xAF/<wbr>T",
       "%E0%80%AF/T"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80/T", "\\\\xED\\\\xA0\\\\x80/T", "\\xED\\xA0\\x80/<wbr>T",
       "%ED%A0%80/T"},
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80/T", "\\\\xF4\\\\x90\\\\x80\\\\x80/T",
       "\\xF4\\x90\\x80\\x80/<wbr>T", "%F4%90%80%80/T"},
      {"\xE2\x82x", "\\xE2\\x82x/T", "\\\\xE2\\\\x82x/T", "\\xE2\\x82x/<wbr>T", "%E2%82x/T"},
      // valid UTF-8, of two and four bytes
      {"été", "été/T", "été/T", "été/<wbr>T", "%C3%A9t%C3%A9/T"},
      {"\xF0\x9F\x93\xBC", "\xF0\x9F\x93\xBC/T", "\xF0\x9F\x93\xBC/T", "\xF0\x9F\x93\xBC/<wbr>T",
       "%F0%9F%93%BC/T"},
      // the escape character itself
      {"a\\x82", "a\\\\x82/T", "a\\\\\\\\x82/T", "a\\\\x82/<wbr>T", "a%5Cx82/T"},
      // what the CSV, JSON and HTML each escape their own way; a line feed, drawn on the page
      {"a;b\"c", "\"a;b\"\"c/T\"", "a;b\\\"c/T", "a;b&quot;c/<wbr>T", "a%3Bb%22c/T"},
      {"l\nf", "\"l\nf/T\"", "l\\u000af/T", "l◙f/<wbr>T", "l%0Af/T"},
      // each of the CSV's reasons to quote alone: a quote, a carriage return
      {"q\"t", "\"q\"\"t/T\"", "q\\\"t/T", "q&quot;t/<wbr>T", "q%22t/T"},
      {"c\rr", "\"c\rr/T\"", "c\\u000dr/T", "c♪r/<wbr>T", "c%0Dr/T"},
      // the link's own escape character
      {"100%", "100%/T", "100%/T", "100%/<wbr>T", "100%25/T"},
  };
  std::vector<EntryStruct> files{DirectoryAt("col")};
  std::vector<std::string> lignes, objets, liens;
  for (const auto& c : cas) {
    const std::string szDossier = std::string("col/") + c.szDossier;
    files.push_back(DirectoryAt(szDossier));
    files.push_back(FileAt(szDossier + "/T.1", CompleteListing()));
    lignes.push_back("\r\n" + std::string(c.szCsv) + COMPLET + "\r\n");
    objets.push_back("{\"bande\":\"" + std::string(c.szJson) + "\"," + JSON_COMPLET);
    liens.push_back("<tr><th><a href=\"" + std::string(c.szLien) + ".html\">" + c.szHtml +
                    "</a></th>");
  }
  RunRow({.szName = "names of any bytes",
          .args = {"--all", "--html", "--json", "col"},
          .files = files,
          .reports = {FileHolding("col/norl-collection.csv", lignes),
                      FileHolding("col/norl-collection.jsonl", objets),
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

// --json: the summary also as JSON Lines, one object a tape in the CSV's order, its columns
// for keys, texts as strings, counts as numbers; UTF-8 without a byte order mark, line feeds.
TEST(Summary, JsonLines) {
  const std::vector<EntryStruct> files = {
      DirectoryAt("col"), DirectoryAt("col/x"), FileAt("col/A.1", MakeListing({})),  // no seat
      FileAt("col/B.1", ListingOfSeatWithSubstitution()),
      // A label of code page 437 with a quote, a backslash and a control byte.
      FileAt("col/x/C.1", [] {
        TapeStruct t;
        t.Seat(1988, 1);
        t.Pages(1, 3);
        return MakeListing(t.details, {.szLabel = "\x90\"\\\x01", .szId = "C003"});
      }())};
  const std::string szJson =
      "{\"bande\":\"A\",\"libelle\":\"BANDE-ESSAI-001\",\"identifiant\":\"B042\","
      "\"taille_ko\":1234,\"sessions\":1,\"sieges\":0,\"sieges_a_revoir\":0,"
      "\"sieges_manquants\":0,\"pages_manquantes\":0,\"sieges_anomalies\":0,"
      "\"sieges_substitutions\":0,\"avertissements\":0,\"rapports\":\"aucun\","
      "\"etat\":\"vide\"}\n"
      "{\"bande\":\"B\",\"libelle\":\"BANDE-ESSAI-001\",\"identifiant\":\"B042\","
      "\"taille_ko\":1234,\"sessions\":1,\"sieges\":1,\"sieges_a_revoir\":1,"
      "\"sieges_manquants\":0,\"pages_manquantes\":0,\"sieges_anomalies\":0,"
      "\"sieges_substitutions\":1,\"avertissements\":0,\"rapports\":\"ecrits\","
      "\"etat\":\"a_revoir\"}\n"
      "{\"bande\":\"x/C\",\"libelle\":\"É\\\"\\\\☺\",\"identifiant\":\"C003\","
      "\"taille_ko\":1234,\"sessions\":1,\"sieges\":1,\"sieges_a_revoir\":0,"
      "\"sieges_manquants\":0,\"pages_manquantes\":0,\"sieges_anomalies\":0,"
      "\"sieges_substitutions\":0,\"avertissements\":0,\"rapports\":\"ecrits\","
      "\"etat\":\"complet\"}\n";
  for (const auto& args : {std::vector<std::string>{"--all", "--json", "col"},
                           std::vector<std::string>{"--all", "col", "-j", "1", "--json"}})
    RunRow({.szName = testing::PrintToString(args),
            .args = args,
            .files = files,
            .nCode = 5,
            .reports = {FileAt("col/norl-collection.jsonl", szJson),
                        FileHolding("col/norl-collection.csv"),
                        NothingAt("col/norl-collection.html")}});
  RunRow({.szName = "without --json",
          .args = {"--all", "col"},
          .files = files,
          .nCode = 5,
          .reports = {NothingAt("col/norl-collection.jsonl")}});
  // No tape, no line: an empty file, which a later run takes for its own.
  ScopedTempDir dir;
  for (int nFois = 0; nFois < 2; ++nFois)
    RunRow({.szName = "no tape",
            .args = {"--all", "--json", "col"},
            .files = nFois == 0 ? std::vector<EntryStruct>{DirectoryAt("col")}
                                : std::vector<EntryStruct>{},
            .nCode = 5,
            .reports = {FileAt("col/norl-collection.jsonl", "")}},
           dir.szPath);
}

// A file at the JSON summary's name is replaced only when it is a previous one: a regular
// file whose first line starts with {"bande":, or an empty one. Anything else stops the run
// before a tape is read, as for the CSV summary, whose name is checked first; without
// --json, the name is the user's business.
TEST(Summary, JsonNameHeldByAnotherFile) {
  const EntryStruct tape = FileAt("col/T.1", CompleteListing());
  const std::string szJson = "col/norl-collection.jsonl";
  const std::string szPasResume = " n'est pas un r\x82sum\x82 de norl\n";
  const struct {
    const char* szNom;
    EntryStruct autre;
  } etrangers[] = {
    {"a file of the user's", FileAt(szJson, "mes notes\n")},
    {"JSON of another shape", FileAt(szJson, "[{\"bande\":\"T\"}]\n")},
    {"JSON spaced otherwise", FileAt(szJson, "{ \"bande\": \"T\"}\n")},
    {"a first line that is empty", FileAt(szJson, "\n{\"bande\":\"T\"}\n")},
    {"a folder", DirectoryAt(szJson)},
#if !defined(_WIN32)
    {"a link to a summary", LinkAt(szJson, "ancien.jsonl")},
#endif
  };
  for (const auto& e : etrangers)
    RunRow({.szName = e.szNom,
            .args = {"--all", "--json", "col"},
            .files = {DirectoryAt("col"), tape,
                      FileAt("col/ancien.jsonl", "{\"bande\":\"T\"," + JSON_COMPLET), e.autre},
            .nCode = 1,
            .szOut = "",
            .szErr = "Le fichier [" + szJson + "]" + szPasResume,
            .reports = {e.autre},
            .entries = std::vector<std::string>{"col", "col/T.1", "col/ancien.jsonl", szJson}});
  // The CSV summary's name is checked first.
  RunRow({.szName = "both names held",
          .args = {"--all", "--json", "col"},
          .files = {DirectoryAt("col"), tape, FileAt("col/norl-collection.csv", "notes\r\n"),
                    FileAt(szJson, "notes\n")},
          .nCode = 1,
          .szOut = "",
          .szErr = "Le fichier [col/norl-collection.csv]" + szPasResume});
  const std::string szPropre = "{\"bande\":\"T\"," + JSON_COMPLET;
  for (const std::string& szAncien : {std::string("{\"bande\":\"vieux\"}\n"), std::string()})
    RunRow({.szName = "own summary",
            .args = {"--all", "--json", "col"},
            .files = {DirectoryAt("col"), tape, FileAt(szJson, szAncien)},
            .szErr = "",
            .reports = {FileAt(szJson, szPropre)}});
  RunRow({.szName = "the user's file, without --json",
          .args = {"--all", "col"},
          .files = {DirectoryAt("col"), tape, FileAt(szJson, "mes notes\n")},
          .szErr = "",
          .reports = {FileAt(szJson, "mes notes\n")}});
}

}  // namespace
}  // namespace norl::test
