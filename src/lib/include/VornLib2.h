// VornLib2: the controller access library. Every request to a controller passes through the
// entry points declared here. The library never prints; it reports by status code only.
//
// The header is plain C as well as C++ (the entry points have C linkage), so programs in either
// language can use the library; it needs nothing but basetypes.h beside it. Link with the
// static library (CMake: find_package(VornLib2), target VornLib2::vornlib2; pkg-config: vornlib2).
#pragma once

#include "basetypes.h"

// ---------------------------------------------------------------------------------------------
// Status codes
// ---------------------------------------------------------------------------------------------
// Every status code once, with its value: the enumeration and the names are made from it.
#define VORNLIB2_STATUS_LIST(X)                          \
  X(ZANDRI_STATUS_SUCCESS, 0)                            \
  X(ZANDRI_STATUS_FAILED, 1)                             \
  X(ZANDRI_STATUS_NO_MEMORY, 16)                         \
  X(ZANDRI_STATUS_INSUFFICIENT_BUFFER, 17)               \
  X(ZANDRI_STATUS_ILLEGAL_REQUEST, 18)                   \
  X(ZANDRI_STATUS_IOCFACTS_FAILURE, 19)                  \
  X(ZANDRI_STATUS_BUFFER_FULL, 20)                       \
  X(ZANDRI_STATUS_INVALID_STRUCT_VERSION, 21)            \
  X(ZANDRI_STATUS_PREVIOUSLY_ADDED, 22)                  \
  X(ZANDRI_STATUS_TESK_OP_NOT_SUPPORTED, 23)             \
  X(ZANDRI_STATUS_DISCOVERY_FAILURE, 32)                 \
  X(ZANDRI_STATUS_NO_MORE_ITEMS, 33)                     \
  X(ZANDRI_STATUS_UNKNOWN_DEVICE_TYPE, 34)               \
  X(ZANDRI_STATUS_NON_ZANDRI_DEVICE, 35)                 \
  X(ZANDRI_STATUS_UNSUPPORTED_ZANDRI_DEVICE, 36)         \
  X(ZANDRI_STATUS_FILTERED_DEVICE, 37)                   \
  X(ZANDRI_STATUS_INVALID_HANDLE, 48)                    \
  X(ZANDRI_STATUS_INVALID_ADDRESS, 49)                   \
  X(ZANDRI_STATUS_ADAPTER_OUT_OF_RANGE, 50)              \
  X(ZANDRI_STATUS_HANDLE_VERSION_UNKNOWN, 51)            \
  X(ZANDRI_STATUS_IOCTL_ERROR, 52)                       \
  X(ZANDRI_STATUS_ADAPTER_NOT_EXIST, 53)                 \
  X(ZANDRI_STATUS_ADAPTER_NOT_FOUND, 54)                 \
  X(ZANDRI_STATUS_ADAPTER_DISABLED, 55)                  \
  X(ZANDRI_STATUS_ADAPTER_INIT_FAILED, 56)               \
  X(ZANDRI_STATUS_ADAPTER_INVALID_STATE, 57)             \
  X(ZANDRI_STATUS_LUN64_NOT_SUPPORTED, 58)               \
  X(ZANDRI_STATUS_IOCTL_TIMEOUT, 59)                     \
  X(ZANDRI_STATUS_CANNOT_REMOVE_DEVICE, 64)              \
  X(ZANDRI_STATUS_DEVICE_HAS_PARTITIONS, 65)             \
  X(ZANDRI_STATUS_UNKNOWN_RAID_ACTION, 80)               \
  X(ZANDRI_STATUS_TESK_VERSION_TOO_OLD, 96)              \
  X(ZANDRI_STATUS_UNSUPPORTED_TM_TYPE, 112)              \
  X(ZANDRI_STATUS_CONFIG_INVALID_ACTION, 256)            \
  X(ZANDRI_STATUS_CONFIG_INVALID_TYPE, 257)              \
  X(ZANDRI_STATUS_CONFIG_INVALID_PAGE, 258)              \
  X(ZANDRI_STATUS_CONFIG_INVALID_ADDRESS_FORM, 259)      \
  X(ZANDRI_STATUS_CSMI_INVALID_PARAMETER, 513)           \
  X(ZANDRI_STATUS_RAID_CREATE_FAILED, 768)               \
  X(ZANDRI_STATUS_RAID_UNKNOWN_VOL_TYPE, 769)            \
  X(ZANDRI_STATUS_RAID_ACTION_FAILED, 770)               \
  X(ZANDRI_STATUS_RAID_ACTIVATING_AN_ACTIVE_VOLUME, 771) \
  X(ZANDRI_STATUS_WMI_INIT_FAILED, 1024)                 \
  X(ZANDRI_STATUS_WMI_ALREADY_INIT, 1025)                \
  X(ZANDRI_STATUS_DIAG_BUFFER_INVALID_PARAM, 1280)       \
  X(ZANDRI_STATUS_DIAG_BUFFER_RELEASE_FAILED, 1281)      \
  X(ZANDRI_STATUS_DIAG_BUFFER_POST_FAILED, 1282)         \
  X(ZANDRI_STATUS_DIAG_BUFFER_QUERY_FAILED, 1283)

#define VORNLIB2_STATUS_ENUMERATOR(name, value) name = value,
typedef enum _ZANDRI_STATUS {
  VORNLIB2_STATUS_LIST(VORNLIB2_STATUS_ENUMERATOR) ZANDRI_STATUS_LAST_ERROR = 0x7FFFFFFF
} ZANDRI_STATUS;
#undef VORNLIB2_STATUS_ENUMERATOR

VORNLIB2_STATIC_ASSERT(sizeof(ZANDRI_STATUS) == 4);

// ---------------------------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------------------------
typedef U32 VORNLIB2_HANDLE;

#define VORNLIB2_HANDLE_TYPE_ADAPTER (0x01000000u)
#define VORNLIB2_HANDLE_TYPE_DEVICE (0x02000000u)
#define VORNLIB2_HANDLE_TYPE_NO_CLASS_DEVICE (0x04000000u)
#define VORNLIB2_HANDLE_TYPE_RAID_PHYS_DISK (0x08000000u)
#define VORNLIB2_HANDLE_TYPE_RAID_VOLUME (0x10000000u)
#define VORNLIB2_HANDLE_TYPE_MASK (0xFF000000u)

// ---------------------------------------------------------------------------------------------
// Discovery flags (an OR of these is given to VornLib2GetAdapterCount)
// ---------------------------------------------------------------------------------------------
#define VORNLIB2_DISC_FLAG_EXCLUDE_DEVICES (0x00000001u)
#define VORNLIB2_DISC_FLAG_EXCLUDE_NO_CLASS_DEVS (0x00000002u)
#define VORNLIB2_DISC_FLAG_EXCLUDE_INT_RAID (0x00000004u)
#define VORNLIB2_DISC_FLAG_EXCLUDE_VOLUME_MAP (0x00000008u)
#define VORNLIB2_DISC_FLAG_SUPPRESS_DEV_RESCAN (0x00000100u)
#define VORNLIB2_DISC_FLAG_WINPE_SCAN (0x00000200u)
#define VORNLIB2_DISC_FLAG_FAMILY_U320 (0x00001000u)
#define VORNLIB2_DISC_FLAG_FAMILY_1G_FC (0x00002000u)
#define VORNLIB2_DISC_FLAG_FAMILY_2G_FC (0x00004000u)
#define VORNLIB2_DISC_FLAG_FAMILY_4G_FC (0x00008000u)
#define VORNLIB2_DISC_FLAG_FAMILY_SAS1 (0x01000000u)
#define VORNLIB2_DISC_FLAG_FAMILY_SAS2 (0x02000000u)
#define VORNLIB2_DISC_FLAG_FAMILY_SAS3 (0x04000000u)
#define VORNLIB2_DISC_FLAG_FAMILY_OEM_RAIDMODE (0x10000000u)
#define VORNLIB2_DISC_FLAG_PCIESSD (0x20000000u)
#define VORNLIB2_DISC_FLAG_FAMILY_EXCLUDE (0x40000000u)
#define VORNLIB2_DISC_FLAG_USE_FAMILY_FILTER (0x80000000u)
#define VORNLIB2_DISC_FLAG_ALL_SAS \
  (VORNLIB2_DISC_FLAG_USE_FAMILY_FILTER | VORNLIB2_DISC_FLAG_FAMILY_SAS2)
#define VORNLIB2_DISC_FLAG_PCIESSD_SAS (VORNLIB2_DISC_FLAG_PCIESSD | VORNLIB2_DISC_FLAG_FAMILY_SAS2)
#define VORNLIB2_DISC_FLAG_ALL_FC                                           \
  (VORNLIB2_DISC_FLAG_USE_FAMILY_FILTER | VORNLIB2_DISC_FLAG_FAMILY_1G_FC | \
   VORNLIB2_DISC_FLAG_FAMILY_2G_FC | VORNLIB2_DISC_FLAG_FAMILY_4G_FC)
#define VORNLIB2_DISC_FLAG_ALL_SCSI \
  (VORNLIB2_DISC_FLAG_USE_FAMILY_FILTER | VORNLIB2_DISC_FLAG_FAMILY_U320)

VORNLIB2_STATIC_ASSERT(VORNLIB2_DISC_FLAG_ALL_SAS == 0x82000000u);
VORNLIB2_STATIC_ASSERT(VORNLIB2_DISC_FLAG_PCIESSD_SAS == 0x22000000u);

// ---------------------------------------------------------------------------------------------
// Limits
// ---------------------------------------------------------------------------------------------
#define VORNLIB2_MAX_STRING (256)
#define VORNLIB2_MAX_VERSION_STRING (32)
#define VORNLIB2_MAX_CDB_LEN (32)
#define VORNLIB2_SENSE_LEN (252)
#define VORNLIB2_MAX_INQUIRY (255)
#define VORNLIB2_DISKID_LEN (16)
#define VORNLIB2_EXT_DISKID_LEN (8)

// ---------------------------------------------------------------------------------------------
// 64-bit values
// ---------------------------------------------------------------------------------------------
typedef uint64_t ZANDRI_UINT64;

// U64 (the two 32-bit halves a message carries) is one of the basic types (basetypes.h).

// ---------------------------------------------------------------------------------------------
// Controller status of the last message
// ---------------------------------------------------------------------------------------------
#define VORNLIB2_IS_FLAGS_VI_IOC_STATUS_VALID (0x00000001u)
#define VORNLIB2_IS_FLAGS_VI_IOC_LOG_INFO_VALID (0x00000002u)
#define VORNLIB2_IS_FLAGS_VALID_ITEMS_MASK (0x0000FFFFu)

typedef struct _VORNLIB2_IOC_STATUS {
  U32 Size;        // 16 when filled
  U32 Flags;       // VORNLIB2_IS_FLAGS_*
  U16 IocStatus;   // controller status without the log-info-available bit
  U32 IocLogInfo;  // valid with VORNLIB2_IS_FLAGS_VI_IOC_LOG_INFO_VALID
} VORNLIB2_IOC_STATUS;

VORNLIB2_STATIC_ASSERT(sizeof(VORNLIB2_IOC_STATUS) == 16);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_IOC_STATUS, Flags) == 4);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_IOC_STATUS, IocStatus) == 8);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_IOC_STATUS, IocLogInfo) == 12);

// ---------------------------------------------------------------------------------------------
// Library facts
// ---------------------------------------------------------------------------------------------
typedef struct _VORNLIB2_LIBFACTS_REPLY {
  U32 Size;  // set by the caller; the version is written when it is at least 8
  U8 LibraryVersionMajor;
  U8 LibraryVersionMinor;
  U8 LibraryVersionBuild;
  U8 Reserved;
} VORNLIB2_LIBFACTS_REPLY;

VORNLIB2_STATIC_ASSERT(sizeof(VORNLIB2_LIBFACTS_REPLY) == 8);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_LIBFACTS_REPLY, LibraryVersionMajor) == 4);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_LIBFACTS_REPLY, LibraryVersionBuild) == 6);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_LIBFACTS_REPLY, LibraryVersionMinor) == 5);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_LIBFACTS_REPLY, Reserved) == 7);

// ---------------------------------------------------------------------------------------------
// Adapter information
// ---------------------------------------------------------------------------------------------
typedef struct _ZANDRI_TESK_PCI_INFO {
  union {
    struct {
      U32 DeviceNumber : 5;
      U32 FunctionNumber : 3;
      U32 BusNumber : 24;
    } bits;
    U32 AsDWORD;
  } u;
  U32 SegmentNumber;
} ZANDRI_TESK_PCI_INFO;

VORNLIB2_STATIC_ASSERT(sizeof(ZANDRI_TESK_PCI_INFO) == 8);
VORNLIB2_STATIC_ASSERT(offsetof(ZANDRI_TESK_PCI_INFO, u) == 0);
VORNLIB2_STATIC_ASSERT(offsetof(ZANDRI_TESK_PCI_INFO, SegmentNumber) == 4);

typedef struct _VORNLIB2_DRIVER_ADAPTER_INFO {
  U32 Size;
  U32 AdapterType;
  U32 TeskPortNumber;
  U32 PciDeviceId;
  U32 PciDeviceHwRev;
  U32 PciSSDeviceId;
  U32 PciSSVendorId;
  U32 NumDevicesAttached;
  U32 TeskVersion;
  U32 BiosVersion;
  char DriverVersion[VORNLIB2_MAX_VERSION_STRING];
  U8 HostScsiId;
  ZANDRI_TESK_PCI_INFO PciAddress;
  U8 PCIeWidth;
  U8 PCIeSpeed;
  U32 ProcessorState;
  U16 IOCTemperature;
  U8 IOCTemperatureUnits;
  U8 IOCSpeed;
  BOOLEAN IsIRFirmware;
} VORNLIB2_DRIVER_ADAPTER_INFO;

typedef struct _VORNLIB2_SYSTEM_ADAPTER_INFO {
  U32 Size;
  char FriendlyName[VORNLIB2_MAX_STRING];
  BOOLEAN ReturnsAdapterNotExist;
  char DeviceDescription[VORNLIB2_MAX_STRING];
} VORNLIB2_SYSTEM_ADAPTER_INFO;

typedef struct _VORNLIB2_ADAPTER_INFO {
  VORNLIB2_HANDLE Handle;
  VORNLIB2_DRIVER_ADAPTER_INFO DriverAdapterInfo;
  VORNLIB2_SYSTEM_ADAPTER_INFO SystemAdapterInfo;
} VORNLIB2_ADAPTER_INFO;

VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, AdapterType) == 4);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, TeskPortNumber) == 8);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, PciDeviceId) == 12);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, PciDeviceHwRev) == 16);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, PciSSDeviceId) == 20);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, PciSSVendorId) == 24);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, NumDevicesAttached) == 28);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, TeskVersion) == 32);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, BiosVersion) == 36);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, DriverVersion) == 40);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, HostScsiId) == 72);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, PciAddress) == 76);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, PCIeWidth) == 84);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, PCIeSpeed) == 85);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, ProcessorState) == 88);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, IOCTemperature) == 92);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, IOCTemperatureUnits) == 94);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, IOCSpeed) == 95);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_DRIVER_ADAPTER_INFO, IsIRFirmware) == 96);
VORNLIB2_STATIC_ASSERT(sizeof(VORNLIB2_DRIVER_ADAPTER_INFO) == 100);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SYSTEM_ADAPTER_INFO, FriendlyName) == 4);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SYSTEM_ADAPTER_INFO, ReturnsAdapterNotExist) == 260);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SYSTEM_ADAPTER_INFO, DeviceDescription) == 261);
VORNLIB2_STATIC_ASSERT(sizeof(VORNLIB2_SYSTEM_ADAPTER_INFO) == 520);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_ADAPTER_INFO, DriverAdapterInfo) == 4);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_ADAPTER_INFO, SystemAdapterInfo) == 104);
VORNLIB2_STATIC_ASSERT(sizeof(VORNLIB2_ADAPTER_INFO) == 624);

// ---------------------------------------------------------------------------------------------
// Adapters discovery could not report
// ---------------------------------------------------------------------------------------------
// A controller that answered (or should have answered) discovery but is not in the adapter
// list: its IOC information request failed with something other than "no controller with that
// number", or its information could not be read when it was first asked for. The adapters after
// it are numbered as if it did not exist, so a program that picks adapters by number must know.
#define VORNLIB2_MAX_SKIPPED_ADAPTERS (16)
// IocNumber of a control node that could not be opened: every adapter behind it is missing.
#define VORNLIB2_SKIPPED_WHOLE_NODE (0xFFFFFFFFu)

typedef struct _VORNLIB2_SKIPPED_ADAPTER {
  char DevicePath[24];              // the control node it sits behind
  U32 IocNumber;                    // its controller number there, or VORNLIB2_SKIPPED_WHOLE_NODE
  U32 PciAddressKnown;              // 1 when PciAddress holds its location, 0 when unknown
  ZANDRI_TESK_PCI_INFO PciAddress;  // as the driver reported it
  S32 Errno;                        // errno of the failed driver call, 0 when none failed
  ZANDRI_STATUS Status;             // the library's status of the failed step
} VORNLIB2_SKIPPED_ADAPTER;

VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SKIPPED_ADAPTER, IocNumber) == 24);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SKIPPED_ADAPTER, PciAddress) == 32);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SKIPPED_ADAPTER, Errno) == 40);
VORNLIB2_STATIC_ASSERT(offsetof(VORNLIB2_SKIPPED_ADAPTER, Status) == 44);
VORNLIB2_STATIC_ASSERT(sizeof(VORNLIB2_SKIPPED_ADAPTER) == 48);

// ---------------------------------------------------------------------------------------------
// Configuration page actions
// ---------------------------------------------------------------------------------------------
typedef enum _VORNLIB2_CONFIG_ACTION {
  VornLib2ConfigActionHeader = 0,
  VornLib2ConfigActionCurrent = 1,
  VornLib2ConfigActionDefault = 2,
  VornLib2ConfigActionNVRAM = 3
} VORNLIB2_CONFIG_ACTION;

// ---------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------
#ifdef __cplusplus
extern "C" {
#endif

// Null out-parameters: an out-parameter described as optional may be null, and the value is
// then not delivered. Any other out-parameter must not be null: the call then fails with
// ZANDRI_STATUS_FAILED (or the status its description names) and sends nothing to a
// controller. VornLib2GetLastError alone accepts null and succeeds, delivering nothing.

// Starts (or restarts) the library with an empty adapter list. Runs no discovery.
ZANDRI_STATUS VornLib2Init(void);

// Does nothing; the library state lives until the process ends.
ZANDRI_STATUS VornLib2Exit(void);

// Library version: written when pFacts->Size is at least 8. Needs no start.
ZANDRI_STATUS VornLib2Facts(VORNLIB2_LIBFACTS_REPLY* pFacts);

// Stores the discovery flags, discovers the adapters while none are known, and writes the
// adapter count (whatever discovery returned). Returns discovery's status.
ZANDRI_STATUS VornLib2GetAdapterCount(U32* pAdapterCount, U32 discoveryFlags);

// Information of one adapter, chosen by *pHandle when pHandle is not null, else by its 0-based
// index in discovery order. The whole record is copied to pInfo when pInfo is not null; then
// *pInfoSize must be at least sizeof(VORNLIB2_ADAPTER_INFO), or the call fails with
// ZANDRI_STATUS_INSUFFICIENT_BUFFER and writes nothing.
ZANDRI_STATUS VornLib2GetAdapterInfo(U32 adapterIndex, VORNLIB2_HANDLE* pHandle,
                                     VORNLIB2_ADAPTER_INFO* pInfo, U32* pInfoSize);

// Controller status of the most recent message. Leaves the record alone before the library
// is started. Always succeeds.
ZANDRI_STATUS VornLib2GetLastError(VORNLIB2_IOC_STATUS* pIocStatus);

// The index-th adapter (from 0) that discovery, or the first information request for it, could
// not report (see VORNLIB2_SKIPPED_ADAPTER), in the order they were met; at most
// VORNLIB2_MAX_SKIPPED_ADAPTERS are kept. ZANDRI_STATUS_NO_MORE_ITEMS past the last one;
// ZANDRI_STATUS_FAILED before the library is started or with a null pSkipped.
ZANDRI_STATUS VornLib2GetSkippedAdapter(U32 index, VORNLIB2_SKIPPED_ADAPTER* pSkipped);

// errno of the most recent request to an adapter whose driver call failed (opening the
// adapter's node or the ioctl itself); 0 when that request's driver call succeeded or was
// never made. Fails with ZANDRI_STATUS_FAILED before the library is started.
ZANDRI_STATUS VornLib2GetLastErrno(S32* pErrno);

// IOC facts and port facts of one adapter. *pReplySize: in, capacity of pReply; out, bytes
// delivered. pIocStatus (optional) receives the controller's status of the exchange.
ZANDRI_STATUS VornLib2GetIocFacts(VORNLIB2_HANDLE* pHandle, void* pReply, U32* pReplySize,
                                  VORNLIB2_IOC_STATUS* pIocStatus);
ZANDRI_STATUS VornLib2GetPortFacts(VORNLIB2_HANDLE* pHandle, U8 portNumber, void* pReply,
                                   U32* pReplySize, VORNLIB2_IOC_STATUS* pIocStatus);

// Hard reset of one controller: ZANDRI_STATUS_SUCCESS, ZANDRI_STATUS_IOCTL_ERROR when the
// driver refused the reset, or the status of the adapter look-up or of opening its node. The
// errno of a failed driver call is kept (VornLib2GetLastErrno).
ZANDRI_STATUS VornLib2ResetAdapter(VORNLIB2_HANDLE* pHandle);

// The same hard reset with the system call's result: 0 on success, -1 on any failure (the
// adapter not found, its node not opened, or the driver refusing the reset).
S32 VornLib2SendAndReceiveDiagResetIoctl(VORNLIB2_HANDLE* pHandle);

// The name of a status code ("ZANDRI_STATUS_IOCTL_ERROR"), or "ZANDRI_STATUS_UNKNOWN" for a value
// that is none of them. The text is static.
const char* VornLib2StatusName(ZANDRI_STATUS status);

// Called at shut-down; does nothing.
void VornLib2Debug_CheckMemoryLeaks(void);

#ifdef __cplusplus
}
#endif

#include "VornLib2Devices.h"
#include "VornLib2Xfer.h"
