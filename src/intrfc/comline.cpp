// The keyword loop and argument parsing.
#include "intrfc/comline.h"

#include <cstring>
#include <string_view>

#include "manager/help.h"
#include "manager/optable.h"
#include "manager/report.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_output.h"

namespace {

// A keyword copied into a row's field; FALSE (the field left cut) when it does not fit with its NUL.
constexpr bool CopyKeyword(const CHAR* keyword, CHAR (&field)[MAX_OP_STRING_SIZE]) {
  size_t i = 0;
  for (; keyword[i] != '\0'; ++i) {
    if (i + 1 >= MAX_OP_STRING_SIZE) return false;
    field[i] = keyword[i];
  }
  field[i] = '\0';
  return true;
}

constexpr std::array<STRING_OPCODE_MAP, OP_CODE_STR_MAP_ROWS> BuildKeywordTable() {
  std::array<STRING_OPCODE_MAP, OP_CODE_STR_MAP_ROWS> table{};
  size_t row = 0;
  for (const COMMAND_KEYWORDS& command : commandKeywords) {
    for (const CHAR* keyword : command.keywords) {
      if (keyword == nullptr) continue;
      table[row].opcode = command.opcode;
      table[row].argClass = command.argClass;
      if (!CopyKeyword(keyword, table[row].opString)) table[row].opcode = OP_CODE_INVALID;
      row++;
    }
  }
  table[row] = {OP_CODE_INVALID, PARAM_NONE, "INVALID"};
  return table;
}

}  // namespace

// Keywords in lookup order; the first row whose keyword matches wins.
constexpr std::array<STRING_OPCODE_MAP, OP_CODE_STR_MAP_ROWS> OpCodeStrMap = BuildKeywordTable();

static_assert(OpCodeStrMap[OP_CODE_STR_MAP_ROWS - 1].opcode == OP_CODE_INVALID);

namespace {

// Every row but the closing one is a keyword of its own (a second row of the same keyword would
// never be reached), written with its leading '-', for a command, and fits its field.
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

// True when text starts with a tab, then keyword, then a space or a colon.
constexpr bool UsageNamesKeyword(std::string_view text, std::string_view keyword) {
  return text.size() > keyword.size() + 1 && text[0] == '\t' &&
         text.substr(1, keyword.size()) == keyword &&
         (text[keyword.size() + 1] == ' ' || text[keyword.size() + 1] == ':');
}

// A command that takes arguments has its usage text in the help table, as a syntax error shows
// it. Every usage text describes a command of the keyword table and starts with one of its
// keywords, so no row points at the text of another command.
constexpr bool EveryCommandHasItsUsage() {
  for (size_t i = 0; i + 1 < OP_CODE_STR_MAP_ROWS; ++i) {
    const STRING_OPCODE_MAP& row = OpCodeStrMap[i];
    if (row.argClass != PARAM_NONE && !HasHelpRow(row.opcode)) return false;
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
              "a usage text, starting with its keyword, for every command that takes arguments");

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
