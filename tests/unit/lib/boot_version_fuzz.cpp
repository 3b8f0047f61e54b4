// Fuzz target: the boot-image version walk over a boot region as a controller returns it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "VornLibInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so reading one byte too far is caught.
  std::vector<U8> region(data, data + size);
  (void)ExtractBiosVersion(region.empty() ? nullptr : region.data(),
                           static_cast<U32>(region.size()));
  return 0;
}
