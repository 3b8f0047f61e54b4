// The help display and the usage text of one command; the checks of the help table.
#include "manager/help.h"

#include <string>
#include <string_view>

#include "manager/optable.h"
#include "manager/output.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_console.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"

namespace {

constexpr std::string_view TextAt(U32 index) {
  return index < HELP_STRING_COUNT ? std::string_view(helpStrings[index]) : std::string_view();
}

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

// The walks stop at the end row, so it is the last row and only the last.
constexpr bool EndRowClosesTheTable() {
  const HELP_DISPLAY_NODE& end = displayNodes[HELP_DISPLAY_ROWS];
  if (end.opcode != OP_CODE_INVALID || end.helpStringIndex != END_OF_HELP || end.numLines != 0xFF ||
      end.isAdvanced) {
    return false;
  }
  for (U32 i = 0; i < HELP_DISPLAY_ROWS; i++) {
    if (displayNodes[i].opcode == OP_CODE_INVALID ||
        displayNodes[i].helpStringIndex == END_OF_HELP) {
      return false;
    }
  }
  return true;
}
static_assert(EndRowClosesTheTable(), "the end row comes after the last row and nowhere else");

// A row shows a text of its own: a tabbed text that ends with its empty line, counted as at least
// one line and at most one screen by the pager (a longer row would scroll past unseen).
constexpr bool RowsShowWholeTexts() {
  for (U32 i = 0; i < HELP_DISPLAY_ROWS; i++) {
    const HELP_DISPLAY_NODE& row = displayNodes[i];
    const std::string_view text = TextAt(row.helpStringIndex);
    if (text.size() < 3 || text.front() != '\t' || !text.ends_with("\n\n")) return false;
    if (row.numLines == 0 || row.numLines > SCREEN_HEIGHT) return false;
  }
  return true;
}
static_assert(RowsShowWholeTexts());

// One row per command (the usage text of a syntax error is the first row's) and per text, and
// every text has its row: the unused indices hold empty texts.
constexpr bool OneRowPerCommandAndText() {
  for (U32 i = 0; i < HELP_DISPLAY_ROWS; i++) {
    for (U32 j = i + 1; j < HELP_DISPLAY_ROWS; j++) {
      if (displayNodes[i].opcode == displayNodes[j].opcode ||
          displayNodes[i].helpStringIndex == displayNodes[j].helpStringIndex) {
        return false;
      }
    }
  }
  U32 texts = 0;
  for (const CHAR* text : helpStrings) {
    if (*text != '\0') texts++;
  }
  return texts == HELP_DISPLAY_ROWS;
}
static_assert(OneRowPerCommandAndText());

// The basic listing is the start of the advanced one: the rows shown in every mode come first.
// A row shown in basic mode describes a command the basic table runs; every other row a command
// of the advanced table.
constexpr bool RowsMatchTheHandlerTables() {
  bool advancedSeen = false;
  for (U32 i = 0; i < HELP_DISPLAY_ROWS; i++) {
    const HELP_DISPLAY_NODE& row = displayNodes[i];
    if (row.isAdvanced) {
      advancedSeen = true;
    } else if (advancedSeen) {
      return false;
    }
    if (!InHandlerTable(row.opcode, row.isAdvanced ? IN_ADVANCED : IN_BASIC)) return false;
  }
  return true;
}
static_assert(RowsMatchTheHandlerTables(),
              "basic rows first, each row for a command of the table of its mode");

}  // namespace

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
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  return TRUE;
}
