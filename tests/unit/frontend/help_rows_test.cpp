// Every row of the help table against the published usage texts: opcode, text index, the
// line count the pager is given, the advanced flag and the exact text.
#include <gtest/gtest.h>

#include "manager/help.h"
#include "manager/resmngr.h"

namespace {

// What one entry of displayNodes must hold, together with the text its index must lead to. The
// fields are compared one by one, so a failure names the column that is off.
struct Row {
  U32 opcode;
  // The text's number as HelpStringAt takes it, not the row's position: the first row has 44 and
  // the second has 1. The rows here use 1 to 47 without 7, each once.
  U32 index;
  // Compared as a value of its own, never counted from the text. For "-e" it equals the lines
  // printed: the heading, the x line, eight choices and the closing blank line make 11. "-o" and
  // "-debug" both have one line and a blank, yet carry 2 and 1, so copy the number from the table
  // when a row changes.
  U8 lines;
  // Compared for equality with TRUE or FALSE, so another non-zero value in the table would fail.
  // It cannot be derived from the handler tables: "-noreset" is TRUE here, although the handler
  // test expects it in the basic table as well.
  BOOLEAN advanced;
  // The whole text, compared character by character: the leading tab, the column spacing, any
  // blanks before a line break and the two line breaks that end each entry. Adjacent literals are
  // joined by the compiler, so where a string is split in the source makes no difference, but a
  // space lost at a split does.
  const char* text;
};

// Same order as displayNodes, because the test pairs the two by position. The 18 rows with FALSE
// come first, then the 28 with TRUE. A row inserted or moved in only one of the tables makes the
// rows after it disagree as well, so in a long list of failures the first row reported is the one
// to look at.
const Row kRows[] = {
    {OP_CODE_DISPLAY_HELP, 44, 1, FALSE, "\t-h / -help / -?:   Display the help\n\n"},
    {OP_CODE_ADVANCED_OPS, 1, 2, FALSE, "\t-o:    Enables Advanced Mode\n\n"},
    {OP_CODE_CHOOSE_ADAP_NUM, 4, 3, FALSE,
     "\t-c x:    Choose adapter by index\n\t         x = index of the adapter to choose (in "
     "hexadecimal)\n\n"},
    {OP_CODE_CHOOSE_ADAP_PCI_INFO, 5, 4, FALSE,
     "\t-cpci x:    Choose adapter by PCI Address\n\t            x = string indicating PCI "
     "Address\n\t            Must be in format segment:bus:dev:func (segment optional)\n\n"},
    {OP_CODE_SILENT_OUTPUT, 8, 2, FALSE, "\t-s:    Set output to silent mode\n\n"},
    {OP_CODE_LOGGING_BUILD, 2, 3, FALSE,
     "\t-l x:    Log all output to file\n\t         x = the name of the log file\n\n"},
    {OP_CODE_FW_FLASH, 3, 3, FALSE,
     "\t-f x:    Flash firmware image\n\t         x = the firmware file to flash\n\n"},
    {OP_CODE_SET_SBR, 47, 3, FALSE,
     "\t-sbr:   If mismatch found between Current and NVDATA MFG Page 2,\n\t        then update "
     "Persistent MFG Page 2, which will also\n\t        update SBR.\n\n"},
    {OP_CODE_FW_FLASH_ALL, 9, 3, FALSE,
     "\t-fwall x:    Flash firmware image to all adapters\n\t             x = the firmware file to "
     "flash\n\n"},
    {OP_CODE_BIOS_FLASH, 10, 3, FALSE,
     "\t-b x:    Flash BIOS image\n\t         x = the BIOS image to flash\n\n"},
    {OP_CODE_BIOS_FLASH_ALL, 11, 3, FALSE,
     "\t-biosall x:    Flash BIOS image to all adapters\n\t               x = the bios image to "
     "flash\n\n"},
    {OP_CODE_LIST_ALL_CNTRLS, 20, 2, FALSE,
     "\t-listall:    List information on all Zandri SAS Controllers found\n\n"},
    {OP_CODE_LIST_CONTROLLER, 21, 2, FALSE,
     "\t-list:    List detailed information about the selected SAS controller\n\n"},
    {OP_CODE_DEBUG_OUTPUT, 43, 1, FALSE, "\t-debug:    Enable debug prints in the tool\n\n"},
    {OP_CODE_UPLOAD_FW, 24, 2, FALSE,
     "\t-ufirmware x:    Upload the current firmware to file x\n\n"},
    {OP_CODE_UPLOAD_BIOS, 26, 2, FALSE, "\t-ubios x:    Upload the bios area to file x\n\n"},
    {OP_CODE_TAMSEL_VER, 29, 2, FALSE, "\t-ver:    Display the version information for Tamsel\n\n"},
    {OP_CODE_LIST_ALL_BOARDS, 23, 2, FALSE,
     "\t-listallboards: Lists the board name and Serial number of all Zandri\n\t                "
     "SAS Controllers found \n\n"},
    {OP_CODE_UPLOAD_MPB, 25, 2, TRUE,
     "\t-umpb x:    Upload the current Mfg Parameter Block to file x\n\n"},
    {OP_CODE_LIST_SAS_ADDR, 22, 2, TRUE,
     "\t-listsasadd:    List the SAS address for the selected SAS controller\n\n"},
    {OP_CODE_CHECK_SSID, 6, 4, TRUE,
     "\t-testssid x:    Verify adapter by SSVID and SSDID\n\t                x = string indicating "
     "SSVID and SSDID\n\t                Must be in format SSVID:SSDID\n\n"},
    {OP_CODE_ERASE_FLASH, 19, 11, TRUE,
     "\t-e x:    Erase selected controller's flash region\n\t         x = Segment(s) of flash to "
     "erase\n\t         1 . . . Erase NVSRAM\n\t         2 . . . Erase Backup Firmware\n\t         "
     "3 . . . Erase Persistent Pages including Manufacturing Pages\n\t         4 . . . "
     "Manufacturing Parameter Block\n\t         5 . . . Boot Services\n\t         6 . . . Clean "
     "Flash (erase all except Manufacturing Parameter Block)\n\t         7 . . . Erase Complete "
     "Flash\n\t         8 . . . Erase Pellar Firmware\n\n"},
    {OP_CODE_VPD_PROG, 12, 3, TRUE,
     "\t-vpd x:    Program the selected controller with VPD\n\t           x = VPD file to "
     "parse\n\n"},
    {OP_CODE_SHOW_VPD, 13, 3, TRUE,
     "\t-showvpd:    Displays contents of the Vital Product Data for the\n\t             selected "
     "SAS controller\n\n"},
    {OP_CODE_ETH_PROG, 40, 3, TRUE,
     "\t-eth x:    Program the selected controller's Ethernet page \n\t           x = Ethernet "
     "file to parse\n\n"},
    {OP_CODE_SHOW_ETH, 41, 3, TRUE,
     "\t-showeth:    Displays contents of the Ethernet Page Data for the\n\t             selected "
     "SAS controller\n\n"},
    {OP_CODE_SAS_ADDR_PROG, 14, 3, TRUE,
     "\t-sasadd x:    Program the selected controller with a SAS Address\n\t              x = SAS "
     "Address to program\n\n"},
    {OP_CODE_DEVICE_NAME_PROG, 46, 3, TRUE,
     "\t-devicename:   Set the flag to program Device Name\n\t               This flag will be "
     "used in conjuction with\n\t               sasadd/sasaddhi command\n\n"},
    {OP_CODE_SCAN_FOR_CHAR, 15, 3, TRUE,
     "\t-scanchar x:    Define character to denote start of a valid SAS Address\n\t                "
     "x = the final character preceeding the SAS Address\n\n"},
    {OP_CODE_SAS_ADDR_HI_PROG, 16, 4, TRUE,
     "\t-sasaddhi x:    Program selected controller with partial SAS Address\n\t                x "
     "= First 7 bytes of the SAS Address to program\n\t                User will be prompted for "
     "remaining SAS Address\n\n"},
    {OP_CODE_ASSEM_PROG, 17, 3, TRUE,
     "\t-assem x:    Program the selected controller with an assembly value\n\t             x = "
     "Assembly value\n\n"},
    {OP_CODE_TRACER_PROG, 18, 5, TRUE,
     "\t-tracer x:    Program the selected controller with a board tracer\n\t              x = "
     "Tracer value\n\n"},
    {OP_CODE_UPLOAD_NVDATA, 27, 2, TRUE,
     "\t-unvdata x:    Upload the current nvdata to file x\n\n"},
    {OP_CODE_UPLOAD_FW_BACKUP, 28, 2, TRUE,
     "\t-ufwbackup x:    Upload the backup fw area to file x\n\n"},
    {OP_CODE_UPLOAD_FLASH, 30, 2, TRUE,
     "\t-uflash x:    Upload the entire flash contents to file x\n\n"},
    {OP_CODE_RESET, 31, 2, TRUE, "\t-reset:    Reset selected adapter\n\n"},
    {OP_CODE_RESET_ALL, 32, 2, TRUE, "\t-resetall:    Reset all adapters\n\n"},
    {OP_CODE_TEST_FIRMWARE, 33, 3, TRUE,
     "\t-testfw x:    Test firmware version\n\t              x = Firmware version to test in "
     "xx.xx.xx.xx format\n\n"},
    {OP_CODE_TEST_BIOS, 34, 3, TRUE,
     "\t-testbios x:    Test bios version\n\t                x = BIOS version to test in "
     "xx.xx.xx.xx format\n\n"},
    {OP_CODE_TEST_LINK_STATE, 35, 9, TRUE,
     "\t-testls x y:    Test link status of a specific PHY\n\t                x = PHY number to "
     "test\n\t                y = Link status value\n\t                Valid Link status values "
     "are:\n\t                0  -  Link Down\n\t                1  -  1.5 Gbps\n\t                "
     "2  -  3.0 Gbps\n\t                3  -  6.0 Gbps\n\n"},
    {OP_CODE_TEST_LINK_STATE_ALL, 36, 2, TRUE,
     "\t-testlsall:    List link state on all PHY's on selected controller\n\n"},
    {OP_CODE_TEST_PRODUCTID, 37, 3, TRUE,
     "\t-testprodid x:    Test selected controller's product id against input\n\t                  "
     "x = Product Id to test in 0x0000 format\n\n"},
    {OP_CODE_TEST_NVRAM, 38, 3, TRUE,
     "\t-testnvram size:    Test selected controller's NVRAM for given size\n\t                    "
     "size = NVRAM size to test\n\n"},
    {OP_CODE_DOWNLOAD_COMPLETE_FLASH, 39, 3, TRUE,
     "\t-dflash x y:    Download complete flash on selected controller\n\t                    x = "
     "Complete flash image file to be flashed\n\t                    y = Valid firmware file to be "
     "used to flash\n\n"},
    {OP_CODE_NO_RESET, 42, 1, TRUE, "\t-noreset:    Skip reset of the selected adapter\n\n"},
    {OP_CODE_SAS_ADDR_METHOD, 45, 3, TRUE,
     "\t-method:   Set SAS Address Programming Method.\n\t           Supported Values are "
     "'port'.Used in Conjunction with \n\t           sasadd/sasaddhi commands \n\n"},
};

// Checks each row in two steps: first the stored fields, then the text, reached both by index and
// by opcode. The checks are all EXPECT, so one wrong row does not hide the later ones.
TEST(HelpRows, EveryRowMatchesItsPublishedText) {
  // The loop indexes both arrays with one bound, so their sizes must agree before it runs. With
  // the 46 rows above, HELP_DISPLAY_ROWS has to be 46; adding a help row without adding one here
  // stops the build instead of leaving the new row unchecked.
  static_assert(sizeof(kRows) / sizeof(kRows[0]) == HELP_DISPLAY_ROWS);
  for (U32 i = 0; i < HELP_DISPLAY_ROWS; i++) {
    const HELP_DISPLAY_NODE& node = displayNodes[i];
    const Row& want = kRows[i];
    // Rows are numbered from 1 in the messages: "row 1" is OP_CODE_DISPLAY_HELP, at i = 0. If this
    // check fails, the two tables are probably out of step, and the other failures of the same row
    // follow from that.
    EXPECT_EQ(node.opcode, want.opcode) << "row " << i + 1;
    EXPECT_EQ(node.helpStringIndex, want.index) << "row " << i + 1;
    EXPECT_EQ(node.numLines, want.lines) << "row " << i + 1;
    EXPECT_EQ(node.isAdvanced, want.advanced) << "row " << i + 1;
    // Looks the text up through the table's own index, not the expected one, so it tests what the
    // stored number really leads to. A wrong index fails the index check above and, unless both
    // texts are equal, this one too.
    EXPECT_STREQ(HelpStringAt(node.helpStringIndex), want.text) << "row " << i + 1;
    // The second way to the text starts from the opcode alone. It can fail while the check before
    // it passes, for instance if the lookup by opcode settled on a different row, so both are
    // needed.
    EXPECT_STREQ(GetHelpString(want.opcode), want.text) << "row " << i + 1;
  }
}

}  // namespace
