// Handlers of the output commands "-s", "-debug" and "-l".
#include "manager/output.h"

#include <cerrno>
#include <cstring>
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "primitiv/runcontext.h"
#include "pal/linux/linuxpal_reason.h"

// Each handler changes output state for the whole run and ignores the adapter handle. "-s" and
// "-debug" assign outputFlags outright, so whichever runs later wins, and they always succeed.
// "-l" can fail, and its FALSE makes ExecuteCommand stop the run.
BOOLEAN SetSilentOutput(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  outputFlags = OUTPUT_SILENT;
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  return TRUE;
}

BOOLEAN SetDebugOutput(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  outputFlags = OUTPUT_DEBUG;
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  return TRUE;
}

BOOLEAN SetLogging(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  CHAR* name = nullptr;
  BOOLEAN result = FALSE;
  // Without a name the result stays FALSE and no reason is printed here.
  if (GetString(&name) && name != nullptr) {
    result = EnableLogging(name);
    // Saved at once, since later library calls may overwrite errno before the message is built.
    const int error = errno;
    // The limit counts the terminating NUL, so a name of exactly MAX_LOG_FILE_NAME characters is
    // already too long.
    if (!result && (name[0] == '\0' || std::strlen(name) >= MAX_LOG_FILE_NAME)) {
      PalPrintReason("Could not write the log file %s: the name is not 1 to %u characters long.\n",
                     name, MAX_LOG_FILE_NAME - 1);
    } else if (!result) {
      PalPrintReason("Could not write the log file %s: %s.\n", name, std::strerror(error));
    }
  }
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  return result;
}
