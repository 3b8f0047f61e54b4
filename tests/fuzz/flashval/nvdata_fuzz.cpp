// Fuzz target: NVDATA directory headers and product-ID records inside a well-formed firmware
// image, so that the input reaches the record checks at once.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

using namespace flashval_fuzz;

namespace {

void Put32(std::vector<U8>& b, size_t at, U32 v) {
  FwStore32(b.data() + at, v);
}

// Header with valid signatures, then one NVDATA extended image per input piece (the piece is the
// body: directory header, product-ID record, ...), chained in order.
std::vector<U8> Wrap(const uint8_t* data, size_t size, unsigned pieces) {
  std::vector<U8> image(TESK2_FW_HEADER_SIZE, 0);
  Put32(image, 0, TESK2_FW_HEADER_SIGNATURE);
  Put32(image, 4, TESK2_FW_HEADER_SIGNATURE0);
  Put32(image, 8, TESK2_FW_HEADER_SIGNATURE1);
  Put32(image, 12, TESK2_FW_HEADER_SIGNATURE2);
  Put32(image, offsetof(TESK2_FW_IMAGE_HEADER, NextImageHeaderOffset), TESK2_FW_HEADER_SIZE);
  size_t chunk = size / pieces;
  for (unsigned i = 0; i < pieces; i++) {
    size_t at = image.size();
    size_t len = (i + 1 == pieces) ? size - chunk * i : chunk;
    image.resize(at + TESK2_EXT_IMAGE_HEADER_SIZE, 0);
    image[at] = TESK2_EXT_IMAGE_TYPE_NVDATA;
    Put32(image, at + 8, static_cast<U32>(TESK2_EXT_IMAGE_HEADER_SIZE + len));
    image.insert(image.end(), data + chunk * i, data + chunk * i + len);
    U32 next = (i + 1 == pieces) ? 0 : static_cast<U32>(image.size());
    Put32(image, at + 12, next);
  }
  image.shrink_to_fit();
  return std::vector<U8>(image.begin(), image.end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t used = SelectController(data, size);
  if (used == size) return 0;
  unsigned pieces = 1 + (data[used] & 3);
  used++;
  std::vector<U8> file = Wrap(data + used, size - used, pieces);
  // The flash image: the same records, or (odd device ID byte) none at all.
  bool withFlash = (data[0] & 1) != 0;
  CheckNVDATACompatibility(file.data(), static_cast<U32>(file.size()),
                           withFlash ? file.data() : nullptr,
                           withFlash ? static_cast<U32>(file.size()) : 0);
  if (gNVDATAImageNumber != 0) __builtin_trap();
  const U8* ext = nullptr;
  if (GetValidFirmwareExtendedImage(file.data(), static_cast<U32>(file.size()), &ext, nullptr,
                                    TESK2_EXT_IMAGE_TYPE_NVDATA)) {
    if (GetNvdataProdId(file.data(), static_cast<U32>(file.size()), ext) == nullptr)
      __builtin_trap();
  }
  return 0;
}
