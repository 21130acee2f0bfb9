// The platform calls of POSIX systems: the locale, the terminal and the file system.
#include <langinfo.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/console.h"
#include "platform/dosfile.h"

namespace norl {

ConsoleStruct OpenConsole() {
  ConsoleStruct con;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* szCodeset = nl_langinfo(CODESET);
    con.bUtf8 = szCodeset != nullptr &&
                (std::strcmp(szCodeset, "UTF-8") == 0 || std::strcmp(szCodeset, "utf8") == 0);
  }
  // Nothing else may depend on the locale: numbers and texts are bytes.
  std::setlocale(LC_ALL, "C");
  BufferStandardError();
  return con;
}

int ReadKey(const ConsoleStruct& con) {
  termios ancien{};
  const bool bTerminal = isatty(con.fdIn) && tcgetattr(con.fdIn, &ancien) == 0;
  if (bTerminal) {
    // One key, taken as soon as it is typed; the echo is ours, so it looks the same whether
    // the answer comes from a keyboard or from a pipe.
    termios brut = ancien;
    brut.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    brut.c_cc[VMIN] = 1;
    brut.c_cc[VTIME] = 0;
    tcsetattr(con.fdIn, TCSANOW, &brut);
  }
  unsigned char c = 0;
  ssize_t nLu;
  do {
    nLu = read(con.fdIn, &c, 1);
  } while (nLu < 0 && errno == EINTR);
  if (bTerminal) tcsetattr(con.fdIn, TCSANOW, &ancien);
  if (nLu != 1) return -1;
  std::fputc(c, con.pOut);
  std::fflush(con.pOut);
  return c;
}

bool FileExists(const std::string& szName) {
  struct stat st {};
  // lstat: a link that points nowhere is still a name the user may care about.
  return lstat(szName.c_str(), &st) == 0;
}

}  // namespace norl
