// The adapter driver's ioctl interface on its control nodes, as the driver defines it: request
// codes and argument blocks, in the 64-bit (native) and 32-bit layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace emu::abi {

// Linux ioctl number encoding: direction (2 bits) | size (14 bits) | type (8) | number (8).
constexpr uint32_t kDirRead = 2;
constexpr uint32_t kDirWrite = 1;
constexpr uint32_t kType = 'L';

constexpr uint32_t ReadWrite(uint32_t number, uint32_t size) {
  return ((kDirRead | kDirWrite) << 30) | (size << 16) | (kType << 8) | number;
}
constexpr uint32_t CodeType(unsigned long code) {
  return static_cast<uint32_t>((code >> 8) & 0xFF);
}
constexpr uint32_t CodeNumber(unsigned long code) {
  return static_cast<uint32_t>(code & 0xFF);
}

constexpr uint32_t kNumberIocInfo = 17;
constexpr uint32_t kNumberCommand = 20;
constexpr uint32_t kNumberHardReset = 24;
constexpr uint32_t kNumberBusTarget = 31;

// Every argument block starts with this header.
struct Header {
  uint32_t iocNumber;
  uint32_t portNumber;
  uint32_t maxDataSize;
};
static_assert(sizeof(Header) == 12);

struct IocInfo {
  Header hdr;
  uint32_t adapterType;
  uint32_t portNumber;
  uint32_t pciId;
  uint32_t hwRev;
  uint32_t subSystemDevice;
  uint32_t subSystemVendor;
  uint32_t numDevices;
  uint32_t firmwareVersion;
  uint32_t biosVersion;
  char driverVersion[32];
  uint8_t busChangeEvent;  // reserved
  uint8_t hostId;
  uint16_t reserved;
  uint32_t pciLocation;  // device bits 0-4, function bits 5-7, bus bits 8-31
  uint32_t segment;
};
static_assert(sizeof(IocInfo) == 92);
static_assert(offsetof(IocInfo, adapterType) == 12);
static_assert(offsetof(IocInfo, pciId) == 20);
static_assert(offsetof(IocInfo, hwRev) == 24);
static_assert(offsetof(IocInfo, subSystemDevice) == 28);
static_assert(offsetof(IocInfo, subSystemVendor) == 32);
static_assert(offsetof(IocInfo, numDevices) == 36);
static_assert(offsetof(IocInfo, firmwareVersion) == 40);
static_assert(offsetof(IocInfo, biosVersion) == 44);
static_assert(offsetof(IocInfo, driverVersion) == 48);
static_assert(offsetof(IocInfo, hostId) == 81);
static_assert(offsetof(IocInfo, pciLocation) == 84);
static_assert(offsetof(IocInfo, segment) == 88);

struct HardReset {
  Header hdr;
};
static_assert(sizeof(HardReset) == 12);

struct BusTarget {
  Header hdr;
  uint32_t targetId;
  uint32_t bus;
  uint16_t devHandle;
  uint16_t reserved;
};
static_assert(sizeof(BusTarget) == 24);
static_assert(offsetof(BusTarget, targetId) == 12);
static_assert(offsetof(BusTarget, bus) == 16);
static_assert(offsetof(BusTarget, devHandle) == 20);

// The command block of a 64-bit process: addresses are 64 bits wide. The message frame starts
// at `frame`; the caller allocates the message size plus sizeof(Command64).
struct Command64 {
  Header hdr;
  uint32_t timeout;
  uint64_t replyFrameBufPtr;
  uint64_t dataInBufPtr;
  uint64_t dataOutBufPtr;
  uint64_t senseDataPtr;
  uint32_t maxReplyBytes;
  uint32_t dataInSize;
  uint32_t dataOutSize;
  uint32_t maxSenseBytes;
  uint32_t dataSgeOffset;
  uint32_t frame[1];
};
static_assert(sizeof(Command64) == 72);
static_assert(offsetof(Command64, timeout) == 12);
static_assert(offsetof(Command64, replyFrameBufPtr) == 16);
static_assert(offsetof(Command64, dataInBufPtr) == 24);
static_assert(offsetof(Command64, dataOutBufPtr) == 32);
static_assert(offsetof(Command64, senseDataPtr) == 40);
static_assert(offsetof(Command64, maxReplyBytes) == 48);
static_assert(offsetof(Command64, dataInSize) == 52);
static_assert(offsetof(Command64, dataOutSize) == 56);
static_assert(offsetof(Command64, maxSenseBytes) == 60);
static_assert(offsetof(Command64, dataSgeOffset) == 64);
static_assert(offsetof(Command64, frame) == 68);

// The same block in a 32-bit process.
struct Command32 {
  Header hdr;
  uint32_t timeout;
  uint32_t replyFrameBufPtr;
  uint32_t dataInBufPtr;
  uint32_t dataOutBufPtr;
  uint32_t senseDataPtr;
  uint32_t maxReplyBytes;
  uint32_t dataInSize;
  uint32_t dataOutSize;
  uint32_t maxSenseBytes;
  uint32_t dataSgeOffset;
  uint32_t frame[1];
};
static_assert(sizeof(Command32) == 56);
static_assert(offsetof(Command32, replyFrameBufPtr) == 16);
static_assert(offsetof(Command32, senseDataPtr) == 28);
static_assert(offsetof(Command32, maxReplyBytes) == 32);
static_assert(offsetof(Command32, dataSgeOffset) == 48);
static_assert(offsetof(Command32, frame) == 52);

constexpr uint32_t kCodeIocInfo = ReadWrite(kNumberIocInfo, sizeof(IocInfo));
constexpr uint32_t kCodeHardReset = ReadWrite(kNumberHardReset, sizeof(HardReset));
constexpr uint32_t kCodeBusTarget = ReadWrite(kNumberBusTarget, sizeof(BusTarget));
constexpr uint32_t kCodeCommand64 = ReadWrite(kNumberCommand, sizeof(Command64));
constexpr uint32_t kCodeCommand32 = ReadWrite(kNumberCommand, sizeof(Command32));
static_assert(kCodeIocInfo == 0xC05C4C11);
static_assert(kCodeHardReset == 0xC00C4C18);
static_assert(kCodeBusTarget == 0xC0184C1F);
static_assert(kCodeCommand64 == 0xC0484C14);
static_assert(kCodeCommand32 == 0xC0384C14);

// The layout a process of this build speaks.
using CommandNative = std::conditional_t<sizeof(void*) == 8, Command64, Command32>;
constexpr uint32_t kCodeCommand = ReadWrite(kNumberCommand, sizeof(CommandNative));

// Limits the driver enforces on a command.
constexpr uint32_t kMaxMessageBytes = 256;
constexpr uint32_t kMaxTransferBytes = 16u * 1024 * 1024;

}  // namespace emu::abi
