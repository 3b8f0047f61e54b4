// File layouts of the images, and bounds-checked little-endian access to byte buffers.
//
// The structs below are never overlaid on a buffer: they only name the offsets, and the
// static_asserts pin every field to its place in the file. Bytes move with Get/Put helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::image::layout {

// Fixes where each field of the firmware, extended image, NVDATA, PCI ROM and flash table records
// sits, and moves bytes between such records and plain buffers. The structs supply offsets through
// offsetof, and the helpers in the bytes namespace take those offsets. Readers go through Inside
// and give zero or shorter text when a field runs past the end, while writers enlarge the vector
// instead. Get and Put use the same little-endian order, so a written value reads back unchanged
// on any host.
struct FwHeader {
  uint32_t Signature;
  uint32_t Signature0;
  uint32_t Signature1;
  uint32_t Signature2;
  uint32_t TESKVersion;
  uint32_t FWVersion;
  uint32_t NVDATAVersion;
  uint32_t PackageVersion;
  uint16_t VendorID;
  uint16_t ProductID;
  uint16_t ProtocolFlags;
  // The reserved names in this struct carry their hex offset: Reserved26 is at 38, Reserved38 at
  // 56 and ReservedD0 at 208.
  uint16_t Reserved26;
  uint32_t IOCCapabilities;
  uint32_t ImageSize;
  uint32_t NextImageHeaderOffset;
  uint32_t Checksum;
  // Eleven words, 44 bytes, fill the gap from 56 up to the first What word at 100.
  uint32_t Reserved38[11];
  // Each What word sits directly before its 32-byte text: 100 and 104, 136 and 140, 172 and 176.
  // Moving one without the other breaks the pair.
  uint32_t FirmwareVersionNameWhat;
  uint8_t FirmwareVersionName[32];
  uint32_t VendorNameWhat;
  uint8_t VendorName[32];
  uint32_t PackageNameWhat;
  uint8_t PackageName[32];
  // Twelve words bring the header from 208 to its full 256 bytes.
  uint32_t ReservedD0[12];
};
// The size check catches what offset checks miss, such as a field added at the end or padding
// after the last one.
static_assert(sizeof(FwHeader) == 256);
static_assert(offsetof(FwHeader, Signature0) == 4 && offsetof(FwHeader, Signature1) == 8 &&
              offsetof(FwHeader, Signature2) == 12);
static_assert(offsetof(FwHeader, TESKVersion) == 16 && offsetof(FwHeader, FWVersion) == 20 &&
              offsetof(FwHeader, NVDATAVersion) == 24 && offsetof(FwHeader, PackageVersion) == 28);
static_assert(offsetof(FwHeader, VendorID) == 32 && offsetof(FwHeader, ProductID) == 34 &&
              offsetof(FwHeader, ProtocolFlags) == 36 && offsetof(FwHeader, Reserved26) == 38);
static_assert(offsetof(FwHeader, IOCCapabilities) == 40 && offsetof(FwHeader, ImageSize) == 44 &&
              offsetof(FwHeader, NextImageHeaderOffset) == 48 &&
              offsetof(FwHeader, Checksum) == 52);
static_assert(offsetof(FwHeader, Reserved38) == 56 &&
              offsetof(FwHeader, FirmwareVersionNameWhat) == 100 &&
              offsetof(FwHeader, FirmwareVersionName) == 104 &&
              offsetof(FwHeader, VendorNameWhat) == 136 && offsetof(FwHeader, VendorName) == 140 &&
              offsetof(FwHeader, PackageNameWhat) == 172 &&
              offsetof(FwHeader, PackageName) == 176 && offsetof(FwHeader, ReservedD0) == 208);

// A 64-byte record. Its NextImageHeaderOffset is at 12, while the field of the same name in
// FwHeader is at 48, so take the offset from the right struct.
struct ExtHeader {
  uint8_t ImageType;
  uint8_t Reserved1;
  uint16_t Reserved2;
  uint32_t Checksum;
  uint32_t ImageSize;
  uint32_t NextImageHeaderOffset;
  uint32_t PackageVersion;
  // Three words, from 20 to 32, put IdentifyString at the start of the second half.
  uint32_t Reserved3[3];
  uint8_t IdentifyString[32];
};
static_assert(sizeof(ExtHeader) == 64);
static_assert(offsetof(ExtHeader, Reserved1) == 1 && offsetof(ExtHeader, Reserved2) == 2 &&
              offsetof(ExtHeader, Checksum) == 4 && offsetof(ExtHeader, ImageSize) == 8 &&
              offsetof(ExtHeader, NextImageHeaderOffset) == 12 &&
              offsetof(ExtHeader, PackageVersion) == 16 && offsetof(ExtHeader, Reserved3) == 20 &&
              offsetof(ExtHeader, IdentifyString) == 32);

struct SupportedDevicesData {
  uint8_t ImageRevision;
  uint8_t Reserved1;
  // A single byte, so a table can state at most 255 devices.
  uint8_t NumberOfDevices;
  uint8_t Reserved2;
  uint32_t Reserved3;
};
static_assert(sizeof(SupportedDevicesData) == 8);
static_assert(offsetof(SupportedDevicesData, NumberOfDevices) == 2 &&
              offsetof(SupportedDevicesData, Reserved3) == 4);

// Sixteen bytes without hidden padding: four 16-bit fields, two revision bytes, then Reserved2,
// which keeps Reserved3 aligned at 12.
struct SupportedDeviceRow {
  uint16_t DeviceID;
  uint16_t VendorID;
  uint16_t DeviceIDMask;
  uint16_t Reserved1;
  uint8_t LowPCIRev;
  uint8_t HighPCIRev;
  uint16_t Reserved2;
  uint32_t Reserved3;
};
static_assert(sizeof(SupportedDeviceRow) == 16);
static_assert(offsetof(SupportedDeviceRow, VendorID) == 2 &&
              offsetof(SupportedDeviceRow, DeviceIDMask) == 4 &&
              offsetof(SupportedDeviceRow, LowPCIRev) == 8 &&
              offsetof(SupportedDeviceRow, HighPCIRev) == 9 &&
              offsetof(SupportedDeviceRow, Reserved2) == 10 &&
              offsetof(SupportedDeviceRow, Reserved3) == 12);

// Thirty-six bytes in all. The four one-byte sizes at 12 to 15 make up one word, so the counts
// after them stay aligned at 16.
struct NvdataDirHeader {
  uint32_t Signature;
  uint8_t State;
  uint8_t Reserved1;
  uint16_t TotalBytes;
  uint32_t NvdataVersion;
  uint8_t CdhSize;
  uint8_t CdeSize;
  uint8_t PphSize;
  uint8_t ProdIdSize;
  uint32_t NbrDirEntries;
  uint32_t NbrPersistDirEntries;
  uint32_t Reserved3;
  // Two 16-bit offsets share the word at 28; reading either one with Get32 would mix in the other.
  uint16_t ProductIdOffset;
  uint16_t DirEntryOffset;
  uint32_t VendorNvdataVersion;
};
static_assert(sizeof(NvdataDirHeader) == 36);
static_assert(offsetof(NvdataDirHeader, State) == 4 && offsetof(NvdataDirHeader, TotalBytes) == 6 &&
              offsetof(NvdataDirHeader, NvdataVersion) == 8 &&
              offsetof(NvdataDirHeader, CdhSize) == 12 &&
              offsetof(NvdataDirHeader, CdeSize) == 13 &&
              offsetof(NvdataDirHeader, PphSize) == 14 &&
              offsetof(NvdataDirHeader, ProdIdSize) == 15 &&
              offsetof(NvdataDirHeader, NbrDirEntries) == 16 &&
              offsetof(NvdataDirHeader, NbrPersistDirEntries) == 20 &&
              offsetof(NvdataDirHeader, Reserved3) == 24 &&
              offsetof(NvdataDirHeader, ProductIdOffset) == 28 &&
              offsetof(NvdataDirHeader, DirEntryOffset) == 30 &&
              offsetof(NvdataDirHeader, VendorNvdataVersion) == 32);

// The text fields have fixed lengths, 8, 16 and 4 bytes, which place them at 4, 12 and 28 and end
// at 32.
struct NvdataProdId {
  uint32_t Signature;
  uint8_t VendorId[8];
  uint8_t ProductId[16];
  uint8_t ProductRevision[4];
  uint32_t Reserved1;
  uint32_t Reserved2;
  uint16_t PCIVendorID;
  uint16_t PCIDeviceID;
  uint16_t PCISubsystemVendorID;
  uint16_t PCISubsystemID;
  // The two ends of the revision range are not neighbours: the first is at 48, the maximum at 50,
  // and SubOEMID lies between them.
  uint8_t PCIRevisionID;
  uint8_t SubOEMID;
  uint8_t MaxPCIRevisionID;
  uint8_t Reserved5;
  uint32_t Reserved6[3];
};
static_assert(sizeof(NvdataProdId) == 64);
static_assert(
    offsetof(NvdataProdId, VendorId) == 4 && offsetof(NvdataProdId, ProductId) == 12 &&
    offsetof(NvdataProdId, ProductRevision) == 28 && offsetof(NvdataProdId, Reserved1) == 32 &&
    offsetof(NvdataProdId, PCIVendorID) == 40 && offsetof(NvdataProdId, PCIDeviceID) == 42 &&
    offsetof(NvdataProdId, PCISubsystemVendorID) == 44 &&
    offsetof(NvdataProdId, PCISubsystemID) == 46 && offsetof(NvdataProdId, PCIRevisionID) == 48 &&
    offsetof(NvdataProdId, SubOEMID) == 49 && offsetof(NvdataProdId, MaxPCIRevisionID) == 50 &&
    offsetof(NvdataProdId, Reserved5) == 51 && offsetof(NvdataProdId, Reserved6) == 52);

// Holds nothing wider than 16 bits, so its size stays 26. A 32-bit member would raise the
// alignment to 4 and round the size up to 28.
struct PciRomHeader {
  uint16_t Signature;
  uint8_t Reserved[22];
  // Offset of the PCI data structure, counted from the start of this ROM image and not from the
  // start of the file.
  uint16_t PciStructOffset;
};
static_assert(sizeof(PciRomHeader) == 26);
static_assert(offsetof(PciRomHeader, Reserved) == 2 &&
              offsetof(PciRomHeader, PciStructOffset) == 24);

struct PciDataStruct {
  uint32_t Signature;
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t Reserved0;
  uint16_t Length;
  uint8_t Revision;
  // A byte array because the class code is three bytes at the odd offset 13; it ends exactly where
  // ImageLength begins at 16.
  uint8_t ClassCode[3];
  // Counted in 512-byte units, as in the PCI ROM format: 3 means 1536 bytes.
  uint16_t ImageLength;
  uint16_t CodeRevision;
  uint8_t CodeType;
  uint8_t Indicator;
  uint16_t Reserved1;
};
static_assert(sizeof(PciDataStruct) == 24);
static_assert(offsetof(PciDataStruct, VendorId) == 4 && offsetof(PciDataStruct, DeviceId) == 6 &&
              offsetof(PciDataStruct, Reserved0) == 8 && offsetof(PciDataStruct, Length) == 10 &&
              offsetof(PciDataStruct, Revision) == 12 && offsetof(PciDataStruct, ClassCode) == 13 &&
              offsetof(PciDataStruct, ImageLength) == 16 &&
              offsetof(PciDataStruct, CodeRevision) == 18 &&
              offsetof(PciDataStruct, CodeType) == 20 && offsetof(PciDataStruct, Indicator) == 21 &&
              offsetof(PciDataStruct, Reserved1) == 22);

// Embeds both PCI records, so the offset of an inner field is the sum of two: CodeType is at 28 +
// 20 = 48.
struct AppImageHeader {
  PciRomHeader PciRom;
  // Fills bytes 26 and 27, which puts the next struct at 28, a multiple of 4, with no padding from
  // the compiler.
  uint16_t X86PnpHeaderOffset;
  PciDataStruct PciRomDataStructure;
  uint8_t ImageType;
  uint8_t Reserved;
  uint8_t HeaderLength;
  uint8_t HeaderRevision;
  uint32_t FileCode;
  uint8_t Reserved1[20];
  uint32_t Checksum;
  uint16_t VendorId;
  uint16_t ProductId;
  uint32_t AppVersion;
  uint32_t Reserved2;
  uint32_t ImageSize;
  // Three reserved bytes and the one-byte algorithm form the word at 100, leaving the next size at
  // 104.
  uint8_t Reserved3[3];
  uint8_t CompressionAlgorithm;
  uint32_t UncompressedImageSize;
  uint32_t UncompressedImageChecksum;
  uint32_t Reserved4;
  uint32_t VersionNameWhat;
  uint8_t VersionName[32];
  uint32_t VendorNameWhat;
  uint8_t VendorName[32];
  uint32_t Reserved5;
};
static_assert(sizeof(AppImageHeader) == 192);
static_assert(
    offsetof(AppImageHeader, X86PnpHeaderOffset) == 26 &&
    offsetof(AppImageHeader, PciRomDataStructure) == 28 &&
    offsetof(AppImageHeader, ImageType) == 52 && offsetof(AppImageHeader, HeaderLength) == 54 &&
    offsetof(AppImageHeader, HeaderRevision) == 55 && offsetof(AppImageHeader, FileCode) == 56 &&
    offsetof(AppImageHeader, Reserved1) == 60 && offsetof(AppImageHeader, Checksum) == 80 &&
    offsetof(AppImageHeader, VendorId) == 84 && offsetof(AppImageHeader, ProductId) == 86 &&
    offsetof(AppImageHeader, AppVersion) == 88 && offsetof(AppImageHeader, Reserved2) == 92 &&
    offsetof(AppImageHeader, ImageSize) == 96 && offsetof(AppImageHeader, Reserved3) == 100 &&
    offsetof(AppImageHeader, CompressionAlgorithm) == 103 &&
    offsetof(AppImageHeader, UncompressedImageSize) == 104 &&
    offsetof(AppImageHeader, UncompressedImageChecksum) == 108 &&
    offsetof(AppImageHeader, Reserved4) == 112 &&
    offsetof(AppImageHeader, VersionNameWhat) == 116 &&
    offsetof(AppImageHeader, VersionName) == 120 &&
    offsetof(AppImageHeader, VendorNameWhat) == 152 &&
    offsetof(AppImageHeader, VendorName) == 156 && offsetof(AppImageHeader, Reserved5) == 188);

// The tool's own complete-flash region table.
struct FlashTableHeader {
  uint32_t Signature;
  uint32_t LayoutVersion;
  // Number of regions; the table header and an entry are both 16 bytes, as asserted below.
  uint32_t RegionCount;
  uint32_t TotalSize;
};
// Offset and Size together describe one region. They come from the file, so check them with Inside
// before slicing a buffer.
struct FlashTableEntry {
  uint32_t Type;
  uint32_t Offset;
  uint32_t Size;
  uint32_t Reserved;
};
static_assert(sizeof(FlashTableHeader) == 16 && sizeof(FlashTableEntry) == 16);
static_assert(offsetof(FlashTableHeader, RegionCount) == 8 &&
              offsetof(FlashTableHeader, TotalSize) == 12);
static_assert(offsetof(FlashTableEntry, Offset) == 4 && offsetof(FlashTableEntry, Size) == 8);

// Stored low byte first, 0x40 0x28 0x23 0x29, which Put32 writes and Get32 reads back as this
// value.
inline constexpr uint32_t kWhatMarker = 0x29232840;  // the bytes "@(#)"
inline constexpr size_t kRomUnit = 512;
inline constexpr size_t kFlashAlign = 4096;

}  // namespace tamsel::image::layout

namespace tamsel::image::bytes {

// True when [off, off + len) lies inside a buffer of `size` bytes (no overflow).
constexpr bool Inside(size_t size, size_t off, size_t len) {
  // Subtracts instead of adding, since off + len could wrap around. With size 100, off 96 and len
  // 4 pass, while off 98 and len 4 fail because 4 > 2. The first test keeps size - off from going
  // below zero. An empty range at the very end passes.
  return off <= size && len <= size - off;
}

inline uint8_t Get8(std::span<const uint8_t> b, size_t off) {
  // Zero stands for both a stored zero and a position outside the buffer; a caller that must tell
  // them apart calls Inside first.
  return Inside(b.size(), off, 1) ? b[off] : 0;
}
inline uint16_t Get16(std::span<const uint8_t> b, size_t off) {
  // A field that is only partly inside gives 0, not the bytes that happen to be there.
  if (!Inside(b.size(), off, 2)) return 0;
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
inline uint32_t Get32(std::span<const uint8_t> b, size_t off) {
  if (!Inside(b.size(), off, 4)) return 0;
  // The casts come before the shifts because a byte promotes to signed int, and shifting 0x80 or
  // more by 24 would reach the sign bit.
  return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
         (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

// Writers grow the buffer when needed, so a builder can write fields in any order.
inline void Put8(std::vector<uint8_t>& b, size_t off, uint8_t v) {
  // Bytes between the old end and off become zero. The resize can move the storage, so spans and
  // pointers into b taken earlier may no longer hold.
  if (b.size() < off + 1) b.resize(off + 1);
  b[off] = v;
}
inline void Put16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
  if (b.size() < off + 2) b.resize(off + 2);
  // The cast keeps the low byte, so 0xAA55 is stored as 55 AA, the order Get16 expects.
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  if (b.size() < off + 4) b.resize(off + 4);
  // Shifts by 0, 8, 16 and 24, so 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i)
    b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Writes text into a fixed field of `len` bytes, cut to fit, zero-filled.
inline void PutText(std::vector<uint8_t>& b, size_t off, size_t len, std::string_view text) {
  // The text must not point into b, since growing the vector can free the storage it refers to.
  if (b.size() < off + len) b.resize(off + len);
  // Clears the whole field first, so a shorter text leaves no tail of an older one behind it.
  std::memset(b.data() + off, 0, len);
  // A text of len bytes or more fills the field with no terminating zero; GetText copes with that
  // by stopping at len.
  std::memcpy(b.data() + off, text.data(), text.size() < len ? text.size() : len);
}
// Reads a fixed text field up to its first zero byte, only the part inside the buffer.
inline std::string GetText(std::span<const uint8_t> b, size_t off, size_t len) {
  std::string s;
  // Inside is tested before the byte is read, so a field cut off by the end of the buffer gives
  // the part that exists, and one wholly outside gives an empty string.
  for (size_t i = 0; i < len && Inside(b.size(), off + i, 1); ++i) {
    if (b[off + i] == 0) break;
    // Bytes are copied as they are, printable or not, so escape the result before showing it.
    s.push_back(static_cast<char>(b[off + i]));
  }
  return s;
}

}  // namespace tamsel::image::bytes
