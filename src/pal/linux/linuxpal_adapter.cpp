// The library's discovery answer for one adapter.
#include "pal/linux/linuxpal_adapter.h"

#include "VornLib2.h"

BOOLEAN PalGetAdapterCount(U32 discoveryFlags, U32* count) {
  return VornLib2GetAdapterCount(count, discoveryFlags) == ZANDRI_STATUS_SUCCESS ? TRUE : FALSE;
}

BOOLEAN PalGetAdapterInfo(U32 index, PAL_ADAPTER_INFO* info) {
  VORNLIB2_ADAPTER_INFO adapter{};
  U32 adapterSize = sizeof(adapter);
  if (VornLib2GetAdapterInfo(index, nullptr, &adapter, &adapterSize) != ZANDRI_STATUS_SUCCESS) {
    return FALSE;
  }
  const VORNLIB2_DRIVER_ADAPTER_INFO& driver = adapter.DriverAdapterInfo;
  info->handle = adapter.Handle;
  // The masks keep only the low bits: a PciDeviceId of 0x00010072 would be stored as 0x0072.
  info->deviceID = static_cast<U16>(driver.PciDeviceId & 0xFFFF);
  info->ssvID = static_cast<U16>(driver.PciSSVendorId & 0xFFFF);
  info->ssID = static_cast<U16>(driver.PciSSDeviceId & 0xFFFF);
  info->revID = static_cast<U8>(driver.PciDeviceHwRev & 0xFF);
  info->pciLocation = driver.PciAddress.u.AsDWORD;
  return TRUE;
}
