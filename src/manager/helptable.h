// The usage texts of the commands and the table that orders them for the help display.
#pragma once

#include "common/basetypes.h"
#include "manager/resmngr.h"

// Holds the usage texts and the table that joins a command to its text, its line count for the
// pager and the mode that shows it. An index constant selects a text in helpStrings, and a row of
// displayNodes ties that index to an opcode. DisplayHelp walks the rows in table order,
// GetHelpString searches them by opcode, and both stop at the row whose index is END_OF_HELP. That
// value, 255, lies beyond the 48 texts, so it cannot be mistaken for a real index.
constexpr U32 END_OF_HELP = 0xFF;
// Counts the rows without the end row, so displayNodes has 47 elements and the end row sits at
// index 46. Raising this without adding a row leaves a zeroed last element, and
// EndRowClosesTheTable in help.cpp then stops the build.
constexpr U32 HELP_DISPLAY_ROWS = 46;
// Two of the 48 slots, 0 and 7, hold empty texts, which leaves 46 texts for the 46 rows. A new
// command text therefore raises both counts by one and needs an index, a line count, a text and a
// row.
constexpr U32 HELP_STRING_COUNT = 48;

// Index of each usage text in helpStrings.
constexpr U32 ADVANCED_HELP = 1;
// The texts in helpStrings are placed by position, and the names beside them are just comments.
// Two texts swapped there would still compile, and each command would show the other's usage, so
// keep the order of these constants and of the array the same.
constexpr U32 LOG_HELP = 2;
constexpr U32 FLASH_FW_HELP = 3;
constexpr U32 CHOOSE_ADAP_HELP = 4;
constexpr U32 CHOOSE_ADAP_PCI_HELP = 5;
// Shown in the advanced listing, unlike the two adapter selection texts before it.
constexpr U32 CHECK_SSID_HELP = 6;
// Index 7 is skipped, and helpStrings keeps an empty text in its place. Without that placeholder
// the later texts would move down by one, and this index would show the "-fwall" text.
constexpr U32 SILENT_HELP = 8;
// The variants for one adapter and for all adapters have separate texts, because a text may belong
// to only one row.
constexpr U32 FLASH_FW_ALL_HELP = 9;
constexpr U32 FLASH_BIOS_HELP = 10;
constexpr U32 FLASH_BIOS_ALL_HELP = 11;
constexpr U32 VPD_HELP = 12;
constexpr U32 SHOW_VPD_HELP = 13;
// This text and the one for the partial address are both tied to the "-method" and "-devicename"
// texts, which name these commands; a renamed option has to change there too.
constexpr U32 PROGRAM_SAS_ADDR_HELP = 14;
constexpr U32 SCAN_FOR_CHAR_HELP = 15;
constexpr U32 PROG_SAS_ADDR_HI_HELP = 16;
constexpr U32 PROGRAM_ASSEM_HELP = 17;
constexpr U32 PROGRAM_TRACER_HELP = 18;
// The choices listed in this text are numbered 1 to 8, so a change to the accepted erase regions
// has to be made in the text as well.
constexpr U32 ERASE_HELP = 19;
constexpr U32 LIST_ALL_HELP = 20;
constexpr U32 LIST_CONTROLLER_HELP = 21;
// Sits among the listing texts by index, yet its row is advanced while those of its three
// neighbours are basic.
constexpr U32 LIST_SAS_ADDR_HELP = 22;
constexpr U32 LIST_ALL_BOARDS_HELP = 23;
// Of the upload texts, this one and the BIOS one belong to basic rows; the others appear in
// advanced mode.
constexpr U32 UPLOAD_FIRMWARE_HELP = 24;
// The first advanced row of displayNodes uses this text. A new basic row has to go above that row,
// or RowsMatchTheHandlerTables fails.
constexpr U32 UPLOAD_MPB_HELP = 25;
constexpr U32 UPLOAD_BIOS_HELP = 26;
constexpr U32 UPLOAD_NVDATA_HELP = 27;
constexpr U32 UPLOAD_BACKUPFW_HELP = 28;
constexpr U32 TAMSEL_VER_HELP = 29;
constexpr U32 UPLOAD_FLASH_HELP = 30;
constexpr U32 RESET_HELP = 31;
constexpr U32 RESET_ALL_HELP = 32;
constexpr U32 TEST_FIRMWARE_HELP = 33;
constexpr U32 TEST_BIOS_HELP = 34;
// The link status values 0 to 3 are spelled out in this text, so it has to follow a change in what
// the command accepts.
constexpr U32 TEST_LINK_STATE_HELP = 35;
constexpr U32 TEST_LINK_STATE_ALL_HELP = 36;
constexpr U32 TEST_PRODUCTID_HELP = 37;
constexpr U32 TEST_NVRAM_HELP = 38;
constexpr U32 DOWNLOAD_COMPLETE_FLASH_HELP = 39;
constexpr U32 ETH_HELP = 40;
constexpr U32 SHOW_ETH_HELP = 41;
constexpr U32 NO_RESET_HELP = 42;
constexpr U32 DEBUG_OUTPUT_HELP = 43;
// Index order is not display order: this is index 44, yet its row comes first in the help listing.
constexpr U32 SHOW_HELP = 44;
constexpr U32 SAS_ADDR_METHOD_HELP = 45;
constexpr U32 DEVICE_NAME_HELP = 46;
// The highest index, one less than HELP_STRING_COUNT. Its row stands among the basic flash
// commands, right after "-f".
constexpr U32 SET_SBR_HELP = 47;

// Screen lines each text is counted as by the pager.
constexpr U8 ADVANCED_HELP_NUM_LINES = 2;
// Two lines of text and the empty line after them. The count is kept by hand: the checks in
// help.cpp only hold it between 1 and SCREEN_HEIGHT, so adding a line break to a text means
// changing its number here.
constexpr U8 LOG_HELP_NUM_LINES = 3;
constexpr U8 FLASH_FW_HELP_NUM_LINES = 3;
constexpr U8 CHOOSE_ADAP_HELP_NUM_LINES = 3;
// Three lines of text, the last one giving the address format, plus the empty line.
constexpr U8 CHOOSE_ADAP_PCI_HELP_NUM_LINES = 4;
constexpr U8 CHECK_SSID_HELP_NUM_LINES = 4;
// One line of text plus the empty line that ends it.
constexpr U8 SILENT_HELP_NUM_LINES = 2;
constexpr U8 FLASH_FW_ALL_HELP_NUM_LINES = 3;
constexpr U8 FLASH_BIOS_HELP_NUM_LINES = 3;
constexpr U8 FLASH_BIOS_ALL_HELP_NUM_LINES = 3;
constexpr U8 VPD_HELP_NUM_LINES = 3;
constexpr U8 SHOW_VPD_HELP_NUM_LINES = 3;
constexpr U8 PROGRAM_SAS_ADDR_HELP_NUM_LINES = 3;
constexpr U8 SCAN_FOR_CHAR_HELP_NUM_LINES = 3;
// One line more than for the full address, because this text also mentions the prompt for the
// remaining part.
constexpr U8 PROG_SAS_ADDR_HI_HELP_NUM_LINES = 4;
constexpr U8 PROGRAM_ASSEM_HELP_NUM_LINES = 3;
constexpr U8 PROGRAM_TRACER_HELP_NUM_LINES = 5;
// The largest count in the table: the heading, the line for x, eight choices and the empty line
// make 1 + 1 + 8 + 1 = 11. SCREEN_HEIGHT must be at least this, or RowsShowWholeTexts fails.
constexpr U8 ERASE_HELP_NUM_LINES = 11;
constexpr U8 LIST_ALL_HELP_NUM_LINES = 2;
constexpr U8 LIST_CONTROLLER_HELP_NUM_LINES = 2;
constexpr U8 LIST_SAS_ADDR_HELP_NUM_LINES = 2;
constexpr U8 LIST_ALL_BOARDS_HELP_NUM_LINES = 2;
constexpr U8 UPLOAD_FIRMWARE_HELP_NUM_LINES = 2;
constexpr U8 UPLOAD_MPB_HELP_NUM_LINES = 2;
constexpr U8 UPLOAD_BIOS_HELP_NUM_LINES = 2;
constexpr U8 UPLOAD_NVDATA_HELP_NUM_LINES = 2;
constexpr U8 UPLOAD_BACKUPFW_HELP_NUM_LINES = 2;
constexpr U8 TAMSEL_VER_HELP_NUM_LINES = 2;
constexpr U8 UPLOAD_FLASH_HELP_NUM_LINES = 2;
constexpr U8 RESET_HELP_NUM_LINES = 2;
constexpr U8 RESET_ALL_HELP_NUM_LINES = 2;
constexpr U8 TEST_FIRMWARE_HELP_NUM_LINES = 3;
constexpr U8 TEST_BIOS_HELP_NUM_LINES = 3;
// The heading, the lines for x and y, the line introducing the values, four values and the empty
// line make 9.
constexpr U8 TEST_LINK_STATE_HELP_NUM_LINES = 9;
constexpr U8 TEST_LINK_STATE_ALL_HELP_NUM_LINES = 2;
constexpr U8 TEST_PRODUCTID_HELP_NUM_LINES = 3;
constexpr U8 TEST_NVRAM_HELP_NUM_LINES = 3;
constexpr U8 DOWNLOAD_COMPLETE_FLASH_HELP_NUM_LINES = 3;
constexpr U8 ETH_HELP_NUM_LINES = 3;
constexpr U8 SHOW_ETH_HELP_NUM_LINES = 3;
constexpr U8 NO_RESET_HELP_NUM_LINES = 1;
constexpr U8 DEBUG_OUTPUT_HELP_NUM_LINES = 1;
constexpr U8 SHOW_HELP_NUM_LINES = 1;
constexpr U8 SAS_ADDR_METHOD_HELP_NUM_LINES = 3;
constexpr U8 DEVICE_NAME_HELP_NUM_LINES = 3;
constexpr U8 SET_SBR_HELP_NUM_LINES = 3;

// One row of the help listing. Its position in displayNodes decides where the text appears, and
// the end row uses the same type with marker values.
struct HELP_DISPLAY_NODE {
  // Search key of GetHelpString. It must be unique among the rows, and OP_CODE_INVALID is reserved
  // for the end row.
  U32 opcode;
  // Index into helpStrings, or END_OF_HELP to stop the walks. The end row's value must never be
  // used to subscript the array directly; HelpStringAt would turn it into an empty text.
  U32 helpStringIndex;
  // Passed to the pager before the text is printed, so that it can pause or let the user quit
  // first. It has no effect when the output is not a terminal.
  U8 numLines;
  // TRUE hides the row from DisplayHelp outside advanced mode. GetHelpString ignores it, so the
  // usage text of an advanced command can be found in either mode. It also decides whether the
  // compile-time check looks for the opcode in the basic or the advanced handler table.
  BOOLEAN isAdvanced;
};

// The texts by index, each complete with its tabs, line breaks and trailing empty line.
inline constexpr const CHAR* helpStrings[HELP_STRING_COUNT] = {
    /* unused */ "",
    /* ADVANCED_HELP */ "\t-o:    Enables Advanced Mode\n\n",
    /* LOG_HELP */ "\t-l x:    Log all output to file\n\t         x = the name of the log file\n\n",
    /* FLASH_FW_HELP */
    "\t-f x:    Flash firmware image\n\t         x = the firmware file to flash\n\n",
    /* CHOOSE_ADAP_HELP */
    "\t-c x:    Choose adapter by index\n\t         x = index of the adapter to choose (in "
    "hexadecimal)\n\n",
    /* CHOOSE_ADAP_PCI_HELP */
    "\t-cpci x:    Choose adapter by PCI Address\n\t            x = string indicating PCI "
    "Address\n\t            Must be in format segment:bus:dev:func (segment optional)\n\n",
    /* CHECK_SSID_HELP */
    "\t-testssid x:    Verify adapter by SSVID and SSDID\n\t                x = string indicating "
    "SSVID and SSDID\n\t                Must be in format SSVID:SSDID\n\n",
    /* unused */ "",
    /* SILENT_HELP */ "\t-s:    Set output to silent mode\n\n",
    /* FLASH_FW_ALL_HELP */
    "\t-fwall x:    Flash firmware image to all adapters\n\t             x = the firmware file to "
    "flash\n\n",
    /* FLASH_BIOS_HELP */ "\t-b x:    Flash BIOS image\n\t         x = the BIOS image to flash\n\n",
    /* FLASH_BIOS_ALL_HELP */
    "\t-biosall x:    Flash BIOS image to all adapters\n\t               x = the bios image to "
    "flash\n\n",
    /* VPD_HELP */
    "\t-vpd x:    Program the selected controller with VPD\n\t           x = VPD file to parse\n\n",
    /* SHOW_VPD_HELP */
    "\t-showvpd:    Displays contents of the Vital Product Data for the\n\t             selected "
    "SAS controller\n\n",
    /* PROGRAM_SAS_ADDR_HELP */
    "\t-sasadd x:    Program the selected controller with a SAS Address\n\t              x = SAS "
    "Address to program\n\n",
    /* SCAN_FOR_CHAR_HELP */
    "\t-scanchar x:    Define character to denote start of a valid SAS Address\n\t                "
    "x = the final character preceeding the SAS Address\n\n",
    /* PROG_SAS_ADDR_HI_HELP */
    "\t-sasaddhi x:    Program selected controller with partial SAS Address\n\t                x = "
    "First 7 bytes of the SAS Address to program\n\t                User will be prompted for "
    "remaining SAS Address\n\n",
    /* PROGRAM_ASSEM_HELP */
    "\t-assem x:    Program the selected controller with an assembly value\n\t             x = "
    "Assembly value\n\n",
    /* PROGRAM_TRACER_HELP */
    "\t-tracer x:    Program the selected controller with a board tracer\n\t              x = "
    "Tracer value\n\n",
    /* ERASE_HELP */
    "\t-e x:    Erase selected controller's flash region\n\t         x = Segment(s) of flash to "
    "erase\n\t         1 . . . Erase NVSRAM\n\t         2 . . . Erase Backup Firmware\n\t         "
    "3 . . . Erase Persistent Pages including Manufacturing Pages\n\t         4 . . . "
    "Manufacturing Parameter Block\n\t         5 . . . Boot Services\n\t         6 . . . Clean "
    "Flash (erase all except Manufacturing Parameter Block)\n\t         7 . . . Erase Complete "
    "Flash\n\t         8 . . . Erase Pellar Firmware\n\n",
    /* LIST_ALL_HELP */ "\t-listall:    List information on all Zandri SAS Controllers found\n\n",
    /* LIST_CONTROLLER_HELP */
    "\t-list:    List detailed information about the selected SAS controller\n\n",
    /* LIST_SAS_ADDR_HELP */
    "\t-listsasadd:    List the SAS address for the selected SAS controller\n\n",
    /* LIST_ALL_BOARDS_HELP */
    "\t-listallboards: Lists the board name and Serial number of all Zandri\n\t                SAS "
    "Controllers found \n\n",
    /* UPLOAD_FIRMWARE_HELP */ "\t-ufirmware x:    Upload the current firmware to file x\n\n",
    /* UPLOAD_MPB_HELP */ "\t-umpb x:    Upload the current Mfg Parameter Block to file x\n\n",
    /* UPLOAD_BIOS_HELP */ "\t-ubios x:    Upload the bios area to file x\n\n",
    /* UPLOAD_NVDATA_HELP */ "\t-unvdata x:    Upload the current nvdata to file x\n\n",
    /* UPLOAD_BACKUPFW_HELP */ "\t-ufwbackup x:    Upload the backup fw area to file x\n\n",
    /* TAMSEL_VER_HELP */ "\t-ver:    Display the version information for Tamsel\n\n",
    /* UPLOAD_FLASH_HELP */ "\t-uflash x:    Upload the entire flash contents to file x\n\n",
    /* RESET_HELP */ "\t-reset:    Reset selected adapter\n\n",
    /* RESET_ALL_HELP */ "\t-resetall:    Reset all adapters\n\n",
    /* TEST_FIRMWARE_HELP */
    "\t-testfw x:    Test firmware version\n\t              x = Firmware version to test in "
    "xx.xx.xx.xx format\n\n",
    /* TEST_BIOS_HELP */
    "\t-testbios x:    Test bios version\n\t                x = BIOS version to test in "
    "xx.xx.xx.xx format\n\n",
    /* TEST_LINK_STATE_HELP */
    "\t-testls x y:    Test link status of a specific PHY\n\t                x = PHY number to "
    "test\n\t                y = Link status value\n\t                Valid Link status values "
    "are:\n\t                0  -  Link Down\n\t                1  -  1.5 Gbps\n\t                "
    "2  -  3.0 Gbps\n\t                3  -  6.0 Gbps\n\n",
    /* TEST_LINK_STATE_ALL_HELP */
    "\t-testlsall:    List link state on all PHY's on selected controller\n\n",
    /* TEST_PRODUCTID_HELP */
    "\t-testprodid x:    Test selected controller's product id against input\n\t                  "
    "x = Product Id to test in 0x0000 format\n\n",
    /* TEST_NVRAM_HELP */
    "\t-testnvram size:    Test selected controller's NVRAM for given size\n\t                    "
    "size = NVRAM size to test\n\n",
    /* DOWNLOAD_COMPLETE_FLASH_HELP */
    "\t-dflash x y:    Download complete flash on selected controller\n\t                    x = "
    "Complete flash image file to be flashed\n\t                    y = Valid firmware file to be "
    "used to flash\n\n",
    /* ETH_HELP */
    "\t-eth x:    Program the selected controller's Ethernet page \n\t           x = Ethernet file "
    "to parse\n\n",
    /* SHOW_ETH_HELP */
    "\t-showeth:    Displays contents of the Ethernet Page Data for the\n\t             selected "
    "SAS controller\n\n",
    /* NO_RESET_HELP */ "\t-noreset:    Skip reset of the selected adapter\n\n",
    /* DEBUG_OUTPUT_HELP */ "\t-debug:    Enable debug prints in the tool\n\n",
    /* SHOW_HELP */ "\t-h / -help / -?:   Display the help\n\n",
    /* SAS_ADDR_METHOD_HELP */
    "\t-method:   Set SAS Address Programming Method.\n\t           Supported Values are "
    "'port'.Used in Conjunction with \n\t           sasadd/sasaddhi commands \n\n",
    /* DEVICE_NAME_HELP */
    "\t-devicename:   Set the flag to program Device Name\n\t               This flag will be used "
    "in conjuction with\n\t               sasadd/sasaddhi command\n\n",
    /* SET_SBR_HELP */
    "\t-sbr:   If mismatch found between Current and NVDATA MFG Page 2,\n\t        then update "
    "Persistent MFG Page 2, which will also\n\t        update SBR.\n\n",
};

// The rows in display order, then the end row (opcode 0, index END_OF_HELP, 0xFF lines).
inline constexpr HELP_DISPLAY_NODE displayNodes[HELP_DISPLAY_ROWS + 1] = {
    {OP_CODE_DISPLAY_HELP, SHOW_HELP, SHOW_HELP_NUM_LINES, FALSE},
    {OP_CODE_ADVANCED_OPS, ADVANCED_HELP, ADVANCED_HELP_NUM_LINES, FALSE},
    {OP_CODE_CHOOSE_ADAP_NUM, CHOOSE_ADAP_HELP, CHOOSE_ADAP_HELP_NUM_LINES, FALSE},
    {OP_CODE_CHOOSE_ADAP_PCI_INFO, CHOOSE_ADAP_PCI_HELP, CHOOSE_ADAP_PCI_HELP_NUM_LINES, FALSE},
    {OP_CODE_SILENT_OUTPUT, SILENT_HELP, SILENT_HELP_NUM_LINES, FALSE},
    {OP_CODE_LOGGING_BUILD, LOG_HELP, LOG_HELP_NUM_LINES, FALSE},
    {OP_CODE_FW_FLASH, FLASH_FW_HELP, FLASH_FW_HELP_NUM_LINES, FALSE},
    {OP_CODE_SET_SBR, SET_SBR_HELP, SET_SBR_HELP_NUM_LINES, FALSE},
    {OP_CODE_FW_FLASH_ALL, FLASH_FW_ALL_HELP, FLASH_FW_ALL_HELP_NUM_LINES, FALSE},
    {OP_CODE_BIOS_FLASH, FLASH_BIOS_HELP, FLASH_BIOS_HELP_NUM_LINES, FALSE},
    {OP_CODE_BIOS_FLASH_ALL, FLASH_BIOS_ALL_HELP, FLASH_BIOS_ALL_HELP_NUM_LINES, FALSE},
    {OP_CODE_LIST_ALL_CNTRLS, LIST_ALL_HELP, LIST_ALL_HELP_NUM_LINES, FALSE},
    {OP_CODE_LIST_CONTROLLER, LIST_CONTROLLER_HELP, LIST_CONTROLLER_HELP_NUM_LINES, FALSE},
    {OP_CODE_DEBUG_OUTPUT, DEBUG_OUTPUT_HELP, DEBUG_OUTPUT_HELP_NUM_LINES, FALSE},
    {OP_CODE_UPLOAD_FW, UPLOAD_FIRMWARE_HELP, UPLOAD_FIRMWARE_HELP_NUM_LINES, FALSE},
    {OP_CODE_UPLOAD_BIOS, UPLOAD_BIOS_HELP, UPLOAD_BIOS_HELP_NUM_LINES, FALSE},
    {OP_CODE_TAMSEL_VER, TAMSEL_VER_HELP, TAMSEL_VER_HELP_NUM_LINES, FALSE},
    {OP_CODE_LIST_ALL_BOARDS, LIST_ALL_BOARDS_HELP, LIST_ALL_BOARDS_HELP_NUM_LINES, FALSE},
    {OP_CODE_UPLOAD_MPB, UPLOAD_MPB_HELP, UPLOAD_MPB_HELP_NUM_LINES, TRUE},
    {OP_CODE_LIST_SAS_ADDR, LIST_SAS_ADDR_HELP, LIST_SAS_ADDR_HELP_NUM_LINES, TRUE},
    {OP_CODE_CHECK_SSID, CHECK_SSID_HELP, CHECK_SSID_HELP_NUM_LINES, TRUE},
    {OP_CODE_ERASE_FLASH, ERASE_HELP, ERASE_HELP_NUM_LINES, TRUE},
    {OP_CODE_VPD_PROG, VPD_HELP, VPD_HELP_NUM_LINES, TRUE},
    {OP_CODE_SHOW_VPD, SHOW_VPD_HELP, SHOW_VPD_HELP_NUM_LINES, TRUE},
    {OP_CODE_ETH_PROG, ETH_HELP, ETH_HELP_NUM_LINES, TRUE},
    {OP_CODE_SHOW_ETH, SHOW_ETH_HELP, SHOW_ETH_HELP_NUM_LINES, TRUE},
    {OP_CODE_SAS_ADDR_PROG, PROGRAM_SAS_ADDR_HELP, PROGRAM_SAS_ADDR_HELP_NUM_LINES, TRUE},
    {OP_CODE_DEVICE_NAME_PROG, DEVICE_NAME_HELP, DEVICE_NAME_HELP_NUM_LINES, TRUE},
    {OP_CODE_SCAN_FOR_CHAR, SCAN_FOR_CHAR_HELP, SCAN_FOR_CHAR_HELP_NUM_LINES, TRUE},
    {OP_CODE_SAS_ADDR_HI_PROG, PROG_SAS_ADDR_HI_HELP, PROG_SAS_ADDR_HI_HELP_NUM_LINES, TRUE},
    {OP_CODE_ASSEM_PROG, PROGRAM_ASSEM_HELP, PROGRAM_ASSEM_HELP_NUM_LINES, TRUE},
    {OP_CODE_TRACER_PROG, PROGRAM_TRACER_HELP, PROGRAM_TRACER_HELP_NUM_LINES, TRUE},
    {OP_CODE_UPLOAD_NVDATA, UPLOAD_NVDATA_HELP, UPLOAD_NVDATA_HELP_NUM_LINES, TRUE},
    {OP_CODE_UPLOAD_FW_BACKUP, UPLOAD_BACKUPFW_HELP, UPLOAD_BACKUPFW_HELP_NUM_LINES, TRUE},
    {OP_CODE_UPLOAD_FLASH, UPLOAD_FLASH_HELP, UPLOAD_FLASH_HELP_NUM_LINES, TRUE},
    {OP_CODE_RESET, RESET_HELP, RESET_HELP_NUM_LINES, TRUE},
    {OP_CODE_RESET_ALL, RESET_ALL_HELP, RESET_ALL_HELP_NUM_LINES, TRUE},
    {OP_CODE_TEST_FIRMWARE, TEST_FIRMWARE_HELP, TEST_FIRMWARE_HELP_NUM_LINES, TRUE},
    {OP_CODE_TEST_BIOS, TEST_BIOS_HELP, TEST_BIOS_HELP_NUM_LINES, TRUE},
    {OP_CODE_TEST_LINK_STATE, TEST_LINK_STATE_HELP, TEST_LINK_STATE_HELP_NUM_LINES, TRUE},
    {OP_CODE_TEST_LINK_STATE_ALL, TEST_LINK_STATE_ALL_HELP, TEST_LINK_STATE_ALL_HELP_NUM_LINES,
     TRUE},
    {OP_CODE_TEST_PRODUCTID, TEST_PRODUCTID_HELP, TEST_PRODUCTID_HELP_NUM_LINES, TRUE},
    {OP_CODE_TEST_NVRAM, TEST_NVRAM_HELP, TEST_NVRAM_HELP_NUM_LINES, TRUE},
    {OP_CODE_DOWNLOAD_COMPLETE_FLASH, DOWNLOAD_COMPLETE_FLASH_HELP,
     DOWNLOAD_COMPLETE_FLASH_HELP_NUM_LINES, TRUE},
    {OP_CODE_NO_RESET, NO_RESET_HELP, NO_RESET_HELP_NUM_LINES, TRUE},
    {OP_CODE_SAS_ADDR_METHOD, SAS_ADDR_METHOD_HELP, SAS_ADDR_METHOD_HELP_NUM_LINES, TRUE},
    {OP_CODE_INVALID, END_OF_HELP, 0xFF, FALSE},
};

// The command without a row: "-force" takes no argument, so no syntax error ever shows its
// usage, and the help display does not list it.
constexpr U32 OP_CODES_WITHOUT_HELP[] = {OP_CODE_FORCE_MODE};
