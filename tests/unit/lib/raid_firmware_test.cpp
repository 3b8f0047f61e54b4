// The RAID-firmware test of discovery: only an adapter whose facts carry the integrated-RAID
// capability has its IO unit page 1 read, and it counts as RAID firmware only when that page
// reads and its flags lack the IR-disable bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib_emu_support.h"
#include "lib_test_support.h"

namespace {

constexpr U32 kUtilityFlags = 0x8200000F;

struct Flags {
  U32 entry;
  U32 info;
};

// Discovers the default fleet and returns the RAID-firmware flags of both adapters.
std::vector<Flags> DiscoverFlags() {
  U32 count = 0;
  VornLib2GetAdapterCount(&count, kUtilityFlags);
  std::vector<Flags> flags;
  for (VORNLIB2_ADAPTER_ENTRY* a = gPtrLibraryExtension->AdapterList; a != nullptr; a = a->Next) {
    flags.push_back({a->IsIRFirmware, a->AdapterInfo.DriverAdapterInfo.IsIRFirmware});
  }
  return flags;
}

struct Case {
  const char* name;
  std::vector<std::string> setup;  // tamsel-emu arguments after the subcommand, or empty
  const char* subcommand;
  U32 irFlag;        // expected flag of the IR adapter (adapter 1)
  size_t pageReads;  // configuration messages sent for IO unit page 1
};

TEST(LibRaidFirmware, CapabilityAndIoUnitPage1Decide) {
  const Case cases[] = {
      {"IR firmware, IR enabled", {}, nullptr, 1, 2},
      {"IR firmware, IR disabled in IO unit page 1",
       {"--adapter", "1", "page.00.01.current", "--hex", "40000000", "--at", "4"},
       "blob",
       0,
       2},
      {"other flag bits do not disable it",
       {"--adapter", "1", "page.00.01.current", "--hex", "bfffffff", "--at", "4"},
       "blob",
       1,
       2},
      {"IO unit page 1 unreadable",
       {"--adapter", "1", "fault.config.00.01.status", "0x0022"},
       "set",
       0,
       1},
      // A page that ends before its flags word says nothing about them.
      {"IO unit page 1 shorter than its flags word",
       {"--adapter", "1", "fault.config.00.01.length", "4"},
       "set",
       0,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmuFleet fleet(false);
    if (c.subcommand != nullptr) {
      ASSERT_TRUE(fleet.Tool(c.subcommand, c.setup));
    }
    const U32 expectedIr = c.irFlag;
    ASSERT_TRUE(fleet.RunAttached([expectedIr] {
      LibTestRestart();
      std::vector<Flags> flags = DiscoverFlags();
      ASSERT_EQ(flags.size(), 2u);
      EXPECT_EQ(flags[0].entry, 0u);  // IT firmware: no integrated-RAID capability
      EXPECT_EQ(flags[0].info, 0u);
      EXPECT_EQ(flags[1].entry, expectedIr);
      EXPECT_EQ(flags[1].info, expectedIr);
      LibTestShutdown();
    }));
    const std::vector<std::string> t = fleet.Transcript();
    // The IT adapter's page 1 is never asked for; the IR adapter's is (header, then page).
    EXPECT_EQ(CountLines(t, {"ioc=0 function=0x04 "}), 0u);
    EXPECT_EQ(CountLines(t, {"ioc=1 function=0x04 "}), c.pageReads);
  }
}

}  // namespace
