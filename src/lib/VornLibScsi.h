// Internal declarations of device identification: the SCSI pass-through (VornLibSas), the RAID
// map (VornLibRaid) and device discovery (LinuxDiscovery), with the parsers of what devices and
// controllers answer. Every parser takes the bytes received and their count and never reads
// beyond them, whatever the length fields inside say.
#pragma once

#include "VornLibInternal.h"

// ---------------------------------------------------------------------------------------------
// SCSI commands and their answers
// ---------------------------------------------------------------------------------------------
constexpr U32 VORNLIB2_SCSI_ATTEMPTS = 3;  // a command is sent at most this often
constexpr U8 VORNLIB2_SCSI_STATUS_GOOD = 0x00;
constexpr U8 VORNLIB2_SCSI_STATUS_CHECK_CONDITION = 0x02;
constexpr int VORNLIB2_SENSE_KEY_UNIT_ATTENTION = 6;
constexpr U32 VORNLIB2_READ_CAPACITY10_BYTES = 8;
constexpr U32 VORNLIB2_READ_CAPACITY16_BYTES = 32;
constexpr U32 VORNLIB2_DEVICE_TYPE_DIRECT_ACCESS = 0;
constexpr U32 VORNLIB2_DEVICE_TYPE_RAID_VOLUME = 29;

// Sense key of fixed (0x70, 0x71) or descriptor (0x72, 0x73) sense data; -1 for none.
int ScsiSenseKey(const U8* pSense, U32 length);

// Last LBA and block length of a READ CAPACITY (10) or (16) answer; false when too short.
bool ParseReadCapacity(const U8* pData, U32 length, bool sixteen, ZANDRI_UINT64* pLastLba,
                       U32* pBlockSize);

// True when the supported-VPD-pages answer lists the page code.
bool VpdPageListHas(const U8* pPage, U32 length, U8 pageCode);

// Rotation rate, solid-state flag and form factor from the block device characteristics page
// (VPD page 0xB1); false when the answer is too short.
bool ParseBlockCharacteristics(const U8* pPage, U32 length, VORNLIB2_DRIVER_DEVICE_INFO* pInfo);

// One identifier from a device identification page (VPD 0x83): among the designators of the
// logical unit the last NAA one, else the last EUI-64 one, else the last T10 vendor one.
// *ppId receives a copy the caller releases with Portable_VornLib2Free (null with length 0 when
// there is none or it is longer than 32 bytes).
ZANDRI_STATUS EncodeScsiPage83(VORNLIB2_LIBRARY_EXTENSION* pExt, const U8* pPage, U32 length,
                               U8** ppId, U32* pIdLength, U8* pCodeSet);

// Dispatch by handle type (device: SCSI I/O; RAID physical disk: RAID pass-through) with up to
// three attempts while the device answers CHECK CONDITION or UNIT ATTENTION.
ZANDRI_STATUS SendScsiPassthru(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                               VORNLIB2_SCSI_PASSTHRU* pPassthru);
ZANDRI_STATUS SendLinuxScsiPassthru(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                    VORNLIB2_SCSI_PASSTHRU* pPassthru);
ZANDRI_STATUS SendTesk25ScsiPassthru(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                     VORNLIB2_SCSI_PASSTHRU* pPassthru);
ZANDRI_STATUS SendTeskRaidScsiPassthru(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                       VORNLIB2_SCSI_PASSTHRU* pPassthru);
ZANDRI_STATUS SendTesk25RaidScsiPassthru(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                         VORNLIB2_SCSI_PASSTHRU* pPassthru);
// The bounce-buffer wrapper behind VornLib2ScsiPassthru.
ZANDRI_STATUS DoSendScsiPassthru(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                 VORNLIB2_SCSI_PASSTHRU* pPassthru);
// Reads VPD page 0x83 with the work record and extracts one identifier (see EncodeScsiPage83).
ZANDRI_STATUS GetGuidForConnectedDrives(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                        VORNLIB2_SCSI_PASSTHRU* pPassthru, U8** ppId,
                                        U32* pIdLength, U8* pCodeSet);

// Identification steps shared by devices and physical disks. A command counts as done only
// when the controller accepted it and the device answered GOOD.
ZANDRI_STATUS IdentifyInquiry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                              VORNLIB2_DRIVER_DEVICE_INFO* pInfo);
ZANDRI_STATUS IdentifyCapacity(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                               VORNLIB2_DRIVER_DEVICE_INFO* pInfo);
ZANDRI_STATUS IdentifyBlockCharacteristics(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                           VORNLIB2_HANDLE* pHandle,
                                           VORNLIB2_DRIVER_DEVICE_INFO* pInfo);
void IdentifyDiskId(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                    VORNLIB2_DRIVER_DEVICE_INFO* pInfo);

// ---------------------------------------------------------------------------------------------
// Configuration pages read by discovery
// ---------------------------------------------------------------------------------------------
constexpr U32 VORNLIB2_SAS_DEVICE0_SIZE = 56;
constexpr U32 VORNLIB2_RAID_VOLUME0_READ = 44;
constexpr U32 VORNLIB2_RAID_VOLUME1_SIZE = 64;
constexpr U32 VORNLIB2_RAID_PHYS_DISK0_SIZE = 120;
constexpr U32 VORNLIB2_ACTIVE_RAID_CONFIG = 0x20000000;
constexpr U32 VORNLIB2_FIRST_DEVICE_HANDLE = 0xFFFF;  // "next after" this gives the first page
constexpr U32 VORNLIB2_FIRST_PHYS_DISK = 0xFF;

// Fields that both the device map and the RAID map read (byte offsets).
constexpr U32 VORNLIB2_RAID_VOLUME0_STATE = 6;
constexpr U8 VORNLIB2_RAID_VOLUME_STATE_FAILED = 1;  // the states above it are usable
constexpr U32 VORNLIB2_RAID_PHYS_DISK0_DEV_HANDLE = 4;
constexpr U32 VORNLIB2_RAID_PHYS_DISK0_NUMBER = 7;
constexpr U32 VORNLIB2_RAID_CONFIG0_ELEMENTS = 48;
constexpr U32 VORNLIB2_RAID_CONFIG0_ELEMENT_SIZE = 8;

// Walks the pages of one kind in the controller's next-page order, starting after `first`.
// read(last, &key) reads the page after `last` and gives the key (device handle or number) of
// the page it read; visit(&status) takes that page and returns false to end the walk with
// status. The end of the pages (ZANDRI_STATUS_CONFIG_INVALID_PAGE) and a key not above the last
// one (the controller came back to a page already seen, and the walk would never end) end the
// walk with success; any other failed read ends it with the read's status.
template <typename Read, typename Visit>
ZANDRI_STATUS WalkNextPages(U32 first, Read read, Visit visit) {
  U32 last = first;
  bool firstPage = true;
  for (;;) {
    U32 key = 0;
    ZANDRI_STATUS status = read(last, &key);
    if (status == ZANDRI_STATUS_CONFIG_INVALID_PAGE) {
      return ZANDRI_STATUS_SUCCESS;
    }
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
    if (!firstPage && key <= last) {
      return ZANDRI_STATUS_SUCCESS;
    }
    firstPage = false;
    last = key;
    if (!visit(&status)) {
      return status;
    }
  }
}

// RAID physical disk page 0 (VORNLIB2_RAID_PHYS_DISK0_SIZE bytes at pPage, zeroed first) in
// the given address form.
ZANDRI_STATUS ReadPhysDisk0(VORNLIB2_HANDLE* pAdapterHandle, U32 form, U32 value, U8* pPage);

// Walks RAID physical disk page 0 from the first disk (see WalkNextPages); visit(page, &status)
// takes each page.
template <typename Visit>
ZANDRI_STATUS WalkPhysDisks(VORNLIB2_HANDLE* pAdapterHandle, Visit visit) {
  U8 page[VORNLIB2_RAID_PHYS_DISK0_SIZE];
  return WalkNextPages(
      VORNLIB2_FIRST_PHYS_DISK,
      [&](U32 last, U32* pNumber) {
        ZANDRI_STATUS status = ReadPhysDisk0(pAdapterHandle, VORNLIB2_CONFIG_FORM_NEXT, last, page);
        *pNumber = page[VORNLIB2_RAID_PHYS_DISK0_NUMBER];
        return status;
      },
      [&](ZANDRI_STATUS* pStatus) { return visit(static_cast<const U8*>(page), pStatus); });
}

// The SAS address, enclosure handle and slot of the end device pInfo->DevHandle from its SAS
// device page 0, and its physical port when pPhysicalPort is not null.
ZANDRI_STATUS ReadSasDeviceIdentity(VORNLIB2_HANDLE* pAdapterHandle,
                                    VORNLIB2_DRIVER_DEVICE_INFO* pInfo, U8* pPhysicalPort);

// Number of RAID physical disk page 1 path entries within length bytes (at most the count).
U32 RaidPhysDiskPathCount(const U8* pPage, U32 length);
// Device handle of path entry i of RAID physical disk page 1 (i below the path count).
U16 RaidPhysDiskPathHandle(const U8* pPage, U32 index);
// Number of RAID configuration page 0 elements within length bytes.
U32 RaidConfigElementCount(const U8* pPage, U32 length);
// Number of RAID volume page 0 member elements within length bytes.
U32 RaidVolumeMemberCount(const U8* pPage, U32 length);
// The identity, limits and status of a physical disk from its page 0 (length at least 120).
void FillRaidPhysDiskConfig(const U8* pPage, VORNLIB2_RAID_PHYS_DISK_CONFIG* pConfig);
void FillRaidPhysDiskStatus(const U8* pPage, VORNLIB2_RAID_PHYS_DISK_STATUS* pStatus);

// ---------------------------------------------------------------------------------------------
// RAID map (VornLibRaid)
// ---------------------------------------------------------------------------------------------
ZANDRI_STATUS DiscoverRaidMap(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle);
ZANDRI_STATUS GetRaidPhysDiskInfo(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pDiskHandle,
                                  U32 memberIndex, VORNLIB2_HANDLE* pVolumeHandle, U32 byVolume,
                                  VORNLIB2_RAID_PHYS_DISK_INFO* pInfo, U32* pSize);
ZANDRI_STATUS GetRaidPhysDiskConfig(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                    VORNLIB2_ADAPTER_ENTRY* pAdapter, U8 physDiskNum,
                                    VORNLIB2_RAID_PHYS_DISK_CONFIG* pConfig, U32 size);
ZANDRI_STATUS GetRaidPhysDiskStatus(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                    VORNLIB2_ADAPTER_ENTRY* pAdapter, U8 physDiskNum,
                                    VORNLIB2_RAID_PHYS_DISK_STATUS* pStatus, U32 size);
ZANDRI_STATUS GetRaidPhysDiskDriverInfo(VORNLIB2_LIBRARY_EXTENSION* pExt, void* pUnused,
                                        VORNLIB2_RAID_PHYS_DISK_INFO* pInfo, U32 size);
void GetPhysDevicePMInfo(VORNLIB2_ADAPTER_ENTRY* pAdapter, VORNLIB2_RAID_PHYS_DISK_INFO* pInfo);

// ---------------------------------------------------------------------------------------------
// Device discovery (LinuxDiscovery)
// ---------------------------------------------------------------------------------------------
ZANDRI_STATUS DiscoverDeviceMap(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle);
ZANDRI_STATUS GetDeviceDriverInfo(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_DEVICE_ENTRY* pDevice,
                                  VORNLIB2_ADAPTER_ENTRY* pAdapter);
ZANDRI_STATUS FilterPhysDisks(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_ADAPTER_ENTRY* pAdapter);

// True for a SAS product (the product ID's top four bits 0x2).
inline bool IsSasProduct(const VORNLIB2_ADAPTER_ENTRY* pAdapter) {
  return (pAdapter->IocFacts.ProductID & 0xF000u) == 0x2000u;
}
