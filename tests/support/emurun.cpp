// Rerunning the current test attached to a fresh emulated fleet.
#include "emurun.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "process.h"
#include "tempdir.h"

namespace testsupport {

namespace {

// The search resumes after the inserted folder, so a key inside the folder's own name is not
// expanded again: "log={tmp}/t" with folder "/tmp/x" matches at 4 and goes on from 10.
std::string WithFolder(std::string text, const std::string& folder) {
  const std::string key = "{tmp}";
  for (size_t at = 0; (at = text.find(key, at)) != std::string::npos; at += folder.size())
    text.replace(at, key.size(), folder);
  return text;
}

}  // namespace

// A failed ASSERT returns from this function alone, so the caller has to return by itself. The
// entries of env reach the run step, not init.
void RunCurrentTestAttached(const std::string& emuTool, const std::vector<std::string>& env,
                            const std::vector<std::string>& emuOptions) {
  TempDir tmp("tamsel-attached");
  ASSERT_FALSE(tmp.path().empty()) << "no scratch folder";
  const std::string state = tmp.Path("state");
  std::error_code ec;
  // With ec given, a failed read yields an empty path instead of an exception, and the next check
  // reports it.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  ASSERT_FALSE(self.empty()) << "the test program's own path is unknown";
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();

  Process init{{emuTool, "init", state}};
  init.inputFromNull = true;
  init.mergeStderr = true;
  ProcessResult made = RunProcess(init);
  ASSERT_TRUE(made.started && !made.timedOut && made.status == 0) << made.Describe();

  Process run{{emuTool, "run", state}};
  for (const std::string& option : emuOptions)
    run.argv.push_back(WithFolder(option, tmp.path()));
  run.argv.insert(run.argv.end(), {"--", self, "--gtest_filter=" + filter});
  for (const std::string& entry : env)
    run.env.push_back(WithFolder(entry, tmp.path()));
  run.inputFromNull = true;
  run.mergeStderr = true;
  run.timeoutSeconds = 120;
  ProcessResult attached = RunProcess(run);
  // A gtest program exits non-zero when a test fails, so a failed check in the attached run
  // surfaces here through its status.
  EXPECT_TRUE(attached.started && !attached.timedOut && attached.status == 0)
      << attached.Describe();
}

}  // namespace testsupport
