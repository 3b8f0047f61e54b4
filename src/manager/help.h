// Usage texts of the commands and the help display.
#pragma once

#include "common/basetypes.h"

constexpr U32 END_OF_HELP = 0xFF;
constexpr U32 HELP_DISPLAY_ROWS = 46;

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
