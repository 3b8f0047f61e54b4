// Fuzz target: the parsers of device discovery over untrusted replies: VPD page 0x83
// designators, the supported-pages list and page 0xB1, READ CAPACITY data, sense data, and the
// RAID volume, physical disk and configuration pages. The first byte picks the parser; every
// parser gets an exact-size copy of the rest, so reading one byte too far is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VornLibScsi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const uint8_t which = data[0];
  std::vector<U8> reply(data + 1, data + size);
  const U8* p = reply.empty() ? nullptr : reply.data();
  const U32 n = static_cast<U32>(reply.size());
  switch (which % 8) {
    case 0: {
      U8* pId = nullptr;
      U32 length = 0;
      U8 codeSet = 0;
      EncodeScsiPage83(nullptr, p, n, &pId, &length, &codeSet);
      if (pId != nullptr) {
        std::vector<U8> copy(pId, pId + length);  // the whole identifier is readable
        Portable_VornLib2Free(nullptr, pId);
      }
      break;
    }
    case 1: {
      VORNLIB2_DRIVER_DEVICE_INFO info;
      std::memset(&info, 0, sizeof(info));
      (void)VpdPageListHas(p, n, 0xB1);
      (void)ParseBlockCharacteristics(p, n, &info);
      break;
    }
    case 2: {
      ZANDRI_UINT64 lba = 0;
      U32 block = 0;
      (void)ParseReadCapacity(p, n, (which & 0x80) != 0, &lba, &block);
      break;
    }
    case 3:
      (void)ScsiSenseKey(p, n);
      break;
    case 4: {
      const U32 members = RaidVolumeMemberCount(p, n);
      for (U32 m = 0; m < members; ++m) {
        volatile U8 disk = p[40 + 4 * m + 2];
        (void)disk;
      }
      break;
    }
    case 5:
      if (n >= VORNLIB2_RAID_PHYS_DISK0_SIZE) {
        VORNLIB2_RAID_PHYS_DISK_CONFIG config;
        VORNLIB2_RAID_PHYS_DISK_STATUS status;
        FillRaidPhysDiskConfig(p, &config);
        FillRaidPhysDiskStatus(p, &status);
      }
      break;
    case 6: {
      const U32 paths = RaidPhysDiskPathCount(p, n);
      for (U32 i = 0; i < paths; ++i) {
        (void)RaidPhysDiskPathHandle(p, i);
      }
      break;
    }
    default: {
      const U32 elements = RaidConfigElementCount(p, n);
      for (U32 e = 0; e < elements; ++e) {
        volatile U8 type = p[48 + 8 * e];
        (void)type;
      }
      break;
    }
  }
  return 0;
}
