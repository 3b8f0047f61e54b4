/*
 * Reads a firmware image's header and picks, from its chain of extended images, the NVDATA that
 * fits a given chip. Both forms of ReadFirmwareImage end in the one that takes a reader, which
 * ImageBytes calls for one window at a time, so a stored image can be examined without loading it
 * whole. Offsets taken from the image are not trusted to lie inside it: reads past the end give 0,
 * which then fails the signature checks or ends the chain. The last two functions format version
 * words as text.
 */
#include "controller/fwimage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "controller/wire.h"

namespace emu::ctl {

namespace {

constexpr uint32_t kSignatures[4] = {0xEA000000, 0x5AFAA55A, 0xA55AFAA5, 0x5AA55AFA};

// Both ends belong to the range. A family with a single range lists it twice, since an omitted
// second one would be {0, 0} and take in device ID 0.
struct FamilyRange {
  uint16_t first, last;
};
// Chips that accept each other's images, each family given as ranges of device IDs.
constexpr FamilyRange kFamilies[][2] = {
    {{0x0064, 0x0065}, {0x0064, 0x0065}},
    {{0x006E, 0x006E}, {0x0080, 0x0087}},
    {{0x0074, 0x0074}, {0x0076, 0x0077}},
};

// Index of the family in kFamilies, or -1: 0x0082 gives 1, 0x0050 gives -1.
int FamilyOf(uint16_t id) {
  int index = 0;
  for (const auto& family : kFamilies) {
    for (const auto& r : family)
      if (id >= r.first && id <= r.last) return index;
    ++index;
  }
  return -1;
}

// The bytes of an image through its reader, a window of them at a time; a byte past the end
// (or one that cannot be read) is 0, as Get8 gives.
class ImageBytes {
 public:
  ImageBytes(const ImageReader& read, size_t size) : read_(read), size_(size) {}
  size_t size() const { return size_; }
  uint8_t get8(size_t off) {
    if (off >= size_) return 0;
    if (off < start_ || off - start_ >= length_) {
      // Windows start at multiples of kWindow: offset 5000 loads from 4096 on. The check against
      // size_ above keeps size_ - start_ from wrapping.
      start_ = off - off % kWindow;
      length_ = read_(start_, std::span<uint8_t>(window_, std::min(kWindow, size_ - start_)));
      if (off - start_ >= length_) return 0;
    }
    return window_[off - start_];
  }
  // Built from single bytes, low byte first, so a value may straddle two windows or the image's
  // end.
  uint16_t get16(size_t off) { return static_cast<uint16_t>(get8(off) | (get8(off + 1) << 8)); }
  uint32_t get32(size_t off) {
    return static_cast<uint32_t>(get16(off)) | (static_cast<uint32_t>(get16(off + 2)) << 16);
  }
  std::string text(size_t off, size_t width) {
    std::string s;
    for (size_t i = 0; i < width && off + i < size_; ++i) {
      const uint8_t c = get8(off + i);
      if (c == 0) break;
      s.push_back(static_cast<char>(c));
    }
    return s;
  }

 private:
  static constexpr size_t kWindow = 4096;
  // Held by reference, so the reader must outlive this object.
  const ImageReader& read_;
  size_t size_;
  size_t start_ = 0;
  size_t length_ = 0;
  uint8_t window_[kWindow];
};

}  // namespace

bool DeviceFamilyMatch(uint16_t imageDeviceId, uint16_t chipDeviceId) {
  if (imageDeviceId == chipDeviceId) return true;
  int a = FamilyOf(imageDeviceId);
  // Two IDs outside every family both give -1 and must not match.
  return a >= 0 && a == FamilyOf(chipDeviceId);
}

FirmwareInfo ReadFirmwareImage(std::span<const uint8_t> image, uint16_t deviceId,
                               uint8_t revision) {
  return ReadFirmwareImage(
      [image](size_t offset, std::span<uint8_t> out) {
        if (offset >= image.size()) return size_t{0};
        const size_t n = std::min(out.size(), image.size() - offset);
        std::memcpy(out.data(), image.data() + offset, n);
        return n;
      },
      image.size(), deviceId, revision);
}

FirmwareInfo ReadFirmwareImage(const ImageReader& read, size_t size, uint16_t deviceId,
                               uint8_t revision) {
  ImageBytes image(read, size);
  FirmwareInfo info;
  if (image.size() < kFwHeaderSize) return info;
  for (int i = 0; i < 4; ++i)
    if (image.get32(4 * static_cast<size_t>(i)) != kSignatures[i]) return info;
  info.valid = true;
  info.teskVersion = image.get32(16);
  info.fwVersion = image.get32(20);
  info.headerNvdataVersion = image.get32(24);
  info.vendorId = image.get16(32);
  info.productId = image.get16(34);
  info.capabilities = image.get32(40);

  bool haveFirst = false;
  FirmwareInfo first;
  std::set<uint32_t> seen;
  // The word at 12 of each extended header leads to the next one, and 0 ends the chain. An offset
  // seen before also ends it, or a chain that loops would never finish.
  for (uint32_t off = image.get32(48); off != 0 && seen.insert(off).second;
       off = image.get32(static_cast<size_t>(off) + 12)) {
    if (static_cast<size_t>(off) + kExtHeaderSize > image.size()) break;
    if (image.get8(off) != kExtTypeNvdata) continue;
    size_t dir = static_cast<size_t>(off) + kExtHeaderSize;
    if (image.get32(dir) != kNvdataDirSignature) continue;
    // The directory counts in 32-bit words: 0x20 puts the product record 128 bytes after dir.
    size_t prod = dir + 4 * static_cast<size_t>(image.get16(dir + 28));
    FirmwareInfo candidate = info;
    candidate.hasNvdata = true;
    candidate.nvdataVersion = image.get32(dir + 8);
    bool recordOk = image.get32(prod) == kNvdataProdIdSignature && prod + 64 <= image.size();
    if (recordOk) {
      candidate.nvdataVendor = image.text(prod + 4, 8);
      candidate.nvdataProduct = image.text(prod + 12, 16);
    }
    // The first NVDATA is the fallback when none fits the chip, even if its product record is
    // unusable.
    if (!haveFirst) {
      first = candidate;
      haveFirst = true;
    }
    if (!recordOk) continue;
    uint16_t pciVendor = image.get16(prod + 40);
    uint16_t pciDevice = image.get16(prod + 42);
    uint8_t low = image.get8(prod + 48), high = image.get8(prod + 50);
    bool deviceFits = pciVendor == 0xFFFF || DeviceFamilyMatch(pciDevice, deviceId);
    // Low 0xFF fits every revision, and high 0 means low alone: low 2, high 0 fits only 2, while
    // low 1, high 3 fits 1 to 3.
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
