// "-e" on a controller without runnable firmware: the host-boot question, its answers and the
// silent-mode refusal, the host boot from the named file and the reset that follows, with the
// exchanges that reach the emulated controller read from its transcript.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "attached_fleet.h"
#include "image.h"
#include "init/getadapters.h"
#include "init/tamselmain.h"
#include "manager/adapters.h"
#include "manager/resmngr.h"
#include "output_capture.h"
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_output.h"
#include "primitiv/runcontext.h"
#include "primitiv/erase.h"
#include "primitiv/flash.h"
#include "process.h"

namespace img = tamsel::image;
namespace fs = std::filesystem;

namespace {

// Each test runs twice: the test process makes a fresh fleet and runs itself, filtered to that
// one test, under "tamsel-emu run --transcript"; that attached run does the work.
// The attached run's variable names its transcript; the host-boot budget starts full.
const testsupport::AttachedFleet kFleet{
    "ERASE_EMU_TRANSCRIPT", "{tmp}/transcript", {"--transcript", "{tmp}/transcript"}, [] {
      InitializeHostBootLimitData();
    }};
const auto* const kFleetEnv = testsupport::AddAttachedFleet(kFleet);

const char* TranscriptPath() {
  return kFleet.attached();
}

using testsupport::ReadFile;

// The console answer the host-boot question gets.

// The controller-side lines the emulator added to the transcript since mark.
std::string ControllerLinesSince(size_t mark) {
  const std::string all = ReadFile(TranscriptPath());
  std::string lines;
  size_t at = mark;
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(at, end - at);
    if (line.rfind("controller:", 0) == 0 || line.find(" reset ioc=") != std::string::npos) {
      lines += line + "\n";
    }
    at = end + 1;
  }
  return lines;
}

constexpr const char* kQuestion =
    "\tController is not operational. A firmware Hostboot is required.\nEnter firmware file "
    "name or quit to exit: ";
constexpr const char* kNoFirmware =
    "\tERROR: Selected Adapter does not have valid firmware!\n\tPlease run utility again and "
    "flash firmware.\n";
const std::string kValidated =
    "\t\tFirmware Image has a Valid Checksum. \n\t\tFirmware Version 20.00.07.00\n"
    "\t\tFirmware Image compatible with Controller. \n\n"
    "\t\tValid NVDATA Image found. \n\t\tNVDATA Version 0b.00.0a.05 \n"
    "\t\tChecking for a compatible NVData image... \n\n"
    "\t\tNVDATA Device ID and Chip Revision match verified.\n"
    "\t\tValid Initialization Image verified.\n\t\tValid BootLoader Image verified.\n\n";

class EraseEmuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TranscriptPath() == nullptr) return;
    ASSERT_TRUE(InitManager());
    ASSERT_EQ(CreateCommand(OP_CODE_ERASE_FLASH), ZANDRI_CRT_COMMAND_SUCCESS);
    runContext.command = currentCommand;  // as the manager runs it
    SetAdapterSelected(FindAdapterByNum(0));
    ASSERT_NE(adapterSelected, nullptr);
    handle_ = adapterSelected->adapterHandle;
    outputFlags = OUTPUT_NORMAL;
    const img::Bytes image = img::BuildFirmware(img::FirmwareParams{});
    firmware_ = fs::path(TranscriptPath()).parent_path() / "fw.bin";
    std::ofstream(firmware_, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
  }

  struct Outcome {
    BOOLEAN result = FALSE;
    std::string printed;
    std::string sent;  // controller lines of the transcript
  };

  Outcome Erase(U32 stateWord, const std::string& answer, U32 option) {
    SetState(stateWord);
    const testsupport::StdinFeed typed(answer + "\n");  // the answer to the firmware question
    const size_t mark = ReadFile(TranscriptPath()).size();
    Outcome o;
    U16 status = 0xFFFF;
    U32 logInfo = 0xFFFFFFFF;
    o.printed = testsupport::CaptureStdout(
        [&] { o.result = EraseFlash(handle_, option, &status, &logInfo); });
    o.sent = ControllerLinesSince(mark);
    return o;
  }

  void SetState(U32 stateWord) { EXPECT_TRUE(PalSetIocState(handle_, stateWord)); }

  U32 handle_ = 0;
  fs::path firmware_;
};

TEST_F(EraseEmuTest, SilentModeRefusesWithoutAQuestion) {
  RUN_ATTACHED(kFleet);
  for (U32 state : {U32{TESK2_IOC_STATE_FAULT | 0x1234u}, U32{TESK2_IOC_STATE_RESET}}) {
    outputFlags = OUTPUT_SILENT;
    const Outcome o = Erase(state, firmware_.string(), ERASE_PERSIS_PAGES);
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.printed, kNoFirmware);
    EXPECT_EQ(o.sent, "");
  }
}

TEST_F(EraseEmuTest, AnswersThatEndTheErase) {
  RUN_ATTACHED(kFleet);
  struct {
    const char* name;
    std::string answer;
    std::string printed;
  } cases[] = {
      {"quit", "quit", std::string(kQuestion) + kNoFirmware},
      {"empty answer", "",
       std::string(kQuestion) + "\tERROR: Could not open file: :\n" + kNoFirmware},
      {"missing file", "/nonexistent/fw.bin",
       std::string(kQuestion) + "\tERROR: Could not open file: /nonexistent/fw.bin:\n" +
           kNoFirmware},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Erase(TESK2_IOC_STATE_FAULT, c.answer, ERASE_PERSIS_PAGES);
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.printed, c.printed);
    EXPECT_EQ(o.sent, "");
  }
}

TEST_F(EraseEmuTest, FileThatFailsValidationIsNotHostBooted) {
  RUN_ATTACHED(kFleet);
  const std::string bad = (firmware_.parent_path() / "bad.bin").string();
  std::ofstream(bad) << "not a firmware image";
  const Outcome o = Erase(TESK2_IOC_STATE_RESET, bad, ERASE_PERSIS_PAGES);
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.printed, std::string(kQuestion) +
                           "\t\tERROR: Firmware Image does not have a Valid Signature.\n\n"
                           "\t\tFirmware Image Validation Failed! \n\n" +
                           kNoFirmware);
  EXPECT_EQ(o.sent, "");
  EXPECT_EQ(HostBootLimitGet(handle_), 0);
}

// A controller without runnable firmware needs a host boot, which this platform answers "not
// supported": the erase ends with the not-valid-firmware error before anything reaches the
// controller, whatever the option and with "-noreset" too. Each attempt counts in the budget.
TEST_F(EraseEmuTest, HostBootNotSupportedEndsTheErase) {
  RUN_ATTACHED(kFleet);
  const std::string refused = std::string(kQuestion) + kValidated +
                              "\t\tPerforming Host Boot...\n"
                              "\t\tFirmware Host Boot is not Supported on this platform.\n\n" +
                              kNoFirmware;
  Outcome o = Erase(TESK2_IOC_STATE_FAULT, firmware_.string(), ERASE_PERSIS_PAGES);
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.printed, refused);
  EXPECT_EQ(o.sent, "");
  EXPECT_EQ(HostBootLimitGet(handle_), 1);
  EXPECT_EQ(GetIOCState(handle_), TESK2_IOC_STATE_FAULT);

  runContext.switches.gNoResetMode = TRUE;
  o = Erase(TESK2_IOC_STATE_RESET, firmware_.string(), ERASE_NVSRAM);
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.printed, refused);
  EXPECT_EQ(o.sent, "");
  EXPECT_EQ(HostBootLimitGet(handle_), 2);
}

TEST_F(EraseEmuTest, HostBootBudgetSpent) {
  RUN_ATTACHED(kFleet);
  HostBootLimitInc(handle_);
  HostBootLimitInc(handle_);
  const Outcome o = Erase(TESK2_IOC_STATE_FAULT, firmware_.string(), ERASE_PERSIS_PAGES);
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.printed, std::string(kQuestion) + kValidated +
                           "\t\tHost Boot limit reached, exiting !\n"
                           "\t\tERROR: Firmware Host Boot Failed !\n\n" +
                           kNoFirmware);
  EXPECT_EQ(o.sent.find("toolbox clean"), std::string::npos) << o.sent;
  EXPECT_EQ(o.sent.find("reset"), std::string::npos) << o.sent;
}

}  // namespace
