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

// Appends UTF-8 text escaped for the text or an attribute of an HTML page: & < > " as
// references, each control byte as the symbol code page 437 draws for it, since a page may
// not hold it as it is.
void AppendHtmlUtf8(std::string* pSz, std::string_view szUtf8);

// Appends UTF-8 text escaped for a string of a page's style: every ASCII character but
// letters, digits, spaces and - . , : _ ' as a hexadecimal escape, so that the text can end
// neither the string nor the style element, nor read as anything but text; each control
// byte as its symbol.
void AppendCssUtf8(std::string* pSz, std::string_view szUtf8);

}  // namespace norl
