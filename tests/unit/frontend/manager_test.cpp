// Command lists, admission rules, execution order and the closing lines.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "manager/adapters.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_files.h"

namespace {

const std::string kSelected0 = "\tAdapter Selected is a Zandri SAS: Mosk(B1)      \n\n";
const std::string kSelected1 = "\tAdapter Selected is a Zandri SAS: Darro_2(C1)   \n\n";
const std::string kFinished = "\tFinished Processing Commands Successfully.\n\tExiting Tamsel.\n";
const std::string kUnable = "\tUnable to Process Commands.\n\tExiting Tamsel.\n";
const std::string kStopped = "\tDue to error remaining commands will not be executed.\n" + kUnable;

class Manager : public testing::Test {
 protected:
  void SetUp() override { SetUpPlatform(DefaultAdapters()); }
  void TearDown() override { InitManager(); }
};

TEST_F(Manager, AdmissionRulesPerClass) {
  InitManager();
  EXPECT_EQ(CreateCommand(OP_CODE_SILENT_OUTPUT), ZANDRI_CRT_COMMAND_SUCCESS);
  EXPECT_EQ(CreateCommand(OP_CODE_DEBUG_OUTPUT), ZANDRI_CRT_COMMAND_SUCCESS);
  EXPECT_EQ(CreateCommand(OP_CODE_SILENT_OUTPUT), ZANDRI_CRT_COMMAND_DUPLICATE);
  EXPECT_EQ(CreateCommand(OP_CODE_CHOOSE_ADAP_NUM), ZANDRI_CRT_COMMAND_SUCCESS);
  EXPECT_EQ(CreateCommand(OP_CODE_CHOOSE_ADAP_NUM), ZANDRI_CRT_COMMAND_ONE_ADAP);
  EXPECT_EQ(CreateCommand(OP_CODE_FW_FLASH), ZANDRI_CRT_COMMAND_SUCCESS);
  EXPECT_EQ(CreateCommand(OP_CODE_DOWNLOAD_COMPLETE_FLASH), ZANDRI_CRT_COMMAND_DUPLICATE);
  EXPECT_EQ(CreateCommand(OP_CODE_BIOS_FLASH), ZANDRI_CRT_COMMAND_SUCCESS);
  EXPECT_EQ(CreateCommand(OP_CODE_BIOS_FLASH), ZANDRI_CRT_COMMAND_SUCCESS);
  EXPECT_EQ(CreateCommand(OP_CODE_ERASE_FLASH), ZANDRI_CRT_COMMAND_SUCCESS);
  EXPECT_EQ(CreateCommand(OP_CODE_ERASE_FLASH), ZANDRI_CRT_COMMAND_DUPLICATE);
  EXPECT_EQ(CreateCommand(OP_CODE_SHOW_VPD), ZANDRI_CRT_COMMAND_SUCCESS);
  EXPECT_EQ(CreateCommand(OP_CODE_SHOW_VPD), ZANDRI_CRT_COMMAND_DUPLICATE);
  EXPECT_EQ(CreateCommand(OP_CODE_LIST_CONTROLLER), ZANDRI_CRT_COMMAND_SUCCESS);
  EXPECT_EQ(CreateCommand(OP_CODE_LIST_CONTROLLER), ZANDRI_CRT_COMMAND_DUPLICATE);
  EXPECT_EQ(CreateCommand(OP_CODE_TAMSEL_VER), ZANDRI_CRT_COMMAND_SUCCESS);
  EXPECT_EQ(CreateCommand(OP_CODE_TAMSEL_VER), ZANDRI_CRT_COMMAND_DUPLICATE);
  // Order of creation is kept: the two boot-image commands, then the erase.
  ASSERT_NE(quaternaryOps, nullptr);
  EXPECT_EQ(quaternaryOps->opcode, OP_CODE_BIOS_FLASH);
  ASSERT_NE(quaternaryOps->next, nullptr);
  EXPECT_EQ(quaternaryOps->next->opcode, OP_CODE_BIOS_FLASH);
  ASSERT_NE(quaternaryOps->next->next, nullptr);
  EXPECT_EQ(quaternaryOps->next->next->opcode, OP_CODE_ERASE_FLASH);
  EXPECT_FALSE(IsFlashAllMode());
}

TEST_F(Manager, NewCommandHasNoFiles) {
  InitManager();
  ASSERT_EQ(CreateCommand(OP_CODE_FW_FLASH), ZANDRI_CRT_COMMAND_SUCCESS);
  runContext.command = currentCommand;  // as a handler sees it
  U32 file = 0;
  EXPECT_FALSE(GetFileOne(&file));
  EXPECT_FALSE(GetFileTwo(&file));
  EXPECT_FALSE(GetFileThree(&file));
  EXPECT_EQ(GetFileSize(1), 2u);
  U8 buf[4];
  EXPECT_EQ(GetFileBuf(1, buf), 2);
}

TEST_F(Manager, FileSettersKeepHandleSizeAndContent) {
  InitManager();
  std::string path = WriteFile("content.bin", std::string("AB\0CD", 5));
  ASSERT_EQ(CreateCommand(OP_CODE_DOWNLOAD_COMPLETE_FLASH), ZANDRI_CRT_COMMAND_SUCCESS);
  ASSERT_TRUE(SetFileOne(path.c_str(), "rb"));
  ASSERT_TRUE(SetFileTwo(path.c_str(), "rb"));
  runContext.command = currentCommand;  // as a handler sees it
  U32 one = 0, two = 0;
  ASSERT_TRUE(GetFileOne(&one));
  ASSERT_TRUE(GetFileTwo(&two));
  EXPECT_NE(one, two);
  EXPECT_EQ(GetFileSize(one), 5u);
  U8 buf[5] = {};
  EXPECT_EQ(GetFileBuf(two, buf), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), std::string("AB\0CD", 5));
  FileClose(one);
  FileClose(two);
}

TEST_F(Manager, FlashAllDropsCommandsOfClassesTwoToSix) {
  std::string fw = WriteFile("fw.bin", "FW");
  InitManager();
  EXPECT_EQ(CreateCommand(OP_CODE_LIST_CONTROLLER), ZANDRI_CRT_COMMAND_SUCCESS);
  EXPECT_EQ(CreateCommand(OP_CODE_CHOOSE_ADAP_NUM), ZANDRI_CRT_COMMAND_SUCCESS);
  std::string out = CaptureStdout([] { CreateCommand(OP_CODE_FW_FLASH_ALL); });
  EXPECT_EQ(out, "\tIgnoring All other commands except for output flags\n");
  EXPECT_TRUE(IsFlashAllMode());
  EXPECT_EQ(CreateCommand(OP_CODE_ERASE_FLASH), ZANDRI_CRT_COMMAND_SUCCESS);
  EXPECT_EQ(CreateCommand(OP_CODE_SILENT_OUTPUT), ZANDRI_CRT_COMMAND_SUCCESS);
  EXPECT_EQ(CreateCommand(OP_CODE_TAMSEL_VER), ZANDRI_CRT_COMMAND_SUCCESS);
  out = CaptureStdout([] { CreateCommand(OP_CODE_RESET_ALL); });
  EXPECT_EQ(out, "");  // the ignore line is printed once
  EXPECT_EQ(binaryOps, nullptr);
  EXPECT_EQ(quaternaryOps, nullptr);
  EXPECT_EQ(lastOps, nullptr);
  EXPECT_NE(unaryOps, nullptr);
  EXPECT_NE(noAdapNecOps, nullptr);
  ASSERT_NE(flashAllOps, nullptr);
  EXPECT_NE(flashAllOps->next, nullptr);

  // Through the front end: the subsystem check (class 6) never runs, before or after.
  RunResult r = RunFrontEnd({"-o", "-testssid", "1000:3020", "-fwall", fw, "-c", "1"});
  const std::string head =
      "\tIgnoring All other commands except for output flags\n\tAdvanced Mode Set\n\n";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_EQ(r.out.find("SSVID"), std::string::npos) << r.out;
}

TEST_F(Manager, AdapterChoiceRunsBeforeListingWhateverTheOrder) {
  RunResult r = RunFrontEnd({"-o", "-testssid", "1000:3050", "-c", "1"});
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.out, "\tAdvanced Mode Set\n\n" + kSelected1 +
                       "\tCurrent adapter verified for SSVID:SSDID (1000:3050)\n\n" + kFinished);
}

TEST_F(Manager, AdapterZeroIsChosenImplicitlyBeforeAnAdapterCommand) {
  RunResult r = RunFrontEnd({"-o", "-testssid", "1000:3020"});
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.out, "\tAdvanced Mode Set\n\n" + kSelected0 +
                       "\tCurrent adapter verified for SSVID:SSDID (1000:3020)\n\n" + kFinished);
}

TEST_F(Manager, ResetWithoutAdvancedModeIsNotFound) {
  RunResult r = RunFrontEnd({"-reset"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, kSelected0 + "\tOperation not found: 03000028.\n" + kUnable);
}

TEST_F(Manager, AdvancedOnlyCommandIsNotFoundWithoutDashO) {
  RunResult r = RunFrontEnd({"-s", "-testssid", "1000:3020"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, kSelected0 + "\tOperation not found: 06000018.\n" + kUnable);
}

TEST_F(Manager, CommandNotFoundFailsTheRunEvenWhenLaterCommandsSucceed) {
  // "-reset" and "-testssid" are advanced commands: both are skipped, the listing after them
  // still runs and succeeds, and the run does not claim success for commands it never executed.
  RunResult r = RunFrontEnd({"-reset", "-testssid", "1000:3020", "-listall"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out.rfind(kSelected0 + "\tOperation not found: 03000028.\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\tOperation not found: 06000018.\nNum   Ctlr"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Due to error"), std::string::npos) << r.out;  // the listing succeeded
  EXPECT_EQ(r.out.substr(r.out.size() - kUnable.size()), kUnable) << r.out;
}

TEST_F(Manager, BothBootImageCommandsAreAccepted) {
  std::string a = WriteFile("a.rom", "A");
  std::string b = WriteFile("b.rom", "B");
  RunResult r = RunFrontEnd({"-b", a, "-b", b});
  // Both are filed (their order is checked above); what the flash prints is its own business.
  EXPECT_EQ(r.out.find("Couldn't Create Command"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(0, kSelected0.size()), kSelected0);
}

TEST_F(Manager, FailingChoiceStopsTheRunWithOnlyTheClosingLines) {
  RunResult r = RunFrontEnd({"-c", "2", "-s"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, kStopped);
}

TEST_F(Manager, AdapterNumberIsHexadecimal) {
  for (const char* text : {"1", "0x1", "01"}) {
    RunResult r = RunFrontEnd({"-c", text});
    EXPECT_TRUE(r.result) << text;
    EXPECT_EQ(r.out, kSelected1 + kFinished) << text;
  }
  RunResult r = RunFrontEnd({"-c", "0x10"});
  EXPECT_FALSE(r.result);
}

TEST_F(Manager, NoAdapterModeAcceptsOnlyTheLimitedSet) {
  RunResult r = RunFrontEnd({"-listall"}, "", false);
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out,
            "\tNo Zandri SAS adapters found! Limited Command Set Available!\n"
            "\tERROR: Command Not allowed without an adapter!\n"
            "\tERROR: Couldn't Create Command -listall\n\tExiting Program.\n");

  r = RunFrontEnd({}, "", false);
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.out, "\tNo Zandri SAS adapters found! Limited Command Set Available!\n" + kFinished);

  // A response file is not read in this mode.
  std::string resp = WriteFile("resp.txt", "-s\n");
  r = RunFrontEnd({"@" + resp}, "", false);
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out,
            "\tNo Zandri SAS adapters found! Limited Command Set Available!\n"
            "\tERROR:  Invalid command @" +
                resp + "\n\n\tExiting Program.\n");
}

TEST_F(Manager, FaultedAdapterReportsItsFaultCodeWhenACommandFails) {
  // The second adapter has no IOC state entry: it reads as fault, fault code 0.
  std::vector<TestAdapter> fleet = DefaultAdapters();
  fleet[1].inIocTable = false;
  SetUpPlatform(fleet);
  RunResult r = RunFrontEnd({"-s", "-c", "1"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, kSelected1 +
                       "\tERROR: Selected Adapter does not have valid firmware!\n"
                       "\tPlease run utility again and flash firmware.\n"
                       "\tFirmware fault occurred. Fault code: 00\n" +
                       kStopped);
}

}  // namespace
