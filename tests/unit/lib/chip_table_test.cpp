// Adapter discovery's chip table, every row: the name each PCI device ID gets, which family
// flag keeps it with the family filter on, the message-generation and flash-card flags, and
// the PCI vendor ID recorded for the OEM family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib_emu_support.h"
#include "lib_test_support.h"

namespace {

constexpr U32 kNoDeviceMaps =
    VORNLIB2_DISC_FLAG_EXCLUDE_DEVICES | VORNLIB2_DISC_FLAG_EXCLUDE_INT_RAID;

struct Chip {
  U16 device;
  const char* name;
  U32 family;
};

const Chip kChips[] = {
    {0x0045, "HP_0045", VORNLIB2_DISC_FLAG_FAMILY_OEM_RAIDMODE},
    {0x0047, "HP_0047", VORNLIB2_DISC_FLAG_FAMILY_OEM_RAIDMODE},
    {0x0064, "Quell_1", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0065, "Quell_2", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x006E, "Soven_3", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0070, "Pirel", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0072, "Mosk", VORNLIB2_DISC_FLAG_FAMILY_SAS2 | VORNLIB2_DISC_FLAG_PCIESSD},
    {0x0074, "Tavin_1", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0076, "Tavin_2", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0077, "Tavin_3", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x007E, "ZandriNolvex", VORNLIB2_DISC_FLAG_PCIESSD},
    {0x0080, "Darro_1", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0081, "Darro_2", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0082, "Darro_3", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0083, "Darro_4", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0084, "Darro_5", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0085, "Darro_6", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0086, "Soven_1", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0087, "Soven_2", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0090, "Castry_1", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0091, "Castry_2", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0092, "Castry_3", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0093, "Castry_4", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0094, "Castry_5", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0095, "Castry_6", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0096, "Lirra", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0097, "Hovet", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0099, "Unknown", 0},  // any other device ID: always stays
};

struct Seen {
  std::string name;
  U16 device;
  U16 vendor;
  U32 tesk25;
  U32 pcieSsd;
};

std::vector<Seen> Discover(U32 flags) {
  U32 count = 0;
  VornLib2GetAdapterCount(&count, flags);
  std::vector<Seen> seen;
  for (VORNLIB2_ADAPTER_ENTRY* a = gPtrLibraryExtension->AdapterList; a != nullptr; a = a->Next) {
    seen.push_back({a->AdapterInfo.SystemAdapterInfo.FriendlyName, a->PciDeviceId, a->PciVendorId,
                    a->IsTesk25, a->IsPcieSsd});
  }
  EXPECT_EQ(seen.size(), count);
  return seen;
}

TEST(LibChipTable, EveryChipIsNamedAndFilteredByItsFamily) {
  // One controller per chip behind the node that is always tried, in table order.
  EmuFleet fleet(true);
  for (size_t i = 0; i < std::size(kChips); ++i) {
    char id[8];
    std::snprintf(id, sizeof(id), "0x%04X", kChips[i].device);
    ASSERT_TRUE(fleet.Tool(
        "add", {"--node", "/dev/vorn2ctl_fd", "--ioc", std::to_string(i), "--device-id", id}))
        << id;
  }
  ASSERT_TRUE(fleet.RunAttached([] {
    // Filter off: every chip, with its name and flags.
    LibTestRestart();
    std::vector<Seen> all = Discover(kNoDeviceMaps);
    ASSERT_EQ(all.size(), std::size(kChips));
    for (size_t i = 0; i < all.size(); ++i) {
      const Chip& c = kChips[i];
      SCOPED_TRACE(c.name);
      EXPECT_EQ(all[i].device, c.device);
      EXPECT_EQ(all[i].name, c.name);
      EXPECT_EQ(all[i].vendor, 0x1000);
      EXPECT_EQ(all[i].tesk25, c.device >= 0x0090 && c.device <= 0x0097 ? 1u : 0u);
      EXPECT_EQ(all[i].pcieSsd, c.device == 0x007E ? 1u : 0u);
    }
    LibTestShutdown();

    // Filter on with one family at a time: the chips of that family and the unknown one.
    for (U32 family : {VORNLIB2_DISC_FLAG_FAMILY_SAS2, VORNLIB2_DISC_FLAG_FAMILY_SAS3,
                       VORNLIB2_DISC_FLAG_FAMILY_OEM_RAIDMODE}) {
      SCOPED_TRACE(family);
      LibTestRestart();
      std::vector<Seen> kept =
          Discover(VORNLIB2_DISC_FLAG_USE_FAMILY_FILTER | family | kNoDeviceMaps);
      std::vector<std::string> names;
      for (const Seen& s : kept) {
        names.push_back(s.name);
        EXPECT_EQ(s.vendor, family == VORNLIB2_DISC_FLAG_FAMILY_OEM_RAIDMODE ? 0x1590 : 0x1000)
            << s.name;
      }
      std::vector<std::string> expected;
      for (const Chip& c : kChips) {
        if (c.family == 0 || (c.family & family) != 0) {
          expected.push_back(c.name);
        }
      }
      EXPECT_EQ(names, expected);
      LibTestShutdown();
    }
  }));
}

}  // namespace
