// The opcode-to-handler rows: one row per opcode, here and nowhere else. A row names the
// handler and whether it is in the basic table, the advanced table, or both. The two tables the
// manager walks are built from these rows (optable.cpp); the front end checks its keyword table
// against them when it is compiled. To add a command: include the header of its handler and add
// its row.
#pragma once

#include <iterator>

#include "manager/adapters.h"
#include "manager/flashall.h"
#include "manager/help.h"
#include "manager/listing.h"
#include "manager/output.h"
#include "manager/resmngr.h"
#include "primitiv/boarddata.h"
#include "primitiv/diagtests.h"
#include "primitiv/parsvpd.h"
#include "primitiv/programEth.h"
#include "primitiv/sasaddr.h"
#include "primitiv/erase.h"
#include "primitiv/flash.h"
#include "primitiv/flashboot.h"
#include "primitiv/upload.h"
#include "primitiv/versiontest.h"

// Which of the two handler tables a row belongs to.
constexpr U8 IN_BASIC = 0x1;
constexpr U8 IN_ADVANCED = 0x2;
constexpr U8 IN_BOTH = IN_BASIC | IN_ADVANCED;

struct HANDLER_ROW {
  U32 opcode;
  OP_HANDLER handler;
  U8 tables;
};

inline constexpr HANDLER_ROW handlerRows[] = {
    {OP_CODE_ADVANCED_OPS, SetAdvancedMode, IN_BASIC},
    {OP_CODE_LOGGING_BUILD, SetLogging, IN_BOTH},
    {OP_CODE_SILENT_OUTPUT, SetSilentOutput, IN_BOTH},
    {OP_CODE_DISPLAY_HELP, DisplayHelp, IN_BOTH},
    {OP_CODE_DEBUG_OUTPUT, SetDebugOutput, IN_BOTH},
    {OP_CODE_FORCE_MODE, SetForceMode, IN_BOTH},
    {OP_CODE_NO_RESET, NoResetMethod, IN_BOTH},
    {OP_CODE_CHOOSE_ADAP_NUM, ChooseAdapterByNum, IN_BOTH},
    {OP_CODE_CHOOSE_ADAP_PCI_INFO, ChooseAdapterByPci, IN_BOTH},
    {OP_CODE_FW_FLASH, FlashOpEnter, IN_BOTH},
    {OP_CODE_FW_FLASH_DOWNGRADE, FlashFirmwareDown, IN_ADVANCED},
    {OP_CODE_RESET, ResetAdapter, IN_ADVANCED},
    {OP_CODE_BIOS_FLASH, FlashNormalBios, IN_BOTH},
    {OP_CODE_CHECK_SSID, CheckAdapterBySsid, IN_ADVANCED},
    {OP_CODE_LIST_ALL_CNTRLS, ListAllAdapters, IN_BOTH},
    {OP_CODE_LIST_CONTROLLER, ListAdapter, IN_BOTH},
    {OP_CODE_LIST_SAS_ADDR, ListSasAddress, IN_ADVANCED},
    {OP_CODE_LIST_ALL_BOARDS, ListAllBoards, IN_BOTH},
    {OP_CODE_FW_FLASH_ALL, FlashFwAllAdapters, IN_BOTH},
    {OP_CODE_BIOS_FLASH_ALL, FlashBiosAllAdapters, IN_BOTH},
    {OP_CODE_RESET_ALL, ResetAllAdapters, IN_ADVANCED},
    {OP_CODE_TAMSEL_VER, ListTamselVer, IN_BOTH},
    {OP_CODE_ASSEM_PROG, ProgramAssembly, IN_ADVANCED},
    {OP_CODE_TRACER_PROG, ProgramTracer, IN_ADVANCED},
    {OP_CODE_SET_SBR, SetSbr, IN_BOTH},
    {OP_CODE_TEST_LINK_STATE, TestLinkState, IN_ADVANCED},
    {OP_CODE_TEST_LINK_STATE_ALL, TestLinkStateAll, IN_ADVANCED},
    {OP_CODE_TEST_PRODUCTID, TestProductId, IN_ADVANCED},
    {OP_CODE_TEST_NVRAM, TestNVRAM, IN_ADVANCED},
    {OP_CODE_VPD_PROG, ProgramVpd, IN_ADVANCED},
    {OP_CODE_SHOW_VPD, ShowVpd, IN_ADVANCED},
    {OP_CODE_ETH_PROG, ProgramETHPage, IN_ADVANCED},
    {OP_CODE_SHOW_ETH, ShowEth, IN_ADVANCED},
    {OP_CODE_DEVICE_NAME_PROG, SetDeviceName, IN_ADVANCED},
    {OP_CODE_SAS_ADDR_METHOD, SasAddressProgramMethod, IN_ADVANCED},
    {OP_CODE_SAS_ADDR_PROG, ProgramSasAddr, IN_ADVANCED},
    {OP_CODE_SCAN_FOR_CHAR, ScanForSasAddrChar, IN_ADVANCED},
    {OP_CODE_SAS_ADDR_HI_PROG, ProgramSasAddrHi, IN_ADVANCED},
    {OP_CODE_UPLOAD_FW, UploadFWToFile, IN_BOTH},
    {OP_CODE_UPLOAD_BIOS, UploadBIOSToFile, IN_BOTH},
    {OP_CODE_UPLOAD_NVDATA, UploadNvdataToFile, IN_ADVANCED},
    {OP_CODE_UPLOAD_FW_BACKUP, UploadFWBackupToFile, IN_ADVANCED},
    {OP_CODE_UPLOAD_FLASH, UploadFlashToFile, IN_ADVANCED},
    {OP_CODE_UPLOAD_MPB, UploadMPBToFile, IN_ADVANCED},
    {OP_CODE_TEST_FIRMWARE, TestFirmware, IN_ADVANCED},
    {OP_CODE_TEST_BIOS, TestBios, IN_ADVANCED},
    {OP_CODE_ERASE_FLASH, EraseFlash, IN_ADVANCED},
    {OP_CODE_DOWNLOAD_COMPLETE_FLASH, FlashOpDownloadComplete, IN_ADVANCED},
};

// The opcode that has a handler but no keyword: nothing on a command line reaches it.
constexpr U32 OP_CODES_WITHOUT_KEYWORD[] = {OP_CODE_FW_FLASH_DOWNGRADE};

// The index of an opcode's row; -1 when it has none. (An index rather than a pointer: g++ does
// not fold a comparison of a pointer into the table with null in a constant expression when the
// undefined-behaviour sanitizer is on.)
constexpr int HandlerRowIndex(U32 opcode) {
  for (size_t i = 0; i < std::size(handlerRows); ++i) {
    if (handlerRows[i].opcode == opcode) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Whether the table (IN_BASIC or IN_ADVANCED) has a handler for the opcode.
constexpr bool InHandlerTable(U32 opcode, U8 table) {
  const int row = HandlerRowIndex(opcode);
  return row >= 0 && (handlerRows[row].tables & table) != 0;
}
