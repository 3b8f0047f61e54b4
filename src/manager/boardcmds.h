// Command handlers of "-assem" and "-tracer": they hand the routines of primitiv/boarddata the
// manager's way of bringing the selected controller to operational.
#pragma once

#include "common/basetypes.h"

BOOLEAN ProgramAssembly(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN ProgramTracer(U32 pciChip, U16* status, U32* logInfo);
