// Adapter state: the IOC state table (entry i is {adapter handle, IOC state word} of the i-th
// reported adapter) and the controller operations this platform answers from it or with fixed
// values, without a controller exchange.
#pragma once

#include "common/basetypes.h"
#include "pal/linux/linuxpal.h"
#include "tesk2/tesk2_ioc.h"
#include "tesk2/tesk2_type.h"

constexpr U32 PAL_IOC_ENTRY_HANDLE = 0;
constexpr U32 PAL_IOC_ENTRY_STATE = 1;
extern U32 gFakeIocState[MAX_CONTROLLERS][2];

// Zeroes every entry (platform start).
void PalClearIocStateTable();
// Enumeration: entry index gets {handle, TESK2_IOC_STATE_OPERATIONAL}. FALSE (nothing written)
// when index is beyond the table.
BOOLEAN PalAddIocStateEntry(U32 index, U32 handle);
// Sets the state word of the first entry holding handle; FALSE when no entry holds it.
BOOLEAN PalSetIocState(U32 handle, U32 state);

// The state word stored for the handle; TESK2_IOC_STATE_FAULT (fault code 0) without an entry.
U32 GetIOCState(U32 handle);
// *iocStatus = 0; the handle's entry becomes operational (TRUE), FALSE without an entry.
BOOLEAN SendIOCInit(U32 handle, U16* iocStatus, U32* iocLogInfo);
// *iocStatus = TESK2_IOCSTATUS_INVALID_FUNCTION, TRUE (not supported on this platform).
BOOLEAN SendPortEnable(U32 handle, U8 portNum, U16* iocStatus, U32* iocLogInfo);
BOOLEAN SendFirmwareHostBoot(U32 handle, const U8* ptrFwImage, U32 fwImageSize, U16* iocStatus,
                             U32* iocLogInfo);
BOOLEAN RunDiagNVRAMTest(U32 handle, U32 deviceID, U32 nvramSize, U16* iocStatus);
// TRUE.
BOOLEAN ReconnectController(U32 handle);
BOOLEAN DisconnectController(U32 handle);
BOOLEAN ResetBootDevSel(U32 handle);
