// Chip names for every family and every revision of the published table: listed revisions are
// padded to 14 characters, the first revision past the list and the highest one read "(Rev n)",
// and device IDs between and around the families have no name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "manager/adapters.h"

namespace {

struct Family {
  U16 device;
  const char* text;
  std::vector<std::string> revisions;
};

const Family kFamilies[] = {
    {0x0070, "Pirel", {"A0", "B0", "B1", "B2"}},
    {0x0072, "Mosk", {"A0", "B0", "B1", "B2"}},
    {0x0074, "Tavin_1", {"A0", "B0", "B1", "B2", "B3", "B4"}},
    {0x0076, "Tavin_2", {"A0", "B0", "B1", "B2", "B3", "B4"}},
    {0x0077, "Tavin_3", {"A0", "B0", "B1", "B2", "B3", "B4"}},
    {0x0064, "Quell_1", {"A0", "B0", "B1"}},
    {0x0065, "Quell_2", {"A0", "B0", "B1"}},
    {0x0080, "Darro_1", {"A0", "B0", "C0", "C1", "D0", "D1", "E0"}},
    {0x0081, "Darro_2", {"A0", "B0", "C0", "C1", "D0", "D1", "E0"}},
    {0x0082, "Darro_3", {"A0", "B0", "B1", "B2"}},
    {0x0083, "Darro_4", {"A0", "B0", "B1", "B2"}},
    {0x0084, "Darro_5", {"A0", "B0", "B1", "B2"}},
    {0x0085, "Darro_6", {"A0", "B0", "B1", "B2"}},
    {0x0086, "Soven_1", {"A0", "B0", "C0", "C1", "D0", "D1", "E0"}},
    {0x0087, "Soven_2", {"A0", "B0", "C0", "C1", "D0", "D1", "E0"}},
    {0x006E, "Soven_3", {"A0", "B0", "B1", "B2"}},
};

std::string Padded(std::string name) {
  if (name.size() < 14) name.append(14 - name.size(), ' ');
  return name;
}

TEST(ChipNames, EveryFamilyAndRevision) {
  for (const Family& f : kFamilies) {
    for (size_t rev = 0; rev < f.revisions.size(); rev++) {
      std::string want = Padded(std::string(f.text) + "(" + f.revisions[rev] + ")");
      EXPECT_EQ(ChipNameFor(f.device, static_cast<U8>(rev)), want)
          << std::hex << f.device << " rev " << rev;
    }
    for (unsigned rev : {static_cast<unsigned>(f.revisions.size()), 255u}) {
      std::string want = std::string(f.text) + "(Rev " + std::to_string(rev) + ")";
      EXPECT_EQ(ChipNameFor(f.device, static_cast<U8>(rev)), want)
          << std::hex << f.device << " rev " << std::dec << rev;
    }
  }
}

TEST(ChipNames, DeviceIdsOutsideTheTableHaveNoName) {
  std::set<U16> known;
  for (const Family& f : kFamilies)
    known.insert(f.device);
  for (unsigned device = 0; device <= 0xFFFF; device++) {
    if (known.count(static_cast<U16>(device)) != 0) continue;
    ASSERT_STREQ(ChipNameFor(static_cast<U16>(device), 0), "") << std::hex << device;
  }
}

}  // namespace
