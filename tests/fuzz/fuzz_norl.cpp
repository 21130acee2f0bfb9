// libFuzzer target for the whole run. Each input is one tape (see fuzz/fuzz_tape.h): its
// listings are written as BASE.1, BASE.2, ... into a directory of this process, and norl runs
// on them in-process through the same code as the command line, the three reports and the
// page map included.
// The console goes to /dev/null and the keyboard is at end of input. No report exists before
// a run, so no question is asked and every report must be written.
//
// Beyond what the sanitizers catch, a run must end with exit code 0 and leave the three
// reports, the listing and the control sheet made of whole table rows, the export of whole
// CSV lines and the page map a whole UTF-8 page; anything else aborts, so libFuzzer keeps the
// input.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/app.h"
#include "catalogue/catalogue.h"
#include "fuzz/fuzz_tape.h"

namespace {

constexpr const char* REPORT_EXTS[] = {"lst", "ver", "csv", "html"};

// What the runs of this process share: their directory and their console.
struct FuzzEnvStruct {
  std::string szDir;
  std::string szBase;          // the argument given to norl: szDir + "/TAPE"
  std::FILE* pNull = nullptr;  // standard output and standard error of every run
  int fdIn = -1;               // the keyboard: /dev/null, always at end of input
  std::size_t nListings = 0;   // listings the last run left in szDir
};

[[noreturn]] void Die(const char* szQuoi) {
  std::perror(szQuoi);
  std::abort();
}

[[noreturn]] void Fail(const char* szQuoi) {
  std::fprintf(stderr, "fuzz_norl: %s\n", szQuoi);
  std::abort();
}

std::string ListingName(const FuzzEnvStruct& env, std::size_t n) {
  return env.szBase + "." + std::to_string(n);
}

std::string ReportName(const FuzzEnvStruct& env, const char* szExt) {
  return env.szBase + "." + szExt;
}

// The files of a run go before the next one, so that BASE.(n + 1) never survives from a run
// with more listings and no report is ever found in place.
void RemoveRunFiles(FuzzEnvStruct& env) {
  for (std::size_t n = 1; n <= env.nListings; ++n) unlink(ListingName(env, n).c_str());
  env.nListings = 0;
  for (const char* szExt : REPORT_EXTS) unlink(ReportName(env, szExt).c_str());
}

// A directory in memory when the system has one, so that runs cost no disk writes.
std::string TempRoot() {
  if (const char* sz = std::getenv("TMPDIR"); sz != nullptr && *sz != '\0') return sz;
  struct stat st {};
  if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  return "/tmp";
}

FuzzEnvStruct& Env();

void RemoveEnv() {
  FuzzEnvStruct& env = Env();
  RemoveRunFiles(env);
  rmdir(env.szDir.c_str());
}

FuzzEnvStruct& Env() {
  static FuzzEnvStruct* pEnv = [] {
    auto* p = new FuzzEnvStruct;
    std::string szModele = TempRoot() + "/norl-fuzz-XXXXXX";
    if (mkdtemp(szModele.data()) == nullptr) Die("mkdtemp");
    p->szDir = szModele;
    p->szBase = p->szDir + "/TAPE";
    p->pNull = std::fopen("/dev/null", "w");
    p->fdIn = open("/dev/null", O_RDONLY);
    if (p->pNull == nullptr || p->fdIn < 0) Die("/dev/null");
    return p;
  }();
  static const bool bNettoyage = std::atexit(RemoveEnv) == 0;
  (void)bNettoyage;
  return *pEnv;
}

void WriteFile(const std::string& szName, std::string_view szBytes) {
  std::FILE* pFile = std::fopen(szName.c_str(), "wb");
  if (pFile == nullptr) Die(szName.c_str());
  const bool bOk = std::fwrite(szBytes.data(), 1, szBytes.size(), pFile) == szBytes.size();
  if (std::fclose(pFile) != 0 || !bOk) Die(szName.c_str());
}

// The whole file, or false when it does not exist.
bool ReadWholeFile(const std::string& szName, std::string* pBytes) {
  std::FILE* pFile = std::fopen(szName.c_str(), "rb");
  if (pFile == nullptr) return false;
  pBytes->clear();
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pFile)) > 0;) pBytes->append(buf, n);
  std::fclose(pFile);
  return true;
}

void CheckReports(const FuzzEnvStruct& env, bool bHtml) {
  std::string szBytes;
  if (!ReadWholeFile(ReportName(env, "lst"), &szBytes)) Fail("BASE.lst was not written");
  if (!norl::test::IsTableReport(szBytes)) Fail("BASE.lst has a line of the wrong width");
  if (!ReadWholeFile(ReportName(env, "ver"), &szBytes)) Fail("BASE.ver was not written");
  if (!norl::test::IsTableReport(szBytes)) Fail("BASE.ver has a line of the wrong width");
  if (!ReadWholeFile(ReportName(env, "csv"), &szBytes)) Fail("BASE.csv was not written");
  if (!norl::test::IsCsvReport(szBytes)) Fail("BASE.csv has a line of the wrong shape");
  if (!bHtml) {
    if (ReadWholeFile(ReportName(env, "html"), &szBytes)) Fail("BASE.html was written unasked");
    return;
  }
  if (!ReadWholeFile(ReportName(env, "html"), &szBytes)) Fail("BASE.html was not written");
  if (!norl::test::IsPageMap(szBytes)) Fail("BASE.html is not a whole UTF-8 page");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  FuzzEnvStruct& env = Env();
  RemoveRunFiles(env);
  const norl::test::FuzzTapeStruct tape =
      norl::test::SplitFuzzInput(std::string_view(reinterpret_cast<const char*>(pData), nSize));
  for (const std::string_view szListing : tape.listings)
    WriteFile(ListingName(env, ++env.nListings), szListing);

  norl::RunOptionsStruct run;
  run.Console.pOut = env.pNull;
  run.Console.pErr = env.pNull;
  run.Console.fdIn = env.fdIn;
  run.Console.bUtf8 = tape.bUtf8;
  run.bSync = false;  // the reports live in memory, and a run must cost microseconds
  // Mapped as the tool reads them, or in blocks, small ones putting lines, carriage returns
  // and 0x1A bytes of inputs of a few kilobytes on both sides of a block's end.
  run.Lecture = tape.lecture;
  norl::CatalogueStruct cat(run);
  const char* argvHtml[] = {"norl", "--html", env.szBase.c_str(), nullptr};
  const char* argv[] = {"norl", env.szBase.c_str(), nullptr};
  if (norl::RunNorl(cat, tape.bHtml ? 3 : 2, tape.bHtml ? argvHtml : argv) != 0)
    Fail("the run did not end with exit code 0");
  CheckReports(env, tape.bHtml);
  return 0;
}
