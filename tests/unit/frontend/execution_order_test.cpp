// Execution's report of controller exceptions: a command that succeeds with a non-zero IOC
// status is reported and the run goes on; one that fails with a non-zero status gets the
// exception line before the closing lines. No command of this build ends that way against a
// controller, so the handlers here stand in for them through a table of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "manager/resmngr.h"

namespace {

std::vector<U32> gCalls;

BOOLEAN SucceedsWithStatus4(U32, U16* status, U32* logInfo) {
  gCalls.push_back(OP_CODE_SILENT_OUTPUT);
  *status = 0x0004;
  *logInfo = 0x31120101;
  return TRUE;
}

BOOLEAN SucceedsWithStatus4NoLogInfo(U32, U16* status, U32* logInfo) {
  gCalls.push_back(OP_CODE_DEVICE_NAME_PROG);
  *status = 0x0004;
  *logInfo = 0;
  return TRUE;
}

BOOLEAN FailsWithStatus22(U32, U16* status, U32* logInfo) {
  gCalls.push_back(OP_CODE_DEBUG_OUTPUT);
  *status = 0x0022;
  *logInfo = 0;
  return FALSE;
}

BOOLEAN FailsWithoutStatus(U32, U16* status, U32* logInfo) {
  gCalls.push_back(OP_CODE_FORCE_MODE);
  *status = 0;
  *logInfo = 0;
  return FALSE;
}

BOOLEAN Succeeds(U32, U16* status, U32* logInfo) {
  gCalls.push_back(OP_CODE_NO_RESET);
  *status = 0;
  *logInfo = 0;
  return TRUE;
}

const OP_FUNCTION_MAP kTable[] = {
    {OP_CODE_SILENT_OUTPUT, SucceedsWithStatus4},
    {OP_CODE_DEVICE_NAME_PROG, SucceedsWithStatus4NoLogInfo},
    {OP_CODE_DEBUG_OUTPUT, FailsWithStatus22},
    {OP_CODE_FORCE_MODE, FailsWithoutStatus},
    {OP_CODE_NO_RESET, Succeeds},
    {0, nullptr},
};

class Execution : public testing::Test {
 protected:
  void SetUp() override {
    SetUpPlatform(DefaultAdapters());
    InitManager();
    gCalls.clear();
  }
  void TearDown() override { InitManager(); }

  // Files the unary commands in this order and runs them with the test's table.
  std::string Run(const std::vector<U32>& opcodes, BOOLEAN* result) {
    for (U32 op : opcodes)
      EXPECT_EQ(CreateCommand(op), ZANDRI_CRT_COMMAND_SUCCESS);
    FunctionMap = kTable;
    return CaptureStdout([&] { *result = ExecuteCommand(); });
  }
};

const std::string kUnable = "\tUnable to Process Commands.\n\tExiting Tamsel.\n";

TEST_F(Execution, SuccessWithAnIocStatusIsReportedAndTheRunGoesOn) {
  BOOLEAN result = FALSE;
  std::string out =
      Run({OP_CODE_SILENT_OUTPUT, OP_CODE_DEVICE_NAME_PROG, OP_CODE_NO_RESET}, &result);
  EXPECT_TRUE(result);
  EXPECT_EQ(out,
            "\tDue to Exception Command not Executed. IOCStatus=0x4, IOCLogInfo=0x31120101\n"
            "\tDue to Exception Command not Executed. IOCStatus=0x4, IOCLogInfo=0x0\n"
            "\tFinished Processing Commands Successfully.\n\tExiting Tamsel.\n");
  EXPECT_EQ(gCalls,
            (std::vector<U32>{OP_CODE_SILENT_OUTPUT, OP_CODE_DEVICE_NAME_PROG, OP_CODE_NO_RESET}));
}

TEST_F(Execution, FailureWithAnIocStatusGetsTheExceptionLineAndStopsTheRun) {
  BOOLEAN result = TRUE;
  std::string out = Run({OP_CODE_DEBUG_OUTPUT, OP_CODE_NO_RESET}, &result);
  EXPECT_FALSE(result);
  EXPECT_EQ(out,
            "\tFirmware Returned Exception. IOCStatus=0x22, IOCLogInfo=0x0\n"
            "\tDue to error remaining commands will not be executed.\n" +
                kUnable);
  EXPECT_EQ(gCalls, (std::vector<U32>{OP_CODE_DEBUG_OUTPUT}));  // the next command never ran
}

TEST_F(Execution, FailureWithoutStatusGetsOnlyTheClosingLines) {
  BOOLEAN result = TRUE;
  std::string out = Run({OP_CODE_NO_RESET, OP_CODE_FORCE_MODE, OP_CODE_SILENT_OUTPUT}, &result);
  EXPECT_FALSE(result);
  EXPECT_EQ(out, "\tDue to error remaining commands will not be executed.\n" + kUnable);
  EXPECT_EQ(gCalls, (std::vector<U32>{OP_CODE_NO_RESET, OP_CODE_FORCE_MODE}));
}

}  // namespace
