// Public accessors of what device discovery recorded: devices, RAID volumes, their member disks
// and hot spares, by index and by handle. Nothing here sends a message to a controller.
#include <cstring>

#include "VornLibScsi.h"

namespace {

bool HasType(const VORNLIB2_HANDLE* pHandle, U32 type) {
  return pHandle != nullptr && (*pHandle & VORNLIB2_HANDLE_TYPE_MASK) == type;
}

// Look-up for the accessors: the library must have been started and the handle must be of the
// given type; a handle the look-up does not find is an invalid handle to the caller.
template <typename Lookup>
ZANDRI_STATUS FindTyped(VORNLIB2_HANDLE* pHandle, U32 type, Lookup lookup) {
  if (gPtrLibraryExtension == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  if (!HasType(pHandle, type)) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  return lookup(gPtrLibraryExtension) == ZANDRI_STATUS_SUCCESS ? ZANDRI_STATUS_SUCCESS
                                                               : ZANDRI_STATUS_INVALID_HANDLE;
}

// The entries that own lists: adapters and RAID volumes.
ZANDRI_STATUS FindOwner(VORNLIB2_HANDLE* pHandle, VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  return FindTyped(pHandle, VORNLIB2_HANDLE_TYPE_ADAPTER, [&](VORNLIB2_LIBRARY_EXTENSION* pExt) {
    return GetAdapterEntry(pExt, pHandle, ppAdapter);
  });
}

ZANDRI_STATUS FindOwner(VORNLIB2_HANDLE* pHandle, VORNLIB2_RAID_VOLUME_ENTRY** ppVolume,
                        VORNLIB2_ADAPTER_ENTRY** ppAdapter = nullptr) {
  return FindTyped(pHandle, VORNLIB2_HANDLE_TYPE_RAID_VOLUME,
                   [&](VORNLIB2_LIBRARY_EXTENSION* pExt) {
                     return GetRaidVolumeEntry(pExt, pHandle, ppVolume, ppAdapter);
                   });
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

// The properties calls' checks: the look-up's status, then the capacity of the caller's
// record; *pSize is set to the size needed when it is too small.
ZANDRI_STATUS CheckFoundAndSize(ZANDRI_STATUS found, const void* pRecord, U32* pSize, U32 needed) {
  if (found != ZANDRI_STATUS_SUCCESS) {
    return found;
  }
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

// The number of entries in one of an owner's lists.
template <typename Owner, typename Entry>
ZANDRI_STATUS CountIn(VORNLIB2_HANDLE* pOwnerHandle, Entry* Owner::*list, U32* pCount) {
  Owner* pOwner = nullptr;
  ZANDRI_STATUS status = FindOwner(pOwnerHandle, &pOwner);
  return status != ZANDRI_STATUS_SUCCESS ? status : Count(pOwner->*list, pCount);
}

// The handle of the entry at `index` in one of an owner's lists.
template <typename Owner, typename Entry>
ZANDRI_STATUS HandleIn(VORNLIB2_HANDLE* pOwnerHandle, Entry* Owner::*list, U32 index,
                       VORNLIB2_HANDLE* pOut) {
  Owner* pOwner = nullptr;
  ZANDRI_STATUS status = FindOwner(pOwnerHandle, &pOwner);
  return status != ZANDRI_STATUS_SUCCESS ? status : HandleAt(pOwner->*list, index, pOut);
}

}  // namespace

// The count and the handle by index of each list, one row a list.
#define VORNLIB2_LIST_ACCESSORS(countName, handleName, Owner, list)                              \
  ZANDRI_STATUS countName(VORNLIB2_HANDLE* pOwnerHandle, U32* pCount) {                          \
    return CountIn(pOwnerHandle, &Owner::list, pCount);                                          \
  }                                                                                              \
  ZANDRI_STATUS handleName(VORNLIB2_HANDLE* pOwnerHandle, U32 index, VORNLIB2_HANDLE* pHandle) { \
    return HandleIn(pOwnerHandle, &Owner::list, index, pHandle);                                 \
  }

VORNLIB2_LIST_ACCESSORS(VornLib2GetDeviceCount, VornLib2GetDeviceHandle, VORNLIB2_ADAPTER_ENTRY,
                        DeviceList)
VORNLIB2_LIST_ACCESSORS(VornLib2GetRaidVolumeCount, VornLib2GetRaidVolumeHandle,
                        VORNLIB2_ADAPTER_ENTRY, RaidVolumeList)
VORNLIB2_LIST_ACCESSORS(VornLib2GetRaidPhysDiskCount, VornLib2GetRaidPhysDiskHandle,
                        VORNLIB2_RAID_VOLUME_ENTRY, PhysDiskList)
VORNLIB2_LIST_ACCESSORS(VornLib2GetHotSpareCount, VornLib2GetHotSpareHandle, VORNLIB2_ADAPTER_ENTRY,
                        HotSpareList)

#undef VORNLIB2_LIST_ACCESSORS

ZANDRI_STATUS VornLib2GetDeviceProperties(VORNLIB2_HANDLE* pDeviceHandle,
                                          VORNLIB2_DEVICE_PROPERTIES* pProperties, U32* pSize) {
  VORNLIB2_DEVICE_ENTRY* pDevice = nullptr;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS found =
      FindTyped(pDeviceHandle, VORNLIB2_HANDLE_TYPE_DEVICE, [&](VORNLIB2_LIBRARY_EXTENSION* pExt) {
        return GetDeviceEntry(pExt, pDeviceHandle, &pDevice, &pAdapter);
      });
  ZANDRI_STATUS status = CheckFoundAndSize(found, pProperties, pSize, sizeof(*pProperties));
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

ZANDRI_STATUS VornLib2GetRaidVolumeProperties(VORNLIB2_HANDLE* pVolumeHandle,
                                              VORNLIB2_RAID_VOLUME_PROPERTIES* pProperties,
                                              U32* pSize) {
  VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = CheckFoundAndSize(FindOwner(pVolumeHandle, &pVolume, &pAdapter),
                                           pProperties, pSize, sizeof(*pProperties));
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  std::memset(pProperties, 0, sizeof(*pProperties));
  pProperties->Handle = pVolume->Header.Handle;
  pProperties->AdapterHandle = pAdapter->Header.Handle;
  pProperties->Bus = pVolume->Header.Bus;
  pProperties->Target = pVolume->Header.Target;
  pProperties->VolDevHandle = pVolume->VolDevHandle;
  pProperties->VolumeType = pVolume->VolumeType;
  pProperties->HotSparePool = pVolume->HotSparePool;
  Count(pVolume->PhysDiskList, &pProperties->PhysDiskCount);
  // The device the driver shows for the volume, if any.
  for (const VORNLIB2_DEVICE_ENTRY* p = pAdapter->DeviceList; p != nullptr; p = p->Next) {
    if (p->DeviceInfo.RaidVolumeHandle == pVolume->Header.Handle) {
      pProperties->DeviceHandle = p->Header.Handle;
      break;
    }
  }
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2GetRaidPhysDiskProperties(VORNLIB2_HANDLE* pDiskHandle,
                                                VORNLIB2_RAID_PHYS_DISK_INFO* pInfo, U32* pSize) {
  VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk = nullptr;
  ZANDRI_STATUS found = FindTyped(
      pDiskHandle, VORNLIB2_HANDLE_TYPE_RAID_PHYS_DISK, [&](VORNLIB2_LIBRARY_EXTENSION* pExt) {
        return GetRaidPhysDiskEntry(pExt, pDiskHandle, &pDisk, nullptr, nullptr);
      });
  ZANDRI_STATUS status = CheckFoundAndSize(found, pInfo, pSize, sizeof(*pInfo));
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  *pInfo = pDisk->PhysDiskInfo;
  pInfo->Handle = pDisk->Header.Handle;
  return ZANDRI_STATUS_SUCCESS;
}
