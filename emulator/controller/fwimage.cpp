/*
 * Turns the raw bytes of a firmware image into a FirmwareInfo and formats version words as text.
 * ReadFirmwareImage checks the header signatures, copies the fixed fields, then walks the linked
 * extended headers and weighs each NVDATA image against the chip through DeviceFamilyMatch.
 * Nothing is kept between calls.
 */
#include "controller/fwimage.h"

#include <cstdio>
#include <set>

#include "controller/wire.h"

namespace emu::ctl {

namespace {

constexpr uint32_t kSignatures[4] = {0xEA000000, 0x5AFAA55A, 0xA55AFAA5, 0x5AA55AFA};

// Both ends are inclusive. A family with one range repeats it, since a zero-filled second slot
// would match ID 0x0000.
struct FamilyRange {
  uint16_t first, last;
};
// Chips that accept each other's images, each family given as ranges of device IDs.
constexpr FamilyRange kFamilies[][2] = {
    {{0x0064, 0x0065}, {0x0064, 0x0065}},
    {{0x006E, 0x006E}, {0x0080, 0x0087}},
    {{0x0074, 0x0074}, {0x0076, 0x0077}},
};

int FamilyOf(uint16_t id) {
  int index = 0;
  for (const auto& family : kFamilies) {
    for (const auto& r : family)
      if (id >= r.first && id <= r.last) return index;
    ++index;
  }
  return -1;
}

std::string Text(std::span<const uint8_t> b, size_t off, size_t width) {
  std::string s;
  for (size_t i = 0; i < width && off + i < b.size(); ++i) {
    if (b[off + i] == 0) break;
    s.push_back(static_cast<char>(b[off + i]));
  }
  return s;
}

}  // namespace

bool DeviceFamilyMatch(uint16_t imageDeviceId, uint16_t chipDeviceId) {
  if (imageDeviceId == chipDeviceId) return true;
  int a = FamilyOf(imageDeviceId);
  // Two IDs outside the table both give -1, so the sign test keeps unrelated chips from matching.
  return a >= 0 && a == FamilyOf(chipDeviceId);
}

FirmwareInfo ReadFirmwareImage(std::span<const uint8_t> image, uint16_t deviceId,
                               uint8_t revision) {
  FirmwareInfo info;
  if (image.size() < kFwHeaderSize) return info;
  for (int i = 0; i < 4; ++i)
    if (Get32(image, 4 * static_cast<size_t>(i)) != kSignatures[i]) return info;
  info.valid = true;
  info.teskVersion = Get32(image, 16);
  info.fwVersion = Get32(image, 20);
  info.headerNvdataVersion = Get32(image, 24);
  info.vendorId = Get16(image, 32);
  info.productId = Get16(image, 34);
  info.capabilities = Get32(image, 40);

  bool haveFirst = false;
  FirmwareInfo first;
  std::set<uint32_t> seen;
  // Each header holds the offset of the next at byte 12, and 0 ends the chain. An offset seen
  // before also ends it, so a chain that points back to itself cannot loop forever.
  for (uint32_t off = Get32(image, 48); off != 0 && seen.insert(off).second;
       off = Get32(image, static_cast<size_t>(off) + 12)) {
    if (static_cast<size_t>(off) + kExtHeaderSize > image.size()) break;
    if (Get8(image, off) != kExtTypeNvdata) continue;
    size_t dir = static_cast<size_t>(off) + kExtHeaderSize;
    if (Get32(image, dir) != kNvdataDirSignature) continue;
    // The 16-bit value at byte 28 counts 4-byte units: 0x0010 places the record 64 bytes past the
    // directory.
    size_t prod = dir + 4 * static_cast<size_t>(Get16(image, dir + 28));
    FirmwareInfo candidate = info;
    candidate.hasNvdata = true;
    candidate.nvdataVersion = Get32(image, dir + 8);
    bool recordOk = Get32(image, prod) == kNvdataProdIdSignature && prod + 64 <= image.size();
    if (recordOk) {
      candidate.nvdataVendor = Text(image, prod + 4, 8);
      candidate.nvdataProduct = Text(image, prod + 12, 16);
    }
    // An image without a usable record can still become the fallback, but is never picked as a
    // fit.
    if (!haveFirst) {
      first = candidate;
      haveFirst = true;
    }
    if (!recordOk) continue;
    uint16_t pciVendor = Get16(image, prod + 40);
    uint16_t pciDevice = Get16(image, prod + 42);
    uint8_t low = Get8(image, prod + 48), high = Get8(image, prod + 50);
    bool deviceFits = pciVendor == 0xFFFF || DeviceFamilyMatch(pciDevice, deviceId);
    // Low 0xFF fits any revision, and high 0 asks for exactly low. Low 1 with high 3 takes 1 to 3.
    bool revisionFits =
        low == 0xFF || (high != 0 ? (revision >= low && revision <= high) : revision == low);
    if (deviceFits && revisionFits) return candidate;
  }
  return haveFirst ? first : info;
}

std::string FirmwareVersionText(uint32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d.%02d", static_cast<int>(v >> 24),
                static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>(v & 0xFF));
  return buf;
}

std::string NvdataVersionText(uint32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02x.%02x.%02x.%02x", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF,
                v & 0xFF);
  return buf;
}

}  // namespace emu::ctl
