// The naming rules of the chip names: a listed revision padded to 14 characters, a revision past
// the list with its number and no padding, up to the highest revision ID, and no name for device
// IDs between and around the families or for chips the library knows that are not listed (every
// family's every revision is shown by the listing cases).
#include <gtest/gtest.h>

#include "manager/adapters.h"

namespace {

TEST(ChipNames, NamingRules) {
  const struct {
    U16 device;
    U8 revision;
    const char* name;
  } cases[] = {
      {0x0072, 0, "Mosk(A0)      "},      // padded to the column
      {0x0080, 6, "Darro_1(E0)   "},      // the last of the longest list
      {0x0080, 7, "Darro_1(Rev 7)"},      // the first past it
      {0x0064, 3, "Quell_1(Rev 3)"},      // the first past the shortest list
      {0x006E, 255, "Soven_3(Rev 255)"},  // the highest revision ID, longer than the column
      {0x0000, 0, ""},
      {0x0063, 0, ""},  // below the lowest family
      {0x0066, 1, ""},  // between families
      {0x0071, 0, ""},
      {0x0088, 0, ""},  // above the highest family
      {0x0045, 0, ""},  // known to the library, not listed
      {0x007E, 0, ""},
      {0x0090, 0, ""},
      {0x7200, 0, ""},  // a listed ID's bytes swapped
      {0xFFFF, 255, ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(ChipNameFor(c.device, c.revision), c.name)
        << std::hex << c.device << " rev " << std::dec << unsigned{c.revision};
  }
}

}  // namespace
