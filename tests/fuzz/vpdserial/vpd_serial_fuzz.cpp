// The VPD serial-number walk over any 256-byte area stays inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "manager/listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the bytes given, so a read past them is caught; the area is at most 256 bytes.
  size_t n = size > 256 ? 256 : size;
  std::vector<uint8_t> vpd(data, data + n);
  char serial[SERIAL_NUMBER_LENGTH + 1];
  std::memset(serial, ' ', sizeof(serial));
  FindVpdSerialNumber(vpd.data(), static_cast<U32>(vpd.size()), serial);
  return 0;
}
