// The keyword loop: looks each word up in the keyword table, creates its command and consumes
// the command's arguments as the table's argument class prescribes.
#pragma once

#include <array>
#include <cstddef>

#include "common/basetypes.h"
#include "manager/commands.h"
#include "manager/resmngr.h"

// Argument classes: bits 3-0 the number of arguments, then one 4-bit descriptor per argument.
constexpr U32 PARAM_NUM_MASK = 0x0000000F;
constexpr U32 PARAM_ONE_SHIFT = 4;
constexpr U32 PARAM_TWO_SHIFT = 8;
constexpr U32 PARAM_THREE_SHIFT = 12;
constexpr U32 PARAM_FOUR_SHIFT = 16;
constexpr U32 PARAM_FIVE_SHIFT = 20;
constexpr U32 PARAM_SIX_SHIFT = 24;
constexpr U32 PARAM_SEVEN_SHIFT = 28;
constexpr U32 PARAM_DESC_MASK = 0xF;
constexpr U32 PARAM_TYPE_MASK = 0x3;
constexpr U32 PARAM_TYPE_INT = 0x0;
constexpr U32 PARAM_TYPE_FILE = 0x1;
constexpr U32 PARAM_TYPE_STRING = 0x2;
constexpr U32 PARAM_FILE_WRITE = 0x4;
constexpr U32 PARAM_FILE_BINARY = 0x8;
constexpr U32 PARAM_INT_DECIMAL = 0x8;

constexpr U32 PARAM_NONE = 0x00;
constexpr U32 PARAM_ONE_INT = 0x01;
constexpr U32 PARAM_ONE_INT_DEC = 0x81;
constexpr U32 PARAM_ONE_STRING = 0x21;
constexpr U32 PARAM_ONE_FILE_R_A = 0x11;
constexpr U32 PARAM_ONE_FILE_R_B = 0x91;
constexpr U32 PARAM_ONE_FILE_W_B = 0xD1;
constexpr U32 PARAM_TWO_INT = 0x02;
constexpr U32 PARAM_TWO_FILE_R_B = 0x992;

constexpr U32 MAX_OP_STRING_SIZE = 20;

struct STRING_OPCODE_MAP {
  U32 opcode;
  U32 argClass;
  CHAR opString[MAX_OP_STRING_SIZE];
};

// One command's keywords and argument class as its row gives them (manager/commands.h).
constexpr size_t MAX_KEYWORDS_PER_COMMAND = 3;
struct COMMAND_KEYWORDS {
  U32 opcode;
  U32 argClass;
  const CHAR* keywords[MAX_KEYWORDS_PER_COMMAND];  // in keyword-table order; nullptr after the last
};

#define KEYWORDS(...) __VA_ARGS__
#define NO_KEYWORD
#define TAMSEL_KEYWORD_ENTRY(opcode, value, handler, tables, argClass, keywords, ...) \
  COMMAND_KEYWORDS{opcode, argClass, {keywords}},
inline constexpr COMMAND_KEYWORDS commandKeywords[] = {TAMSEL_COMMANDS(TAMSEL_KEYWORD_ENTRY)};
#undef TAMSEL_KEYWORD_ENTRY
#undef NO_KEYWORD
#undef KEYWORDS

constexpr U32 CountKeywords() {
  U32 count = 0;
  for (const COMMAND_KEYWORDS& command : commandKeywords) {
    for (const CHAR* keyword : command.keywords) {
      if (keyword != nullptr) count++;
    }
  }
  return count;
}

// The keyword table: every command's keywords, command by command, and the end row "INVALID"
// (opcode 0).
constexpr U32 OP_CODE_STR_MAP_ROWS = CountKeywords() + 1;
extern const std::array<STRING_OPCODE_MAP, OP_CODE_STR_MAP_ROWS> OpCodeStrMap;

// The text of the argument last taken. An argument must fit with room to spare: longer ones
// (MAX_ARG_LENGTH characters and more) are refused before anything is copied.
constexpr U32 STRING_BUFFER_SIZE = 512;
constexpr U32 MAX_ARG_LENGTH = 510;

// Parsing state: the vector being parsed (entry 0 is the program-name position and is never
// parsed), its count, and the index of the next argument to take. The log file's first line
// is written from argNum and argList.
extern U16 argNum;
extern CHAR** argList;
extern U16 currentArg;
extern CHAR stringBuffer[STRING_BUFFER_SIZE];

// Parses an argument vector and, when all of it was accepted, executes the commands.
BOOLEAN CommandLineEntry(U16 argc, CHAR** argv);
// Copies the next argument into stringBuffer and advances; FALSE when none is left (or the
// argument is too long; GetNextArgsTooLong() tells which).
BOOLEAN GetNextArgs();
BOOLEAN GetNextArgsTooLong();
// The opcode of the first keyword row equal to arg (exact, case-sensitive); 0 when none is.
U32 LookupOpcode(const CHAR* arg);
// The argument class of the first keyword row with this opcode; PARAM_NONE when none has it.
U32 LookupArgClass(U32 opcode);
BOOLEAN ParseComArgs(U32 argInfo);
BOOLEAN ParseArg(U32 argInfo, U32 paramNum);
