// The keyword loop: look-up, creation results, argument parsing and its error paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capture.h"
#include "intrfc/comline.h"
#include "intrfc/userintf.h"
#include "manager/help.h"
#include "manager/memtrack.h"
#include "manager/resmngr.h"

namespace {

const std::string kSelected0 = "\tAdapter Selected is a Zandri SAS: Mosk(B1)      \n\n";
const std::string kSelected1 = "\tAdapter Selected is a Zandri SAS: Darro_2(C1)   \n\n";
const std::string kFinished = "\tFinished Processing Commands Successfully.\n\tExiting Tamsel.\n";
const std::string kUnable = "\tUnable to Process Commands.\n\tExiting Tamsel.\n";
const std::string kStopped = "\tDue to error remaining commands will not be executed.\n" + kUnable;

class FrontEnd : public testing::Test {
 protected:
  void SetUp() override { SetUpPlatform(DefaultAdapters()); }
};

TEST(KeywordTable, EveryKeywordFindsItsOwnRowAndOnlyExactTextMatches) {
  ASSERT_STREQ(OpCodeStrMap[OP_CODE_STR_MAP_ROWS - 1].opString, "INVALID");
  for (U32 i = 0; i + 1 < OP_CODE_STR_MAP_ROWS; i++) {
    const STRING_OPCODE_MAP& row = OpCodeStrMap[i];
    EXPECT_EQ(LookupOpcode(row.opString), row.opcode) << row.opString;
    // The class of the opcode's first row is the class used for its arguments: every keyword's
    // own (the compiler checks that the keywords of one command share it).
    EXPECT_EQ(LookupArgClass(row.opcode), row.argClass) << row.opString;
  }
  EXPECT_EQ(LookupOpcode("INVALID"), 0u);
  EXPECT_EQ(LookupOpcode("-LIST"), 0u);
  EXPECT_EQ(LookupOpcode("-list "), 0u);
  EXPECT_EQ(LookupOpcode(""), 0u);
  EXPECT_EQ(LookupOpcode("-list#all"), 0u);
  EXPECT_EQ(LookupOpcode("-h"), OP_CODE_DISPLAY_HELP);
  EXPECT_EQ(LookupOpcode("-?"), OP_CODE_DISPLAY_HELP);
  EXPECT_EQ(LookupArgClass(OP_CODE_DOWNLOAD_COMPLETE_FLASH), PARAM_TWO_FILE_R_B);
  EXPECT_EQ(LookupArgClass(OP_CODE_ERASE_FLASH), PARAM_ONE_INT_DEC);
}

TEST_F(FrontEnd, NoArgumentDoesNothing) {
  RunResult r = RunFrontEnd({});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, "");
}

TEST_F(FrontEnd, SingleWordBeginningWithDashOIsIgnored) {
  for (const char* word : {"-o", "-ohno"}) {
    RunResult r = RunFrontEnd({word});
    EXPECT_FALSE(r.result) << word;
    EXPECT_EQ(r.out, "") << word;
  }
}

TEST_F(FrontEnd, PlatformNotStartedParsesNothing) {
  std::vector<std::string> words = {"tamsel", "-s"};
  CHAR* argv[] = {words[0].data(), words[1].data(), nullptr};
  BOOLEAN result = TRUE;
  std::string out = CaptureStdout([&] { result = UserInterfaceEntry(2, argv, FALSE, TRUE); });
  EXPECT_FALSE(result);
  EXPECT_EQ(out, "\tERROR: Failed to initialize PAL.  Exiting Program.\n");
}

TEST_F(FrontEnd, InvalidAndCapitalisedKeywordsAreRefused) {
  RunResult r = RunFrontEnd({"-s", "-LIST"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, "\tERROR:  Invalid command -LIST\n\n\tExiting Program.\n");
}

TEST_F(FrontEnd, PercentSignsInAWordArePrintedLiterally) {
  RunResult r = RunFrontEnd({"-s", "%s%n%x"});
  EXPECT_EQ(r.out, "\tERROR:  Invalid command %s%n%x\n\n\tExiting Program.\n");
}

TEST_F(FrontEnd, FlashAsLastWordIsASyntaxErrorWithItsUsage) {
  RunResult r = RunFrontEnd({"-s", "-f"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, std::string("\tERROR: Insufficient arguments specified\n") +
                       "\tSyntax Error see Command Usage below:\n\n" +
                       GetHelpString(OP_CODE_FW_FLASH) + "\n\tExiting Program.\n");
}

TEST_F(FrontEnd, CpciSyntaxErrorPrintsTheFourLineUsage) {
  RunResult r = RunFrontEnd({"-s", "-cpci"});
  EXPECT_NE(r.out.find("\t-cpci x:    Choose adapter by PCI Address\n\t            x = string "
                       "indicating PCI Address\n\t            Must be in format "
                       "segment:bus:dev:func (segment optional)\n\n\n\tExiting Program.\n"),
            std::string::npos)
      << r.out;
}

TEST_F(FrontEnd, ForceHasNoUsageText) {
  EXPECT_STREQ(GetHelpString(OP_CODE_FORCE_MODE), "");
}

TEST_F(FrontEnd, BadIntegerIsRefusedWithBothMessages) {
  RunResult r = RunFrontEnd({"-c", "zz"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, std::string("\tERROR: String zz is not a valid number\n") +
                       "\tERROR: Input string is not a valid integer: zz\n" +
                       "\tSyntax Error see Command Usage below:\n\n" +
                       GetHelpString(OP_CODE_CHOOSE_ADAP_NUM) + "\n\tExiting Program.\n");
}

TEST_F(FrontEnd, HexadecimalNumberArgumentsAreStoredAsTheNumberTyped) {
  struct Case {
    const char* text;
    U32 high;
    U32 low;
  } cases[] = {
      {"", 0, 0},
      {"0x", 0, 0},
      {"1F", 0, 0x1F},
      {"0x1F", 0, 0x1F},
      {"12345678", 0, 0x12345678},
      {"0x00000003", 0, 3},                    // "0x" and eight digits
      {"0x0000003", 0, 3},                     // "0x" and seven digits
      {"000000003", 0, 3},                     // nine digits
      {"123456789", 0x1, 0x23456789},          // nine digits: 0x123456789
      {"0x123456789ABC", 0x1234, 0x56789ABC},  // prefix and twelve digits
      {"0123456789ABCDEF", 0x01234567, 0x89ABCDEF},
      {"FFFFFFFFFFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    InitManager();
    ASSERT_EQ(CreateCommand(OP_CODE_TEST_LINK_STATE), ZANDRI_CRT_COMMAND_SUCCESS);
    std::string out;
    BOOLEAN one = FALSE;
    BOOLEAN two = FALSE;
    out = CaptureStdout([&] {
      one = SetIntOne(c.text, BASE_HEX);
      two = SetIntTwo(c.text, BASE_HEX);
    });
    EXPECT_TRUE(one) << c.text;
    EXPECT_TRUE(two) << c.text;
    EXPECT_EQ(out, "") << c.text;
    runContext.command = currentCommand;  // as the handler sees it
    U32 high = 0xDEAD, low = 0xDEAD;
    GetIntOneHigh(&high);
    GetIntOneLow(&low);
    EXPECT_EQ(high, c.high) << c.text;
    EXPECT_EQ(low, c.low) << c.text;
    GetIntTwoHigh(&high);
    GetIntTwoLow(&low);
    EXPECT_EQ(high, c.high) << c.text;
    EXPECT_EQ(low, c.low) << c.text;
  }
  InitManager();
  CleanMemory();
}

TEST_F(FrontEnd, AnArgumentIsTakenWhateverItLooksLike) {
  // "-l" after "-f" is the firmware file name: it does not exist.
  RunResult r = RunFrontEnd({"-f", "-l"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out.substr(0, 38), "\tERROR: Could not open file: -l:\n\tSynt");
}

TEST_F(FrontEnd, DuplicateAndSecondAdapterChoiceAreRefused) {
  std::string fw = WriteFile("fw.bin", "FW");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-h", "-help"},
       "\tERROR: Couldn't Create Command -help:\n\tDuplicate commands are not allowed.\n"},
      {{"-c", "0", "-cpci", "3:0:0"},
       "\tERROR: Couldn't Create Command -cpci:\n\tOnly one adapter choice allowed.\n"},
      {{"-f", fw, "-reset"},
       "\tERROR: Couldn't Create Command -reset:\n\tDuplicate commands are not allowed.\n"},
      {{"-s", "-list", "-list"},
       "\tERROR: Couldn't Create Command -list:\n\tDuplicate commands are not allowed.\n"},
  };
  for (const Case& c : cases) {
    RunResult r = RunFrontEnd(c.args);
    EXPECT_FALSE(r.result) << c.args[0];
    EXPECT_EQ(r.out, c.out + "\tExiting Program.\n") << c.args[0];
  }
}

TEST_F(FrontEnd, OverlongArgumentIsRefusedBeforeItIsCopied) {
  std::string longWord(MAX_ARG_LENGTH, 'a');
  RunResult r = RunFrontEnd({"-s", longWord});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, "\tERROR: Argument too long (at most 509 characters): " + std::string(40, 'a') +
                       "...\n\tExiting Program.\n");

  r = RunFrontEnd({"-cpci", longWord});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, "\tERROR: Argument too long (at most 509 characters): " + std::string(40, 'a') +
                       "...\n\tExiting Program.\n");

  // The longest accepted argument fits; as a keyword it is simply invalid.
  std::string fits(MAX_ARG_LENGTH - 1, 'b');
  r = RunFrontEnd({"-s", fits});
  EXPECT_EQ(r.out.substr(0, 26), "\tERROR:  Invalid command b");
}

TEST_F(FrontEnd, LongStringArgumentIsCutTo49Characters) {
  InitManager();
  ASSERT_EQ(CreateCommand(OP_CODE_CHOOSE_ADAP_PCI_INFO), ZANDRI_CRT_COMMAND_SUCCESS);
  std::string text(60, 'x');
  ASSERT_TRUE(SetString(text.c_str()));
  runContext.command = currentCommand;  // as the handler sees it
  CHAR* stored = nullptr;
  ASSERT_TRUE(GetString(&stored));
  EXPECT_EQ(std::string(stored), std::string(49, 'x'));
  InitManager();
}

TEST_F(FrontEnd, SilentAndDebugTheLaterOneDecides) {
  const std::string chipStatus = "\tChip status 20000000:\n\n";
  RunResult r = RunFrontEnd({"-s", "-debug", "-c", "0"});
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.out, kSelected0 + chipStatus + kFinished);

  r = RunFrontEnd({"-debug", "-s", "-c", "0"});
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.out, kSelected0 + kFinished);

  r = RunFrontEnd({"-s", "-c", "0"});
  EXPECT_EQ(r.out, kSelected0 + kFinished);
}

TEST_F(FrontEnd, LogFileStartsWithTheVectorAndHoldsWhatFollows) {
  std::string log = ShortPath("run.log");
  WriteFileAt(log, "old content that must go\n");
  RunResult r = RunFrontEnd({"-s", "-l", log, "-c", "1"});
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.out, kSelected1 + kFinished);
  EXPECT_EQ(ReadFile(log), "tamsel -s -l " + log + " -c 1 \n" + kSelected1 + kFinished);
}

TEST_F(FrontEnd, StringArgumentLongerThanItsFieldIsRefused) {
  std::string name = "/tmp/" + std::string(45, 'n');  // 50 characters
  RunResult r = RunFrontEnd({"-l", name, "-c", "0"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, "\tERROR: Argument too long (at most 49 characters): " + name +
                       "\n\tSyntax Error see Command Usage below:\n\n" +
                       GetHelpString(OP_CODE_LOGGING_BUILD) + "\n\tExiting Program.\n");
}

TEST_F(FrontEnd, LogFileThatCannotBeCreatedFailsTheRun) {
  RunResult r = RunFrontEnd({"-l", "/nonexistent-dir/x.log", "-c", "0"});
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.out, kStopped);
}

}  // namespace
