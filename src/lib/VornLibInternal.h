// Internal declarations of the controller access library: the state record, the entry lists,
// the request record of one message exchange and the functions the library's units share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "VornLib2.h"
#include "tesk2/tesk2_ioc.h"
#include "tesk2/tesk2_type.h"

// ---------------------------------------------------------------------------------------------
// Entry records
// ---------------------------------------------------------------------------------------------

// Type words given to VornLib2CreateEntryHeaderWithLun1.
#define VORNLIB2_ENTRY_TYPE_ADAPTER (0x01000001u)
#define VORNLIB2_ENTRY_TYPE_DEVICE (0x02000001u)
#define VORNLIB2_ENTRY_TYPE_RAID_PHYS_DISK (0x08000001u)
#define VORNLIB2_ENTRY_TYPE_RAID_VOLUME (0x10000001u)

// Control-node path capacity of an adapter entry (NUL included).
#define VORNLIB2_DEVICE_PATH_LEN (24)

typedef struct _VORNLIB2_ENTRY_HEADER {
  VORNLIB2_HANDLE Handle;
  U32 HandleCopy;
  U32 EntryFlags;
  U32 IocNumber;
  U32 Bus;
  U32 Target;
  U8 Lun;
} VORNLIB2_ENTRY_HEADER;

static_assert(offsetof(VORNLIB2_ENTRY_HEADER, Handle) == 0);

typedef struct _VORNLIB2_DEVICE_INFO {
  VORNLIB2_HANDLE Handle;
  VORNLIB2_DRIVER_DEVICE_INFO DriverInfo;
  VORNLIB2_HANDLE RaidVolumeHandle;  // the volume this device represents, if any
  char OsDeviceName[VORNLIB2_MAX_STRING];
} VORNLIB2_DEVICE_INFO;

typedef struct _VORNLIB2_DEVICE_ENTRY {
  VORNLIB2_ENTRY_HEADER Header;
  U32 DeviceType;
  U32 Bus;
  U32 Target;
  U8 Lun;
  U32 InfoValid;
  VORNLIB2_DEVICE_INFO DeviceInfo;
  void* OwnedBuffer;
  struct _VORNLIB2_DEVICE_ENTRY* Next;
} VORNLIB2_DEVICE_ENTRY;

typedef struct _VORNLIB2_RAID_PHYS_DISK_ENTRY {
  VORNLIB2_ENTRY_HEADER Header;
  VORNLIB2_RAID_PHYS_DISK_INFO PhysDiskInfo;
  struct _VORNLIB2_RAID_PHYS_DISK_ENTRY* Next;
} VORNLIB2_RAID_PHYS_DISK_ENTRY;

typedef struct _VORNLIB2_RAID_VOLUME_ENTRY {
  VORNLIB2_ENTRY_HEADER Header;
  U8 VolumeType;
  U16 VolDevHandle;
  VORNLIB2_RAID_PHYS_DISK_ENTRY* PhysDiskList;
  U8 HotSparePool;
  struct _VORNLIB2_RAID_VOLUME_ENTRY* Next;
} VORNLIB2_RAID_VOLUME_ENTRY;

typedef struct _VORNLIB2_ADAPTER_ENTRY {
  VORNLIB2_ENTRY_HEADER Header;
  U16 PciVendorId;
  U16 PciDeviceId;
  U16 PciSSVendorId;
  U16 PciSSDeviceId;
  U32 PciLocation;
  char DevicePath[VORNLIB2_DEVICE_PATH_LEN];
  TESK2_IOC_FACTS_REPLY IocFacts;
  VORNLIB2_DEVICE_ENTRY* DeviceList;
  VORNLIB2_RAID_VOLUME_ENTRY* RaidVolumeList;
  VORNLIB2_RAID_PHYS_DISK_ENTRY* HotSpareList;
  U32 InfoValid;
  VORNLIB2_ADAPTER_INFO AdapterInfo;
  U32 EventState[14];  // event mask and queues of the event services; unused here
  U32 IsIRFirmware;
  U32 IsTesk25;
  U32 IsPcieSsd;
  struct _VORNLIB2_ADAPTER_ENTRY* Next;
} VORNLIB2_ADAPTER_ENTRY;

// Every entry begins with its handle, so an entry pointer stands for a handle pointer.
static_assert(offsetof(VORNLIB2_ADAPTER_ENTRY, Header) == 0);
static_assert(offsetof(VORNLIB2_DEVICE_ENTRY, Header) == 0);
static_assert(offsetof(VORNLIB2_RAID_VOLUME_ENTRY, Header) == 0);
static_assert(offsetof(VORNLIB2_RAID_PHYS_DISK_ENTRY, Header) == 0);

// ---------------------------------------------------------------------------------------------
// State record
// ---------------------------------------------------------------------------------------------
typedef struct _VORNLIB2_LIBRARY_EXTENSION {
  U32 AdapterCount;
  VORNLIB2_ADAPTER_ENTRY* AdapterList;
  // The adapter the last look-up by handle found (null after any removal): a run of requests to
  // one adapter finds it without a walk of the list.
  VORNLIB2_ADAPTER_ENTRY* LastAdapterFound;
  U32 DiscoveryFlags;
  U32 NextHandleSerial;
  VORNLIB2_IOC_STATUS LastIocStatus;
  // errno of the most recent request's failed driver call (open or ioctl); 0 when it had none.
  S32 LastErrno;
  // The adapters discovery could not report (VornLib2GetSkippedAdapter).
  U32 SkippedCount;
  VORNLIB2_SKIPPED_ADAPTER Skipped[VORNLIB2_MAX_SKIPPED_ADAPTERS];
} VORNLIB2_LIBRARY_EXTENSION;

// Notes an adapter that cannot be reported; pAdapter (or null, when only the node and IOC number
// are known) gives its location. A second note for the same node and IOC number is dropped.
void NoteSkippedAdapter(VORNLIB2_LIBRARY_EXTENSION* pExt, const char* path, U32 iocNumber,
                        const struct _VORNLIB2_ADAPTER_ENTRY* pAdapter, S32 err,
                        ZANDRI_STATUS status);

// The process-wide state record; null until VornLib2Init.
extern VORNLIB2_LIBRARY_EXTENSION* gPtrLibraryExtension;

// ---------------------------------------------------------------------------------------------
// Request record of one message exchange
// ---------------------------------------------------------------------------------------------
#define VORNLIB2_IOCTL_REQUEST_SIGNATURE (0x392A8C9Fu)
#define VORNLIB2_DEFAULT_TIMEOUT_SECONDS (10u)

typedef struct _VORNLIB2_IOCTL_REQUEST {
  U32 Size;                       // sizeof(VORNLIB2_IOCTL_REQUEST)
  VORNLIB2_HANDLE Handle;         // target adapter
  U32 Signature;                  // VORNLIB2_IOCTL_REQUEST_SIGNATURE, or no status is extracted
  VORNLIB2_IOC_STATUS IocStatus;  // out: the controller's status of this message
  U32 RequestSize;                // message frame bytes (a multiple of 4)
  void* Request;
  U32 DataOutSize;
  void* DataOut;
  U32 ReplySize;
  void* Reply;
  U32 DataInSize;
  void* DataIn;
  U32 SenseSize;
  void* Sense;
  U32 Timeout;  // seconds; 0 means VORNLIB2_DEFAULT_TIMEOUT_SECONDS
  U32 Reserved;
} VORNLIB2_IOCTL_REQUEST;

static_assert(offsetof(VORNLIB2_IOCTL_REQUEST, IocStatus) == 12);
static_assert(offsetof(VORNLIB2_IOCTL_REQUEST, RequestSize) == 28);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(VORNLIB2_IOCTL_REQUEST) == 76);
#else
static_assert(sizeof(VORNLIB2_IOCTL_REQUEST) == 112);
static_assert(offsetof(VORNLIB2_IOCTL_REQUEST, Request) == 32);
static_assert(offsetof(VORNLIB2_IOCTL_REQUEST, Timeout) == 104);
#endif

// A request record for one message to the adapter behind `handle`: zeroed, with its size and
// signature, the message and the reply area; data, sense and time-out are added by the caller.
inline void PrepareIoctlRequest(VORNLIB2_IOCTL_REQUEST* pReq, VORNLIB2_HANDLE handle,
                                void* pMessage, U32 messageSize, void* pReply, U32 replySize) {
  std::memset(pReq, 0, sizeof(*pReq));
  pReq->Size = sizeof(*pReq);
  pReq->Handle = handle;
  pReq->Signature = VORNLIB2_IOCTL_REQUEST_SIGNATURE;
  pReq->RequestSize = messageSize;
  pReq->Request = pMessage;
  pReq->ReplySize = replySize;
  pReq->Reply = pReply;
}

// Hands a received reply of replyBytes to a caller: min(*pReplySize, replyBytes) bytes to
// pReply, and that count to *pReplySize (0 without pReply); either may be null.
inline void CopyOutReply(const U8* pReceived, U32 replyBytes, void* pReply, U32* pReplySize) {
  if (pReplySize == nullptr) {
    return;
  }
  U32 count = 0;
  if (pReply != nullptr) {
    count = *pReplySize < replyBytes ? *pReplySize : replyBytes;
    std::memcpy(pReply, pReceived, count);
  }
  *pReplySize = count;
}

// ---------------------------------------------------------------------------------------------
// Support (VornLibPortable, VornLibU64, byteSwap)
// ---------------------------------------------------------------------------------------------
void* Portable_VornLib2Alloc(VORNLIB2_LIBRARY_EXTENSION* pExt, U32 zeroFill, U32 size);
void* Portable_VornLib2Realloc(VORNLIB2_LIBRARY_EXTENSION* pExt, void* pBlock, U32 zeroFill,
                               U32 size);
void Portable_VornLib2Free(VORNLIB2_LIBRARY_EXTENSION* pExt, void* pBlock);

// Releases a block of the library's allocator; LibHolder<T> owns one that holds a T (LibBlock a
// plain byte block) and releases it on every path when it goes.
struct LibFreeDeleter {
  VORNLIB2_LIBRARY_EXTENSION* pExt = nullptr;
  void operator()(void* pBlock) const { Portable_VornLib2Free(pExt, pBlock); }
};
template <typename T>
using LibHolder = std::unique_ptr<T, LibFreeDeleter>;
using LibBlock = LibHolder<U8>;
// A block of size bytes (at least sizeof(T)) from the library's allocator, zero-filled when
// zeroFill is set; empty when memory is exhausted.
template <typename T = U8>
LibHolder<T> LibAllocHolder(VORNLIB2_LIBRARY_EXTENSION* pExt, U32 zeroFill, U32 size = sizeof(T)) {
  const U32 bytes = size < sizeof(T) ? static_cast<U32>(sizeof(T)) : size;
  return LibHolder<T>(static_cast<T*>(Portable_VornLib2Alloc(pExt, zeroFill, bytes)),
                      LibFreeDeleter{pExt});
}

ZANDRI_UINT64 U64ToZANDRI_UINT64(U64 value);
U64 ZANDRI_U64ToU64(ZANDRI_UINT64 value);

U32 SWAB4(U32 value);
U64 SWAB8(U64 value);

// ---------------------------------------------------------------------------------------------
// Library start (VornLib2)
// ---------------------------------------------------------------------------------------------
ZANDRI_STATUS InitializeLibrary(VORNLIB2_LIBRARY_EXTENSION** ppExt);
ZANDRI_STATUS ExitLibrary(VORNLIB2_LIBRARY_EXTENSION* pExt);

// ---------------------------------------------------------------------------------------------
// Entry lists (VornLibDeviceList)
// ---------------------------------------------------------------------------------------------
ZANDRI_STATUS VornLib2CreateEntryHeaderWithLun1(VORNLIB2_LIBRARY_EXTENSION* pExt, void* pEntry,
                                                U32 typeWord, U32 iocNumber, U32 bus, U32 target,
                                                U8 lun);

ZANDRI_STATUS GetAdapterEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                              VORNLIB2_ADAPTER_ENTRY** ppAdapter);
ZANDRI_STATUS GetDeviceEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                             VORNLIB2_DEVICE_ENTRY** ppDevice, VORNLIB2_ADAPTER_ENTRY** ppAdapter);
ZANDRI_STATUS GetDeviceEntryByBusAddress(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                         VORNLIB2_HANDLE* pAdapterHandle,
                                         VORNLIB2_DEVICE_ENTRY** ppDevice, U32 bus, U32 target,
                                         U8 lun);
ZANDRI_STATUS GetDeviceEntryByDevHandle(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                        VORNLIB2_HANDLE* pAdapterHandle,
                                        VORNLIB2_DEVICE_ENTRY** ppDevice, U16 devHandle);
ZANDRI_STATUS GetRaidVolumeEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                 VORNLIB2_RAID_VOLUME_ENTRY** ppVolume,
                                 VORNLIB2_ADAPTER_ENTRY** ppAdapter);
ZANDRI_STATUS GetRaidPhysDiskEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                   VORNLIB2_RAID_PHYS_DISK_ENTRY** ppDisk,
                                   VORNLIB2_RAID_VOLUME_ENTRY** ppVolume,
                                   VORNLIB2_ADAPTER_ENTRY** ppAdapter);

ZANDRI_STATUS GetAdapterCount(VORNLIB2_LIBRARY_EXTENSION* pExt, U32* pCount);
ZANDRI_STATUS GetDeviceCount(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle,
                             U32* pCount);
ZANDRI_STATUS GetRaidVolumeCount(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle,
                                 U32* pCount);
ZANDRI_STATUS GetRaidPhysDiskCount(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pVolumeHandle,
                                   U32* pCount);
ZANDRI_STATUS GetHotSpareCount(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle,
                               U32* pCount);

ZANDRI_STATUS VornLib2DeviceListAddAdapterEntry(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                                VORNLIB2_ADAPTER_ENTRY** ppAdapter);
ZANDRI_STATUS VornLib2DeviceListAddDeviceEntry(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                               VORNLIB2_DEVICE_ENTRY** ppDevice,
                                               VORNLIB2_HANDLE* pAdapterHandle);
ZANDRI_STATUS VornLib2DeviceListAddRaidVolume(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                              VORNLIB2_RAID_VOLUME_ENTRY** ppVolume,
                                              VORNLIB2_HANDLE* pAdapterHandle);
ZANDRI_STATUS VornLib2DeviceListAddRaidHotSpare(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                                VORNLIB2_RAID_PHYS_DISK_ENTRY** ppDisk,
                                                VORNLIB2_HANDLE* pAdapterHandle);
ZANDRI_STATUS VornLib2DeviceListAddRaidPhysDisk(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                                VORNLIB2_RAID_PHYS_DISK_ENTRY** ppDisk,
                                                VORNLIB2_HANDLE* pVolumeHandle);

ZANDRI_STATUS VornLib2RemoveAdapterEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE handle);
ZANDRI_STATUS VornLib2DeviceListRemoveDeviceEntry(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                                  VORNLIB2_DEVICE_ENTRY* pDevice);
ZANDRI_STATUS VornLib2DeviceListRemoveRaidVolume(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                                 VORNLIB2_HANDLE* pVolumeHandle);
ZANDRI_STATUS VornLib2DeviceListRemovePhysDisk(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                               VORNLIB2_HANDLE* pDiskHandle);
ZANDRI_STATUS VornLib2DeviceListRemoveHotSpare(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                               VORNLIB2_HANDLE* pAdapterHandle,
                                               VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk);

// Releases every entry of every list and leaves the adapter list empty.
ZANDRI_STATUS VornLib2ReleaseAllLists(VORNLIB2_LIBRARY_EXTENSION* pExt);

// ---------------------------------------------------------------------------------------------
// Transport (LinuxIoctl)
// ---------------------------------------------------------------------------------------------

// Sends one host-interface message and extracts the controller's status from the reply.
ZANDRI_STATUS StartIoctlRequest(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_IOCTL_REQUEST* pReq);
ZANDRI_STATUS LinuxDoIoctlRequest(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_IOCTL_REQUEST* pReq);
ZANDRI_STATUS DoIoctlToAdapter(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                               void* pArgument, U32 size, unsigned long requestCode);
ZANDRI_STATUS SendAndReceiveDriverIoctl(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                        U32 unused, void* pArgument, U32 size,
                                        unsigned long requestCode);
ZANDRI_STATUS OpenAdapterHandle(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                int* pFd);
ZANDRI_STATUS LinuxResetAdapter(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle);
ZANDRI_STATUS GetBusTargetDevHandle(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                    U32* pBus, U32* pTarget, U16* pDevHandle);

// ---------------------------------------------------------------------------------------------
// Discovery and adapter information (LinuxDiscovery, VornLibBase)
// ---------------------------------------------------------------------------------------------
ZANDRI_STATUS DiscoverAdapters(VORNLIB2_LIBRARY_EXTENSION* pExt);
ZANDRI_STATUS DiscoverDevices(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pAdapterHandle);
ZANDRI_STATUS GetAdapterInfo(VORNLIB2_LIBRARY_EXTENSION* pExt, U32 adapterIndex,
                             VORNLIB2_HANDLE* pHandle, VORNLIB2_ADAPTER_INFO* pInfo, U32 size);
ZANDRI_STATUS GetIocFacts(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle, void* pReply,
                          U32* pReplySize, VORNLIB2_IOC_STATUS* pIocStatus);
ZANDRI_STATUS GetPortFacts(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                           U8 portNumber, void* pReply, U32* pReplySize,
                           VORNLIB2_IOC_STATUS* pIocStatus);
ZANDRI_STATUS IsRaidFirmware(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                             U32* pIsRaid);
ZANDRI_STATUS FendrelFilterAdapter(VORNLIB2_LIBRARY_EXTENSION* pExt);
// Reads an adapter's IOC facts into its entry, and what follows from them (the message-set
// revision and the RAID-firmware flag); the entry is complete from then on. A failed facts read
// is returned and leaves the entry unfinished.
ZANDRI_STATUS CompleteAdapterEntry(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                   VORNLIB2_ADAPTER_ENTRY* pAdapter);
ZANDRI_STATUS GetAdapterPMInfo(VORNLIB2_ADAPTER_ENTRY* pAdapter);
ZANDRI_STATUS GetFlashBiosVersion(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                  U32* pVersion);
// Version of a boot image held in size bytes (0 when it carries none).
U32 ExtractBiosVersion(const U8* pImage, U32 size);
