#include "support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "process.h"

extern char** environ;

namespace tamsel::bench {

namespace {

// The scratch directories that are still there.
std::vector<ScratchDir*>& LiveDirs() {
  static std::vector<ScratchDir*> dirs;
  return dirs;
}

std::string TempParent() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

}  // namespace

void RemoveScratchDirs() {
  for (ScratchDir* dir : LiveDirs())
    dir->dir_.Remove();
  LiveDirs().clear();
}

ScratchDir::ScratchDir(const char* tag) : dir_(std::string("tamsel-bench-") + tag, TempParent()) {
  if (ok()) LiveDirs().push_back(this);
}

ScratchDir::~ScratchDir() {
  std::erase(LiveDirs(), this);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && wrote;
}

namespace {

bool HasName(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.substr(0, name.size()) == name &&
         entry[name.size()] == '=';
}

// The environment the program was started with: this process's environment without the
// emulator's variables and the program's own, with LD_PRELOAD and ASAN_OPTIONS as they were.
std::vector<std::string> OriginalEnvironment() {
  static const char* const kDropped[] = {
      "LD_PRELOAD", "ASAN_OPTIONS",   "TAMSEL_EMU_STATE", "TAMSEL_EMU_TRANSCRIPT",
      kAttachedVar, kSavedPreloadVar, kSavedAsanVar};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool dropped = false;
    for (const char* name : kDropped)
      dropped = dropped || HasName(entry, name);
    if (!dropped) env.emplace_back(entry);
  }
  const bool attached = std::getenv(kAttachedVar) != nullptr;
  const char* preload = attached ? std::getenv(kSavedPreloadVar) : std::getenv("LD_PRELOAD");
  const char* asan = attached ? std::getenv(kSavedAsanVar) : std::getenv("ASAN_OPTIONS");
  if (preload != nullptr) env.push_back(std::string("LD_PRELOAD=") + preload);
  if (asan != nullptr) env.push_back(std::string("ASAN_OPTIONS=") + asan);
  return env;
}

}  // namespace

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = std::string(path != nullptr ? path : "") + ":/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') {
      std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

int Spawn(const std::vector<std::string>& argv, const char* stdoutPath, long* peakKiB,
          const std::vector<std::string>& extraEnv) {
  static const std::vector<std::string> env = OriginalEnvironment();
  testsupport::Process child{argv};
  child.env = env;
  child.env.insert(child.env.end(), extraEnv.begin(), extraEnv.end());
  child.onlyEnv = true;
  child.inputFromNull = true;
  child.outputFile = stdoutPath;
  child.timeoutSeconds = 0;
  const testsupport::ProcessResult r = testsupport::RunProcess(child);
  // What the child said on standard error is passed on, so a failing child says why.
  if (!r.err.empty()) std::fwrite(r.err.data(), 1, r.err.size(), stderr);
  if (!r.started) return -1;
  if (peakKiB != nullptr) *peakKiB = r.peakKiB;
  return r.status;
}

#if defined(TAMSEL_BENCH_EMULATOR)
EmulatedFleet::EmulatedFleet(const char* tag, int adapters) : dir_(tag) {
  error_ = Start(adapters);
}

std::string EmulatedFleet::Start(int adapters) {
  if (!dir_.ok()) return "no scratch directory";
  true_ = FindProgram("true");
  if (true_.empty()) return "no true program";
  state_ = dir_.path() + "/state";
  if (Spawn({TAMSEL_EMU_TOOL, "init", state_}) != 0) return "tamsel-emu init failed";
  for (int ioc = 2; ioc < adapters; ++ioc) {
    char pci[16];
    std::snprintf(pci, sizeof pci, "1:%02x:00.0", ioc);
    if (Spawn({TAMSEL_EMU_TOOL, "add", state_, "--node", "/dev/vorn2ctl", "--ioc",
               std::to_string(ioc), "--device-id", "0x0072", "--pci", pci}) != 0)
      return "tamsel-emu add failed";
  }
  if (Spawn({TAMSEL_EMU_TOOL, "run", state_, "--", TAMSEL_BIN, "-listall"}) != 0)
    return "tamsel -listall failed against the emulated fleet";
  return "";
}
#endif

}  // namespace tamsel::bench
