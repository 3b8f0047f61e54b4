// The help display: rows shown per mode, their texts, paging.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "manager/help.h"
#include "manager/resmngr.h"

namespace {

// The usage text a syntax error shows: the text of the command's row, found wherever the row is
// in the table; nothing for a command without a row, for the end row's opcode and for an opcode
// no command has. A text index outside the texts gives an empty text, never a read past them.
TEST(HelpTable, UsageTextOfACommand) {
  const struct {
    U32 opcode;
    const char* text;
  } cases[] = {
      {OP_CODE_DISPLAY_HELP, "\t-h / -help / -?:   Display the help\n\n"},
      {OP_CODE_SAS_ADDR_METHOD,
       "\t-method:   Set SAS Address Programming Method.\n\t           Supported Values are "
       "'port'.Used in Conjunction with \n\t           sasadd/sasaddhi commands \n\n"},
      {OP_CODE_FORCE_MODE, ""},
      {OP_CODE_FW_FLASH_DOWNGRADE, ""},
      {OP_CODE_INVALID, ""},
      {0xFFFFFFFF, ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(GetHelpString(c.opcode), c.text) << std::hex << c.opcode;
  }
  for (U32 index : {U32{0}, END_OF_HELP, HELP_STRING_COUNT, U32{0xFFFFFFFF}}) {
    EXPECT_STREQ(HelpStringAt(index), "") << index;
  }
}

// Removes the pager's questions, whose place depends on what the pager counted before.
std::string WithoutPrompts(std::string out) {
  const std::string prompt = "\nPress ENTER To Continue. Q to quit... ";
  for (size_t at; (at = out.find(prompt)) != std::string::npos;)
    out.erase(at, prompt.size());
  return out;
}

TEST(HelpDisplay, BasicModeShowsTheBasicRowsOnly) {
  InitManager();
  SetStdin(std::string(40, '\n'));
  U16 status = 1;
  U32 logInfo = 1;
  BOOLEAN ok = FALSE;
  std::string out = CaptureStdout([&] { ok = DisplayHelp(0, &status, &logInfo); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(logInfo, 0u);
  std::string expected;
  for (U32 i = 0; i < HELP_DISPLAY_ROWS; i++) {
    if (!displayNodes[i].isAdvanced) expected += HelpStringAt(displayNodes[i].helpStringIndex);
  }
  EXPECT_EQ(WithoutPrompts(out), expected);
}

TEST(HelpDisplay, AdvancedModeShowsAllRowsWithoutAskingWhenNotATerminal) {
  InitManager();
  U16 status = 0;
  U32 logInfo = 0;
  std::string ignored = CaptureStdout([&] { SetAdvancedMode(0, &status, &logInfo); });
  EXPECT_EQ(ignored, "\tAdvanced Mode Set\n\n");
  ASSERT_TRUE(IsAdvancedMode());
  SetStdin(std::string(40, '\n'));
  std::string out = CaptureStdout([&] { DisplayHelp(0, &status, &logInfo); });
  std::string expected;
  for (U32 i = 0; i < HELP_DISPLAY_ROWS; i++) {
    expected += HelpStringAt(displayNodes[i].helpStringIndex);
  }
  EXPECT_EQ(WithoutPrompts(out), expected);

  // Standard output is not a terminal here: no question is asked, a Q in the input stays
  // unread and every row is shown (paging on a terminal is covered end to end).
  SetStdin("Q\n");
  BOOLEAN ok = FALSE;
  out = CaptureStdout([&] { ok = DisplayHelp(0, &status, &logInfo); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(std::getchar(), 'Q');
  InitManager();
}

}  // namespace
