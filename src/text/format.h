// Formats: the tool's texts with their values, read once, when the program is built. A
// format is a UTF-8 literal with the suffix `_fmt` (its characters become code page 437, as
// with `_cp437`) or `_fmt8` (kept in UTF-8, for the page map). Its conversions are found and
// checked at compile time: a conversion the tool does not write, or values that do not fit
// the conversions in number and kind, stop the compilation. The console's messages and the
// reports' lines both walk the pieces read here.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "text/cp437.h"

namespace norl {

// One conversion: %d, %ld or %s; a number may have a 0 flag and a width.
struct ConversionStruct {
  char cType = 0;              // 'd' for a number (%d, %ld), 's' for a text (%s)
  bool bZeros = false;         // pad with zeros after the sign rather than spaces before it
  unsigned char nLargeur = 0;  // the least number of characters, 0 for none
};

constexpr std::size_t CONVERSIONS_MAX = 6;

// The pieces of a format at run time, whatever its length: what Say walks.
struct FormatView {
  const char* sz;
  std::size_t n;
  const std::size_t* nPos;
  const ConversionStruct* conv;
  std::size_t nConv;
};

// A format read: its text without the conversions, and where each conversion stands in it.
template <std::size_t N>
struct FormatLiteral {
  char sz[N] = {};  // zero-terminated
  std::size_t n = 0;
  std::size_t nConv = 0;
  std::size_t nPos[CONVERSIONS_MAX] = {};  // conversion k stands before sz[nPos[k]]
  ConversionStruct conv[CONVERSIONS_MAX] = {};

  // Reads the n bytes of szTexte, the format's text in the encoding it is written in.
  consteval void Read(const char* szTexte, std::size_t nTexte) {
    for (std::size_t i = 0; i < nTexte; ++i) {
      if (szTexte[i] != '%') {
        sz[n++] = szTexte[i];
        continue;
      }
      if (nConv == CONVERSIONS_MAX) throw "too many conversions in one format";
      ConversionStruct c;
      ++i;
      if (i < nTexte && szTexte[i] == '0') c.bZeros = true, ++i;
      for (; i < nTexte && szTexte[i] >= '0' && szTexte[i] <= '9'; ++i) {
        c.nLargeur = static_cast<unsigned char>(c.nLargeur * 10 + (szTexte[i] - '0'));
        if (c.nLargeur > 80) throw "a width wider than a report line";
      }
      const bool bLong = i < nTexte && szTexte[i] == 'l';
      if (bLong) ++i;
      if (i < nTexte && szTexte[i] == 'd')
        c.cType = 'd';
      else if (i < nTexte && szTexte[i] == 's' && !c.bZeros && c.nLargeur == 0 && !bLong)
        c.cType = 's';
      else
        throw "a conversion the tool does not write: only %d, %ld and %s";
      nPos[nConv] = n;
      conv[nConv++] = c;
    }
  }

  constexpr std::string_view text() const { return {sz, n}; }
  constexpr FormatView view() const { return {sz, n, nPos, conv, nConv}; }
};

// A format whose text becomes code page 437, as the reports and the console want it.
template <std::size_t N>
struct Cp437FormatLiteral : FormatLiteral<N> {
  consteval Cp437FormatLiteral(const char (&szUtf8)[N]) {
    char szTexte[N] = {};
    this->Read(szTexte, EncodeCp437Text(szUtf8, N - 1, szTexte));
  }
};

// A format whose text stays UTF-8: the page map's.
template <std::size_t N>
struct Utf8FormatLiteral : FormatLiteral<N> {
  consteval Utf8FormatLiteral(const char (&szUtf8)[N]) { this->Read(szUtf8, N - 1); }
};

template <Cp437FormatLiteral F>
consteval auto operator""_fmt() {
  return F;
}

template <Utf8FormatLiteral F>
consteval auto operator""_fmt8() {
  return F;
}

// Hands the pieces of format f (a FormatLiteral or a FormatView) to fTexte(std::string_view) for
// its text and to fConv(std::size_t k, const ConversionStruct&) for conversion k, in their order.
template <typename F, typename FTexte, typename FConv>
void ForEachPiece(const F& f, FTexte&& fTexte, FConv&& fConv) {
  std::size_t nDebut = 0;
  for (std::size_t k = 0; k < f.nConv; ++k) {
    if (f.nPos[k] > nDebut) fTexte(std::string_view(f.sz + nDebut, f.nPos[k] - nDebut));
    fConv(k, f.conv[k]);
    nDebut = f.nPos[k];
  }
  if (nDebut < f.n) fTexte(std::string_view(f.sz + nDebut, f.n - nDebut));
}

// True when the values Args fit the conversions of F, one each, in order: numbers for %d
// and %ld, texts for %s (what EstTexte says a text is).
template <auto F, template <typename> class EstTexte, typename... Args>
consteval bool ValuesFit() {
  if (sizeof...(Args) != F.nConv) return false;
  const bool bTextes[] = {EstTexte<std::remove_cvref_t<Args>>::value..., false};
  const bool bNombres[] = {std::is_integral_v<std::remove_cvref_t<Args>>..., false};
  for (std::size_t k = 0; k < F.nConv; ++k)
    if (F.conv[k].cType == 's' ? !bTextes[k] : !bNombres[k]) return false;
  return true;
}

// "00" to "99": two digits at a time.
inline constexpr auto DEUX_CHIFFRES = [] {
  std::array<char, 200> sz{};
  for (int i = 0; i < 100; ++i) {
    sz[2 * i] = static_cast<char>('0' + i / 10);
    sz[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return sz;
}();

// WriteNumber for any number and conversion.
std::size_t WriteOtherNumber(char* p, long n, const ConversionStruct& conv);

// Writes n at p as the conversion writes it: its sign and digits, padded to its width with
// spaces before the sign or, with the 0 flag, zeros after it. Returns the bytes written: at
// most 11, or the width. The room at p must hold that many, and never fewer than 4 bytes,
// which a short number may fill with bytes past its own.
//
// The reports write millions of numbers, nearly every one 0 to 9999 in a width of at most
// four: those are inlined where the format is known, so that its conversion folds away. Its
// four digits with leading zeros come from two pairs, the zeros before its first digit become
// spaces unless the conversion pads with zeros ('0' ^ 0x10 is a space), and its last bytes go
// to p as one word.
inline std::size_t WriteNumber(char* p, long n, const ConversionStruct& conv = {}) {
  if (std::endian::native != std::endian::little || n < 0 || n >= 10000 || conv.nLargeur > 4)
    return WriteOtherNumber(p, n, conv);
  const auto u = static_cast<unsigned>(n);
  const std::size_t nChiffres = 1 + (u >= 10 ? 1 : 0) + (u >= 100 ? 1 : 0) + (u >= 1000 ? 1 : 0);
  const std::size_t nLong = conv.nLargeur > nChiffres ? conv.nLargeur : nChiffres;
  std::uint16_t nHaut, nBas;
  std::memcpy(&nHaut, DEUX_CHIFFRES.data() + 2 * (u / 100), 2);
  std::memcpy(&nBas, DEUX_CHIFFRES.data() + 2 * (u % 100), 2);
  std::uint32_t nMot = nHaut | std::uint32_t{nBas} << 16;  // byte 0 is the first digit
  if (!conv.bZeros) nMot ^= ((std::uint32_t{1} << (8 * (4 - nChiffres))) - 1) & 0x10101010u;
  nMot >>= 8 * (4 - nLong);
  std::memcpy(p, &nMot, 4);
  return nLong;
}

// Appends n as WriteNumber writes it.
void AppendNumber(std::string* pSz, long n, const ConversionStruct& conv = {});

// A %s of a report line or of the page map takes a text.
template <typename T>
struct IsPlainText : std::is_convertible<T, std::string_view> {};

// Writes the format F with its values into pSink, which takes texts by PutText(string_view)
// and numbers by PutNumber(long, const ConversionStruct&). Every piece and conversion is
// known when the program is built: no format is read at run time, and each text piece is one
// copy of a known size.
template <auto F, typename Sink, typename... Args>
void PutFormat(Sink* pSink, const Args&... args) {
  static_assert(ValuesFit<F, IsPlainText, Args...>(), "the values do not fit the format");
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    const auto PutPiece = [&]<std::size_t k>(std::integral_constant<std::size_t, k>,
                                             const auto& valeur) {
      constexpr std::size_t nDebut = k == 0 ? 0 : F.nPos[k - 1];
      if constexpr (F.nPos[k] > nDebut)
        pSink->PutText(std::string_view(F.sz + nDebut, F.nPos[k] - nDebut));
      if constexpr (F.conv[k].cType == 'd')
        pSink->PutNumber(static_cast<long>(valeur), F.conv[k]);
      else
        pSink->PutText(std::string_view(valeur));
    };
    (PutPiece(std::integral_constant<std::size_t, K>{}, args), ...);
    static_cast<void>(PutPiece);  // a format without conversions has no piece to put
  }
  (std::index_sequence_for<Args...>{});
  constexpr std::size_t nFin = F.nConv == 0 ? 0 : F.nPos[F.nConv - 1];
  if constexpr (F.n > nFin) pSink->PutText(std::string_view(F.sz + nFin, F.n - nFin));
}

// A sink for PutFormat that appends to a string.
struct StringSinkStruct {
  std::string* pSz;
  void PutText(std::string_view sz) { pSz->append(sz); }
  void PutNumber(long n, const ConversionStruct& conv) { AppendNumber(pSz, n, conv); }
};

// Appends the format F with its values to *pSz.
template <auto F, typename... Args>
void AppendFormat(std::string* pSz, const Args&... args) {
  StringSinkStruct sink{pSz};
  PutFormat<F>(&sink, args...);
}

}  // namespace norl
