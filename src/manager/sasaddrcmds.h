// Command handlers of "-sasadd" and "-sasaddhi": they hand the routines of primitiv/sasaddr the
// manager's way of bringing the selected controller to operational.
#pragma once

#include "common/basetypes.h"

BOOLEAN ProgramSasAddr(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN ProgramSasAddrHi(U32 pciChip, U16* status, U32* logInfo);
