// Fuzz target: the new boot region assembled from a file and a region in flash, both taken from
// the input (exactly sized copies, so any read past either is caught). The region handed back
// is read whole, and each of its core pieces must have been copied from inside its source.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "pal/linux/linuxpal_memory.h"
#include "primitiv/flashboot.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Messages are not looked at: keep them off the console.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::fclose(stdout);
  return 0;
}

// The first two input bytes: the file's length (little-endian, cut to what follows) and, in the
// top bit, flash-all mode. The file comes next, then the region in flash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool flashAll = (data[1] & 0x80) != 0;
  size_t fileSize = static_cast<size_t>(data[0] | ((data[1] & 0x7F) << 8));
  data += 2;
  size -= 2;
  if (fileSize > size) fileSize = size;
  std::vector<U8> file(data, data + fileSize);
  std::vector<U8> flash(data + fileSize, data + size);

  BOOLEAN skip = FALSE;
  MemBlock region;
  U32 regionSize = 0;
  const BOOLEAN ok =
      AssembleBootRegion(file.empty() ? nullptr : file.data(), static_cast<U32>(file.size()),
                         flash.empty() ? nullptr : flash.data(), static_cast<U32>(flash.size()),
                         flashAll ? TRUE : FALSE, &skip, &region, &regionSize);
  if (ok) {
    // Every piece comes from one of the two sources: the region is never larger than both
    // together (the whole file may be one piece and parts of it another).
    if (region == nullptr || regionSize == 0 || regionSize > 2 * (file.size() + flash.size()))
      __builtin_trap();
    U8 sum = 0;
    for (U32 i = 0; i < regionSize; ++i)
      sum = static_cast<U8>(sum + region.get()[i]);
    (void)sum;
  } else if (region != nullptr || regionSize != 0) {
    __builtin_trap();
  }
  return 0;
}
