// Reports: the opening and closing steps shared by all writers, which never replace a file
// without asking nor leave a piece of one, and the three writers. Each writer returns 1 when
// its report was written in full and took its name, 0 when the user declined or the system
// failed it.
#pragma once

#include <string>

#include "catalogue/catalogue.h"
#include "platform/doswrite.h"

namespace norl {

// Starts writing szFileName into *pW. When the name exists, asks on the console whether to
// replace it, one key: o or O replaces, n or N (or the end of input) declines, any other key
// asks again. False when declined, or when the report's temporary file cannot be created
// (said on standard error, and the run is marked as failed).
[[nodiscard]] bool OpenReport(CatalogueStruct& cat, const std::string& szFileName,
                              DosWriterStruct* pW);

// Finishes the report OpenReport started: it takes its name only now. 1 when it did; 0 when
// a write or any step of the replacement failed (said on standard error, the run is marked
// as failed, and whatever stood at the name stays).
[[nodiscard]] int CloseReport(CatalogueStruct& cat, DosWriterStruct* pW);

// BASE.lst, the seat listing. Once its file is open, it completes the catalogue
// (AnalyseSieges): each year's seats are sorted by number and every seat is analysed, unless
// that was done already.
[[nodiscard]] int PrintOutput(CatalogueStruct& cat, const std::string& szFileName);

// BASE.ver, the control sheet: one row per seat, in the order the catalogue holds them (by
// number, once analysed).
[[nodiscard]] int PrintControle(CatalogueStruct& cat, const std::string& szFileName);

// BASE.csv, the listing's rows as semicolon-separated lines, from the analysed catalogue.
[[nodiscard]] int PrintCSV(CatalogueStruct& cat, const std::string& szFileName);

// BASE.html, the page map: the tape, a summary and every seat with its pages drawn as a strip
// beside the listing's rows in text, in one UTF-8 page for a browser. When the seats are not
// analysed yet (the listing was not written), it sorts and analyses them itself, before it
// opens its file.
[[nodiscard]] int PrintHTML(CatalogueStruct& cat, const std::string& szFileName);

}  // namespace norl
