// Inside the platform layer: the PAL_RESULT of a library call, from the status it returned and
// the status record of its exchange. Only the platform layer sees the library's header.
#pragma once

#include "VornLib2.h"
#include "pal/linux/linuxpal_result.h"

// The IOC status and log info a status record marks as valid.
inline void PalTakeRecord(const VORNLIB2_IOC_STATUS& record, PAL_RESULT* result) {
  if (record.Flags & VORNLIB2_IS_FLAGS_VI_IOC_STATUS_VALID) {
    result->iocStatus = record.IocStatus;
  }
  if (record.Flags & VORNLIB2_IS_FLAGS_VI_IOC_LOG_INFO_VALID) {
    result->iocLogInfo = record.IocLogInfo;
  }
}

// A call that succeeded carries the IOC status and log info of its record. A failed call
// carries the errno of its driver request and what the controller answered to the library's
// last message (a page it refused, say), which the caller's outputs do not show.
inline PAL_RESULT PalResultOfCall(ZANDRI_STATUS status, const VORNLIB2_IOC_STATUS& record) {
  PAL_RESULT result = PAL_NO_EXCHANGE;
  result.libraryStatus = status;
  if (status == ZANDRI_STATUS_SUCCESS) {
    PalTakeRecord(record, &result);
    return result;
  }
  S32 error = 0;
  if (VornLib2GetLastErrno(&error) == ZANDRI_STATUS_SUCCESS) {
    result.error = error;
  }
  VORNLIB2_IOC_STATUS last = {};
  if (VornLib2GetLastError(&last) == ZANDRI_STATUS_SUCCESS) {
    PalTakeRecord(last, &result);
  }
  return result;
}

// The same for a call whose exchange left its record as the library's last one.
inline PAL_RESULT PalResultOfCall(ZANDRI_STATUS status) {
  VORNLIB2_IOC_STATUS last = {};
  if (status == ZANDRI_STATUS_SUCCESS) {
    VornLib2GetLastError(&last);
  }
  return PalResultOfCall(status, last);
}

// Shows a failed call's debug line, hands the result to the caller's outputs and judges it.
inline BOOLEAN PalFinishCall(const PAL_RESULT& result, U16* iocStatus, U32* iocLogInfo) {
  PalShowFailure(result);
  return PalSetOutputs(result, iocStatus, iocLogInfo);
}
