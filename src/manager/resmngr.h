// The command manager: one list of commands per execution class, the argument store the
// handlers read, execution class by class through the active opcode-to-handler table.
#pragma once

#include "common/basetypes.h"
#include "manager/commands.h"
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
// One constant per command, named and valued by its row (manager/commands.h).
#define TAMSEL_OPCODE_NAME(opcode, value, ...) constexpr U32 opcode = value;
TAMSEL_COMMANDS(TAMSEL_OPCODE_NAME)
#undef TAMSEL_OPCODE_NAME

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
