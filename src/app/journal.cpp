// The journal's format: its header, and its records, one a line, each closed by the
// fingerprint of its bytes, so that a line torn off or damaged is told from a whole one.
#include "app/journal.h"

#include <cstring>

#include "files/empreinte.h"

namespace norl {

namespace {

constexpr std::string_view MARQUE = "norl-journal ";  // what every journal of norl starts with
constexpr std::string_view FORMAT = "1";              // the layout of its lines
constexpr std::size_t LISTINGS_MAX = 1u << 20;        // more than any tape has
constexpr std::size_t RAPPORTS_MAX = 8;
constexpr char HEX[] = "0123456789abcdef";

void AppendHex(std::string* pSz, std::uint64_t n) {
  for (int i = 60; i >= 0; i -= 4) pSz->push_back(HEX[(n >> i) & 15]);
}

void AppendUnsigned(std::string* pSz, std::uint64_t n) {
  char sz[24];
  int i = 0;
  do {
    sz[i++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (i > 0) pSz->push_back(sz[--i]);
}

void AppendSigned(std::string* pSz, std::int64_t n) {
  if (n < 0) pSz->push_back('-');
  AppendUnsigned(pSz, n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n));
}

// A text: '=', then its bytes, those that are no printable ASCII and '%' written %XX, so that
// a field never holds a space or a line end.
void AppendText(std::string* pSz, std::string_view sz) {
  pSz->push_back('=');
  for (const char c : sz) {
    const auto u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7F && c != '%') {
      pSz->push_back(c);
    } else {
      pSz->push_back('%');
      pSz->push_back(HEX[u >> 4]);
      pSz->push_back(HEX[u & 15]);
    }
  }
}

void AppendFichier(std::string* pSz, const FichierVuStruct& f) {
  pSz->push_back(' ');
  AppendUnsigned(pSz, f.etat.nTaille);
  pSz->push_back(' ');
  AppendSigned(pSz, f.etat.nModif);
  pSz->push_back(' ');
  AppendSigned(pSz, f.etat.nChange);
  pSz->push_back(' ');
  AppendUnsigned(pSz, f.etat.nInode);
  pSz->push_back(' ');
  AppendHex(pSz, f.nEmpreinte);
}

// The fields of one line, read one after the other; any that does not read as asked makes
// the line bad, and every later read fails too.
struct LigneStruct {
  std::string_view sz;
  bool bBonne = true;

  std::string_view Next() {
    if (!bBonne || sz.empty()) {
      bBonne = false;
      return {};
    }
    const std::size_t n = sz.find(' ');
    const std::string_view szChamp = sz.substr(0, n);
    sz = n == std::string_view::npos ? std::string_view() : sz.substr(n + 1);
    if (szChamp.empty()) bBonne = false;
    return szChamp;
  }

  std::uint64_t Unsigned(std::uint64_t nMax = UINT64_MAX) {
    const std::string_view szChamp = Next();
    std::uint64_t n = 0;
    if (szChamp.size() > 20) bBonne = false;
    for (const char c : szChamp) {
      const unsigned nChiffre = static_cast<unsigned char>(c) - unsigned{'0'};
      if (nChiffre > 9 || n > (UINT64_MAX - nChiffre) / 10) {
        bBonne = false;
        return 0;
      }
      n = n * 10 + nChiffre;
    }
    if (n > nMax) bBonne = false;
    return bBonne ? n : 0;
  }

  std::int64_t Signed() {
    const bool bMoins = bBonne && sz.starts_with('-');
    if (bMoins) sz.remove_prefix(1);
    const std::uint64_t n = Unsigned(bMoins ? std::uint64_t{1} << 63 : INT64_MAX);
    return bMoins ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n);
  }

  std::uint64_t Hex() {
    const std::string_view szChamp = Next();
    std::uint64_t n = 0;
    if (szChamp.size() != 16) bBonne = false;
    for (const char c : szChamp) {
      const char* p = std::strchr(HEX, c);
      if (p == nullptr || c == '\0') {
        bBonne = false;
        return 0;
      }
      n = (n << 4) | static_cast<std::uint64_t>(p - HEX);
    }
    return bBonne ? n : 0;
  }

  std::string Text() {
    const std::string_view szChamp = Next();
    std::string szTexte;
    if (!szChamp.starts_with('=')) bBonne = false;
    for (std::size_t i = 1; bBonne && i < szChamp.size(); ++i) {
      if (szChamp[i] != '%') {
        szTexte.push_back(szChamp[i]);
        continue;
      }
      const char* pHaut = i + 2 < szChamp.size() ? std::strchr(HEX, szChamp[i + 1]) : nullptr;
      const char* pBas = pHaut != nullptr ? std::strchr(HEX, szChamp[i + 2]) : nullptr;
      if (pBas == nullptr || szChamp[i + 1] == '\0' || szChamp[i + 2] == '\0') {
        bBonne = false;
        break;
      }
      szTexte.push_back(static_cast<char>((pHaut - HEX) * 16 + (pBas - HEX)));
      i += 2;
    }
    return szTexte;
  }

  bool End() const { return bBonne && sz.empty(); }
};

FichierVuStruct ReadFichier(LigneStruct* pL) {
  FichierVuStruct f;
  f.etat.nNature = NATURE_FICHIER;
  f.etat.nTaille = pL->Unsigned();
  f.etat.nModif = pL->Signed();
  f.etat.nChange = pL->Signed();
  f.etat.nInode = pL->Unsigned();
  f.nEmpreinte = pL->Hex();
  return f;
}

// A fixed field of the catalogue from a text: the text, cut to what the field holds.
template <std::size_t N>
void SetField(char (&sz)[N], const std::string& szTexte) {
  std::memset(sz, 0, N);
  std::memcpy(sz, szTexte.data(), std::min(szTexte.size(), N - 1));
}

// The record in a line without its fingerprint; false when it is not one.
bool ReadNote(std::string_view szLigne, NoteStruct* pNote) {
  LigneStruct l{szLigne};
  if (l.Next() != "T") return false;
  BandeResumeStruct& b = pNote->bande;
  b.szBande = l.Text();
  pNote->bHtml = l.Unsigned(1) == 1;
  pNote->nTemps = l.Signed();
  const std::size_t nListings = l.Unsigned(LISTINGS_MAX);
  for (std::size_t i = 0; i < nListings && l.bBonne; ++i)
    pNote->listings.push_back(ReadFichier(&l));
  const std::size_t nRapports = l.Unsigned(RAPPORTS_MAX);
  for (std::size_t i = 0; i < nRapports && l.bBonne; ++i) {
    RapportNoteStruct r;
    r.szExt = l.Text();
    r.nEtat = static_cast<EtatRapportEnum>(l.Unsigned(RAPPORT_AUTRE_PERIME));
    const auto nNature = static_cast<NatureEnum>(l.Unsigned(NATURE_AUTRE));
    r.fichier = ReadFichier(&l);
    r.fichier.etat.nNature = nNature;
    pNote->rapports.push_back(std::move(r));
  }
  SetField(b.Bande, l.Text());
  SetField(b.BandeID, l.Text());
  b.Taille = static_cast<std::int32_t>(l.Signed());
  b.NbSession = static_cast<int>(l.Unsigned(INT32_MAX));
  ResumeStruct& r = b.resume;
  for (long* p : {&r.nSieges, &r.nARevoir, &r.nManquantes, &r.nPagesManquantes, &r.nAnomalies,
                  &r.nSubstitutions, &b.nAvertissements})
    *p = static_cast<long>(l.Unsigned(INT32_MAX));
  b.nRapports = static_cast<RapportsEnum>(l.Unsigned(RAPPORTS_DERNIER));
  return l.End();
}

// A line and its fingerprint: true when the fingerprint is that of the text before it; *pTexte
// is then that text.
bool CheckLine(std::string_view szLigne, std::string_view* pTexte) {
  if (szLigne.size() < 17 || szLigne[szLigne.size() - 17] != ' ') return false;
  *pTexte = szLigne.substr(0, szLigne.size() - 17);
  LigneStruct l{szLigne.substr(szLigne.size() - 16)};
  const std::uint64_t n = l.Hex();
  return l.End() && n == FingerprintOf(pTexte->data(), pTexte->size());
}

std::string HeaderText() {
  std::string sz(MARQUE);
  sz.append(FORMAT).append(" ").append(NORL_VERSION);
  return sz;
}

// The header, first line of the bytes: *pLu says what it makes of them.
void ReadHeader(std::string_view szLigne, JournalLuStruct* pLu) {
  std::string_view szTexte;
  if (!CheckLine(szLigne, &szTexte)) {
    pLu->nEtat = JOURNAL_ENDOMMAGE;
    return;
  }
  LigneStruct l{szTexte};
  const bool bMarque = l.Next() == "norl-journal" && l.Next() == FORMAT;
  pLu->szVersion = l.Next();
  if (!bMarque || !l.End()) {
    pLu->nEtat = JOURNAL_ENDOMMAGE;
    return;
  }
  pLu->nEtat = pLu->szVersion == NORL_VERSION ? JOURNAL_LU : JOURNAL_AUTRE_VERSION;
}

}  // namespace

void ParseJournal(std::string_view szOctets, JournalLuStruct* pLu) {
  *pLu = JournalLuStruct{};
  if (!szOctets.starts_with(MARQUE)) return;
  std::size_t nFinLigne = szOctets.find('\n');
  ReadHeader(szOctets.substr(0, nFinLigne), pLu);
  if (pLu->nEtat != JOURNAL_LU || nFinLigne == std::string_view::npos) {
    // A header without its line end was torn off as it was written: nothing was recorded.
    if (pLu->nEtat == JOURNAL_LU) pLu->nEtat = JOURNAL_ENDOMMAGE;
    return;
  }
  pLu->nFin = nFinLigne + 1;
  while (pLu->nFin < szOctets.size()) {
    nFinLigne = szOctets.find('\n', pLu->nFin);
    const bool bDerniere = nFinLigne == std::string_view::npos || nFinLigne + 1 == szOctets.size();
    std::string_view szTexte;
    NoteStruct note;
    const bool bBonne = nFinLigne != std::string_view::npos &&
                        CheckLine(szOctets.substr(pLu->nFin, nFinLigne - pLu->nFin), &szTexte) &&
                        ReadNote(szTexte, &note);
    if (!bBonne) {
      // The last line alone may be torn: a run stopped in the middle of its append.
      if (!bDerniere) {
        pLu->nEtat = JOURNAL_ENDOMMAGE;
        pLu->notes.clear();
      }
      return;
    }
    pLu->notes.push_back(std::move(note));
    pLu->nFin = nFinLigne + 1;
  }
}

std::string JournalHeader() {
  std::string sz = HeaderText();
  sz.push_back(' ');
  AppendHex(&sz, FingerprintOf(sz.data(), sz.size() - 1));
  sz.push_back('\n');
  return sz;
}

void AppendNote(std::string* pSz, const NoteStruct& note) {
  const std::size_t nDebut = pSz->size();
  const BandeResumeStruct& b = note.bande;
  pSz->append("T ");
  AppendText(pSz, b.szBande);
  pSz->append(note.bHtml ? " 1 " : " 0 ");
  AppendSigned(pSz, note.nTemps);
  pSz->push_back(' ');
  AppendUnsigned(pSz, note.listings.size());
  for (const FichierVuStruct& f : note.listings) AppendFichier(pSz, f);
  pSz->push_back(' ');
  AppendUnsigned(pSz, note.rapports.size());
  for (const RapportNoteStruct& r : note.rapports) {
    pSz->push_back(' ');
    AppendText(pSz, r.szExt);
    pSz->push_back(' ');
    AppendUnsigned(pSz, static_cast<std::uint64_t>(r.nEtat));
    pSz->push_back(' ');
    AppendUnsigned(pSz, static_cast<std::uint64_t>(r.fichier.etat.nNature));
    AppendFichier(pSz, r.fichier);
  }
  pSz->push_back(' ');
  AppendText(pSz, FieldText(b.Bande));
  pSz->push_back(' ');
  AppendText(pSz, FieldText(b.BandeID));
  pSz->push_back(' ');
  AppendSigned(pSz, b.Taille);
  const ResumeStruct& r = b.resume;
  for (const long n :
       {static_cast<long>(b.NbSession), r.nSieges, r.nARevoir, r.nManquantes, r.nPagesManquantes,
        r.nAnomalies, r.nSubstitutions, b.nAvertissements, static_cast<long>(b.nRapports)}) {
    pSz->push_back(' ');
    AppendUnsigned(pSz, static_cast<std::uint64_t>(n));
  }
  const std::uint64_t nEmpreinte = FingerprintOf(pSz->data() + nDebut, pSz->size() - nDebut);
  pSz->push_back(' ');
  AppendHex(pSz, nEmpreinte);
  pSz->push_back('\n');
}

}  // namespace norl
