// The command manager: command lists per execution class, argument store, execution.
#include "manager/resmngr.h"

#include <cstdint>
#include <cstring>

#include "manager/adapters.h"
#include "manager/memtrack.h"
#include "manager/output.h"
#include "manager/report.h"
#include "manager/writeguard.h"
#include "pal/linux/linuxpal_chars.h"
#include "pal/linux/linuxpal_files.h"
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_signals.h"
#include "primitiv/runcontext.h"
#include "util/strops.h"

COMMAND_NODE* currentCommand = nullptr;
COMMAND_NODE* unaryOps = nullptr;
COMMAND_NODE* binaryOps = nullptr;
COMMAND_NODE* tertiaryOps = nullptr;
COMMAND_NODE* quaternaryOps = nullptr;
COMMAND_NODE* quinaryOps = nullptr;
COMMAND_NODE* lastOps = nullptr;
COMMAND_NODE* flashAllOps = nullptr;
COMMAND_NODE* noAdapNecOps = nullptr;

const OP_FUNCTION_MAP* FunctionMap = nullptr;
RUN_CONTEXT runContext = {};

static BOOLEAN flashAll = FALSE;
static BOOLEAN NoAdapter = FALSE;
// Set once the implicit choice of adapter 0 was made, so it is never made twice.
static BOOLEAN gImplicitChoiceMade = FALSE;

BOOLEAN InitManager() {
  FunctionMap = opMapping;
  outputFlags = OUTPUT_NORMAL;
  flashAll = FALSE;
  NoAdapter = FALSE;
  gImplicitChoiceMade = FALSE;
  currentCommand = nullptr;
  unaryOps = binaryOps = tertiaryOps = quaternaryOps = nullptr;
  quinaryOps = lastOps = flashAllOps = noAdapNecOps = nullptr;
  // The handlers below the manager read the run through this record: no switch set, no command
  // running, no adapter selected yet, and the manager's two services.
  runContext = RUN_CONTEXT{};
  runContext.ensureIOCOperational = EnsureIOCOperational;
  runContext.openFileOne = SetCommandFileOne;
  SetRunContext(&runContext);
  static_assert(COMMAND_INPUT_SIZE == MAX_INPUT_STRING, "one size of a console answer");
  return TRUE;
}

void SetNoAdap(BOOLEAN flagVal) {
  NoAdapter = flagVal;
}
BOOLEAN IsNoAdapMode() {
  return NoAdapter;
}
BOOLEAN IsFlashAllMode() {
  return flashAll;
}
BOOLEAN IsAdvancedMode() {
  return FunctionMap == opAdvancedMapping ? TRUE : FALSE;
}

COMMAND_NODE* NewCommandNode(U32 opcode) {
  auto* node = static_cast<COMMAND_NODE*>(TrackMem(sizeof(COMMAND_NODE)));
  if (node == nullptr) {
    return nullptr;
  }
  node->opcode = opcode;
  node->fileOne = INVALID_FILE;
  node->fileTwo = INVALID_FILE;
  node->fileThree = INVALID_FILE;
  return node;
}

void AppendCommand(COMMAND_NODE** list, COMMAND_NODE* node) {
  node->next = nullptr;
  while (*list != nullptr) {
    list = &(*list)->next;
  }
  *list = node;
}

BOOLEAN IsDuplicate(const COMMAND_NODE* commList, U32 currOpCode) {
  if (currOpCode == OP_CODE_BIOS_FLASH) {
    return FALSE;
  }
  for (const COMMAND_NODE* node = commList; node != nullptr; node = node->next) {
    if (node->opcode == currOpCode) {
      return TRUE;
    }
  }
  return FALSE;
}

void PurgeCommandList() {
  binaryOps = nullptr;
  tertiaryOps = nullptr;
  quaternaryOps = nullptr;
  quinaryOps = nullptr;
  lastOps = nullptr;
}

// Files the new command in a list that refuses an opcode it already holds.
static U8 FileUnlessDuplicate(COMMAND_NODE** list, COMMAND_NODE* node) {
  if (IsDuplicate(*list, node->opcode)) {
    return ZANDRI_CRT_COMMAND_DUPLICATE;
  }
  AppendCommand(list, node);
  return ZANDRI_CRT_COMMAND_SUCCESS;
}

// Files the new command in a list that holds one command at most; a second gets refusal.
static U8 FileUnlessTaken(COMMAND_NODE** list, COMMAND_NODE* node, U8 refusal) {
  if (*list != nullptr) {
    return refusal;
  }
  AppendCommand(list, node);
  return ZANDRI_CRT_COMMAND_SUCCESS;
}

U8 CreateCommand(U32 opcode) {
  COMMAND_NODE* node = NewCommandNode(opcode);
  if (node == nullptr) {
    return ZANDRI_CRT_COMMAND_FAILURE;
  }
  currentCommand = node;

  if (NoAdapter) {
    if (opcode == OP_CODE_ADVANCED_OPS || opcode == OP_CODE_DISPLAY_HELP ||
        opcode == OP_CODE_TAMSEL_VER) {
      return FileUnlessDuplicate(&noAdapNecOps, node);
    }
    PrintMessage(OUTPUT_SILENT, "\tERROR: Command Not allowed without an adapter!\n");
    return ZANDRI_CRT_COMMAND_FAILURE;
  }

  U8 result = ZANDRI_CRT_COMMAND_SUCCESS;
  switch (OpClass(opcode)) {
    case OP_UNARY:
      result = FileUnlessDuplicate(&unaryOps, node);
      break;
    case OP_BINARY:
      result = FileUnlessTaken(&binaryOps, node, ZANDRI_CRT_COMMAND_ONE_ADAP);
      break;
    case OP_TERTIARY:
      result = FileUnlessTaken(&tertiaryOps, node, ZANDRI_CRT_COMMAND_DUPLICATE);
      break;
    case OP_QUATERNARY:
      result = FileUnlessDuplicate(&quaternaryOps, node);
      break;
    case OP_QUINARY:
      result = FileUnlessDuplicate(&quinaryOps, node);
      break;
    case OP_LAST:
      result = FileUnlessDuplicate(&lastOps, node);
      break;
    case OP_FLASH_ALL:
      result = FileUnlessDuplicate(&flashAllOps, node);
      if (result == ZANDRI_CRT_COMMAND_SUCCESS && !flashAll) {
        flashAll = TRUE;
        PrintMessage(OUTPUT_SILENT, "\tIgnoring All other commands except for output flags\n");
      }
      break;
    case OP_NOADAP_NEEDED:
      result = FileUnlessDuplicate(&noAdapNecOps, node);
      break;
    default:
      break;  // no keyword has another class: the command is filed nowhere
  }

  if (flashAll) {
    PurgeCommandList();
  }
  return result;
}

// Takes the head of a list as the current command.
static void TakeHead(COMMAND_NODE** list) {
  currentCommand = *list;
  *list = (*list)->next;
  currentCommand->next = nullptr;
}

BOOLEAN GetNextCommand() {
  if (NoAdapter) {
    if (noAdapNecOps == nullptr) {
      return FALSE;
    }
    TakeHead(&noAdapNecOps);
    return TRUE;
  }

  COMMAND_NODE** order[] = {&unaryOps,    &noAdapNecOps,  &flashAllOps, &binaryOps,
                            &tertiaryOps, &quaternaryOps, &quinaryOps,  &lastOps};
  for (COMMAND_NODE** list : order) {
    if (*list == nullptr) {
      continue;
    }
    bool needsAdapter =
        list == &tertiaryOps || list == &quaternaryOps || list == &quinaryOps || list == &lastOps;
    if (needsAdapter && adapterSelected == nullptr && !gImplicitChoiceMade) {
      // No adapter chosen yet: choose adapter 0 first; the pending command stays in its list.
      gImplicitChoiceMade = TRUE;
      COMMAND_NODE* choose = NewCommandNode(OP_CODE_CHOOSE_ADAP_NUM);
      if (choose == nullptr) {
        return FALSE;
      }
      choose->intOneLow = 0;
      currentCommand = choose;
      return TRUE;
    }
    if (list == &flashAllOps) {
      SetAdapterSelected(adapterList);
    }
    TakeHead(list);
    return TRUE;
  }
  return FALSE;
}

static OP_HANDLER FindHandler(U32 opcode) {
  for (const OP_FUNCTION_MAP* row = FunctionMap; row != nullptr && row->opcode != 0; row++) {
    if (row->opcode == opcode) {
      return row->teskFunctionCall;
    }
  }
  return nullptr;
}

static void CloseCommandFiles(COMMAND_NODE* cmd) {
  U32* files[] = {&cmd->fileOne, &cmd->fileTwo, &cmd->fileThree};
  for (U32* file : files) {
    if (*file != INVALID_FILE) {
      FileClose(*file);
      *file = INVALID_FILE;
    }
  }
}

// After a flash the controller is brought back to operational before the next command runs.
static void EnsureOperationalAfterFlash() {
  if (!EnsureIOCOperational(TRUE)) {
    PrintMessage(OUTPUT_SILENT, "\tController Number %u is not operational\n",
                 adapterSelected->adapterNum);
  }
}

// A failed command ends the run: the controller's fault code and the exception it returned, if
// any, and the closing lines.
static void ReportFailureAndStop(U16 status, U32 logInfo) {
  if (adapterSelected != nullptr) {
    U32 state = GetIOCState(adapterSelected->adapterHandle);
    if ((state & TESK2_IOC_STATE_MASK) == TESK2_IOC_STATE_FAULT) {
      PrintMessage(OUTPUT_SILENT, "\tFirmware fault occurred. Fault code: %02x\n",
                   state & TESK2_DOORBELL_FAULT_CODE_MASK);
    }
  }
  if (status != 0) {
    PrintMessage(OUTPUT_SILENT, "\tFirmware Returned Exception. IOCStatus=0x%x, IOCLogInfo=0x%x\n",
                 status, logInfo);
  }
  ReportClosing();
  PrintMessage(OUTPUT_SILENT, "\tDue to error remaining commands will not be executed.\n");
  PrintMessage(OUTPUT_SILENT, "\tUnable to Process Commands.\n");
  PrintMessage(OUTPUT_SILENT, "\tExiting Tamsel.\n");
  ConnectDisconnectController(0);
}

// The closing lines of a run that went through every command.
static void ReportRunEnd(BOOLEAN result) {
  ReportClosing();
  if (result) {
    PrintMessage(OUTPUT_SILENT, "\tFinished Processing Commands Successfully.\n");
  } else {
    PrintMessage(OUTPUT_SILENT, "\tUnable to Process Commands.\n");
  }
  PrintMessage(OUTPUT_SILENT, "\tExiting Tamsel.\n");
  ConnectDisconnectController(0);
}

BOOLEAN ExecuteCommand() {
  ConnectDisconnectController(0);
  BOOLEAN result = TRUE;
  // Set once a command was skipped because the active table has no handler for it. The run goes
  // on, but it did not do all it was asked to, so it cannot end as a success.
  BOOLEAN commandSkipped = FALSE;
  U32 lastExecuted = OP_CODE_INVALID;

  while (GetNextCommand()) {
    PalCheckInterrupt();
    COMMAND_NODE* cmd = currentCommand;
    if ((lastExecuted == OP_CODE_FW_FLASH || lastExecuted == OP_CODE_FW_FLASH_ALL) &&
        adapterSelected != nullptr) {
      lastExecuted = OP_CODE_INVALID;
      EnsureOperationalAfterFlash();
    }

    ReportCommandStart(
        cmd, adapterSelected != nullptr ? static_cast<S32>(adapterSelected->adapterNum) : -1);
    OP_HANDLER handler = FindHandler(cmd->opcode);
    if (handler == nullptr) {
      ReportCommandNotFound();
      PrintMessage(OUTPUT_SILENT, "\tOperation not found: %08X.\n", cmd->opcode);
      result = FALSE;
      commandSkipped = TRUE;
      continue;
    }

    U16 status = 0;
    U32 logInfo = 0;
    U32 pciChip = adapterSelected != nullptr ? adapterSelected->adapterHandle : 0;
    const BOOLEAN writing = IsWritingCommand(cmd->opcode);
    runContext.command = cmd;
    if (writing && !WritingCommandMayStart(cmd->opcode)) {
      result = FALSE;
    } else {
      result = handler(pciChip, &status, &logInfo);
    }
    runContext.command = nullptr;
    if (writing) {
      WritingCommandDone();
    }
    const int held = PalReleaseInterruptions();
    if (held != 0) {
      // The command's change was not cut short; the run stops before the next command.
      if (result) {
        PrintMessage(OUTPUT_SILENT,
                     "\tInterrupted by %s: held until the command had finished; its change is "
                     "complete. Remaining commands will not be executed.\n",
                     PalSignalName(held));
      } else {
        PrintMessage(OUTPUT_SILENT,
                     "\tInterrupted by %s: held until the command had finished. Remaining "
                     "commands will not be executed.\n",
                     PalSignalName(held));
      }
    }
    ReportCommandEnd(result, status, logInfo);
    CloseCommandFiles(cmd);
    lastExecuted = cmd->opcode;
    if (held != 0) {
      if (result) {
        ReportRunEnd(FALSE);
      } else {
        ReportFailureAndStop(status, logInfo);
      }
      return FALSE;
    }

    if (!result) {
      ReportFailureAndStop(status, logInfo);
      return FALSE;
    }
    if (status != 0) {
      PrintMessage(OUTPUT_SILENT,
                   "\tDue to Exception Command not Executed. IOCStatus=0x%x, IOCLogInfo=0x%x\n",
                   status, logInfo);
    }
  }

  if (commandSkipped) {
    result = FALSE;
  }
  ReportRunEnd(result);
  return result;
}

BOOLEAN SetAdvancedMode(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  FunctionMap = opAdvancedMapping;
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  PrintMessage(OUTPUT_SILENT, "\tAdvanced Mode Set\n\n");
  return TRUE;
}

// ---- Argument setters ------------------------------------------------------------------------

BOOLEAN SetString(const CHAR* strVal) {
  if (currentCommand == nullptr || strVal == nullptr) {
    return FALSE;
  }
  size_t len = strnlen(strVal, MAX_STR_SIZE - 1);
  memcpy(currentCommand->stringOne, strVal, len);
  currentCommand->stringOne[len] = '\0';
  return TRUE;
}

// Longest number text handed to the converters (their length count is 8 bits wide).
constexpr size_t MAX_NUMBER_TEXT = 255;

// The value of a hexadecimal text that ConvertHex accepted (at most 16 characters with its
// prefix, every one a digit), as the 64-bit number it is: high word the upper 32 bits, low word
// the lower 32 bits. ConvertHex itself puts the leading eight digits of a 9- to 15-digit text
// (and the digits after "0x" in a 9- or 10-character text) into the high word, which for a
// number argument names another value than the one typed: "0x00000003" would be PHY 0, not 3.
static void StoreHexNumber(const CHAR* text, U32* high, U32* low) {
  const CHAR* digits = text;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits += 2;
  }
  uint64_t value = 0;
  for (const CHAR* p = digits; *p != '\0'; p++) {
    value = (value << 4) | CharToInt(*p, 16);
  }
  *high = static_cast<U32>(value >> 32);
  *low = static_cast<U32>(value & 0xFFFFFFFFu);
}

static BOOLEAN SetInt(const CHAR* intVal, U8 base, U32* high, U32* low) {
  if (currentCommand == nullptr || intVal == nullptr) {
    return FALSE;
  }
  BOOLEAN ok = FALSE;
  if (strnlen(intVal, MAX_NUMBER_TEXT + 1) > MAX_NUMBER_TEXT) {
    ok = FALSE;
  } else if (base == BASE_DEC) {
    ok = ConvertDec(intVal, low);
  } else {
    ok = ConvertHex(intVal, low, high);
    if (ok) {
      StoreHexNumber(intVal, high, low);
    }
  }
  if (!ok) {
    PrintMessage(OUTPUT_ERROR, "\tERROR: Input string is not a valid integer: %s\n", intVal);
  }
  return ok;
}

BOOLEAN SetIntOne(const CHAR* intVal, U8 base) {
  if (currentCommand == nullptr) return FALSE;
  return SetInt(intVal, base, &currentCommand->intOneHigh, &currentCommand->intOneLow);
}
BOOLEAN SetIntTwo(const CHAR* intVal, U8 base) {
  if (currentCommand == nullptr) return FALSE;
  return SetInt(intVal, base, &currentCommand->intTwoHigh, &currentCommand->intTwoLow);
}
BOOLEAN SetIntThree(const CHAR* intVal, U8 base) {
  if (currentCommand == nullptr) return FALSE;
  return SetInt(intVal, base, &currentCommand->intThreeHigh, &currentCommand->intthreeLow);
}

static BOOLEAN OpenArgumentFile(const CHAR* fname, const CHAR* mode, U32* handle, U32* size) {
  if (fname == nullptr || mode == nullptr) {
    return FALSE;
  }
  // An output file is only checked and reserved here: it is written whole once its command
  // has succeeded, so a parse error or a failed command leaves it as it was.
  *handle = mode[0] == 'w' ? FileReserveOutput(fname, size) : FileOpen(fname, mode, size);
  if (*handle == INVALID_FILE) {
    *size = 0;
    PrintMessage(OUTPUT_ERROR, "\tERROR: Could not open file: %s:\n", fname);
    return FALSE;
  }
  return TRUE;
}

static BOOLEAN SetReadableFile(const CHAR* fname, const CHAR* mode, U32* handle, U32* size,
                               U8** buf) {
  if (!OpenArgumentFile(fname, mode, handle, size)) {
    return FALSE;
  }
  if (mode[0] != 'r') {
    return TRUE;
  }
  // A FIFO, a pipe or a /proc file reports no size: its content is what reading gives, up to
  // the limit of its kind.
  const U32 limit = strchr(mode, 'b') != nullptr ? MAX_IMAGE_FILE_SIZE : MAX_TEXT_FILE_SIZE;
  U8* content = nullptr;
  U32 length = 0;
  const U8 read = *size > limit ? FILE_TOO_LARGE
                  : *size == 0  ? FileReadToEnd(*handle, limit, &content, &length)
                                : FILE_SUCCESS;
  const MemBlock readContent(content);
  if (read == FILE_TOO_LARGE) {
    PrintMessage(OUTPUT_ERROR, "\tERROR: File %s is too large: at most %u bytes are supported\n",
                 fname, limit);
    return FALSE;
  }
  if (read != FILE_SUCCESS) {
    PrintMessage(OUTPUT_ERROR, "\tERROR: Could not read file: %s:\n", fname);
    return FALSE;
  }
  if (*size == 0) {
    *buf = static_cast<U8*>(RequestBuffer(length + 1));
    if (*buf == nullptr) {
      return FALSE;
    }
    MemCopy(content, *buf, length);
    *size = length;
    return TRUE;
  }
  // One byte more than the content, so an empty file still gets a buffer.
  *buf = static_cast<U8*>(RequestBuffer(*size + 1));
  if (*buf == nullptr) {
    return FALSE;
  }
  if (*size > 0 && FileRead(*handle, *size, *buf) != FILE_SUCCESS) {
    PrintMessage(OUTPUT_ERROR, "\tERROR: Could not read file: %s:\n", fname);
    return FALSE;
  }
  return TRUE;
}

BOOLEAN SetCommandFileOne(COMMAND_NODE* command, const CHAR* fname, const CHAR* mode) {
  if (command == nullptr) return FALSE;
  return SetReadableFile(fname, mode, &command->fileOne, &command->fileOneSize,
                         &command->fileOneBuf);
}
BOOLEAN SetFileOne(const CHAR* fname, const CHAR* mode) {
  return SetCommandFileOne(currentCommand, fname, mode);
}
BOOLEAN SetFileTwo(const CHAR* fname, const CHAR* mode) {
  if (currentCommand == nullptr) return FALSE;
  return SetReadableFile(fname, mode, &currentCommand->fileTwo, &currentCommand->fileTwoSize,
                         &currentCommand->fileTwoBuf);
}
BOOLEAN SetFileThree(const CHAR* fname, const CHAR* mode) {
  if (currentCommand == nullptr) return FALSE;
  return OpenArgumentFile(fname, mode, &currentCommand->fileThree, &currentCommand->fileThreeSize);
}
