// Fuzz target: a whole firmware image from the input, through the walk and the validation.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "image.h"

using namespace flashval_fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t used = SelectController(data, size);
  std::vector<U8> image;
  if (used == 6 && (data[3] & 16)) {
    // Edits of a valid image: the rest of the input is (offset low, offset high, value) triples.
    static const std::vector<U8> base = [] {
      tamsel::image::FirmwareParams p;
      p.nvdata.push_back(tamsel::image::NvdataParams{.pciDeviceId = 0x0070});
      p.devices.push_back(
          tamsel::image::SupportedDevice{.deviceId = 0x006E, .lowRev = 2, .highRev = 5});
      return tamsel::image::BuildFirmware(p);
    }();
    image = base;
    for (size_t i = used; i + 3 <= size; i += 3) {
      size_t at = static_cast<size_t>(data[i] | (data[i + 1] << 8)) % image.size();
      image[at] = data[i + 2];
    }
  } else {
    image = Copy(data + used, size - used);
  }
  // Flag bits of the fourth byte make the header pass its first checks, so that the input
  // reaches the extended images: the four signatures, and a checksum field that zeroes the sum.
  if (used == 6 && image.size() >= TESK2_FW_HEADER_SIZE) {
    if (data[3] & 4) {
      FwStore32(image.data() + 0, TESK2_FW_HEADER_SIGNATURE);
      FwStore32(image.data() + 4, TESK2_FW_HEADER_SIGNATURE0);
      FwStore32(image.data() + 8, TESK2_FW_HEADER_SIGNATURE1);
      FwStore32(image.data() + 12, TESK2_FW_HEADER_SIGNATURE2);
    }
    if (data[3] & 8) {
      U8* checksum = image.data() + offsetof(TESK2_FW_IMAGE_HEADER, Checksum);
      FwStore32(checksum, 0);
      FwStore32(checksum, 0u - FirmwareChecksum(image.data(), static_cast<U32>(image.size())));
    }
  }
  std::vector<U8> before = image;
  U8* p = image.empty() ? nullptr : image.data();
  U32 n = static_cast<U32>(image.size());

  gNVDATAImageNumber = (used == 6) ? (static_cast<U32>(data[2] & 3) | VALID_NVDATA_QUERY) : 0;
  for (U8 type = 0; type <= TESK2_EXT_IMAGE_TYPE_PELLAR; type++) {
    const U8* ext = nullptr;
    U32 extSize = 0;
    if (GetFirmwareExtendedImage(p, n, &ext, &extSize, type)) {
      if (ext < p || ext + TESK2_EXT_IMAGE_HEADER_SIZE > p + n) __builtin_trap();
      GetNvdataProdId(p, n, ext);
    }
  }
  // Pretend the image also came from the flash: NVDATA versions and product match.
  ValidateFirmware(p, n, 0, FALSE, nullptr, nullptr);
  ValidateFirmware(p, n, 0, TRUE, nullptr, nullptr);
  CheckNVDATACompatibility(p, n, p, n);
  CheckFirmwareProductMatch(p, n, p, n);
  DoesImageMatchController(p, n);
  const U8* ext = nullptr;
  if (GetValidFirmwareExtendedImage(p, n, &ext, nullptr, TESK2_EXT_IMAGE_TYPE_NVDATA)) {
    if (GetNvdataDirHeader(p, n, ext) == nullptr && GetNvdataProdId(p, n, ext) != nullptr)
      __builtin_trap();
  }
  GetValidFirmwareExtendedImage(p, n, &ext, nullptr, TESK2_EXT_IMAGE_TYPE_BOOTLOADER);
  FirmwareChecksum(p, n);
  GetFWVersion(p, n);
  GetProdId(p, n);
  if (image != before) __builtin_trap();  // validation never changes an image
  return 0;
}
