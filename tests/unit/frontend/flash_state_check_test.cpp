// After a firmware flash ("-f", or "-fwall" followed by another all-adapter command) the manager
// checks, before the next command, that the selected controller is operational: a controller
// left in RESET or FAULT gets the not-operational line, READY is brought up with IOC init, and
// the run goes on either way. The flash handlers here stand in for the real ones and leave the
// controller in the state of the case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "manager/adapters.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_ioc.h"

namespace {

U32 gStateAfterFlash = 0;
std::vector<U32> gCalls;

BOOLEAN FakeFlash(U32 pciChip, U16* status, U32* logInfo) {
  gCalls.push_back(OP_CODE_FW_FLASH);
  PalSetIocState(pciChip, gStateAfterFlash);
  *status = 0;
  *logInfo = 0;
  return TRUE;
}

// The command after the flash (recorded under one opcode, whichever it is).
BOOLEAN FakeNext(U32, U16* status, U32* logInfo) {
  gCalls.push_back(OP_CODE_LIST_CONTROLLER);
  *status = 0;
  *logInfo = 0;
  return TRUE;
}

const OP_FUNCTION_MAP kTable[] = {
    {OP_CODE_CHOOSE_ADAP_NUM, ChooseAdapterByNum},
    {OP_CODE_FW_FLASH, FakeFlash},
    {OP_CODE_FW_FLASH_ALL, FakeFlash},
    {OP_CODE_LIST_CONTROLLER, FakeNext},
    {OP_CODE_BIOS_FLASH_ALL, FakeNext},
    {0, nullptr},
};

TEST(FlashStateCheck, ControllerLeftNotOperationalIsReported) {
  const std::string kNotOperational = "\tController Number 0 is not operational\n";
  const std::string kDone = "\tFinished Processing Commands Successfully.\n\tExiting Tamsel.\n";
  struct Case {
    U32 flash;
    U32 next;
    U32 state;
    bool reported;
    U32 stateAfter;  // the IOC state table's entry once the next command ran
  };
  const Case cases[] = {
      {OP_CODE_FW_FLASH, OP_CODE_LIST_CONTROLLER, TESK2_IOC_STATE_OPERATIONAL, false,
       TESK2_IOC_STATE_OPERATIONAL},
      {OP_CODE_FW_FLASH, OP_CODE_LIST_CONTROLLER, TESK2_IOC_STATE_READY, false,
       TESK2_IOC_STATE_OPERATIONAL},
      {OP_CODE_FW_FLASH, OP_CODE_LIST_CONTROLLER, TESK2_IOC_STATE_FAULT | 0x0014, true,
       TESK2_IOC_STATE_FAULT | 0x0014},
      {OP_CODE_FW_FLASH, OP_CODE_LIST_CONTROLLER, TESK2_IOC_STATE_RESET, true,
       TESK2_IOC_STATE_RESET},
      {OP_CODE_FW_FLASH_ALL, OP_CODE_BIOS_FLASH_ALL, TESK2_IOC_STATE_OPERATIONAL, false,
       TESK2_IOC_STATE_OPERATIONAL},
      {OP_CODE_FW_FLASH_ALL, OP_CODE_BIOS_FLASH_ALL, TESK2_IOC_STATE_FAULT, true,
       TESK2_IOC_STATE_FAULT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flash << " state " << c.state);
    SetUpPlatform(DefaultAdapters());
    InitManager();
    gCalls.clear();
    gStateAfterFlash = c.state;
    ASSERT_EQ(CreateCommand(c.flash), ZANDRI_CRT_COMMAND_SUCCESS);
    ASSERT_EQ(CreateCommand(c.next), ZANDRI_CRT_COMMAND_SUCCESS);
    FunctionMap = kTable;
    BOOLEAN result = FALSE;
    std::string out = CaptureStdout([&] { result = ExecuteCommand(); });
    EXPECT_TRUE(result) << out;
    EXPECT_EQ(gCalls, (std::vector<U32>{OP_CODE_FW_FLASH, OP_CODE_LIST_CONTROLLER}))
        << "the next command runs";
    const std::string tail = (c.reported ? kNotOperational : std::string()) + kDone;
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    if (!c.reported) {
      EXPECT_EQ(out.find("not operational"), std::string::npos) << out;
    }
    EXPECT_EQ(GetIOCState(0x01000001), c.stateAfter);
    InitManager();
  }
}

}  // namespace
