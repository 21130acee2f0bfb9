// The console on POSIX systems: locale detection, message output and the raw key read.
#include "platform/console.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"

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
  return con;
}

namespace {

void AppendText(const ConsoleStruct& con, std::string_view sz, std::string* pOut) {
  if (con.bUtf8)
    AppendUtf8(sz, pOut);
  else
    pOut->append(sz);
}

}  // namespace

void Say(const ConsoleStruct& con, std::FILE* pStream, std::string_view szFormat,
         std::initializer_list<ArgStruct> args) {
  std::string szOut;
  const ArgStruct* pArg = args.begin();
  std::size_t nDebut = 0;
  for (std::size_t i = 0; i + 1 < szFormat.size(); ++i) {
    const char cConv = szFormat[i + 1];
    if (szFormat[i] != '%' || (cConv != 's' && cConv != 'd') || pArg == args.end()) continue;
    AppendText(con, szFormat.substr(nDebut, i - nDebut), &szOut);
    if (pArg->kind == ArgStruct::NUMBER)
      szOut.append(std::to_string(pArg->nValue));
    else if (pArg->kind == ArgStruct::TEXT)
      AppendText(con, pArg->sz, &szOut);
    else
      szOut.append(pArg->sz);
    ++pArg;
    nDebut = i + 2;
    ++i;
  }
  AppendText(con, szFormat.substr(nDebut), &szOut);
  std::fwrite(szOut.data(), 1, szOut.size(), pStream);
  std::fflush(pStream);
}

void Fatal(const ConsoleStruct& con, std::string_view szMessage, int nCode) {
  Say(con, con.pErr, szMessage);
  std::exit(nCode);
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

}  // namespace norl
