// The help display: rows shown per mode, their texts, paging.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "manager/help.h"
#include "manager/resmngr.h"

namespace {

TEST(HelpTable, FortySixRowsAndTheEndRow) {
  U32 basic = 0, advanced = 0;
  for (U32 i = 0; i < HELP_DISPLAY_ROWS; i++) {
    const HELP_DISPLAY_NODE& row = displayNodes[i];
    EXPECT_NE(row.opcode, 0u);
    (row.isAdvanced ? advanced : basic)++;
    std::string text = HelpStringAt(row.helpStringIndex);
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text[0], '\t');
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
  }
  EXPECT_EQ(basic, 18u);
  EXPECT_EQ(advanced, 28u);
  EXPECT_EQ(displayNodes[HELP_DISPLAY_ROWS].opcode, 0u);
  EXPECT_EQ(displayNodes[HELP_DISPLAY_ROWS].helpStringIndex, END_OF_HELP);
  EXPECT_EQ(displayNodes[HELP_DISPLAY_ROWS].numLines, 0xFF);
  EXPECT_EQ(SHOW_HELP, 44u);
  EXPECT_STREQ(GetHelpString(OP_CODE_DISPLAY_HELP), "\t-h / -help / -?:   Display the help\n\n");
  EXPECT_STREQ(GetHelpString(OP_CODE_INVALID), "");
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
