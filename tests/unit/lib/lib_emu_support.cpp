/*
 * Prepares emulator state in a scratch folder and runs test bodies against it in forked children.
 * main first re-executes the program so the preload object is loaded before any test starts, and
 * the children inherit it. The constructor has the emulator tool initialise the state folder,
 * which Tool and RunAttached then share by path. A child can report back only through its exit
 * status and the transcript file, since changes it makes to memory are lost to the parent.
 */
#include "lib_emu_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "process.h"

#if defined(TAMSEL_LIB_TEST_COVERAGE)
// The gcov runtime writes its counts at exit; a child that ends with _exit writes them here.
extern "C" void __gcov_dump(void);
#endif

namespace {

// Ends a scenario's child process without the parent's exit handlers.
[[noreturn]] void EndChild(int code) {
#if defined(TAMSEL_LIB_TEST_COVERAGE)
  __gcov_dump();
#endif
  _exit(code);
}

// Counts the failures recorded so far in the running test, fatal or not; outside a test there is
// no result to read, so it gives 0.
int FailedParts() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) {
    return 0;
  }
  const ::testing::TestResult* result = info->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    failed += result->GetTestPartResult(i).failed() ? 1 : 0;
  }
  return failed;
}

}  // namespace

EmuFleet::EmuFleet(bool empty) : root_(scratch_.path()) {
  if (root_.empty()) {
    ADD_FAILURE() << "no scratch folder for the emulator state";
    return;
  }
  dir_ = root_ + "/state";
  transcript_ = root_ + "/transcript.txt";
  std::vector<std::string> args;
  if (empty) {
    args.push_back("--empty");
  }
  args.push_back(dir_);
  testsupport::Process init({TAMSEL_EMU_TOOL, "init"});
  init.argv.insert(init.argv.end(), args.begin(), args.end());
  init.inputFromNull = true;
  testsupport::ProcessResult r = testsupport::RunProcess(init);
  EXPECT_EQ(r.status, 0) << r.Describe();
}

bool EmuFleet::Tool(const std::string& subcommand, const std::vector<std::string>& args) const {
  testsupport::Process tool({TAMSEL_EMU_TOOL, subcommand, dir_});
  tool.argv.insert(tool.argv.end(), args.begin(), args.end());
  tool.inputFromNull = true;
  testsupport::ProcessResult r = testsupport::RunProcess(tool);
  if (r.status != 0) std::fprintf(stderr, "%s\n", r.Describe().c_str());
  return r.status == 0;
}

bool EmuFleet::RunAttached(const std::function<void()>& body, bool transcript) const {
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) {
    return false;
  }
  if (pid == 0) {
    setenv("TAMSEL_EMU_STATE", dir_.c_str(), 1);
    if (transcript) {
      setenv("TAMSEL_EMU_TRANSCRIPT", transcript_.c_str(), 1);
    } else {
      unsetenv("TAMSEL_EMU_TRANSCRIPT");
    }
    // Failures recorded before the fork belong to the parent.
    const int before = FailedParts();
    body();
    std::fflush(stdout);
    // The child inherits the parent's results, so only an increase counts: 2 failures before and 3
    // after exits with 1, 2 and 2 with 0.
    EndChild(FailedParts() > before ? 1 : 0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) {
    return false;
  }
  // A child killed by a signal has no exit code and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> EmuFleet::Transcript() const {
  std::vector<std::string> lines;
  std::ifstream in(transcript_);
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

// A line counts once if it contains every fragment, in any order; with no fragments, every line
// counts.
size_t CountLines(const std::vector<std::string>& lines,
                  const std::vector<std::string>& fragments) {
  size_t n = 0;
  for (const std::string& line : lines) {
    bool all = true;
    for (const std::string& f : fragments) {
      if (line.find(f) == std::string::npos) {
        all = false;
        break;
      }
    }
    n += all ? 1 : 0;
  }
  return n;
}

// The emulator's preload object is attached by running this program again with it appended to
// LD_PRELOAD (whatever is already there, a sanitizer runtime among it, stays first).
int main(int argc, char** argv) {
  constexpr const char* kMarker = "TAMSEL_LIB_TEST_ATTACHED";
  // The loader reads LD_PRELOAD only at program start, hence the re-run; the marker stops the
  // second run from doing it again.
  if (std::getenv(kMarker) == nullptr) {
    auto append = [](const char* name, const std::string& item, char sep) {
      const char* old = std::getenv(name);
      std::string value = (old != nullptr && *old != '\0') ? std::string(old) + sep + item : item;
      setenv(name, value.c_str(), 1);
    };
    append("LD_PRELOAD", TAMSEL_EMU_PRELOAD, ':');
    append("ASAN_OPTIONS", "verify_asan_link_order=0", ':');
    setenv(kMarker, "1", 1);
    execv("/proc/self/exe", argv);
    // Reached only if execv fails, as success replaces the process.
    std::perror("re-running the test program with the emulator attached");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
