// The IOC state table and the controller operations answered by this platform.
#include <gtest/gtest.h>

#include "pal/linux/linuxpal.h"
#include "pal/linux/linuxpal_ioc.h"

namespace {

constexpr U32 kFirst = 0x01000001;
constexpr U32 kSecond = 0x01000002;
// The tests that use this handle do not add it to the table first.
constexpr U32 kUnknown = 0x01000099;

// The table is shared by the whole process, so it is cleared before each test. Entries are added
// by index but looked up by controller handle.
class IocState : public ::testing::Test {
 protected:
  void SetUp() override { PalClearIocStateTable(); }
};

TEST_F(IocState, UnreportedHandlesReadAsFault) {
  EXPECT_EQ(GetIOCState(kFirst), static_cast<U32>(TESK2_IOC_STATE_FAULT));
  EXPECT_EQ(GetIOCState(0), static_cast<U32>(TESK2_IOC_STATE_FAULT));  // free entries hold none
  U16 status = 9;
  U32 logInfo = 0x1234;
  // Init for a handle without an entry fails, yet it still clears the status. The log info is left
  // as the caller set it.
  EXPECT_EQ(SendIOCInit(kUnknown, &status, &logInfo), FALSE);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(logInfo, 0x1234u);
  EXPECT_EQ(PalSetIocState(kUnknown, TESK2_IOC_STATE_READY), FALSE);
}

TEST_F(IocState, ReportedResetAndInitialised) {
  ASSERT_EQ(PalAddIocStateEntry(0, kFirst), TRUE);
  ASSERT_EQ(PalAddIocStateEntry(1, kSecond), TRUE);
  EXPECT_EQ(gFakeIocState[1][PAL_IOC_ENTRY_HANDLE], kSecond);
  // A new entry starts out operational, without an init call.
  EXPECT_EQ(GetIOCState(kFirst), static_cast<U32>(TESK2_IOC_STATE_OPERATIONAL));
  // A reset leaves the controller ready until IOC init runs for it.
  EXPECT_EQ(PalSetIocState(kSecond, TESK2_IOC_STATE_READY), TRUE);
  EXPECT_EQ(GetIOCState(kSecond), static_cast<U32>(TESK2_IOC_STATE_READY));
  // Only the entry holding the given handle changes; its neighbour keeps its state.
  EXPECT_EQ(GetIOCState(kFirst), static_cast<U32>(TESK2_IOC_STATE_OPERATIONAL));
  U16 status = 9;
  U32 logInfo = 0x55;
  EXPECT_EQ(SendIOCInit(kSecond, &status, &logInfo), TRUE);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(logInfo, 0x55u);
  EXPECT_EQ(GetIOCState(kSecond), static_cast<U32>(TESK2_IOC_STATE_OPERATIONAL));
}

TEST_F(IocState, FirstEntryHoldingTheHandleWins) {
  ASSERT_EQ(PalAddIocStateEntry(3, kFirst), TRUE);
  // The same handle may be entered twice. The search runs from the low index, so entry 3 is
  // changed and read while entry 7 stays operational.
  ASSERT_EQ(PalAddIocStateEntry(7, kFirst), TRUE);
  EXPECT_EQ(PalSetIocState(kFirst, TESK2_IOC_STATE_READY), TRUE);
  EXPECT_EQ(gFakeIocState[3][PAL_IOC_ENTRY_STATE], static_cast<U32>(TESK2_IOC_STATE_READY));
  EXPECT_EQ(gFakeIocState[7][PAL_IOC_ENTRY_STATE], static_cast<U32>(TESK2_IOC_STATE_OPERATIONAL));
  EXPECT_EQ(GetIOCState(kFirst), static_cast<U32>(TESK2_IOC_STATE_READY));
}

TEST_F(IocState, EntriesBeyondTheTableAreNeverWritten) {
  for (U32 i = 0; i < MAX_CONTROLLERS; ++i) {
    // Each entry gets a handle derived from its index, so the last loop would notice any entry
    // overwritten by the refused additions.
    ASSERT_EQ(PalAddIocStateEntry(i, 0x01000001 + i), TRUE);
  }
  EXPECT_EQ(GetIOCState(0x01000001 + MAX_CONTROLLERS - 1),
            static_cast<U32>(TESK2_IOC_STATE_OPERATIONAL));
  EXPECT_EQ(PalAddIocStateEntry(MAX_CONTROLLERS, 0x02000000), FALSE);
  // The largest index shows that the bound holds without wrapping around.
  EXPECT_EQ(PalAddIocStateEntry(0xFFFFFFFF, 0x02000000), FALSE);
  EXPECT_EQ(GetIOCState(0x02000000), static_cast<U32>(TESK2_IOC_STATE_FAULT));
  for (U32 i = 0; i < MAX_CONTROLLERS; ++i) {
    EXPECT_EQ(gFakeIocState[i][PAL_IOC_ENTRY_HANDLE], 0x01000001 + i);
  }
}

TEST(PlatformAnswers, NotSupportedOperationsAndFixedAnswers) {
  const U8 image[4] = {1, 2, 3, 4};
  U16 status = 0;
  U32 logInfo = 0xABCD;
  // TRUE means only that the call was answered; the refusal is in the status, which callers must
  // check as well. The status is zeroed before each call so that an earlier answer cannot pass for
  // a new one.
  EXPECT_EQ(SendPortEnable(kFirst, 0, &status, &logInfo), TRUE);
  EXPECT_EQ(status, TESK2_IOCSTATUS_INVALID_FUNCTION);
  status = 0;
  EXPECT_EQ(SendFirmwareHostBoot(kFirst, image, sizeof(image), &status, &logInfo), TRUE);
  EXPECT_EQ(status, TESK2_IOCSTATUS_INVALID_FUNCTION);
  status = 0;
  EXPECT_EQ(RunDiagNVRAMTest(kFirst, 0x0072, 0x8000, &status), TRUE);
  EXPECT_EQ(status, TESK2_IOCSTATUS_INVALID_FUNCTION);
  EXPECT_EQ(logInfo, 0xABCDu);  // none of them writes the log info
  EXPECT_EQ(ReconnectController(kFirst), TRUE);
  // A handle that was never reported gets TRUE as well.
  EXPECT_EQ(DisconnectController(kUnknown), TRUE);
  EXPECT_EQ(ResetBootDevSel(0), TRUE);
}

}  // namespace
