// The keyword loop and argument parsing.
#include "intrfc/comline.h"

#include <cstring>
#include <string_view>

#include "manager/help.h"
#include "manager/optable.h"
#include "manager/report.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_output.h"

// Keywords in lookup order; the first row whose keyword matches wins.
constexpr STRING_OPCODE_MAP OpCodeStrMap[OP_CODE_STR_MAP_ROWS] = {
    {OP_CODE_ADVANCED_OPS, PARAM_NONE, "-o"},
    {OP_CODE_LOGGING_BUILD, PARAM_ONE_STRING, "-l"},
    {OP_CODE_FW_FLASH, PARAM_ONE_FILE_R_B, "-f"},
    {OP_CODE_SET_SBR, PARAM_NONE, "-sbr"},
    {OP_CODE_FORCE_MODE, PARAM_NONE, "-force"},
    {OP_CODE_BIOS_FLASH, PARAM_ONE_FILE_R_B, "-b"},
    {OP_CODE_CHOOSE_ADAP_NUM, PARAM_ONE_INT, "-c"},
    {OP_CODE_CHOOSE_ADAP_PCI_INFO, PARAM_ONE_STRING, "-cpci"},
    {OP_CODE_CHECK_SSID, PARAM_ONE_STRING, "-testssid"},
    {OP_CODE_SILENT_OUTPUT, PARAM_NONE, "-s"},
    {OP_CODE_DEBUG_OUTPUT, PARAM_NONE, "-debug"},
    {OP_CODE_FW_FLASH_ALL, PARAM_ONE_FILE_R_B, "-fwall"},
    {OP_CODE_BIOS_FLASH_ALL, PARAM_ONE_FILE_R_B, "-biosall"},
    {OP_CODE_VPD_PROG, PARAM_ONE_FILE_R_A, "-vpd"},
    {OP_CODE_SHOW_VPD, PARAM_NONE, "-showvpd"},
    {OP_CODE_ETH_PROG, PARAM_ONE_FILE_R_A, "-eth"},
    {OP_CODE_SHOW_ETH, PARAM_NONE, "-showeth"},
    {OP_CODE_SAS_ADDR_PROG, PARAM_ONE_STRING, "-sasadd"},
    {OP_CODE_DEVICE_NAME_PROG, PARAM_NONE, "-devicename"},
    {OP_CODE_SCAN_FOR_CHAR, PARAM_ONE_STRING, "-scanchar"},
    {OP_CODE_SAS_ADDR_HI_PROG, PARAM_ONE_STRING, "-sasaddhi"},
    {OP_CODE_ASSEM_PROG, PARAM_ONE_STRING, "-assem"},
    {OP_CODE_TRACER_PROG, PARAM_ONE_STRING, "-tracer"},
    {OP_CODE_ERASE_FLASH, PARAM_ONE_INT_DEC, "-e"},
    {OP_CODE_DISPLAY_HELP, PARAM_NONE, "-?"},
    {OP_CODE_DISPLAY_HELP, PARAM_NONE, "-h"},
    {OP_CODE_DISPLAY_HELP, PARAM_NONE, "-help"},
    {OP_CODE_LIST_CONTROLLER, PARAM_NONE, "-list"},
    {OP_CODE_LIST_ALL_CNTRLS, PARAM_NONE, "-listall"},
    {OP_CODE_LIST_SAS_ADDR, PARAM_NONE, "-listsasadd"},
    {OP_CODE_TAMSEL_VER, PARAM_NONE, "-ver"},
    {OP_CODE_UPLOAD_FW, PARAM_ONE_FILE_W_B, "-ufirmware"},
    {OP_CODE_UPLOAD_MPB, PARAM_ONE_FILE_W_B, "-umpb"},
    {OP_CODE_UPLOAD_BIOS, PARAM_ONE_FILE_W_B, "-ubios"},
    {OP_CODE_UPLOAD_NVDATA, PARAM_ONE_FILE_W_B, "-unvdata"},
    {OP_CODE_UPLOAD_FW_BACKUP, PARAM_ONE_FILE_W_B, "-ufwbackup"},
    {OP_CODE_UPLOAD_FLASH, PARAM_ONE_FILE_W_B, "-uflash"},
    {OP_CODE_RESET, PARAM_NONE, "-reset"},
    {OP_CODE_RESET_ALL, PARAM_NONE, "-resetall"},
    {OP_CODE_TEST_FIRMWARE, PARAM_ONE_STRING, "-testfw"},
    {OP_CODE_TEST_BIOS, PARAM_ONE_STRING, "-testbios"},
    {OP_CODE_TEST_LINK_STATE, PARAM_TWO_INT, "-testls"},
    {OP_CODE_TEST_LINK_STATE_ALL, PARAM_NONE, "-testlsall"},
    {OP_CODE_TEST_PRODUCTID, PARAM_ONE_INT, "-testprodid"},
    {OP_CODE_TEST_NVRAM, PARAM_ONE_INT, "-testnvram"},
    {OP_CODE_DOWNLOAD_COMPLETE_FLASH, PARAM_TWO_FILE_R_B, "-dflash"},
    {OP_CODE_SAS_ADDR_METHOD, PARAM_ONE_STRING, "-method"},
    {OP_CODE_NO_RESET, PARAM_NONE, "-noreset"},
    {OP_CODE_LIST_ALL_BOARDS, PARAM_NONE, "-listallboards"},
    {OP_CODE_INVALID, PARAM_NONE, "INVALID"},
};

static_assert(OpCodeStrMap[OP_CODE_STR_MAP_ROWS - 1].opcode == OP_CODE_INVALID);

namespace {

// Every row but the closing one is a keyword of its own (a second row of the same keyword would
// never be reached), written with its leading '-', for a command.
constexpr bool KeywordRowsAreSound() {
  for (size_t i = 0; i + 1 < OP_CODE_STR_MAP_ROWS; ++i) {
    const std::string_view keyword = OpCodeStrMap[i].opString;
    if (OpCodeStrMap[i].opcode == OP_CODE_INVALID || keyword.size() < 2 || keyword[0] != '-') {
      return false;
    }
    for (size_t j = i + 1; j + 1 < OP_CODE_STR_MAP_ROWS; ++j) {
      if (keyword == OpCodeStrMap[j].opString) {
        return false;
      }
    }
  }
  return true;
}
static_assert(KeywordRowsAreSound(), "one row per keyword, each a '-' keyword for a command");

constexpr bool Contains(const auto& list, U32 opcode) {
  for (U32 listed : list) {
    if (listed == opcode) return true;
  }
  return false;
}

constexpr bool HasKeyword(U32 opcode) {
  for (size_t i = 0; i + 1 < OP_CODE_STR_MAP_ROWS; ++i) {
    if (OpCodeStrMap[i].opcode == opcode) return true;
  }
  return false;
}

constexpr bool HasHelpRow(U32 opcode) {
  for (U32 i = 0; i < HELP_DISPLAY_ROWS; ++i) {
    if (displayNodes[i].opcode == opcode) return true;
  }
  return false;
}

// An argument class the parser can take: at most seven arguments, each an integer, a file or a
// string, integers and files only as the first three (the command has three of each), and
// nothing in the descriptors past the count.
constexpr bool ArgumentClassIsSound(U32 argClass) {
  const U32 count = argClass & PARAM_NUM_MASK;
  if (count > 7) return false;
  for (U32 k = 1; k <= 7; ++k) {
    const U32 descriptor = (argClass >> (PARAM_ONE_SHIFT * k)) & PARAM_DESC_MASK;
    if (k > count) {
      if (descriptor != 0) return false;
      continue;
    }
    const U32 type = descriptor & PARAM_TYPE_MASK;
    if (type == PARAM_TYPE_MASK || (type != PARAM_TYPE_STRING && k > 3)) return false;
  }
  return true;
}

// Every keyword names a command the handler tables run, with an argument class the parser can
// take; the keywords of one command (the help keywords) share its class, which is looked up by
// the first of them.
constexpr bool KeywordsMatchTheHandlerTable() {
  for (size_t i = 0; i + 1 < OP_CODE_STR_MAP_ROWS; ++i) {
    const STRING_OPCODE_MAP& row = OpCodeStrMap[i];
    if (HandlerRowIndex(row.opcode) < 0 || !ArgumentClassIsSound(row.argClass)) return false;
    for (size_t j = 0; j < i; ++j) {
      if (OpCodeStrMap[j].opcode == row.opcode && OpCodeStrMap[j].argClass != row.argClass) {
        return false;
      }
    }
  }
  return true;
}
static_assert(KeywordsMatchTheHandlerTable(),
              "every keyword has a handler row and one sound argument class");

// Every handler row is reached by a keyword, except the ones set apart as having none.
constexpr bool EveryHandlerHasAKeyword() {
  for (const HANDLER_ROW& row : handlerRows) {
    if (HasKeyword(row.opcode) == Contains(OP_CODES_WITHOUT_KEYWORD, row.opcode)) return false;
  }
  return true;
}
static_assert(EveryHandlerHasAKeyword(), "a keyword for every handler row not set apart");

// True when text starts with a tab, then keyword, then a space or a colon.
constexpr bool UsageNamesKeyword(std::string_view text, std::string_view keyword) {
  return text.size() > keyword.size() + 1 && text[0] == '\t' &&
         text.substr(1, keyword.size()) == keyword &&
         (text[keyword.size() + 1] == ' ' || text[keyword.size() + 1] == ':');
}

// Every command has its usage text in the help table, except the ones set apart; a command that
// takes arguments always has one, as a syntax error shows it. Every usage text describes a
// command of the keyword table and starts with one of its keywords, so no row points at the text
// of another command.
constexpr bool EveryCommandHasItsUsage() {
  for (size_t i = 0; i + 1 < OP_CODE_STR_MAP_ROWS; ++i) {
    const STRING_OPCODE_MAP& row = OpCodeStrMap[i];
    const bool setApart = Contains(OP_CODES_WITHOUT_HELP, row.opcode);
    if (HasHelpRow(row.opcode) == setApart) return false;
    if (setApart && row.argClass != PARAM_NONE) return false;
  }
  for (U32 i = 0; i < HELP_DISPLAY_ROWS; ++i) {
    const std::string_view text = helpStrings[displayNodes[i].helpStringIndex];
    bool named = false;
    for (size_t k = 0; k + 1 < OP_CODE_STR_MAP_ROWS; ++k) {
      if (OpCodeStrMap[k].opcode == displayNodes[i].opcode &&
          UsageNamesKeyword(text, OpCodeStrMap[k].opString)) {
        named = true;
      }
    }
    if (!named) return false;
  }
  return true;
}
static_assert(EveryCommandHasItsUsage(),
              "a usage text, starting with its keyword, for every command not set apart");

}  // namespace

U16 argNum = 0;
CHAR** argList = nullptr;
U16 currentArg = 0;
CHAR stringBuffer[STRING_BUFFER_SIZE];

// Set when GetNextArgs refused an argument that does not fit stringBuffer.
static BOOLEAN gArgTooLong = FALSE;

BOOLEAN GetNextArgs() {
  gArgTooLong = FALSE;
  if (currentArg >= argNum || argList == nullptr) {
    return FALSE;
  }
  const CHAR* arg = argList[currentArg];
  if (arg == nullptr) {
    arg = "";
  }
  size_t len = strnlen(arg, MAX_ARG_LENGTH);
  if (len >= MAX_ARG_LENGTH) {
    gArgTooLong = TRUE;
    return FALSE;
  }
  memcpy(stringBuffer, arg, len);
  stringBuffer[len] = '\0';
  currentArg++;
  return TRUE;
}

BOOLEAN GetNextArgsTooLong() {
  return gArgTooLong;
}

// Reports the argument GetNextArgs refused: its first characters only.
static void ReportArgTooLong() {
  PrintMessage(OUTPUT_ERROR, "\tERROR: Argument too long (at most %u characters): %.40s...\n",
               MAX_ARG_LENGTH - 1, argList[currentArg]);
}

U32 LookupOpcode(const CHAR* arg) {
  for (const STRING_OPCODE_MAP& row : OpCodeStrMap) {
    if (row.opcode != OP_CODE_INVALID && strcmp(row.opString, arg) == 0) {
      return row.opcode;
    }
  }
  return OP_CODE_INVALID;
}

U32 LookupArgClass(U32 opcode) {
  for (const STRING_OPCODE_MAP& row : OpCodeStrMap) {
    if (row.opcode == opcode) {
      return row.argClass;
    }
  }
  return PARAM_NONE;
}

// Takes the next argument for a command; reports a missing or over-long one.
static BOOLEAN TakeArgument() {
  if (GetNextArgs()) {
    return TRUE;
  }
  if (GetNextArgsTooLong()) {
    ReportArgTooLong();
  } else {
    PrintMessage(OUTPUT_ERROR, "\tERROR: Insufficient arguments specified\n");
  }
  return FALSE;
}

// Takes the argument of a file or number descriptor: there are three of each, numbered from 1.
static BOOLEAN TakeNumberedArgument(U32 paramNum) {
  return paramNum >= 1 && paramNum <= 3 && TakeArgument();
}

BOOLEAN ParseArg(U32 argInfo, U32 paramNum) {
  switch (argInfo & PARAM_TYPE_MASK) {
    case PARAM_TYPE_FILE: {
      CHAR mode[3] = {(argInfo & PARAM_FILE_WRITE) ? 'w' : 'r', '\0', '\0'};
      if (argInfo & PARAM_FILE_BINARY) {
        mode[1] = 'b';
      }
      static BOOLEAN (*const kFileSetters[])(const CHAR*, const CHAR*) = {SetFileOne, SetFileTwo,
                                                                          SetFileThree};
      return TakeNumberedArgument(paramNum) && kFileSetters[paramNum - 1](stringBuffer, mode);
    }
    case PARAM_TYPE_INT: {
      U8 base = (argInfo & PARAM_INT_DECIMAL) ? BASE_DEC : BASE_HEX;
      static BOOLEAN (*const kIntSetters[])(const CHAR*, U8) = {SetIntOne, SetIntTwo, SetIntThree};
      return TakeNumberedArgument(paramNum) && kIntSetters[paramNum - 1](stringBuffer, base);
    }
    case PARAM_TYPE_STRING:
      if (!TakeArgument()) {
        return FALSE;
      }
      // A longer text would be cut by the command's string field: refuse it instead, so that
      // no command (a log file name, an address) silently acts on a shortened text.
      if (strlen(stringBuffer) > MAX_STR_SIZE - 1) {
        PrintMessage(OUTPUT_ERROR, "\tERROR: Argument too long (at most %u characters): %s\n",
                     MAX_STR_SIZE - 1, stringBuffer);
        return FALSE;
      }
      return SetString(stringBuffer);
    default:
      return FALSE;
  }
}

BOOLEAN ParseComArgs(U32 argInfo) {
  U32 count = argInfo & PARAM_NUM_MASK;
  if (count > 7) {
    return FALSE;
  }
  for (U32 k = 1; k <= count; k++) {
    U32 descriptor = (argInfo >> (PARAM_ONE_SHIFT * k)) & PARAM_DESC_MASK;
    if (!ParseArg(descriptor, k)) {
      return FALSE;
    }
  }
  return TRUE;
}

static BOOLEAN ExitProgram() {
  PrintMessage(OUTPUT_SILENT, "\tExiting Program.\n");
  return FALSE;
}

BOOLEAN CommandLineEntry(U16 argc, CHAR** argv) {
  argNum = argc;
  argList = argv;
  currentArg = 1;
  PalSetLogArguments(argc, argv);

  while (GetNextArgs()) {
    U32 opcode = LookupOpcode(stringBuffer);
    if (opcode == OP_CODE_INVALID) {
      PrintMessage(OUTPUT_ERROR, "\tERROR:  Invalid command %s\n\n", stringBuffer);
      return ExitProgram();
    }

    U8 created = CreateCommand(opcode);
    if (created != ZANDRI_CRT_COMMAND_SUCCESS) {
      if (created == ZANDRI_CRT_COMMAND_DUPLICATE) {
        PrintMessage(
            OUTPUT_ERROR,
            "\tERROR: Couldn't Create Command %s:\n\tDuplicate commands are not allowed.\n",
            stringBuffer);
      } else if (created == ZANDRI_CRT_COMMAND_ONE_ADAP) {
        PrintMessage(OUTPUT_ERROR,
                     "\tERROR: Couldn't Create Command %s:\n\tOnly one adapter choice allowed.\n",
                     stringBuffer);
      } else if (created == ZANDRI_CRT_COMMAND_ONE_FLAG) {
        PrintMessage(
            OUTPUT_ERROR,
            "\tERROR: Couldn't Create Command %s:\n\tOnly one output flag choice allowed.\n",
            stringBuffer);
      } else {
        PrintMessage(OUTPUT_ERROR, "\tERROR: Couldn't Create Command %s\n", stringBuffer);
      }
      return ExitProgram();
    }
    ReportNoteCommand(currentCommand, stringBuffer);

    if (!ParseComArgs(LookupArgClass(opcode))) {
      if (!GetNextArgsTooLong()) {
        PrintMessage(OUTPUT_SILENT, "\tSyntax Error see Command Usage below:\n\n");
        PrintMessage(OUTPUT_SILENT, "%s\n", GetHelpString(opcode));
      }
      return ExitProgram();
    }
  }
  if (GetNextArgsTooLong()) {
    ReportArgTooLong();
    return ExitProgram();
  }

  return ExecuteCommand() ? TRUE : FALSE;
}
