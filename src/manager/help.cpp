// Usage texts of the commands and the help display.
#include "manager/help.h"

#include <string>

#include "manager/output.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal.h"

namespace {

// The texts by index, each complete with its tabs, line breaks and trailing empty line.
constexpr const CHAR* helpStrings[HELP_STRING_COUNT] = {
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

// Every text must fit the print buffer with the line feed the syntax-error path adds.
constexpr bool HelpTextsFitPrintBuffer() {
  for (const CHAR* text : helpStrings) {
    if (std::char_traits<CHAR>::length(text) + 1 >= MAX_PRINT_BUFFER) {
      return false;
    }
  }
  return true;
}
static_assert(HelpTextsFitPrintBuffer());

}  // namespace

// The rows in display order.
constexpr HELP_DISPLAY_NODE displayNodes[HELP_DISPLAY_ROWS + 1] = {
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

static_assert(displayNodes[HELP_DISPLAY_ROWS].helpStringIndex == END_OF_HELP);

const CHAR* HelpStringAt(U32 index) {
  if (index >= HELP_STRING_COUNT) {
    return "";
  }
  return helpStrings[index];
}

const CHAR* GetHelpString(U32 opCode) {
  for (const HELP_DISPLAY_NODE& row : displayNodes) {
    if (row.helpStringIndex == END_OF_HELP) {
      break;
    }
    if (row.opcode == opCode) {
      return HelpStringAt(row.helpStringIndex);
    }
  }
  return "";
}

BOOLEAN DisplayHelp(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  ClearScreen();
  // Pages only for someone at a terminal: into a file or a pipe every row goes at once, and
  // nothing waits for an answer that nobody sees the question of.
  const BOOLEAN paged = ConsoleIsTerminal();
  for (const HELP_DISPLAY_NODE& row : displayNodes) {
    if (row.helpStringIndex == END_OF_HELP) {
      break;
    }
    if (row.isAdvanced && !IsAdvancedMode()) {
      continue;
    }
    if (paged && !HandleLinesPrintedAndCheckForUserQuit(row.numLines)) {
      break;
    }
    PrintMessage(OUTPUT_SILENT, "%s", HelpStringAt(row.helpStringIndex));
  }
  *status = 0;
  *logInfo = 0;
  return TRUE;
}
