// Usage texts of the commands and the help display.
#pragma once

#include "common/basetypes.h"

constexpr U32 END_OF_HELP = 0xFF;
constexpr U32 HELP_DISPLAY_ROWS = 46;
constexpr U32 HELP_STRING_COUNT = 48;

// Index of each usage text in helpStrings.
constexpr U32 ADVANCED_HELP = 1;
constexpr U32 LOG_HELP = 2;
constexpr U32 FLASH_FW_HELP = 3;
constexpr U32 CHOOSE_ADAP_HELP = 4;
constexpr U32 CHOOSE_ADAP_PCI_HELP = 5;
constexpr U32 CHECK_SSID_HELP = 6;
constexpr U32 SILENT_HELP = 8;
constexpr U32 FLASH_FW_ALL_HELP = 9;
constexpr U32 FLASH_BIOS_HELP = 10;
constexpr U32 FLASH_BIOS_ALL_HELP = 11;
constexpr U32 VPD_HELP = 12;
constexpr U32 SHOW_VPD_HELP = 13;
constexpr U32 PROGRAM_SAS_ADDR_HELP = 14;
constexpr U32 SCAN_FOR_CHAR_HELP = 15;
constexpr U32 PROG_SAS_ADDR_HI_HELP = 16;
constexpr U32 PROGRAM_ASSEM_HELP = 17;
constexpr U32 PROGRAM_TRACER_HELP = 18;
constexpr U32 ERASE_HELP = 19;
constexpr U32 LIST_ALL_HELP = 20;
constexpr U32 LIST_CONTROLLER_HELP = 21;
constexpr U32 LIST_SAS_ADDR_HELP = 22;
constexpr U32 LIST_ALL_BOARDS_HELP = 23;
constexpr U32 UPLOAD_FIRMWARE_HELP = 24;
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
constexpr U32 TEST_LINK_STATE_HELP = 35;
constexpr U32 TEST_LINK_STATE_ALL_HELP = 36;
constexpr U32 TEST_PRODUCTID_HELP = 37;
constexpr U32 TEST_NVRAM_HELP = 38;
constexpr U32 DOWNLOAD_COMPLETE_FLASH_HELP = 39;
constexpr U32 ETH_HELP = 40;
constexpr U32 SHOW_ETH_HELP = 41;
constexpr U32 NO_RESET_HELP = 42;
constexpr U32 DEBUG_OUTPUT_HELP = 43;
constexpr U32 SHOW_HELP = 44;
constexpr U32 SAS_ADDR_METHOD_HELP = 45;
constexpr U32 DEVICE_NAME_HELP = 46;
constexpr U32 SET_SBR_HELP = 47;

// Screen lines each text is counted as by the pager.
constexpr U8 ADVANCED_HELP_NUM_LINES = 2;
constexpr U8 LOG_HELP_NUM_LINES = 3;
constexpr U8 FLASH_FW_HELP_NUM_LINES = 3;
constexpr U8 CHOOSE_ADAP_HELP_NUM_LINES = 3;
constexpr U8 CHOOSE_ADAP_PCI_HELP_NUM_LINES = 4;
constexpr U8 CHECK_SSID_HELP_NUM_LINES = 4;
constexpr U8 SILENT_HELP_NUM_LINES = 2;
constexpr U8 FLASH_FW_ALL_HELP_NUM_LINES = 3;
constexpr U8 FLASH_BIOS_HELP_NUM_LINES = 3;
constexpr U8 FLASH_BIOS_ALL_HELP_NUM_LINES = 3;
constexpr U8 VPD_HELP_NUM_LINES = 3;
constexpr U8 SHOW_VPD_HELP_NUM_LINES = 3;
constexpr U8 PROGRAM_SAS_ADDR_HELP_NUM_LINES = 3;
constexpr U8 SCAN_FOR_CHAR_HELP_NUM_LINES = 3;
constexpr U8 PROG_SAS_ADDR_HI_HELP_NUM_LINES = 4;
constexpr U8 PROGRAM_ASSEM_HELP_NUM_LINES = 3;
constexpr U8 PROGRAM_TRACER_HELP_NUM_LINES = 5;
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

struct HELP_DISPLAY_NODE {
  U32 opcode;
  U32 helpStringIndex;
  U8 numLines;
  BOOLEAN isAdvanced;
};

// The rows in display order, then the end row (opcode 0, index END_OF_HELP, 0xFF lines).
extern const HELP_DISPLAY_NODE displayNodes[HELP_DISPLAY_ROWS + 1];
// The texts, by index.
const CHAR* HelpStringAt(U32 index);

// Handler of "-?", "-h" and "-help".
BOOLEAN DisplayHelp(U32 pciChip, U16* status, U32* logInfo);
// The text of the first row for this opcode; an empty text when none has it.
const CHAR* GetHelpString(U32 opCode);
