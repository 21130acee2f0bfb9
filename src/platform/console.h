// The console: progress text and questions on standard output, warnings and fatal messages
// on standard error, and the one-key answer to the overwrite question. Message texts are
// code page 437; on a console whose locale speaks UTF-8 they are shown in UTF-8, elsewhere
// as the code page 437 bytes the tool has always written.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace norl {

// Where one run speaks and listens. Tests and the fuzz target point it elsewhere.
struct ConsoleStruct {
  std::FILE* pOut = stdout;  // progress text and questions, written through at once
  std::FILE* pErr = stderr;  // warnings and fatal messages, buffered by OpenConsole
  int fdIn = 0;              // where the one-key answer is read
  bool bUtf8 = false;        // the locale's character set is UTF-8: recode code page 437 text
};

// The console of this process: the standard streams, UTF-8 when setlocale(LC_CTYPE, "")
// resolves to a UTF-8 character set. Standard error gets a buffer, so that a run of warnings
// costs a few writes rather than one each; call it before anything is written.
ConsoleStruct OpenConsole();

// Gives standard error its buffer for warnings; each system's OpenConsole calls it.
void BufferStandardError();

// One value for a %s or %d of a message: a number, a code page 437 text (from the tool or
// from a listing, recoded like the message), or a file name (bytes as the user gave them).
struct ArgStruct {
  enum Kind { NUMBER, TEXT, NAME };
  Kind kind;
  long nValue = 0;
  std::string_view sz;

  ArgStruct(int n) : kind(NUMBER), nValue(n) {}   // NOLINT: a number reads as itself
  ArgStruct(long n) : kind(NUMBER), nValue(n) {}  // NOLINT
  static ArgStruct Text(std::string_view szCp437) { return ArgStruct(TEXT, szCp437); }
  static ArgStruct Name(std::string_view szName) { return ArgStruct(NAME, szName); }

 private:
  ArgStruct(Kind k, std::string_view s) : kind(k), sz(s) {}
};

// Writes the message szFormat (code page 437) to pStream, each %s and %d taken from args in
// turn. A message to standard output first flushes standard error, then itself, so a question
// stands on the screen after every warning before it, before its key is awaited. Warnings
// alone are written out when their buffer fills, at the next message to standard output, at
// a fatal message or at exit.
void Say(const ConsoleStruct& con, std::FILE* pStream, std::string_view szFormat,
         std::initializer_list<ArgStruct> args = {});

// Writes szMessage to standard error and ends the process with nCode. The temporary file of
// a report being written is removed first.
[[noreturn]] void Fatal(const ConsoleStruct& con, std::string_view szMessage, int nCode);

// Reads one key without waiting for Enter and echoes it on standard output at once. Returns
// the key's byte (0 to 255), or -1 when nothing more can be read (end of input, error).
int ReadKey(const ConsoleStruct& con);

}  // namespace norl
