// Device discovery, once per adapter after adapter discovery: the SCSI end devices behind the
// adapter (without the disks inside its RAID volumes) and its usable RAID volumes as devices of
// their own, each identified with SCSI commands; then, for integrated-RAID firmware, the RAID
// map and the removal of RAID physical disks from the device list.
#include <cstring>

#include "VornLibConfig.h"
#include "VornLibScsi.h"

namespace {

// SAS device page 0.
constexpr U32 kSasDevSlot = 8;
constexpr U32 kSasDevEnclosure = 10;
constexpr U32 kSasDevAddress = 12;
constexpr U32 kSasDevAccessStatus = 23;
constexpr U32 kSasDevHandle = 24;
constexpr U32 kSasDevInfo = 28;
constexpr U32 kSasDevPhysicalPort = 34;
constexpr U32 kCandidateDeviceInfo = 0x6680;  // SATA device, STP, SSP, ATAPI, SEP
constexpr U8 kAccessStatusBlocked = 7;
static_assert(kSasDevPhysicalPort < VORNLIB2_SAS_DEVICE0_SIZE);

// RAID volume page 1, RAID configuration page 0.
constexpr U32 kVol1Wwid = 48;
constexpr U32 kCfgElementTypeMask = 0x000F;
constexpr U32 kCfgElementVolume = 0;

// Whether the device with devHandle is a disk of one of the adapter's RAID volumes: a physical
// disk with that handle, or one with a path through it.
ZANDRI_STATUS IsRaidMember(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_ADAPTER_ENTRY* pAdapter,
                           U16 devHandle, bool* pMember) {
  *pMember = false;
  // Carries an allocation failure out of the walk's lambda. A page that cannot be sized or read
  // also ends the walk, but leaves the answer at "not a member" with a success status.
  ZANDRI_STATUS fatal = ZANDRI_STATUS_SUCCESS;
  VORNLIB2_HANDLE* pHandle = &pAdapter->Header.Handle;
  WalkPhysDisks(pHandle, [&](const U8* pPage, ZANDRI_STATUS*) {
    if (tesk2::GetLe16(pPage + VORNLIB2_RAID_PHYS_DISK0_DEV_HANDLE) == devHandle) {
      *pMember = true;
      return false;
    }
    const U8 number = pPage[VORNLIB2_RAID_PHYS_DISK0_NUMBER];
    U32 size = 0;
    // The header action with no buffer only asks for the page size; the second call below reads
    // the page into a block of that size.
    if (VornLib2ConfigGetRaidPhysDiskPage1(pHandle, nullptr, &size, VornLib2ConfigActionHeader,
                                           VORNLIB2_CONFIG_FORM_BY_NUMBER,
                                           number) != ZANDRI_STATUS_SUCCESS ||
        size == 0) {
      return false;
    }
    const LibBlock paths = LibAllocHolder(pExt, 1, size);
    U8* pPaths = paths.get();
    if (pPaths == nullptr) {
      fatal = ZANDRI_STATUS_INSUFFICIENT_BUFFER;
      return false;
    }
    U32 length = size;
    bool more = VornLib2ConfigGetRaidPhysDiskPage1(
                    pHandle, pPaths, &length, VornLib2ConfigActionCurrent,
                    VORNLIB2_CONFIG_FORM_BY_NUMBER, number) == ZANDRI_STATUS_SUCCESS;
    if (more) {
      // The path count is bounded by the smaller of the returned length and the block: with 120
      // bytes allocated and 200 reported, 120 is passed, so the count is taken from bytes that
      // exist.
      const U32 pathCount = RaidPhysDiskPathCount(pPaths, length < size ? length : size);
      for (U32 i = 0; i < pathCount; ++i) {
        if (RaidPhysDiskPathHandle(pPaths, i) == devHandle) {
          *pMember = true;
          // The break leaves only the path loop; clearing more ends the walk over the disks as
          // well.
          more = false;
          break;
        }
      }
    }
    return more;
  });
  return fatal;
}

// Appends a device entry for devHandle, identifies it and keeps it when that succeeded. A failed
// mapping or append is returned; a failed identification drops the device silently.
ZANDRI_STATUS AddDevice(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_ADAPTER_ENTRY* pAdapter,
                        U16 devHandle) {
  U32 bus = 0xFFFFFFFFu;
  U32 target = 0xFFFFFFFFu;
  U16 mapped = devHandle;
  // Mapped before the entry is appended, so a failed mapping leaves no half-filled entry in the
  // list.
  ZANDRI_STATUS status =
      GetBusTargetDevHandle(pExt, &pAdapter->Header.Handle, &bus, &target, &mapped);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  VORNLIB2_DEVICE_ENTRY* pDevice = nullptr;
  status = VornLib2DeviceListAddDeviceEntry(pExt, &pDevice, &pAdapter->Header.Handle);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  pDevice->Bus = bus;
  pDevice->Target = target;
  pDevice->Lun = 0;
  VornLib2CreateEntryHeaderWithLun1(pExt, pDevice, VORNLIB2_ENTRY_TYPE_DEVICE,
                                    pAdapter->Header.IocNumber, 0, 0, 0);
  // The handle comes from the header call just above, so this copy has to follow it.
  pDevice->DeviceInfo.Handle = pDevice->Header.Handle;
  VORNLIB2_DRIVER_DEVICE_INFO& di = pDevice->DeviceInfo.DriverInfo;
  di.DevHandle = devHandle;
  di.Bus = bus;
  di.Target = target;
  di.Lun = 0;
  // GetDeviceDriverInfo looks the device up by DriverInfo.DevHandle, which must be set by now.
  // After a failure the entry is removed and success is still returned, so one device that does
  // not answer does not end discovery for the rest.
  if (GetDeviceDriverInfo(pExt, pDevice, pAdapter) == ZANDRI_STATUS_SUCCESS) {
    pDevice->InfoValid = 1;
  } else {
    VornLib2DeviceListRemoveDeviceEntry(pExt, pDevice);
  }
  return ZANDRI_STATUS_SUCCESS;
}

// The adapter's usable RAID volumes as devices.
ZANDRI_STATUS AddVolumeDevices(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_ADAPTER_ENTRY* pAdapter) {
  VORNLIB2_HANDLE* pHandle = &pAdapter->Header.Handle;
  U32 size = 0;
  ZANDRI_STATUS status = VornLib2ConfigGetRaidConfigPage0(
      pHandle, nullptr, &size, VORNLIB2_ACTIVE_RAID_CONFIG, VornLib2ConfigActionHeader);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  const LibBlock config = LibAllocHolder(pExt, 1, size);
  U8* pConfig = config.get();
  if (pConfig == nullptr) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  U32 length = size;
  status = VornLib2ConfigGetRaidConfigPage0(pHandle, pConfig, &length, VORNLIB2_ACTIVE_RAID_CONFIG,
                                            VornLib2ConfigActionCurrent);
  if (status != ZANDRI_STATUS_SUCCESS) {
    // No active configuration: no volumes.
    return status == ZANDRI_STATUS_CONFIG_INVALID_PAGE ? ZANDRI_STATUS_SUCCESS : status;
  }
  const U32 elements = RaidConfigElementCount(pConfig, length < size ? length : size);
  for (U32 e = 0; e < elements && status == ZANDRI_STATUS_SUCCESS; ++e) {
    const U8* pElement =
        pConfig + VORNLIB2_RAID_CONFIG0_ELEMENTS + e * VORNLIB2_RAID_CONFIG0_ELEMENT_SIZE;
    // The low four bits of the element's first 16-bit word are its type: 0x0010 masks to 0 and is
    // a volume, 0x0021 masks to 1 and is skipped. The device handle is the next word.
    if ((tesk2::GetLe16(pElement) & kCfgElementTypeMask) != kCfgElementVolume) {
      continue;
    }
    const U16 volHandle = tesk2::GetLe16(pElement + 2);
    U8 volume[VORNLIB2_RAID_VOLUME0_READ];
    std::memset(volume, 0, sizeof(volume));
    U32 volLength = sizeof(volume);
    status =
        VornLib2ConfigGetRaidVolumePage0(pHandle, volume, &volLength, VornLib2ConfigActionCurrent,
                                         VORNLIB2_CONFIG_FORM_BY_HANDLE, volHandle);
    // An invalid page here ends the volume list quietly: the status is turned back into success
    // before leaving, and the volumes added so far stay.
    if (status == ZANDRI_STATUS_CONFIG_INVALID_PAGE) {
      status = ZANDRI_STATUS_SUCCESS;
      break;
    }
    // Only states above FAILED count as usable; FAILED itself and lower values are passed over.
    if (status == ZANDRI_STATUS_SUCCESS &&
        volume[VORNLIB2_RAID_VOLUME0_STATE] > VORNLIB2_RAID_VOLUME_STATE_FAILED) {
      status = AddDevice(pExt, pAdapter, volHandle);
    }
  }
  return status;
}

// One end device of the device walk (its SAS device page 0): kept as a device unless it is no
// candidate, is blocked, or is a disk of one of the adapter's RAID volumes. False, with the
// status, ends the walk.
bool AddEndDevice(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_ADAPTER_ENTRY* pAdapter,
                  const U8* pPage, ZANDRI_STATUS* pStatus) {
  const U16 devHandle = tesk2::GetLe16(pPage + kSasDevHandle);
  // One bit of the mask is enough: device information 0x0400 leaves 0x0400 and goes on, 0x0001
  // leaves 0 and is passed over. Returning true without touching the status lets the walk
  // continue.
  if ((tesk2::GetLe32(pPage + kSasDevInfo) & kCandidateDeviceInfo) == 0 ||
      pPage[kSasDevAccessStatus] == kAccessStatusBlocked) {
    return true;
  }
  // The membership test walks the physical disks again for each candidate, so it is run only where
  // the firmware can have RAID volumes.
  if (pAdapter->IsIRFirmware != 0) {
    bool member = false;
    *pStatus = IsRaidMember(pExt, pAdapter, devHandle, &member);
    if (*pStatus != ZANDRI_STATUS_SUCCESS) {
      return false;
    }
    if (member) {
      return true;
    }
  }
  *pStatus = AddDevice(pExt, pAdapter, devHandle);
  return *pStatus == ZANDRI_STATUS_SUCCESS;
}

}  // namespace

// Writes to pInfo only after the page was read, so on failure the caller can try another source
// with the fields unchanged. pInfo->DevHandle is the input; pPhysicalPort may be null when the
// port is not wanted.
ZANDRI_STATUS ReadSasDeviceIdentity(VORNLIB2_HANDLE* pAdapterHandle,
                                    VORNLIB2_DRIVER_DEVICE_INFO* pInfo, U8* pPhysicalPort) {
  U8 page[VORNLIB2_SAS_DEVICE0_SIZE];
  // Zeroed so that bytes a shorter answer does not fill read as 0, not as stack content.
  std::memset(page, 0, sizeof(page));
  U32 length = sizeof(page);
  ZANDRI_STATUS status =
      VornLib2ConfigGetSasDevicePage0(pAdapterHandle, page, &length, VornLib2ConfigActionCurrent,
                                      VORNLIB2_CONFIG_FORM_BY_HANDLE, pInfo->DevHandle);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  pInfo->SasAddress = GetLe64(page + kSasDevAddress);
  pInfo->EnclosureHandle = tesk2::GetLe16(page + kSasDevEnclosure);
  pInfo->Slot = tesk2::GetLe16(page + kSasDevSlot);
  if (pPhysicalPort != nullptr) {
    *pPhysicalPort = page[kSasDevPhysicalPort];
  }
  return ZANDRI_STATUS_SUCCESS;
}

// Builds up what is known of a device in order: SAS identity, INQUIRY, then disk ID and capacity
// for direct-access devices, and last the block characteristics. DriverInfo.DevHandle and the
// entry's header handle must be set before the call. A failure part way leaves the fields filled
// so far, and AddDevice then removes the entry.
ZANDRI_STATUS GetDeviceDriverInfo(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_DEVICE_ENTRY* pDevice,
                                  VORNLIB2_ADAPTER_ENTRY* pAdapter) {
  if (pDevice == nullptr || pAdapter == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  VORNLIB2_DRIVER_DEVICE_INFO& di = pDevice->DeviceInfo.DriverInfo;
  VORNLIB2_HANDLE* pAdapterHandle = &pAdapter->Header.Handle;
  ZANDRI_STATUS status = ZANDRI_STATUS_SUCCESS;
  // On other products the status stays success and the device goes straight to INQUIRY, without a
  // SAS address from here.
  if (IsSasProduct(pAdapter)) {
    status = ReadSasDeviceIdentity(pAdapterHandle, &di, &di.PhysicalPort);
    if (status == ZANDRI_STATUS_CONFIG_INVALID_PAGE) {
      // Not an end device: a RAID volume, named by its world-wide ID.
      U8 volume[VORNLIB2_RAID_VOLUME1_SIZE];
      std::memset(volume, 0, sizeof(volume));
      U32 length = sizeof(volume);
      status = VornLib2ConfigGetRaidVolumePage1(pAdapterHandle, volume, &length,
                                                VornLib2ConfigActionCurrent,
                                                VORNLIB2_CONFIG_FORM_BY_HANDLE, di.DevHandle);
      if (status == ZANDRI_STATUS_SUCCESS) {
        di.SasAddress = GetLe64(volume + kVol1Wwid);
      }
    }
  }
  VORNLIB2_HANDLE deviceHandle = pDevice->Header.Handle;
  if (status == ZANDRI_STATUS_SUCCESS) {
    status = IdentifyInquiry(pExt, &deviceHandle, &di);
    if (status == ZANDRI_STATUS_SUCCESS) {
      // The low five bits of INQUIRY byte 0 are the peripheral device type, the upper three the
      // qualifier: 0x65 gives type 0x05.
      pDevice->DeviceType = di.InquiryData[0] & 0x1F;
    }
  }
  if (status != ZANDRI_STATUS_SUCCESS) {
    // A flash card may not answer INQUIRY; it is kept with what is known.
    if ((pExt->DiscoveryFlags & VORNLIB2_DISC_FLAG_PCIESSD) != 0 && pAdapter->IsPcieSsd == 1) {
      return ZANDRI_STATUS_SUCCESS;
    }
    return status;
  }
  if (pDevice->DeviceType == VORNLIB2_DEVICE_TYPE_DIRECT_ACCESS) {
    // No result is taken from the disk ID step, so a disk without one is kept; a failed capacity
    // read drops the disk.
    IdentifyDiskId(pExt, &deviceHandle, &di);
    status = IdentifyCapacity(pExt, &deviceHandle, &di);
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
  }
  return IdentifyBlockCharacteristics(pExt, &deviceHandle, &di);
}

ZANDRI_STATUS DiscoverDeviceMap(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetAdapterEntry(pExt, pAdapterHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  VORNLIB2_HANDLE* pHandle = &pAdapter->Header.Handle;
  // One buffer serves both lambdas: the first fills it with the device page after handle last and
  // reports that page's handle, the second hands it to AddEndDevice before the next read
  // overwrites it.
  U8 page[VORNLIB2_SAS_DEVICE0_SIZE];
  status = WalkNextPages(
      VORNLIB2_FIRST_DEVICE_HANDLE,
      [&](U32 last, U32* pDevHandle) {
        std::memset(page, 0, sizeof(page));
        U32 length = sizeof(page);
        ZANDRI_STATUS read =
            VornLib2ConfigGetSasDevicePage0(pHandle, page, &length, VornLib2ConfigActionCurrent,
                                            VORNLIB2_CONFIG_FORM_NEXT, static_cast<U16>(last));
        *pDevHandle = tesk2::GetLe16(page + kSasDevHandle);
        return read;
      },
      [&](ZANDRI_STATUS* pStatus) { return AddEndDevice(pExt, pAdapter, page, pStatus); });
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  if (pAdapter->IsIRFirmware == 0) {
    return ZANDRI_STATUS_SUCCESS;
  }
  return AddVolumeDevices(pExt, pAdapter);
}

// Walks the physical disks once per device entry and removes the entries whose handle is a disk's
// own. Unlike IsRaidMember it does not look at a disk's further paths.
ZANDRI_STATUS FilterPhysDisks(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_ADAPTER_ENTRY* pAdapter) {
  VORNLIB2_DEVICE_ENTRY* pDevice = pAdapter->DeviceList;
  while (pDevice != nullptr) {
    // Taken before the entry may be removed, as its Next cannot be relied on afterwards.
    VORNLIB2_DEVICE_ENTRY* pNext = pDevice->Next;
    const U16 devHandle = pDevice->DeviceInfo.DriverInfo.DevHandle;
    bool disk = false;
    WalkPhysDisks(&pAdapter->Header.Handle, [&](const U8* pPage, ZANDRI_STATUS*) {
      disk = tesk2::GetLe16(pPage + VORNLIB2_RAID_PHYS_DISK0_DEV_HANDLE) == devHandle;
      // Stopping at the match matters: another page would overwrite disk with its own comparison.
      return !disk;
    });
    if (disk) {
      VornLib2DeviceListRemoveDeviceEntry(pExt, pDevice);
    }
    pDevice = pNext;
  }
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS DiscoverDevices(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetAdapterEntry(pExt, pAdapterHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // False only when both exclude bits are set; with just one of them, the other map is still
  // wanted and needs valid IOC facts.
  const bool wantsMaps = (pExt->DiscoveryFlags & (VORNLIB2_DISC_FLAG_EXCLUDE_DEVICES |
                                                  VORNLIB2_DISC_FLAG_EXCLUDE_INT_RAID)) !=
                         (VORNLIB2_DISC_FLAG_EXCLUDE_DEVICES | VORNLIB2_DISC_FLAG_EXCLUDE_INT_RAID);
  if (wantsMaps && pAdapter->InfoValid == 0) {
    // Without the IOC facts the product and firmware are unknown: what the maps would record
    // could not be trusted.
    return ZANDRI_STATUS_IOCFACTS_FAILURE;
  }
  if ((pExt->DiscoveryFlags & VORNLIB2_DISC_FLAG_EXCLUDE_DEVICES) == 0) {
    status = DiscoverDeviceMap(pExt, &pAdapter->Header.Handle);
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
  }
  if ((pExt->DiscoveryFlags & VORNLIB2_DISC_FLAG_EXCLUDE_INT_RAID) == 0) {
    if (pAdapter->IsIRFirmware == 0) {
      return ZANDRI_STATUS_SUCCESS;
    }
    status = DiscoverRaidMap(pExt, &pAdapter->Header.Handle);
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
  }
  // Runs last, as it prunes the list the device map built. It is reached with the RAID map
  // excluded too.
  if (pAdapter->IsIRFirmware != 0) {
    return FilterPhysDisks(pExt, pAdapter);
  }
  return ZANDRI_STATUS_SUCCESS;
}
