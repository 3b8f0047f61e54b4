// The transport and adapter discovery against the emulated driver and controllers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "lib_emu_support.h"
#include "lib_test_support.h"
#include "VornLib2Xfer.h"
#include "tesk2/tesk2_fw.h"

namespace {

// With these flags the tests below get adapters from /dev/vorn2ctl_fd and /dev/vorn2ctl, while
// /dev/vorn3ctl and /dev/hpvsactl are not even opened. A 0x007E chip is filtered out as well, so a
// fleet that has one yields one adapter fewer than it holds.
constexpr U32 kUtilityFlags = 0x8200000F;
constexpr U32 kExcludeMaps =
    VORNLIB2_DISC_FLAG_EXCLUDE_DEVICES | VORNLIB2_DISC_FLAG_EXCLUDE_INT_RAID;

// Names are copied into strings, so a result stays valid after the info record it came from is
// reused for the next index.
struct Found {
  VORNLIB2_HANDLE handle;
  std::string name;
  std::string description;
};

// Discovers with the flags and returns what GetAdapterInfo reports, in order.
std::vector<Found> DiscoverAll(U32 flags, ZANDRI_STATUS* pStatus = nullptr) {
  // The count from discovery and the number of records that can be fetched are obtained separately
  // and compared at the end. The comparison is an EXPECT, so a mismatch fails the test but the
  // caller still gets the list.
  U32 count = 0;
  ZANDRI_STATUS s = VornLib2GetAdapterCount(&count, flags);
  if (pStatus != nullptr) {
    *pStatus = s;
  }
  std::vector<Found> found;
  // The loop has no bound of its own: it stops at the first index that does not succeed, which
  // past the end of the list is ZANDRI_STATUS_ADAPTER_OUT_OF_RANGE. An adapter in the middle whose
  // refresh fails would also end it early, and the count comparison would then show the gap.
  for (U32 i = 0;; ++i) {
    VORNLIB2_ADAPTER_INFO info;
    // The size is passed by address and can be written by the call, so it is set afresh for each
    // index.
    U32 size = sizeof(info);
    if (VornLib2GetAdapterInfo(i, nullptr, &info, &size) != ZANDRI_STATUS_SUCCESS) {
      break;
    }
    found.push_back({info.Handle, info.SystemAdapterInfo.FriendlyName,
                     info.SystemAdapterInfo.DeviceDescription});
  }
  EXPECT_EQ(found.size(), count);
  return found;
}

// An IOC facts message as a raw request record.
struct FactsExchange {
  // The function code sits in byte 3 of the frame. The 12 bytes of this array are what the
  // transcript shows as msg=12.
  U8 frame[12] = {0, 0, 0, TESK2_FUNCTION_IOC_FACTS};
  U8 reply[64] = {};
  VORNLIB2_IOCTL_REQUEST req;
  // The request points into this object's own frame and reply arrays, so the object must outlive
  // the exchange and must not be copied: a copy's request would still point at the arrays of the
  // source. Fields left at zero ask for no data transfer and no sense buffer, and a zero Timeout
  // reaches the driver as timeout=10.
  explicit FactsExchange(VORNLIB2_HANDLE handle) {
    std::memset(&req, 0, sizeof(req));
    req.Size = sizeof(req);
    req.Handle = handle;
    req.Signature = VORNLIB2_IOCTL_REQUEST_SIGNATURE;
    req.RequestSize = sizeof(frame);
    req.Request = frame;
    req.ReplySize = sizeof(reply);
    req.Reply = reply;
  }
};

// A boot image of `size` bytes whose PCI data structure has the given structure revision;
// revision word 0x0203, version bytes 0x11 0x12 at +24 and 0x21 0x22 at +28.
std::vector<U8> BootImage(size_t size, U8 structRevision) {
  // The highest byte written is 0x40 + 29 = 93, so size must be at least 94; nothing here checks
  // it.
  std::vector<U8> img(size, 0);
  img[0] = 0x55;
  img[1] = 0xAA;
  // Low byte of the little-endian offset of the PCI data structure. The high byte stays zero,
  // which puts the structure at 0x0040, the base used for the offsets below.
  img[0x18] = 0x40;
  img[0x40 + 0x0C] = structRevision;
  // The revision word is stored low byte first: 0x03 then 0x02 makes 0x0203, the upper half of the
  // version that the boot region tests expect.
  img[0x40 + 0x12] = 0x03;
  img[0x40 + 0x13] = 0x02;
  img[0x40 + 24] = 0x11;
  img[0x40 + 25] = 0x12;
  img[0x40 + 28] = 0x21;
  img[0x40 + 29] = 0x22;
  return img;
}

void WriteFile(const std::string& path, const std::vector<U8>& bytes) {
  // An existing blob is replaced, not appended to. The stream closes when the function returns, so
  // the bytes are in the file before the caller starts its child process.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// What discovery could not report is kept, in the order met, each once: a probe whose IOC
// information fails with something other than "no controller" (location unknown), an adapter
// whose information cannot be completed when first asked for (location known), and a node that
// will not open. "No controller with that number" (ENODEV) and an absent node are not noted.
TEST(LibEmuDiscovery, SkippedAdaptersAreKeptWithTheirReasons) {
  EmuFleet fleet(false);  // 0x0072 at IOC 0 and 0x0081 at IOC 1 on /dev/vorn2ctl
  ASSERT_TRUE(fleet.Tool("add", {"--node", "/dev/vorn2ctl", "--ioc", "2", "--device-id", "0x0064",
                                 "--pci", "07:00.0"}));
  ASSERT_TRUE(
      fleet.Tool("add", {"--node", "/dev/vorn2ctl_fd", "--ioc", "0", "--device-id", "0x0064"}));
  ASSERT_TRUE(fleet.Tool("fault", {"--node", "/dev/vorn2ctl_fd", "--open-errno", "EACCES"}));
  ASSERT_TRUE(fleet.Tool("fault", {"--adapter", "0", "--ioctl", "info", "--errno", "EIO"}));
  // Adapter 2: facts fail during discovery, then its completion's IOC information.
  ASSERT_TRUE(fleet.Tool(
      "fault", {"--adapter", "2", "--ioctl", "command", "--errno", "EAGAIN", "--nth", "1"}));
  ASSERT_TRUE(fleet.Tool(
      "fault", {"--adapter", "2", "--ioctl", "info", "--errno", "ETIMEDOUT", "--from", "2"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    VORNLIB2_SKIPPED_ADAPTER skipped{};
    EXPECT_EQ(VornLib2GetSkippedAdapter(0, &skipped), ZANDRI_STATUS_NO_MORE_ITEMS);
    U32 count = 0;
    VornLib2GetAdapterCount(&count, kUtilityFlags);
    EXPECT_EQ(count, 2u);  // Darro_2 and the adapter at IOC 2, which cannot be completed
    VORNLIB2_ADAPTER_INFO info;
    U32 size = sizeof(info);
    EXPECT_EQ(VornLib2GetAdapterInfo(0, nullptr, &info, &size), ZANDRI_STATUS_SUCCESS);
    EXPECT_STREQ(info.SystemAdapterInfo.FriendlyName, "Darro_2");
    // Asked twice, the adapter that cannot be completed is noted once.
    EXPECT_NE(VornLib2GetAdapterInfo(1, nullptr, &info, &size), ZANDRI_STATUS_SUCCESS);
    EXPECT_NE(VornLib2GetAdapterInfo(1, nullptr, &info, &size), ZANDRI_STATUS_SUCCESS);

    struct Expected {
      const char* node;
      U32 ioc;
      U32 pciKnown;
      U32 bus;
      S32 err;
    };
    const Expected expected[] = {
        {"/dev/vorn2ctl_fd", VORNLIB2_SKIPPED_WHOLE_NODE, 0, 0, EACCES},
        {"/dev/vorn2ctl", 0, 0, 0, EIO},
        {"/dev/vorn2ctl", 2, 1, 7, ETIMEDOUT},
    };
    for (U32 i = 0; i < std::size(expected); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(VornLib2GetSkippedAdapter(i, &skipped), ZANDRI_STATUS_SUCCESS);
      EXPECT_STREQ(skipped.DevicePath, expected[i].node);
      EXPECT_EQ(skipped.IocNumber, expected[i].ioc);
      EXPECT_EQ(skipped.PciAddressKnown, expected[i].pciKnown);
      EXPECT_EQ(skipped.PciAddress.u.bits.BusNumber, expected[i].bus);
      EXPECT_EQ(skipped.Errno, expected[i].err);
      EXPECT_NE(skipped.Status, ZANDRI_STATUS_SUCCESS);
    }
    EXPECT_EQ(VornLib2GetSkippedAdapter(std::size(expected), &skipped),
              ZANDRI_STATUS_NO_MORE_ITEMS);
    EXPECT_EQ(VornLib2GetSkippedAdapter(0, nullptr), ZANDRI_STATUS_FAILED);
  }));
}

// The pattern of these tests: the parent sets up the fleet, the child drives the library and
// checks what it reports, then the parent counts transcript lines to check what reached the
// driver. A failed ASSERT inside the lambda leaves just the lambda; the parent learns of it from
// the result of RunAttached.
TEST(LibEmuDiscovery, UtilityFlagsNodesHandlesAndCounts) {
  EmuFleet fleet(false);  // 0x0072 at IOC 0 and 0x0081 (IR) at IOC 1 on /dev/vorn2ctl
  ASSERT_TRUE(
      fleet.Tool("add", {"--node", "/dev/vorn2ctl_fd", "--ioc", "0", "--device-id", "0x0064"}));
  ASSERT_TRUE(
      fleet.Tool("add", {"--node", "/dev/vorn3ctl", "--ioc", "0", "--device-id", "0x0097"}));
  ASSERT_TRUE(
      fleet.Tool("add", {"--node", "/dev/hpvsactl", "--ioc", "0", "--device-id", "0x0045"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    ZANDRI_STATUS status = ZANDRI_STATUS_FAILED;
    std::vector<Found> found = DiscoverAll(kUtilityFlags, &status);
    EXPECT_EQ(status, ZANDRI_STATUS_SUCCESS);
    ASSERT_EQ(found.size(), 3u);
    // Handles count up from 0x01000001 in discovery order, and the adapter on /dev/vorn2ctl_fd
    // comes first although it was added after those on /dev/vorn2ctl. The host number in the
    // description is the IOC number on the node, so it repeats across nodes: the first two
    // adapters are both SAS Host 0.
    EXPECT_EQ(found[0].handle, 0x01000001u);
    EXPECT_EQ(found[0].name, "Quell_1");
    EXPECT_EQ(found[0].description, "SAS Host 0");
    EXPECT_EQ(found[1].handle, 0x01000002u);
    EXPECT_EQ(found[1].name, "Mosk");
    EXPECT_EQ(found[1].description, "SAS Host 0");
    EXPECT_EQ(found[2].handle, 0x01000003u);
    EXPECT_EQ(found[2].name, "Darro_2");
    EXPECT_EQ(found[2].description, "SAS Host 1");

    // The second list entry, handle 0x01000002: the 0x0072 chip at IOC 0 of /dev/vorn2ctl. Its
    // successor is the 0x0081 chip with IR firmware.
    VORNLIB2_ADAPTER_ENTRY* a = gPtrLibraryExtension->AdapterList->Next;
    EXPECT_STREQ(a->DevicePath, "/dev/vorn2ctl");
    EXPECT_EQ(a->PciVendorId, 0x1000);
    EXPECT_EQ(a->PciDeviceId, 0x0072);
    EXPECT_EQ(a->InfoValid, 1u);
    EXPECT_EQ(a->IsIRFirmware, 0u);
    EXPECT_EQ(a->Next->IsIRFirmware, 1u);
    EXPECT_EQ(a->Next->AdapterInfo.DriverAdapterInfo.IsIRFirmware, 1);
    EXPECT_EQ(a->AdapterInfo.DriverAdapterInfo.PciDeviceHwRev, 2u);
    EXPECT_EQ(a->AdapterInfo.DriverAdapterInfo.PciSSDeviceId, 0x3020u);
    EXPECT_EQ(a->AdapterInfo.DriverAdapterInfo.PciAddress.u.bits.BusNumber, 3u);
    EXPECT_NE(a->AdapterInfo.DriverAdapterInfo.BiosVersion, 0u);
    EXPECT_NE(a->IocFacts.MsgVersion, 0);

    // With a handle the index is not used.
    VORNLIB2_HANDLE h = 0x01000003;
    // Index 99 is far beyond the three adapters, so success here can come only from the handle.
    VORNLIB2_ADAPTER_INFO byHandle;
    U32 size = sizeof(byHandle);
    EXPECT_EQ(VornLib2GetAdapterInfo(99, &h, &byHandle, &size), ZANDRI_STATUS_SUCCESS);
    EXPECT_STREQ(byHandle.SystemAdapterInfo.FriendlyName, "Darro_2");
    EXPECT_EQ(size, sizeof(byHandle));

    // A second call with other flags keeps the list and probes nothing.
    U32 count = 0;
    EXPECT_EQ(VornLib2GetAdapterCount(&count, 0), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(count, 3u);
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  EXPECT_EQ(CountLines(t, {"/dev/vorn3ctl"}), 0u);
  EXPECT_EQ(CountLines(t, {"/dev/hpvsactl"}), 0u);
  // One scan asks a node about IOC numbers 0 to 254, which makes 255 requests. A second scan, had
  // the later count call started one, would have doubled this to 510. The fragment "/dev/vorn2ctl
  // info" does not match lines of the _fd node, because there "_fd" follows the node name
  // directly.
  EXPECT_EQ(CountLines(t, {"/dev/vorn2ctl_fd info ioc="}), 255u);
  EXPECT_EQ(CountLines(t, {"/dev/vorn2ctl info ioc="}), 255u);
  EXPECT_EQ(CountLines(t, {"/dev/vorn2ctl info ioc=255"}), 0u);
  EXPECT_EQ(CountLines(t, {"function=0x03 "}), 3u);  // one facts exchange per adapter
  // Device discovery with these flags sends nothing: the only pages read are the IR adapter's
  // IO unit page 1 (header and page), for its RAID-firmware test.
  EXPECT_EQ(CountLines(t, {"function=0x04 "}), 2u);
}

TEST(LibEmuDiscovery, NoAdaptersOpensEachAdmittedNodeOncePerDiscovery) {
  EmuFleet fleet(true);
  // All four nodes refuse to open, including the two that these flags do not admit, so no adapter
  // can be found whichever node is tried.
  for (const char* node : {"/dev/vorn2ctl_fd", "/dev/vorn2ctl", "/dev/hpvsactl", "/dev/vorn3ctl"}) {
    ASSERT_TRUE(fleet.Tool("fault", {"--node", node, "--open-errno", "EACCES"}));
  }
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    // A nonzero start value shows that the failing call itself writes the zero.
    U32 count = 9;
    EXPECT_EQ(VornLib2GetAdapterCount(&count, kUtilityFlags), ZANDRI_STATUS_FAILED);
    EXPECT_EQ(count, 0u);
    // An empty list is not kept as a result: the second call runs discovery again, unlike a call
    // made when adapters are already listed.
    EXPECT_EQ(VornLib2GetAdapterCount(&count, kUtilityFlags), ZANDRI_STATUS_FAILED);
    EXPECT_EQ(count, 0u);
    VORNLIB2_ADAPTER_INFO info;
    U32 size = sizeof(info);
    EXPECT_EQ(VornLib2GetAdapterInfo(0, nullptr, &info, &size), ZANDRI_STATUS_ADAPTER_OUT_OF_RANGE);
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  // Two opens are one for each of the two count calls. A refused open ends the work on that node;
  // it is not repeated for each IOC number.
  EXPECT_EQ(CountLines(t, {"/dev/vorn2ctl_fd open"}), 2u);
  EXPECT_EQ(CountLines(t, {"/dev/vorn2ctl open"}), 2u);
  EXPECT_EQ(CountLines(t, {"/dev/hpvsactl"}), 0u);
  EXPECT_EQ(CountLines(t, {"/dev/vorn3ctl"}), 0u);
}

// The expected friendly names are in discovery order, since they are compared as a whole vector.
struct FilterCase {
  const char* name;
  U32 flags;
  std::vector<std::string> expected;
};

TEST(LibEmuDiscovery, FamilyFilterChipRulesAndFlashCardFilter) {
  EmuFleet fleet(true);
  // The array index becomes the IOC number, so with the filter off the names come out in this
  // order: 0x0072 is Mosk, 0x007E is ZandriNolvex, 0x0097 is Hovet and 0x0099 is Unknown. The
  // 0x0090 chip on /dev/vorn3ctl follows as Castry_1.
  const char* ids[] = {"0x0072", "0x007E", "0x0097", "0x0099"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(fleet.Tool(
        "add", {"--node", "/dev/vorn2ctl", "--ioc", std::to_string(i), "--device-id", ids[i]}));
  }
  ASSERT_TRUE(
      fleet.Tool("add", {"--node", "/dev/vorn3ctl", "--ioc", "0", "--device-id", "0x0090"}));
  // The filter works on nodes as well as chips. The SAS2 case drops the 0x0097 chip but keeps
  // 0x0099, which has no name of its own; the SAS3 case reports nothing from /dev/vorn2ctl, not
  // even its 0x0097 chip.
  const FilterCase cases[] = {
      {"SAS2 only", VORNLIB2_DISC_FLAG_ALL_SAS | kExcludeMaps, {"Mosk", "Unknown"}},
      {"SAS3 adds its node and chips",
       VORNLIB2_DISC_FLAG_USE_FAMILY_FILTER | VORNLIB2_DISC_FLAG_FAMILY_SAS3 | kExcludeMaps,
       {"Castry_1"}},
      {"filter off admits everything",
       kExcludeMaps,
       {"Mosk", "ZandriNolvex", "Hovet", "Unknown", "Castry_1"}},
      // The flash-card filter drops the 0x0072 chip whose page-0 chip name is not 6202...
      {"flash cards",
       VORNLIB2_DISC_FLAG_USE_FAMILY_FILTER | VORNLIB2_DISC_FLAG_PCIESSD | kExcludeMaps,
       {"ZandriNolvex", "Unknown"}},
  };
  for (const FilterCase& c : cases) {
    // Each case needs a library without an adapter list, because a count call keeps an existing
    // list whatever flags it is given. The fleet itself is shared, which works as the cases only
    // read from it.
    EXPECT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      std::vector<Found> found = DiscoverAll(c.flags);
      std::vector<std::string> names;
      for (const Found& f : found) {
        names.push_back(f.name);
      }
      EXPECT_EQ(names, c.expected) << c.name;
      LibTestShutdown();
    })) << c.name;
  }
}

TEST(LibEmuDiscovery, FlashCardFilterKeepsThe6202Chip) {
  EmuFleet fleet(false);
  ASSERT_TRUE(
      fleet.Tool("add", {"--node", "/dev/vorn2ctl", "--ioc", "2", "--device-id", "0x0072"}));
  ASSERT_TRUE(
      fleet.Tool("add", {"--node", "/dev/vorn2ctl", "--ioc", "3", "--device-id", "0x007E"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    // Four adapters exist, at IOC 0 to 3, and the 0x007E at IOC 3 is the one missing. This first
    // discovery serves to get a handle for the page write below.
    ASSERT_EQ(DiscoverAll(kUtilityFlags).size(), 3u);  // the flash card is filtered out
    // Give the first adapter a persistent page 0 whose chip name begins "6202".
    VORNLIB2_HANDLE h = 0x01000001;
    U8 page[76] = {};
    U32 len = sizeof(page);
    // The page is read before it is changed, so that the write hands back its header and remaining
    // fields as the controller gave them. The persistent copy is used because that is the one the
    // flash-card filter reads.
    ASSERT_EQ(VornLib2ConfigGetPage(&h, 0, 0x09, 0, 0, VornLib2ConfigActionNVRAM, page, &len),
              ZANDRI_STATUS_SUCCESS);
    // The chip name starts at offset 4. Seven characters and the terminating null make the 8 bytes
    // copied, so nothing of a longer earlier name is left attached to it.
    std::memcpy(page + 4, "6202-8e", 8);
    len = sizeof(page);
    ASSERT_EQ(VornLib2ConfigSetPage(&h, 0, 0x09, 0, 0, VornLib2ConfigActionNVRAM, page, &len),
              ZANDRI_STATUS_SUCCESS);

    // Without the restart the next count call would keep the three adapters already listed and
    // ignore the new flags.
    LibTestRestart();
    ZANDRI_STATUS status = ZANDRI_STATUS_FAILED;
    std::vector<Found> found = DiscoverAll(
        VORNLIB2_DISC_FLAG_PCIESSD_SAS | VORNLIB2_DISC_FLAG_USE_FAMILY_FILTER | kExcludeMaps,
        &status);
    EXPECT_EQ(status, ZANDRI_STATUS_SUCCESS);
    // Again three adapters, but not the same ones: the 0x007E at IOC 3 is now admitted and the
    // 0x0072 at IOC 2 is gone. The host numbers therefore go from 1 to 3.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].description, "SAS Host 0");  // 6202 chip kept
    EXPECT_EQ(found[1].name, "Darro_2");            // other chips are always kept
    EXPECT_EQ(found[2].name, "ZandriNolvex");       // the 0x0072 at IOC 2 was dropped
    EXPECT_EQ(found[2].description, "SAS Host 3");
    LibTestShutdown();
  }));
}

// The flash-card filter removes a 0x0072 chip only when its manufacturing page 0 was read and
// names another chip; an adapter whose page cannot be read is kept.
TEST(LibEmuDiscovery, FlashCardFilterKeepsWhatItCannotCheck) {
  struct Case {
    const char* name;
    const char* fault;  // controller fault on adapter 0, or null
    std::vector<std::string> expected;
    // Configuration messages to adapter 0: the size query, then the read (its own header first).
    size_t pageMessages;
  };
  // The message counts show where each path ends. A refused header stops after the size query,
  // which is 1 message. A refused persistent copy gets through the size query and the read's own
  // header before the read itself is refused, which is 3, as many as a read that succeeds.
  const Case cases[] = {
      {"page read, other chip: removed", nullptr, {"Darro_2"}, 3},
      {"header refused", "fault.config.09.00.a0.status", {"Mosk", "Darro_2"}, 1},
      {"persistent copy refused", "fault.config.09.00.a6.status", {"Mosk", "Darro_2"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fleet for each case, so that a fault does not carry over and the transcript counts start
    // from zero.
    EmuFleet fleet(false);
    if (c.fault != nullptr) {
      ASSERT_TRUE(fleet.Tool("set", {"--adapter", "0", c.fault, "0x0022"}));
    }
    ASSERT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      std::vector<Found> found = DiscoverAll(VORNLIB2_DISC_FLAG_PCIESSD_SAS |
                                             VORNLIB2_DISC_FLAG_USE_FAMILY_FILTER | kExcludeMaps);
      std::vector<std::string> names;
      for (const Found& f : found) {
        names.push_back(f.name);
      }
      EXPECT_EQ(names, c.expected);
      LibTestShutdown();
    }));
    const std::vector<std::string> t = fleet.Transcript();
    EXPECT_EQ(CountLines(t, {"ioc=0 function=0x04 "}), c.pageMessages);
    // Without a fault the persistent page of both adapters is read. Either fault takes away the
    // line of adapter 0 and leaves that of adapter 1.
    EXPECT_EQ(CountLines(t, {"config read nvram page 09.00"}), c.fault == nullptr ? 2u : 1u);
  }
}

// The refresh of an unfinished adapter starts with the driver's IOC information; when that
// fails the call fails, the caller's record is left alone and a later call tries again.
TEST(LibEmuDiscovery, RefreshWhoseDriverRequestFailsCopiesNothing) {
  EmuFleet fleet(false);
  // Failing the first command, the facts request of discovery, leaves adapter 0 listed but
  // unfinished. That is what makes GetAdapterInfo refresh it; a finished adapter would not need
  // the second information request that the next fault is set for.
  ASSERT_TRUE(
      fleet.Tool("fault", {"--adapter", "0", "--ioctl", "command", "--errno", "EIO", "--once"}));
  // IOC information requests of adapter 0: discovery's probe is the first, the refresh the second.
  ASSERT_TRUE(
      fleet.Tool("fault", {"--adapter", "0", "--ioctl", "info", "--errno", "ENXIO", "--nth", "2"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    U32 count = 0;
    VornLib2GetAdapterCount(&count, kUtilityFlags);
    ASSERT_EQ(count, 2u);
    VORNLIB2_ADAPTER_INFO info;
    // The fill pattern makes any write by the failing call visible: Handle must still read
    // 0xA5A5A5A5 afterwards.
    std::memset(&info, 0xA5, sizeof(info));
    U32 size = sizeof(info);
    EXPECT_EQ(VornLib2GetAdapterInfo(0, nullptr, &info, &size), ZANDRI_STATUS_IOCTL_ERROR);
    EXPECT_EQ(info.Handle, 0xA5A5A5A5u);
    // The entry stays unfinished after the failure, and this is what lets the same call below try
    // the refresh again.
    EXPECT_EQ(gPtrLibraryExtension->AdapterList->InfoValid, 0u);

    EXPECT_EQ(VornLib2GetAdapterInfo(0, nullptr, &info, &size), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(info.Handle, 0x01000001u);
    EXPECT_EQ(info.DriverAdapterInfo.PciDeviceId, 0x0072u);
    EXPECT_EQ(gPtrLibraryExtension->AdapterList->InfoValid, 1u);
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  EXPECT_EQ(CountLines(t, {"/dev/vorn2ctl info ioc=0 ", "ENXIO (fault)"}), 1u);
  // Three requests: the probe of discovery, the refresh that failed and the one that succeeded.
  EXPECT_EQ(CountLines(t, {"/dev/vorn2ctl info ioc=0 "}), 3u);
  // The power and PCIe state is read on both refreshes, the failed one too (each time the size
  // query, then the page with its own header first).
  EXPECT_EQ(CountLines(t, {"config header page 00.07"}), 4u);
  EXPECT_EQ(CountLines(t, {"config read current page 00.07"}), 2u);
}

TEST(LibEmuDiscovery, AdapterWhoseFactsFailIsCompletedByGetAdapterInfo) {
  EmuFleet fleet(false);
  // The fault applies once, so the facts request of discovery fails and the one made by the
  // refresh goes through.
  ASSERT_TRUE(
      fleet.Tool("fault", {"--adapter", "0", "--ioctl", "command", "--errno", "EIO", "--once"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    U32 count = 0;
    VornLib2GetAdapterCount(&count, kUtilityFlags);
    EXPECT_EQ(count, 2u);
    // The failed adapter keeps its place at the head of the list. The entry pointer is held across
    // the GetAdapterInfo call below, which completes this same entry in place.
    VORNLIB2_ADAPTER_ENTRY* a = gPtrLibraryExtension->AdapterList;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->InfoValid, 0u);
    EXPECT_EQ(a->IsIRFirmware, 0u);
    EXPECT_EQ(a->IsTesk25, 0u);
    EXPECT_EQ(a->IocFacts.MsgVersion, 0);
    EXPECT_EQ(a->Next->InfoValid, 1u);

    VORNLIB2_ADAPTER_INFO info;
    std::memset(&info, 0, sizeof(info));
    U32 size = sizeof(info);
    EXPECT_EQ(VornLib2GetAdapterInfo(0, nullptr, &info, &size), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(a->InfoValid, 1u);
    EXPECT_EQ(info.Handle, 0x01000001u);
    EXPECT_EQ(info.DriverAdapterInfo.PciDeviceId, 0x0072u);
    EXPECT_STREQ(info.SystemAdapterInfo.FriendlyName, "Mosk");
    // The facts are read with the refresh, so the boot region can be read as well.
    EXPECT_NE(a->IocFacts.MsgVersion, 0);
    EXPECT_NE(info.DriverAdapterInfo.BiosVersion, 0u);
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  EXPECT_EQ(CountLines(t, {"/dev/vorn2ctl info ioc=0 "}), 2u);  // discovery and the refresh
  // The fragments must all occur in one line. The failed request is picked out by its 12-byte
  // message and the EIO result, the repeated one by its function code and "ok".
  EXPECT_EQ(CountLines(t, {"ioc=0 msg=12 ", "-> EIO"}), 1u);
  EXPECT_EQ(CountLines(t, {"ioc=0 function=0x03 ", "-> ok"}), 1u);
  EXPECT_EQ(CountLines(t, {"/dev/vorn2ctl info ioc=1 "}), 1u);
  // Power and PCIe state of the refreshed adapter: its header, then header and page.
  EXPECT_EQ(CountLines(t, {"page 00.07"}), 3u);
  // The same three messages, counted by function code: apart from the power and PCIe state, no
  // configuration page of adapter 0 is requested.
  EXPECT_EQ(CountLines(t, {"ioc=0 function=0x04 "}), 3u);
}

TEST(LibEmuDiscovery, BootRegionReadInChunksAndVersionByStructureRevision) {
  struct Case {
    U8 structRevision;
    U32 expected;
  };
  // The structure revision decides which version bytes are used. Revision 3 takes 0x21 0x22 from
  // +28 and gives 0x02032122; revision 2 takes 0x11 0x12 from +24 and gives 0x02031112. The upper
  // half is the revision word 0x0203 in both.
  for (const Case c : {Case{3, 0x02032122}, Case{2, 0x02031112}}) {
    EmuFleet fleet(false);
    WriteFile(fleet.Dir() + "/adapters/0/blobs/flash.boot", BootImage(150000, c.structRevision));
    ASSERT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      U32 count = 0;
      VornLib2GetAdapterCount(&count, kUtilityFlags);
      VORNLIB2_ADAPTER_INFO info;
      U32 size = sizeof(info);
      ASSERT_EQ(VornLib2GetAdapterInfo(0, nullptr, &info, &size), ZANDRI_STATUS_SUCCESS);
      EXPECT_EQ(info.DriverAdapterInfo.BiosVersion, c.expected);
      LibTestShutdown();
    }));
    const std::vector<std::string> t = fleet.Transcript();
    // The request with in=0 asks for the size and transfers no data. The 150000 bytes then arrive
    // as 65536 + 65536 + 18928, the last piece being cut to what is left.
    EXPECT_EQ(CountLines(t, {"ioc=0 function=0x12", " in=0 "}), 1u);
    EXPECT_EQ(CountLines(t, {"ioc=0 function=0x12", " in=65536 "}), 2u);
    EXPECT_EQ(CountLines(t, {"ioc=0 function=0x12", " in=18928 "}), 1u);
  }
}

// The second 64 KiB piece of the boot region fails in the driver (the fourth command to adapter
// 0: IOC facts, size query, first piece, second piece): the adapter is still reported, with no
// boot-image version, and the piece buffer is released (the sanitized build's leak checker
// watches the same run end to end in listing/boot_region_second_piece_fails).
TEST(LibEmuDiscovery, FailedBootRegionPieceStillReportsTheAdapter) {
  EmuFleet fleet(false);
  WriteFile(fleet.Dir() + "/adapters/0/blobs/flash.boot", BootImage(150000, 3));
  ASSERT_TRUE(fleet.Tool("fault",
                         {"--adapter", "0", "--ioctl", "command", "--errno", "EIO", "--nth", "4"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    U32 count = 0;
    VornLib2GetAdapterCount(&count, kUtilityFlags);
    EXPECT_EQ(count, 2u);
    VORNLIB2_ADAPTER_INFO info;
    U32 size = sizeof(info);
    ASSERT_EQ(VornLib2GetAdapterInfo(0, nullptr, &info, &size), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(info.Handle, 0x01000001u);
    // The image has structure revision 3, so a complete read would have given 0x02032122. The
    // check only rules that value out and does not fix what the field holds instead.
    EXPECT_NE(info.DriverAdapterInfo.BiosVersion, 0x02032122u);
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  // The first piece also has in=65536 but succeeded, so the EIO fragment is needed to single out
  // the second.
  EXPECT_EQ(CountLines(t, {"ioc=0", " in=65536 ", "-> EIO (fault)"}), 1u);
  EXPECT_EQ(CountLines(t, {"ioc=0 function=0x12", " in=18928 "}), 0u)
      << "no piece after the failed one";
}

TEST(LibEmuTransport, CommandArgumentAsTheDriverReceivesIt) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    U32 count = 0;
    VornLib2GetAdapterCount(&count, kUtilityFlags);
    ASSERT_EQ(count, 2u);
    U8 stray[16] = {};

    FactsExchange a(0x01000002);
    a.req.DataIn = stray;  // a pointer without a size is not passed on
    a.req.Sense = stray;
    EXPECT_EQ(StartIoctlRequest(gPtrLibraryExtension, &a.req), ZANDRI_STATUS_SUCCESS);

    FactsExchange b(0x01000002);
    b.req.Timeout = 60;
    EXPECT_EQ(StartIoctlRequest(gPtrLibraryExtension, &b.req), ZANDRI_STATUS_SUCCESS);
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  // Two lines match: the facts request of discovery to this adapter and exchange a, whose Timeout
  // of 0 was sent as 10. The stray pointers show up as null because their sizes are zero.
  EXPECT_EQ(CountLines(t, {"ioc=1 function=0x03 msg=12 sgl=3 timeout=10 reply=64 in=0 out=0 "
                           "sense=0 null=in,out,sense -> ok"}),
            2u);
  // A nonzero Timeout is passed on unchanged.
  EXPECT_EQ(CountLines(t, {"ioc=1 function=0x03 msg=12 sgl=3 timeout=60 reply=64 in=0 out=0 "
                           "sense=0 null=in,out,sense -> ok"}),
            1u);
}

struct StatusCase {
  const char* name;
  const char* status;   // controller's answer to the facts request, or null
  const char* logInfo;  // or null
  bool signature;
  U32 replySize;
  U32 flags;
  U16 iocStatus;
  U32 iocLogInfo;
};

TEST(LibEmuTransport, StatusExtractionRules) {
  // Flags is 0 when no status was taken over, 1 for a status alone and 3 for a status with log
  // info. The 19 and 20 byte cases mark the limit: a reply buffer one byte too short gives no
  // status at all, not even the status without its log info.
  const StatusCase cases[] = {
      {"status with log info", "4", "0x31170000", true, 64, 3, 4, 0x31170000},
      {"status without log info", "4", nullptr, true, 64, 1, 4, 0},
      {"no status", nullptr, nullptr, true, 64, 0, 0, 0},
      {"reply of 19 bytes", "4", "0x31170000", true, 19, 0, 0, 0},
      {"reply of 20 bytes", "4", "0x31170000", true, 20, 3, 4, 0x31170000},
      {"no signature", "4", "0x31170000", false, 64, 0, 0, 0},
  };
  for (const StatusCase& c : cases) {
    EmuFleet fleet(false);
    if (c.status != nullptr) {
      // The fault is set before the child starts, so the facts request of discovery meets it too;
      // both adapters must still be listed.
      ASSERT_TRUE(fleet.Tool("set", {"--adapter", "1", "fault.facts.status", c.status}));
    }
    if (c.logInfo != nullptr) {
      ASSERT_TRUE(fleet.Tool("set", {"--adapter", "1", "fault.facts.loginfo", c.logInfo}));
    }
    EXPECT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      U32 count = 0;
      VornLib2GetAdapterCount(&count, kUtilityFlags);
      ASSERT_EQ(count, 2u);
      FactsExchange x(0x01000002);
      x.req.Signature = c.signature ? VORNLIB2_IOCTL_REQUEST_SIGNATURE : 0;
      x.req.ReplySize = c.replySize;
      // Values from an imagined earlier request, so that a case without a status proves they are
      // cleared and not merely left at zero.
      gPtrLibraryExtension->LastIocStatus = {16, 3, 9, 9};
      // The call succeeds even when the controller answers with an error status: the return value
      // covers the exchange with the driver, and the controller's answer is in IocStatus.
      EXPECT_EQ(StartIoctlRequest(gPtrLibraryExtension, &x.req), ZANDRI_STATUS_SUCCESS);
      // The request's own record has its Size filled in for every case, whereas the library-wide
      // record read below is all zeros, Size included, when there was no status.
      EXPECT_EQ(x.req.IocStatus.Size, 16u);
      EXPECT_EQ(x.req.IocStatus.Flags, c.flags);
      EXPECT_EQ(x.req.IocStatus.IocStatus, c.iocStatus);
      EXPECT_EQ(x.req.IocStatus.IocLogInfo, c.iocLogInfo);
      VORNLIB2_IOC_STATUS last;
      std::memset(&last, 0x77, sizeof(last));
      VornLib2GetLastError(&last);
      if (c.flags == 0) {
        EXPECT_EQ(last.Size, 0u);  // all zeros
        EXPECT_EQ(last.Flags, 0u);
        EXPECT_EQ(last.IocStatus, 0);
        EXPECT_EQ(last.IocLogInfo, 0u);
      } else {
        EXPECT_EQ(last.Size, 16u);
        EXPECT_EQ(last.Flags, c.flags);
        EXPECT_EQ(last.IocStatus, c.iocStatus);
        EXPECT_EQ(last.IocLogInfo, c.iocLogInfo);
      }
      LibTestShutdown();
    })) << c.name;
  }
}

TEST(LibEmuTransport, ResetRawResultAndVanishedNode) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.Tool("fault", {"--adapter", "1", "--ioctl", "reset", "--errno", "EIO"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    U32 count = 0;
    VornLib2GetAdapterCount(&count, kUtilityFlags);
    ASSERT_EQ(count, 2u);
    VORNLIB2_HANDLE h0 = 0x01000001, h1 = 0x01000002;
    // Each entry point has one return domain: the system call's 0 or -1, or a library status.
    EXPECT_EQ(VornLib2SendAndReceiveDiagResetIoctl(&h0), 0);
    EXPECT_EQ(VornLib2SendAndReceiveDiagResetIoctl(&h1), -1);
    EXPECT_EQ(VornLib2ResetAdapter(&h0), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(VornLib2ResetAdapter(&h1), ZANDRI_STATUS_IOCTL_ERROR);
    S32 error = 0;
    ASSERT_EQ(VornLib2GetLastErrno(&error), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(error, EIO);
    VORNLIB2_HANDLE dev = 0x02000001;
    EXPECT_EQ(VornLib2SendAndReceiveDiagResetIoctl(&dev), -1);
    EXPECT_EQ(VornLib2ResetAdapter(&dev), ZANDRI_STATUS_INVALID_HANDLE);

    // The mapping in both directions through the driver.
    U32 bus = 0xFFFFFFFF, target = 0xFFFFFFFF;
    U16 devHandle = 0x0009;
    EXPECT_EQ(GetBusTargetDevHandle(gPtrLibraryExtension, &h0, &bus, &target, &devHandle),
              ZANDRI_STATUS_SUCCESS);
    EXPECT_NE(bus, 0xFFFFFFFFu);
    EXPECT_NE(target, 0xFFFFFFFFu);
    U16 back = 0xFFFF;
    EXPECT_EQ(GetBusTargetDevHandle(gPtrLibraryExtension, &h0, &bus, &target, &back),
              ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(back, 0x0009);

    // A node that has gone since discovery fails every exchange at the open.
    std::strcpy(gPtrLibraryExtension->AdapterList->DevicePath, "/dev/vorn2ctx");
    FactsExchange x(0x01000001);
    EXPECT_EQ(StartIoctlRequest(gPtrLibraryExtension, &x.req), ZANDRI_STATUS_DISCOVERY_FAILURE);
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  // Each adapter was reset once through each entry point.
  EXPECT_EQ(CountLines(t, {"reset ioc=0 -> ok"}), 2u);
  EXPECT_EQ(CountLines(t, {"reset ioc=1 -> EIO"}), 2u);
}

// Descriptors the process has open now.
size_t OpenDescriptors() {
  size_t n = 0;
  // The iterator has a descriptor of its own open while it counts. It adds the same amount to
  // every result, so comparing two counts is unaffected.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Every exchange opens the control node and closes it again, whether it succeeds or fails: a
// run of thousands of requests must not run out of descriptors.
TEST(LibEmuTransport, NoDescriptorOutlivesAnExchange) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.Tool("set", {"--adapter", "1", "fault.upload.status", "0x0007"}));
  ASSERT_TRUE(fleet.Tool("fault", {"--adapter", "1", "--ioctl", "reset", "--errno", "EIO"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    U32 count = 0;
    VornLib2GetAdapterCount(&count, kUtilityFlags);
    ASSERT_EQ(count, 2u);
    // Taken after discovery, so descriptors that the library or the test environment already holds
    // belong to the baseline.
    const size_t before = OpenDescriptors();
    for (VORNLIB2_HANDLE adapter : {0x01000001u, 0x01000002u}) {
      SCOPED_TRACE(adapter);
      VORNLIB2_HANDLE h = adapter;
      U8 page[76] = {};
      U32 length = sizeof(page);
      // The results of the three requests are not checked here, since adapter 1 is meant to fail
      // some of them; what counts is the number of descriptors afterwards.
      VornLib2ConfigGetPage(&h, 0, 0x09, 0, 0, VornLib2ConfigActionNVRAM, page, &length);
      EXPECT_EQ(OpenDescriptors(), before) << "page read";
      std::vector<U8> image(4096);
      U8 reply[64] = {};
      U32 replySize = sizeof(reply);
      VornLib2FirmwareUpload(&h, image.data(), static_cast<U32>(image.size()), 0,
                             TESK2_FW_UPLOAD_ITYPE_FW_FLASH, reply, &replySize, nullptr);
      EXPECT_EQ(OpenDescriptors(), before) << "upload";
      VornLib2SendAndReceiveDiagResetIoctl(&h);
      EXPECT_EQ(OpenDescriptors(), before) << "reset";
    }
    LibTestShutdown();
  }));
  // Both adapters answered: one successfully, one with the faults.
  const std::vector<std::string> t = fleet.Transcript();
  EXPECT_EQ(CountLines(t, {"reset ioc=0 -> ok"}), 1u);
  EXPECT_EQ(CountLines(t, {"reset ioc=1 -> EIO"}), 1u);
}

TEST(LibEmuTransport, FactsRepliesAreCutToTheCallersBuffer) {
  EmuFleet fleet(false);
  // The fault is not limited to one use, so every command to adapter 1 fails. It is still
  // discovered, because the driver's IOC information request is not affected.
  ASSERT_TRUE(fleet.Tool("fault", {"--adapter", "1", "--ioctl", "command", "--errno", "EIO"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    U32 count = 0;
    VornLib2GetAdapterCount(&count, kUtilityFlags);
    ASSERT_EQ(count, 2u);
    VORNLIB2_HANDLE h0 = 0x01000001, h1 = 0x01000002;

    U8 facts[80];
    std::memset(facts, 0xEE, sizeof(facts));
    U32 size = sizeof(facts);
    VORNLIB2_IOC_STATUS st;
    std::memset(&st, 0xEE, sizeof(st));
    EXPECT_EQ(VornLib2GetIocFacts(&h0, facts, &size, &st), ZANDRI_STATUS_SUCCESS);
    // The size goes in as the room in the buffer, 80, and comes back as the bytes delivered, 64.
    // It has to be set again before each further call.
    EXPECT_EQ(size, 64u);        // never more than the reply
    EXPECT_EQ(facts[64], 0xEE);  // nothing written past it
    EXPECT_EQ(facts[3], TESK2_FUNCTION_IOC_FACTS);
    EXPECT_EQ(st.Size, 16u);
    EXPECT_EQ(st.Flags, 0u);

    std::memset(facts, 0xEE, sizeof(facts));
    // With room for 10 bytes the call still succeeds and delivers a truncated reply; byte 10 keeps
    // the fill pattern.
    size = 10;
    EXPECT_EQ(VornLib2GetIocFacts(&h0, facts, &size, nullptr), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(facts[10], 0xEE);

    size = sizeof(facts);
    EXPECT_EQ(VornLib2GetPortFacts(&h0, 0, facts, &size, nullptr), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(size, 28u);
    EXPECT_EQ(facts[3], TESK2_FUNCTION_PORT_FACTS);

    size = sizeof(facts);
    // A request that fails in the driver sets the size to 0, while a handle that is not an
    // adapter's is rejected before the size is touched.
    EXPECT_EQ(VornLib2GetIocFacts(&h1, facts, &size, nullptr), ZANDRI_STATUS_IOCTL_ERROR);
    EXPECT_EQ(size, 0u);
    VORNLIB2_HANDLE dev = 0x02000001;
    size = sizeof(facts);
    EXPECT_EQ(VornLib2GetIocFacts(&dev, facts, &size, nullptr), ZANDRI_STATUS_INVALID_HANDLE);
    EXPECT_EQ(size, sizeof(facts));  // left alone
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  EXPECT_EQ(CountLines(t, {"ioc=0 function=0x05 msg=12 ", "reply=28 "}), 1u);
}

}  // namespace

// The errno of a request whose driver call failed stays readable until the next request to an
// adapter; a request that reaches no driver call, or whose call succeeds, leaves 0.
TEST(LibEmuTransport, LastErrnoOfEachRequest) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.Tool("fault", {"--adapter", "1", "--ioctl", "command", "--errno", "EIO"}));
  ASSERT_TRUE(fleet.Tool("fault", {"--adapter", "0", "--ioctl", "reset", "--errno", "ENXIO"}));
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    U32 count = 0;
    VornLib2GetAdapterCount(&count, kUtilityFlags);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(VornLib2GetLastErrno(nullptr), ZANDRI_STATUS_FAILED);

    auto readPage = [](VORNLIB2_HANDLE h) {
      U8 page[76] = {};
      U32 length = sizeof(page);
      return VornLib2ConfigGetPage(&h, 0, 0x09, 0, 0, VornLib2ConfigActionNVRAM, page, &length) ==
             ZANDRI_STATUS_SUCCESS;
    };
    // Zero is the only success value, so both the raw -1 and the status returned for a wrong kind
    // of handle count as failure.
    auto reset = [](VORNLIB2_HANDLE h) { return VornLib2SendAndReceiveDiagResetIoctl(&h) == 0; };
    struct Case {
      const char* name;
      std::function<bool()> request;
      bool succeeds;
      S32 errnoAfter;
    };
    // The order matters: an expected 0 after a failure shows that the earlier errno was replaced.
    // The device handle case follows ENXIO and makes no driver call, so its 0 proves that the
    // value is cleared even then.
    const Case cases[] = {
        {"page read, driver fails", [&] { return readPage(0x01000002); }, false, EIO},
        {"page read, driver answers", [&] { return readPage(0x01000001); }, true, 0},
        {"reset, driver fails", [&] { return reset(0x01000001); }, false, ENXIO},
        {"reset of a device handle", [&] { return reset(0x02000001); }, false, 0},
        {"reset, driver answers", [&] { return reset(0x01000002); }, true, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.request(), c.succeeds);
      // No case expects -1, so a call that returned success without writing the value would be
      // noticed.
      S32 error = -1;
      EXPECT_EQ(VornLib2GetLastErrno(&error), ZANDRI_STATUS_SUCCESS);
      EXPECT_EQ(error, c.errnoAfter);
    }
    LibTestShutdown();
  }));
}

// A null out-parameter the call must write fails the call, whichever entry point it is; none
// dereferences it.
TEST(LibEmuTransport, NullRequiredOutParameterFailsTheCall) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    U32 count = 0;
    VornLib2GetAdapterCount(&count, kUtilityFlags);
    ASSERT_EQ(count, 2u);
    VORNLIB2_HANDLE h = 0x01000001;
    // A real buffer is passed wherever one is taken, which leaves the null length or size as the
    // reason for the failure.
    U8 buffer[256] = {};
    struct Case {
      const char* name;
      std::function<ZANDRI_STATUS()> call;
    };
    const Case cases[] = {
        {"adapter count", [] { return VornLib2GetAdapterCount(nullptr, kUtilityFlags); }},
        {"last errno", [] { return VornLib2GetLastErrno(nullptr); }},
        {"facts", [] { return VornLib2Facts(nullptr); }},
        {"device count", [&] { return VornLib2GetDeviceCount(&h, nullptr); }},
        {"device handle", [&] { return VornLib2GetDeviceHandle(&h, 0, nullptr); }},
        {"volume count", [&] { return VornLib2GetRaidVolumeCount(&h, nullptr); }},
        {"volume handle", [&] { return VornLib2GetRaidVolumeHandle(&h, 0, nullptr); }},
        {"hot-spare count", [&] { return VornLib2GetHotSpareCount(&h, nullptr); }},
        {"hot-spare handle", [&] { return VornLib2GetHotSpareHandle(&h, 0, nullptr); }},
        {"IOC facts size", [&] { return VornLib2GetIocFacts(&h, buffer, nullptr, nullptr); }},
        {"port facts size", [&] { return VornLib2GetPortFacts(&h, 0, buffer, nullptr, nullptr); }},
        {"page length",
         [&] {
           return VornLib2ConfigGetPage(&h, 0, 0x09, 0, 0, VornLib2ConfigActionCurrent, buffer,
                                        nullptr);
         }},
        {"typed page length",
         [&] {
           return VornLib2ConfigGetManufacturingPage0(&h, buffer, nullptr,
                                                      VornLib2ConfigActionCurrent);
         }},
        {"page write length",
         [&] {
           return VornLib2ConfigSetPage(&h, 0, 0x09, 0, 0, VornLib2ConfigActionCurrent, buffer,
                                        nullptr);
         }},
        {"passthru", [&] { return VornLib2ScsiPassthru(&h, nullptr); }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Only failure is required; the calls need not agree on the status they return.
      EXPECT_NE(c.call(), ZANDRI_STATUS_SUCCESS);
    }
    // The reply of a transfer is optional: without its size none is delivered.
    EXPECT_EQ(VornLib2FirmwareUpload(&h, nullptr, 0, 0, TESK2_FW_UPLOAD_ITYPE_FW_FLASH, buffer,
                                     nullptr, nullptr),
              ZANDRI_STATUS_SUCCESS);
    LibTestShutdown();
  }));
}
