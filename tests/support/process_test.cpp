// The process runner: what each option gives the program, and what comes back.
#include "process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tempdir.h"

namespace {

using testsupport::Process;
using testsupport::ProcessResult;
using testsupport::RunProcess;

class ProcessTest : public testsupport::TempDirTest {};

// Each option as the program sees it: its environment, its standard streams and its status.
TEST_F(ProcessTest, OptionsReachTheProgram) {
  struct Case {
    const char* what;
    Process process;
    int status;
    std::string out;
  };
  Process whole{{"env"}};
  whole.env = {"A=1", "B=two words", "C="};
  whole.onlyEnv = true;
  Process removed{{"printenv", "HOME"}};
  removed.env = {"HOME"};
  Process added{{"printenv", "TAMSEL_PROCESS_TEST"}};
  added.env = {"TAMSEL_PROCESS_TEST=a b"};
  Process input{{"cat"}};
  input.input = std::string("line\0with a zero\n", 17);
  Process pipe{{"cat", "/dev/fd/3"}};
  pipe.pipes = {{3, "from the pipe\n"}};
  Process merged{{"cat", "-", "/missing/file"}};
  merged.input = "first\n";
  merged.mergeStderr = true;
  Process closedOut{{"cat"}};
  closedOut.input = "nowhere\n";
  closedOut.closed = {STDOUT_FILENO};
  Process folder{{"pwd"}};
  folder.dir = "/";
  const Case cases[] = {
      {"only the given environment", whole, 0, "A=1\nB=two words\nC=\n"},
      {"an entry removed", removed, 1, ""},
      {"an entry added", added, 0, "a b\n"},
      {"standard input, bytes as given", input, 0, std::string("line\0with a zero\n", 17)},
      {"a pipe on descriptor 3", pipe, 0, "from the pipe\n"},
      {"standard error into standard output", merged, 1,
       "first\ncat: /missing/file: No such file or directory\n"},
      {"standard output closed: the program cannot write", closedOut, 1, ""},
      {"working folder", folder, 0, "/\n"},
      {"a program that is not there", Process{{"/missing/program"}}, 127, ""},
  };
  for (const Case& c : cases) {
    const ProcessResult r = RunProcess(c.process);
    EXPECT_TRUE(r.started) << c.what;
    EXPECT_FALSE(r.timedOut) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.Describe();
    EXPECT_EQ(r.out, c.out) << c.what << "\n" << r.Describe();
  }
}

TEST_F(ProcessTest, OutputIntoAFile) {
  const std::string path = tmp_.Write("out.txt", "an older and longer content\n");
  Process p{{"cat"}};
  p.input = "new\n";
  p.outputFile = path;
  const ProcessResult r = RunProcess(p);
  EXPECT_EQ(r.status, 0) << r.Describe();
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(testsupport::ReadFile(path), "new\n");
  EXPECT_GT(r.peakKiB, 0);
}

// A program past its time limit is killed; one that ends is not waited on longer than it runs.
TEST_F(ProcessTest, TimeLimit) {
  Process slow{{"sleep", "20"}};
  slow.timeoutSeconds = 1;
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult r = RunProcess(slow);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.status, 128 + 9) << r.Describe();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  Process unlimited{{"true"}};
  unlimited.timeoutSeconds = 0;
  const ProcessResult quick = RunProcess(unlimited);
  EXPECT_FALSE(quick.timedOut);
  EXPECT_EQ(quick.status, 0) << quick.Describe();
}

// A scratch folder is made inside the parent it is given and goes with its content, at once when
// it is removed early; its owner's end then leaves alone whatever is at that path by then.
TEST_F(ProcessTest, ScratchFolderInItsParent) {
  namespace fs = std::filesystem;
  if (std::getenv("TAMSEL_KEEP_TMP") != nullptr) GTEST_SKIP() << "TAMSEL_KEEP_TMP keeps folders";
  std::string kept;
  {
    testsupport::TempDir dir("inner", tmp_.path());
    ASSERT_FALSE(dir.path().empty());
    EXPECT_EQ(fs::path(dir.path()).parent_path(), fs::path(tmp_.path()));
    EXPECT_EQ(fs::path(dir.path()).filename().string().rfind("inner-", 0), 0u) << dir.path();
    fs::create_directories(dir.Path("a/b"));
    dir.Write("a/b/file", "content");
    dir.Remove();
    EXPECT_FALSE(fs::exists(dir.path()));
    kept = dir.path();
    fs::create_directory(kept);
  }
  EXPECT_TRUE(fs::is_directory(kept));
  EXPECT_EQ(testsupport::TempDir("none", tmp_.Path("missing")).path(), "")
      << "a parent that is not there gives no folder";
}

}  // namespace

TEST(ReplaceAll, EveryOccurrenceOnceAndNoRescan) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
    const char* want;
  } cases[] = {
      {"{tmp}/a {tmp}/b", "{tmp}", "/x", "/x/a /x/b"},
      {"{a}{a}", "{a}", "{a}{a}", "{a}{a}{a}{a}"},  // a value holding the key is not rescanned
      {"none here", "{tmp}", "/x", "none here"},
      {"abc", "", "z", "abc"},  // an empty key changes nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(testsupport::ReplaceAll(c.text, c.key, c.value), c.want) << c.text;
}
