/*
 * Runs the programs that the benchmarks time, and prepares the scratch directories and emulated
 * adapters they work on. Spawn is the centre: it starts a child with the environment from before
 * the emulator was attached, waits for it and turns its end into one number. When peak memory is
 * wanted, Spawn starts this same program again as a small helper, which PeakHelperMain serves, and
 * the figure comes back through a scratch file. The scratch files for that figure and for standard
 * error are shared by all calls, so calls to Spawn must not overlap.
 */
#include "support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
  // A directory that registers itself calls this before its own constructor ends, so the list is
  // built first and outlives static ScratchDir objects, whose destructors still use it.
  static std::vector<ScratchDir*> dirs;
  return dirs;
}

std::string TempParent() {
  // An empty TMPDIR counts as unset.
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

}  // namespace

// main leaves through _exit, which skips the destructors of static objects, so it has to call this
// first. A second call finds an empty list and does nothing.
void RemoveScratchDirs() {
  for (ScratchDir* dir : LiveDirs())
    dir->dir_.Remove();
  LiveDirs().clear();
}

// Only a directory that was really created is registered for removal.
ScratchDir::ScratchDir(const char* tag) : dir_(std::string("tamsel-bench-") + tag, TempParent()) {
  if (ok()) LiveDirs().push_back(this);
}

// Taking the pointer out keeps RemoveScratchDirs from following it after the object is gone.
ScratchDir::~ScratchDir() {
  std::erase(LiveDirs(), this);
}

// Takes a copy, so sorting leaves the caller's order alone. {4, 1, 3} gives 3, {4, 1, 3, 2} gives
// (2 + 3) / 2 = 2.5, and an empty list gives 0.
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
  // Buffered bytes may fail to reach the file only at the close, so its result counts too. It
  // stands first so that the file is closed even after a short write.
  return std::fclose(f) == 0 && wrote;
}

namespace {

// The check for '=' keeps a longer name that merely starts with this one from matching, and the
// strict size test keeps that index in range.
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
  // Once attached, LD_PRELOAD holds the emulator's object as well, so the saved copy is used. A
  // missing saved copy means the variable was not set at the start, and the child gets none.
  const bool attached = std::getenv(kAttachedVar) != nullptr;
  const char* preload = attached ? std::getenv(kSavedPreloadVar) : std::getenv("LD_PRELOAD");
  const char* asan = attached ? std::getenv(kSavedAsanVar) : std::getenv("ASAN_OPTIONS");
  if (preload != nullptr) env.push_back(std::string("LD_PRELOAD=") + preload);
  if (asan != nullptr) env.push_back(std::string("ASAN_OPTIONS=") + asan);
  return env;
}

}  // namespace

// Returns a full path, because Spawn starts programs without searching PATH. Empty and relative
// PATH entries are skipped, the two system directories are tried last, and an empty result means
// not found.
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

namespace {

constexpr const char* kPeakHelperOption = "--peak-of";

std::string SelfPath() {
  char path[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Files in this program's scratch space: the peak helper's answer, and what a child writes on
// standard error.
ScratchDir& SpawnDir() {
  static ScratchDir dir("spawn");
  return dir;
}
std::string PeakFile() {
  return SpawnDir().path() + "/peak";
}
std::string ErrorFile() {
  return SpawnDir().path() + "/stderr";
}

}  // namespace

// Expects "--peak-of FILE -- PROGRAM [ARGS]" and returns false for any other command line. On true
// the caller must exit with status. main asks this before it looks at kAttachedVar: Spawn drops
// that variable, so the helper would otherwise attach the emulator to itself.
bool PeakHelperMain(int argc, char** argv, int& status) {
  if (argc < 5 || std::strcmp(argv[1], kPeakHelperOption) != 0 || std::strcmp(argv[3], "--") != 0)
    return false;
  // This stays the answer when the fork or the wait fails.
  status = 127;
  const pid_t pid = fork();
  if (pid < 0) return true;
  if (pid == 0) {
    execv(argv[4], argv + 4);
    _exit(127);
  }
  int wstatus = 0;
  rusage usage{};
  if (wait4(pid, &wstatus, 0, &usage) != pid) return true;
  // A child killed by a signal is reported as shells do it: signal 11 gives 128 + 11 = 139.
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (FILE* f = std::fopen(argv[2], "w")) {
    // Linux gives ru_maxrss in KiB, the unit that Spawn hands on.
    std::fprintf(f, "%ld\n", usage.ru_maxrss);
    std::fclose(f);
  }
  return true;
}

// Waits for the child and returns its exit status, 128 plus the signal that ended it, or -1 when
// it could not be started or no peak was reported. argv must not be empty, and its first entry
// must be a path.
int Spawn(const std::vector<std::string>& argv, const char* stdoutPath, long* peakKiB,
          const std::vector<std::string>& extraEnv) {
  // Taken once, at the first call, so later changes to this process's environment do not reach the
  // children; extraEnv is the way to pass a variable.
  static const std::vector<std::string> env = OriginalEnvironment();
  if (peakKiB != nullptr) {
    // Through the helper: a child forked from this program would count this program's size.
    static const std::string self = SelfPath();
    // The old file is removed first, so a helper that fails to report cannot leave the previous
    // run's peak to be read as this one's.
    const std::string file = PeakFile();
    std::vector<std::string> helped{self, kPeakHelperOption, file, "--"};
    helped.insert(helped.end(), argv.begin(), argv.end());
    ::unlink(file.c_str());
    const int status = Spawn(helped, stdoutPath, nullptr, extraEnv);
    *peakKiB = std::atol(testsupport::ReadFile(file).c_str());
    return *peakKiB > 0 ? status : -1;
  }
  // posix_spawn, not fork: a fork copies this program's page tables first, which takes longer the
  // more memory the benchmarks before have left here, and would count in every timed run.
  std::vector<std::string> environment = env;
  environment.insert(environment.end(), extraEnv.begin(), extraEnv.end());
  // These arrays only borrow the strings' memory, so environment must be complete before this
  // point and both lists must stay unchanged until the child is started.
  std::vector<char*> args, envp;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : environment)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  static const std::string errors = ErrorFile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath,
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, which is why the message below uses started and
  // not errno.
  const int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int wstatus = 0;
  if (started == 0) {
    // A signal may interrupt the wait. Without the retry, wstatus would still be 0 and read as a
    // successful exit.
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
  }
  // What the child said on standard error is passed on, so a failing child says why.
  const std::string said = testsupport::ReadFile(errors);
  if (!said.empty()) std::fwrite(said.data(), 1, said.size(), stderr);
  if (started != 0) {
    std::fprintf(stderr, "tamsel-bench: cannot start %s: %s\n", args[0], std::strerror(started));
    return -1;
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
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
  // The state made by init already has the first two adapters, so 128 takes 126 additions and 2
  // takes none. The number is also the PCI bus in hexadecimal: adapter 10 becomes 1:0a:00.0.
  for (int ioc = 2; ioc < adapters; ++ioc) {
    char pci[16];
    std::snprintf(pci, sizeof pci, "1:%02x:00.0", ioc);
    if (Spawn({TAMSEL_EMU_TOOL, "add", state_, "--node", "/dev/vorn2ctl", "--ioc",
               std::to_string(ioc), "--device-id", "0x0072", "--pci", pci}) != 0)
      return "tamsel-emu add failed";
  }
  // One untimed listing proves that the fleet works before a benchmark relies on it.
  if (Spawn({TAMSEL_EMU_TOOL, "run", state_, "--", TAMSEL_BIN, "-listall"}) != 0)
    return "tamsel -listall failed against the emulated fleet";
  return "";
}
#endif

}  // namespace tamsel::bench
