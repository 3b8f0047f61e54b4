// The typed configuration-page getters, the facts entry points and the driver's bus/target
// mapping against the emulated controllers, seen through the library's public interface.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "VornLib2.h"
#include "VornLibDriver.h"
#include "lib_emu_support.h"
#include "lib_test_support.h"
#include "tesk2/tesk2_cnfg.h"
#include "tesk2/tesk2_fw.h"

namespace {

constexpr U32 kUtilityFlags = 0x8200000F;
constexpr VORNLIB2_HANDLE kItAdapter = 0x01000001;  // adapter 0 of the default fleet
constexpr VORNLIB2_HANDLE kIrAdapter = 0x01000002;  // adapter 1, IR firmware

void Discover() {
  U32 count = 0;
  EXPECT_EQ(VornLib2GetAdapterCount(&count, kUtilityFlags), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(count, 2u);
}

using FixedGetter = ZANDRI_STATUS (*)(VORNLIB2_HANDLE*, void*, U32*, VORNLIB2_CONFIG_ACTION);

struct GetterCase {
  const char* name;
  FixedGetter getter;
  const char* pageId;  // the page the controller is asked for, as its transcript names it
  bool present;        // the emulated IT controller has the page
};

// Every fixed-address getter asks for its own page (type, number and extended type), and a
// page the controller has comes back with that page's header.
TEST(LibPages, EachTypedGetterAsksForItsOwnPage) {
  const GetterCase cases[] = {
      {"IO unit 0", VornLib2ConfigGetIoUnitPage0, "00.00", true},
      {"IO unit 1", VornLib2ConfigGetIoUnitPage1, "00.01", true},
      {"IO unit 3", VornLib2ConfigGetIoUnitPage3, "00.03", false},
      {"IO unit 7", VornLib2ConfigGetIoUnitPage7, "00.07", true},
      {"IOC 0", VornLib2ConfigGetIocPage0, "01.00", false},
      {"IOC 1", VornLib2ConfigGetIocPage1, "01.01", false},
      {"IOC 6", VornLib2ConfigGetIocPage6, "01.06", false},
      {"IOC 7", VornLib2ConfigGetIocPage7, "01.07", false},
      {"IOC 8", VornLib2ConfigGetIocPage8, "01.08", false},
      {"BIOS 1", VornLib2ConfigGetBiosPage1, "02.01", false},
      {"BIOS 2", VornLib2ConfigGetBiosPage2, "02.02", false},
      {"BIOS 3", VornLib2ConfigGetBiosPage3, "02.03", true},
      {"BIOS 4", VornLib2ConfigGetBiosPage4, "02.04", false},
      {"manufacturing 0", VornLib2ConfigGetManufacturingPage0, "09.00", true},
      {"manufacturing 1", VornLib2ConfigGetManufacturingPage1, "09.01", true},
      {"manufacturing 2", VornLib2ConfigGetManufacturingPage2, "09.02", true},
      {"manufacturing 3", VornLib2ConfigGetManufacturingPage3, "09.03", false},
      {"manufacturing 4", VornLib2ConfigGetManufacturingPage4, "09.04", false},
      {"manufacturing 5", VornLib2ConfigGetManufacturingPage5, "09.05", true},
      {"manufacturing 6", VornLib2ConfigGetManufacturingPage6, "09.06", false},
      {"manufacturing 7", VornLib2ConfigGetManufacturingPage7, "09.07", false},
      {"SAS IO unit 0", VornLib2ConfigGetSasIOUnitPage0, "0f.10.00", true},
      {"SAS IO unit 1", VornLib2ConfigGetSasIOUnitPage1, "0f.10.01", true},
      {"SAS IO unit 4", VornLib2ConfigGetSasIOUnitPage4, "0f.10.04", false},
      {"SAS IO unit 5", VornLib2ConfigGetSasIOUnitPage5, "0f.10.05", false},
      {"log 0", VornLib2ConfigGetLogPage0, "0f.14.00", false},
  };
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    Discover();
    LibTestShutdown();
  }));
  const size_t before = fleet.Transcript().size();
  for (const GetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      Discover();
      VORNLIB2_HANDLE h = kItAdapter;
      U32 size = 0;
      const ZANDRI_STATUS header = c.getter(&h, nullptr, &size, VornLib2ConfigActionHeader);
      if (!c.present) {
        EXPECT_EQ(header, ZANDRI_STATUS_CONFIG_INVALID_PAGE);
        LibTestShutdown();
        return;
      }
      ASSERT_EQ(header, ZANDRI_STATUS_SUCCESS);
      ASSERT_GE(size, 4u);
      std::vector<U8> page(size, 0xEE);
      U32 length = size;
      ASSERT_EQ(c.getter(&h, page.data(), &length, VornLib2ConfigActionCurrent),
                ZANDRI_STATUS_SUCCESS);
      EXPECT_EQ(length, size);
      const std::string id = c.pageId;
      const unsigned type = std::stoul(id.substr(0, 2), nullptr, 16);
      const unsigned number = std::stoul(id.substr(id.size() - 2), nullptr, 16);
      EXPECT_EQ(page[3] & 0x0F, type);
      EXPECT_EQ(page[2], number);
      if (type == 0x0F) {
        EXPECT_EQ(page[6], std::stoul(id.substr(3, 2), nullptr, 16));
      }
      LibTestShutdown();
    }));
  }
  // One header request per getter, at the page's fixed address; none for another page.
  const std::vector<std::string> t = fleet.Transcript();
  std::vector<std::string> after(t.begin() + static_cast<std::ptrdiff_t>(before), t.end());
  for (const GetterCase& c : cases) {
    const std::string asked = std::string("config header page ") + c.pageId + " address 0x00000000";
    EXPECT_GE(CountLines(after, {asked}), 1u) << c.name;
  }
}

// The manufacturing getter of any number and the RAID configuration getter take the number and
// the page address from the caller.
TEST(LibPages, NumberedAndAddressedGettersPassTheirArguments) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    Discover();
    VORNLIB2_HANDLE it = kItAdapter;
    VORNLIB2_HANDLE ir = kIrAdapter;
    U8 page[256];
    U32 length = sizeof(page);
    ASSERT_EQ(
        VornLib2ConfigGetManufacturingPagePS(&it, page, &length, 5, VornLib2ConfigActionCurrent),
        ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(page[2], 5);
    EXPECT_EQ(page[3] & 0x0F, TESK2_CONFIG_PAGETYPE_MANUFACTURING);
    length = sizeof(page);
    EXPECT_EQ(
        VornLib2ConfigGetManufacturingPagePS(&it, page, &length, 3, VornLib2ConfigActionCurrent),
        ZANDRI_STATUS_CONFIG_INVALID_PAGE);

    // The active configuration exists under IR firmware only.
    length = sizeof(page);
    ASSERT_EQ(VornLib2ConfigGetRaidConfigPage0(&ir, page, &length, 0x20000000,
                                               VornLib2ConfigActionCurrent),
              ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(page[3] & 0x0F, TESK2_CONFIG_PAGETYPE_EXTENDED);
    EXPECT_EQ(page[6], TESK2_CONFIG_EXTPAGETYPE_RAID_CONFIG);
    length = sizeof(page);
    EXPECT_EQ(VornLib2ConfigGetRaidConfigPage0(&it, page, &length, 0x20000000,
                                               VornLib2ConfigActionCurrent),
              ZANDRI_STATUS_CONFIG_INVALID_PAGE);
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  EXPECT_GE(CountLines(t, {"config header page 09.05 address 0x00000000"}), 1u);
  EXPECT_GE(CountLines(t, {"config header page 09.03 address 0x00000000"}), 1u);
  EXPECT_GE(CountLines(t, {"config header page 0f.16.00 address 0x20000000"}), 2u);
}

// IOC facts and port facts through the public entry points: the reply, and the controller's
// status of the exchange for a port it does not have.
TEST(LibPages, FactsEntryPointsReturnTheReplyAndTheControllersStatus) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestShutdown();
    VORNLIB2_HANDLE h = kItAdapter;
    U8 reply[64];
    U32 size = sizeof(reply);
    EXPECT_EQ(VornLib2GetIocFacts(&h, reply, &size, nullptr), ZANDRI_STATUS_FAILED);
    EXPECT_EQ(VornLib2GetPortFacts(&h, 0, reply, &size, nullptr), ZANDRI_STATUS_FAILED);

    LibTestRestart();
    Discover();
    VORNLIB2_IOC_STATUS st;
    std::memset(&st, 0x5A, sizeof(st));
    std::memset(reply, 0xEE, sizeof(reply));
    size = sizeof(reply);
    ASSERT_EQ(VornLib2GetIocFacts(&h, reply, &size, &st), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(reply[3], TESK2_FUNCTION_IOC_FACTS);
    EXPECT_EQ(reply[22], 1);  // number of ports
    EXPECT_EQ(st.Flags, 0u);
    EXPECT_EQ(st.IocStatus, 0u);

    std::memset(reply, 0xEE, sizeof(reply));
    size = sizeof(reply);
    ASSERT_EQ(VornLib2GetPortFacts(&h, 0, reply, &size, &st), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(size, 28u);  // a port facts reply, not the caller's 64 bytes
    EXPECT_EQ(reply[3], TESK2_FUNCTION_PORT_FACTS);
    EXPECT_EQ(reply[21], 0x30);  // SAS port
    EXPECT_EQ(reply[28], 0xEE);  // nothing past the reply
    EXPECT_EQ(st.IocStatus, 0u);

    size = sizeof(reply);
    ASSERT_EQ(VornLib2GetPortFacts(&h, 1, reply, &size, &st), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(reply[6], 1);
    EXPECT_EQ(st.Flags & VORNLIB2_IS_FLAGS_VI_IOC_STATUS_VALID,
              VORNLIB2_IS_FLAGS_VI_IOC_STATUS_VALID);
    EXPECT_EQ(st.IocStatus, 0x0007);
    VORNLIB2_IOC_STATUS last;
    EXPECT_EQ(VornLib2GetLastError(&last), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(last.IocStatus, 0x0007);

    VORNLIB2_HANDLE unknown = 0x01000009;
    size = sizeof(reply);
    EXPECT_EQ(VornLib2GetPortFacts(&unknown, 0, reply, &size, &st),
              ZANDRI_STATUS_ADAPTER_NOT_FOUND);
    LibTestShutdown();
  }));
}

// The driver maps a device's bus and target to its controller handle and back; a device it does
// not know leaves the side asked for at its "none" value.
TEST(LibPages, BusTargetMappingBothWays) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    Discover();
    VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
    VORNLIB2_HANDLE h = kItAdapter;
    struct Case {
      U32 bus, target;
      U16 devHandle;
      U32 wantBus, wantTarget;
      U16 wantDevHandle;
    };
    const Case cases[] = {
        {0, 0, 0xFFFF, 0, 0, 0x0009},
        {0, 1, 0xFFFF, 0, 1, 0x000A},
        {0, 7, 0xFFFF, 0, 7, 0xFFFF},
        {0xFFFFFFFF, 0xFFFFFFFF, 0x000A, 0, 1, 0x000A},
        {0xFFFFFFFF, 0xFFFFFFFF, 0x0009, 0, 0, 0x0009},
        {0xFFFFFFFF, 0xFFFFFFFF, 0x0123, 0xFFFFFFFF, 0xFFFFFFFF, 0x0123},
    };
    for (const Case& c : cases) {
      U32 bus = c.bus, target = c.target;
      U16 dh = c.devHandle;
      EXPECT_EQ(GetBusTargetDevHandle(pExt, &h, &bus, &target, &dh), ZANDRI_STATUS_SUCCESS);
      EXPECT_EQ(bus, c.wantBus) << c.bus << "/" << c.target << "/" << c.devHandle;
      EXPECT_EQ(target, c.wantTarget) << c.bus << "/" << c.target << "/" << c.devHandle;
      EXPECT_EQ(dh, c.wantDevHandle) << c.bus << "/" << c.target << "/" << c.devHandle;
    }
    U32 bus = 0, target = 0;
    U16 dh = 0xFFFF;
    EXPECT_EQ(GetBusTargetDevHandle(pExt, &h, nullptr, &target, &dh),
              ZANDRI_STATUS_ILLEGAL_REQUEST);
    EXPECT_EQ(GetBusTargetDevHandle(pExt, &h, &bus, nullptr, &dh), ZANDRI_STATUS_ILLEGAL_REQUEST);
    EXPECT_EQ(GetBusTargetDevHandle(pExt, &h, &bus, &target, nullptr),
              ZANDRI_STATUS_ILLEGAL_REQUEST);
    VORNLIB2_HANDLE unknown = 0x01000009;
    EXPECT_EQ(GetBusTargetDevHandle(pExt, &unknown, &bus, &target, &dh),
              ZANDRI_STATUS_ADAPTER_NOT_FOUND);
    EXPECT_EQ(dh, 0xFFFF);
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  EXPECT_EQ(CountLines(t, {" map ioc=0 "}), 6u);
}

}  // namespace

namespace {

// A transfer that names bytes it does not hand over is refused before any message is sent, with
// either revision of the message set; a size query needs no buffer.
TEST(LibPages, TransfersWithoutTheirBufferAreRefusedBeforeAMessage) {
  EmuFleet fleet(false);
  ASSERT_TRUE(
      fleet.Tool("add", {"--node", "/dev/vorn2ctl", "--ioc", "2", "--device-id", "0x0097"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    U32 count = 0;
    VornLib2GetAdapterCount(
        &count, VORNLIB2_DISC_FLAG_EXCLUDE_DEVICES | VORNLIB2_DISC_FLAG_EXCLUDE_INT_RAID);
    ASSERT_EQ(count, 3u);
    LibTestShutdown();
  }));
  const size_t before = fleet.Transcript().size();
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    U32 count = 0;
    VornLib2GetAdapterCount(
        &count, VORNLIB2_DISC_FLAG_EXCLUDE_DEVICES | VORNLIB2_DISC_FLAG_EXCLUDE_INT_RAID);
    for (VORNLIB2_HANDLE h : {kItAdapter, VORNLIB2_HANDLE{0x01000003}}) {
      SCOPED_TRACE(h);
      U8 reply[32];
      U32 size = sizeof(reply);
      EXPECT_EQ(VornLib2FirmwareDownload(&h, nullptr, 16, 0, TESK2_FW_DOWNLOAD_ITYPE_BIOS, 1, reply,
                                         &size, nullptr),
                ZANDRI_STATUS_ILLEGAL_REQUEST);
      size = sizeof(reply);
      EXPECT_EQ(VornLib2FirmwareUpload(&h, nullptr, 16, 0, TESK2_FW_UPLOAD_ITYPE_FW_FLASH, reply,
                                       &size, nullptr),
                ZANDRI_STATUS_ILLEGAL_REQUEST);
      // The size query of the same region goes out and answers the region's size.
      std::memset(reply, 0, sizeof(reply));
      size = sizeof(reply);
      EXPECT_EQ(VornLib2FirmwareUpload(&h, nullptr, 0, 0, TESK2_FW_UPLOAD_ITYPE_FW_FLASH, reply,
                                       &size, nullptr),
                ZANDRI_STATUS_SUCCESS);
      U32 regionSize = 0;
      std::memcpy(&regionSize, reply + 20, sizeof(regionSize));
      EXPECT_GT(regionSize, 0u);
    }
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  std::vector<std::string> after(t.begin() + static_cast<std::ptrdiff_t>(before), t.end());
  // Only the two size queries reach a controller: no download, one upload each.
  EXPECT_EQ(CountLines(after, {"command ioc=0 function=0x09 "}), 0u);
  EXPECT_EQ(CountLines(after, {"command ioc=2 function=0x09 "}), 0u);
  EXPECT_EQ(CountLines(after, {"command ioc=0 function=0x12 "}), 1u);
  EXPECT_EQ(CountLines(after, {"command ioc=2 function=0x12 "}), 1u);
}

// The transport's own open of an adapter's node: a descriptor the driver answers on, or the
// reason there is none.
TEST(LibPages, OpeningAnAdaptersNode) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    Discover();
    VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
    VORNLIB2_HANDLE h = kIrAdapter;
    int fd = -1;
    ASSERT_EQ(OpenAdapterHandle(pExt, &h, &fd), ZANDRI_STATUS_SUCCESS);
    ASSERT_GE(fd, 0);
    VORN_DRV_IOC_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.Header.IocNumber = 1;
    info.Header.MaxDataSize = sizeof(info);
    EXPECT_EQ(ioctl(fd, VORN_DRV_IOCTL_IOC_INFO, &info), 0);
    EXPECT_EQ(info.PciDeviceId, 0x0081u);
    EXPECT_EQ(close(fd), 0);

    fd = 1234;
    VORNLIB2_HANDLE unknown = 0x01000009;
    EXPECT_EQ(OpenAdapterHandle(pExt, &unknown, &fd), ZANDRI_STATUS_ADAPTER_NOT_FOUND);
    EXPECT_EQ(OpenAdapterHandle(pExt, &h, nullptr), ZANDRI_STATUS_FAILED);
    EXPECT_EQ(OpenAdapterHandle(nullptr, &h, &fd), ZANDRI_STATUS_FAILED);
    EXPECT_EQ(fd, 1234);
    LibTestShutdown();
  }));
  // A node that cannot be opened any more: the open's errno is kept.
  ASSERT_TRUE(fleet.Tool("fault", {"--node", "/dev/vorn2ctl", "--open-errno", "EACCES"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    LibTestAddAdapter("/dev/vorn2ctl", 0);
    VORNLIB2_HANDLE h = kItAdapter;
    int fd = 1234;
    EXPECT_EQ(OpenAdapterHandle(gPtrLibraryExtension, &h, &fd), ZANDRI_STATUS_DISCOVERY_FAILURE);
    EXPECT_EQ(fd, 1234);
    S32 err = 0;
    EXPECT_EQ(VornLib2GetLastErrno(&err), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(err, EACCES);
    LibTestShutdown();
  }));
}

}  // namespace

namespace {

// The RAID page getters take a library volume or disk handle in place of the controller's
// address: a volume handle stands for its device handle, a disk handle addresses the disk by its
// device handle. A handle that names no entry is refused before a message goes out.
TEST(LibPages, RaidPagesAddressedByLibraryHandles) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.RunAttached([&fleet] {
    LibTestRestart();
    U32 count = 0;
    ASSERT_EQ(VornLib2GetAdapterCount(&count, 0), ZANDRI_STATUS_SUCCESS);
    VORNLIB2_HANDLE ir = kIrAdapter;
    VORNLIB2_HANDLE volume = 0;
    ASSERT_EQ(VornLib2GetRaidVolumeHandle(&ir, 0, &volume), ZANDRI_STATUS_SUCCESS);
    VORNLIB2_HANDLE member = 0;
    ASSERT_EQ(VornLib2GetRaidPhysDiskHandle(&volume, 0, &member), ZANDRI_STATUS_SUCCESS);
    const size_t discovered = fleet.Transcript().size();  // each request is written at once

    auto volumePage = [&ir](U32 form, U32 value, ZANDRI_STATUS* pStatus) {
      std::vector<U8> page(64, 0);
      U32 length = static_cast<U32>(page.size());
      *pStatus = VornLib2ConfigGetRaidVolumePage0(&ir, page.data(), &length,
                                                  VornLib2ConfigActionCurrent, form, value);
      return page;
    };
    auto diskPage = [&ir](U32 form, U32 value, ZANDRI_STATUS* pStatus) {
      std::vector<U8> page(120, 0);
      U32 length = static_cast<U32>(page.size());
      *pStatus = VornLib2ConfigGetRaidPhysDiskPage0(&ir, page.data(), &length,
                                                    VornLib2ConfigActionCurrent, form, value);
      return page;
    };
    ZANDRI_STATUS s1 = ZANDRI_STATUS_FAILED, s2 = ZANDRI_STATUS_FAILED;
    EXPECT_EQ(volumePage(VORNLIB2_CONFIG_FORM_BY_HANDLE, volume, &s1),
              volumePage(VORNLIB2_CONFIG_FORM_BY_HANDLE, 0x0140, &s2));
    EXPECT_EQ(s1, ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(s2, ZANDRI_STATUS_SUCCESS);
    const std::vector<U8> byHandle = diskPage(VORNLIB2_CONFIG_FORM_BY_NUMBER, member, &s1);
    EXPECT_EQ(s1, ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(byHandle, diskPage(VORNLIB2_CONFIG_FORM_BY_NUMBER, 0, &s2));
    EXPECT_EQ(s2, ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(byHandle[4], 0x09);  // the member's device handle
    EXPECT_EQ(byHandle[7], 0);     // physical disk number 0

    const size_t sent = fleet.Transcript().size();
    EXPECT_GT(sent, discovered);
    // Handles of the right kind that name nothing.
    volumePage(VORNLIB2_CONFIG_FORM_BY_HANDLE, 0x10777777, &s1);
    EXPECT_EQ(s1, ZANDRI_STATUS_INVALID_HANDLE);
    diskPage(VORNLIB2_CONFIG_FORM_BY_NUMBER, 0x08777777, &s1);
    EXPECT_EQ(s1, ZANDRI_STATUS_INVALID_HANDLE);
    EXPECT_EQ(fleet.Transcript().size(), sent);

    LibTestShutdown();
    volumePage(VORNLIB2_CONFIG_FORM_BY_HANDLE, volume, &s1);
    EXPECT_EQ(s1, ZANDRI_STATUS_FAILED);
    diskPage(VORNLIB2_CONFIG_FORM_BY_NUMBER, member, &s1);
    EXPECT_EQ(s1, ZANDRI_STATUS_FAILED);
    EXPECT_EQ(fleet.Transcript().size(), sent);
  }));
  const std::vector<std::string> t = fleet.Transcript();
  // Both volume reads by handle form 1, the member read by device handle (form 2).
  EXPECT_GE(CountLines(t, {"config read current page 08.00 address 0x10000140"}), 2u);
  EXPECT_GE(CountLines(t, {"config read current page 0a.00 address 0x20000009"}), 1u);
  EXPECT_GE(CountLines(t, {"config read current page 0a.00 address 0x10000000"}), 1u);
}

}  // namespace
