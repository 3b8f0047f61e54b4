// Handlers of the output commands "-s", "-debug" and "-l".
#include "manager/output.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_output.h"
#include "primitiv/runcontext.h"

BOOLEAN SetSilentOutput(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  outputFlags = OUTPUT_SILENT;
  ClearCommandOutputs(status, logInfo);
  return TRUE;
}

BOOLEAN SetDebugOutput(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  outputFlags = OUTPUT_DEBUG;
  ClearCommandOutputs(status, logInfo);
  return TRUE;
}

BOOLEAN SetLogging(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  CHAR* name = nullptr;
  BOOLEAN result = FALSE;
  if (GetString(&name) && name != nullptr) {
    result = EnableLogging(name);
  }
  ClearCommandOutputs(status, logInfo);
  return result;
}
