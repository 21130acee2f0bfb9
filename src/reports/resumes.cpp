// What a collection of tapes says of each: the counts of an analysed tape, the summary for
// spreadsheets, norl-collection.csv, and the summary as a page, norl-collection.html. Both
// are UTF-8, for the tools of today, where the tapes' own reports are code page 437.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/dosread.h"
#include "files/doswrite.h"
#include "reports/frame.h"
#include "reports/reports.h"
#include "reports/textes.h"
#include "system/noms.h"
#include "text/cp437.h"

namespace norl {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view ENTETE_CSV =
    "bande;libelle;identifiant;taille_ko;sessions;sieges;sieges_a_revoir;sieges_manquants;"
    "pages_manquantes;sieges_anomalies;sieges_substitutions;avertissements;rapports;etat";
// The page's first line, which tells a summary page from any other file of that name.
constexpr std::string_view MARQUE_HTML = "<!DOCTYPE html><!-- norl-collection -->";
// How the JSON summary starts: its first key, which tells it from any other file of that name.
constexpr std::string_view DEBUT_JSON = "{\"bande\":";

// The words of each value of rapports, by RapportsEnum: the summaries' own, and the page's.
constexpr struct {
  const char* szMot;
  const char* szTexte;
} RAPPORTS[] = {{"ecrits", "écrits"},
                {"gardes", "gardés"},
                {"erreur", "en erreur"},
                {"perimes", "périmés"},
                {"aucun", "aucun"}};

// The words of each state, by EtatBandeEnum: the summaries' own, which also names the
// state's colour in the page's style; the page's, in a tape's row; and the page's, under the
// count of the tapes in that state.
constexpr struct {
  const char* szMot;
  const char* szTexte;
  const char* szCompte;
} ETATS[] = {{"erreur", "en erreur", "en erreur"},
             {"vide", "sans siège", "sans siège"},
             {"a_revoir", "à revoir", "à revoir"},
             {"complet", "complète", "complètes"}};

// The label as the summary shows it: without the spaces that pad it to its 15 columns.
std::string_view LabelOf(const BandeResumeStruct& b) {
  std::string_view sz = FieldText(b.Bande);
  while (!sz.empty() && sz.back() == ' ') sz.remove_suffix(1);
  return sz;
}

// Code page 437 text from a listing in UTF-8, as the page map shows it.
std::string Utf8Shown(std::string_view szCp437) {
  std::string sz;
  AppendShown(&sz, szCp437);
  return sz;
}

// A name as the summaries write it: UTF-8 that gives back its bytes.
std::string NomUtf8(std::string_view szNom) {
  std::string sz;
  AppendNomUtf8(&sz, szNom);
  return sz;
}

// A field of the CSV summary: between quotes, its quotes doubled, when it holds a separator,
// a quote or a line end; as it is otherwise.
void AppendCsvField(std::string* pSz, std::string_view sz) {
  if (sz.find_first_of(";\"\r\n") == std::string_view::npos) {
    pSz->append(sz);
    return;
  }
  pSz->push_back('"');
  for (const char c : sz) {
    if (c == '"') pSz->push_back('"');
    pSz->push_back(c);
  }
  pSz->push_back('"');
}

// A tape's row, in the order of the summaries' columns: three texts in UTF-8, the name as
// AppendNomUtf8 writes it; the nine numbers; then rapports and etat.
struct LigneResumeStruct {
  std::string szTextes[3];
  long nNombres[9];
  RapportsEnum nRapports;
  EtatBandeEnum nEtat;
};

LigneResumeStruct ReadLigne(const BandeResumeStruct& b) {
  const ResumeStruct& r = b.resume;
  return {{NomUtf8(b.szBande), Utf8Shown(LabelOf(b)), Utf8Shown(FieldText(b.BandeID))},
          {static_cast<long>(b.Taille), static_cast<long>(b.NbSession), r.nSieges, r.nARevoir,
           r.nManquantes, r.nPagesManquantes, r.nAnomalies, r.nSubstitutions, b.nAvertissements},
          b.nRapports,
          EtatOf(b)};
}

void AppendLigneCSV(std::string* pSz, const BandeResumeStruct& b) {
  const LigneResumeStruct l = ReadLigne(b);
  for (std::size_t k = 0; k < std::size(l.szTextes); ++k) {
    if (k > 0) pSz->push_back(';');
    AppendCsvField(pSz, l.szTextes[k]);
  }
  for (const long n : l.nNombres) {
    pSz->push_back(';');
    AppendNumber(pSz, n);
  }
  AppendFormat<";%s;%s\r\n"_fmt8>(pSz, RAPPORTS[l.nRapports].szMot, ETATS[l.nEtat].szMot);
}

// A string of the JSON summary: between quotes, a quote and a backslash escaped, and every
// control byte (a name may hold a line feed) as \u00XX.
void AppendJsonString(std::string* pSz, std::string_view sz) {
  constexpr char HEX[] = "0123456789abcdef";
  pSz->push_back('"');
  for (const char c : sz) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\')
      pSz->append({'\\', c});
    else if (b < 0x20)
      pSz->append({'\\', 'u', '0', '0', HEX[b >> 4], HEX[b & 15]});
    else
      pSz->push_back(c);
  }
  pSz->push_back('"');
}

// One object on a line, the CSV's columns for keys in their order (cles), texts as strings
// and counts as numbers.
void AppendLigneJSON(std::string* pSz, const BandeResumeStruct& b,
                     const std::vector<std::string_view>& cles) {
  const LigneResumeStruct l = ReadLigne(b);
  std::size_t k = 0;
  const auto Cle = [&] {
    pSz->append(k == 0 ? "{" : ",");
    AppendJsonString(pSz, cles[k++]);
    pSz->push_back(':');
  };
  for (const std::string& sz : l.szTextes) Cle(), AppendJsonString(pSz, sz);
  for (const long n : l.nNombres) Cle(), AppendNumber(pSz, n);
  Cle(), AppendJsonString(pSz, RAPPORTS[l.nRapports].szMot);
  Cle(), AppendJsonString(pSz, ETATS[l.nEtat].szMot);
  pSz->append("}\n");
}

// Reads the first line of szNom in the folder, carriage returns and line end dropped, into
// *pLigne, and whether the file holds no line at all into *pbVide; false, with *pErreur,
// when it cannot be read: ERREUR_PAS_FICHIER or ERREUR_LIEN when it is no regular file.
bool ReadFirstLine(const DossierStruct& dossier, std::string_view szNom, std::string* pLigne,
                   bool* pbVide, int* pErreur) {
  DosReaderStruct lecteur;
  LectureStruct lecture;
  lecture.bSuivreLiens = false;
  if (OpenDosFile(&lecteur, dossier, szNom, lecture) != LISTING_OUVERT) {
    *pErreur = lecteur.nErreur;
    return false;
  }
  DosLineStruct lignes[DOS_LOT];
  *pbVide = ReadDosLines(&lecteur, lignes) == 0;
  if (!*pbVide) pLigne->assign(lignes[0].szTexte);
  const bool bLu = !lecteur.bErreur;
  if (!bLu) *pErreur = lecteur.nErreur;
  CloseDosFile(&lecteur);
  return bLu;
}

// Writes a summary as a report is written, with cat's console and its answer: szDebut, the
// lines fLigne appends, one a tape, then what fFin appends.
template <typename FLigne, typename FFin>
int PrintSummary(CatalogueStruct& cat, const std::string& szFileName, std::string szDebut,
                 const std::vector<BandeResumeStruct>& bandes, FLigne&& fLigne, FFin&& fFin) {
  DosWriterStruct w;
  if (!OpenReport(cat, szFileName, &w)) return 0;
  std::string sz = std::move(szDebut);
  for (const BandeResumeStruct& b : bandes) {
    fLigne(&sz, b);
    if (sz.size() >= (1 << 16)) {
      WriteRaw(&w, sz);
      sz.clear();
    }
  }
  fFin(&sz);
  WriteRaw(&w, sz);
  return CloseReport(cat, &w);
}

// ---- The page --------------------------------------------------------------------------

// The page map's palette and type, for a table of tapes: each state has its colour, on its
// count above the table and beside each tape's state. The filter shows only the tapes that
// are not complete, without a script. The table of fourteen columns fits a window of 1280 px:
// a column of numbers, the reports and the state take no more room than their values and
// their heads, which break at a space or a soft hyphen; a tape's name wraps after a folder's
// name, or anywhere in a name longer than its column, and a label at its spaces.
constexpr std::string_view STYLE_HTML =
    R"(nav{margin:0 0 12px}
nav a{display:inline-block;margin-right:6px;padding:5px 12px;border:1px solid var(--trait);border-radius:999px;background:#fff;color:var(--texte);text-decoration:none;font-size:13px}
nav a:hover{border-color:var(--doux)}
body:has(#a-revoir:target) nav a[href="#a-revoir"],body:not(:has(#a-revoir:target)) nav a[href="#toutes"]{background:var(--texte);border-color:var(--texte);color:#fff}
#a-revoir{display:none;margin:0 0 12px;padding:8px 14px;border-left:4px solid var(--s);background:#fff;border-radius:4px}
#a-revoir:target{display:block}
#a-revoir:target~#toutes tbody tr:not(.r){display:none}
#a-revoir a,tbody th a{color:var(--s)}
table{width:100%;border-collapse:collapse;background:#fff;border:1px solid var(--trait);font-variant-numeric:tabular-nums}
thead th{position:sticky;top:0;z-index:1;background:#fff;box-shadow:inset 0 -2px var(--trait);padding:8px 6px;text-align:left;vertical-align:bottom;font-size:12px;font-weight:600;color:var(--doux)}
tbody tr{border-top:1px solid var(--trait)}
thead th:nth-child(n+4){width:1%}
tbody th{padding:5px 6px;text-align:left;font-weight:600;white-space:pre-wrap;overflow-wrap:anywhere}
td{padding:5px 6px;white-space:pre-wrap}
td.n,td:nth-last-child(-n+2){white-space:nowrap}
td.n{text-align:right}
td.etat{font-weight:600}
td.etat::before{content:"";display:inline-block;width:.8em;height:.8em;margin-right:6px;border-radius:2px;vertical-align:-1px;background:var(--p)}
td.a_revoir{color:#ad4600}td.vide{color:#845c00}td.erreur{color:#7d3573}
td.a_revoir::before{background:var(--m)}td.vide::before{background:var(--a)}td.erreur::before{background:var(--z)}
.vide-liste{color:var(--doux);font-style:italic}
footer{margin-top:16px;color:var(--doux);font-size:12px}
@page{size:A4 landscape;margin:10mm}
@media print{html{background:#fff}body{max-width:none;min-width:0;padding:0;font-size:8pt}header{margin-bottom:8px}nav,#a-revoir{display:none!important}.resume{margin-bottom:8px}.resume li{padding:3px 10px}.resume b{font-size:12pt}thead{display:table-header-group}thead th{position:static;padding:3px 4px}tr{break-inside:avoid}td,tbody th{padding:2px 4px}*{print-color-adjust:exact;-webkit-print-color-adjust:exact}}
)";

// A name in the page's text: as the CSV summary writes it, escaped for HTML.
void AppendNomHtml(std::string* pSz, std::string_view szNom) {
  AppendHtml(pSz, NomUtf8(szNom), TEXTE_UTF8);
}

// Appends the relative address of a name: its bytes, those that an address may not hold as
// they are written %XX.
void AppendAdresse(std::string* pSz, std::string_view sz) {
  constexpr char HEX[] = "0123456789ABCDEF";
  for (const char c : sz) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
        std::strchr("-._~/", c) != nullptr) {
      pSz->push_back(c);
    } else {
      pSz->push_back('%');
      pSz->push_back(HEX[u >> 4]);
      pSz->push_back(HEX[u & 15]);
    }
  }
}

// The totals of the collection.
struct TotauxStruct {
  long nEtats[std::size(ETATS)] = {};  // tapes in each state, by EtatBandeEnum
  long nSieges = 0, nARevoir = 0, nPagesManquantes = 0, nAvertissements = 0;
};

TotauxStruct ReadTotaux(const std::vector<BandeResumeStruct>& bandes) {
  TotauxStruct t;
  for (const BandeResumeStruct& b : bandes) {
    ++t.nEtats[EtatOf(b)];
    t.nSieges += b.resume.nSieges;
    t.nARevoir += b.resume.nARevoir;
    t.nPagesManquantes += b.resume.nPagesManquantes;
    t.nAvertissements += b.nAvertissements;
  }
  return t;
}

void PrintTeteHTML(std::string* pSz, std::string_view szDossier, const TotauxStruct& t,
                   std::size_t nBandes) {
  pSz->append(MARQUE_HTML);
  pSz->append(PAGE_OUVERTURE);
  pSz->append("Résumé de collection – ");
  AppendNomHtml(pSz, szDossier);
  pSz->append("</title>\n<style>\n");
  AppendPageStyle(pSz,
                  {.szLargeur = "1600px",
                   .szTitre = "h1{margin:0;font-size:26px;font-weight:650;letter-spacing:-.01em;"
                              "white-space:pre-wrap;word-break:break-all}\n",
                   .szComptes = ".resume li.a_revoir{border-top-color:var(--m)}.resume "
                                "li.vide{border-top-color:var(--a)}.resume "
                                "li.erreur{border-top-color:var(--z)}\n"});
  pSz->append(STYLE_HTML);
  pSz->append("</style>\n</head>\n<body>\n<header>\n<h1><small>Résumé de collection</small>");
  AppendNomHtml(pSz, szDossier);
  AppendFormat<
      "</h1>\n<dl>\n<div><dt>Bandes</dt><dd>%d</dd></div>\n"
      "<div><dt>Sièges</dt><dd>%d</dd></div>\n"
      "<div><dt>Sièges à revoir</dt><dd>%d</dd></div>\n"
      "<div><dt>Pages manquantes</dt><dd>%d</dd></div>\n"
      "<div><dt>Avertissements</dt><dd>%d</dd></div>\n</dl>\n</header>\n"_fmt8>(
      pSz, static_cast<long>(nBandes), t.nSieges, t.nARevoir, t.nPagesManquantes,
      t.nAvertissements);
  pSz->append("<ul class=\"resume\" aria-label=\"Résumé\">\n");
  // From the least urgent state to the most.
  for (std::size_t n = std::size(ETATS); n-- > 0;)
    AppendFormat<"<li class=\"%s\"><b>%d</b>%s</li>\n"_fmt8>(pSz, ETATS[n].szMot, t.nEtats[n],
                                                             ETATS[n].szCompte);
  const long nARevoir = static_cast<long>(nBandes) - t.nEtats[BANDE_COMPLETE];
  AppendFormat<
      "</ul>\n<nav aria-label=\"Filtre\"><a href=\"#a-revoir\">Bandes à revoir seulement "
      "(%d)</a><a href=\"#toutes\">Toutes les bandes</a></nav>\n"_fmt8>(pSz, nARevoir);
  pSz->append(nARevoir == 0
                  ? "<p id=\"a-revoir\">Toutes les bandes sont complètes."
                  : "<p id=\"a-revoir\">Seules les bandes à revoir, sans siège ou en erreur "
                    "sont affichées.");
  pSz->append(" <a href=\"#toutes\">Afficher toutes les bandes</a></p>\n");
}

constexpr std::string_view TETE_TABLE_HTML =
    "<table id=\"toutes\">\n<thead><tr><th scope=\"col\">Bande</th><th scope=\"col\">Libellé</th>"
    "<th scope=\"col\">Identi&shy;fiant</th><th scope=\"col\">Taille (Ko)</th>"
    "<th scope=\"col\">Sessions</th><th scope=\"col\">Sièges</th>"
    "<th scope=\"col\">À revoir</th><th scope=\"col\">Sièges avec pages manquantes</th>"
    "<th scope=\"col\">Pages manquantes</th><th scope=\"col\">Anoma&shy;lies</th>"
    "<th scope=\"col\">Substi&shy;tutions</th><th scope=\"col\">Avertis&shy;sements</th>"
    "<th scope=\"col\">Rapports</th><th scope=\"col\">État</th></tr></thead>\n<tbody>\n";

void PrintLigneHTML(std::string* pSz, const BandeResumeStruct& b) {
  const EtatBandeEnum nEtat = EtatOf(b);
  pSz->append(nEtat == BANDE_COMPLETE ? "<tr><th>" : "<tr class=\"r\"><th>");
  // A tape without reports has no page map to lead to.
  const bool bLien = b.nRapports != RAPPORTS_AUCUN;
  if (bLien) {
    pSz->append("<a href=\"");
    AppendAdresse(pSz, b.szBande);
    pSz->append(".html\">");
  }
  // A long name wraps after a folder's name first.
  const std::string szNom = ReadLigne(b).szTextes[0];
  for (std::size_t n = 0, nFin; n < szNom.size(); n = nFin) {
    nFin = std::min(szNom.find('/', n), szNom.size() - 1) + 1;
    AppendHtml(pSz, std::string_view(szNom).substr(n, nFin - n), TEXTE_UTF8);
    if (nFin < szNom.size()) pSz->append("<wbr>");
  }
  pSz->append(bLien ? "</a></th>" : "</th>");
  const LigneResumeStruct l = ReadLigne(b);
  for (std::size_t k = 1; k < std::size(l.szTextes); ++k) {
    pSz->append("<td>");
    AppendHtml(pSz, l.szTextes[k], TEXTE_UTF8);
    pSz->append("</td>");
  }
  for (const long n : l.nNombres) AppendFormat<"<td class=n>%d</td>"_fmt8>(pSz, n);
  AppendFormat<"<td>%s</td><td class=\"etat %s\">%s</td></tr>\n"_fmt8>(
      pSz, RAPPORTS[l.nRapports].szTexte, ETATS[l.nEtat].szMot, ETATS[l.nEtat].szTexte);
}

}  // namespace

ResumeStruct ReadResume(const CatalogueStruct& cat) {
  ResumeStruct r;
  ForEachSiege(cat, [&r](int, const SiegeStruct& siege) {
    const BesoinStruct b = ReadBesoin(siege);
    ++r.nSieges;
    r.nManquantes += b.bManquantes;
    r.nPagesManquantes += b.nPagesManquantes;
    r.nAnomalies += b.bAnomalies;
    r.nSubstitutions += b.bSubstitutions;
    r.nARevoir += b.ARevoir();
  });
  return r;
}

void ReadBandeResume(const CatalogueStruct& cat, BandeResumeStruct* pBande) {
  std::memcpy(pBande->Bande, cat.Bande, sizeof pBande->Bande);
  std::memcpy(pBande->BandeID, cat.BandeID, sizeof pBande->BandeID);
  pBande->Taille = cat.Taille;
  pBande->NbSession = cat.NbSession;
  pBande->resume = ReadResume(cat);
}

EtatBandeEnum EtatOf(const BandeResumeStruct& bande) {
  if (bande.bEchec) return BANDE_ERREUR;
  if (bande.resume.nSieges == 0) return BANDE_VIDE;
  return bande.resume.nARevoir != 0 ? BANDE_A_REVOIR : BANDE_COMPLETE;
}

ResumeVuEnum CheckSummary(const DossierStruct& dossier, std::string_view szNom,
                          ResumeGenreEnum nGenre, int* pErreur) {
  if (!ExistsIn(dossier, szNom)) return RESUME_LIBRE;
  std::string szLigne;
  bool bVide = false;
  if (!ReadFirstLine(dossier, szNom, &szLigne, &bVide, pErreur))
    return *pErreur == ERREUR_PAS_FICHIER || *pErreur == ERREUR_LIEN ? RESUME_ETRANGER
                                                                     : RESUME_ILLISIBLE;
  bool bOwn = false;
  switch (nGenre) {
    case GENRE_CSV:
      bOwn = szLigne.size() == BOM.size() + ENTETE_CSV.size() && szLigne.starts_with(BOM) &&
             szLigne.ends_with(ENTETE_CSV);
      break;
    case GENRE_HTML:
      bOwn = szLigne == MARQUE_HTML;
      break;
    case GENRE_JSON:
      // A collection without tapes leaves an empty summary, which is its own too.
      bOwn = bVide || szLigne.starts_with(DEBUT_JSON);
      break;
  }
  return bOwn ? RESUME_LIBRE : RESUME_ETRANGER;
}

int PrintCollectionCSV(CatalogueStruct& cat, const std::string& szFileName,
                       const std::vector<BandeResumeStruct>& bandes) {
  return PrintSummary(cat, szFileName, std::string(BOM).append(ENTETE_CSV).append("\r\n"), bandes,
                      AppendLigneCSV, [](std::string*) {});
}

int PrintCollectionJSON(CatalogueStruct& cat, const std::string& szFileName,
                        const std::vector<BandeResumeStruct>& bandes) {
  // The keys are the CSV's columns.
  std::vector<std::string_view> cles;
  for (std::string_view sz = ENTETE_CSV; !sz.empty();) {
    const std::size_t n = std::min(sz.find(';'), sz.size());
    cles.push_back(sz.substr(0, n));
    sz.remove_prefix(std::min(n + 1, sz.size()));
  }
  return PrintSummary(
      cat, szFileName, "", bandes,
      [&cles](std::string* pSz, const BandeResumeStruct& b) { AppendLigneJSON(pSz, b, cles); },
      [](std::string*) {});
}

int PrintCollectionHTML(CatalogueStruct& cat, const std::string& szFileName,
                        std::string_view szDossier, const std::vector<BandeResumeStruct>& bandes) {
  std::string szDebut;
  PrintTeteHTML(&szDebut, szDossier, ReadTotaux(bandes), bandes.size());
  szDebut.append(TETE_TABLE_HTML);
  return PrintSummary(
      cat, szFileName, std::move(szDebut), bandes, PrintLigneHTML, [&](std::string* pSz) {
        pSz->append("</tbody>\n</table>\n");
        if (bandes.empty())
          pSz->append("<p class=\"vide-liste\">Aucune bande dans ce dossier.</p>\n");
        // Which norl wrote the page, and when the run started, as each tape's page map says.
        AppendFormat<"<footer>Résumé de %d bande%s écrit par norl " NORL_VERSION
                     ", %s</footer>\n</body>\n</html>\n"_fmt8>(
            pSz, static_cast<long>(bandes.size()), bandes.size() > 1 ? "s" : "", cat.Run.szDebut);
      });
}

}  // namespace norl
