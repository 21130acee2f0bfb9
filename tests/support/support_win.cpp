// Test support on Windows: temporary directories, file existence and runs of norl.exe with
// its standard streams on files. The portable helpers are in support.cpp.
#if defined(_WIN32)

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "support/support.h"

namespace norl::test {

namespace {

// One argument as the C runtime of the child splits its command line: quotes around it, and
// the backslashes before a quote doubled.
void AppendQuoted(std::string_view szArg, std::string* pLigne) {
  pLigne->push_back('"');
  std::size_t nBackslash = 0;
  for (const char c : szArg) {
    if (c == '\\') {
      ++nBackslash;
      continue;
    }
    pLigne->append(c == '"' ? 2 * nBackslash + 1 : nBackslash, '\\');
    nBackslash = 0;
    pLigne->push_back(c);
  }
  pLigne->append(2 * nBackslash, '\\');
  pLigne->push_back('"');
}

// A file the child inherits as one of its standard streams.
HANDLE OpenInherited(const std::string& szPath, bool bEcrire) {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  const HANDLE h = CreateFileA(
      szPath.c_str(), bEcrire ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
      &sa, bEcrire ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + szPath);
  return h;
}

}  // namespace

ScopedTempDir::ScopedTempDir() {
  char szTmp[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof szTmp, szTmp);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPath failed");
  std::string szBase(szTmp, n);
  std::replace(szBase.begin(), szBase.end(), '\\', '/');
  if (szBase.back() != '/') szBase.push_back('/');
  static unsigned nSuivant = 0;
  for (int nEssai = 0; nEssai < 1000; ++nEssai) {
    const std::string szEssai = szBase + "norl-test-" + std::to_string(GetCurrentProcessId()) +
                                "-" + std::to_string(nSuivant++);
    if (CreateDirectoryA(szEssai.c_str(), nullptr)) {
      szPath = szEssai;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot create a temporary directory");
}

bool Exists(const std::string& szPath) {
  return GetFileAttributesA(szPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

RunResult RunNorlBinary(const RowStruct& row, const std::string& szDir) {
  // A fault this system cannot set up would leave the row running without it, and passing
  // for the wrong reason.
  if (row.nAddressSpace > 0 || row.nFileSize > 0 || row.bIgnoreXfsz || row.nSignal != 0)
    throw std::runtime_error(row.szName + ": resource limits and signals are POSIX only");
  // Output goes to files rather than pipes, so a large output can never block the child.
  ScopedTempDir capture;
  const std::string szIn = capture / "stdin", szOut = capture / "stdout",
                    szErr = capture / "stderr";
  WriteBytes(szIn, row.szStdin);

  std::string szLigne;
  AppendQuoted(NORL_BIN, &szLigne);
  for (const std::string& szArg : row.args) {
    szLigne.push_back(' ');
    AppendQuoted(szArg, &szLigne);
  }

  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = OpenInherited(row.szStdinPath.empty() ? szIn : row.szStdinPath, false);
  si.hStdOutput = OpenInherited(szOut, true);
  si.hStdError = row.bMergeErr ? si.hStdOutput : OpenInherited(szErr, true);
  STARTUPINFOA siFerme = si;  // no standard handle at all
  siFerme.hStdInput = siFerme.hStdOutput = siFerme.hStdError = nullptr;
  PROCESS_INFORMATION pi{};
  // The child inherits the suite's date for its pages.
  SetEnvironmentVariableA("SOURCE_DATE_EPOCH", SUITE_SOURCE_DATE_EPOCH);
  SetEnvironmentVariableA("TZ", "UTC0");
  // No console of its own: the child must see files, not a console, on its standard streams.
  const BOOL bLance =
      CreateProcessA(nullptr, szLigne.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     szDir.c_str(), row.bCloseStd ? &siFerme : &si, &pi);
  CloseHandle(si.hStdInput);
  CloseHandle(si.hStdOutput);
  if (!row.bMergeErr) CloseHandle(si.hStdError);
  if (!bLance) throw std::runtime_error("cannot start " + std::string(NORL_BIN));

  // The suite's bound in time: a run still going then is ended. (Windows has no file size
  // limit to set; the time bounds what a runaway can write.)
  const bool bFini = WaitForSingleObject(pi.hProcess, NORL_RUN_SECONDS * 1000) == WAIT_OBJECT_0;
  if (!bFini) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
  }
  DWORD nCode = 0;
  GetExitCodeProcess(pi.hProcess, &nCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  RunResult r;
  r.szOut = ReadBytes(szOut);
  if (!row.bMergeErr) r.szErr = ReadBytes(szErr);
  // Exit codes from 0xC0000000 up are the system's: the process crashed or was killed.
  r.nCode = bFini && nCode < 0xC0000000u ? static_cast<int>(nCode) : -1;
  if (!bFini) r.EndedByBound("went on for " + std::to_string(NORL_RUN_SECONDS) + " s");
  return r;
}

}  // namespace norl::test

#endif  // _WIN32
