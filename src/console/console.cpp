// Console messages: code page 437 texts, recoded for a UTF-8 console, with their values.
#include "console/console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/noms.h"
#include "system/pending.h"
#include "system/signaux.h"
#include "system/system.h"
#include "text/cp437.h"

namespace norl {

namespace {

// Code page 437 text as the console shows it: recoded to UTF-8 when its locale speaks it, as
// it is otherwise.
void AppendRecoded(const ConsoleStruct& con, std::string_view sz, std::string* pOut) {
  if (con.bUtf8)
    AppendUtf8(sz, pOut);
  else
    pOut->append(sz);
}

// A control byte drawn rather than sent to act: the symbol code page 437 has for it on a
// UTF-8 console; elsewhere '?' on a terminal, the byte itself in a file or a pipe.
void AppendControl(const ConsoleStruct& con, bool bTerminal, char c, std::string* pOut) {
  if (con.bUtf8) {
    char szUtf8[4];
    pOut->append(szUtf8, EncodeUtf8Shown(c, szUtf8));
  } else {
    pOut->push_back(bTerminal ? '?' : c);
  }
}

// Appends sz with each byte bAgit picks drawn by AppendControl, and the bytes between two of
// them handed to fReste in one piece.
template <typename Agit, typename Reste>
void AppendDrawn(const ConsoleStruct& con, bool bTerminal, std::string_view sz, Agit bAgit,
                 Reste fReste, std::string* pOut) {
  for (std::size_t i = 0; i < sz.size();) {
    std::size_t j = i;
    while (j < sz.size() && !bAgit(sz[j])) ++j;
    fReste(sz.substr(i, j - i));
    if (j == sz.size()) break;
    AppendControl(con, bTerminal, sz[j], pOut);
    i = j + 1;
  }
}

// Text copied from a listing: its control bytes are drawn, never sent to act; tab and line
// feed keep their place in the text.
void AppendListingText(const ConsoleStruct& con, bool bTerminal, std::string_view sz,
                       std::string* pOut) {
  AppendDrawn(
      con, bTerminal, sz, [](char c) { return IsControl(c) && c != '\t' && c != '\n'; },
      [&](std::string_view szReste) { AppendRecoded(con, szReste, pOut); }, pOut);
}

// A terminal may act on the C1 controls as it does on ESC: 0x9B starts a sequence as ESC [
// does, 0x9D as ESC ]. The Windows console takes the bytes 0x80 to 0x9F for code page 437
// letters, and nothing else reaches it.
#if defined(_WIN32)
constexpr bool C1_AGIT = false;
#else
constexpr bool C1_AGIT = true;
#endif

// The length of the valid UTF-8 character sz starts with; 0 when it starts with none: a byte
// no character starts with, a sequence cut short, an overlong form (C0 9B is ESC [ in
// disguise), a surrogate, or a code point past U+10FFFF.
std::size_t Utf8Length(std::string_view sz) {
  const unsigned char b = static_cast<unsigned char>(sz[0]);
  std::size_t n;
  unsigned char nMin = 0x80, nMax = 0xBF;  // the bounds of the second byte
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) nMin = 0xA0;
    if (b == 0xED) nMax = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) nMin = 0x90;
    if (b == 0xF4) nMax = 0x8F;
  } else {
    return 0;
  }
  if (sz.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const unsigned char s = static_cast<unsigned char>(sz[i]);
    if (s < (i == 1 ? nMin : 0x80) || s > (i == 1 ? nMax : 0xBF)) return 0;
  }
  return n;
}

// The one place where a name meets the console. A name comes from the command line, or from
// the media a tape is read from, and may hold any byte: on a terminal its control bytes, C0
// and C1, are drawn, so that no name can move the cursor, retitle the window or clear the
// screen. Its other bytes go as they are (a name is not code page 437 text), and so does all
// of it in a file or a pipe, where nothing acts on them.
void AppendName(const ConsoleStruct& con, bool bTerminal, std::string_view sz, std::string* pOut) {
  if (!bTerminal) {
    pOut->append(sz);
    return;
  }
  for (std::size_t i = 0; i < sz.size();) {
    // A run of printable ASCII, most of any name, goes in one piece.
    std::size_t j = i;
    while (j < sz.size() && static_cast<unsigned char>(sz[j]) < 0x80 && !IsControl(sz[j])) ++j;
    pOut->append(sz.substr(i, j - i));
    if (j == sz.size()) break;
    i = j;
    const unsigned char b = static_cast<unsigned char>(sz[i]);
    if (IsControl(sz[i])) {
      AppendControl(con, bTerminal, sz[i], pOut);
      ++i;
    } else if (!C1_AGIT) {
      pOut->push_back(sz[i++]);
    } else if (!con.bUtf8) {
      pOut->push_back(b <= 0x9F ? '?' : sz[i]);
      ++i;
    } else if (const std::size_t n = Utf8Length(sz.substr(i));
               n == 0 || (b == 0xC2 && static_cast<unsigned char>(sz[i + 1]) <= 0x9F)) {
      pOut->push_back('?');  // one for a byte that is no character, one for a C1 control
      i += n == 0 ? 1 : n;
    } else {
      pOut->append(sz.substr(i, n));
      i += n;
    }
  }
}

constexpr auto SORTIE_STANDARD = "sortie standard"_cp437;

// Writes a message to standard output, flushed at once. The stream's error indicator stays
// set after a failure: the first message lost is said, the later ones are not said again.
void WriteOutput(const ConsoleStruct& con, std::FILE* pStream, const std::string& szMessage) {
  const bool bDejaPerdue = std::ferror(pStream) != 0;
  errno = 0;
  std::fwrite(szMessage.data(), 1, szMessage.size(), pStream);
  std::fflush(pStream);
  if (bDejaPerdue || std::ferror(pStream) == 0) return;
  const int nErreur = errno != 0 ? errno : EIO;
  Say<MSG_ECRITURE>(con, ArgStruct::Text(SORTIE_STANDARD.view()),
                    ArgStruct::Name(SystemReason(nErreur)));
}

// The text of a format with its values, as pStream shows it.
std::string ShownOn(const ConsoleStruct& con, std::FILE* pStream, const FormatView& format,
                    const ArgStruct* pArgs) {
  std::string szOut;
  const bool bTerminal =
      (pStream == con.pOut && con.bOutTerminal) || (pStream == con.pErr && con.bErrTerminal);
  ForEachPiece(
      format, [&](std::string_view sz) { AppendRecoded(con, sz, &szOut); },
      [&](std::size_t k, const ConversionStruct& conv) {
        const ArgStruct& a = pArgs[k];
        if (a.kind == ArgStruct::NUMBER)
          AppendNumber(&szOut, a.nValue, conv);
        else if (a.kind == ArgStruct::TEXT)
          AppendListingText(con, bTerminal, a.sz, &szOut);
        else if (a.kind == ArgStruct::NAME)
          AppendName(con, bTerminal, a.sz, &szOut);
        else
          szOut.append(a.sz);
      });
  return szOut;
}

}  // namespace

void BufferStandardError() {
  // A buffer of its own rather than one the C library allocates at the first warning: when
  // memory has run out, the fatal message still has a buffer to go through.
  static char szTampon[1 << 13];
  std::setvbuf(stderr, szTampon, _IOFBF, sizeof szTampon);
}

std::string ShownFormat(const ConsoleStruct& con, GenreEnum genre, const FormatView& format,
                        const ArgStruct* pArgs) {
  return ShownOn(con, OnStandardError(genre) ? con.pErr : con.pOut, format, pArgs);
}

void SayFormat(const ConsoleStruct& con, GenreEnum genre, const FormatView& format,
               const ArgStruct* pArgs) {
  std::FILE* const pStream = OnStandardError(genre) ? con.pErr : con.pOut;
  const std::string szOut = ShownOn(con, pStream, format, pArgs);
  if (con.OnMessage) {
    con.OnMessage(MessageStruct{genre, szOut, pArgs, format.nConv});
    return;
  }
  // A damaged tape can give a warning for every other line: they gather in standard error's
  // buffer and go out before anything is written to standard output, so that the two streams
  // still show in the order their messages were made.
  if (pStream == con.pErr) {
    std::fwrite(szOut.data(), 1, szOut.size(), pStream);
    return;
  }
  std::fflush(con.pErr);
  WriteOutput(con, pStream, szOut);
  // The user must see what the run waits for, when standard error alone is still on their
  // terminal (standard output in a log file); standard output's bytes stay the same.
  if ((genre == GENRE_QUESTION || genre == GENRE_REPONSE) && con.bQuestionSurErr) {
    const std::string szErr = ShownOn(con, con.pErr, format, pArgs);
    std::fwrite(szErr.data(), 1, szErr.size(), con.pErr);
    std::fflush(con.pErr);
  }
}

bool OutputLost(const ConsoleStruct& con) { return std::ferror(con.pOut) != 0; }

std::string ShownName(const ConsoleStruct& con, std::FILE* pStream, std::string_view szName) {
  const bool bTerminal =
      (pStream == con.pOut && con.bOutTerminal) || (pStream == con.pErr && con.bErrTerminal);
  std::string sz;
  AppendName(con, bTerminal, szName, &sz);
  return sz;
}

std::string ShownText(const ConsoleStruct& con, std::string_view szCp437) {
  std::string sz;
  AppendRecoded(con, szCp437, &sz);
  return sz;
}

namespace {

// What Fatal asks the calling thread before it ends the process for want of memory.
thread_local bool (*pfReprise)(void*) = nullptr;
thread_local void* pReprise = nullptr;

}  // namespace

void SetMemoryRetry(bool (*fReprise)(void*), void* p) {
  pfReprise = fReprise;
  pReprise = p;
}

void Fatal(const ConsoleStruct& con, std::string_view szMessage, int nCode) {
  // The work of this thread is given up, to be done again once memory is no longer shared.
  if (nCode == 3 && pfReprise != nullptr && pfReprise(pReprise)) throw AbandonStruct{};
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
  // The columns it takes: in UTF-8, a character of several bytes takes one.
  std::size_t nColonnes = sz.size();
  if (con.bUtf8)
    nColonnes -= static_cast<std::size_t>(std::count_if(sz.begin(), sz.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    }));
  // The new line is written over the old one, which is blanked first when it was longer.
  std::string szLigne = "\r";
  const std::size_t nAvant = nEffacer > 2 ? static_cast<std::size_t>(nEffacer) - 2 : 0;
  if (nAvant > nColonnes) szLigne.append(nAvant, ' ').append("\r");
  szLigne.append(sz);
  nEffacer = 0;
  szEffacer[0] = '\r';
  std::memset(szEffacer + 1, ' ', nColonnes);
  szEffacer[nColonnes + 1] = '\r';
  nEffacer = static_cast<std::sig_atomic_t>(nColonnes + 2);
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
