// The adapters as the platform knows them: the vendor IDs the utility tells apart and the
// library's discovery answer for one adapter. The list, the selection and the selection handlers
// are the manager's (manager/adapters.h).
#pragma once

#include "common/basetypes.h"

// PCI vendor ID of every adapter the utility drives.
constexpr U16 ZANDRI_VENDOR_ID = 0x1000;
// Subsystem vendor ID of the OEM boards: their adapters switch the all-adapter listings to board
// names, and the NVDATA image for them must match their subsystem ID as well.
constexpr U16 HP_SUB_SYSTEM_VENDOR_ID = 0x1590;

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
