// The usage texts of the commands and the table that orders them for the help display, made from
// the command list (manager/commands.h): a command's usage text, its index, line count, display
// position and mode are fields of its row.
#pragma once

#include <array>
#include <cstddef>

#include "common/basetypes.h"
#include "manager/commands.h"
#include "manager/resmngr.h"

constexpr U32 END_OF_HELP = 0xFF;

// Index of each usage text in helpStrings (NAME_HELP) and the screen lines the pager counts it as
// (NAME_HELP_NUM_LINES).
#define HELP_ROW(name, index, position, lines, advanced, text) \
  constexpr U32 name = index;                                  \
  constexpr U8 name##_NUM_LINES = lines;
#define NO_HELP_ROW
#define TAMSEL_HELP_NAMES(opcode, value, handler, tables, argClass, keywords, help) help
TAMSEL_COMMANDS(TAMSEL_HELP_NAMES)
#undef TAMSEL_HELP_NAMES
#undef NO_HELP_ROW
#undef HELP_ROW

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

// One command's help as its row gives it; position 0: the command has no usage text.
struct COMMAND_HELP {
  U32 opcode;
  U32 index;
  U32 position;  // in the help display, from 1
  U8 lines;
  BOOLEAN advanced;
  const CHAR* text;
};

#define HELP_ROW(name, index, position, lines, advanced, text) \
  index, position, lines, advanced, text
#define NO_HELP_ROW 0, 0, 0, FALSE, nullptr
#define TAMSEL_HELP_ENTRY(opcode, value, handler, tables, argClass, keywords, help) \
  COMMAND_HELP{opcode, help},
inline constexpr COMMAND_HELP commandHelp[] = {TAMSEL_COMMANDS(TAMSEL_HELP_ENTRY)};
#undef TAMSEL_HELP_ENTRY
#undef NO_HELP_ROW
#undef HELP_ROW

constexpr U32 CountHelpRows() {
  U32 rows = 0;
  for (const COMMAND_HELP& help : commandHelp) {
    if (help.position != 0) rows++;
  }
  return rows;
}

constexpr U32 CountHelpStrings() {
  U32 count = 0;
  for (const COMMAND_HELP& help : commandHelp) {
    if (help.position != 0 && help.index + 1 > count) count = help.index + 1;
  }
  return count;
}

// The rows of the help display (the end row not counted) and the size of the text table.
constexpr U32 HELP_DISPLAY_ROWS = CountHelpRows();
constexpr U32 HELP_STRING_COUNT = CountHelpStrings();

// The texts by index, each complete with its tabs, line breaks and trailing empty line; an index
// no command uses holds an empty text.
constexpr std::array<const CHAR*, HELP_STRING_COUNT> BuildHelpStrings() {
  std::array<const CHAR*, HELP_STRING_COUNT> texts{};
  for (const CHAR*& text : texts)
    text = "";
  for (const COMMAND_HELP& help : commandHelp) {
    if (help.position != 0) texts[help.index] = help.text;
  }
  return texts;
}
inline constexpr std::array<const CHAR*, HELP_STRING_COUNT> helpStrings = BuildHelpStrings();

// The rows in display order, then the end row (opcode 0, index END_OF_HELP, 0xFF lines). A
// position given twice or not at all leaves a row of opcode 0 before the end row, which the
// checks in help.cpp refuse.
constexpr std::array<HELP_DISPLAY_NODE, HELP_DISPLAY_ROWS + 1> BuildDisplayNodes() {
  std::array<HELP_DISPLAY_NODE, HELP_DISPLAY_ROWS + 1> rows{};
  for (const COMMAND_HELP& help : commandHelp) {
    if (help.position == 0 || help.position > HELP_DISPLAY_ROWS) continue;
    HELP_DISPLAY_NODE& row = rows[help.position - 1];
    row = row.opcode == OP_CODE_INVALID
              ? HELP_DISPLAY_NODE{help.opcode, help.index, help.lines, help.advanced}
              : HELP_DISPLAY_NODE{};
  }
  rows[HELP_DISPLAY_ROWS] = {OP_CODE_INVALID, END_OF_HELP, 0xFF, FALSE};
  return rows;
}
inline constexpr std::array<HELP_DISPLAY_NODE, HELP_DISPLAY_ROWS + 1> displayNodes =
    BuildDisplayNodes();
