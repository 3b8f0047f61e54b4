// The help display and the usage text of one command.
#pragma once

#include "common/basetypes.h"
#include "manager/helptable.h"

// The texts, by index.
const CHAR* HelpStringAt(U32 index);

// Handler of "-?", "-h" and "-help".
BOOLEAN DisplayHelp(U32 pciChip, U16* status, U32* logInfo);
// The text of the first row for this opcode; an empty text when none has it.
const CHAR* GetHelpString(U32 opCode);
