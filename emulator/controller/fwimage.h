// What the controller reads from a firmware image: the header fields it reports in its facts and
// the NVDATA image that fits the chip. Reads only inside the given bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace emu::ctl {

inline constexpr size_t kFwHeaderSize = 256;
inline constexpr size_t kExtHeaderSize = 64;
inline constexpr uint8_t kExtTypeNvdata = 0x03;
inline constexpr uint32_t kNvdataDirSignature = 0x4E69636B;
inline constexpr uint32_t kNvdataProdIdSignature = 0x4672617A;
inline constexpr uint32_t kCapabilityIntegratedRaid = 0x00001000;
inline constexpr uint16_t kProductKindMask = 0x0F00;
inline constexpr uint16_t kProductKindIr = 0x0700;

struct FirmwareInfo {
  bool valid = false;  // all four header signatures hold
  uint32_t teskVersion = 0;
  uint32_t fwVersion = 0;
  uint32_t headerNvdataVersion = 0;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint32_t capabilities = 0;
  bool hasNvdata = false;  // an NVDATA image with a valid directory signature was found
  uint32_t nvdataVersion = 0;
  std::string nvdataVendor;  // product-ID record texts of that image
  std::string nvdataProduct;
  bool isIr() const { return (productId & kProductKindMask) == kProductKindIr; }
};

// Reads an image; the NVDATA image chosen is the first whose product-ID record fits the chip
// (device family and revision), else the first one.
FirmwareInfo ReadFirmwareImage(std::span<const uint8_t> image, uint16_t deviceId, uint8_t revision);
// The same for an image of `size` bytes kept elsewhere: read(offset, out) copies the image's
// bytes from offset on into out and returns how many it copied. Only the headers the walk
// visits are read.
using ImageReader = std::function<size_t(size_t offset, std::span<uint8_t> out)>;
FirmwareInfo ReadFirmwareImage(const ImageReader& read, size_t size, uint16_t deviceId,
                               uint8_t revision);

// Whether a firmware image row's device ID belongs to the chip's family.
bool DeviceFamilyMatch(uint16_t imageDeviceId, uint16_t chipDeviceId);

// Version words as the utility prints them.
std::string FirmwareVersionText(uint32_t v);  // "%02d.%02d.%02d.%02d"
std::string NvdataVersionText(uint32_t v);    // "%02x.%02x.%02x.%02x"

}  // namespace emu::ctl
