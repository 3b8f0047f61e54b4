// The listing's readers over uploaded region bytes. The input holds a firmware region and a boot
// region (a two-byte little-endian length of the firmware region after the six bytes that choose
// the controller, then the two regions); each is an exactly sized copy, so a read past an upload
// is caught. The readers are called as the listing calls them, fields and all.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../flashval/fuzz_support.h"
#include "tesk2/tesk2_image.h"

namespace {

volatile U32 gSink;

// The bytes of a field, as the listing reads them.
void Touch(const U8* base, size_t offset, size_t length) {
  for (size_t i = 0; i < length; ++i)
    gSink = gSink + base[offset + i];
}

void ReadFirmwareRegion(const std::vector<U8>& fw) {
  const U32 size = static_cast<U32>(fw.size());
  if (!FirmwareHeaderSignaturesValid(fw.data(), size)) return;
  gSink = GetFWVersion(fw.data(), size) ^ GetProdId(fw.data(), size);
  const U8* ext = nullptr;
  if (!GetValidFirmwareExtendedImage(fw.data(), size, &ext, nullptr, 3) || ext == nullptr) return;
  if (const U8* dir = GetNvdataDirHeader(fw.data(), size, ext)) {
    Touch(dir, offsetof(CFGI_DIR_HEADER, Signature), 4);
    Touch(dir, offsetof(CFGI_DIR_HEADER, NvdataVersion), 4);
  }
  if (const U8* prod = GetNvdataProdId(fw.data(), size, ext)) {
    Touch(prod, offsetof(CFGI_PROD_ID, VendorId), 8);
    Touch(prod, offsetof(CFGI_PROD_ID, ProductId), 16);
  }
}

void ReadBootRegion(const std::vector<U8>& boot) {
  for (U8 codeType : {0, 1, 3})
    gSink = GetBiosVersion(boot.data(), static_cast<U32>(boot.size()), codeType);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  flashval_fuzz::QuietOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t used = flashval_fuzz::SelectController(data, size);
  data += used;
  size -= used;
  size_t fwLength = 0;
  if (size >= 2) {
    fwLength = static_cast<size_t>(data[0] | (data[1] << 8));
    data += 2;
    size -= 2;
  }
  if (fwLength > size) fwLength = size;
  ReadFirmwareRegion(flashval_fuzz::Copy(data, fwLength));
  ReadBootRegion(flashval_fuzz::Copy(data + fwLength, size - fwLength));
  gNVDATAImageNumber = 0;
  return 0;
}
