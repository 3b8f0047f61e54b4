// The command manager: one list of commands per execution class, the argument store the
// handlers read, execution class by class through the active opcode-to-handler table.
#pragma once

#include "common/basetypes.h"
#include "primitiv/runcontext.h"

// ---- Opcodes: the top byte is the execution class ----------------------------------------
constexpr U32 OP_ORDER_MASK = 0xFF000000;
constexpr U32 OP_ORDER_SHIFT = 24;

constexpr U32 OP_UNARY = 0x01;
constexpr U32 OP_BINARY = 0x02;
constexpr U32 OP_TERTIARY = 0x03;
constexpr U32 OP_QUATERNARY = 0x04;
constexpr U32 OP_QUINARY = 0x05;
constexpr U32 OP_LAST = 0x06;
constexpr U32 OP_FLASH_ALL = 0x07;
constexpr U32 OP_NOADAP_NEEDED = 0x08;
constexpr U32 OP_CLASS_COUNT = 8;

constexpr U32 OpClass(U32 opcode) {
  return (opcode & OP_ORDER_MASK) >> OP_ORDER_SHIFT;
}

constexpr U32 OP_CODE_INVALID = 0x00000000;
constexpr U32 OP_CODE_ADVANCED_OPS = 0x01000001;
constexpr U32 OP_CODE_LOGGING_BUILD = 0x01000002;
constexpr U32 OP_CODE_SILENT_OUTPUT = 0x01000008;
constexpr U32 OP_CODE_DISPLAY_HELP = 0x01000020;
constexpr U32 OP_CODE_DEBUG_OUTPUT = 0x01000021;
constexpr U32 OP_CODE_FORCE_MODE = 0x01000040;
constexpr U32 OP_CODE_NO_RESET = 0x01000042;
constexpr U32 OP_CODE_DEVICE_NAME_PROG = 0x01000043;
constexpr U32 OP_CODE_CHOOSE_ADAP_NUM = 0x02000005;
constexpr U32 OP_CODE_CHOOSE_ADAP_PCI_INFO = 0x02000006;
constexpr U32 OP_CODE_FW_FLASH = 0x03000003;
constexpr U32 OP_CODE_FW_FLASH_DOWNGRADE = 0x03000004;
constexpr U32 OP_CODE_RESET = 0x03000028;
constexpr U32 OP_CODE_DOWNLOAD_COMPLETE_FLASH = 0x03000037;
constexpr U32 OP_CODE_BIOS_FLASH = 0x0400000A;
constexpr U32 OP_CODE_ERASE_FLASH = 0x04000014;
constexpr U32 OP_CODE_TEST_FIRMWARE = 0x04000031;
constexpr U32 OP_CODE_TEST_BIOS = 0x04000032;
constexpr U32 OP_CODE_TEST_LINK_STATE = 0x04000033;
constexpr U32 OP_CODE_TEST_LINK_STATE_ALL = 0x04000034;
constexpr U32 OP_CODE_TEST_PRODUCTID = 0x04000035;
constexpr U32 OP_CODE_TEST_NVRAM = 0x04000036;
constexpr U32 OP_CODE_SAS_ADDR_METHOD = 0x04000041;
constexpr U32 OP_CODE_VPD_PROG = 0x0500000D;
constexpr U32 OP_CODE_SHOW_VPD = 0x0500000E;
constexpr U32 OP_CODE_SAS_ADDR_PROG = 0x0500000F;
constexpr U32 OP_CODE_SCAN_FOR_CHAR = 0x05000010;
constexpr U32 OP_CODE_SAS_ADDR_HI_PROG = 0x05000011;
constexpr U32 OP_CODE_ASSEM_PROG = 0x05000012;
constexpr U32 OP_CODE_TRACER_PROG = 0x05000013;
constexpr U32 OP_CODE_UPLOAD_FW = 0x05000022;
constexpr U32 OP_CODE_UPLOAD_BIOS = 0x05000023;
constexpr U32 OP_CODE_UPLOAD_NVDATA = 0x05000024;
constexpr U32 OP_CODE_UPLOAD_FW_BACKUP = 0x05000025;
constexpr U32 OP_CODE_UPLOAD_FLASH = 0x05000026;
constexpr U32 OP_CODE_UPLOAD_MPB = 0x05000027;
constexpr U32 OP_CODE_ETH_PROG = 0x05000038;
constexpr U32 OP_CODE_SHOW_ETH = 0x05000039;
constexpr U32 OP_CODE_SET_SBR = 0x05000044;
constexpr U32 OP_CODE_LIST_ALL_CNTRLS = 0x06000015;
constexpr U32 OP_CODE_LIST_CONTROLLER = 0x06000016;
constexpr U32 OP_CODE_LIST_SAS_ADDR = 0x06000017;
constexpr U32 OP_CODE_CHECK_SSID = 0x06000018;
constexpr U32 OP_CODE_LIST_ALL_BOARDS = 0x06000045;
constexpr U32 OP_CODE_FW_FLASH_ALL = 0x07000009;
constexpr U32 OP_CODE_BIOS_FLASH_ALL = 0x0700000B;
constexpr U32 OP_CODE_RESET_ALL = 0x07000029;
constexpr U32 OP_CODE_TAMSEL_VER = 0x08000019;

// ---- Command creation results ------------------------------------------------------------
constexpr U8 ZANDRI_CRT_COMMAND_SUCCESS = 0;
constexpr U8 ZANDRI_CRT_COMMAND_FAILURE = 1;
constexpr U8 ZANDRI_CRT_COMMAND_DUPLICATE = 2;
constexpr U8 ZANDRI_CRT_COMMAND_ONE_ADAP = 3;
constexpr U8 ZANDRI_CRT_COMMAND_ONE_FLAG = 4;

// ---- Argument conversion bases -----------------------------------------------------------
constexpr U8 BASE_DEC = 0;
constexpr U8 BASE_HEX = 1;

// ---- Files a command reads ---------------------------------------------------------------
// The largest file of each kind a command reads, refused as too large beyond it (read no
// further, so an endless source such as /dev/zero costs no more than the limit):
// - an image ("rb": firmware, boot image, complete flash) fits the largest flash region a
//   controller has, the whole flash of 16 MiB;
// - a text file ("r": a VPD description, Ethernet settings) describes one configuration page
//   of at most 256 bytes; 64 KiB leaves ample room for names, quotes and comments.
constexpr U32 MAX_IMAGE_FILE_SIZE = 16 * 1024 * 1024;
constexpr U32 MAX_TEXT_FILE_SIZE = 64 * 1024;

// ---- One parsed command: COMMAND_NODE (primitiv/runcontext.h, where the handlers read it) ---

// ---- Handlers ------------------------------------------------------------------------------
// Every command handler: pciChip is the selected adapter's handle (0 when none is selected);
// *status and *logInfo receive the IOC status and log info of the controller exchange that
// decided the outcome (0 when none). TRUE for success. Arguments, files, switches and the
// selected adapter come from the run context (primitiv/runcontext.h), which the manager sets
// before each handler.
typedef BOOLEAN (*OP_HANDLER)(U32 pciChip, U16* status, U32* logInfo);

struct OP_FUNCTION_MAP {
  U32 opcode;  // 0 ends a table
  OP_HANDLER teskFunctionCall;
};

// The two handler tables (each ends with an opcode-0 row) and the active one.
extern const OP_FUNCTION_MAP* const opMapping;
extern const OP_FUNCTION_MAP* const opAdvancedMapping;
extern const OP_FUNCTION_MAP* FunctionMap;

// ---- Manager state -------------------------------------------------------------------------
extern COMMAND_NODE* currentCommand;
extern COMMAND_NODE* unaryOps;
extern COMMAND_NODE* binaryOps;
extern COMMAND_NODE* tertiaryOps;
extern COMMAND_NODE* quaternaryOps;
extern COMMAND_NODE* quinaryOps;
extern COMMAND_NODE* lastOps;
extern COMMAND_NODE* flashAllOps;
extern COMMAND_NODE* noAdapNecOps;

// ---- Life cycle ----------------------------------------------------------------------------
// Basic table, normal output, flash-all and no-adapter modes off, every list empty. TRUE.
BOOLEAN InitManager();
void SetNoAdap(BOOLEAN flagVal);
BOOLEAN IsNoAdapMode();
BOOLEAN IsFlashAllMode();
BOOLEAN IsAdvancedMode();

// ---- Creating and running commands ---------------------------------------------------------
U8 CreateCommand(U32 opcode);
BOOLEAN IsDuplicate(const COMMAND_NODE* commList, U32 currOpCode);
void PurgeCommandList();
BOOLEAN GetNextCommand();
BOOLEAN ExecuteCommand();
// A zero-filled, tracked command with no files; nullptr when memory is exhausted. Not filed.
COMMAND_NODE* NewCommandNode(U32 opcode);
// Appends a command at the tail of a list.
void AppendCommand(COMMAND_NODE** list, COMMAND_NODE* node);

// ---- Argument setters (work on currentCommand) ---------------------------------------------
BOOLEAN SetString(const CHAR* strVal);
// Integer arguments. Hexadecimal text is checked by ConvertHex (its messages on bad text) and
// stored as the number it is: high word the upper 32 bits, low word the lower 32 bits, whatever
// its length or prefix. Decimal text goes to ConvertDec and fills the low word.
BOOLEAN SetIntOne(const CHAR* intVal, U8 base);
BOOLEAN SetIntTwo(const CHAR* intVal, U8 base);
BOOLEAN SetIntThree(const CHAR* intVal, U8 base);
BOOLEAN SetFileOne(const CHAR* fname, const CHAR* mode);
BOOLEAN SetFileTwo(const CHAR* fname, const CHAR* mode);
BOOLEAN SetFileThree(const CHAR* fname, const CHAR* mode);

// Opens fname with mode as the first file of command, as SetFileOne does for currentCommand (the
// run context's way of opening a file named at a console question).
BOOLEAN SetCommandFileOne(COMMAND_NODE* command, const CHAR* fname, const CHAR* mode);

// ---- The run context the handlers read ---------------------------------------------------------
// The manager's record: switches as the switch handlers set them, the running command and the
// selected adapter as ExecuteCommand and the selections set them.
extern RUN_CONTEXT runContext;

// ---- Handler of "-o" -----------------------------------------------------------------------
BOOLEAN SetAdvancedMode(U32 pciChip, U16* status, U32* logInfo);
