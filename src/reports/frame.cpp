// The page frame shared by the seat listing and the control sheet: the tape lines at the
// top of every page, and the footer with its page number.
#include "reports/frame.h"

#include "text/cp437.h"

namespace norl {

namespace {

constexpr auto HAUT_CADRE =
    "┌───────────────────────────────────────────────────────────────────────────┐\n"_cp437;
constexpr auto LIGNE_BANDE = "| Bande : %s%7ld Ko    %2d session(s)              ID : %s |\n"_fmt;
constexpr auto LIGNE_PAGE =
    "                             Page %d                                  \n\f"_fmt;

}  // namespace

PageStruct OpenPage(DosWriterStruct* pW, const CatalogueStruct& cat, const MiseEnPageStruct& mise) {
  PageStruct page;
  page.pW = pW;
  page.mise = mise;
  page.szHaut = HAUT_CADRE.view();
  AppendFormat<LIGNE_BANDE>(&page.szHaut, FieldText(cat.Bande), static_cast<long>(cat.Taille),
                            cat.NbSession, FieldText(cat.BandeID));
  page.szHaut += mise.szColonnes;
  return page;
}

namespace {

void HautDePage(PageStruct* pPage) { WriteDos(pPage->pW, pPage->szHaut); }

// The bottom rule, "Page %d" and the form feed; the next page is numbered one more and has
// no row yet.
void BasDePage(PageStruct* pPage) {
  LigneRapportStruct ligne;
  ligne.PutText(pPage->mise.szRegleBas);
  ligne.Put<LIGNE_PAGE>(pPage->PageNb++);
  WriteDos(pPage->pW, ligne.view());
  pPage->nRangs = 0;
}

}  // namespace

void PrintPageRow(PageStruct* pPage, std::string_view szRang) {
  if (pPage->nRangs == 0)
    HautDePage(pPage);
  else
    WriteDos(pPage->pW, pPage->mise.szEntreRangs);
  WriteDos(pPage->pW, szRang);
  if (++pPage->nRangs == pPage->mise.nRangsParPage) BasDePage(pPage);
}

void ClosePages(PageStruct* pPage) {
  if (pPage->nRangs != 0) BasDePage(pPage);
}

}  // namespace norl
