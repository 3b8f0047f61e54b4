// The adapters as the utility knows them: the record of one adapter, the selected adapter, its
// identity (device, revision, subsystem) as the image validation reads it, and the library's
// discovery answer for one adapter. The list itself and the selection handlers are the
// manager's (manager/adapters.h); the record and the selection sit here so that every layer
// above the platform can read the selected adapter's identity.
#pragma once

#include "common/basetypes.h"

struct ADAPTER_ENTRY {
  U32 adapterHandle;  // the library's handle
  U32 adapterNum;     // number shown to and typed by the user, from 0
  U16 deviceID;
  U16 vendorID;  // always ZANDRI_VENDOR_ID
  U16 ssvID;
  U16 ssID;
  U8 revID;
  U8 busNum;
  U8 devNum;
  U8 funcNum;
  U16 segNum;  // always 0 on this platform
  ADAPTER_ENTRY* next;
};

// PCI vendor ID of every adapter the utility drives.
constexpr U16 ZANDRI_VENDOR_ID = 0x1000;
// Subsystem vendor ID of the OEM boards: their adapters switch the all-adapter listings to board
// names, and the NVDATA image for them must match their subsystem ID as well.
constexpr U16 HP_SUB_SYSTEM_VENDOR_ID = 0x1590;

// The selected adapter (nullptr until one is chosen).
extern ADAPTER_ENTRY* adapterSelected;

// The selected adapter's device ID and revision; FALSE with no selection or a device ID of 0.
BOOLEAN GetDeviceRevID(U16* devID, U8* revID);
// The selected adapter's subsystem vendor and subsystem ID; FALSE with no selection or either
// of them 0.
BOOLEAN GetSubSysID(U16* ssvID, U16* ssID);

// What the library's discovery reports about one adapter.
struct PAL_ADAPTER_INFO {
  U32 handle;
  U16 deviceID;
  U16 ssvID;
  U16 ssID;
  U8 revID;
  U32 pciLocation;  // bus in bits 15-8, function in bits 7-5, device in bits 4-0
};

// The library's adapter count under discoveryFlags (a discovery pass); FALSE when it fails.
BOOLEAN PalGetAdapterCount(U32 discoveryFlags, U32* count);
// What the library reports about the adapter at index; FALSE when the request fails.
BOOLEAN PalGetAdapterInfo(U32 index, PAL_ADAPTER_INFO* info);
