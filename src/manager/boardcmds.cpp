// Command handlers of "-assem" and "-tracer".
#include "manager/boardcmds.h"

#include "manager/adapters.h"
#include "primitiv/boarddata.h"

// Passing EnsureIOCOperational selects the four-argument overload, so neither handler calls
// itself; status, log info and result pass straight through.
BOOLEAN ProgramAssembly(U32 pciChip, U16* status, U32* logInfo) {
  return ProgramAssembly(pciChip, EnsureIOCOperational, status, logInfo);
}

BOOLEAN ProgramTracer(U32 pciChip, U16* status, U32* logInfo) {
  return ProgramTracer(pciChip, EnsureIOCOperational, status, logInfo);
}
