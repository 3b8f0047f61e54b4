// An Ethernet settings file applied to an Ethernet page 1 image of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "primitiv/programEth.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The parser reports what it refuses on standard output; keep the fuzzer's own output readable.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<CHAR> text(data, data + size);
  std::vector<U8> page(TESK2_ETHERNET_PAGE_SIZE, 0xA5);
  const std::vector<U8> before = page;
  if (!ApplyEthSettings(text.data(), static_cast<U32>(text.size()), page.data()) &&
      page != before) {
    std::abort();  // a refused file leaves the page as it was
  }
  return 0;
}
