// What device discovery finds behind each adapter, and SCSI commands to those devices.
//
// When VornLib2GetAdapterCount runs discovery without VORNLIB2_DISC_FLAG_EXCLUDE_DEVICES, the
// library lists every SCSI end device the controller reports (except the disks hidden inside
// integrated-RAID volumes) and every usable RAID volume as a device of its own; without
// VORNLIB2_DISC_FLAG_EXCLUDE_INT_RAID it also records, for adapters running integrated-RAID
// firmware, the RAID volumes with their member disks and the hot-spare disks. Everything found
// is named by a handle (VORNLIB2_HANDLE_TYPE_DEVICE, _RAID_VOLUME or _RAID_PHYS_DISK).
//
// The accessors below only read what discovery recorded; they send nothing to a controller.
// Each one takes a handle pointer and returns ZANDRI_STATUS_INVALID_HANDLE for a null pointer
// or a handle that names no such entry, and ZANDRI_STATUS_FAILED before VornLib2Init. Records
// are copied out whole: *pSize gives the capacity of the caller's record; a smaller capacity
// gives ZANDRI_STATUS_INSUFFICIENT_BUFFER with *pSize set to the size needed and nothing
// written. Indices run from 0 in discovery order; an index at or beyond the count gives
// ZANDRI_STATUS_NO_MORE_ITEMS.
//
// Plain C as well as C++. Included by VornLib2.h.
#pragma once

#include "VornLib2.h"

// ---------------------------------------------------------------------------------------------
// Identification of one SCSI end device (a device, a RAID volume seen as a device, or a disk)
// ---------------------------------------------------------------------------------------------
typedef struct _VORNLIB2_DRIVER_DEVICE_INFO {
  U32 Size;  // record size when set (physical disks)
  U32 Bus;   // SCSI address through the driver
  U32 Target;
  U8 Lun;                    // 0
  ZANDRI_UINT64 SasAddress;  // SAS address, or the world-wide ID of a RAID volume
  U16 EnclosureHandle;
  U16 Slot;
  U16 DevHandle;                         // the controller's device handle
  U8 InquiryData[VORNLIB2_MAX_INQUIRY];  // standard INQUIRY data (vendor at 8, product at 16)
  ZANDRI_UINT64 MaxLba;                  // last logical block address
  U32 BlockSize;                         // logical block length in bytes
  ZANDRI_UINT64 Capacity;                // (MaxLba + 1) * BlockSize, in bytes
  U32 IsSolidState;                      // 1: non-rotating medium
  U8 PhysicalPort;
  U16 RotationRate;  // from VPD page 0xB1 when the device offers it
  U8 FormFactor;     // nominal form factor (low four bits of VPD page 0xB1 byte 7)
  U32 PmInfoValid;   // the three power fields below are valid (physical disks)
  U32 SlumberCapable;
  U32 PartialCapable;
  U32 PowerState;    // 0 active, 1 partial, 2 slumber, 3 other
  U8 DiskId[32];     // logical-unit identifier from VPD page 0x83
  U32 DiskIdLength;  // bytes used in DiskId; 0: none found
  U8 DiskIdCodeSet;  // code set of that identifier (1 binary, 2 ASCII, 3 UTF-8)
} VORNLIB2_DRIVER_DEVICE_INFO;

VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_DEVICE_INFO, Lun) == 12);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_DEVICE_INFO, SasAddress) == 16);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_DEVICE_INFO, DevHandle) == 28);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_DEVICE_INFO, InquiryData) == 30);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_DEVICE_INFO, MaxLba) == 288);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_DEVICE_INFO, BlockSize) == 296);
#if UINTPTR_MAX == 0xFFFFFFFFu
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_DEVICE_INFO, Capacity) == 300);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_DEVICE_INFO, DiskId) == 336);
VORNLIB2_STATIC_ASSERT(sizeof(VORNLIB2_DRIVER_DEVICE_INFO) == 376);
#else
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_DEVICE_INFO, Capacity) == 304);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_DEVICE_INFO, DiskId) == 340);
VORNLIB2_STATIC_ASSERT(sizeof(VORNLIB2_DRIVER_DEVICE_INFO) == 384);
#endif

// Power-management capability bits of the SAS device page 0 flags (offset 32).
#define VORNLIB2_SAS_DEVICE0_FLAGS_PARTIAL_PM_CAPABLE_MASK (0x0800u)
#define VORNLIB2_SAS_DEVICE0_FLAGS_SLUMBER_PM_CAPABLE_MASK (0x1000u)

// ---------------------------------------------------------------------------------------------
// RAID physical disks (volume members and hot spares)
// ---------------------------------------------------------------------------------------------
typedef struct _VORNLIB2_RAID_PHYS_DISK_CONFIG {
  U32 Size;  // sizeof the record when filled
  U16 DevHandle;
  U8 PhysDiskNum;
  U8 PhysDiskMap;
  U8 RaidSetNum;
  U8 HotSparePool;
  U8 VendorId[8];  // identity texts as the controller reports them (not NUL-terminated)
  U8 ProductId[16];
  U8 ProductRevLevel[4];
  U8 SerialNumber[32];
  U32 Bus;  // the driver's SCSI address of the disk; 0xFFFFFFFF when it has none
  U32 Target;
  ZANDRI_UINT64 DeviceMaxLba;
  ZANDRI_UINT64 HostMaxLba;
  ZANDRI_UINT64 CoercedMaxLba;
  U16 BlockSize;
  U8 NumPaths;
  U8 Attributes;
} VORNLIB2_RAID_PHYS_DISK_CONFIG;

VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_RAID_PHYS_DISK_CONFIG, VendorId) == 10);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_RAID_PHYS_DISK_CONFIG, SerialNumber) == 38);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_RAID_PHYS_DISK_CONFIG, Bus) == 72);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_RAID_PHYS_DISK_CONFIG, DeviceMaxLba) == 80);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_RAID_PHYS_DISK_CONFIG, BlockSize) == 104);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_RAID_PHYS_DISK_CONFIG, Attributes) == 107);

typedef struct _VORNLIB2_RAID_PHYS_DISK_STATUS {
  U32 Size;           // 44 when filled
  U32 State;          // 2 offline, 3 online, 4 hot spare, ...
  U32 OfflineReason;  // 5: taken offline at the user's request
  U32 IncompatibleReason;
  U32 OceTarget;  // the status flags below are 0 or 1 each
  U32 WriteCacheEnabled;
  U32 Reserved;
  U32 InactiveVolume;
  U32 Quiesced;
  U32 OutOfSync;
  U32 NotCertified;
} VORNLIB2_RAID_PHYS_DISK_STATUS;

VORNLIB2_STATIC_ASSERT(sizeof(VORNLIB2_RAID_PHYS_DISK_STATUS) == 44);

typedef struct _VORNLIB2_RAID_PHYS_DISK_INFO {
  VORNLIB2_HANDLE Handle;
  VORNLIB2_DRIVER_DEVICE_INFO DriverInfo;
  VORNLIB2_RAID_PHYS_DISK_CONFIG Config;
  VORNLIB2_RAID_PHYS_DISK_STATUS Status;
} VORNLIB2_RAID_PHYS_DISK_INFO;

// ---------------------------------------------------------------------------------------------
// What the accessors copy out
// ---------------------------------------------------------------------------------------------

// A device: an end device the host sees, or a RAID volume seen as a device (DeviceType 29).
typedef struct _VORNLIB2_DEVICE_PROPERTIES {
  VORNLIB2_HANDLE Handle;
  VORNLIB2_HANDLE AdapterHandle;
  U32 DeviceType;  // peripheral device type (INQUIRY byte 0, low five bits), 29: a RAID volume
  U32 InfoValid;   // 1: identification succeeded (always so for a listed device)
  VORNLIB2_HANDLE RaidVolumeHandle;  // the volume this device stands for; 0 for none
  VORNLIB2_DRIVER_DEVICE_INFO DriverInfo;
} VORNLIB2_DEVICE_PROPERTIES;

// A RAID volume of an adapter running integrated-RAID firmware.
typedef struct _VORNLIB2_RAID_VOLUME_PROPERTIES {
  VORNLIB2_HANDLE Handle;
  VORNLIB2_HANDLE AdapterHandle;
  VORNLIB2_HANDLE DeviceHandle;  // the device that stands for the volume; 0 when none does
  U32 Bus;                       // the driver's SCSI address (0, 0 for an inactive volume)
  U32 Target;
  U32 PhysDiskCount;  // member disks recorded
  U16 VolDevHandle;   // the controller's device handle of the volume
  U8 VolumeType;
  U8 HotSparePool;
} VORNLIB2_RAID_VOLUME_PROPERTIES;

// ---------------------------------------------------------------------------------------------
// SCSI pass-through
// ---------------------------------------------------------------------------------------------

// One SCSI command. Zero the record, then set Size, CdbLength, Cdb, Direction, DataLength, Data
// and (optionally) Timeout.
typedef struct _VORNLIB2_SCSI_PASSTHRU {
  U32 Size;         // sizeof(VORNLIB2_SCSI_PASSTHRU)
  U32 Reserved[4];  // 0
  U8 CdbLength;     // 1 to VORNLIB2_MAX_CDB_LEN
  U8 Cdb[VORNLIB2_MAX_CDB_LEN];
  U8 Sense[VORNLIB2_SENSE_LEN];  // out: sense data of a CHECK CONDITION
  U32 Direction;                 // 0: data in (read); any other value: data out (write)
  U32 DataLength;                // bytes to transfer
  void* Data;                    // the transfer buffer, DataLength bytes
  U8 ScsiStatus;                 // out: SCSI status byte (2: CHECK CONDITION)
  U32 Timeout;                   // seconds; 0: 10
  U16 IocStatus;                 // out: the controller's IOC status
  U32 IocLogInfo;                // out: the controller's log information
} VORNLIB2_SCSI_PASSTHRU;

VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SCSI_PASSTHRU, CdbLength) == 20);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SCSI_PASSTHRU, Cdb) == 21);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SCSI_PASSTHRU, Sense) == 53);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SCSI_PASSTHRU, Direction) == 308);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SCSI_PASSTHRU, DataLength) == 312);
#if UINTPTR_MAX == 0xFFFFFFFFu
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SCSI_PASSTHRU, Data) == 316);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SCSI_PASSTHRU, IocLogInfo) == 332);
VORNLIB2_STATIC_ASSERT(sizeof(VORNLIB2_SCSI_PASSTHRU) == 336);
#else
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SCSI_PASSTHRU, Data) == 320);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SCSI_PASSTHRU, IocLogInfo) == 340);
VORNLIB2_STATIC_ASSERT(sizeof(VORNLIB2_SCSI_PASSTHRU) == 344);
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Sends one SCSI command to a device (handle of type VORNLIB2_HANDLE_TYPE_DEVICE: SCSI I/O) or to
// a RAID physical disk (VORNLIB2_HANDLE_TYPE_RAID_PHYS_DISK: the RAID pass-through, which
// reaches disks hidden inside a volume). The data moves through a buffer of the library's own:
// for a write the caller's DataLength bytes are sent, for a read they are copied back on
// success (an underrun counts as success; bytes past what the device returned read as zero).
// A command answered with CHECK CONDITION or UNIT ATTENTION is sent up to three times in all.
// Returns ZANDRI_STATUS_ILLEGAL_REQUEST for a null record, a CdbLength outside 1 to 32 or a
// DataLength without Data; ZANDRI_STATUS_INVALID_HANDLE for a handle of any other type or one
// that names nothing; ZANDRI_STATUS_FAILED when the controller rejected the command. SCSI-level
// errors show only in ScsiStatus and Sense.
ZANDRI_STATUS VornLib2ScsiPassthru(VORNLIB2_HANDLE* pHandle, VORNLIB2_SCSI_PASSTHRU* pPassthru);

// Devices of one adapter.
ZANDRI_STATUS VornLib2GetDeviceCount(VORNLIB2_HANDLE* pAdapterHandle, U32* pCount);
ZANDRI_STATUS VornLib2GetDeviceHandle(VORNLIB2_HANDLE* pAdapterHandle, U32 index,
                                      VORNLIB2_HANDLE* pDeviceHandle);
ZANDRI_STATUS VornLib2GetDeviceProperties(VORNLIB2_HANDLE* pDeviceHandle,
                                          VORNLIB2_DEVICE_PROPERTIES* pProperties, U32* pSize);

// RAID volumes of one adapter.
ZANDRI_STATUS VornLib2GetRaidVolumeCount(VORNLIB2_HANDLE* pAdapterHandle, U32* pCount);
ZANDRI_STATUS VornLib2GetRaidVolumeHandle(VORNLIB2_HANDLE* pAdapterHandle, U32 index,
                                          VORNLIB2_HANDLE* pVolumeHandle);
ZANDRI_STATUS VornLib2GetRaidVolumeProperties(VORNLIB2_HANDLE* pVolumeHandle,
                                              VORNLIB2_RAID_VOLUME_PROPERTIES* pProperties,
                                              U32* pSize);

// Member disks of one RAID volume.
ZANDRI_STATUS VornLib2GetRaidPhysDiskCount(VORNLIB2_HANDLE* pVolumeHandle, U32* pCount);
ZANDRI_STATUS VornLib2GetRaidPhysDiskHandle(VORNLIB2_HANDLE* pVolumeHandle, U32 index,
                                            VORNLIB2_HANDLE* pDiskHandle);

// Hot-spare disks of one adapter.
ZANDRI_STATUS VornLib2GetHotSpareCount(VORNLIB2_HANDLE* pAdapterHandle, U32* pCount);
ZANDRI_STATUS VornLib2GetHotSpareHandle(VORNLIB2_HANDLE* pAdapterHandle, U32 index,
                                        VORNLIB2_HANDLE* pDiskHandle);

// A member disk or a hot spare, as discovery recorded it. Handle is the disk's handle; a disk
// whose identification failed has zero DriverInfo and Status.
ZANDRI_STATUS VornLib2GetRaidPhysDiskProperties(VORNLIB2_HANDLE* pDiskHandle,
                                                VORNLIB2_RAID_PHYS_DISK_INFO* pInfo, U32* pSize);

#ifdef __cplusplus
}
#endif
