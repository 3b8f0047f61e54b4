// The copy of the driver's IOC information into an adapter's information record: each field to
// its own place, and the driver's version text always ends inside the record, whatever the
// driver wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VornLibDriver.h"
#include "lib_test_support.h"

namespace {

VORN_DRV_IOC_INFO DriverInfo(const char* version, size_t versionBytes) {
  VORN_DRV_IOC_INFO info;
  std::memset(&info, 0, sizeof(info));
  info.AdapterType = 2;
  info.PortNumber = 3;
  info.PciDeviceId = 0x0072;
  info.PciRevision = 0x05;
  info.SubsystemDeviceId = 0x3020;
  info.SubsystemVendorId = 0x1590;
  info.NumDevicesAttached = 7;
  info.FirmwareVersion = 0x14000700;
  info.HostScsiId = 0x2A;
  info.PciLocation = 0x00008408;
  std::memcpy(info.DriverVersion, version, versionBytes);
  info.Reserved1 = 'Z';  // the byte after the text
  return info;
}

TEST(LibDriverInfo, FieldsAndVersionTextOfEveryLength) {
  struct Case {
    const char* name;
    std::string text;  // bytes the driver writes into its 32-byte field
    std::string expected;
  };
  const Case cases[] = {
      {"ordinary text", std::string("20.100.00.00\0", 13), "20.100.00.00"},
      {"empty", std::string(1, '\0'), ""},
      {"31 characters and the end", std::string(31, 'A') + '\0', std::string(31, 'A')},
      {"32 characters, no end in the field", std::string(32, 'B'), std::string(31, 'B')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VORN_DRV_IOC_INFO info = DriverInfo(c.text.data(), c.text.size());
    VORNLIB2_DRIVER_ADAPTER_INFO di;
    std::memset(&di, 0x5A, sizeof(di));
    CopyDriverIocInfo(&di, &info);
    EXPECT_EQ(std::string(di.DriverVersion), c.expected);
    EXPECT_EQ(di.AdapterType, 2u);
    EXPECT_EQ(di.TeskPortNumber, 3u);
    EXPECT_EQ(di.PciDeviceId, 0x0072u);
    EXPECT_EQ(di.PciDeviceHwRev, 0x05u);
    EXPECT_EQ(di.PciSSDeviceId, 0x3020u);
    EXPECT_EQ(di.PciSSVendorId, 0x1590u);
    EXPECT_EQ(di.NumDevicesAttached, 7u);
    EXPECT_EQ(di.HostScsiId, 0x2A);
    EXPECT_EQ(di.PciAddress.u.AsDWORD, 0x00008408u);
    EXPECT_EQ(di.PciAddress.u.bits.BusNumber, 0x84u);
    // The running firmware's version is discovery's to set, not this copy's.
    EXPECT_EQ(di.TeskVersion, 0x5A5A5A5Au);
  }
}

}  // namespace
