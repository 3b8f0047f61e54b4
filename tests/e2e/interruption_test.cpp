// An operator's interruption outside a change, at the real binary under the emulator: tamsel
// waits at a console question (the rest of a SAS address, on a pseudo-terminal or through a
// pipe), the signal arrives, and the run ends at once with its closing lines on the console, the
// report written and a failing exit status; nothing reached the adapter. (An interruption during
// a change is held: the end-to-end cases and the fault matrix send those through the emulator,
// just before a chosen request.)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "banner.h"
#include "process.h"
#include "programs.h"
#include "scratch.h"

namespace {

using e2e::kBanner;

constexpr char kQuestion[] = "\tEnter the remaining 9 digits for the SAS address: ";

struct Interruption {
  const char* name;
  int signal;
  const char* signalName;
  bool terminal;  // standard output is the process's controlling terminal, else a pipe
};

class ConsoleInterruption : public testing::TestWithParam<Interruption> {
 protected:
  void SetUp() override {
    if (std::string(e2e::kEmu).empty()) GTEST_SKIP() << "no emulator in this build";
    ASSERT_FALSE(scratch_.path().empty());
    state_ = scratch_.path() + "/s";
    testsupport::Process init({e2e::kEmu, "init", state_});
    ASSERT_EQ(testsupport::RunProcess(init).status, 0);
  }
  testsupport::TempDir scratch_{"tint"};
  std::string state_;
};

// Reads what is there on fd within the time left; false once the other side is closed.
bool ReadSome(int fd, std::string& into) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
  }
  return false;
}

TEST_P(ConsoleInterruption, EndsTheRunAtOnceWithTheConsoleAndReportComplete) {
  const Interruption& c = GetParam();
  const std::string page = state_ + "/adapters/0/blobs/page.09.05.persistent";
  const std::string before = testsupport::ReadFile(page);
  const std::string report = scratch_.path() + "/report.json";

  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  int outRead = -1, outWrite = -1;
  if (c.terminal) {
    outRead = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(outRead, 0);
    ASSERT_EQ(grantpt(outRead), 0);
    ASSERT_EQ(unlockpt(outRead), 0);
  } else {
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    outRead = output[0];
    outWrite = output[1];
  }
  const std::string slave = c.terminal ? ptsname(outRead) : "";
  std::vector<std::string> args = {e2e::kEmu,  "run",  state_, "--",        e2e::kTamsel,
                                   "--report", report, "-o",   "-sasaddhi", "5ABCDEF"};
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (c.terminal) {
      setsid();
      outWrite = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
      if (outWrite < 0) _exit(126);
      termios t{};
      tcgetattr(outWrite, &t);
      cfmakeraw(&t);  // the output as written, no line-end translation
      tcsetattr(outWrite, TCSANOW, &t);
    }
    dup2(input[0], STDIN_FILENO);
    dup2(outWrite, STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(input[0]);
  if (outWrite >= 0) close(outWrite);
  fcntl(outRead, F_SETFL, O_NONBLOCK);

  // Up to the question, then the signal; then everything to the end.
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (out.find(kQuestion) == std::string::npos && std::chrono::steady_clock::now() < deadline &&
         ReadSome(outRead, out)) {
  }
  ASSERT_NE(out.find(kQuestion), std::string::npos) << out;
  // The signal again every 200 ms until the output ends: one that lands just before the read
  // starts is taken at the next (an operator presses Ctrl-C again).
  auto nextSignal = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  int sent = 0;
  while (std::chrono::steady_clock::now() < deadline && ReadSome(outRead, out)) {
    if (std::chrono::steady_clock::now() >= nextSignal && sent < 10) {
      kill(pid, c.signal);
      ++sent;
      nextSignal += std::chrono::milliseconds(200);
    }
  }
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "still running after the signal:\n" << out;
  }
  close(input[1]);
  close(outRead);

  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal:\n" << out;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(out, std::string(kBanner) +
                     "\tAdvanced Mode Set\n\n"
                     "\tAdapter Selected is a Zandri SAS: Mosk(B1)      \n\n" +
                     kQuestion + "\tInterrupted by " + c.signalName +
                     ": no change to an adapter was under way. Remaining commands will not be "
                     "executed.\n"
                     "\tUnable to Process Commands.\n"
                     "\tExiting Tamsel.\n");
  EXPECT_EQ(testsupport::ReadFile(page), before) << "the SAS address page changed";
  const std::string document = testsupport::ReadFile(report);
  EXPECT_NE(document.find("\"result\": \"failed\""), std::string::npos) << document;
  EXPECT_NE(document.find(std::string("Interrupted by ") + c.signalName), std::string::npos)
      << document;
}

const Interruption kInterruptions[] = {
    {"sigint_terminal", SIGINT, "SIGINT", true},
    {"sigterm_pipe", SIGTERM, "SIGTERM", false},
    {"sighup_terminal", SIGHUP, "SIGHUP", true},
    {"sigint_pipe", SIGINT, "SIGINT", false},
};

std::string InterruptionName(const testing::TestParamInfo<Interruption>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleInterruption, testing::ValuesIn(kInterruptions),
                         InterruptionName);

}  // namespace
