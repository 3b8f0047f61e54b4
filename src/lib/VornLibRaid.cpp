// The RAID map of an adapter running integrated-RAID firmware: its volumes, the member disks of
// each volume and the hot-spare disks, each disk identified from the RAID physical disk pages,
// the driver's bus/target mapping and SCSI commands through the RAID pass-through.
#include <cstring>

#include "VornLibConfig.h"
#include "VornLibScsi.h"

namespace {

// RAID volume page 0.
constexpr U32 kVolDevHandle = 4;
constexpr U32 kVolType = 7;
constexpr U32 kVolStatusFlags = 8;
constexpr U32 kVolHotSparePool = 14;
// ReadNextVolumePage also uses this offset as a lower bound: a page of 36 bytes or fewer is
// refused, because the member count at byte 36 would lie outside it.
constexpr U32 kVolNumPhysDisks = 36;
// Each member takes four bytes, of which AddVolumeMembers reads the first three: RAID set, disk
// map and physical disk number. Member 2 therefore starts at 40 + 2 * 4 = 48.
constexpr U32 kVolMembers = 40;
constexpr U32 kVolMemberSize = 4;
constexpr U32 kVolFlagEnabled = 0x01;
constexpr U32 kVolFlagInactive = 0x04;

// RAID physical disk pages 0 and 1.
constexpr U32 kPdHotSparePool = 10;
constexpr U32 kPdIdentity = 16;  // vendor, product, revision, serial: 60 bytes
constexpr U32 kPdIdentityLength = 60;
constexpr U32 kPdState = 80;
constexpr U32 kPdOfflineReason = 81;
constexpr U32 kPdIncompatibleReason = 82;
constexpr U32 kPdAttributes = 83;
constexpr U32 kPdStatusFlags = 84;
constexpr U32 kPdDeviceMaxLba = 88;
constexpr U32 kPdHostMaxLba = 96;
constexpr U32 kPdCoercedMaxLba = 104;
constexpr U32 kPdBlockSize = 112;
constexpr U8 kPdStateOffline = 2;
constexpr U8 kPdStateHotSpare = 4;
// An offline reason, compared with the byte at kPdOfflineReason; the two constants above are
// states and belong to the byte at kPdState.
constexpr U8 kPdOfflineRequested = 5;
constexpr U32 kPd1NumPaths = 4;
constexpr U32 kPd1Paths = 12;
constexpr U32 kPd1PathSize = 24;

// RAID configuration page 0.
constexpr U32 kCfgNumElements = 44;

// SAS device page 0, SAS PHY page 0.
constexpr U32 kSasDevPhyNum = 22;
constexpr U32 kSasDevFlags = 32;
constexpr U32 kSasPhyInfo = 24;
// The two power bits of the PHY information word. GetPhysDevicePMInfo masks the word with both and
// treats each combination as its own power state.
constexpr U32 kPowerPartial = 0x08000000;
constexpr U32 kPowerSlumber = 0x10000000;

// The four identity strings fill bytes 16 to 75, so they end before the state byte at 80.
static_assert(kPdIdentity + kPdIdentityLength <= kPdState);
// The strings are copied from fixed page offsets but with the sizes of the record's fields. This
// check ties the two together: a field resized or padding inserted between VendorId and
// SerialNumber would change the span of 60 bytes and stop the build.
static_assert(offsetof(VORNLIB2_RAID_PHYS_DISK_CONFIG, SerialNumber) + 32 -
                  offsetof(VORNLIB2_RAID_PHYS_DISK_CONFIG, VendorId) ==
              kPdIdentityLength);

// A page read into a block of the library's own that grows to the page's size.
struct PageBuffer {
  VORNLIB2_LIBRARY_EXTENSION* pExt;
  LibBlock block;
  U8* pData = nullptr;
  U32 capacity = 0;
  explicit PageBuffer(VORNLIB2_LIBRARY_EXTENSION* p) : pExt(p) {}
  // Makes `size` bytes available at pData, or returns false with pData null and capacity 0. A
  // block that is already large enough is reused and cleared over its whole capacity, so a 48-byte
  // page read after a 64-byte one finds none of the older page's bytes behind it.
  bool Hold(U32 size) {
    if (size <= capacity && pData != nullptr) {
      std::memset(pData, 0, capacity);
      return true;
    }
    // The old block goes before the new one is requested, so the two are not held at once. Its
    // contents are not carried over, and a pointer taken from pData earlier is dead after this.
    block.reset();
    block = LibAllocHolder(pExt, 1, size);
    pData = block.get();
    // Capacity follows the pointer: after a failed allocation it is 0, so the next Hold tries
    // again rather than reusing a block that is gone.
    capacity = pData != nullptr ? size : 0;
    return pData != nullptr;
  }
};

}  // namespace

// Reads physical disk page 0 into pPage, which must have room for VORNLIB2_RAID_PHYS_DISK0_SIZE
// bytes. The received length is not handed back; the page is cleared first, so that callers can
// read fixed offsets and find zeros where a shorter answer supplied nothing. `form` says how
// `value` names the disk, for instance by its number.
ZANDRI_STATUS ReadPhysDisk0(VORNLIB2_HANDLE* pAdapterHandle, U32 form, U32 value, U8* pPage) {
  std::memset(pPage, 0, VORNLIB2_RAID_PHYS_DISK0_SIZE);
  U32 length = VORNLIB2_RAID_PHYS_DISK0_SIZE;
  return VornLib2ConfigGetRaidPhysDiskPage0(pAdapterHandle, pPage, &length,
                                            VornLib2ConfigActionCurrent, form, value);
}

// ---------------------------------------------------------------------------------------------
// Page parsers
// ---------------------------------------------------------------------------------------------

namespace {

// The number of entries a page states in its byte at countAt, bounded by how many entries of
// entrySize bytes from entriesAt fit in the length bytes received.
U32 BoundedEntryCount(const U8* pPage, U32 length, U32 countAt, U32 entriesAt, U32 entrySize) {
  // The count byte itself must have been received: with the count at offset 36, a length of 36
  // gives no entries and 37 is the first that lets the byte be read.
  if (pPage == nullptr || length <= countAt) {
    return 0;
  }
  const U32 stated = pPage[countAt];
  // The comparison comes before the subtraction because the lengths are unsigned and a short page
  // would wrap to a huge room. For a volume page of 48 bytes the room is (48 - 40) / 4 = 2, so a
  // page that states 5 members yields 2.
  const U32 room = length > entriesAt ? (length - entriesAt) / entrySize : 0;
  return stated < room ? stated : room;
}

}  // namespace

U32 RaidPhysDiskPathCount(const U8* pPage, U32 length) {
  return BoundedEntryCount(pPage, length, kPd1NumPaths, kPd1Paths, kPd1PathSize);
}

// The index is not checked here and must be below what RaidPhysDiskPathCount returned for the same
// page. Index 1 reads the handle at 12 + 24 = 36.
U16 RaidPhysDiskPathHandle(const U8* pPage, U32 index) {
  return tesk2::GetLe16(pPage + kPd1Paths + index * kPd1PathSize);
}

U32 RaidConfigElementCount(const U8* pPage, U32 length) {
  return BoundedEntryCount(pPage, length, kCfgNumElements, VORNLIB2_RAID_CONFIG0_ELEMENTS,
                           VORNLIB2_RAID_CONFIG0_ELEMENT_SIZE);
}

// This bound is what keeps the element reads in AddVolumeMembers within the bytes of the page.
U32 RaidVolumeMemberCount(const U8* pPage, U32 length) {
  return BoundedEntryCount(pPage, length, kVolNumPhysDisks, kVolMembers, kVolMemberSize);
}

// Takes over what page 0 holds and leaves the rest of the record alone. Bus, Target and NumPaths
// follow in GetRaidPhysDiskConfig, PhysDiskMap in GetRaidPhysDiskInfo and RaidSetNum in
// AddVolumeMembers. There is no length parameter: pPage must be a full buffer such as
// ReadPhysDisk0 fills.
void FillRaidPhysDiskConfig(const U8* pPage, VORNLIB2_RAID_PHYS_DISK_CONFIG* pConfig) {
  pConfig->Size = sizeof(*pConfig);
  pConfig->DevHandle = tesk2::GetLe16(pPage + VORNLIB2_RAID_PHYS_DISK0_DEV_HANDLE);
  pConfig->PhysDiskNum = pPage[VORNLIB2_RAID_PHYS_DISK0_NUMBER];
  pConfig->HotSparePool = pPage[kPdHotSparePool];
  // The four strings are raw copies of fixed width with no terminator added, so readers must go by
  // the size of each field.
  std::memcpy(pConfig->VendorId, pPage + kPdIdentity, sizeof(pConfig->VendorId));
  std::memcpy(pConfig->ProductId, pPage + kPdIdentity + 8, sizeof(pConfig->ProductId));
  std::memcpy(pConfig->ProductRevLevel, pPage + kPdIdentity + 24, sizeof(pConfig->ProductRevLevel));
  std::memcpy(pConfig->SerialNumber, pPage + kPdIdentity + 28, sizeof(pConfig->SerialNumber));
  pConfig->DeviceMaxLba = GetLe64(pPage + kPdDeviceMaxLba);
  pConfig->HostMaxLba = GetLe64(pPage + kPdHostMaxLba);
  pConfig->CoercedMaxLba = GetLe64(pPage + kPdCoercedMaxLba);
  pConfig->BlockSize = tesk2::GetLe16(pPage + kPdBlockSize);
  pConfig->Attributes = pPage[kPdAttributes];
}

void FillRaidPhysDiskStatus(const U8* pPage, VORNLIB2_RAID_PHYS_DISK_STATUS* pStatus) {
  // Each flag becomes a field of 0 or 1. A word of 0x21 has bits 5 and 0 set and gives OceTarget 1
  // and OutOfSync 1, with the other flags 0. Bit 3 is passed over, and Reserved is written as 0
  // whatever the page says.
  const U32 flags = tesk2::GetLe32(pPage + kPdStatusFlags);
  pStatus->Size = sizeof(*pStatus);
  pStatus->State = pPage[kPdState];
  pStatus->OfflineReason = pPage[kPdOfflineReason];
  pStatus->IncompatibleReason = pPage[kPdIncompatibleReason];
  pStatus->OceTarget = (flags >> 5) & 1;
  pStatus->WriteCacheEnabled = (flags >> 4) & 1;
  pStatus->Reserved = 0;
  pStatus->InactiveVolume = (flags >> 2) & 1;
  pStatus->Quiesced = (flags >> 1) & 1;
  pStatus->OutOfSync = flags & 1;
  pStatus->NotCertified = (flags >> 6) & 1;
}

// ---------------------------------------------------------------------------------------------
// Physical disk information
// ---------------------------------------------------------------------------------------------

namespace {

// Fills a disk's configuration or status record of `size` bytes from the disk's page 0.
template <typename Record>
ZANDRI_STATUS FillDiskRecord(VORNLIB2_ADAPTER_ENTRY* pAdapter, U8 physDiskNum, Record* pRecord,
                             U32 size, void (*fill)(const U8* pPage, Record* pRecord)) {
  if (pAdapter == nullptr || pRecord == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  // A larger size than the record is accepted; a smaller one is refused before the controller is
  // asked.
  if (size < sizeof(*pRecord)) {
    return ZANDRI_STATUS_INSUFFICIENT_BUFFER;
  }
  U8 page[VORNLIB2_RAID_PHYS_DISK0_SIZE];
  ZANDRI_STATUS status =
      ReadPhysDisk0(&pAdapter->Header.Handle, VORNLIB2_CONFIG_FORM_BY_NUMBER, physDiskNum, page);
  // The fill function runs only on a page that was read, so a failed read leaves the caller's
  // record untouched.
  if (status == ZANDRI_STATUS_SUCCESS) {
    fill(page, pRecord);
  }
  return status;
}

}  // namespace

// Builds the configuration from three sources in turn: page 0 of the disk, the driver's address
// mapping and page 1. A failure in a later step returns its status but leaves the fields of the
// earlier steps in pConfig, so the record counts as complete only on success.
ZANDRI_STATUS GetRaidPhysDiskConfig(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                    VORNLIB2_ADAPTER_ENTRY* pAdapter, U8 physDiskNum,
                                    VORNLIB2_RAID_PHYS_DISK_CONFIG* pConfig, U32 size) {
  ZANDRI_STATUS status =
      FillDiskRecord(pAdapter, physDiskNum, pConfig, size, FillRaidPhysDiskConfig);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }

  // All ones in bus and target stand for a disk to which the driver gives no address.
  U32 bus = 0xFFFFFFFFu;
  U32 target = 0xFFFFFFFFu;
  // The lookup works on a copy, so whatever it writes there cannot alter the device handle taken
  // from page 0.
  U16 devHandle = pConfig->DevHandle;
  status = GetBusTargetDevHandle(pExt, &pAdapter->Header.Handle, &bus, &target, &devHandle);
  // The lookup may have written to one of the two before it failed; setting both again keeps a
  // half-filled address out of the record.
  if (status != ZANDRI_STATUS_SUCCESS) {
    bus = 0xFFFFFFFFu;
    target = 0xFFFFFFFFu;
  }
  pConfig->Bus = bus;
  pConfig->Target = target;
  // Checked a second time only now, so that the all-ones address is stored even when the call
  // returns an error.
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }

  // Only the path count at byte 4 is wanted from page 1. The buffer is cleared first, so a shorter
  // answer reads as 0 paths.
  U8 page1[VORNLIB2_RAID_PHYS_DISK0_SIZE];
  std::memset(page1, 0, sizeof(page1));
  U32 length = sizeof(page1);
  status = VornLib2ConfigGetRaidPhysDiskPage1(&pAdapter->Header.Handle, page1, &length,
                                              VornLib2ConfigActionCurrent,
                                              VORNLIB2_CONFIG_FORM_BY_NUMBER, physDiskNum);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  pConfig->NumPaths = page1[kPd1NumPaths];
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS GetRaidPhysDiskStatus(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                    VORNLIB2_ADAPTER_ENTRY* pAdapter, U8 physDiskNum,
                                    VORNLIB2_RAID_PHYS_DISK_STATUS* pStatus, U32 size) {
  (void)pExt;
  return FillDiskRecord(pAdapter, physDiskNum, pStatus, size, FillRaidPhysDiskStatus);
}

// Fills DriverInfo of a record whose Handle, Config and Status are already set: the handle finds
// the disk, the configuration supplies bus and target, and the status decides whether the disk is
// addressed at all. GetRaidPhysDiskInfo calls it in that order. `size` is measured against
// DriverInfo alone, not the whole record.
ZANDRI_STATUS GetRaidPhysDiskDriverInfo(VORNLIB2_LIBRARY_EXTENSION* pExt, void* pUnused,
                                        VORNLIB2_RAID_PHYS_DISK_INFO* pInfo, U32 size) {
  (void)pUnused;
  if (pInfo == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  if (size < sizeof(pInfo->DriverInfo)) {
    return ZANDRI_STATUS_INSUFFICIENT_BUFFER;
  }
  VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk = nullptr;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetRaidPhysDiskEntry(pExt, &pInfo->Handle, &pDisk, nullptr, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  if (pDisk == nullptr || pAdapter == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  VORNLIB2_DRIVER_DEVICE_INFO& di = pInfo->DriverInfo;
  di.Size = sizeof(di);
  di.Bus = pInfo->Config.Bus;
  di.Target = pInfo->Config.Target;
  // The device handle comes from the disk's entry in the map, where AddDiskEntry stored it, and
  // not from the configuration in pInfo.
  di.DevHandle = pDisk->PhysDiskInfo.Config.DevHandle;

  // Adapters that are not SAS products skip both the offline test and the device page and go
  // straight to the SCSI commands.
  if (IsSasProduct(pAdapter)) {
    // A disk the firmware took offline (other than at the user's request) answers nothing.
    if (pInfo->Status.State == kPdStateOffline &&
        pInfo->Status.OfflineReason != kPdOfflineRequested) {
      // This counts as success with just the size, address and device handle filled in, so an
      // offline disk still gets a record instead of failing its caller.
      return ZANDRI_STATUS_SUCCESS;
    }
    status = ReadSasDeviceIdentity(&pAdapter->Header.Handle, &di, nullptr);
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
  }
  // The lookups take a pointer to a handle, so they are given a copy and not the one in the disk's
  // entry.
  VORNLIB2_HANDLE diskHandle = pDisk->Header.Handle;
  status = IdentifyCapacity(pExt, &diskHandle, &di);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  status = IdentifyInquiry(pExt, &diskHandle, &di);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  status = IdentifyBlockCharacteristics(pExt, &diskHandle, &di);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // The disk identifier is optional: this step returns no status, and a disk that supplies none is
  // still identified.
  IdentifyDiskId(pExt, &diskHandle, &di);
  return ZANDRI_STATUS_SUCCESS;
}

// Best effort, with no status to return. PmInfoValid is cleared first and becomes 1 only after the
// device page, the PHY page and the I/O unit page have all been read, so it is what tells a reader
// whether the capability fields were filled. DriverInfo.DevHandle must be set beforehand, because
// it names the device whose page is read.
void GetPhysDevicePMInfo(VORNLIB2_ADAPTER_ENTRY* pAdapter, VORNLIB2_RAID_PHYS_DISK_INFO* pInfo) {
  if (pAdapter == nullptr || pInfo == nullptr) {
    return;
  }
  VORNLIB2_DRIVER_DEVICE_INFO& di = pInfo->DriverInfo;
  di.PmInfoValid = 0;
  VORNLIB2_HANDLE* pHandle = &pAdapter->Header.Handle;
  U8 device[VORNLIB2_SAS_DEVICE0_SIZE];
  std::memset(device, 0, sizeof(device));
  U32 length = sizeof(device);
  if (VornLib2ConfigGetSasDevicePage0(pHandle, device, &length, VornLib2ConfigActionCurrent,
                                      VORNLIB2_CONFIG_FORM_BY_HANDLE,
                                      di.DevHandle) != ZANDRI_STATUS_SUCCESS) {
    return;
  }
  U8 phy[VORNLIB2_SAS_DEVICE0_SIZE];
  std::memset(phy, 0, sizeof(phy));
  length = sizeof(phy);
  if (VornLib2ConfigGetSasPhyPage0(pHandle, phy, &length, VornLib2ConfigActionCurrent,
                                   VORNLIB2_CONFIG_FORM_NEXT,
                                   device[kSasDevPhyNum]) != ZANDRI_STATUS_SUCCESS) {
    // Without the PHY's power condition the power fields say nothing.
    return;
  }
  const U32 power = tesk2::GetLe32(phy + kSasPhyInfo) & (kPowerPartial | kPowerSlumber);
  // Of the masked word, 0x08000000 gives 1, 0x10000000 gives 2, both bits together (0x18000000)
  // give 3 and neither gives 0. The value is stored before the I/O unit page is tried, so it can
  // be present while PmInfoValid is still 0.
  di.PowerState = power == kPowerPartial ? 1 : power == kPowerSlumber ? 2 : power != 0 ? 3 : 0;
  // The header action with a null buffer only asks for the page's length, which the buffer below
  // is then sized to.
  U32 ioUnit5Length = 0;
  if (VornLib2ConfigGetSasIOUnitPage5(pHandle, nullptr, &ioUnit5Length,
                                      VornLib2ConfigActionHeader) != ZANDRI_STATUS_SUCCESS ||
      ioUnit5Length == 0) {
    return;
  }
  PageBuffer ioUnit5(gPtrLibraryExtension);
  if (!ioUnit5.Hold(ioUnit5Length)) {
    return;
  }
  length = ioUnit5Length;
  if (VornLib2ConfigGetSasIOUnitPage5(pHandle, ioUnit5.pData, &length, VornLib2ConfigActionNVRAM) !=
      ZANDRI_STATUS_SUCCESS) {
    return;
  }
  // Both capability bits come from the device page read at the start; the I/O unit page only has
  // to be readable.
  const U16 flags = tesk2::GetLe16(device + kSasDevFlags);
  di.PmInfoValid = 1;
  di.PartialCapable = (flags & VORNLIB2_SAS_DEVICE0_FLAGS_PARTIAL_PM_CAPABLE_MASK) != 0 ? 1 : 0;
  di.SlumberCapable = (flags & VORNLIB2_SAS_DEVICE0_FLAGS_SLUMBER_PM_CAPABLE_MASK) != 0 ? 1 : 0;
}

// Names the disk in one of two ways. With byVolume nonzero, pVolumeHandle picks the volume and
// memberIndex, counted from 0, the member in its list; otherwise pDiskHandle names the disk and
// memberIndex is ignored.
ZANDRI_STATUS GetRaidPhysDiskInfo(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pDiskHandle,
                                  U32 memberIndex, VORNLIB2_HANDLE* pVolumeHandle, U32 byVolume,
                                  VORNLIB2_RAID_PHYS_DISK_INFO* pInfo, U32* pSize) {
  if (pInfo == nullptr || pSize == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk = nullptr;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = ZANDRI_STATUS_SUCCESS;
  if (byVolume != 0) {
    VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
    status = GetRaidVolumeEntry(pExt, pVolumeHandle, &pVolume, &pAdapter);
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
    pDisk = pVolume->PhysDiskList;
    // Index 0 takes the head of the list and index 2 follows two links to the third member.
    // Running off the end gives a null pointer, reported below as an invalid handle.
    for (U32 i = 0; pDisk != nullptr && i < memberIndex; ++i) {
      pDisk = pDisk->Next;
    }
    if (pDisk == nullptr) {
      return ZANDRI_STATUS_INVALID_HANDLE;
    }
  } else {
    status = GetRaidPhysDiskEntry(pExt, pDiskHandle, &pDisk, nullptr, &pAdapter);
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
  }
  if (pDisk == nullptr || pAdapter == nullptr) {
    return ZANDRI_STATUS_INVALID_HANDLE;
  }
  // The number in the entry selects the disk for the page reads, so it must be in place before
  // this function is called; AddDiskEntry sees to that.
  const U8 physDiskNum = pDisk->PhysDiskInfo.Config.PhysDiskNum;

  // Built apart and copied out only once complete.
  const LibHolder<VORNLIB2_RAID_PHYS_DISK_INFO> record =
      LibAllocHolder<VORNLIB2_RAID_PHYS_DISK_INFO>(pExt, 1);
  VORNLIB2_RAID_PHYS_DISK_INFO* pRecord = record.get();
  if (pRecord == nullptr) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  // The handle has to be in the record before GetRaidPhysDiskDriverInfo runs, since that function
  // finds the disk entry by it.
  pRecord->Handle = pDisk->Header.Handle;
  status =
      GetRaidPhysDiskConfig(pExt, pAdapter, physDiskNum, &pRecord->Config, sizeof(pRecord->Config));
  if (status == ZANDRI_STATUS_SUCCESS) {
    // The disk map stands in the volume's page and not in the disk's own, so it is carried over
    // from the entry. IdentifyDiskEntry passes the entry's own record as pInfo, and without this
    // line the copy at the end would lose the value.
    pRecord->Config.PhysDiskMap = pDisk->PhysDiskInfo.Config.PhysDiskMap;
    status = GetRaidPhysDiskStatus(pExt, pAdapter, physDiskNum, &pRecord->Status,
                                   sizeof(pRecord->Status));
  }
  if (status == ZANDRI_STATUS_SUCCESS) {
    status = GetRaidPhysDiskDriverInfo(pExt, nullptr, pRecord, sizeof(pRecord->DriverInfo));
  }
  if (status == ZANDRI_STATUS_SUCCESS) {
    // Comes after the driver information because it looks the device up by the handle stored
    // there. Its failure does not change the status.
    GetPhysDevicePMInfo(pAdapter, pRecord);
    // A caller with a smaller buffer receives the leading bytes and still gets success. The size
    // in *pSize is not updated to the number copied.
    const U32 copy = *pSize < sizeof(*pRecord) ? *pSize : static_cast<U32>(sizeof(*pRecord));
    std::memcpy(pInfo, pRecord, copy);
  }
  return status;
}

// ---------------------------------------------------------------------------------------------
// The map
// ---------------------------------------------------------------------------------------------

namespace {

// The common shape of the two list functions, one for volume members and one for hot spares, which
// lets AddDiskEntry serve both.
typedef ZANDRI_STATUS (*ADD_DISK_FN)(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                     VORNLIB2_RAID_PHYS_DISK_ENTRY** ppDisk,
                                     VORNLIB2_HANDLE* pOwnerHandle);

// Appends an entry for the disk of RAID physical disk page 0 in pPage through `add` (to the
// member list of a volume or to the hot spares of an adapter, pOwnerHandle naming which), with
// its header at the given bus and target, its device handle and its number.
ZANDRI_STATUS AddDiskEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_ADAPTER_ENTRY* pAdapter,
                           ADD_DISK_FN add, VORNLIB2_HANDLE* pOwnerHandle, U32 bus, U32 target,
                           const U8* pPage, VORNLIB2_RAID_PHYS_DISK_ENTRY** ppDisk) {
  ZANDRI_STATUS status = add(pExt, ppDisk, pOwnerHandle);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  VORNLIB2_RAID_PHYS_DISK_CONFIG& config = (*ppDisk)->PhysDiskInfo.Config;
  config.DevHandle = tesk2::GetLe16(pPage + VORNLIB2_RAID_PHYS_DISK0_DEV_HANDLE);
  status = VornLib2CreateEntryHeaderWithLun1(pExt, *ppDisk, VORNLIB2_ENTRY_TYPE_RAID_PHYS_DISK,
                                             pAdapter->Header.IocNumber, bus, target, 0);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // Must be set before IdentifyDiskEntry is called, because every page read for the disk is made
  // by this number.
  config.PhysDiskNum = pPage[VORNLIB2_RAID_PHYS_DISK0_NUMBER];
  return ZANDRI_STATUS_SUCCESS;
}

// Identifies a disk entry from its pages, the driver and the disk itself; the driver address
// recorded is the one the disk's configuration names.
ZANDRI_STATUS IdentifyDiskEntry(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk) {
  // The entry's own record is the destination. GetRaidPhysDiskInfo overwrites it as a whole, and
  // only on success, so a disk that fails identification keeps the device handle and number it got
  // from AddDiskEntry.
  U32 size = sizeof(pDisk->PhysDiskInfo);
  ZANDRI_STATUS status =
      GetRaidPhysDiskInfo(pExt, &pDisk->Header.Handle, 0, nullptr, 0, &pDisk->PhysDiskInfo, &size);
  if (status == ZANDRI_STATUS_SUCCESS) {
    // The identification steps were handed the driver record to fill, so the address is set once
    // more after them.
    pDisk->PhysDiskInfo.DriverInfo.Bus = pDisk->PhysDiskInfo.Config.Bus;
    pDisk->PhysDiskInfo.DriverInfo.Target = pDisk->PhysDiskInfo.Config.Target;
  }
  return status;
}

// Member disks of one volume (page 0 in volPage, length bytes).
ZANDRI_STATUS AddVolumeMembers(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_ADAPTER_ENTRY* pAdapter,
                               VORNLIB2_RAID_VOLUME_ENTRY* pVolume, const U8* pVolPage,
                               U32 length) {
  const U32 members = RaidVolumeMemberCount(pVolPage, length);
  // Each member overwrites this value. With three members, a failed page read of the second
  // followed by a good third returns success, while the same failure on the third is returned. A
  // volume without members returns success.
  ZANDRI_STATUS lastStep = ZANDRI_STATUS_SUCCESS;
  for (U32 m = 0; m < members; ++m) {
    const U8* pElement = pVolPage + kVolMembers + m * kVolMemberSize;
    const U8 raidSet = pElement[0];
    const U8 diskMap = pElement[1];
    const U8 diskNum = pElement[2];
    U8 page[VORNLIB2_RAID_PHYS_DISK0_SIZE];
    lastStep =
        ReadPhysDisk0(&pAdapter->Header.Handle, VORNLIB2_CONFIG_FORM_BY_NUMBER, diskNum, page);
    // A disk whose page cannot be read gets no entry, and the members after it are still tried.
    if (lastStep != ZANDRI_STATUS_SUCCESS) {
      continue;
    }
    VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk = nullptr;
    lastStep =
        AddDiskEntry(pExt, pAdapter, VornLib2DeviceListAddRaidPhysDisk, &pVolume->Header.Handle,
                     pVolume->Header.Bus, pVolume->Header.Target, page, &pDisk);
    if (lastStep != ZANDRI_STATUS_SUCCESS) {
      continue;
    }
    // One member's failed identification decides for that member only.
    if (IdentifyDiskEntry(pExt, pDisk) == ZANDRI_STATUS_SUCCESS) {
      // Both values come from the volume's page and must be stored after identification, which
      // replaces the whole record and would otherwise wipe them.
      pDisk->PhysDiskInfo.Config.PhysDiskMap = diskMap;
      pDisk->PhysDiskInfo.Config.RaidSetNum = raidSet;
    }
  }
  // A failure of the last member's page read, append or header ends the map.
  return lastStep;
}

ZANDRI_STATUS AddHotSpares(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_ADAPTER_ENTRY* pAdapter) {
  VORNLIB2_HANDLE* pHandle = &pAdapter->Header.Handle;
  return WalkPhysDisks(pHandle, [&](const U8* pPage, ZANDRI_STATUS* pStatus) {
    // Disks in another state are passed over with true, the same answer a spare gives once it has
    // been added and identified.
    if (pPage[kPdState] != kPdStateHotSpare) {
      return true;
    }
    // A spare belongs to no volume, so its header carries bus 0 and target 0, whereas a member
    // takes the address of its volume.
    VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk = nullptr;
    *pStatus = AddDiskEntry(pExt, pAdapter, VornLib2DeviceListAddRaidHotSpare, pHandle, 0, 0, pPage,
                            &pDisk);
    // Stricter than for volume members: a spare that cannot be identified gives its error back to
    // the walk through *pStatus.
    if (*pStatus == ZANDRI_STATUS_SUCCESS) {
      *pStatus = IdentifyDiskEntry(pExt, pDisk);
    }
    return *pStatus == ZANDRI_STATUS_SUCCESS;
  });
}

// RAID volume page 0 after the volume with device handle `last`, into `page` (grown to the
// page's size); *pLength receives the bytes held and *pVolHandle the volume's device handle.
ZANDRI_STATUS ReadNextVolumePage(VORNLIB2_HANDLE* pHandle, U32 last, PageBuffer* pPage,
                                 U32* pLength, U32* pVolHandle) {
  // Two requests with the same `last`: the first fetches only the header for the page's size, the
  // second the contents once the buffer has been fitted to it.
  U32 pageSize = 0;
  ZANDRI_STATUS status = VornLib2ConfigGetRaidVolumePage0(
      pHandle, nullptr, &pageSize, VornLib2ConfigActionHeader, VORNLIB2_CONFIG_FORM_NEXT, last);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  if (!pPage->Hold(pageSize)) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  U32 length = pageSize;
  status = VornLib2ConfigGetRaidVolumePage0(
      pHandle, pPage->pData, &length, VornLib2ConfigActionCurrent, VORNLIB2_CONFIG_FORM_NEXT, last);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  *pLength = pPage->capacity < pageSize ? pPage->capacity : pageSize;
  // With at least 37 bytes, the handle at 4, type at 7, flags at 8 to 11, spare pool at 14 and
  // member count at 36 are all inside the page, so AddVolume can read them without checking again.
  if (*pLength <= kVolNumPhysDisks) {
    return ZANDRI_STATUS_FAILED;  // too short to be a volume page
  }
  *pVolHandle = tesk2::GetLe16(pPage->pData + kVolDevHandle);
  return ZANDRI_STATUS_SUCCESS;
}

// The bus and target the driver gives an active volume; an inactive one has none (0, 0).
ZANDRI_STATUS MapVolumeAddress(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                               VORNLIB2_RAID_VOLUME_ENTRY* pVolume, bool inactive) {
  U32 bus = 0;
  U32 target = 0;
  if (!inactive) {
    bus = 0xFFFFFFFFu;
    target = 0xFFFFFFFFu;
    U16 devHandle = pVolume->VolDevHandle;
    ZANDRI_STATUS status = GetBusTargetDevHandle(pExt, pHandle, &bus, &target, &devHandle);
    // On failure the volume's header keeps the 0, 0 address that AddVolume gave it.
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
  }
  pVolume->Header.Bus = bus;
  pVolume->Header.Target = target;
  return ZANDRI_STATUS_SUCCESS;
}

// The device entry the driver shows for a usable volume becomes the volume's device.
ZANDRI_STATUS MarkVolumeDevice(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                               const VORNLIB2_RAID_VOLUME_ENTRY* pVolume) {
  VORNLIB2_DEVICE_ENTRY* pDevice = nullptr;
  // The device is looked up by its handle, so the device list must already hold the volume's
  // device when the map is built. A volume without one fails here, and AddVolume passes the error
  // on.
  ZANDRI_STATUS status = GetDeviceEntryByDevHandle(pExt, pHandle, &pDevice, pVolume->VolDevHandle);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  pDevice->DeviceType = VORNLIB2_DEVICE_TYPE_RAID_VOLUME;
  pDevice->DeviceInfo.RaidVolumeHandle = pVolume->Header.Handle;
  return ZANDRI_STATUS_SUCCESS;
}

// One volume from its page 0 (length bytes): its entry, its driver address, its device and its
// member disks.
ZANDRI_STATUS AddVolume(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_ADAPTER_ENTRY* pAdapter,
                        const U8* pVol, U32 length) {
  VORNLIB2_HANDLE* pHandle = &pAdapter->Header.Handle;
  VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
  ZANDRI_STATUS status = VornLib2DeviceListAddRaidVolume(pExt, &pVolume, pHandle);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // The entry gets its handle at once, so it is a whole entry even if the mapping fails.
  VornLib2CreateEntryHeaderWithLun1(pExt, pVolume, VORNLIB2_ENTRY_TYPE_RAID_VOLUME,
                                    pAdapter->Header.IocNumber, 0, 0, 0);
  // Stored before the next steps because MapVolumeAddress and MarkVolumeDevice both read it from
  // the entry.
  pVolume->VolDevHandle = tesk2::GetLe16(pVol + kVolDevHandle);
  pVolume->VolumeType = pVol[kVolType];
  const U32 flags = tesk2::GetLe32(pVol + kVolStatusFlags);
  const bool inactive = (flags & kVolFlagInactive) != 0;
  status = MapVolumeAddress(pExt, pHandle, pVolume, inactive);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // Three conditions together make a volume usable: it is not inactive, its state is above FAILED,
  // and its enabled flag is set. Flags of 0x01 meet the first and third. Flags of 0x05 carry the
  // inactive bit as well, so that volume keeps address 0, 0 and gets no device, yet its members
  // are still listed.
  if (!inactive && pVol[VORNLIB2_RAID_VOLUME0_STATE] > VORNLIB2_RAID_VOLUME_STATE_FAILED &&
      (flags & kVolFlagEnabled) != 0) {
    status = MarkVolumeDevice(pExt, pHandle, pVolume);
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
  }
  pVolume->HotSparePool = pVol[kVolHotSparePool];
  // Left until last because the members take their bus and target from the volume's header, which
  // has its final address only after the mapping.
  return AddVolumeMembers(pExt, pAdapter, pVolume, pVol, length);
}

}  // namespace

ZANDRI_STATUS DiscoverRaidMap(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetAdapterEntry(pExt, pAdapterHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // The volumes in the controller's order, then the hot spares.
  PageBuffer page(pExt);
  // Shared by the two functions below: the reader stores the length of the page it fetched, and
  // the visitor hands it to AddVolume as the bound for the member list. The page buffer is reused
  // in the same way, so one volume must be finished before the next is read.
  U32 length = 0;
  status = WalkNextPages(
      VORNLIB2_FIRST_DEVICE_HANDLE,
      [&](U32 last, U32* pVolHandle) {
        return ReadNextVolumePage(&pAdapter->Header.Handle, last, &page, &length, pVolHandle);
      },
      [&](ZANDRI_STATUS* pStatus) {
        *pStatus = AddVolume(pExt, pAdapter, page.pData, length);
        return *pStatus == ZANDRI_STATUS_SUCCESS;
      });
  // A volume that fails ends the discovery here, before the hot spares are looked at. Entries
  // added up to that point stay in the lists.
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  return AddHotSpares(pExt, pAdapter);
}
