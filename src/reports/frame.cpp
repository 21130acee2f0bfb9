// The page frame shared by the seat listing and the control sheet: the tape lines at the
// top of every page, and the footer with its page number.
#include "reports/frame.h"

#include "platform/cp437.h"

namespace norl {

namespace {

constexpr auto HAUT_CADRE =
    "┌───────────────────────────────────────────────────────────────────────────┐\n"_cp437;
constexpr auto LIGNE_BANDE = "| Bande : %s%7ld Ko    %2d session(s)              ID : %s |\n"_fmt;
constexpr auto LIGNE_PAGE =
    "                             Page %d                                  \n\f"_fmt;

std::string_view TextOf(const char (&sz)[16]) { return {sz, ::strnlen(sz, sizeof sz)}; }

}  // namespace

PageStruct OpenPage(DosWriterStruct* pW, const CatalogueStruct& cat, std::string_view szColonnes) {
  PageStruct page;
  page.pW = pW;
  page.szHaut = HAUT_CADRE.view();
  AppendFormat<LIGNE_BANDE>(&page.szHaut, TextOf(cat.Bande), static_cast<long>(cat.Taille),
                            cat.NbSession, TextOf(cat.BandeID));
  page.szHaut += szColonnes;
  return page;
}

void ClosePage(PageStruct* pPage, std::string_view szRegle) {
  LigneRapportStruct ligne;
  ligne.PutText(szRegle);
  ligne.Put<LIGNE_PAGE>(pPage->PageNb++);
  WriteDos(pPage->pW, ligne.view());
  pPage->nRangs = 0;
}

}  // namespace norl
