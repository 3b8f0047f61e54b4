// Every controller exchange of "-f", "-b" and "-reset" failing in turn, and the downloads the
// controller acknowledges but does not store whole: each run of the real tamsel binary under the
// adapter emulator ends with the message of the step that failed, a failing exit status and no
// success line, and a region the failure came before (or that the controller did not really
// write) is checked byte for byte afterwards.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

#if defined(TAMSEL_BIN) && defined(TAMSEL_EMU_BIN) && defined(TAMSEL_IMAGE_BIN)
const char* const kTamsel = TAMSEL_BIN;
const char* const kEmu = TAMSEL_EMU_BIN;
const char* const kImage = TAMSEL_IMAGE_BIN;
#else
const char* const kTamsel = "";
const char* const kEmu = "";
const char* const kImage = "";
#endif

// One run: the emulator settings that make one exchange fail, tamsel's arguments ("{fw}" and
// "{boot}" stand for a valid firmware and boot image file), and what must be seen afterwards.
struct FaultRow {
  const char* name;
  std::vector<std::vector<std::string>> emu;  // tamsel-emu commands after "init {state}"
  std::vector<std::string> args;
  const char* end;        // the last lines the handler prints
  const char* unchanged;  // a blob of adapter 0 that must be as it was ("" for none)
  const char* success;    // the success line of the step that failed, never printed
};

void PrintTo(const FaultRow& row, std::ostream* os) {
  *os << row.name;
}

const std::vector<std::string> kFlash = {"-f", "{fw}"};
const std::vector<std::string> kForceFlash = {"-force", "-f", "{fw}"};
const std::vector<std::string> kBoot = {"-b", "{boot}"};

const FaultRow kRows[] = {
    // "-f": the validation upload, the clean of "-force", the download, the read-back, the reset.
    {"ValidationUpload",
     {{"set", "{state}", "--adapter", "0", "fault.upload.01.status", "0x0007"}},
     kFlash,
     "\tERROR: Failed to Upload Image!\n\t\tFirmware Image Validation Failed! \n\n",
     "flash.firmware",
     "\t\tFirmware Download Successful.\n"},
    {"CleanRefused",
     {{"set", "{state}", "--adapter", "0", "fault.clean.status", "0x0004"}},
     kForceFlash,
     "\t\tErasing Persistent Configuration Pages Region...\n"
     "\t\tERROR: Erase Flash Operation Failed!\n\n",
     "flash.firmware",
     "\t\tErase Flash Operation Successful.\n"},
    {"CleanNotAnswered",
     // Adapter 0's commands: IOC facts and the two of the boot-region upload at start-up, the two
     // of the validation upload, then the clean.
     {{"fault", "{state}", "--adapter", "0", "--ioctl", "command", "--errno", "EIO", "--nth", "6"}},
     kForceFlash,
     "\t\tErasing Persistent Configuration Pages Region...\n"
     "\t\tERROR: Erase Flash Operation Failed!\n\n",
     "flash.firmware",
     "\t\tErase Flash Operation Successful.\n"},
    {"FirmwareDownload",
     {{"set", "{state}", "--adapter", "0", "fault.download.01.status", "0x0007"}},
     kFlash,
     "\t\tBeginning Firmware Download...\n\t\tFirmware Download Failed!\n\n",
     "flash.backup",
     "\t\tFirmware Download Successful.\n"},
    {"FirmwareWriteLies",
     {{"set", "{state}", "--adapter", "0", "fault.download.lies", "1"}},
     kFlash,
     "\t\tVerifying Download...\n\n"
     "\t\tERROR: Downloaded Image corrupt.\n\t\tFirmware Flash FAILED!\n\n",
     "flash.backup",
     "\t\tFirmware Flash Successful.\n"},
    {"FirmwareShortWrite",
     {{"set", "{state}", "--adapter", "0", "fault.download.short", "0x200"}},
     kFlash,
     "\t\tVerifying Download...\n\n"
     "\t\tERROR: Downloaded Image corrupt.\n\t\tFirmware Flash FAILED!\n\n",
     "",
     "\t\tFirmware Flash Successful.\n"},
    {"FirmwareReadBack",
     {{"set", "{state}", "--adapter", "0", "fault.upload.05.status", "0x0007"}},
     kFlash,
     "\tERROR: Failed to Upload Image!\n\tERROR: Image Upload Failed.\n"
     "\t\tERROR: Downloaded Image corrupt.\n\t\tFirmware Flash FAILED!\n\n",
     "",
     "\t\tFirmware Flash Successful.\n"},
    {"FlashReset",
     {{"fault", "{state}", "--adapter", "0", "--ioctl", "reset", "--errno", "EIO"}},
     kFlash,
     "\t\tResetting Adapter...\n\t\tAdapter Reset Failed!\n\n",
     "",
     "\t\tAdapter Successfully Reset.\n"},
    // "-b": the region upload, the download, the read-back, BIOS page 3 read and write.
    {"BootRegionUpload",
     {{"set", "{state}", "--adapter", "0", "fault.upload.02.status", "0x0007"}},
     kBoot,
     "\t\tERROR: Unable to upload the current BIOS Image.\n\n\t\tFlash BIOS Image Failed!\n\n",
     "flash.boot",
     "\t\tFlash BIOS Image Successful.\n"},
    {"BootDownload",
     {{"set", "{state}", "--adapter", "0", "fault.download.02.status", "0x0007"}},
     kBoot,
     "\t\tAttempting to Flash BIOS Image...\n\n\t\tFlash BIOS Image Failed!\n\n",
     "flash.boot",
     "\t\tFlash BIOS Image Successful.\n"},
    {"BootWriteLies",
     {{"set", "{state}", "--adapter", "0", "fault.download.02.lies", "1"}},
     kBoot,
     "\t\tVerifying Download...\n\n\t\tERROR: Downloaded Image Corrupt!\n"
     "\t\tFlash BIOS Image Failed!\n\n",
     "flash.boot",
     "\t\tFlash BIOS Image Successful.\n"},
    {"BootShortWrite",
     {{"set", "{state}", "--adapter", "0", "fault.download.02.short", "0x100"}},
     kBoot,
     "\t\tVerifying Download...\n\n\t\tERROR: Downloaded Image Corrupt!\n"
     "\t\tFlash BIOS Image Failed!\n\n",
     "",
     "\t\tFlash BIOS Image Successful.\n"},
    {"BootReadBack",
     // Adapter 0's commands: IOC facts and the two of the boot-region upload at start-up, the two
     // of the region upload, the download, then the read-back's size query.
     {{"fault", "{state}", "--adapter", "0", "--ioctl", "command", "--errno", "EIO", "--nth", "7"}},
     kBoot,
     "\tERROR: Failed to Upload Image!\n\tERROR: Image Upload Failed.\n"
     "\t\tERROR: Downloaded Image Corrupt!\n\t\tFlash BIOS Image Failed!\n\n",
     "",
     "\t\tFlash BIOS Image Successful.\n"},
    {"BiosPage3Read",
     {{"set", "{state}", "--adapter", "0", "fault.config.02.03.a6.status", "0x0022"}},
     kBoot,
     "\t\tFlash BIOS Image Successful.\n\n"
     "\t\tError: Failed updating BIOS Version in BIOS Page 3.\n\n",
     "page.02.03.persistent",
     "\t\tUpdated BIOS Version in BIOS Page 3.\n"},
    {"BiosPage3Write",
     {{"set", "{state}", "--adapter", "0", "fault.config.02.03.a4.status", "0x0022"}},
     kBoot,
     "\t\tFlash BIOS Image Successful.\n\n"
     "\t\tError: Failed updating BIOS Version in BIOS Page 3.\n\n",
     "page.02.03.persistent",
     "\t\tUpdated BIOS Version in BIOS Page 3.\n"},
    // "-reset" and "-resetall".
    {"Reset",
     {{"fault", "{state}", "--adapter", "0", "--ioctl", "reset", "--errno", "EIO"}},
     {"-o", "-reset"},
     "\tExecuting Operation: Reset Adapter\n\n\t\tResetting Adapter...\n"
     "\t\tAdapter Reset Failed!.\n\n",
     "",
     "\t\tAdapter Successfully Reset.\n"},
    {"ResetAllFirstFails",
     {{"fault", "{state}", "--adapter", "0", "--ioctl", "reset", "--errno", "EIO"}},
     {"-o", "-resetall"},
     // The second adapter is still reset.
     "\t\tAdapter reset Failed!.\n\n\n\tAttempting to Reset adapter Zandri SAS Darro_2(C1)   :\n\n"
     "\t\tAdapter Successfully reset.\n\n",
     "",
     "\tFinished Processing Commands Successfully.\n"},
};

std::string ReadAll(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

using testsupport::ReplaceAll;

// Runs argv (no shell) with standard input from /dev/null and standard error discarded; returns
// the exit status (-1 when it could not be run) and fills *out with standard output.
int RunProgram(const std::vector<std::string>& argv, const fs::path& outPath, std::string* out) {
  testsupport::Process p(argv);
  p.inputFromNull = true;
  testsupport::ProcessResult r = testsupport::RunProcess(p);
  if (!r.started || r.timedOut) return -1;
  testsupport::WriteFile(outPath.string(), r.out);
  if (out != nullptr) *out = r.out;
  return r.status;
}

// What the handler printed: the output up to the manager's closing lines (and the exception
// line before them).
std::string HandlerOutput(const std::string& out) {
  std::string text =
      out.substr(0, out.find("\tDue to error remaining commands will not be executed."));
  const size_t exception = text.find("\tFirmware Returned Exception.");
  if (exception != std::string::npos) text.resize(exception);
  return text;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

class FlashFault : public testing::TestWithParam<FaultRow> {
 protected:
  void SetUp() override {
    if (*kTamsel == '\0') GTEST_SKIP() << "needs tamsel, tamsel-emu and tamsel-image";
    scratch_.emplace("tff");
    root_ = scratch_->path();
    ASSERT_FALSE(root_.empty());
  }
  int Run(const std::vector<std::string>& argv, std::string* out = nullptr) {
    return RunProgram(argv, root_ / "out.txt", out);
  }
  std::optional<testsupport::TempDir> scratch_;  // made once the test is known to run
  fs::path root_;
};

TEST_P(FlashFault, EndsWithTheStepsMessage) {
  const FaultRow& row = GetParam();
  const std::string state = (root_ / "state").string();
  const std::string fw = (root_ / "it.fw").string();
  const std::string boot = (root_ / "x86.rom").string();
  ASSERT_EQ(Run({kEmu, "init", state}), 0);
  ASSERT_EQ(Run({kImage, "firmware", "--out", fw, "--fw-version", "20.00.08.00"}), 0);
  ASSERT_EQ(Run({kImage, "boot", "--out", boot, "--x86", "7.22.0.0"}), 0);
  for (const std::vector<std::string>& step : row.emu) {
    std::vector<std::string> argv = {kEmu};
    for (const std::string& word : step)
      argv.push_back(ReplaceAll(word, "{state}", state));
    ASSERT_EQ(Run(argv), 0) << argv[1];
  }
  const fs::path blob = fs::path(state) / "adapters" / "0" / "blobs" / row.unchanged;
  const std::string before = *row.unchanged != '\0' ? ReadAll(blob) : "";

  std::vector<std::string> argv = {kEmu, "run", state, "--", kTamsel};
  for (const std::string& arg : row.args)
    argv.push_back(ReplaceAll(ReplaceAll(arg, "{fw}", fw), "{boot}", boot));
  std::string out;
  EXPECT_EQ(Run(argv, &out), 1) << out;
  EXPECT_TRUE(EndsWith(HandlerOutput(out), row.end)) << "expected the handler to end with:\n"
                                                     << row.end << "\noutput:\n"
                                                     << out;
  EXPECT_EQ(out.find(row.success), std::string::npos) << out;
  EXPECT_EQ(out.find("\tFinished Processing Commands Successfully."), std::string::npos) << out;
  if (*row.unchanged != '\0') {
    EXPECT_FALSE(before.empty()) << blob;
    EXPECT_EQ(ReadAll(blob), before) << blob << " changed";
  }
}

std::string RowName(const testing::TestParamInfo<FaultRow>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Exchanges, FlashFault, testing::ValuesIn(kRows), RowName);

}  // namespace
