// Handlers of the output commands "-s", "-debug" and "-l".
#include "manager/output.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal.h"

namespace {
void ClearExchange(U16* status, U32* logInfo) {
  if (status != nullptr) {
    *status = 0;
  }
  if (logInfo != nullptr) {
    *logInfo = 0;
  }
}
}  // namespace

BOOLEAN SetSilentOutput(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  outputFlags = OUTPUT_SILENT;
  ClearExchange(status, logInfo);
  return TRUE;
}

BOOLEAN SetDebugOutput(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  outputFlags = OUTPUT_DEBUG;
  ClearExchange(status, logInfo);
  return TRUE;
}

BOOLEAN SetLogging(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  CHAR* name = nullptr;
  BOOLEAN result = FALSE;
  if (GetString(&name) && name != nullptr) {
    result = EnableLogging(name);
  }
  ClearExchange(status, logInfo);
  return result;
}
