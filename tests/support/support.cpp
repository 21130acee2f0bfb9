// Test support: byte files and listings built line by line everywhere; temporary directories
// and child processes on POSIX here, on Windows in support_win.cpp.
#include "support/support.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/app.h"
#include "platform/cp437.h"

namespace norl::test {

bool IsOtherLecture() {
  const char* sz = std::getenv("NORL_TEST_AUTRE_LECTURE");
  return sz != nullptr && *sz != '\0';
}

LectureStruct TestLecture() {
  LectureStruct lecture;
  if (IsOtherLecture()) {
    lecture.nBloc = 1024;
    lecture.bVecteurs = false;
    lecture.bProjection = false;
  }
  return lecture;
}

#if !defined(_WIN32)
ScopedTempDir::ScopedTempDir() {
  const char* szTmp = std::getenv("TMPDIR");
  std::string szModele = std::string(szTmp != nullptr ? szTmp : "/tmp") + "/norl-test-XXXXXX";
  if (mkdtemp(szModele.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  szPath = szModele;
}
#endif

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(szPath, ec);
}

void WriteBytes(const std::string& szPath, std::string_view szBytes) {
  std::ofstream f(szPath, std::ios::binary | std::ios::trunc);
  f.write(szBytes.data(), static_cast<std::streamsize>(szBytes.size()));
  if (!f) throw std::runtime_error("cannot write " + szPath);
}

std::string ReadBytes(const std::string& szPath) {
  std::ifstream f(szPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

CaptureStream::CaptureStream() : f(std::fopen((dir / "capture").c_str(), "w+b")) {
  if (f == nullptr) throw std::runtime_error("cannot create " + (dir / "capture"));
}

CaptureStream::~CaptureStream() { std::fclose(f); }

std::string CaptureStream::Text() const { return ReadBytes(dir / "capture"); }

std::string CaptureStream::Written() const {
  std::fflush(f);
  return Text();
}

#if !defined(_WIN32)
bool Exists(const std::string& szPath) {
  struct stat st {};
  return lstat(szPath.c_str(), &st) == 0;
}

RunResult RunNorlBinary(const RunOptions& o) {
  // Output goes to files rather than pipes, so a large output can never block the child.
  ScopedTempDir capture;
  const std::string szIn = capture / "stdin", szOut = capture / "stdout",
                    szErr = capture / "stderr";
  WriteBytes(szIn, o.szStdin);
  const bool bAutre = IsOtherLecture();
  // Nothing this process has buffered may come out of the child too.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int fdIn = open(szIn.c_str(), O_RDONLY);
    const int fdOut = open(szOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int fdErr = open(szErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fdIn < 0 || fdOut < 0 || fdErr < 0 || chdir(o.szDir.c_str()) != 0) _exit(127);
    dup2(fdIn, 0);
    dup2(fdOut, 1);
    dup2(o.bMergeErr ? fdOut : fdErr, 2);
    setenv("LC_ALL", o.szLcAll.c_str(), 1);
    if (o.nAddressSpace > 0) {
      const rlimit limite{static_cast<rlim_t>(o.nAddressSpace),
                          static_cast<rlim_t>(o.nAddressSpace)};
      setrlimit(RLIMIT_AS, &limite);
    }
    std::vector<char*> argv;
    std::string szBin = NORL_BIN;
    argv.push_back(szBin.data());
    std::vector<std::string> args = o.args;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (bAutre) {
      const int nCode = NorlMain(static_cast<int>(argv.size()) - 1, argv.data(), TestLecture());
      std::fflush(nullptr);
      _exit(nCode);
    }
    execv(szBin.c_str(), argv.data());
    _exit(127);
  }
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  RunResult r;
  r.szOut = ReadBytes(szOut);
  r.szErr = ReadBytes(szErr);
  r.nCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
  return r;
}
#endif  // !_WIN32

std::string Pad(std::string sz, std::size_t n) {
  if (sz.size() < n) sz.append(n - sz.size(), ' ');
  return sz;
}

std::string SeatLine(int nAnnee, int nSiege) {
  char sz[64];
  std::snprintf(sz, sizeof sz, "Siege     : %04d\\%04d", nAnnee, nSiege);
  return sz;
}

std::string PageLine(int nH, int nM, std::string_view szNumero) {
  char sz[64];
  std::snprintf(sz, sizeof sz, "  Page      %02d:%02d", nH, nM);
  return Pad(sz, 30) + std::string(szNumero);
}

std::string PageLine(int nH, int nM, int nPage, int nExt) {
  char sz[16];
  std::snprintf(sz, sizeof sz, "%04d.%02d", nPage, nExt);
  return PageLine(nH, nM, std::string_view(sz));
}

std::string MakeListing(const std::vector<std::string>& details, const ListingOptions& o) {
  std::string sz = "LISTING DE SESSION" + o.szLineEnd;
  std::size_t nDetail = 0;
  do {
    for (int nLigne = 1; nLigne <= 69; ++nLigne) {
      std::string szLigne;
      if (nLigne == 4)
        szLigne = Pad(Pad(std::string(30, ' ') + o.szLabel, 150) + o.szId, 160);
      else if (nLigne == 12)
        szLigne = Pad(std::string(42, ' ') + o.szSize, 58);
      else if (nLigne >= 16 && nLigne <= 66 && nDetail < details.size())
        szLigne = details[nDetail++];
      else if (nLigne > 16 && nDetail >= details.size() && !o.bFullLastPage)
        break;
      sz += szLigne + o.szLineEnd;
    }
  } while (nDetail < details.size());
  return sz;
}

std::string Cp437Dos(std::string_view szUtf8) {
  std::string sz;
  for (std::size_t i = 0; i < szUtf8.size();) {
    const unsigned char c = static_cast<unsigned char>(szUtf8[i]);
    char32_t u = c;
    int nSuite = 0;
    if (c >= 0xE0)
      u = c & 0x0F, nSuite = 2;
    else if (c >= 0xC0)
      u = c & 0x1F, nSuite = 1;
    ++i;
    for (int k = 0; k < nSuite; ++k)
      u = (u << 6) | (static_cast<unsigned char>(szUtf8[i++]) & 0x3F);
    if (u == '\n') {
      sz += "\r\n";
    } else if (u < 0x80) {
      sz.push_back(static_cast<char>(u));
    } else {
      int k = 0;
      while (k < 128 && CP437_HAUT[k] != u) ++k;
      if (k == 128) throw std::runtime_error("not in code page 437");
      sz.push_back(static_cast<char>(0x80 + k));
    }
  }
  return sz;
}

}  // namespace norl::test
