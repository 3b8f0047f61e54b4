// A VPD description file parsed into the VPD image of manufacturing page 1, and the display of
// that page; and the display of any 256 bytes taken as a stored VPD.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pal/linux/linuxpal_memory.h"
#include "primitiv/parsvpd.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The parser reports what it refuses on standard output; keep the fuzzer's own output readable.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the bytes given, so a read past them is caught.
  std::vector<CHAR> text(data, data + size);
  auto page = std::make_unique<TESK2_CONFIG_PAGE_MAN_1>();
  std::memset(page.get(), 0, sizeof(*page));

  U8* image = nullptr;
  U32 imageSize = 0;
  if (parseVpd(text.data(), static_cast<U32>(text.size()), &image, &imageSize)) {
    if (image == nullptr || imageSize == 0 || imageSize > sizeof(page->VPD)) std::abort();
    std::memcpy(page->VPD, image, imageSize);
    MemFree(image);
    // The image ends with the end tag; the lengths inside are the file's, so the display may
    // still find it incomplete, but it stays inside the field.
    if (page->VPD[imageSize - 1] != VPD_END_TAG) std::abort();
    (void)PrintVpd(page.get());
  } else if (image != nullptr || imageSize != 0) {
    std::abort();
  }

  if (size >= sizeof(page->VPD)) {
    std::memcpy(page->VPD, data, sizeof(page->VPD));
    (void)PrintVpd(page.get());
  }
  return 0;
}
