// Command handlers of the board-data commands and the pass/fail tests. Each takes the command's
// arguments and what it needs of the selected adapter, and hands them to the routine of the same
// name in primitiv/ that does the work. ("-testlsall" and "-sbr" take no argument: their
// handlers are TestLinkStateAll and SetSbr of primitiv/ themselves.)
#pragma once

#include "common/basetypes.h"

BOOLEAN ProgramAssembly(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN ProgramTracer(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN TestLinkState(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN TestProductId(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN TestNVRAM(U32 pciChip, U16* status, U32* logInfo);
