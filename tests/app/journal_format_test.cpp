// The journal's lines: a record written and read back is the same record, whatever bytes its
// names hold; a last line torn off is dropped, every record before it kept; any other line
// that does not check, a header of another version or no header damages or refuses it all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/journal.h"

namespace norl {
namespace {

NoteStruct Record(const std::string& szBande) {
  NoteStruct n;
  n.bande.szBande = szBande;
  std::memcpy(n.bande.Bande, "ARCHIVES\x82 %\x01=", 13);
  std::memcpy(n.bande.BandeID, "T0;1", 4);
  n.bande.Taille = -5;
  n.bande.NbSession = 2;
  n.bande.resume = {6, 3, 1, 4, 2, 1};
  n.bande.nAvertissements = 7;
  n.bande.nRapports = RAPPORTS_PERIMES;
  n.bHtml = true;
  n.nTemps = -1234567890123;
  n.listings = {{{NATURE_FICHIER, 4543, 1799019327080834144, 1799019327080834145, 10968045},
                 0x13ba3fca02efb0b0u},
                {{NATURE_FICHIER, 0, -1, 0, 0}, 0}};
  n.rapports = {{"lst", RAPPORT_NORL_PERIME, {{NATURE_AUTRE, 9, 1, 2, 3}, 0xFFFFFFFFFFFFFFFFu}},
                {"html", RAPPORT_AUTRE, {{NATURE_FICHIER, 10, 4, 5, 6}, 1}}};
  return n;
}

void ExpectSame(const NoteStruct& a, const NoteStruct& b) {
  std::string szA, szB;
  AppendNote(&szA, a);
  AppendNote(&szB, b);
  EXPECT_EQ(szA, szB);
  EXPECT_EQ(a.bande.szBande, b.bande.szBande);
  EXPECT_EQ(0, std::memcmp(a.bande.Bande, b.bande.Bande, sizeof a.bande.Bande));
  EXPECT_EQ(a.listings.size(), b.listings.size());
  EXPECT_EQ(a.rapports.size(), b.rapports.size());
  EXPECT_EQ(a.bande.nRapports, b.bande.nRapports);
  EXPECT_EQ(a.nTemps, b.nTemps);
}

TEST(JournalFormat, RecordsComeBackWhole) {
  const std::string szNoms[] = {"a/T001", "dos\x82 name%20 with spaces\nand a line", "=", ""};
  std::string sz = JournalHeader();
  for (const std::string& szNom : szNoms) AppendNote(&sz, Record(szNom));
  JournalLuStruct lu;
  ParseJournal(sz, &lu);
  ASSERT_EQ(JOURNAL_LU, lu.nEtat);
  ASSERT_EQ(std::size(szNoms), lu.notes.size());
  for (std::size_t i = 0; i < lu.notes.size(); ++i) ExpectSame(Record(szNoms[i]), lu.notes[i]);
  EXPECT_EQ(sz.size(), lu.nFin);
}

TEST(JournalFormat, TornDamagedForeignOrOtherVersion) {
  std::string szUn = JournalHeader(), szDeux;
  AppendNote(&szUn, Record("A"));
  AppendNote(&szDeux, Record("B"));
  std::string szAbime = szDeux;
  szAbime[szAbime.size() / 2] ^= 1;
  const struct {
    const char* szNom;
    std::string sz;
    JournalLuEnum nEtat;
    std::size_t nNotes;
  } cas[] = {
      {"whole", szUn + szDeux, JOURNAL_LU, 2},
      {"last line torn off", szUn + szDeux.substr(0, 50), JOURNAL_LU, 1},
      {"last line without its line end", szUn + szDeux.substr(0, szDeux.size() - 1), JOURNAL_LU, 1},
      {"last line damaged", szUn + szAbime, JOURNAL_LU, 1},
      {"a line before the last damaged", szUn + szAbime + szDeux, JOURNAL_ENDOMMAGE, 0},
      {"an empty line before the last", szUn + "\n" + szDeux, JOURNAL_ENDOMMAGE, 0},
      {"a header that does not check", "norl-journal 1 1.1.0 0000000000000000\n", JOURNAL_ENDOMMAGE,
       0},
      {"a header torn off", JournalHeader().substr(0, 20), JOURNAL_ENDOMMAGE, 0},
      {"another version", "norl-journal 1 0.9.0 b867d3a02238f5eb\n" + szDeux, JOURNAL_AUTRE_VERSION,
       0},
      {"no journal of norl", "notes\n", JOURNAL_ETRANGER, 0},
      {"empty", "", JOURNAL_ETRANGER, 0},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.szNom);
    JournalLuStruct lu;
    ParseJournal(c.sz, &lu);
    EXPECT_EQ(c.nEtat, lu.nEtat);
    EXPECT_EQ(c.nNotes, lu.notes.size());
    if (c.nEtat == JOURNAL_LU) {
      EXPECT_EQ(szUn.size() + (c.nNotes == 2 ? szDeux.size() : 0), lu.nFin);
    }
    if (c.nEtat == JOURNAL_AUTRE_VERSION) {
      EXPECT_EQ("0.9.0", lu.szVersion);
    }
  }
}

}  // namespace
}  // namespace norl
