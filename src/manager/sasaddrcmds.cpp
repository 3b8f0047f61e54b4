// Command handlers of "-sasadd" and "-sasaddhi".
#include "manager/sasaddrcmds.h"

#include "manager/adapters.h"
#include "primitiv/sasaddr.h"

// Each handler passes EnsureIOCOperational as an extra argument, so the call picks the
// four-parameter overload instead of recursing into itself.
BOOLEAN ProgramSasAddr(U32 pciChip, U16* status, U32* logInfo) {
  return ProgramSasAddr(pciChip, EnsureIOCOperational, status, logInfo);
}

BOOLEAN ProgramSasAddrHi(U32 pciChip, U16* status, U32* logInfo) {
  return ProgramSasAddrHi(pciChip, EnsureIOCOperational, status, logInfo);
}
