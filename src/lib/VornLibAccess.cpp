// Public accessors of what device discovery recorded: devices, RAID volumes, their member disks
// and hot spares, by index and by handle. Nothing here sends a message to a controller.
#include <cstring>

#include "VornLibScsi.h"

namespace {

bool HasType(const VORNLIB2_HANDLE* pHandle, U32 type) {
  return pHandle != nullptr && (*pHandle & VORNLIB2_HANDLE_TYPE_MASK) == type;
}

// Adapter look-up for the accessors: an unknown adapter is an invalid handle to the caller.
ZANDRI_STATUS FindAdapter(VORNLIB2_HANDLE* pHandle, VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  if (gPtrLibraryExtension == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  if (!HasType(pHandle, VORNLIB2_HANDLE_TYPE_ADAPTER)) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  *ppAdapter = nullptr;
  ZANDRI_STATUS status = GetAdapterEntry(gPtrLibraryExtension, pHandle, ppAdapter);
  if (status != ZANDRI_STATUS_SUCCESS || *ppAdapter == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS FindVolume(VORNLIB2_HANDLE* pHandle, VORNLIB2_RAID_VOLUME_ENTRY** ppVolume,
                         VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  if (gPtrLibraryExtension == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  if (!HasType(pHandle, VORNLIB2_HANDLE_TYPE_RAID_VOLUME)) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  *ppVolume = nullptr;
  ZANDRI_STATUS status = GetRaidVolumeEntry(gPtrLibraryExtension, pHandle, ppVolume, ppAdapter);
  if (status != ZANDRI_STATUS_SUCCESS || *ppVolume == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  return ZANDRI_STATUS_SUCCESS;
}

template <typename Entry>
ZANDRI_STATUS Count(const Entry* pEntry, U32* pCount) {
  if (pCount == nullptr) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  U32 n = 0;
  for (; pEntry != nullptr; pEntry = pEntry->Next) {
    ++n;
  }
  *pCount = n;
  return ZANDRI_STATUS_SUCCESS;
}

template <typename Entry>
ZANDRI_STATUS HandleAt(const Entry* pEntry, U32 index, VORNLIB2_HANDLE* pOut) {
  if (pOut == nullptr) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  for (U32 i = 0; pEntry != nullptr; pEntry = pEntry->Next, ++i) {
    if (i == index) {
      *pOut = pEntry->Header.Handle;
      return ZANDRI_STATUS_SUCCESS;
    }
  }
  return ZANDRI_STATUS_NO_MORE_ITEMS;
}

// Capacity check of a caller's record; *pSize is set to the size needed when it is too small.
ZANDRI_STATUS CheckSize(const void* pRecord, U32* pSize, U32 needed) {
  if (pRecord == nullptr || pSize == nullptr) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  if (*pSize < needed) {
    *pSize = needed;
    return ZANDRI_STATUS_INSUFFICIENT_BUFFER;
  }
  *pSize = needed;
  return ZANDRI_STATUS_SUCCESS;
}

}  // namespace

ZANDRI_STATUS VornLib2GetDeviceCount(VORNLIB2_HANDLE* pAdapterHandle, U32* pCount) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = FindAdapter(pAdapterHandle, &pAdapter);
  return status != ZANDRI_STATUS_SUCCESS ? status : Count(pAdapter->DeviceList, pCount);
}

ZANDRI_STATUS VornLib2GetDeviceHandle(VORNLIB2_HANDLE* pAdapterHandle, U32 index,
                                      VORNLIB2_HANDLE* pDeviceHandle) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = FindAdapter(pAdapterHandle, &pAdapter);
  return status != ZANDRI_STATUS_SUCCESS ? status
                                         : HandleAt(pAdapter->DeviceList, index, pDeviceHandle);
}

ZANDRI_STATUS VornLib2GetDeviceProperties(VORNLIB2_HANDLE* pDeviceHandle,
                                          VORNLIB2_DEVICE_PROPERTIES* pProperties, U32* pSize) {
  if (gPtrLibraryExtension == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  if (!HasType(pDeviceHandle, VORNLIB2_HANDLE_TYPE_DEVICE)) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  VORNLIB2_DEVICE_ENTRY* pDevice = nullptr;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetDeviceEntry(gPtrLibraryExtension, pDeviceHandle, &pDevice, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS || pDevice == nullptr || pAdapter == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  status = CheckSize(pProperties, pSize, sizeof(*pProperties));
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  std::memset(pProperties, 0, sizeof(*pProperties));
  pProperties->Handle = pDevice->Header.Handle;
  pProperties->AdapterHandle = pAdapter->Header.Handle;
  pProperties->DeviceType = pDevice->DeviceType;
  pProperties->InfoValid = pDevice->InfoValid;
  pProperties->RaidVolumeHandle = pDevice->DeviceInfo.RaidVolumeHandle;
  pProperties->DriverInfo = pDevice->DeviceInfo.DriverInfo;
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2GetRaidVolumeCount(VORNLIB2_HANDLE* pAdapterHandle, U32* pCount) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = FindAdapter(pAdapterHandle, &pAdapter);
  return status != ZANDRI_STATUS_SUCCESS ? status : Count(pAdapter->RaidVolumeList, pCount);
}

ZANDRI_STATUS VornLib2GetRaidVolumeHandle(VORNLIB2_HANDLE* pAdapterHandle, U32 index,
                                          VORNLIB2_HANDLE* pVolumeHandle) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = FindAdapter(pAdapterHandle, &pAdapter);
  return status != ZANDRI_STATUS_SUCCESS ? status
                                         : HandleAt(pAdapter->RaidVolumeList, index, pVolumeHandle);
}

ZANDRI_STATUS VornLib2GetRaidVolumeProperties(VORNLIB2_HANDLE* pVolumeHandle,
                                              VORNLIB2_RAID_VOLUME_PROPERTIES* pProperties,
                                              U32* pSize) {
  VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = FindVolume(pVolumeHandle, &pVolume, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  status = CheckSize(pProperties, pSize, sizeof(*pProperties));
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  std::memset(pProperties, 0, sizeof(*pProperties));
  pProperties->Handle = pVolume->Header.Handle;
  pProperties->AdapterHandle = pAdapter != nullptr ? pAdapter->Header.Handle : 0;
  pProperties->Bus = pVolume->Header.Bus;
  pProperties->Target = pVolume->Header.Target;
  pProperties->VolDevHandle = pVolume->VolDevHandle;
  pProperties->VolumeType = pVolume->VolumeType;
  pProperties->HotSparePool = pVolume->HotSparePool;
  Count(pVolume->PhysDiskList, &pProperties->PhysDiskCount);
  if (pAdapter != nullptr) {
    for (const VORNLIB2_DEVICE_ENTRY* p = pAdapter->DeviceList; p != nullptr; p = p->Next) {
      if (p->DeviceInfo.RaidVolumeHandle == pVolume->Header.Handle) {
        pProperties->DeviceHandle = p->Header.Handle;
        break;
      }
    }
  }
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2GetRaidPhysDiskCount(VORNLIB2_HANDLE* pVolumeHandle, U32* pCount) {
  VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = FindVolume(pVolumeHandle, &pVolume, &pAdapter);
  return status != ZANDRI_STATUS_SUCCESS ? status : Count(pVolume->PhysDiskList, pCount);
}

ZANDRI_STATUS VornLib2GetRaidPhysDiskHandle(VORNLIB2_HANDLE* pVolumeHandle, U32 index,
                                            VORNLIB2_HANDLE* pDiskHandle) {
  VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = FindVolume(pVolumeHandle, &pVolume, &pAdapter);
  return status != ZANDRI_STATUS_SUCCESS ? status
                                         : HandleAt(pVolume->PhysDiskList, index, pDiskHandle);
}

ZANDRI_STATUS VornLib2GetHotSpareCount(VORNLIB2_HANDLE* pAdapterHandle, U32* pCount) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = FindAdapter(pAdapterHandle, &pAdapter);
  return status != ZANDRI_STATUS_SUCCESS ? status : Count(pAdapter->HotSpareList, pCount);
}

ZANDRI_STATUS VornLib2GetHotSpareHandle(VORNLIB2_HANDLE* pAdapterHandle, U32 index,
                                        VORNLIB2_HANDLE* pDiskHandle) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = FindAdapter(pAdapterHandle, &pAdapter);
  return status != ZANDRI_STATUS_SUCCESS ? status
                                         : HandleAt(pAdapter->HotSpareList, index, pDiskHandle);
}

ZANDRI_STATUS VornLib2GetRaidPhysDiskProperties(VORNLIB2_HANDLE* pDiskHandle,
                                                VORNLIB2_RAID_PHYS_DISK_INFO* pInfo, U32* pSize) {
  if (gPtrLibraryExtension == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  if (!HasType(pDiskHandle, VORNLIB2_HANDLE_TYPE_RAID_PHYS_DISK)) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk = nullptr;
  ZANDRI_STATUS status =
      GetRaidPhysDiskEntry(gPtrLibraryExtension, pDiskHandle, &pDisk, nullptr, nullptr);
  if (status != ZANDRI_STATUS_SUCCESS || pDisk == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  status = CheckSize(pInfo, pSize, sizeof(*pInfo));
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  *pInfo = pDisk->PhysDiskInfo;
  pInfo->Handle = pDisk->Header.Handle;
  return ZANDRI_STATUS_SUCCESS;
}
