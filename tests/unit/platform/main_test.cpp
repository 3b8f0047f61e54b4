// Program main and the "-l" handler against the command manager.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "init/tamselmain.h"
#include "manager/memtrack.h"
#include "manager/output.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_output.h"
#include "scratch.h"
#include "stdio_redirect.h"

namespace {

constexpr char kBanner[] =
    "Tamsel SAS Host Bus Adapter Maintenance Utility\n"
    "Version 01.00.00.00 (2026.12.20) \n"
    "Copyright (c) 2026 The Tamsel Developers. All rights reserved.\n\n";

struct RunResult {
  int status;
  std::string out;
};

// Runs TamselMain in a child process (the library and the platform tables start afresh), with
// empty standard input and standard output captured (or sent to stdoutPath when one is given).
RunResult RunMain(std::initializer_list<const char*> args, const char* stdoutPath = nullptr) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (stdoutPath != nullptr) {
      std::freopen(stdoutPath, "w", stdout);
    } else {
      dup2(fds[1], STDOUT_FILENO);
    }
    std::freopen("/dev/null", "r", stdin);
    std::vector<std::string> storage(args.begin(), args.end());
    std::vector<CHAR*> argv;
    for (std::string& s : storage)
      argv.push_back(s.data());
    argv.push_back(nullptr);
    U8 code = TamselMain(static_cast<U16>(storage.size()), argv.data());
    std::fflush(stdout);
    _exit(code);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof(buf))) > 0)
    out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(TamselMain, BannerFirstAndExitStatusFromTheFrontEnd) {
  // No adapter is attached in a unit test: the empty command list succeeds.
  RunResult ok = RunMain({"tamsel"});
  EXPECT_EQ(ok.out.rfind(kBanner, 0), 0u) << ok.out;
  EXPECT_EQ(ok.status, PROGRAM_EXIT_SUCCESS) << ok.out;

  RunResult bad = RunMain({"tamsel", "-nosuchkeyword"});
  EXPECT_EQ(bad.out.rfind(kBanner, 0), 0u) << bad.out;
  EXPECT_EQ(bad.status, PROGRAM_EXIT_ERROR) << bad.out;
}

TEST(TamselMain, OutputThatCannotBeWrittenFailsTheRun) {
  // The same run that succeeds above, with standard output on a full device: the banner and
  // the closing lines are lost, so the run does not report success.
  RunResult full = RunMain({"tamsel"}, "/dev/full");
  EXPECT_EQ(full.status, PROGRAM_EXIT_ERROR);
  RunResult fine = RunMain({"tamsel"}, "/dev/null");
  EXPECT_EQ(fine.status, PROGRAM_EXIT_SUCCESS);
}

TEST(TamselMain, HostBootCountersAreReset) {
  HostBootLimitData[5] = {0x01000001, 3};
  InitializeHostBootLimitData();
  for (const HOST_BOOT_LIMIT_DATA& record : HostBootLimitData) {
    EXPECT_EQ(record.Handle, HOST_BOOT_LIMIT_HANDLE_INVALID);
    EXPECT_EQ(record.HBoots, 0);
  }
}

class SetLoggingHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    ASSERT_FALSE(dir_.empty());
    loggingEnabled = FALSE;
    currentCommand = NewCommandNode(OP_CODE_LOGGING_BUILD);
    ASSERT_NE(currentCommand, nullptr);
    SetRunContext(&runContext);
    runContext.command = currentCommand;  // as the manager runs the handler
  }
  void TearDown() override {
    loggingEnabled = FALSE;
    currentCommand = nullptr;
    runContext.command = nullptr;
    CleanMemory();
  }
  testsupport::TempDir scratch_{"tamsel-platform-setlog"};
  std::filesystem::path dir_;
};

TEST_F(SetLoggingHandler, OpensTheNamedLog) {
  CHAR arg0[] = "tamsel";
  CHAR* argv[] = {arg0};
  PalSetLogArguments(1, argv);
  std::string path = (dir_ / "l.log").string();
  ASSERT_EQ(SetString(path.c_str()), TRUE);
  U16 status = 5;
  U32 logInfo = 5;
  EXPECT_EQ(SetLogging(0, &status, &logInfo), TRUE);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(logInfo, 0u);
  EXPECT_EQ(loggingEnabled, TRUE);
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "tamsel ");
  PalSetLogArguments(0, nullptr);
}

TEST_F(SetLoggingHandler, FailsWhenTheLogCannotBeCreated) {
  std::string path = (dir_ / "missing" / "l.log").string();
  ASSERT_EQ(SetString(path.c_str()), TRUE);
  U16 status = 5;
  U32 logInfo = 5;
  StdoutCapture out;
  EXPECT_EQ(SetLogging(0, &status, &logInfo), FALSE);
  EXPECT_EQ(out.Take(), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(logInfo, 0u);
  EXPECT_EQ(loggingEnabled, FALSE);
}

}  // namespace
