// Adapter enumeration at start-up.
#include "init/getadapters.h"

#include "manager/adapters.h"
#include "pal/linux/linuxpal.h"
#include "pal/linux/linuxpal_adapter.h"
#include "pal/linux/linuxpal_ioc.h"

// The library index asked next and the number the next adapter gets; both live for the process.
static U32 gLibraryIndex = 0;
static U32 gAdapterNumber = 0;

// Hands out one adapter per call and moves the shared index on, so a second pass in the same
// process would not start over. On FALSE, *handle is 0xFFFFFFFF and the other outputs keep their
// old values.
BOOLEAN FindNextPciChip(U32* handle, U16* vendorID, U16* deviceID, U16* ssvID, U16* ssID, U8* revID,
                        U16* segmentNum, U8* busNum, U8* deviceNum, U8* function) {
  *handle = 0xFFFFFFFF;
  // Adapters beyond the IOC state table are not used.
  if (gLibraryIndex >= MAX_CONTROLLERS) {
    return FALSE;
  }
  U32 count = 0;
  if (!PalGetAdapterCount(TAMSEL_DISCOVERY_FLAGS, &count)) {
    return FALSE;
  }
  PAL_ADAPTER_INFO info{};
  // The index advances before the query; this call keeps the old value for the query and for the
  // IOC state entry below.
  U32 index = gLibraryIndex++;
  if (!PalGetAdapterInfo(index, &info)) {
    return FALSE;
  }
  // Bus in bits 8-15, function in bits 5-7, device in bits 0-4: 0x0341 gives bus 3, function 2,
  // device 1.
  U32 location = info.pciLocation;
  *handle = info.handle;
  *vendorID = ZANDRI_VENDOR_ID;
  *deviceID = info.deviceID;
  *ssvID = info.ssvID;
  *ssID = info.ssID;
  *revID = info.revID;
  *segmentNum = 0;
  *busNum = static_cast<U8>((location >> 8) & 0xFF);
  *deviceNum = static_cast<U8>(location & 0x1F);
  *function = static_cast<U8>((location >> 5) & 0x7);
  PalAddIocStateEntry(index, info.handle);
  return TRUE;
}

BOOLEAN GetAdapters() {
  BOOLEAN found = FALSE;
  U32 handle = 0;
  U16 vendorID = 0, deviceID = 0, ssvID = 0, ssID = 0, segment = 0;
  U8 revID = 0, bus = 0, dev = 0, func = 0;
  while (FindNextPciChip(&handle, &vendorID, &deviceID, &ssvID, &ssID, &revID, &segment, &bus, &dev,
                         &func)) {
    (void)CreateAdapter(handle, gAdapterNumber, vendorID, deviceID, ssvID, ssID, revID, dev, func,
                        bus, segment);
    // Advances whatever CreateAdapter returned, so a number is never reused.
    gAdapterNumber++;
    found = TRUE;
  }
  return found;
}
