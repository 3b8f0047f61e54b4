// The library's entry lists: adapters, and under each adapter its devices, RAID volumes (with
// their member disks) and hot spares. Every list is singly linked in creation order.
#include <cstring>

#include "VornLibInternal.h"

namespace {

// Stores a value through an out-parameter the caller may leave null.
template <typename T>
void Put(T** ppOut, T* pValue) {
  if (ppOut != nullptr) {
    *ppOut = pValue;
  }
}

// The first entry of a list that `match` accepts, or null.
template <typename Entry, typename Match>
Entry* FindInList(Entry* pEntry, Match match) {
  // Each entry type put through here needs a Next link of its own type. An empty list skips the
  // loop, and when several entries match, the one nearest the head wins.
  for (; pEntry != nullptr; pEntry = pEntry->Next) {
    if (match(*pEntry)) {
      return pEntry;
    }
  }
  return nullptr;
}

// Compares the whole handle, type bits included, so the entry type must have a Header member. The
// result still belongs to the list; callers must not free it without unlinking it first.
template <typename Entry>
Entry* FindByHandle(Entry* pHead, VORNLIB2_HANDLE handle) {
  return FindInList(pHead, [handle](const Entry& entry) { return entry.Header.Handle == handle; });
}

// Appends pNew at the tail of the list that starts at *ppHead.
template <typename Entry>
void AppendAtTail(Entry** ppHead, Entry* pNew) {
  // ppLink points at the link to be filled, not at an entry, so an empty list needs no special
  // case: the head itself is then the null link. pNew->Next is not written here and must already
  // be null, since later walks stop only at a null Next.
  Entry** ppLink = ppHead;
  while (*ppLink != nullptr) {
    ppLink = &(*ppLink)->Next;
  }
  *ppLink = pNew;
}

// Unlinks the entry whose handle is `handle`; returns it, or null when no entry has it.
template <typename Entry>
Entry* UnlinkByHandle(Entry** ppHead, VORNLIB2_HANDLE handle) {
  // Holding the address of the link that leads to the entry lets the head and a middle entry be
  // removed by the same assignment, with no separate "previous" pointer.
  for (Entry** ppLink = ppHead; *ppLink != nullptr; ppLink = &(*ppLink)->Next) {
    Entry* pEntry = *ppLink;
    if (pEntry->Header.Handle == handle) {
      *ppLink = pEntry->Next;
      // The detached entry must not lead back into the list it has left. From here the caller owns
      // it and has to free it.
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

// Only storage is obtained: no constructor runs and no header is filled in. A null result is
// passed on, and the callers turn it into ZANDRI_STATUS_NO_MEMORY before anything is linked.
template <typename Entry>
Entry* NewEntry(VORNLIB2_LIBRARY_EXTENSION* pExt) {
  return static_cast<Entry*>(Portable_VornLib2Alloc(pExt, 1, sizeof(Entry)));
}

// Releases every entry of a list, each after `releaseOwned` has released what it holds.
template <typename Entry, typename ReleaseOwned>
void FreeList(VORNLIB2_LIBRARY_EXTENSION* pExt, Entry* pEntry, ReleaseOwned releaseOwned) {
  while (pEntry != nullptr) {
    // Next has to be read before the entry is freed, because the link is stored inside the entry.
    Entry* pNext = pEntry->Next;
    // Runs while the entry is still valid, since the callback reads the pointers to nested lists
    // or buffers from it. The callback must not free the entry itself; the next statement does
    // that.
    releaseOwned(pEntry);
    Portable_VornLib2Free(pExt, pEntry);
    pEntry = pNext;
  }
}

// For entries that hold nothing else to release, such as the disk entries; the callback does
// nothing.
template <typename Entry>
void FreeList(VORNLIB2_LIBRARY_EXTENSION* pExt, Entry* pEntry) {
  FreeList(pExt, pEntry, [](Entry*) {});
}

}  // namespace

// Fills in the header that the handle searches in this file rely on. pEntry is untyped and is
// treated as a VORNLIB2_ENTRY_HEADER, so a whole entry may be passed only if its header comes
// first. The handle joins the type bits of typeWord with a running serial number.
ZANDRI_STATUS VornLib2CreateEntryHeaderWithLun1(VORNLIB2_LIBRARY_EXTENSION* pExt, void* pEntry,
                                                U32 typeWord, U32 iocNumber, U32 bus, U32 target,
                                                U8 lun) {
  if (pExt == nullptr || pEntry == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  auto* pHeader = static_cast<VORNLIB2_ENTRY_HEADER*>(pEntry);
  VORNLIB2_HANDLE handle = (typeWord & VORNLIB2_HANDLE_TYPE_MASK) + pExt->NextHandleSerial;
  // One serial counter serves every kind of entry, so two consecutive calls never give out the
  // same number. Removing an entry does not give its number back.
  pExt->NextHandleSerial++;
  pHeader->Handle = handle;
  pHeader->HandleCopy = handle;
  // Bit 0 is forced on and bit 8 forced off, whatever typeWord holds; the other bits pass through.
  // For example, a low part of 0x0100 becomes 0x0101 after the OR and 0x0001 after the AND.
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
    pFound = pExt->LastAdapterFound != nullptr && pExt->LastAdapterFound->Header.Handle == *pHandle
                 ? pExt->LastAdapterFound
                 : FindByHandle(pExt->AdapterList, *pHandle);
    if (pFound != nullptr) pExt->LastAdapterFound = pFound;
  }
  Put(ppAdapter, pFound);
  return pFound != nullptr ? ZANDRI_STATUS_SUCCESS : ZANDRI_STATUS_ADAPTER_NOT_FOUND;
}

namespace {

// The entry that owns a list, named by its handle: an adapter (a null handle pointer is an
// invalid handle here, not a missing adapter) or a RAID volume.
ZANDRI_STATUS FindOwner(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                        VORNLIB2_ADAPTER_ENTRY** ppOwner) {
  if (pHandle == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  return GetAdapterEntry(pExt, pHandle, ppOwner);
}

// The overload is picked by the type of ppOwner, which lets CountOwnedList and AddOwnedEntry work
// for both kinds of owner with one body. A volume is searched for under every adapter, and the
// adapter it was found under is not needed here.
ZANDRI_STATUS FindOwner(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                        VORNLIB2_RAID_VOLUME_ENTRY** ppOwner) {
  return GetRaidVolumeEntry(pExt, pHandle, ppOwner, nullptr);
}

// Searches one kind of list under every adapter, in order, for the handle. The outs stay null
// unless the entry is found.
template <typename Entry>
ZANDRI_STATUS FindUnderEveryAdapter(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                    const VORNLIB2_HANDLE* pHandle,
                                    Entry* VORNLIB2_ADAPTER_ENTRY::*list, Entry** ppEntry,
                                    VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  // Both outs are cleared before the arguments are checked, so they are null after an invalid call
  // as well. The template argument is spelled out because T cannot be deduced from nullptr.
  Put<Entry>(ppEntry, nullptr);
  Put<VORNLIB2_ADAPTER_ENTRY>(ppAdapter, nullptr);
  if (pExt == nullptr || pHandle == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  for (VORNLIB2_ADAPTER_ENTRY* pA = pExt->AdapterList; pA != nullptr; pA = pA->Next) {
    // `list` is a pointer to member, so the same loop walks DeviceList or RaidVolumeList depending
    // on what the caller passed.
    Entry* pFound = FindByHandle(pA->*list, *pHandle);
    if (pFound != nullptr) {
      Put(ppEntry, pFound);
      Put(ppAdapter, pA);
      return ZANDRI_STATUS_SUCCESS;
    }
  }
  return ZANDRI_STATUS_INVALID_HANDLE;
}

// The first device of one adapter that `match` accepts; `notFound` when none does.
template <typename Match>
ZANDRI_STATUS FindAdapterDevice(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle,
                                VORNLIB2_DEVICE_ENTRY** ppDevice, Match match,
                                ZANDRI_STATUS notFound) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = FindOwner(pExt, pAdapterHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  VORNLIB2_DEVICE_ENTRY* pFound = FindInList(pAdapter->DeviceList, match);
  // Unlike FindUnderEveryAdapter, a failed search leaves *ppDevice as it was, so callers must go
  // by the status and not by the pointer.
  if (pFound == nullptr) {
    return notFound;
  }
  Put(ppDevice, pFound);
  return ZANDRI_STATUS_SUCCESS;
}

}  // namespace

ZANDRI_STATUS GetDeviceEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                             VORNLIB2_DEVICE_ENTRY** ppDevice, VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  return FindUnderEveryAdapter(pExt, pHandle, &VORNLIB2_ADAPTER_ENTRY::DeviceList, ppDevice,
                               ppAdapter);
}

// All three address parts must agree, and only the named adapter is searched, since the address is
// compared without regard to other adapters. If two devices share an address, the one created
// first is returned.
ZANDRI_STATUS GetDeviceEntryByBusAddress(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                         VORNLIB2_HANDLE* pAdapterHandle,
                                         VORNLIB2_DEVICE_ENTRY** ppDevice, U32 bus, U32 target,
                                         U8 lun) {
  return FindAdapterDevice(
      pExt, pAdapterHandle, ppDevice,
      [&](const VORNLIB2_DEVICE_ENTRY& d) {
        return d.Bus == bus && d.Target == target && d.Lun == lun;
      },
      ZANDRI_STATUS_INVALID_ADDRESS);
}

// devHandle is the 16-bit DevHandle kept in the device's DriverInfo, not the library handle in its
// Header. A miss gives ZANDRI_STATUS_INVALID_HANDLE, the same status as a null adapter handle
// pointer.
ZANDRI_STATUS GetDeviceEntryByDevHandle(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                        VORNLIB2_HANDLE* pAdapterHandle,
                                        VORNLIB2_DEVICE_ENTRY** ppDevice, U16 devHandle) {
  return FindAdapterDevice(
      pExt, pAdapterHandle, ppDevice,
      [&](const VORNLIB2_DEVICE_ENTRY& d) {
        return d.DeviceInfo.DriverInfo.DevHandle == devHandle;
      },
      ZANDRI_STATUS_INVALID_HANDLE);
}

ZANDRI_STATUS GetRaidVolumeEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                 VORNLIB2_RAID_VOLUME_ENTRY** ppVolume,
                                 VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  return FindUnderEveryAdapter(pExt, pHandle, &VORNLIB2_ADAPTER_ENTRY::RaidVolumeList, ppVolume,
                               ppAdapter);
}

ZANDRI_STATUS GetRaidPhysDiskEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                   VORNLIB2_RAID_PHYS_DISK_ENTRY** ppDisk,
                                   VORNLIB2_RAID_VOLUME_ENTRY** ppVolume,
                                   VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  // On success a null *ppVolume means that the disk is a hot spare;
  // VornLib2DeviceListRemovePhysDisk depends on this to choose the list. *ppDisk is written only
  // when the disk is found.
  Put<VORNLIB2_RAID_VOLUME_ENTRY>(ppVolume, nullptr);
  Put<VORNLIB2_ADAPTER_ENTRY>(ppAdapter, nullptr);
  if (pExt == nullptr || pHandle == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  // Takes the result of a search directly, null included, and stores all three outs together only
  // on a hit, so they always describe the same disk.
  auto found = [&](VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk, VORNLIB2_RAID_VOLUME_ENTRY* pVolume,
                   VORNLIB2_ADAPTER_ENTRY* pAdapter) {
    if (pDisk == nullptr) {
      return false;
    }
    Put(ppDisk, pDisk);
    Put(ppVolume, pVolume);
    Put(ppAdapter, pAdapter);
    return true;
  };
  // Each adapter in turn: the members of its volumes in order, then its hot spares (which
  // belong to no volume).
  for (VORNLIB2_ADAPTER_ENTRY* pA = pExt->AdapterList; pA != nullptr; pA = pA->Next) {
    for (VORNLIB2_RAID_VOLUME_ENTRY* pV = pA->RaidVolumeList; pV != nullptr; pV = pV->Next) {
      if (found(FindByHandle(pV->PhysDiskList, *pHandle), pV, pA)) {
        return ZANDRI_STATUS_SUCCESS;
      }
    }
    if (found(FindByHandle(pA->HotSpareList, *pHandle), nullptr, pA)) {
      return ZANDRI_STATUS_SUCCESS;
    }
  }
  return ZANDRI_STATUS_INVALID_HANDLE;
}

// ---------------------------------------------------------------------------------------------
// Counts
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS GetAdapterCount(VORNLIB2_LIBRARY_EXTENSION* pExt, U32* pCount) {
  // Both pointers are required here, whereas CountOwnedList accepts a null pCount. The number
  // comes from walking the list, not from pExt->AdapterCount.
  if (pExt == nullptr || pCount == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  *pCount = CountList(pExt->AdapterList);
  return ZANDRI_STATUS_SUCCESS;
}

namespace {

// The number of entries in one of an owner's lists; 0 when the owner is not found.
template <typename Owner, typename Entry>
ZANDRI_STATUS CountOwnedList(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pOwnerHandle,
                             U32* pCount, Entry* Owner::*list) {
  if (pCount != nullptr) {
    *pCount = 0;
  }
  Owner* pOwner = nullptr;
  // The type of pOwner selects the FindOwner overload: adapter or RAID volume.
  ZANDRI_STATUS status = FindOwner(pExt, pOwnerHandle, &pOwner);
  // With a null pCount the call still reports whether the owner exists.
  if (status == ZANDRI_STATUS_SUCCESS && pCount != nullptr) {
    *pCount = CountList(pOwner->*list);
  }
  return status;
}

}  // namespace

ZANDRI_STATUS GetDeviceCount(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle,
                             U32* pCount) {
  return CountOwnedList(pExt, pAdapterHandle, pCount, &VORNLIB2_ADAPTER_ENTRY::DeviceList);
}

ZANDRI_STATUS GetRaidVolumeCount(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle,
                                 U32* pCount) {
  return CountOwnedList(pExt, pAdapterHandle, pCount, &VORNLIB2_ADAPTER_ENTRY::RaidVolumeList);
}

// The owner is a volume, so only its member disks are counted; hot spares hang on the adapter and
// are counted by GetHotSpareCount.
ZANDRI_STATUS GetRaidPhysDiskCount(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pVolumeHandle,
                                   U32* pCount) {
  return CountOwnedList(pExt, pVolumeHandle, pCount, &VORNLIB2_RAID_VOLUME_ENTRY::PhysDiskList);
}

ZANDRI_STATUS GetHotSpareCount(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle,
                               U32* pCount) {
  return CountOwnedList(pExt, pAdapterHandle, pCount, &VORNLIB2_ADAPTER_ENTRY::HotSpareList);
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
  // The entry joins the list before it has a handle from this function. Until
  // VornLib2CreateEntryHeaderWithLun1 has filled in its header, it cannot be looked up by a handle
  // of its own.
  AppendAtTail(&pExt->AdapterList, pNew);
  // AdapterCount has to move together with the list: raised here, lowered in
  // VornLib2RemoveAdapterEntry and zeroed in VornLib2ReleaseAllLists.
  pExt->AdapterCount++;
  *ppAdapter = pNew;
  return ZANDRI_STATUS_SUCCESS;
}

namespace {

// Creates an entry of the given kind at the tail of one of an owner's lists.
template <typename Owner, typename Entry>
ZANDRI_STATUS AddOwnedEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, Entry** ppOut,
                            VORNLIB2_HANDLE* pOwnerHandle, Entry* Owner::*list) {
  Owner* pOwner = nullptr;
  // The owner is resolved before ppOut is checked, so when both are bad the caller sees the
  // owner's status.
  ZANDRI_STATUS status = FindOwner(pExt, pOwnerHandle, &pOwner);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // Tested before the allocation, so no entry is linked that the caller has no pointer to.
  if (ppOut == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  auto* pNew = NewEntry<Entry>(pExt);
  if (pNew == nullptr) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  // From here the list owns the entry. The pointer given to the caller is borrowed and stays valid
  // until the entry is removed or VornLib2ReleaseAllLists runs.
  AppendAtTail(&(pOwner->*list), pNew);
  *ppOut = pNew;
  return ZANDRI_STATUS_SUCCESS;
}

}  // namespace

ZANDRI_STATUS VornLib2DeviceListAddDeviceEntry(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                               VORNLIB2_DEVICE_ENTRY** ppDevice,
                                               VORNLIB2_HANDLE* pAdapterHandle) {
  return AddOwnedEntry(pExt, ppDevice, pAdapterHandle, &VORNLIB2_ADAPTER_ENTRY::DeviceList);
}

ZANDRI_STATUS VornLib2DeviceListAddRaidVolume(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                              VORNLIB2_RAID_VOLUME_ENTRY** ppVolume,
                                              VORNLIB2_HANDLE* pAdapterHandle) {
  return AddOwnedEntry(pExt, ppVolume, pAdapterHandle, &VORNLIB2_ADAPTER_ENTRY::RaidVolumeList);
}

// A hot spare has the same entry type as a member disk; only the list it is put on, the adapter's
// HotSpareList, tells them apart.
ZANDRI_STATUS VornLib2DeviceListAddRaidHotSpare(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                                VORNLIB2_RAID_PHYS_DISK_ENTRY** ppDisk,
                                                VORNLIB2_HANDLE* pAdapterHandle) {
  return AddOwnedEntry(pExt, ppDisk, pAdapterHandle, &VORNLIB2_ADAPTER_ENTRY::HotSpareList);
}

ZANDRI_STATUS VornLib2DeviceListAddRaidPhysDisk(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                                VORNLIB2_RAID_PHYS_DISK_ENTRY** ppDisk,
                                                VORNLIB2_HANDLE* pVolumeHandle) {
  return AddOwnedEntry(pExt, ppDisk, pVolumeHandle, &VORNLIB2_RAID_VOLUME_ENTRY::PhysDiskList);
}

// ---------------------------------------------------------------------------------------------
// Removal
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS VornLib2RemoveAdapterEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE handle) {
  if (pExt == nullptr) {
    return ZANDRI_STATUS_ADAPTER_NOT_FOUND;
  }
  pExt->LastAdapterFound = nullptr;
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
  // pDevice serves only to supply a handle. What gets unlinked and freed is the entry found in the
  // lists under that handle, and the search also yields the adapter whose list must be changed.
  ZANDRI_STATUS status = GetDeviceEntry(pExt, &pDevice->Header.Handle, &pFound, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  VORNLIB2_DEVICE_ENTRY* pEntry = UnlinkByHandle(&pAdapter->DeviceList, pFound->Header.Handle);
  if (pEntry == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  // The buffer goes before the entry, because the pointer to it is stored in the entry. If pDevice
  // pointed at the listed entry, it is no longer usable afterwards.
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
  // The list is walked again from the head because a singly linked entry cannot reach the link
  // before it. The look-up above has just found this handle in the same list, so the entry is
  // there.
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
  // The list to change follows from where the disk was found: with a volume, that volume's
  // members; without one, the adapter's hot spares. The handle alone is therefore enough to remove
  // either kind.
  VORNLIB2_RAID_PHYS_DISK_ENTRY** ppHead =
      (pVolume != nullptr) ? &pVolume->PhysDiskList : &pAdapter->HotSpareList;
  VORNLIB2_RAID_PHYS_DISK_ENTRY* pEntry = UnlinkByHandle(ppHead, pDisk->Header.Handle);
  Portable_VornLib2Free(pExt, pEntry);
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2DeviceListRemoveHotSpare(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                               VORNLIB2_HANDLE* pAdapterHandle,
                                               VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk) {
  if (pDisk == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = FindOwner(pExt, pAdapterHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // Only the hot spares of the named adapter are searched, so the handle of a volume's member
  // disk, or of another adapter's spare, ends as ZANDRI_STATUS_INVALID_HANDLE. pDisk is read just
  // for its handle.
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
  FreeList(pExt, pExt->AdapterList, [pExt](VORNLIB2_ADAPTER_ENTRY* pAdapter) {
    FreeList(pExt, pAdapter->DeviceList, [pExt](VORNLIB2_DEVICE_ENTRY* pDevice) {
      Portable_VornLib2Free(pExt, pDevice->OwnedBuffer);
    });
    FreeList(pExt, pAdapter->RaidVolumeList, [pExt](VORNLIB2_RAID_VOLUME_ENTRY* pVolume) {
      FreeList(pExt, pVolume->PhysDiskList);
    });
    FreeList(pExt, pAdapter->HotSpareList);
  });
  pExt->AdapterList = nullptr;
  pExt->LastAdapterFound = nullptr;
  pExt->AdapterCount = 0;
  return ZANDRI_STATUS_SUCCESS;
}
