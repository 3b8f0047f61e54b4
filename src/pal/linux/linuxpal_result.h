// The outcome of one call into the controller access library, carried whole from the call to
// the code that prints its message: the library's status, the controller's IOC status and log
// info of the exchange, and the errno of a failed driver request.
#pragma once

#include "common/basetypes.h"

struct PAL_RESULT {
  U32 libraryStatus;  // ZANDRI_STATUS_SUCCESS (0), or the library's failure
  U16 iocStatus;      // the controller's IOC status, 0 when it reported none (or no reply came)
  U32 iocLogInfo;     // its log info, 0 when it reported none
  S32 error;          // errno of the driver request when that failed, 0 otherwise
};

// A call that made no exchange (or has not made one yet): everything 0.
constexpr PAL_RESULT PAL_NO_EXCHANGE = {0, 0, 0, 0};

// The one routine that fills a caller's IOC status and log info outputs and judges: sets
// *iocStatus and *iocLogInfo (either may be null) to the result's when the library call
// succeeded and to 0 when it failed (so PAL_NO_EXCHANGE zeroes them), and returns TRUE when the
// library call succeeded and the controller reported status 0. A failed result is handed whole
// to the run report (PalNoteExchangeFailure).
BOOLEAN PalSetOutputs(const PAL_RESULT& result, U16* iocStatus, U32* iocLogInfo);

// The name of a library status ("ZANDRI_STATUS_IOCTL_ERROR"; "ZANDRI_STATUS_UNKNOWN" for a
// value the library does not define).
const CHAR* PalStatusName(U32 libraryStatus);

// With "-debug", the line that explains a failed library call: the errno of a failed driver
// request, or else the library's status by name.
void PalShowFailure(const PAL_RESULT& result);

// The last failed library call that PalSetOutputs judged (PAL_NO_EXCHANGE before any, and after
// PalForgetLastFailure), for a caller whose message depends on how a call failed.
const PAL_RESULT& PalLastFailure();
void PalForgetLastFailure();
// Whether a failed call was the controller's answer that no such page exists (as a controller
// without the Ethernet interface answers for the Ethernet pages).
BOOLEAN PalIsInvalidPage(const PAL_RESULT& result);
