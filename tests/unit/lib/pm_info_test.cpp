// The power and PCIe state that the refresh of an unfinished adapter reads from IO unit page 7:
// each field from its own byte offset, and nothing when the page cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib_emu_support.h"
#include "lib_test_support.h"

namespace {

constexpr U32 kUtilityFlags = 0x8200000F;

TEST(LibPmInfo, RefreshReadsEveryFieldFromIoUnitPage7) {
  EmuFleet fleet(false);
  // Discovery's facts exchange for adapter 0 fails once: the entry stays unfinished.
  ASSERT_TRUE(
      fleet.Tool("fault", {"--adapter", "0", "--ioctl", "command", "--errno", "EIO", "--once"}));
  // Bytes 6 to 19 of the page: width, speed, processor state, 4 other bytes, temperature,
  // its units, IOC speed.
  ASSERT_TRUE(fleet.Tool("blob", {"--adapter", "0", "page.00.07.current", "--hex",
                                  "0b047856341299999999341203c8", "--at", "6"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    U32 count = 0;
    VornLib2GetAdapterCount(&count, kUtilityFlags);
    ASSERT_EQ(count, 2u);
    VORNLIB2_ADAPTER_INFO info;
    std::memset(&info, 0, sizeof(info));
    U32 size = sizeof(info);
    ASSERT_EQ(VornLib2GetAdapterInfo(0, nullptr, &info, &size), ZANDRI_STATUS_SUCCESS);
    const VORNLIB2_DRIVER_ADAPTER_INFO& d = info.DriverAdapterInfo;
    EXPECT_EQ(d.PCIeWidth, 0x0B);
    EXPECT_EQ(d.PCIeSpeed, 0x04);
    EXPECT_EQ(d.ProcessorState, 0x12345678u);
    EXPECT_EQ(d.IOCTemperature, 0x1234);
    EXPECT_EQ(d.IOCTemperatureUnits, 0x03);
    EXPECT_EQ(d.IOCSpeed, 0xC8);
    LibTestShutdown();
  }));
}

TEST(LibPmInfo, UnreadablePage7LeavesTheFieldsAndTheRefreshSucceeds) {
  EmuFleet fleet(false);
  ASSERT_TRUE(
      fleet.Tool("fault", {"--adapter", "0", "--ioctl", "command", "--errno", "EIO", "--once"}));
  ASSERT_TRUE(fleet.Tool("set", {"--adapter", "0", "fault.config.00.07.status", "0x0022"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    U32 count = 0;
    VornLib2GetAdapterCount(&count, kUtilityFlags);
    VORNLIB2_ADAPTER_INFO info;
    std::memset(&info, 0, sizeof(info));
    U32 size = sizeof(info);
    ASSERT_EQ(VornLib2GetAdapterInfo(0, nullptr, &info, &size), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(info.DriverAdapterInfo.PCIeWidth, 0);
    EXPECT_EQ(info.DriverAdapterInfo.ProcessorState, 0u);
    EXPECT_EQ(info.DriverAdapterInfo.IOCSpeed, 0);
    EXPECT_EQ(gPtrLibraryExtension->AdapterList->InfoValid, 1u);
    LibTestShutdown();
  }));
}

// A page that ends early gives its own bytes and zeros for the fields past its end; a page that
// reports no bytes at all gives nothing. The refresh succeeds either way.
TEST(LibPmInfo, ShortPage7GivesOnlyTheFieldsItHolds) {
  struct Case {
    const char* length;
    U8 width, speed;
    U32 processorState;
  };
  for (const Case& c :
       {Case{"8", 0x0B, 0x04, 0}, Case{"12", 0x0B, 0x04, 0x12345678u}, Case{"0", 0, 0, 0}}) {
    SCOPED_TRACE(c.length);
    EmuFleet fleet(false);
    ASSERT_TRUE(
        fleet.Tool("fault", {"--adapter", "0", "--ioctl", "command", "--errno", "EIO", "--once"}));
    ASSERT_TRUE(fleet.Tool("blob", {"--adapter", "0", "page.00.07.current", "--hex",
                                    "0b047856341299999999341203c8", "--at", "6"}));
    ASSERT_TRUE(fleet.Tool("set", {"--adapter", "0", "fault.config.00.07.length", c.length}));
    ASSERT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      U32 count = 0;
      VornLib2GetAdapterCount(&count, kUtilityFlags);
      VORNLIB2_ADAPTER_INFO info;
      std::memset(&info, 0, sizeof(info));
      U32 size = sizeof(info);
      ASSERT_EQ(VornLib2GetAdapterInfo(0, nullptr, &info, &size), ZANDRI_STATUS_SUCCESS);
      const VORNLIB2_DRIVER_ADAPTER_INFO& d = info.DriverAdapterInfo;
      EXPECT_EQ(d.PCIeWidth, c.width);
      EXPECT_EQ(d.PCIeSpeed, c.speed);
      EXPECT_EQ(d.ProcessorState, c.processorState);
      EXPECT_EQ(d.IOCTemperature, 0);
      EXPECT_EQ(d.IOCTemperatureUnits, 0);
      EXPECT_EQ(d.IOCSpeed, 0);
      EXPECT_EQ(gPtrLibraryExtension->AdapterList->InfoValid, 1u);
      LibTestShutdown();
    }));
  }
}

}  // namespace
