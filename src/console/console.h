// The console: progress text and questions on standard output, warnings and fatal messages
// on standard error, and the one-key answer to the overwrite question. Message texts are
// code page 437; on a console whose locale speaks UTF-8 they are shown in UTF-8, elsewhere
// as the code page 437 bytes the tool has always written.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "text/format.h"

namespace norl {

// What a message tells. Its kind sends it to its stream, and lets a run that holds the
// messages of its tapes (a collection) take each event its own way.
enum GenreEnum : unsigned char {
  // On standard output:
  GENRE_PROGRES,    // a listing read, or the end of a tape's listings
  GENRE_RAPPORT,    // a report step: a report begun, and how it ended
  GENRE_FIN_BANDE,  // a tape's audit done
  GENRE_QUESTION,   // the overwrite question; on standard error too when only that stream is
                    // on the user's terminal (ConsoleStruct::bQuestionSurErr)
  GENRE_REPONSE,    // the key typed, echoed, and the end of the answer: as the question
  GENRE_AIDE,       // the usage text, the version
  GENRE_BILAN,      // a collection's account: its plan, a tape's line, the closing lines
  // On standard error:
  GENRE_AVERTISSEMENT,  // a warning about a listing's lines
  GENRE_CITATION,       // a warning quoting a listing's line: its seat, the line without its
                        // line feed, then the line feed or nothing
  GENRE_ECHEC,          // a failure of the system: a file, a folder or a stream it refused
  GENRE_AVIS,           // a warning about the run itself: a journal set aside, no tape found
  GENRE_SYNTAXE,        // a command line that cannot be run
};

// True for the kinds standard error shows.
constexpr bool OnStandardError(GenreEnum genre) { return genre >= GENRE_AVERTISSEMENT; }

// A message constant: a `_fmt` literal and its kind. Say<M> writes it.
template <std::size_t N>
struct MessageLiteral {
  FormatLiteral<N> format;
  GenreEnum genre;
};

template <std::size_t N>
consteval MessageLiteral<N> Message(GenreEnum genre, const FormatLiteral<N>& format) {
  return {format, genre};
}

struct ArgStruct;

// A message as a sink takes it: its kind, its text as its stream would show it, and the
// values it was made of, for a sink that shows the event its own way.
struct MessageStruct {
  GenreEnum genre;
  std::string_view szTexte;
  const ArgStruct* pValeurs;  // one for each conversion of its format
  std::size_t nValeurs;
};

// Where one run speaks and listens. Tests and the fuzz target point it elsewhere.
struct ConsoleStruct {
  std::FILE* pOut = stdout;      // progress text and questions, written through at once
  std::FILE* pErr = stderr;      // warnings and fatal messages, buffered by OpenConsole
  int fdIn = 0;                  // where the one-key answer is read
  bool bUtf8 = false;            // the locale's character set is UTF-8: recode code page 437 text
  bool bOutTerminal = false;     // pOut is a terminal
  bool bErrTerminal = false;     // pErr is a terminal
  bool bQuestionSurErr = false;  // the question is also shown on pErr: the keyboard and pErr
                                 // are terminals while pOut goes elsewhere (a log file)

  // A collection of tapes asks nothing and holds each tape's messages until its turn.
  int nReponse = REPONSE_DEMANDEE;  // the answer to every question: REPONSE_OUI, REPONSE_NON
  // When set, takes every message in place of the streams.
  std::function<void(const MessageStruct& message)> OnMessage;

  static constexpr int REPONSE_DEMANDEE = -1;  // asked on the console
  static constexpr int REPONSE_NON = 0;
  static constexpr int REPONSE_OUI = 1;
};

// The console of this process: the standard streams, UTF-8 when setlocale(LC_CTYPE, "")
// resolves to a UTF-8 character set. Standard descriptors found closed are opened on the null
// device first, so that no file of the run can take their numbers; the signals that end a
// run get handlers that leave no temporary file and the terminal as found. Standard error
// gets a buffer, so that a run of warnings costs a few writes rather than one each. Call it
// first, before anything is opened or written.
ConsoleStruct OpenConsole();

// Gives standard error its buffer for warnings; each system's OpenConsole calls it.
void BufferStandardError();

// One value for a %s or %d of a message: a number, a code page 437 text (from the tool or
// from a listing, recoded like the message), a name (a file's, as the user gave it or as the
// media hold it), or bytes sent as they are (the key the user typed, echoed).
// The control bytes of a text, tab and line feed excepted, can never act on a terminal: in
// UTF-8 they show as the symbols code page 437 draws, elsewhere as '?' on a terminal and as
// they are in a file or pipe. Those of a name (every byte below 0x20, and 0x7F) are drawn the
// same way on a terminal, and so are the C1 controls a terminal may act on too, as one '?'
// each: in UTF-8 the characters U+0080 to U+009F and every byte that is not part of a valid
// character, elsewhere the bytes 0x80 to 0x9F (except on Windows, whose console shows those
// bytes as code page 437 letters). In a file or a pipe a name is its bytes, whatever the
// locale, so a log holds the name itself.
struct ArgStruct {
  enum Kind { NUMBER, TEXT, NAME, RAW };
  Kind kind;
  long nValue = 0;
  std::string_view sz;

  ArgStruct(int n) : kind(NUMBER), nValue(n) {}  // a number reads as itself
  ArgStruct(long n) : kind(NUMBER), nValue(n) {}
  static ArgStruct Text(std::string_view szCp437) { return ArgStruct(TEXT, szCp437); }
  static ArgStruct Name(std::string_view szName) { return ArgStruct(NAME, szName); }
  static ArgStruct Raw(std::string_view szBytes) { return ArgStruct(RAW, szBytes); }

 private:
  ArgStruct(Kind k, std::string_view s) : kind(k), sz(s) {}
};

// A %s of a message takes a text, a name or raw bytes.
template <typename T>
struct IsArgText : std::is_same<T, ArgStruct> {};

// Writes message M (a MessageLiteral) to the stream of its kind, each conversion taking one
// of args in turn; what does not fit the format stops the compilation. A message to standard
// output first flushes standard error, then itself, so a question stands on the screen after
// every warning before it, before its key is awaited. Warnings alone are written out when
// their buffer fills, at the next message to standard output, at a fatal message or at exit.
template <auto M, typename... Args>
void Say(const ConsoleStruct& con, const Args&... args) {
  static_assert(ValuesFit<M.format, IsArgText, Args...>(),
                "the values do not fit the message's format");
  const ArgStruct valeurs[] = {ArgStruct(args)..., ArgStruct(0)};
  SayFormat(con, M.genre, M.format.view(), valeurs);
}

// Say for a format given at run time: one value of pArgs for each of its conversions.
// Standard output that cannot take a message (a full disk, a pipe nobody reads any more with
// SIGPIPE ignored, a terminal hung up) is said once on standard error, with the system's
// reason; the run goes on, and OutputLost tells its end.
void SayFormat(const ConsoleStruct& con, GenreEnum genre, const FormatView& format,
               const ArgStruct* pArgs);

// The text of a format with its values as the stream of kind genre shows it, for a sink that
// shows an event its own way from the values it was given.
std::string ShownFormat(const ConsoleStruct& con, GenreEnum genre, const FormatView& format,
                        const ArgStruct* pArgs);

// A report, or standard output, that the system kept from being written: the name between
// the brackets, then the system's reason.
constexpr auto MSG_ECRITURE = Message(GENRE_ECHEC, "Erreur d'écriture [%s] : %s\n"_fmt);
// A listing, or a folder of a collection, that the system kept from being read: the same.
constexpr auto MSG_LECTURE = Message(GENRE_ECHEC, "Erreur de lecture [%s] : %s\n"_fmt);

// True once something written to standard output was lost.
bool OutputLost(const ConsoleStruct& con);

// The name szName as a message to pStream shows it, for a caller that puts it together with
// a message of its own.
std::string ShownName(const ConsoleStruct& con, std::FILE* pStream, std::string_view szName);

// Code page 437 text of the tool's own as the console shows it: in UTF-8 in a UTF-8 locale.
std::string ShownText(const ConsoleStruct& con, std::string_view szCp437);

// Writes szMessage to standard error and ends the process with nCode. The temporary files of
// the reports being written are removed first, and the status line. When several threads
// come here at once, the first ends the process. Exhausted memory (nCode 3) in a thread whose
// work can be done again (SetMemoryRetry) throws AbandonStruct instead, and writes nothing.
[[noreturn]] void Fatal(const ConsoleStruct& con, std::string_view szMessage, int nCode);

// What Fatal throws in a thread whose work is given up for want of memory: the work unwinds,
// each report being written losing its temporary file on the way, and whoever set the retry
// does the work again.
struct AbandonStruct {};

// For the calling thread: Fatal with exit code 3 first asks fReprise(p), and throws
// AbandonStruct when it says yes. nullptr: Fatal always ends the process.
void SetMemoryRetry(bool (*fReprise)(void* p), void* p);

// A line of progress on standard error, a terminal: ShowStatusLine puts sz (text as the
// console shows it, ShownText) in place of the one before, the cursor after it. Anything else
// written to standard error or to the same terminal first calls EraseStatusLine, which leaves the
// line blank and the cursor at its start; it makes only async-signal-safe calls, so that a signal
// or a fatal message leaves the terminal as it was found.
void ShowStatusLine(const ConsoleStruct& con, std::string_view sz);
void EraseStatusLine();

// True when the one-key answer comes from a terminal, where a user types.
bool IsKeyboard(const ConsoleStruct& con);

// Readies the keyboard for one key, before the question is shown: on a terminal, keys are
// then taken one by one without echo, and those typed before the question are discarded,
// so that nothing typed ahead answers it. Nothing to do for other input.
void BeginKey(const ConsoleStruct& con);

// Reads the one key BeginKey readied and puts the terminal back as it was. Returns the key's
// byte (0 to 255), or -1 when nothing more can be read (end of input, error).
int ReadKey(const ConsoleStruct& con);

}  // namespace norl
