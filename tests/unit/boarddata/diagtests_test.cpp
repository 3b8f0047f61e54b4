// The link and NVRAM tests against a scripted controller and scripted platform answers: what only
// a controller or platform other than the emulated one can show (a page whose own length holds
// fewer PHY entries than its count, a port enable that fails, every NVRAM test outcome).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_controller.h"
#include "pal/linux/linuxpal_adapter.h"
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/runcontext.h"
#include "primitiv/diagtests.h"
#include "primitiv/flashval.h"

namespace {

struct PlatformAnswers {
  BOOLEAN portEnableResult = TRUE;
  BOOLEAN nvramResult = TRUE;
  U16 nvramStatus = TESK2_IOCSTATUS_INVALID_FUNCTION;
  U32 nvramDeviceId = 0;
  U32 nvramSize = 0;
};
PlatformAnswers gPlatform;

}  // namespace

// The platform operations and the firmware upload the tests reach, answered by the test.
BOOLEAN SendPortEnable(U32, U8, U16* iocStatus, U32*) {
  *iocStatus = TESK2_IOCSTATUS_INVALID_FUNCTION;
  return gPlatform.portEnableResult;
}
BOOLEAN RunDiagNVRAMTest(U32, U32 deviceID, U32 nvramSize, U16* iocStatus) {
  gPlatform.nvramDeviceId = deviceID;
  gPlatform.nvramSize = nvramSize;
  *iocStatus = gPlatform.nvramStatus;
  return gPlatform.nvramResult;
}
BOOLEAN HandleFirmwareUpload(U32, U8, U8** address, U32* length, U32, U16*, U32*) {
  *address = nullptr;
  *length = 0;
  return FALSE;
}
U16 GetProdId(const U8*, U32) {
  return 0;
}
// The console is not reached: no test asks a question.
void ConsoleReadLine(CHAR* buffer, U32) {
  buffer[0] = '\0';
}

namespace {

// SAS IO unit page 0: its header as the header request reports it, and the page bytes.
struct SasIoUnit0Controller {
  uint16_t headerWords = 0;
  std::vector<uint8_t> page;

  fake::Answer operator()(const fake::Exchange& ex) const {
    fake::Answer a;
    a.reply = fake::ConfigReply(1, 0, 0, 0x0F, headerWords);
    a.reply[6] = 0x10;  // extended type: SAS IO unit
    if (ex.message[0] != 0x00) a.dataIn = page;
    return a;
  }
};

// A page of numPhys PHY entries, all at 6.0 Gbps, whose own length field says pageWords.
std::vector<uint8_t> SasIoUnit0(uint8_t numPhys, uint16_t pageWords) {
  std::vector<uint8_t> p(16 + 20 * size_t{numPhys}, 0);
  p[3] = 0x0F;
  p[4] = static_cast<uint8_t>(pageWords);
  p[5] = static_cast<uint8_t>(pageWords >> 8);
  p[6] = 0x10;
  p[12] = numPhys;
  for (size_t i = 0; i < numPhys; i++)
    p[16 + 20 * i + 3] = 0xAA;
  return p;
}

// The run as the manager would set it: a Mosk B2 adapter selected, and the running command with
// its two numbers.
COMMAND_NODE gCommand{};
RUN_CONTEXT gRun{};

void SetCommandNumbers(U32 one, U32 two) {
  gCommand = COMMAND_NODE{};
  gCommand.intOneLow = one;
  gCommand.intTwoLow = two;
  gRun = RUN_CONTEXT{};
  gRun.command = &gCommand;
  gRun.adapter = RUN_ADAPTER{TRUE, 0, 0x01000001, 0x0072, 2, 0x1000, 0x3020};
  SetRunContext(&gRun);
}

std::string Printed() {
  std::string text;
  for (const auto& [line, cls] : fake::Get().output)
    text += line;
  return text;
}

class DiagTests : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::State& s = fake::Reset();
    SetCommandNumbers(0, 0);
    gPlatform = PlatformAnswers{};
    s.controller = [this](const fake::Exchange& ex) { return controller(ex); };
  }
  void TearDown() override { SetRunContext(nullptr); }
  SasIoUnit0Controller controller;
  U16 status = 0xFFFF;
  U32 logInfo = 0xFFFFFFFF;
};

// Eight PHYs announced, but the page's own length (36 bytes) holds only the first entry.
TEST_F(DiagTests, PhyEntriesEndWithThePagesOwnLength) {
  controller.headerWords = 44;
  controller.page = SasIoUnit0(8, 9);
  EXPECT_TRUE(TestLinkStateAll(fake::kAdapterHandle, &status, &logInfo));
  EXPECT_EQ(Printed(),
            "\tExecuting Operation: Test Link State ALL\n\n\tPhy 0: 6.0 Gbps\n\n"
            "\tTest Link State All PASSED!\n\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(logInfo, 0u);

  fake::Get().output.clear();
  SetCommandNumbers(1, PHY_LINK_STATE_6_0);
  EXPECT_FALSE(TestLinkState(fake::kAdapterHandle, &status, &logInfo));
  EXPECT_EQ(Printed(),
            "\tExecuting Operation: Test Link State\n\n\tERROR: PHY specified is not valid!\n\n"
            "\tTest Link State FAILED!\n\n");

  fake::Get().output.clear();
  SetCommandNumbers(0, PHY_LINK_STATE_6_0);
  EXPECT_TRUE(TestLinkState(fake::kAdapterHandle, &status, &logInfo));
}

TEST_F(DiagTests, FailedPortEnableReadsNoPage) {
  gPlatform.portEnableResult = FALSE;
  controller.headerWords = 9;
  controller.page = SasIoUnit0(1, 9);
  SetCommandNumbers(0, PHY_LINK_STATE_6_0);
  EXPECT_FALSE(TestLinkState(fake::kAdapterHandle, &status, &logInfo));
  EXPECT_EQ(Printed(),
            "\tExecuting Operation: Test Link State\n\n\tSending Port Enable Failed!\n\n"
            "\tTest Link State FAILED!\n\n");
  fake::Get().output.clear();
  EXPECT_FALSE(TestLinkStateAll(fake::kAdapterHandle, &status, &logInfo));
  EXPECT_EQ(Printed(),
            "\tExecuting Operation: Test Link State ALL\n\n\tSending Port Enable Failed!\n\n"
            "\tTest Link State All FAILED!\n\n");
  EXPECT_TRUE(fake::Get().exchanges.empty());
  EXPECT_EQ(status, 0);
}

// Only a successful test with IOC status 0 passes; the platform's not-supported answer (status 1)
// has its own line; any other status, or a failed operation, is a failed test.
TEST_F(DiagTests, NvramTestOutcomes) {
  struct {
    BOOLEAN result;
    U16 nvramStatus;
    BOOLEAN passed;
    U16 commandStatus;
    const char* printed;
  } cases[] = {
      {TRUE, 0x0000, TRUE, 0, "\t\tNVRAM Test Successful.\n\n"},
      {TRUE, 0x0001, FALSE, 0, "\t\tNVRAM Test Command not Supported on this platform.\n\n"},
      {TRUE, 0x0004, FALSE, 0x0004, "\t\tNVRAM Test Failed.\n\n"},
      {FALSE, 0x0000, FALSE, 0, "\t\tNVRAM Test Failed.\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nvramStatus);
    fake::Get().output.clear();
    gPlatform.nvramResult = c.result;
    gPlatform.nvramStatus = c.nvramStatus;
    SetCommandNumbers(0x400, 0);
    EXPECT_EQ(TestNVRAM(fake::kAdapterHandle, &status, &logInfo), c.passed);
    EXPECT_EQ(status, c.commandStatus);
    EXPECT_EQ(Printed(), c.printed);
    EXPECT_EQ(gPlatform.nvramDeviceId, 0x0072u);
    EXPECT_EQ(gPlatform.nvramSize, 0x400u);
  }
}

}  // namespace
