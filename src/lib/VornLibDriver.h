// Argument blocks and request codes of the adapter driver's control-node ioctls.
// Layouts follow the process's native ABI: in a 64-bit process the four buffer addresses of the
// command block are 64 bits wide; every other block is the same in both ABIs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "basetypes.h"

// Linux ioctl number encoding of a read-write request: direction 3, type, number, size.
constexpr unsigned long VornDriverIoctlCodeRW(U32 number, std::size_t size) {
  return (3ul << 30) | (static_cast<unsigned long>(size & 0x3FFFu) << 16) |
         (static_cast<unsigned long>('L') << 8) | number;
}

#define VORN_DRV_IOCTL_NR_IOC_INFO (17u)
#define VORN_DRV_IOCTL_NR_COMMAND (20u)
#define VORN_DRV_IOCTL_NR_HARD_RESET (24u)
#define VORN_DRV_IOCTL_NR_BTDH_MAPPING (31u)

// First 12 bytes of every argument block.
typedef struct _VORN_DRV_HEADER {
  U32 IocNumber;    // controller number behind the control node
  U32 PortNumber;   // always 0
  U32 MaxDataSize;  // per request
} VORN_DRV_HEADER;

static_assert(sizeof(VORN_DRV_HEADER) == 12);
static_assert(offsetof(VORN_DRV_HEADER, IocNumber) == 0);
static_assert(offsetof(VORN_DRV_HEADER, PortNumber) == 4);
static_assert(offsetof(VORN_DRV_HEADER, MaxDataSize) == 8);

// The header of a request to controller iocNumber whose block is maxDataSize bytes.
inline VORN_DRV_HEADER DriverHeader(U32 iocNumber, U32 maxDataSize) {
  VORN_DRV_HEADER header;
  header.IocNumber = iocNumber;
  header.PortNumber = 0;
  header.MaxDataSize = maxDataSize;
  return header;
}

// IOC information (filled by the driver).
typedef struct _VORN_DRV_IOC_INFO {
  VORN_DRV_HEADER Header;
  U32 AdapterType;         // 12
  U32 PortNumber;          // 16
  U32 PciDeviceId;         // 20
  U32 PciRevision;         // 24
  U32 SubsystemDeviceId;   // 28
  U32 SubsystemVendorId;   // 32
  U32 NumDevicesAttached;  // 36
  U32 FirmwareVersion;     // 40
  U32 BiosVersion;         // 44
  char DriverVersion[32];  // 48
  U8 Reserved1;            // 80
  U8 HostScsiId;           // 81
  U16 Reserved2;           // 82
  U32 PciLocation;         // 84: device bits 0-4, function 5-7, bus 8-31
  U32 PciSegment;          // 88
} VORN_DRV_IOC_INFO;

static_assert(sizeof(VORN_DRV_IOC_INFO) == 92);
static_assert(offsetof(VORN_DRV_IOC_INFO, AdapterType) == 12);
static_assert(offsetof(VORN_DRV_IOC_INFO, PortNumber) == 16);
static_assert(offsetof(VORN_DRV_IOC_INFO, PciDeviceId) == 20);
static_assert(offsetof(VORN_DRV_IOC_INFO, PciRevision) == 24);
static_assert(offsetof(VORN_DRV_IOC_INFO, SubsystemDeviceId) == 28);
static_assert(offsetof(VORN_DRV_IOC_INFO, SubsystemVendorId) == 32);
static_assert(offsetof(VORN_DRV_IOC_INFO, NumDevicesAttached) == 36);
static_assert(offsetof(VORN_DRV_IOC_INFO, FirmwareVersion) == 40);
static_assert(offsetof(VORN_DRV_IOC_INFO, BiosVersion) == 44);
static_assert(offsetof(VORN_DRV_IOC_INFO, DriverVersion) == 48);
static_assert(offsetof(VORN_DRV_IOC_INFO, Reserved1) == 80);
static_assert(offsetof(VORN_DRV_IOC_INFO, HostScsiId) == 81);
static_assert(offsetof(VORN_DRV_IOC_INFO, Reserved2) == 82);
static_assert(offsetof(VORN_DRV_IOC_INFO, PciLocation) == 84);
static_assert(offsetof(VORN_DRV_IOC_INFO, PciSegment) == 88);

// A user-space buffer address as the driver of this process's ABI reads it.
#if UINTPTR_MAX == 0xFFFFFFFFu
typedef U32 VORN_DRV_ADDRESS;
#else
typedef uint64_t VORN_DRV_ADDRESS;
#endif

// Command: one host-interface message with its reply, data and sense buffers. The message frame
// starts at MessageFrame; the block is allocated as the frame size plus sizeof of this record, so
// four zero bytes follow the frame.
typedef struct _VORN_DRV_COMMAND {
  VORN_DRV_HEADER Header;
  U32 Timeout;  // seconds
  VORN_DRV_ADDRESS ReplyFrameBuffer;
  VORN_DRV_ADDRESS DataInBuffer;
  VORN_DRV_ADDRESS DataOutBuffer;
  VORN_DRV_ADDRESS SenseBuffer;
  U32 MaxReplyBytes;
  U32 DataInSize;
  U32 DataOutSize;
  U32 MaxSenseBytes;
  U32 DataSgeOffset;  // message size / 4
  U32 MessageFrame[1];
} VORN_DRV_COMMAND;

// The two layouts, checked field by field on a model of each ABI.
namespace vorn_drv_layout_check {
template <typename Address>
struct Command {
  VORN_DRV_HEADER Header;
  U32 Timeout;
  Address ReplyFrameBuffer;
  Address DataInBuffer;
  Address DataOutBuffer;
  Address SenseBuffer;
  U32 MaxReplyBytes;
  U32 DataInSize;
  U32 DataOutSize;
  U32 MaxSenseBytes;
  U32 DataSgeOffset;
  U32 MessageFrame[1];
};
using Command32 = Command<U32>;
using Command64 = Command<uint64_t>;
static_assert(offsetof(Command32, Timeout) == 12 && offsetof(Command32, ReplyFrameBuffer) == 16 &&
              offsetof(Command32, DataInBuffer) == 20 && offsetof(Command32, DataOutBuffer) == 24 &&
              offsetof(Command32, SenseBuffer) == 28 && offsetof(Command32, MaxReplyBytes) == 32 &&
              offsetof(Command32, DataInSize) == 36 && offsetof(Command32, DataOutSize) == 40 &&
              offsetof(Command32, MaxSenseBytes) == 44 &&
              offsetof(Command32, DataSgeOffset) == 48 && offsetof(Command32, MessageFrame) == 52 &&
              sizeof(Command32) == 56);
static_assert(offsetof(Command64, Timeout) == 12 && offsetof(Command64, ReplyFrameBuffer) == 16 &&
              offsetof(Command64, DataInBuffer) == 24 && offsetof(Command64, DataOutBuffer) == 32 &&
              offsetof(Command64, SenseBuffer) == 40 && offsetof(Command64, MaxReplyBytes) == 48 &&
              offsetof(Command64, DataInSize) == 52 && offsetof(Command64, DataOutSize) == 56 &&
              offsetof(Command64, MaxSenseBytes) == 60 &&
              offsetof(Command64, DataSgeOffset) == 64 && offsetof(Command64, MessageFrame) == 68 &&
              sizeof(Command64) == 72);
static_assert(VornDriverIoctlCodeRW(VORN_DRV_IOCTL_NR_COMMAND, sizeof(Command32)) == 0xC0384C14ul);
static_assert(VornDriverIoctlCodeRW(VORN_DRV_IOCTL_NR_COMMAND, sizeof(Command64)) == 0xC0484C14ul);
}  // namespace vorn_drv_layout_check

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(VORN_DRV_COMMAND) == sizeof(vorn_drv_layout_check::Command32));
static_assert(offsetof(VORN_DRV_COMMAND, MessageFrame) == 52);
#else
static_assert(sizeof(VORN_DRV_COMMAND) == sizeof(vorn_drv_layout_check::Command64));
static_assert(offsetof(VORN_DRV_COMMAND, MessageFrame) == 68);
static_assert(offsetof(VORN_DRV_COMMAND, DataSgeOffset) == 64);
#endif

// The record the library fills is field for field the model of this process's ABI.
namespace vorn_drv_layout_check {
#if UINTPTR_MAX == 0xFFFFFFFFu
using NativeCommand = Command32;
#else
using NativeCommand = Command64;
#endif
static_assert(offsetof(VORN_DRV_COMMAND, Header) == offsetof(NativeCommand, Header) &&
              offsetof(VORN_DRV_COMMAND, Timeout) == offsetof(NativeCommand, Timeout) &&
              offsetof(VORN_DRV_COMMAND, ReplyFrameBuffer) ==
                  offsetof(NativeCommand, ReplyFrameBuffer) &&
              offsetof(VORN_DRV_COMMAND, DataInBuffer) == offsetof(NativeCommand, DataInBuffer) &&
              offsetof(VORN_DRV_COMMAND, DataOutBuffer) == offsetof(NativeCommand, DataOutBuffer) &&
              offsetof(VORN_DRV_COMMAND, SenseBuffer) == offsetof(NativeCommand, SenseBuffer) &&
              offsetof(VORN_DRV_COMMAND, MaxReplyBytes) == offsetof(NativeCommand, MaxReplyBytes) &&
              offsetof(VORN_DRV_COMMAND, DataInSize) == offsetof(NativeCommand, DataInSize) &&
              offsetof(VORN_DRV_COMMAND, DataOutSize) == offsetof(NativeCommand, DataOutSize) &&
              offsetof(VORN_DRV_COMMAND, MaxSenseBytes) == offsetof(NativeCommand, MaxSenseBytes) &&
              offsetof(VORN_DRV_COMMAND, DataSgeOffset) == offsetof(NativeCommand, DataSgeOffset) &&
              offsetof(VORN_DRV_COMMAND, MessageFrame) == offsetof(NativeCommand, MessageFrame));
}  // namespace vorn_drv_layout_check

// Bus/target to device-handle mapping, either direction.
typedef struct _VORN_DRV_BTDH_MAPPING {
  VORN_DRV_HEADER Header;
  U32 TargetId;   // 12
  U32 Bus;        // 16
  U16 DevHandle;  // 20
  U16 Reserved;   // 22
} VORN_DRV_BTDH_MAPPING;

static_assert(sizeof(VORN_DRV_BTDH_MAPPING) == 24);
static_assert(offsetof(VORN_DRV_BTDH_MAPPING, TargetId) == 12);
static_assert(offsetof(VORN_DRV_BTDH_MAPPING, Bus) == 16);
static_assert(offsetof(VORN_DRV_BTDH_MAPPING, DevHandle) == 20);
static_assert(offsetof(VORN_DRV_BTDH_MAPPING, Reserved) == 22);

// Request codes, computed from the sizes of the blocks above.
#define VORN_DRV_IOCTL_IOC_INFO \
  VornDriverIoctlCodeRW(VORN_DRV_IOCTL_NR_IOC_INFO, sizeof(VORN_DRV_IOC_INFO))
#define VORN_DRV_IOCTL_COMMAND \
  VornDriverIoctlCodeRW(VORN_DRV_IOCTL_NR_COMMAND, sizeof(VORN_DRV_COMMAND))
#define VORN_DRV_IOCTL_HARD_RESET \
  VornDriverIoctlCodeRW(VORN_DRV_IOCTL_NR_HARD_RESET, sizeof(VORN_DRV_HEADER))
#define VORN_DRV_IOCTL_BTDH_MAPPING \
  VornDriverIoctlCodeRW(VORN_DRV_IOCTL_NR_BTDH_MAPPING, sizeof(VORN_DRV_BTDH_MAPPING))

static_assert(VORN_DRV_IOCTL_IOC_INFO == 0xC05C4C11ul);
static_assert(VORN_DRV_IOCTL_HARD_RESET == 0xC00C4C18ul);
static_assert(VORN_DRV_IOCTL_BTDH_MAPPING == 0xC0184C1Ful);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(VORN_DRV_IOCTL_COMMAND == 0xC0384C14ul);
#else
static_assert(VORN_DRV_IOCTL_COMMAND == 0xC0484C14ul);
#endif

struct _VORNLIB2_DRIVER_ADAPTER_INFO;
// Copies the driver's IOC information (PCI identity, location, driver version) into the public
// adapter record; the firmware version is the caller's to take or leave.
void CopyDriverIocInfo(struct _VORNLIB2_DRIVER_ADAPTER_INFO* pDi, const VORN_DRV_IOC_INFO* pInfo);
