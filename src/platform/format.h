// Formats: the tool's texts with their values, read once, when the program is built. A
// format is a UTF-8 literal with the suffix `_fmt`: its characters become code page 437 as
// with `_cp437`, and its conversions are found and checked at compile time, so that a
// conversion the tool does not write, or a wrong number or kind of values given to one,
// stops the compilation. The console's messages and the reports' formatted lines both walk
// the pieces read here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/cp437.h"

namespace norl {

// One conversion: %d, %ld or %s; a number may have a 0 flag and a width.
struct ConversionStruct {
  char cType = 0;              // 'd' for a number (%d, %ld), 's' for a text (%s)
  bool bZeros = false;         // pad with zeros after the sign rather than spaces before it
  unsigned char nLargeur = 0;  // the least number of characters, 0 for none
};

constexpr std::size_t CONVERSIONS_MAX = 4;

// The pieces of a format at run time: the text without its conversions, and where each
// conversion stands in it.
struct FormatView {
  std::string_view sz;
  const std::size_t* pPos;
  const ConversionStruct* pConv;
  std::size_t nConv;
};

template <std::size_t N>
struct FormatLiteral {
  char sz[N] = {};  // the text without its conversions, code page 437, zero-terminated
  std::size_t n = 0;
  std::size_t nConv = 0;
  std::size_t nPos[CONVERSIONS_MAX] = {};  // where conversion k stands in sz
  ConversionStruct conv[CONVERSIONS_MAX] = {};

  consteval FormatLiteral(const char (&szUtf8)[N]) {
    const Cp437Literal<N> texte(szUtf8);
    for (std::size_t i = 0; i < texte.n; ++i) {
      if (texte.sz[i] != '%') {
        sz[n++] = texte.sz[i];
        continue;
      }
      if (nConv == CONVERSIONS_MAX) throw "too many conversions in one format";
      ConversionStruct c;
      ++i;
      if (i < texte.n && texte.sz[i] == '0') c.bZeros = true, ++i;
      for (; i < texte.n && texte.sz[i] >= '0' && texte.sz[i] <= '9'; ++i) {
        c.nLargeur = static_cast<unsigned char>(c.nLargeur * 10 + (texte.sz[i] - '0'));
        if (c.nLargeur > 80) throw "a width wider than a report line";
      }
      const bool bLong = i < texte.n && texte.sz[i] == 'l';
      if (bLong) ++i;
      if (i < texte.n && texte.sz[i] == 'd')
        c.cType = 'd';
      else if (i < texte.n && texte.sz[i] == 's' && !c.bZeros && c.nLargeur == 0 && !bLong)
        c.cType = 's';
      else
        throw "a conversion the tool does not write: only %d, %ld and %s";
      nPos[nConv] = n;
      conv[nConv++] = c;
    }
  }

  constexpr FormatView view() const { return {std::string_view(sz, n), nPos, conv, nConv}; }
  constexpr std::string_view text() const { return {sz, n}; }
};

template <FormatLiteral F>
consteval auto operator""_fmt() {
  return F;
}

// Hands the pieces of the format to fTexte(std::string_view) for its text and to
// fConv(std::size_t k, const ConversionStruct&) for conversion k, in their order.
template <typename FTexte, typename FConv>
void ForEachPiece(const FormatView& f, FTexte&& fTexte, FConv&& fConv) {
  std::size_t nDebut = 0;
  for (std::size_t k = 0; k < f.nConv; ++k) {
    if (f.pPos[k] > nDebut) fTexte(f.sz.substr(nDebut, f.pPos[k] - nDebut));
    fConv(k, f.pConv[k]);
    nDebut = f.pPos[k];
  }
  if (nDebut < f.sz.size()) fTexte(f.sz.substr(nDebut));
}

// True when the values Args fit the conversions of F, one each, in order: numbers for %d
// and %ld, texts for %s (what bTexte says a text is).
template <auto F, template <typename> class EstTexte, typename... Args>
consteval bool ValuesFit() {
  if (sizeof...(Args) != F.nConv) return false;
  const bool bTextes[] = {EstTexte<std::remove_cvref_t<Args>>::value..., false};
  const bool bNombres[] = {std::is_integral_v<std::remove_cvref_t<Args>>..., false};
  for (std::size_t k = 0; k < F.nConv; ++k)
    if (F.conv[k].cType == 's' ? !bTextes[k] : !bNombres[k]) return false;
  return true;
}

// Appends n as the conversion writes it: its sign, its digits, padded to its width with
// spaces before the sign or, with the 0 flag, zeros after it.
void AppendNumber(std::string* pSz, long n, const ConversionStruct& conv = {});

}  // namespace norl
