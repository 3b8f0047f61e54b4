// Results of library calls: the caller's outputs and verdict, the last failure and its text.
#include "pal/linux/linuxpal_result.h"

#include <cstring>

#include "VornLib2.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_report.h"

namespace {

// The statuses that pass on the controller's own answer to a page request (no such page, type
// or action): the caller's message tells of it, so debug output adds nothing.
bool IsPageAnswer(U32 libraryStatus) {
  return libraryStatus >= ZANDRI_STATUS_CONFIG_INVALID_ACTION &&
         libraryStatus <= ZANDRI_STATUS_CONFIG_INVALID_ADDRESS_FORM;
}

PAL_RESULT gLastFailure = PAL_NO_EXCHANGE;
}  // namespace

BOOLEAN PalSetOutputs(const PAL_RESULT& result, U16* iocStatus, U32* iocLogInfo) {
  const BOOLEAN called = result.libraryStatus == ZANDRI_STATUS_SUCCESS ? TRUE : FALSE;
  if (iocStatus != nullptr) {
    *iocStatus = called ? result.iocStatus : 0;
  }
  if (iocLogInfo != nullptr) {
    *iocLogInfo = called ? result.iocLogInfo : 0;
  }
  const BOOLEAN ok = (called && result.iocStatus == 0) ? TRUE : FALSE;
  if (!ok) {
    gLastFailure = result;
    PalNoteExchangeFailure(result);
  }
  return ok;
}

const PAL_RESULT& PalLastFailure() {
  return gLastFailure;
}

void PalForgetLastFailure() {
  gLastFailure = PAL_NO_EXCHANGE;
}

BOOLEAN PalIsInvalidPage(const PAL_RESULT& result) {
  return result.libraryStatus == ZANDRI_STATUS_CONFIG_INVALID_PAGE ? TRUE : FALSE;
}

const CHAR* PalStatusName(U32 libraryStatus) {
  return VornLib2StatusName(static_cast<ZANDRI_STATUS>(libraryStatus));
}

void PalShowFailure(const PAL_RESULT& result) {
  if (result.error != 0) {
    PrintMessage(OUTPUT_DEBUG, "\tDriver request failed: errno %d (%s)\n\n",
                 static_cast<int>(result.error), std::strerror(result.error));
  } else if (result.libraryStatus != ZANDRI_STATUS_SUCCESS && !IsPageAnswer(result.libraryStatus)) {
    PrintMessage(OUTPUT_DEBUG, "\tLibrary request failed: %s\n\n",
                 PalStatusName(result.libraryStatus));
  }
}
