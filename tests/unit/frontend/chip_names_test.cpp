// Device IDs outside the chip-name table have no name, whatever their revision: IDs between and
// around the families, chips the library discovers that the table does not list, and a listed
// ID with its bytes swapped. (The naming rules are in adapters_test.cpp; every family's every
// revision is shown by the listing case chip_names_every_revision.)
#include <gtest/gtest.h>

#include "manager/adapters.h"

namespace {

TEST(ChipNames, DeviceIdsOutsideTheTableHaveNoName) {
  // Below the lowest family, between families, above the highest; chips the library knows
  // that the table does not name; a listed ID with its bytes swapped; the highest ID.
  const U16 outside[] = {0x0000, 0x0063, 0x0066, 0x006D, 0x006F, 0x0071, 0x0073,
                         0x0075, 0x0078, 0x007F, 0x0088, 0x00FF, 0x0045, 0x0047,
                         0x007E, 0x0090, 0x0097, 0x7200, 0xFFFF};

  for (U16 device : outside) {
    for (U8 revision : {U8{0}, U8{3}, U8{255}}) {
      EXPECT_STREQ(ChipNameFor(device, revision), "")
          << std::hex << device << " rev " << std::dec << unsigned{revision};
    }
  }
}

}  // namespace
