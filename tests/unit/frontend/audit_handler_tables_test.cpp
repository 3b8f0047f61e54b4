// The two handler tables: which commands the basic table holds and which only the advanced one
// ("-o" switches to it), for every command that has a handler, and the commands of the front
// end, selection and listing that must have one.
#include <gtest/gtest.h>

#include <string>

#include "manager/resmngr.h"

namespace {

// One command's expected place in the two tables. The keyword only labels failure messages, since
// the tests look rows up by opcode.
struct HandlerRow {
  U32 opcode;
  bool basic;  // also in the basic table; every command except "-o" is in the advanced one
  const char* keyword;
};

// The expected side of the first two tests. A command added to either handler table needs exactly
// one row here, or EveryRowNamesAKnownCommandOnce fails for it.
const HandlerRow kHandlers[] = {
    {OP_CODE_ADVANCED_OPS, true, "-o"},
    {OP_CODE_LOGGING_BUILD, true, "-l"},
    {OP_CODE_SILENT_OUTPUT, true, "-s"},
    {OP_CODE_DISPLAY_HELP, true, "-?"},
    {OP_CODE_DEBUG_OUTPUT, true, "-debug"},
    {OP_CODE_FORCE_MODE, true, "-force"},
    {OP_CODE_NO_RESET, true, "-noreset"},
    {OP_CODE_DEVICE_NAME_PROG, false, "-devicename"},
    {OP_CODE_CHOOSE_ADAP_NUM, true, "-c"},
    {OP_CODE_CHOOSE_ADAP_PCI_INFO, true, "-cpci"},
    {OP_CODE_FW_FLASH, true, "-f"},
    {OP_CODE_RESET, false, "-reset"},
    {OP_CODE_DOWNLOAD_COMPLETE_FLASH, false, "-dflash"},
    {OP_CODE_BIOS_FLASH, true, "-b"},
    {OP_CODE_ERASE_FLASH, false, "-e"},
    {OP_CODE_TEST_FIRMWARE, false, "-testfw"},
    {OP_CODE_TEST_BIOS, false, "-testbios"},
    {OP_CODE_TEST_LINK_STATE, false, "-testls"},
    {OP_CODE_TEST_LINK_STATE_ALL, false, "-testlsall"},
    {OP_CODE_TEST_PRODUCTID, false, "-testprodid"},
    {OP_CODE_TEST_NVRAM, false, "-testnvram"},
    {OP_CODE_SAS_ADDR_METHOD, false, "-method"},
    {OP_CODE_VPD_PROG, false, "-vpd"},
    {OP_CODE_SHOW_VPD, false, "-showvpd"},
    {OP_CODE_SAS_ADDR_PROG, false, "-sasadd"},
    {OP_CODE_SCAN_FOR_CHAR, false, "-scanchar"},
    {OP_CODE_SAS_ADDR_HI_PROG, false, "-sasaddhi"},
    {OP_CODE_ASSEM_PROG, false, "-assem"},
    {OP_CODE_TRACER_PROG, false, "-tracer"},
    {OP_CODE_UPLOAD_FW, true, "-ufirmware"},
    {OP_CODE_UPLOAD_BIOS, true, "-ubios"},
    {OP_CODE_UPLOAD_NVDATA, false, "-unvdata"},
    {OP_CODE_UPLOAD_FW_BACKUP, false, "-ufwbackup"},
    {OP_CODE_UPLOAD_FLASH, false, "-uflash"},
    {OP_CODE_UPLOAD_MPB, false, "-umpb"},
    {OP_CODE_ETH_PROG, false, "-eth"},
    {OP_CODE_SHOW_ETH, false, "-showeth"},
    {OP_CODE_SET_SBR, true, "-sbr"},
    {OP_CODE_LIST_ALL_CNTRLS, true, "-listall"},
    {OP_CODE_LIST_CONTROLLER, true, "-list"},
    {OP_CODE_LIST_SAS_ADDR, false, "-listsasadd"},
    {OP_CODE_CHECK_SSID, false, "-testssid"},
    {OP_CODE_LIST_ALL_BOARDS, true, "-listallboards"},
    {OP_CODE_FW_FLASH_ALL, true, "-fwall"},
    {OP_CODE_BIOS_FLASH_ALL, true, "-biosall"},
    {OP_CODE_RESET_ALL, false, "-resetall"},
    {OP_CODE_TAMSEL_VER, true, "-ver"},
};

// Walks the rows up to the one with opcode 0, so a table without that end row would be read past
// its end. The first row with the opcode decides, and one with a null handler counts as absent.
bool InTable(const OP_FUNCTION_MAP* table, U32 opcode) {
  for (const OP_FUNCTION_MAP* row = table; row->opcode != 0; row++) {
    if (row->opcode == opcode) return row->teskFunctionCall != nullptr;
  }
  return false;
}

TEST(HandlerTables, BasicAndAdvancedMembership) {
  for (const HandlerRow& h : kHandlers) {
    // Both lookups are made before judging. "-reset" should give false then true, "-l" true and
    // true, and "-o" true then false.
    bool basic = InTable(opMapping, h.opcode);
    bool advanced = InTable(opAdvancedMapping, h.opcode);
    // Being in neither table is tolerated here; the last test insists on a handler for the
    // commands it lists.
    if (!basic && !advanced) continue;  // its handler has not been written yet
    SCOPED_TRACE(h.keyword);
    EXPECT_EQ(basic, h.basic);
    // "-o" is the one exception: it must be missing from the advanced table.
    EXPECT_EQ(advanced, h.opcode != OP_CODE_ADVANCED_OPS);
  }
}

TEST(HandlerTables, EveryRowNamesAKnownCommandOnce) {
  for (const OP_FUNCTION_MAP* table : {opMapping, opAdvancedMapping}) {
    for (const OP_FUNCTION_MAP* row = table; row->opcode != 0; row++) {
      // Counts the matches in kHandlers: 0 means the table holds an opcode unknown to this test, 2
      // means kHandlers lists it twice.
      int seen = 0;
      for (const HandlerRow& h : kHandlers)
        seen += h.opcode == row->opcode;
      EXPECT_EQ(seen, 1) << std::hex << row->opcode;
      // The inner walk also meets the row itself, so a unique opcode counts 1. A repeat would
      // count 2, and InTable would never reach the second row.
      int rows = 0;
      for (const OP_FUNCTION_MAP* other = table; other->opcode != 0; other++) {
        rows += other->opcode == row->opcode;
      }
      EXPECT_EQ(rows, 1) << std::hex << row->opcode;
    }
  }
}

TEST(HandlerTables, OutputSelectionAndListingCommandsHaveHandlers) {
  for (U32 opcode :
       {OP_CODE_ADVANCED_OPS, OP_CODE_LOGGING_BUILD, OP_CODE_SILENT_OUTPUT, OP_CODE_DISPLAY_HELP,
        OP_CODE_DEBUG_OUTPUT, OP_CODE_CHOOSE_ADAP_NUM, OP_CODE_CHOOSE_ADAP_PCI_INFO,
        OP_CODE_CHECK_SSID, OP_CODE_LIST_ALL_CNTRLS, OP_CODE_LIST_CONTROLLER, OP_CODE_LIST_SAS_ADDR,
        OP_CODE_LIST_ALL_BOARDS, OP_CODE_TAMSEL_VER}) {
    // Either table will do, because OP_CODE_CHECK_SSID and OP_CODE_LIST_SAS_ADDR are expected only
    // in the advanced one and OP_CODE_ADVANCED_OPS only in the basic one.
    EXPECT_TRUE(InTable(opMapping, opcode) || InTable(opAdvancedMapping, opcode))
        << std::hex << opcode;
  }
}

}  // namespace
