// Board data on the manufacturing pages: the check of manufacturing page 2 after a firmware host
// boot.
#pragma once

#include "common/basetypes.h"

// Makes the persistent copy of manufacturing page 2 equal to its current copy: when the two
// differ, or the persistent copy cannot be read, the current copy is written to the persistent
// copy and *pageChanged is set. A page of length 0 has nothing to check. status and logInfo:
// the last page exchange.
BOOLEAN CheckMfgPage2(U32 handle, U16* status, BOOLEAN* pageChanged, U32* logInfo);
