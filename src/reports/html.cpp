// The page map, BASE.html: every seat's pages drawn as a strip for a browser, beside the
// listing's rows in text, so the few seats that need work show at a glance on a tape of
// thousands. The one report in UTF-8, with plain line feeds; one file with its style and
// drawings inside, which reads without a script or a network and prints on A4 landscape.
//
// A strip is drawn run by run from the seat's records, never page by page: the file grows
// with the listing's rows, not with the pages of the tape.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "reports/frame.h"
#include "reports/reports.h"
#include "reports/textes.h"
#include "text/cp437.h"

namespace norl {

namespace {

// The state of a run of the strip, each the name of a class of the page's style.
enum EtatEnum : int {
  ETAT_PRESENTE,      // counted once
  ETAT_MANQUANTE,     // not counted
  ETAT_ANOMALIE,      // counted twice or more
  ETAT_SUBSTITUTION,  // counted once, by a page written under another number in its place
  ETAT_ZERO,          // page 0, which should not occur at all
};
constexpr const char* RECT_ETAT[] = {" class=p />", " class=m />", " class=a />", " class=s />",
                                     " class=z />"};

// Pages nDebut to nFin - 1, all in one state.
struct TronconStruct {
  int nDebut, nFin;
  EtatEnum nEtat;
};

// After the colours of the pages (STYLE_COULEURS): each strip fills its cell, so the gaps of
// a long seat show as well as those of a short one, and a run too narrow to see keeps 2
// pixels from its stroke. The head's cells, whose text is 12 px, set the widths of the
// columns: 10 em there holds a cell of the rows' 14 px text as long as 2088 à 2099, and the
// cells' padding, so that neighbouring cells never run together. A page printed with the
// filter on is a page of its own name, whose sheets say so.
constexpr std::string_view STYLE =
    R"(.barre{display:flex;flex-wrap:wrap;align-items:center;justify-content:space-between;gap:10px 24px;margin:0 0 12px}
.legende{display:flex;flex-wrap:wrap;gap:4px 18px;margin:0;padding:0;list-style:none;color:var(--doux);font-size:13px}
.legende svg{width:22px;height:12px;margin-right:6px;vertical-align:-1px;border-radius:2px}
nav a{display:inline-block;margin-left:6px;padding:5px 12px;border:1px solid var(--trait);border-radius:999px;background:#fff;color:var(--texte);text-decoration:none;font-size:13px}
nav a:hover{border-color:var(--doux)}
.annees{display:flex;flex-wrap:wrap;gap:6px;margin:0 0 14px}
.annees a,.annees span{margin:0;padding:4px 12px;font-size:13px}
.annees span{display:inline-block;border:1px dashed var(--trait);border-radius:999px;color:var(--doux)}
.annees b{font-variant-numeric:tabular-nums}
.legende .bord{display:inline-block;width:22px;height:12px;margin-right:6px;vertical-align:-1px;border:1px solid var(--trait);border-radius:2px;background:#fff;box-shadow:inset 4px 0 var(--m)}
body:has(#a-revoir:target) nav a[href="#a-revoir"],body:not(:has(#a-revoir:target)) nav a[href="#tous"]{background:var(--texte);border-color:var(--texte);color:#fff}
#a-revoir{display:none;margin:0 0 12px;padding:8px 14px;border-left:4px solid var(--m);background:#fff;border-radius:4px}
#a-revoir:target{display:block}
#a-revoir:target~#tous tbody:not(.r),#a-revoir:target~#tous .bloc:not(:has(tbody.r)){display:none}
.bloc{content-visibility:auto}
.bloc+.bloc{margin-top:-1px}
#a-revoir a{color:var(--s)}
table{width:100%;table-layout:fixed;border-collapse:collapse;background:#fff;border:1px solid var(--trait);font-variant-numeric:tabular-nums}
thead th{position:sticky;top:0;z-index:1;background:#fff;box-shadow:inset 0 -2px var(--trait);padding:8px 10px;text-align:left;font-size:12px;font-weight:600;color:var(--doux);white-space:nowrap}
thead th:nth-child(-n+2){width:5.2em}thead th:nth-child(n+4){width:10em}thead th:last-child{width:13em}
tbody{border-top:1px solid var(--trait);scroll-margin-top:3em}
tbody:target th,tbody:target td{background:#eaf3fb}
tbody th{padding:5px 10px;text-align:left;font-weight:600;vertical-align:top;white-space:nowrap}
tbody th+th{font-weight:500}
tbody.r th:first-child{box-shadow:inset 4px 0 var(--m)}
td{padding:5px 10px;vertical-align:top}
td.c{vertical-align:middle}
.c svg{display:inline-block;vertical-align:middle;width:calc(100% - 4.2em);height:16px;border-radius:3px}
.c span{display:inline-block;vertical-align:middle;width:4.2em;text-align:right;font-size:12px;color:var(--doux)}
rect{height:1px}
.p{fill:var(--p)}.m{fill:var(--m)}.a{fill:var(--a)}.s{fill:var(--s)}.z{fill:var(--z)}
.c .m,.c .a,.c .s,.c .z{stroke-width:2px;vector-effect:non-scaling-stroke}
.c .m{stroke:var(--m)}.c .a{stroke:var(--a)}.c .s{stroke:var(--s)}.c .z{stroke:var(--z)}
td:not([class]):nth-last-child(3):not(:empty){color:#ad4600;font-weight:600}
td:not([class]):nth-last-child(2):not(:empty){color:#845c00;font-weight:600}
td:not([class]):last-child:not(:empty){color:#005a8c;font-weight:600}
.vide{color:var(--doux);font-style:italic}
footer{margin-top:16px;color:var(--doux);font-size:12px}
@page{size:A4 landscape;margin:10mm;@top-left{font:8pt system-ui,sans-serif;color:#5f6b7a}@bottom-right{content:"Page " counter(page) " sur " counter(pages);font:8pt system-ui,sans-serif;color:#5f6b7a}}
@page filtre{@top-right{content:"Sièges à revoir seulement";font:8pt system-ui,sans-serif;color:#5f6b7a}}
body:has(#a-revoir:target){page:filtre}
@media print{html{background:#fff}body{max-width:none;padding:0;font-size:9pt}header{margin-bottom:8px}nav,#a-revoir{display:none!important}.resume{margin-bottom:8px}.resume li{padding:3px 10px}.resume b{font-size:13pt}.barre{margin-bottom:6px}thead{display:table-header-group}thead th{position:static;padding:4px 6px}tbody{break-inside:avoid}td,tbody th{padding:2px 6px}.c svg{height:10px}*{print-color-adjust:exact;-webkit-print-color-adjust:exact}}
)";

// A tape's text escaped for HTML, or a dash when the listings gave no text at all.
void AppendHtmlField(std::string* pSz, std::string_view szCp437) {
  if (szCp437.empty())
    pSz->append("—");
  else
    AppendHtml(pSz, szCp437, TEXTE_CP437);
}

// The same for the page's style.
void AppendCssField(std::string* pSz, std::string_view szCp437) {
  if (szCp437.empty())
    pSz->append("—");
  else
    AppendCss(pSz, szCp437, TEXTE_CP437);
}

// n with its digits in groups of three, as French writes numbers: 2 048.
void AppendGroupedNumber(std::string* pSz, long n) {
  std::string szChiffres;
  AppendNumber(&szChiffres, n);
  const std::size_t nSigne = szChiffres[0] == '-' ? 1 : 0;
  for (std::size_t i = 0; i < szChiffres.size(); ++i) {
    const std::size_t nReste = szChiffres.size() - i;
    if (i > nSigne && nReste % 3 == 0) pSz->append("\u202f");  // narrow no-break space
    pSz->push_back(szChiffres[i]);
  }
}

// Appends pages a to b - 1 in state nEtat, joined to the run before when it carries on with
// the same state.
void AddTroncon(std::vector<TronconStruct>* pT, int a, int b, EtatEnum nEtat) {
  if (a >= b) return;
  if (!pT->empty() && pT->back().nEtat == nEtat && pT->back().nFin == a)
    pT->back().nFin = b;
  else
    pT->push_back({a, b, nEtat});
}

// The marks a present run holds, in order of page: anomaly runs (from page 1; page 0 has a
// state of its own), and pages counted once through a substitution. The two never overlap,
// since a page of an anomaly is counted twice or more.
struct MarquesStruct {
  const SiegeStruct& s;
  std::size_t iAnom = 0, iSubst = 0;

  int DebutAnom(std::size_t i) const { return std::max(s.pAnom[i].min, 1); }

  // The first mark that starts at page n or later, into *pT; false when there is none. Each
  // mark holds one page or more, so a caller that goes on from its end always moves on.
  bool Next(int n, TronconStruct* pT) {
    while (iSubst < s.pSubst.size() &&
           (!ShowsSubst(s.pSubst[iSubst]) || s.pSubst[iSubst].page < n ||
            PageCount(&s, s.pSubst[iSubst].page) != 1))
      ++iSubst;
    // An anomaly of page 0 alone, {0, 1}, leaves no mark.
    while (iAnom < s.pAnom.size() &&
           (DebutAnom(iAnom) < n || DebutAnom(iAnom) >= s.pAnom[iAnom].max))
      ++iAnom;
    TronconStruct anom{MAX_PAGE, MAX_PAGE, ETAT_ANOMALIE};
    if (iAnom < s.pAnom.size()) anom = {DebutAnom(iAnom), s.pAnom[iAnom].max, ETAT_ANOMALIE};
    TronconStruct subst{MAX_PAGE, MAX_PAGE, ETAT_SUBSTITUTION};
    if (iSubst < s.pSubst.size())
      subst = {s.pSubst[iSubst].page, s.pSubst[iSubst].page + 1, ETAT_SUBSTITUTION};
    *pT = anom.nDebut <= subst.nDebut ? anom : subst;
    return pT->nDebut < MAX_PAGE;
  }
};

// The runs of the seat's strip: page 0 when it occurs, then from page 1 up to the last page
// counted, as the run records, anomaly records and substitutions left them.
void MakeTroncons(const SiegeStruct& s, std::vector<TronconStruct>* pT) {
  pT->clear();
  if (PageCount(&s, 0) >= 1) AddTroncon(pT, 0, 1, ETAT_ZERO);
  MarquesStruct marques{s};
  for (const LineStruct& r : s.pLine) {
    int n = r.minO;
    TronconStruct marque;
    while (marques.Next(n, &marque) && marque.nDebut < r.maxO) {
      AddTroncon(pT, n, marque.nDebut, ETAT_PRESENTE);
      n = std::min(marque.nFin, r.maxO);
      AddTroncon(pT, marque.nDebut, n, marque.nEtat);
    }
    AddTroncon(pT, n, r.maxO, ETAT_PRESENTE);
    AddTroncon(pT, r.minN, r.maxN, ETAT_MANQUANTE);
  }
}

// The strip: one rectangle a run, the width of the drawing its number of pages, and the
// number of its last page. Attribute values written often go without quotes, which HTML
// allows for a value without spaces, and which keeps the page smaller.
void PrintStrip(std::string* pSz, const std::vector<TronconStruct>& troncons) {
  if (troncons.empty()) return;
  const int nPremiere = troncons.front().nDebut;
  AppendFormat<"<svg viewBox=\"0 0 %d 1\" preserveAspectRatio=none aria-hidden=true>"_fmt8>(
      pSz, troncons.back().nFin - nPremiere);
  for (const TronconStruct& t : troncons) {
    pSz->append("<rect x=");
    AppendNumber(pSz, t.nDebut - nPremiere);
    pSz->append(" width=");
    AppendNumber(pSz, t.nFin - t.nDebut);
    pSz->append(RECT_ETAT[t.nEtat]);
  }
  AppendFormat<"</svg><span>p. %d</span>"_fmt8>(pSz, troncons.back().nFin - 1);
}

// The page's cells, as the listing shows them.
struct CellulesHtml {
  static constexpr auto PLAGE = "<td>%d à %d</td>"_fmt8;
  static constexpr auto PAGE = "<td>%d</td>"_fmt8;
  static constexpr auto VIDE = "<td></td>"_fmt8;
  static constexpr auto SUBST = "<td>%d -&gt; %s</td>"_fmt8;
  static constexpr auto SUBST_VIDE = "<td></td>"_fmt8;
  static std::string Text(const char (&szFichier)[8]) {
    std::string sz;
    AppendHtml(&sz, FieldText(szFichier), TEXTE_CP437);
    return sz;
  }
};

// The id of a seat's group of rows: its year and seat as the listing prints them (1987-0012,
// 1987--005), so a link, a bookmark or the address bar finds the seat on a tape of thousands.
void AppendIdSiege(std::string* pSz, int nAnnee, int nSiege) {
  AppendFormat<"%d-%04d"_fmt8>(pSz, nAnnee, nSiege);
}

// One seat: a group of rows, the first naming the seat and holding its strip.
void PrintSiege(std::string* pSz, int nAnnee, const SiegeStruct& s,
                std::vector<TronconStruct>* pTroncons) {
  const std::size_t nRows = RowCount(s);
  pSz->append("<tbody id=");
  AppendIdSiege(pSz, nAnnee, s.siege);
  pSz->append(ReadBesoin(s).ARevoir() ? " class=r><tr>" : "><tr>");
  if (nRows > 1)
    AppendFormat<"<th rowspan=%d>%04d</th><th rowspan=%d>%04d</th><td rowspan=%d class=c>"_fmt8>(
        pSz, nRows, nAnnee, nRows, s.siege, nRows);
  else
    AppendFormat<"<th>%04d</th><th>%04d</th><td class=c>"_fmt8>(pSz, nAnnee, s.siege);
  MakeTroncons(s, pTroncons);
  PrintStrip(pSz, *pTroncons);
  pSz->append("</td>");
  if (nRows == 0) pSz->append("<td colspan=\"4\" class=\"vide\">aucune page</td>");
  StringSinkStruct sink{pSz};
  ForEachRow(s, [&](const RangStruct& r) {
    if (r.k > 0) pSz->append("<tr>");
    PutRecordCells<CellulesHtml>(&sink, r);
    pSz->append("</tr>\n");
  });
  if (nRows == 0) pSz->append("</tr>\n");
  pSz->append("</tbody>\n");
}

// The page's head and the tape. The title and every printed sheet name the tape by its file,
// then by its label and identifier: two tapes of the same label stay apart in a browser's
// tabs and on paper. szNom is UTF-8, as AppendNomUtf8 writes a name.
void PrintTete(std::string* pSz, const CatalogueStruct& cat, std::string_view szNom) {
  pSz->append("<!DOCTYPE html>");
  pSz->append(PAGE_OUVERTURE);
  pSz->append("Carte des pages – ");
  AppendHtml(pSz, szNom, TEXTE_UTF8);
  pSz->append(" – ");
  AppendHtmlField(pSz, cat.Bande);
  pSz->append(" (");
  AppendHtmlField(pSz, cat.BandeID);
  pSz->append(")</title>\n<style>\n");
  AppendPageStyle(pSz, {.szLargeur = "1400px",
                        .szTitre = "h1,dd,td{white-space:pre}\n"
                                   "h1{margin:0;font-size:26px;font-weight:650;letter-"
                                   "spacing:-.01em}\n",
                        .szComptes = ".resume li.m{border-top-color:var(--m)}.resume "
                                     "li.a{border-top-color:var(--a)}.resume "
                                     "li.s{border-top-color:var(--s)}\n"});
  pSz->append(STYLE);
  // The sheet's number stands at its foot.
  pSz->append("@page{@top-left{content:\"Carte des pages – ");
  AppendCss(pSz, szNom, TEXTE_UTF8);
  pSz->append(" – ");
  AppendCssField(pSz, cat.Bande);
  pSz->append(" (");
  AppendCssField(pSz, cat.BandeID);
  pSz->append(")\"}}\n");
  pSz->append("</style>\n</head>\n<body>\n<header>\n<h1><small>Carte des pages</small>");
  AppendHtmlField(pSz, cat.Bande);
  pSz->append("</h1>\n<dl>\n<div><dt>Bande</dt><dd>");
  AppendHtmlField(pSz, cat.Bande);
  pSz->append("</dd></div>\n<div><dt>Identifiant</dt><dd>");
  AppendHtmlField(pSz, cat.BandeID);
  pSz->append("</dd></div>\n<div><dt>Taille</dt><dd>");
  AppendGroupedNumber(pSz, static_cast<long>(cat.Taille));
  pSz->append(" Ko</dd></div>\n<div><dt>Sessions</dt><dd>");
  AppendGroupedNumber(pSz, cat.NbSession);
  pSz->append("</dd></div>\n</dl>\n</header>\n");
}

void PrintCompte(std::string* pSz, const char* szClasse, long n, const char* szTexte) {
  AppendFormat<"<li class=\"%s\"><b>"_fmt8>(pSz, szClasse);
  AppendGroupedNumber(pSz, n);
  AppendFormat<"</b>%s</li>\n"_fmt8>(pSz, szTexte);
}

void PrintResume(std::string* pSz, const ResumeStruct& r) {
  pSz->append("<ul class=\"resume\" aria-label=\"Résumé\">\n");
  PrintCompte(pSz, "p", r.nSieges, r.nSieges > 1 ? "sièges lus" : "siège lu");
  PrintCompte(pSz, "m", r.nManquantes, "avec des pages manquantes");
  PrintCompte(pSz, "a", r.nAnomalies, "avec des anomalies");
  PrintCompte(pSz, "s", r.nSubstitutions, "avec des substitutions");
  pSz->append("</ul>\n");
}

// The years, each with its number of seats and a link to its first seat: on a long page the
// way to a year without scrolling through the ones before it. A year without seats has no
// link.
void PrintAnnees(std::string* pSz, const CatalogueStruct& cat) {
  pSz->append("<nav class=\"annees\" aria-label=\"Années\">");
  for (int i = 0; i < NB_ANNEE; ++i) {
    const std::size_t nSieges = cat.Annee[i].size();
    if (nSieges == 0) {
      AppendFormat<"<span>%d <b>0</b> siège</span>"_fmt8>(pSz, ANNEE_MIN + i);
      continue;
    }
    pSz->append("<a href=\"#");
    AppendIdSiege(pSz, ANNEE_MIN + i, cat.Annee[i].front().siege);
    AppendFormat<"\">%d <b>"_fmt8>(pSz, ANNEE_MIN + i);
    AppendGroupedNumber(pSz, static_cast<long>(nSieges));
    pSz->append(nSieges > 1 ? "</b> sièges</a>" : "</b> siège</a>");
  }
  pSz->append("</nav>\n");
}

void PrintLegende(std::string* pSz, const ResumeStruct& r) {
  constexpr struct {
    const char* szClasse;
    const char* szTexte;
  } ETATS[] = {
      {"p", "présente une fois"},
      {"m", "manquante"},
      {"a", "présente plusieurs fois (anomalie)"},
      {"s", "remplacée par une autre page (substitution)"},
      {"z", "page 0, qui ne devrait pas exister (comptée en anomalie)"},
  };
  pSz->append("<div class=\"barre\">\n<ul class=\"legende\" aria-label=\"Légende\">\n");
  for (const auto& e : ETATS)
    AppendFormat<
        "<li><svg viewBox=\"0 0 1 1\" preserveAspectRatio=\"none\" aria-hidden=\"true\">"
        "<rect width=\"1\" class=\"%s\"/></svg>%s</li>\n"_fmt8>(pSz, e.szClasse, e.szTexte);
  pSz->append(
      "<li><span class=\"bord\" aria-hidden=\"true\"></span>siège à revoir : pages manquantes, "
      "anomalies ou substitutions</li>\n");
  pSz->append(
      "</ul>\n<nav aria-label=\"Filtre\"><a href=\"#a-revoir\">Sièges à revoir seulement (");
  AppendGroupedNumber(pSz, r.nARevoir);
  pSz->append(")</a><a href=\"#tous\">Tous les sièges</a></nav>\n</div>\n");
  pSz->append("<p id=\"a-revoir\">");
  if (r.nARevoir == 0)
    pSz->append("Aucun siège n’a de page manquante, d’anomalie ni de substitution.");
  else
    pSz->append(
        "Seuls les sièges qui ont des pages manquantes, des anomalies ou des "
        "substitutions sont affichés.");
  pSz->append(" <a href=\"#tous\">Afficher tous les sièges</a></p>\n");
}

constexpr std::string_view TETE_TABLE =
    "<table>\n<thead><tr><th scope=\"col\">Année</th><th scope=\"col\">Siège</th>"
    "<th scope=\"col\">Pages</th><th scope=\"col\">Présentes</th><th scope=\"col\">Manquantes</th>"
    "<th scope=\"col\">Anomalies</th><th scope=\"col\">Substitutions</th></tr></thead>\n";

// Seats of one table. A browser lays out a table as a whole, and a table of 44,000 seats
// takes it most of a minute; each table of a few hundred seats sits in a block the browser
// leaves aside until it comes near the screen (content-visibility), so the page shows in a
// few seconds whatever the size of the tape.
constexpr std::size_t SIEGES_PAR_TABLE = 500;

constexpr std::size_t TAILLE_ENVOI = 1 << 16;  // text gathered before it goes to the file

// A seat of a table, with its year.
struct SiegeAnneeStruct {
  int nAnnee;
  const SiegeStruct* pSS;
};

// Seats in one table of their own, in a block whose height is guessed from their rows until
// the browser lays it out.
void PrintTable(std::string* pSz, const std::vector<SiegeAnneeStruct>& sieges,
                std::vector<TronconStruct>* pTroncons, DosWriterStruct* pW) {
  std::size_t nRows = 0;
  for (const SiegeAnneeStruct& s : sieges) nRows += std::max<std::size_t>(RowCount(*s.pSS), 1);
  AppendFormat<"<div class=bloc style=\"contain-intrinsic-size:auto %dem\">"_fmt8>(
      pSz, std::min<std::size_t>(nRows, 1u << 20) * 11 / 5 + 3);
  pSz->append(TETE_TABLE);
  for (const SiegeAnneeStruct& s : sieges) {
    PrintSiege(pSz, s.nAnnee, *s.pSS, pTroncons);
    if (pSz->size() >= TAILLE_ENVOI) {
      WriteRaw(pW, *pSz);
      pSz->clear();
    }
  }
  pSz->append("</table></div>\n");
}

// The base name of the page's own file: its name without .html.
std::string_view BaseOf(std::string_view szFileName) {
  if (szFileName.ends_with(".html")) szFileName.remove_suffix(5);
  return szFileName;
}

}  // namespace

int PrintHTML(CatalogueStruct& cat, const std::string& szFileName) {
  // The analysis comes first, before the file is opened: should memory run out, the page
  // already there is left as it was.
  AnalyseSieges(cat);
  DosWriterStruct w;
  if (!OpenReport(cat, szFileName, &w)) return 0;
  const ResumeStruct resume = ReadResume(cat);
  std::string szNom;
  AppendNomUtf8(&szNom, cat.Run.szNomBande.empty() ? BaseOf(szFileName) : cat.Run.szNomBande);
  std::string sz;
  PrintTete(&sz, cat, szNom);
  PrintResume(&sz, resume);
  if (resume.nSieges > 0) PrintAnnees(&sz, cat);
  PrintLegende(&sz, resume);
  sz.append("<div id=\"tous\">\n");
  std::vector<TronconStruct> troncons;
  std::vector<SiegeAnneeStruct> sieges;
  ForEachSiege(cat, [&](int nAnnee, const SiegeStruct& siege) {
    sieges.push_back({nAnnee, &siege});
    if (sieges.size() == SIEGES_PAR_TABLE) {
      PrintTable(&sz, sieges, &troncons, &w);
      sieges.clear();
    }
  });
  if (!sieges.empty()) PrintTable(&sz, sieges, &troncons, &w);
  if (resume.nSieges == 0) sz.append("<p class=\"vide\">Aucun siège n’a été lu.</p>\n");
  sz.append("</div>\n");
  // Which norl wrote the page, and when the run started: the same for every page of a run.
  sz.append("<footer>Carte écrite à partir de ");
  AppendGroupedNumber(&sz, cat.NbSession);
  sz.append(cat.NbSession > 1 ? " listings de session" : " listing de session");
  sz.append(" par norl " NORL_VERSION ", ");
  sz.append(cat.Run.szDebut);
  sz.append("</footer>\n</body>\n</html>\n");
  WriteRaw(&w, sz);
  return CloseReport(cat, &w);
}

}  // namespace norl
