// The IOC state table and the controller operations this platform answers itself.
#include "pal/linux/linuxpal_ioc.h"

// Keeps a handle and a state for each adapter and answers controller operations from that table or
// with fixed results, without calling the library. The rows and the in-use flags share an index
// and must change together. Rows have to be added before a state can be set or read; a handle that
// isn't found reads as a fault.
U32 gFakeIocState[MAX_CONTROLLERS][2] = {};

namespace {
// Which entries have been written. A zeroed entry holds no adapter, so a handle of 0 finds
// nothing rather than a free entry.
bool gIocEntryUsed[MAX_CONTROLLERS] = {};

// Returns a pointer into the table, so PalSetIocState can write through it. If two rows hold the
// same handle, the lowest index wins.
U32* FindIocEntry(U32 handle) {
  for (U32 i = 0; i < MAX_CONTROLLERS; ++i) {
    if (gIocEntryUsed[i] && gFakeIocState[i][PAL_IOC_ENTRY_HANDLE] == handle) {
      return gFakeIocState[i];
    }
  }
  return nullptr;
}
}  // namespace

void PalClearIocStateTable() {
  for (U32 i = 0; i < MAX_CONTROLLERS; ++i) {
    gFakeIocState[i][PAL_IOC_ENTRY_HANDLE] = 0;
    gFakeIocState[i][PAL_IOC_ENTRY_STATE] = 0;
    gIocEntryUsed[i] = false;
  }
}

// Overwrites whatever the row held and starts it as operational. It doesn't look for the same
// handle in other rows, so the caller must keep handles unique.
BOOLEAN PalAddIocStateEntry(U32 index, U32 handle) {
  if (index >= MAX_CONTROLLERS) {
    return FALSE;
  }
  gFakeIocState[index][PAL_IOC_ENTRY_HANDLE] = handle;
  gFakeIocState[index][PAL_IOC_ENTRY_STATE] = TESK2_IOC_STATE_OPERATIONAL;
  gIocEntryUsed[index] = true;
  return TRUE;
}

BOOLEAN PalSetIocState(U32 handle, U32 state) {
  U32* entry = FindIocEntry(handle);
  if (entry == nullptr) {
    return FALSE;
  }
  entry[PAL_IOC_ENTRY_STATE] = state;
  return TRUE;
}

U32 GetIOCState(U32 handle) {
  const U32* entry = FindIocEntry(handle);
  return entry != nullptr ? entry[PAL_IOC_ENTRY_STATE] : TESK2_IOC_STATE_FAULT;
}

// Only moves the table entry back to operational. The status is success even for an unknown
// handle, so the return value is what tells the two apart.
BOOLEAN SendIOCInit(U32 handle, U16* iocStatus, U32* iocLogInfo) {
  (void)iocLogInfo;
  if (iocStatus != nullptr) {
    *iocStatus = TESK2_IOCSTATUS_SUCCESS;
  }
  return PalSetIocState(handle, TESK2_IOC_STATE_OPERATIONAL);
}

BOOLEAN SendPortEnable(U32 handle, U8 portNum, U16* iocStatus, U32* iocLogInfo) {
  (void)handle;
  (void)portNum;
  (void)iocLogInfo;
  // TRUE means the call was answered, not that the port was enabled; callers must read iocStatus
  // to learn that the function isn't available.
  if (iocStatus != nullptr) {
    *iocStatus = TESK2_IOCSTATUS_INVALID_FUNCTION;
  }
  return TRUE;
}

BOOLEAN SendFirmwareHostBoot(U32 handle, const U8* ptrFwImage, U32 fwImageSize, U16* iocStatus,
                             U32* iocLogInfo) {
  (void)handle;
  (void)ptrFwImage;
  (void)fwImageSize;
  (void)iocLogInfo;
  if (iocStatus != nullptr) {
    *iocStatus = TESK2_IOCSTATUS_INVALID_FUNCTION;
  }
  return TRUE;
}

BOOLEAN RunDiagNVRAMTest(U32 handle, U32 deviceID, U32 nvramSize, U16* iocStatus) {
  (void)handle;
  (void)deviceID;
  (void)nvramSize;
  if (iocStatus != nullptr) {
    *iocStatus = TESK2_IOCSTATUS_INVALID_FUNCTION;
  }
  return TRUE;
}

BOOLEAN ReconnectController(U32 handle) {
  (void)handle;
  return TRUE;
}

BOOLEAN DisconnectController(U32 handle) {
  (void)handle;
  return TRUE;
}

BOOLEAN ResetBootDevSel(U32 handle) {
  (void)handle;
  return TRUE;
}
