// Texts in UTF-8 for the pages and the collection's summaries: a tape's texts from code page
// 437 as the page map shows them, a file name turned into UTF-8 that gives its bytes back,
// and both escaped for HTML and for a string of a page's style.
#pragma once

#include <string>
#include <string_view>

namespace norl {

// Appends code page 437 text in UTF-8, each control byte as the symbol code page 437 draws
// for it, as the page map shows the listings' texts.
void AppendShown(std::string* pSz, std::string_view szCp437);

// Appends a name, bytes as the file system holds them, as UTF-8 text from which those bytes
// can be rebuilt exactly: a valid UTF-8 sequence as it is; a byte that is no part of one
// (code page 437 or Latin-1 accents, a lone continuation byte, an overlong form, a surrogate)
// as \xHH, HH two capital hexadecimal digits; and the backslash, the one character a valid
// name does not keep, as \\, so that a \x in a name cannot be read for an escape. A
// name of DOS or Windows never holds a backslash: it comes out as it is.
void AppendNomUtf8(std::string* pSz, std::string_view szNom);

// The encoding of a text to escape: a tape's texts are code page 437, the names (as
// AppendNomUtf8 makes them) and the tool's own words UTF-8.
enum TexteEnum { TEXTE_CP437, TEXTE_UTF8 };

// Appends text of encoding e in UTF-8, escaped for the text or an attribute of an HTML page:
// & < > " as references, each control byte as the symbol code page 437 draws for it, since a
// page may not hold it as it is.
void AppendHtml(std::string* pSz, std::string_view sz, TexteEnum e);

// Appends text of encoding e in UTF-8, escaped for a string of a page's style: every ASCII
// character but letters, digits, spaces and - . , : _ ' as a hexadecimal escape, so that the
// text can end neither the string nor the style element, nor read as anything but text;
// each control byte as its symbol.
void AppendCss(std::string* pSz, std::string_view sz, TexteEnum e);

// A page's opening after its document type, up to the text of its title: its language, its
// character set, its width on a phone.
constexpr std::string_view PAGE_OUVERTURE =
    "\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";

// What the headers of the page map and of a collection's summary differ by: the widest the
// page's body is drawn, and the page's own rules, whole lines, for its title and for the
// border of each of its counts.
struct StylePageStruct {
  std::string_view szLargeur;
  std::string_view szTitre;
  std::string_view szComptes;
};

// Appends the first rules of a page's style, which the page map and a collection's summary
// share: the colours, the body, and the header with its title, its facts and its counts.
void AppendPageStyle(std::string* pSz, const StylePageStruct& page);

}  // namespace norl
