// Adapter enumeration at start-up.
#include "init/getadapters.h"

#include "VornLib2.h"
#include "manager/adapters.h"
#include "pal/linux/linuxpal.h"

// The library index asked next and the number the next adapter gets; both live for the process.
static U32 gLibraryIndex = 0;
static U32 gAdapterNumber = 0;

BOOLEAN FindNextPciChip(U32* handle, U16* vendorID, U16* deviceID, U16* ssvID, U16* ssID, U8* revID,
                        U16* segmentNum, U8* busNum, U8* deviceNum, U8* function) {
  *handle = 0xFFFFFFFF;
  // Adapters beyond the IOC state table are not used.
  if (gLibraryIndex >= MAX_CONTROLLERS) {
    return FALSE;
  }
  U32 count = 0;
  if (VornLib2GetAdapterCount(&count, TAMSEL_DISCOVERY_FLAGS) != ZANDRI_STATUS_SUCCESS) {
    return FALSE;
  }
  VORNLIB2_ADAPTER_INFO info{};
  U32 infoSize = sizeof(info);
  U32 index = gLibraryIndex++;
  if (VornLib2GetAdapterInfo(index, nullptr, &info, &infoSize) != ZANDRI_STATUS_SUCCESS) {
    return FALSE;
  }
  const VORNLIB2_DRIVER_ADAPTER_INFO& driver = info.DriverAdapterInfo;
  U32 location = driver.PciAddress.u.AsDWORD;
  *handle = info.Handle;
  *vendorID = ZANDRI_VENDOR_ID;
  *deviceID = static_cast<U16>(driver.PciDeviceId & 0xFFFF);
  *ssvID = static_cast<U16>(driver.PciSSVendorId & 0xFFFF);
  *ssID = static_cast<U16>(driver.PciSSDeviceId & 0xFFFF);
  *revID = static_cast<U8>(driver.PciDeviceHwRev & 0xFF);
  *segmentNum = 0;
  *busNum = static_cast<U8>((location >> 8) & 0xFF);
  *deviceNum = static_cast<U8>(location & 0x1F);
  *function = static_cast<U8>((location >> 5) & 0x7);
  PalAddIocStateEntry(index, info.Handle);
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
    gAdapterNumber++;
    found = TRUE;
  }
  return found;
}
