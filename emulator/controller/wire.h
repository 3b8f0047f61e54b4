// Little-endian access to message frames and page bytes, and the host-interface numbers the
// controller model answers with. Every access is bounds-checked: a read past the end gives 0,
// a write past the end is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace emu::ctl {

inline uint8_t Get8(std::span<const uint8_t> b, size_t off) {
  return off < b.size() ? b[off] : 0;
}
inline uint16_t Get16(std::span<const uint8_t> b, size_t off) {
  return static_cast<uint16_t>(Get8(b, off) | (Get8(b, off + 1) << 8));
}
inline uint32_t Get32(std::span<const uint8_t> b, size_t off) {
  return static_cast<uint32_t>(Get16(b, off)) | (static_cast<uint32_t>(Get16(b, off + 2)) << 16);
}
inline uint16_t GetBe16(std::span<const uint8_t> b, size_t off) {
  return static_cast<uint16_t>((Get8(b, off) << 8) | Get8(b, off + 1));
}

inline void Put8(std::span<uint8_t> b, size_t off, uint8_t v) {
  if (off < b.size()) b[off] = v;
}
inline void Put16(std::span<uint8_t> b, size_t off, uint16_t v) {
  Put8(b, off, static_cast<uint8_t>(v));
  Put8(b, off + 1, static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::span<uint8_t> b, size_t off, uint32_t v) {
  Put16(b, off, static_cast<uint16_t>(v));
  Put16(b, off + 2, static_cast<uint16_t>(v >> 16));
}
inline void Put64(std::span<uint8_t> b, size_t off, uint64_t v) {
  Put32(b, off, static_cast<uint32_t>(v));
  Put32(b, off + 4, static_cast<uint32_t>(v >> 32));
}
inline void PutBe16(std::span<uint8_t> b, size_t off, uint16_t v) {
  Put8(b, off, static_cast<uint8_t>(v >> 8));
  Put8(b, off + 1, static_cast<uint8_t>(v));
}
inline void PutBe32(std::span<uint8_t> b, size_t off, uint32_t v) {
  PutBe16(b, off, static_cast<uint16_t>(v >> 16));
  PutBe16(b, off + 2, static_cast<uint16_t>(v));
}
inline void PutBe64(std::span<uint8_t> b, size_t off, uint64_t v) {
  PutBe32(b, off, static_cast<uint32_t>(v >> 32));
  PutBe32(b, off + 4, static_cast<uint32_t>(v));
}
// Copies text into a fixed-width field, zero-filled; text that fills the field has no zero.
inline void PutText(std::span<uint8_t> b, size_t off, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i)
    Put8(b, off + i, i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// Host-interface function codes.
inline constexpr uint8_t kFnScsiIo = 0x00;
inline constexpr uint8_t kFnIocFacts = 0x03;
inline constexpr uint8_t kFnConfig = 0x04;
inline constexpr uint8_t kFnPortFacts = 0x05;
inline constexpr uint8_t kFnFwDownload = 0x09;
inline constexpr uint8_t kFnFwUpload = 0x12;
inline constexpr uint8_t kFnRaidScsiIo = 0x16;
inline constexpr uint8_t kFnToolbox = 0x17;

// IOC status words.
inline constexpr uint16_t kStatusSuccess = 0x0000;
inline constexpr uint16_t kStatusInvalidFunction = 0x0001;
inline constexpr uint16_t kStatusInvalidField = 0x0007;
inline constexpr uint16_t kStatusConfigInvalidAction = 0x0020;
inline constexpr uint16_t kStatusConfigInvalidType = 0x0021;
inline constexpr uint16_t kStatusConfigInvalidPage = 0x0022;
inline constexpr uint16_t kStatusConfigInvalidData = 0x0023;
inline constexpr uint16_t kStatusScsiDeviceNotThere = 0x0043;
inline constexpr uint16_t kStatusScsiDataUnderrun = 0x0045;
inline constexpr uint16_t kStatusLogInfoAvailable = 0x8000;

// Generic reply frame: MsgLength (32-bit words) at 2, Function at 3, IOCStatus at 14, IOCLogInfo
// at 16 (valid when bit 15 of the status is set).
inline constexpr size_t kReplyStatusOffset = 14;
inline constexpr size_t kReplyLogInfoOffset = 16;

inline std::vector<uint8_t> NewReply(size_t size, uint8_t function) {
  std::vector<uint8_t> r(size, 0);
  Put8(r, 2, static_cast<uint8_t>(size / 4));
  Put8(r, 3, function);
  return r;
}

}  // namespace emu::ctl
