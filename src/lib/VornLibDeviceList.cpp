// The library's entry lists: adapters, and under each adapter its devices, RAID volumes (with
// their member disks) and hot spares. Every list is singly linked in creation order.
#include <cstring>

#include "VornLibInternal.h"

namespace {

// Appends pNew at the tail of the list that starts at *ppHead.
template <typename Entry>
void AppendAtTail(Entry** ppHead, Entry* pNew) {
  Entry** ppLink = ppHead;
  while (*ppLink != nullptr) {
    ppLink = &(*ppLink)->Next;
  }
  *ppLink = pNew;
}

// Unlinks the entry whose handle is `handle`; returns it, or null when no entry has it.
template <typename Entry>
Entry* UnlinkByHandle(Entry** ppHead, VORNLIB2_HANDLE handle) {
  for (Entry** ppLink = ppHead; *ppLink != nullptr; ppLink = &(*ppLink)->Next) {
    Entry* pEntry = *ppLink;
    if (pEntry->Header.Handle == handle) {
      *ppLink = pEntry->Next;
      pEntry->Next = nullptr;
      return pEntry;
    }
  }
  return nullptr;
}

template <typename Entry>
U32 CountList(const Entry* pEntry) {
  U32 count = 0;
  for (; pEntry != nullptr; pEntry = pEntry->Next) {
    ++count;
  }
  return count;
}

template <typename Entry>
Entry* NewEntry(VORNLIB2_LIBRARY_EXTENSION* pExt) {
  return static_cast<Entry*>(Portable_VornLib2Alloc(pExt, 1, sizeof(Entry)));
}

}  // namespace

ZANDRI_STATUS VornLib2CreateEntryHeaderWithLun1(VORNLIB2_LIBRARY_EXTENSION* pExt, void* pEntry,
                                                U32 typeWord, U32 iocNumber, U32 bus, U32 target,
                                                U8 lun) {
  if (pExt == nullptr || pEntry == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  auto* pHeader = static_cast<VORNLIB2_ENTRY_HEADER*>(pEntry);
  VORNLIB2_HANDLE handle = (typeWord & VORNLIB2_HANDLE_TYPE_MASK) + pExt->NextHandleSerial;
  pExt->NextHandleSerial++;
  pHeader->Handle = handle;
  pHeader->HandleCopy = handle;
  pHeader->EntryFlags = (typeWord | 0x00000001u) & ~0x00000100u;
  pHeader->IocNumber = iocNumber;
  pHeader->Bus = bus;
  pHeader->Target = target;
  pHeader->Lun = lun;
  return ZANDRI_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Look-ups
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS GetAdapterEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                              VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  if (pHandle == nullptr) {
    return ZANDRI_STATUS_ADAPTER_NOT_FOUND;
  }
  if ((*pHandle & VORNLIB2_HANDLE_TYPE_MASK) != VORNLIB2_HANDLE_TYPE_ADAPTER) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  VORNLIB2_ADAPTER_ENTRY* pFound = nullptr;
  if (pExt != nullptr) {
    for (VORNLIB2_ADAPTER_ENTRY* p = pExt->AdapterList; p != nullptr; p = p->Next) {
      if (p->Header.Handle == *pHandle) {
        pFound = p;
        break;
      }
    }
  }
  if (ppAdapter != nullptr) {
    *ppAdapter = pFound;
  }
  return pFound != nullptr ? ZANDRI_STATUS_SUCCESS : ZANDRI_STATUS_ADAPTER_NOT_FOUND;
}

ZANDRI_STATUS GetDeviceEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                             VORNLIB2_DEVICE_ENTRY** ppDevice, VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  if (ppDevice != nullptr) {
    *ppDevice = nullptr;
  }
  if (ppAdapter != nullptr) {
    *ppAdapter = nullptr;
  }
  if (pExt == nullptr || pHandle == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  for (VORNLIB2_ADAPTER_ENTRY* pA = pExt->AdapterList; pA != nullptr; pA = pA->Next) {
    for (VORNLIB2_DEVICE_ENTRY* pD = pA->DeviceList; pD != nullptr; pD = pD->Next) {
      if (pD->Header.Handle == *pHandle) {
        if (ppDevice != nullptr) {
          *ppDevice = pD;
        }
        if (ppAdapter != nullptr) {
          *ppAdapter = pA;
        }
        return ZANDRI_STATUS_SUCCESS;
      }
    }
  }
  return ZANDRI_STATUS_INVALID_HANDLE;
}

ZANDRI_STATUS GetDeviceEntryByBusAddress(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                         VORNLIB2_HANDLE* pAdapterHandle,
                                         VORNLIB2_DEVICE_ENTRY** ppDevice, U32 bus, U32 target,
                                         U8 lun) {
  if (pAdapterHandle == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetAdapterEntry(pExt, pAdapterHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  for (VORNLIB2_DEVICE_ENTRY* pD = pAdapter->DeviceList; pD != nullptr; pD = pD->Next) {
    if (pD->Bus == bus && pD->Target == target && pD->Lun == lun) {
      if (ppDevice != nullptr) {
        *ppDevice = pD;
      }
      return ZANDRI_STATUS_SUCCESS;
    }
  }
  return ZANDRI_STATUS_INVALID_ADDRESS;
}

ZANDRI_STATUS GetDeviceEntryByDevHandle(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                        VORNLIB2_HANDLE* pAdapterHandle,
                                        VORNLIB2_DEVICE_ENTRY** ppDevice, U16 devHandle) {
  if (pAdapterHandle == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetAdapterEntry(pExt, pAdapterHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  for (VORNLIB2_DEVICE_ENTRY* pD = pAdapter->DeviceList; pD != nullptr; pD = pD->Next) {
    if (pD->DeviceInfo.DriverInfo.DevHandle == devHandle) {
      if (ppDevice != nullptr) {
        *ppDevice = pD;
      }
      return ZANDRI_STATUS_SUCCESS;
    }
  }
  return ZANDRI_STATUS_INVALID_HANDLE;
}

ZANDRI_STATUS GetRaidVolumeEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                 VORNLIB2_RAID_VOLUME_ENTRY** ppVolume,
                                 VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  if (ppAdapter != nullptr) {
    *ppAdapter = nullptr;
  }
  if (pExt == nullptr || pHandle == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  for (VORNLIB2_ADAPTER_ENTRY* pA = pExt->AdapterList; pA != nullptr; pA = pA->Next) {
    for (VORNLIB2_RAID_VOLUME_ENTRY* pV = pA->RaidVolumeList; pV != nullptr; pV = pV->Next) {
      if (pV->Header.Handle == *pHandle) {
        if (ppVolume != nullptr) {
          *ppVolume = pV;
        }
        if (ppAdapter != nullptr) {
          *ppAdapter = pA;
        }
        return ZANDRI_STATUS_SUCCESS;
      }
    }
  }
  return ZANDRI_STATUS_INVALID_HANDLE;
}

ZANDRI_STATUS GetRaidPhysDiskEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                   VORNLIB2_RAID_PHYS_DISK_ENTRY** ppDisk,
                                   VORNLIB2_RAID_VOLUME_ENTRY** ppVolume,
                                   VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  if (ppVolume != nullptr) {
    *ppVolume = nullptr;
  }
  if (ppAdapter != nullptr) {
    *ppAdapter = nullptr;
  }
  if (pExt == nullptr || pHandle == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  for (VORNLIB2_ADAPTER_ENTRY* pA = pExt->AdapterList; pA != nullptr; pA = pA->Next) {
    for (VORNLIB2_RAID_VOLUME_ENTRY* pV = pA->RaidVolumeList; pV != nullptr; pV = pV->Next) {
      for (VORNLIB2_RAID_PHYS_DISK_ENTRY* pP = pV->PhysDiskList; pP != nullptr; pP = pP->Next) {
        if (pP->Header.Handle == *pHandle) {
          if (ppDisk != nullptr) {
            *ppDisk = pP;
          }
          if (ppVolume != nullptr) {
            *ppVolume = pV;
          }
          if (ppAdapter != nullptr) {
            *ppAdapter = pA;
          }
          return ZANDRI_STATUS_SUCCESS;
        }
      }
    }
    for (VORNLIB2_RAID_PHYS_DISK_ENTRY* pP = pA->HotSpareList; pP != nullptr; pP = pP->Next) {
      if (pP->Header.Handle == *pHandle) {
        if (ppDisk != nullptr) {
          *ppDisk = pP;
        }
        if (ppAdapter != nullptr) {
          *ppAdapter = pA;
        }
        return ZANDRI_STATUS_SUCCESS;
      }
    }
  }
  return ZANDRI_STATUS_INVALID_HANDLE;
}

// ---------------------------------------------------------------------------------------------
// Counts
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS GetAdapterCount(VORNLIB2_LIBRARY_EXTENSION* pExt, U32* pCount) {
  if (pExt == nullptr || pCount == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  *pCount = CountList(pExt->AdapterList);
  return ZANDRI_STATUS_SUCCESS;
}

namespace {

// The number of entries in one of an adapter's lists; 0 when the adapter is not found.
template <typename Entry>
ZANDRI_STATUS CountAdapterList(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle,
                               U32* pCount, Entry* VORNLIB2_ADAPTER_ENTRY::*list) {
  if (pCount != nullptr) {
    *pCount = 0;
  }
  if (pAdapterHandle == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetAdapterEntry(pExt, pAdapterHandle, &pAdapter);
  if (status == ZANDRI_STATUS_SUCCESS && pCount != nullptr) {
    *pCount = CountList(pAdapter->*list);
  }
  return status;
}

}  // namespace

ZANDRI_STATUS GetDeviceCount(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle,
                             U32* pCount) {
  return CountAdapterList(pExt, pAdapterHandle, pCount, &VORNLIB2_ADAPTER_ENTRY::DeviceList);
}

ZANDRI_STATUS GetRaidVolumeCount(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle,
                                 U32* pCount) {
  return CountAdapterList(pExt, pAdapterHandle, pCount, &VORNLIB2_ADAPTER_ENTRY::RaidVolumeList);
}

ZANDRI_STATUS GetRaidPhysDiskCount(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pVolumeHandle,
                                   U32* pCount) {
  if (pCount != nullptr) {
    *pCount = 0;
  }
  VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
  ZANDRI_STATUS status = GetRaidVolumeEntry(pExt, pVolumeHandle, &pVolume, nullptr);
  if (status == ZANDRI_STATUS_SUCCESS && pCount != nullptr) {
    *pCount = CountList(pVolume->PhysDiskList);
  }
  return status;
}

ZANDRI_STATUS GetHotSpareCount(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle,
                               U32* pCount) {
  return CountAdapterList(pExt, pAdapterHandle, pCount, &VORNLIB2_ADAPTER_ENTRY::HotSpareList);
}

// ---------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS VornLib2DeviceListAddAdapterEntry(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                                VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  if (pExt == nullptr || ppAdapter == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  auto* pNew = NewEntry<VORNLIB2_ADAPTER_ENTRY>(pExt);
  if (pNew == nullptr) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  AppendAtTail(&pExt->AdapterList, pNew);
  pExt->AdapterCount++;
  *ppAdapter = pNew;
  return ZANDRI_STATUS_SUCCESS;
}

namespace {

// Creates an entry of the given kind at the tail of one of the adapter's lists.
template <typename Entry>
ZANDRI_STATUS AddAdapterChild(VORNLIB2_LIBRARY_EXTENSION* pExt, Entry** ppOut,
                              VORNLIB2_HANDLE* pAdapterHandle,
                              Entry* VORNLIB2_ADAPTER_ENTRY::*list) {
  if (pAdapterHandle == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetAdapterEntry(pExt, pAdapterHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  if (ppOut == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  auto* pNew = NewEntry<Entry>(pExt);
  if (pNew == nullptr) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  AppendAtTail(&(pAdapter->*list), pNew);
  *ppOut = pNew;
  return ZANDRI_STATUS_SUCCESS;
}

}  // namespace

ZANDRI_STATUS VornLib2DeviceListAddDeviceEntry(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                               VORNLIB2_DEVICE_ENTRY** ppDevice,
                                               VORNLIB2_HANDLE* pAdapterHandle) {
  return AddAdapterChild(pExt, ppDevice, pAdapterHandle, &VORNLIB2_ADAPTER_ENTRY::DeviceList);
}

ZANDRI_STATUS VornLib2DeviceListAddRaidVolume(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                              VORNLIB2_RAID_VOLUME_ENTRY** ppVolume,
                                              VORNLIB2_HANDLE* pAdapterHandle) {
  return AddAdapterChild(pExt, ppVolume, pAdapterHandle, &VORNLIB2_ADAPTER_ENTRY::RaidVolumeList);
}

ZANDRI_STATUS VornLib2DeviceListAddRaidHotSpare(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                                VORNLIB2_RAID_PHYS_DISK_ENTRY** ppDisk,
                                                VORNLIB2_HANDLE* pAdapterHandle) {
  return AddAdapterChild(pExt, ppDisk, pAdapterHandle, &VORNLIB2_ADAPTER_ENTRY::HotSpareList);
}

ZANDRI_STATUS VornLib2DeviceListAddRaidPhysDisk(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                                VORNLIB2_RAID_PHYS_DISK_ENTRY** ppDisk,
                                                VORNLIB2_HANDLE* pVolumeHandle) {
  VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
  ZANDRI_STATUS status = GetRaidVolumeEntry(pExt, pVolumeHandle, &pVolume, nullptr);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  if (ppDisk == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  auto* pNew = NewEntry<VORNLIB2_RAID_PHYS_DISK_ENTRY>(pExt);
  if (pNew == nullptr) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  AppendAtTail(&pVolume->PhysDiskList, pNew);
  *ppDisk = pNew;
  return ZANDRI_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Removal
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS VornLib2RemoveAdapterEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE handle) {
  if (pExt == nullptr) {
    return ZANDRI_STATUS_ADAPTER_NOT_FOUND;
  }
  VORNLIB2_ADAPTER_ENTRY* pEntry = UnlinkByHandle(&pExt->AdapterList, handle);
  if (pEntry == nullptr) {
    return ZANDRI_STATUS_ADAPTER_NOT_FOUND;
  }
  Portable_VornLib2Free(pExt, pEntry);
  if (pExt->AdapterCount != 0) {
    pExt->AdapterCount--;
  }
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2DeviceListRemoveDeviceEntry(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                                  VORNLIB2_DEVICE_ENTRY* pDevice) {
  if (pDevice == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  VORNLIB2_DEVICE_ENTRY* pFound = nullptr;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetDeviceEntry(pExt, &pDevice->Header.Handle, &pFound, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  VORNLIB2_DEVICE_ENTRY* pEntry = UnlinkByHandle(&pAdapter->DeviceList, pFound->Header.Handle);
  if (pEntry == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  Portable_VornLib2Free(pExt, pEntry->OwnedBuffer);
  Portable_VornLib2Free(pExt, pEntry);
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2DeviceListRemoveRaidVolume(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                                 VORNLIB2_HANDLE* pVolumeHandle) {
  VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetRaidVolumeEntry(pExt, pVolumeHandle, &pVolume, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  if (pVolume->PhysDiskList != nullptr) {
    // Member disks go first; a volume that still has members stays.
    return ZANDRI_STATUS_CANNOT_REMOVE_DEVICE;
  }
  VORNLIB2_RAID_VOLUME_ENTRY* pEntry =
      UnlinkByHandle(&pAdapter->RaidVolumeList, pVolume->Header.Handle);
  Portable_VornLib2Free(pExt, pEntry);
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2DeviceListRemovePhysDisk(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                               VORNLIB2_HANDLE* pDiskHandle) {
  VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk = nullptr;
  VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetRaidPhysDiskEntry(pExt, pDiskHandle, &pDisk, &pVolume, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  VORNLIB2_RAID_PHYS_DISK_ENTRY** ppHead =
      (pVolume != nullptr) ? &pVolume->PhysDiskList : &pAdapter->HotSpareList;
  VORNLIB2_RAID_PHYS_DISK_ENTRY* pEntry = UnlinkByHandle(ppHead, pDisk->Header.Handle);
  Portable_VornLib2Free(pExt, pEntry);
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2DeviceListRemoveHotSpare(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                               VORNLIB2_HANDLE* pAdapterHandle,
                                               VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk) {
  if (pAdapterHandle == nullptr || pDisk == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetAdapterEntry(pExt, pAdapterHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  VORNLIB2_RAID_PHYS_DISK_ENTRY* pEntry =
      UnlinkByHandle(&pAdapter->HotSpareList, pDisk->Header.Handle);
  if (pEntry == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  Portable_VornLib2Free(pExt, pEntry);
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2ReleaseAllLists(VORNLIB2_LIBRARY_EXTENSION* pExt) {
  if (pExt == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  VORNLIB2_ADAPTER_ENTRY* pAdapter = pExt->AdapterList;
  while (pAdapter != nullptr) {
    VORNLIB2_ADAPTER_ENTRY* pNextAdapter = pAdapter->Next;
    for (VORNLIB2_DEVICE_ENTRY* pD = pAdapter->DeviceList; pD != nullptr;) {
      VORNLIB2_DEVICE_ENTRY* pNext = pD->Next;
      Portable_VornLib2Free(pExt, pD->OwnedBuffer);
      Portable_VornLib2Free(pExt, pD);
      pD = pNext;
    }
    for (VORNLIB2_RAID_VOLUME_ENTRY* pV = pAdapter->RaidVolumeList; pV != nullptr;) {
      VORNLIB2_RAID_VOLUME_ENTRY* pNext = pV->Next;
      for (VORNLIB2_RAID_PHYS_DISK_ENTRY* pP = pV->PhysDiskList; pP != nullptr;) {
        VORNLIB2_RAID_PHYS_DISK_ENTRY* pNextDisk = pP->Next;
        Portable_VornLib2Free(pExt, pP);
        pP = pNextDisk;
      }
      Portable_VornLib2Free(pExt, pV);
      pV = pNext;
    }
    for (VORNLIB2_RAID_PHYS_DISK_ENTRY* pP = pAdapter->HotSpareList; pP != nullptr;) {
      VORNLIB2_RAID_PHYS_DISK_ENTRY* pNext = pP->Next;
      Portable_VornLib2Free(pExt, pP);
      pP = pNext;
    }
    Portable_VornLib2Free(pExt, pAdapter);
    pAdapter = pNextAdapter;
  }
  pExt->AdapterList = nullptr;
  pExt->AdapterCount = 0;
  return ZANDRI_STATUS_SUCCESS;
}
