// Console messages: code page 437 texts, recoded for a UTF-8 console, with their values.
#include "platform/console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/doswrite.h"
#include "platform/system.h"

namespace norl {

namespace {

void AppendText(const ConsoleStruct& con, std::string_view sz, std::string* pOut) {
  if (con.bUtf8)
    AppendUtf8(sz, pOut);
  else
    pOut->append(sz);
}

// Text copied from a listing: its control bytes are drawn, never sent to act. The text
// between two of them goes in one piece.
void AppendListingText(const ConsoleStruct& con, bool bTerminal, std::string_view sz,
                       std::string* pOut) {
  const auto Agit = [](char c) { return IsControl(c) && c != '\t' && c != '\n'; };
  for (std::size_t i = 0; i < sz.size();) {
    std::size_t j = i;
    while (j < sz.size() && !Agit(sz[j])) ++j;
    AppendText(con, sz.substr(i, j - i), pOut);
    if (j == sz.size()) break;
    if (con.bUtf8) {
      char szUtf8[4];
      pOut->append(szUtf8, EncodeUtf8Shown(sz[j], szUtf8));
    } else {
      pOut->push_back(bTerminal ? '?' : sz[j]);
    }
    i = j + 1;
  }
}

}  // namespace

void BufferStandardError() {
  // A buffer of its own rather than one the C library allocates at the first warning: when
  // memory has run out, the fatal message still has a buffer to go through.
  static char szTampon[1 << 13];
  std::setvbuf(stderr, szTampon, _IOFBF, sizeof szTampon);
}

void SayFormat(const ConsoleStruct& con, std::FILE* pStream, const FormatView& format,
               const ArgStruct* pArgs) {
  std::string szOut;
  bool bNomme = false;
  const bool bTerminal =
      (pStream == con.pOut && con.bOutTerminal) || (pStream == con.pErr && con.bErrTerminal);
  ForEachPiece(
      format, [&](std::string_view sz) { AppendText(con, sz, &szOut); },
      [&](std::size_t k, const ConversionStruct& conv) {
        const ArgStruct& a = pArgs[k];
        if (a.kind == ArgStruct::NUMBER)
          AppendNumber(&szOut, a.nValue, conv);
        else if (a.kind == ArgStruct::TEXT)
          AppendListingText(con, bTerminal, a.sz, &szOut);
        else
          szOut.append(a.sz);
        bNomme = bNomme || a.kind == ArgStruct::NAME;
      });
  if (con.OnMessage) {
    con.OnMessage(pStream, szOut, bNomme);
    return;
  }
  // A damaged tape can give a warning for every other line: they gather in standard error's
  // buffer and go out before anything is written to standard output, so that the two streams
  // still show in the order their messages were made.
  if (pStream != con.pErr) std::fflush(con.pErr);
  std::fwrite(szOut.data(), 1, szOut.size(), pStream);
  if (pStream != con.pErr) std::fflush(pStream);
}

void Fatal(const ConsoleStruct& con, std::string_view szMessage, int nCode) {
  // A collection's threads may all run out of memory together: one message, one exit.
  static std::atomic<bool> bEnFin{false};
  if (bEnFin.exchange(true))
    for (;;) PauseBriefly();
  std::fflush(con.pErr);
  EraseStatusLine();
  // Memory has run out: the message is recoded a byte at a time, with nothing allocated.
  for (const char c : szMessage) {
    char szUtf8[4];
    std::size_t n = 1;
    szUtf8[0] = c;
    if (con.bUtf8 && static_cast<unsigned char>(c) >= 0x80) n = EncodeUtf8(c, szUtf8);
    std::fwrite(szUtf8, 1, n, con.pErr);
  }
  std::fflush(con.pErr);
  // A report half written is never left behind: whatever stood at its name stays.
  RemovePendingFile();
  std::exit(nCode);
}

namespace {

// What erases the status line: a carriage return, as many spaces as the line holds, a
// carriage return. Kept ready for a signal handler; nEffacer says how many of its bytes.
constexpr std::size_t STATUT_MAX = 200;
char szEffacer[STATUT_MAX + 2];
volatile std::sig_atomic_t nEffacer = 0;
constexpr int FD_ERREUR = 2;  // the status line goes to standard error's terminal

}  // namespace

void ShowStatusLine(const ConsoleStruct& con, std::string_view sz) {
  std::fflush(con.pErr);
  sz = sz.substr(0, STATUT_MAX);
  // The new line is written over the old one, which is blanked first when it was longer.
  std::string szLigne = "\r";
  const std::size_t nAvant = nEffacer > 2 ? static_cast<std::size_t>(nEffacer) - 2 : 0;
  if (nAvant > sz.size()) szLigne.append(nAvant, ' ').append("\r");
  szLigne.append(sz);
  nEffacer = 0;
  szEffacer[0] = '\r';
  std::memset(szEffacer + 1, ' ', sz.size());
  szEffacer[sz.size() + 1] = '\r';
  nEffacer = static_cast<std::sig_atomic_t>(sz.size() + 2);
  int nErreur = 0;
  WriteFd(FD_ERREUR, szLigne.data(), szLigne.size(), &nErreur);
}

void EraseStatusLine() {
  const std::sig_atomic_t n = nEffacer;
  if (n == 0) return;
  nEffacer = 0;
  const int nErrno = errno;
  int nErreur = 0;
  WriteFd(FD_ERREUR, szEffacer, static_cast<std::size_t>(n), &nErreur);
  errno = nErrno;
}

}  // namespace norl
