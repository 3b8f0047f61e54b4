// Each execution class's admission rule for every keyword's command.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "intrfc/comline.h"
#include "manager/resmngr.h"

namespace {

// The keywords of the table, without its end row.
std::vector<STRING_OPCODE_MAP> Keywords() {
  return std::vector<STRING_OPCODE_MAP>(OpCodeStrMap.begin(), OpCodeStrMap.end() - 1);
}

class Admission : public testing::Test {
 protected:
  void SetUp() override { SetUpPlatform(DefaultAdapters()); }
  void TearDown() override { InitManager(); }
};

// A second command of the same keyword: refused as a duplicate in every class except the
// adapter choice (one choice only) and "-b" (any number of boot images).
TEST_F(Admission, SecondCommandOfTheSameKeyword) {
  for (const STRING_OPCODE_MAP& k : Keywords()) {
    SCOPED_TRACE(k.opString);
    InitManager();
    U8 first = 0xFF;
    U8 second = 0xFF;
    CaptureStdout([&] {
      first = CreateCommand(k.opcode);
      second = CreateCommand(k.opcode);
    });
    EXPECT_EQ(first, ZANDRI_CRT_COMMAND_SUCCESS);
    U8 expected = ZANDRI_CRT_COMMAND_DUPLICATE;
    if ((k.opcode >> 24) == 0x02) expected = ZANDRI_CRT_COMMAND_ONE_ADAP;
    if (k.opcode == OP_CODE_BIOS_FLASH) expected = ZANDRI_CRT_COMMAND_SUCCESS;
    EXPECT_EQ(second, expected);
  }
}

// Two different keywords of one class: only the adapter-choice and the firmware-transfer classes
// hold a single command; every other class takes both.
TEST_F(Admission, TwoDifferentKeywordsOfOneClass) {
  for (const STRING_OPCODE_MAP& a : Keywords()) {
    for (const STRING_OPCODE_MAP& b : Keywords()) {
      if (a.opcode == b.opcode) continue;
      U32 cls = a.opcode >> 24;
      if (cls != (b.opcode >> 24)) continue;
      SCOPED_TRACE(std::string(a.opString) + " then " + b.opString);
      InitManager();
      U8 second = 0xFF;
      CaptureStdout([&] {
        ASSERT_EQ(CreateCommand(a.opcode), ZANDRI_CRT_COMMAND_SUCCESS);
        second = CreateCommand(b.opcode);
      });
      U8 expected = ZANDRI_CRT_COMMAND_SUCCESS;
      if (cls == 0x02) expected = ZANDRI_CRT_COMMAND_ONE_ADAP;
      if (cls == 0x03) expected = ZANDRI_CRT_COMMAND_DUPLICATE;
      EXPECT_EQ(second, expected);
    }
  }
}

// Without an adapter only "-o", the help keywords and "-ver" are taken.
TEST_F(Admission, NoAdapterModeTakesTheLimitedSetOnly) {
  for (const STRING_OPCODE_MAP& k : Keywords()) {
    SCOPED_TRACE(k.opString);
    InitManager();
    SetNoAdap(TRUE);
    U8 result = 0xFF;
    std::string out = CaptureStdout([&] { result = CreateCommand(k.opcode); });
    bool allowed = k.opcode == OP_CODE_ADVANCED_OPS || k.opcode == OP_CODE_DISPLAY_HELP ||
                   k.opcode == OP_CODE_TAMSEL_VER;
    if (allowed) {
      EXPECT_EQ(result, ZANDRI_CRT_COMMAND_SUCCESS);
      EXPECT_EQ(out, "");
      EXPECT_NE(noAdapNecOps, nullptr);
    } else {
      EXPECT_EQ(result, ZANDRI_CRT_COMMAND_FAILURE);
      EXPECT_EQ(out, "\tERROR: Command Not allowed without an adapter!\n");
    }
    SetNoAdap(FALSE);
  }
  InitManager();
}

}  // namespace
