// Output files that only a shell can set up: an upload into a pipe, into a process
// substitution, the run report through a descriptor the shell redirected to a file, a file in a
// folder the user may not write, tamsel-image's "-". The real programs run under the adapter
// emulator; every file is compared byte for byte, and every console text with the plain run's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "process.h"
#include "programs.h"
#include "tempdir.h"

namespace {

using testsupport::ReadFile;

class OutputFiles : public testing::Test {
 protected:
  void SetUp() override {
    if (*e2e::kEmu == '\0' || *e2e::kImage == '\0') GTEST_SKIP() << "no emulator in this build";
    dir_ = tmp_.path();
    ASSERT_FALSE(dir_.empty());
    state_ = dir_ + "/s";
    ASSERT_EQ(Run({e2e::kEmu, "init", state_}).status, 0);
    firmware_ = ReadFile(state_ + "/adapters/0/blobs/flash.firmware");
    ASSERT_FALSE(firmware_.empty());
  }

  // Runs argv in the scratch folder; the programs and folders are in the environment (TAMSEL,
  // EMU, IMAGE, STATE, TMP) for a shell script to name, never pasted into it.
  testsupport::ProcessResult Run(std::vector<std::string> argv, const std::string& input = "") {
    testsupport::Process p(std::move(argv));
    p.dir = dir_;
    p.input = input;
    p.inputFromNull = input.empty();
    const char* asan = getenv("ASAN_OPTIONS");
    std::string options = asan != nullptr ? asan : "";
    options += options.empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
    p.env = {"ASAN_OPTIONS=" + options,
             std::string("TAMSEL=") + e2e::kTamsel,
             std::string("EMU=") + e2e::kEmu,
             std::string("IMAGE=") + e2e::kImage,
             "STATE=" + state_,
             "TMP=" + dir_};
    return testsupport::RunProcess(p);
  }
  testsupport::ProcessResult Shell(const std::string& script) {
    return Run({"/bin/sh", "-c", script});
  }
  testsupport::ProcessResult Bash(const std::string& script) {
    return Run({"/bin/bash", "-c", script});
  }
  // tamsel under the emulator, no shell.
  testsupport::ProcessResult Tamsel(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {e2e::kEmu, "run", state_, "--", e2e::kTamsel};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
  }
  std::string Sha256(const std::string& path) {
    const testsupport::ProcessResult r = Run({"sha256sum", path});
    EXPECT_EQ(r.status, 0) << r.Describe();
    return r.out.substr(0, 64);
  }
  // The console text of an upload to a plain file, with the uploaded bytes where a descriptor
  // of the console gets them: after the operation's lines, before its verdict.
  std::string ConsoleWithUpload() {
    const testsupport::ProcessResult plain = Tamsel({"-ufirmware", "plain.bin"});
    EXPECT_EQ(plain.status, 0) << plain.Describe();
    const size_t verdict = plain.out.find("\tUpload Successful!\n\n");
    EXPECT_NE(verdict, std::string::npos) << plain.out;
    std::string expected = plain.out;
    expected.insert(verdict, firmware_);
    return expected;
  }

  testsupport::TempDir tmp_{"te2e-out"};
  std::string dir_, state_, firmware_;
};

// "tamsel -ufirmware /dev/stdout | cat": the region reaches the pipe whole, between the lines
// the run printed before and after it.
TEST_F(OutputFiles, UploadToStandardOutputThatIsAPipe) {
  const testsupport::ProcessResult r =
      Shell("\"$EMU\" run \"$STATE\" -- \"$TAMSEL\" -ufirmware /dev/stdout | cat");
  ASSERT_EQ(r.status, 0) << r.Describe();
  EXPECT_EQ(r.out, ConsoleWithUpload());
}

// The region alone into a pipe to sha256sum, through a descriptor of its own.
TEST_F(OutputFiles, UploadIntoAPipeToSha256sum) {
  const testsupport::ProcessResult r = Shell(
      "\"$EMU\" run \"$STATE\" -- \"$TAMSEL\" -ufirmware /dev/fd/3 3>&1 >\"$TMP/console.txt\" | "
      "sha256sum");
  ASSERT_EQ(r.status, 0) << r.Describe();
  EXPECT_EQ(r.out, Sha256(state_ + "/adapters/0/blobs/flash.firmware") + "  -\n");
  const testsupport::ProcessResult plain = Tamsel({"-ufirmware", "plain.bin"});
  EXPECT_EQ(ReadFile(dir_ + "/console.txt"), plain.out);
}

// A process substitution: the upload and the report reach programs through /dev/fd/N.
TEST_F(OutputFiles, ProcessSubstitution) {
  const testsupport::ProcessResult r = Bash(
      "\"$EMU\" run \"$STATE\" -- \"$TAMSEL\" -ufirmware >(cat > \"$TMP/copy.bin\") "
      ">/dev/null; wait $!");
  ASSERT_EQ(r.status, 0) << r.Describe();
  EXPECT_EQ(ReadFile(dir_ + "/copy.bin"), firmware_);

  const testsupport::ProcessResult report = Bash(
      "\"$EMU\" run \"$STATE\" -- \"$TAMSEL\" --report >(cat > \"$TMP/r.json\") -listall "
      ">/dev/null; wait $!");
  ASSERT_EQ(report.status, 0) << report.Describe();
  const nlohmann::json doc = nlohmann::json::parse(ReadFile(dir_ + "/r.json"));
  EXPECT_EQ(doc["exitStatus"], 0);
  EXPECT_EQ(doc["commands"].back()["keyword"], "-listall");
}

// "--report /dev/stdout -listall > out.txt": the file holds the console text, then the report;
// the report is the one a plain file gets.
TEST_F(OutputFiles, ReportToStandardOutputRedirectedToAFile) {
  const testsupport::ProcessResult r =
      Shell("\"$EMU\" run \"$STATE\" -- \"$TAMSEL\" --report /dev/stdout -listall > out.txt");
  ASSERT_EQ(r.status, 0) << r.Describe();
  const testsupport::ProcessResult plain = Tamsel({"--report", "plain.json", "-listall"});
  ASSERT_EQ(plain.status, 0) << plain.Describe();
  EXPECT_EQ(ReadFile(dir_ + "/out.txt"), plain.out + ReadFile(dir_ + "/plain.json"));
  const std::vector<std::string> entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }();
  EXPECT_EQ(entries, (std::vector<std::string>{"out.txt", "plain.json", "s"}));
}

// A writable file in a folder the user may not write is written in place; a new file there is
// refused before anything runs. Run as an unprivileged user (the superuser may write anywhere).
TEST_F(OutputFiles, WritableFileInAReadOnlyFolder) {
  std::vector<std::string> asUser;
  if (::geteuid() == 0) {
    asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    ASSERT_EQ(Run({"chmod", "-R", "a+rwX", state_}).status, 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  }
  const std::string folder = dir_ + "/ro";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(folder + "/fw.bin", "old"));
  ASSERT_EQ(::chmod((folder + "/fw.bin").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  auto upload = [&](const std::string& file) {
    std::vector<std::string> argv = {e2e::kEmu, "run", state_, "--"};
    argv.insert(argv.end(), asUser.begin(), asUser.end());
    argv.insert(argv.end(), {e2e::kTamsel, "-ufirmware", file});
    return Run(argv);
  };
  const testsupport::ProcessResult written = upload("ro/fw.bin");
  EXPECT_EQ(written.status, 0) << written.Describe();
  EXPECT_EQ(written.out, Tamsel({"-ufirmware", "plain.bin"}).out);
  EXPECT_EQ(ReadFile(folder + "/fw.bin"), firmware_);

  const testsupport::ProcessResult refused = upload("ro/new.bin");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("\tERROR: Could not open file: ro/new.bin:\n"), std::string::npos)
      << refused.out;
  ::chmod(folder.c_str(), 0755);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"fw.bin"});
}

// A file of another user keeps its owner and group (the superuser gives them to the new file).
TEST_F(OutputFiles, FileOfAnotherUserKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make a file of another user";
  const std::string file = dir_ + "/theirs.bin";
  ASSERT_TRUE(testsupport::WriteFile(file, "old"));
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  const testsupport::ProcessResult r = Tamsel({"-ufirmware", "theirs.bin"});
  EXPECT_EQ(r.status, 0) << r.Describe();
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(ReadFile(file), firmware_);
}

// tamsel-image: "--out -" writes to standard output, "inspect -" reads standard input; both
// give what the named files give.
TEST_F(OutputFiles, ImageToolDash) {
  ASSERT_EQ(Run({e2e::kImage, "firmware", "--out", "fw.bin"}).status, 0);
  const testsupport::ProcessResult piped = Shell("\"$IMAGE\" firmware --out - | sha256sum");
  ASSERT_EQ(piped.status, 0) << piped.Describe();
  EXPECT_EQ(piped.out, Sha256(dir_ + "/fw.bin") + "  -\n");
  const testsupport::ProcessResult out = Run({e2e::kImage, "vpd", "--out", "-"});
  ASSERT_EQ(out.status, 0) << out.Describe();
  ASSERT_EQ(Run({e2e::kImage, "vpd", "--out", "vpd.txt"}).status, 0);
  EXPECT_EQ(out.out, ReadFile(dir_ + "/vpd.txt"));

  const testsupport::ProcessResult named = Run({e2e::kImage, "inspect", "fw.bin"});
  const testsupport::ProcessResult stdinRead =
      Run({e2e::kImage, "inspect", "-"}, ReadFile(dir_ + "/fw.bin"));
  EXPECT_EQ(stdinRead.status, named.status);
  EXPECT_EQ(stdinRead.out, named.out);
  EXPECT_FALSE(named.out.empty());
  // Nothing is left named "-".
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/-"));
}

}  // namespace
