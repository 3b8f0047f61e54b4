// The keyword table row by row (keyword, opcode, argument class) against the published table,
// and each execution class's admission rule for every keyword's command.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capture.h"
#include "intrfc/comline.h"
#include "manager/resmngr.h"

namespace {

struct KeywordRow {
  const char* keyword;
  U32 value;
  U32 argClass;
  U32 opcode;  // the manager's named constant for the same command
};

const KeywordRow kKeywords[] = {
    {"-o", 0x01000001, 0x00, OP_CODE_ADVANCED_OPS},
    {"-l", 0x01000002, 0x21, OP_CODE_LOGGING_BUILD},
    {"-f", 0x03000003, 0x91, OP_CODE_FW_FLASH},
    {"-sbr", 0x05000044, 0x00, OP_CODE_SET_SBR},
    {"-force", 0x01000040, 0x00, OP_CODE_FORCE_MODE},
    {"-b", 0x0400000A, 0x91, OP_CODE_BIOS_FLASH},
    {"-c", 0x02000005, 0x01, OP_CODE_CHOOSE_ADAP_NUM},
    {"-cpci", 0x02000006, 0x21, OP_CODE_CHOOSE_ADAP_PCI_INFO},
    {"-testssid", 0x06000018, 0x21, OP_CODE_CHECK_SSID},
    {"-s", 0x01000008, 0x00, OP_CODE_SILENT_OUTPUT},
    {"-debug", 0x01000021, 0x00, OP_CODE_DEBUG_OUTPUT},
    {"-fwall", 0x07000009, 0x91, OP_CODE_FW_FLASH_ALL},
    {"-biosall", 0x0700000B, 0x91, OP_CODE_BIOS_FLASH_ALL},
    {"-vpd", 0x0500000D, 0x11, OP_CODE_VPD_PROG},
    {"-showvpd", 0x0500000E, 0x00, OP_CODE_SHOW_VPD},
    {"-eth", 0x05000038, 0x11, OP_CODE_ETH_PROG},
    {"-showeth", 0x05000039, 0x00, OP_CODE_SHOW_ETH},
    {"-sasadd", 0x0500000F, 0x21, OP_CODE_SAS_ADDR_PROG},
    {"-devicename", 0x01000043, 0x00, OP_CODE_DEVICE_NAME_PROG},
    {"-scanchar", 0x05000010, 0x21, OP_CODE_SCAN_FOR_CHAR},
    {"-sasaddhi", 0x05000011, 0x21, OP_CODE_SAS_ADDR_HI_PROG},
    {"-assem", 0x05000012, 0x21, OP_CODE_ASSEM_PROG},
    {"-tracer", 0x05000013, 0x21, OP_CODE_TRACER_PROG},
    {"-e", 0x04000014, 0x81, OP_CODE_ERASE_FLASH},
    {"-?", 0x01000020, 0x00, OP_CODE_DISPLAY_HELP},
    {"-h", 0x01000020, 0x00, OP_CODE_DISPLAY_HELP},
    {"-help", 0x01000020, 0x00, OP_CODE_DISPLAY_HELP},
    {"-list", 0x06000016, 0x00, OP_CODE_LIST_CONTROLLER},
    {"-listall", 0x06000015, 0x00, OP_CODE_LIST_ALL_CNTRLS},
    {"-listsasadd", 0x06000017, 0x00, OP_CODE_LIST_SAS_ADDR},
    {"-ver", 0x08000019, 0x00, OP_CODE_TAMSEL_VER},
    {"-ufirmware", 0x05000022, 0xD1, OP_CODE_UPLOAD_FW},
    {"-umpb", 0x05000027, 0xD1, OP_CODE_UPLOAD_MPB},
    {"-ubios", 0x05000023, 0xD1, OP_CODE_UPLOAD_BIOS},
    {"-unvdata", 0x05000024, 0xD1, OP_CODE_UPLOAD_NVDATA},
    {"-ufwbackup", 0x05000025, 0xD1, OP_CODE_UPLOAD_FW_BACKUP},
    {"-uflash", 0x05000026, 0xD1, OP_CODE_UPLOAD_FLASH},
    {"-reset", 0x03000028, 0x00, OP_CODE_RESET},
    {"-resetall", 0x07000029, 0x00, OP_CODE_RESET_ALL},
    {"-testfw", 0x04000031, 0x21, OP_CODE_TEST_FIRMWARE},
    {"-testbios", 0x04000032, 0x21, OP_CODE_TEST_BIOS},
    {"-testls", 0x04000033, 0x02, OP_CODE_TEST_LINK_STATE},
    {"-testlsall", 0x04000034, 0x00, OP_CODE_TEST_LINK_STATE_ALL},
    {"-testprodid", 0x04000035, 0x01, OP_CODE_TEST_PRODUCTID},
    {"-testnvram", 0x04000036, 0x01, OP_CODE_TEST_NVRAM},
    {"-dflash", 0x03000037, 0x992, OP_CODE_DOWNLOAD_COMPLETE_FLASH},
    {"-method", 0x04000041, 0x21, OP_CODE_SAS_ADDR_METHOD},
    {"-noreset", 0x01000042, 0x00, OP_CODE_NO_RESET},
    {"-listallboards", 0x06000045, 0x00, OP_CODE_LIST_ALL_BOARDS},
    {"INVALID", 0x00000000, 0x00, OP_CODE_INVALID},
};

TEST(KeywordRows, EveryRowMatchesThePublishedTable) {
  static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == OP_CODE_STR_MAP_ROWS);
  for (U32 i = 0; i < OP_CODE_STR_MAP_ROWS; i++) {
    const KeywordRow& want = kKeywords[i];
    const STRING_OPCODE_MAP& row = OpCodeStrMap[i];
    SCOPED_TRACE(want.keyword);
    EXPECT_STREQ(row.opString, want.keyword);
    EXPECT_EQ(row.opcode, want.value);
    EXPECT_EQ(want.opcode, want.value);
    EXPECT_EQ(row.argClass, want.argClass);
    if (want.value != 0) {
      EXPECT_EQ(LookupOpcode(want.keyword), want.value);
      EXPECT_EQ(LookupArgClass(want.value), want.argClass);
    }
  }
}

class Admission : public testing::Test {
 protected:
  void SetUp() override { SetUpPlatform(DefaultAdapters()); }
  void TearDown() override { InitManager(); }
};

// A second command of the same keyword: refused as a duplicate in every class except the
// adapter choice (one choice only) and "-b" (any number of boot images).
TEST_F(Admission, SecondCommandOfTheSameKeyword) {
  for (const KeywordRow& k : kKeywords) {
    if (k.value == 0) continue;
    SCOPED_TRACE(k.keyword);
    InitManager();
    U8 first = 0xFF;
    U8 second = 0xFF;
    CaptureStdout([&] {
      first = CreateCommand(k.value);
      second = CreateCommand(k.value);
    });
    EXPECT_EQ(first, ZANDRI_CRT_COMMAND_SUCCESS);
    U8 expected = ZANDRI_CRT_COMMAND_DUPLICATE;
    if ((k.value >> 24) == 0x02) expected = ZANDRI_CRT_COMMAND_ONE_ADAP;
    if (k.value == OP_CODE_BIOS_FLASH) expected = ZANDRI_CRT_COMMAND_SUCCESS;
    EXPECT_EQ(second, expected);
  }
}

// Two different keywords of one class: only the adapter-choice and the firmware-transfer classes
// hold a single command; every other class takes both.
TEST_F(Admission, TwoDifferentKeywordsOfOneClass) {
  for (const KeywordRow& a : kKeywords) {
    for (const KeywordRow& b : kKeywords) {
      if (a.value == 0 || b.value == 0 || a.value == b.value) continue;
      U32 cls = a.value >> 24;
      if (cls != (b.value >> 24)) continue;
      SCOPED_TRACE(std::string(a.keyword) + " then " + b.keyword);
      InitManager();
      U8 second = 0xFF;
      CaptureStdout([&] {
        ASSERT_EQ(CreateCommand(a.value), ZANDRI_CRT_COMMAND_SUCCESS);
        second = CreateCommand(b.value);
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
  for (const KeywordRow& k : kKeywords) {
    if (k.value == 0) continue;
    SCOPED_TRACE(k.keyword);
    InitManager();
    SetNoAdap(TRUE);
    U8 result = 0xFF;
    std::string out = CaptureStdout([&] { result = CreateCommand(k.value); });
    bool allowed = k.value == OP_CODE_ADVANCED_OPS || k.value == OP_CODE_DISPLAY_HELP ||
                   k.value == OP_CODE_TAMSEL_VER;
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
