// Device discovery, the RAID map and the SCSI pass-through against emulated controllers, seen
// through the library's public interface: the accessors of VornLib2Devices.h and
// VornLib2ScsiPassthru.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "VornLib2.h"
#include "lib_emu_support.h"
#include "lib_test_support.h"

namespace {

constexpr U32 kUtilityFlags = 0x8200000F;
constexpr U32 kAllMaps = 0;  // every node and chip, the device map and the RAID map

// The default fleet: adapter 0 runs IT firmware, adapter 1 IR firmware with a mirror (0x0140)
// of the SAS disk 0x0009 and the SATA SSD 0x000A.
constexpr ZANDRI_UINT64 kItSasDisk = 0x5A6B7C8D4723C6A1ull;
constexpr ZANDRI_UINT64 kItSataSsd = 0x5A6B7C8D4723C7A1ull;
constexpr ZANDRI_UINT64 kIrSasDisk = 0x5A6B7C8D4F53D6A1ull;
constexpr ZANDRI_UINT64 kIrSataSsd = 0x5A6B7C8D4F53D7A1ull;
constexpr ZANDRI_UINT64 kIrVolumeWwid = 0x600A0B1C00008401ull;
constexpr ZANDRI_UINT64 kSasDiskLastLba = 0x45D964B7ull;
constexpr ZANDRI_UINT64 kSataSsdLastLba = 0x3A3812AAFull;

std::string Text(const U8* p, size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  const size_t end = s.find_last_not_of(std::string(" \0", 2));
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}
std::string Vendor(const VORNLIB2_DRIVER_DEVICE_INFO& di) {
  return Text(di.InquiryData + 8, 8);
}
std::string Product(const VORNLIB2_DRIVER_DEVICE_INFO& di) {
  return Text(di.InquiryData + 16, 16);
}

struct VolumeView {
  VORNLIB2_RAID_VOLUME_PROPERTIES props;
  std::vector<VORNLIB2_RAID_PHYS_DISK_INFO> members;
};

struct AdapterView {
  VORNLIB2_HANDLE handle;
  std::vector<VORNLIB2_DEVICE_PROPERTIES> devices;
  std::vector<VolumeView> volumes;
  std::vector<VORNLIB2_RAID_PHYS_DISK_INFO> spares;
};

VORNLIB2_RAID_PHYS_DISK_INFO Disk(VORNLIB2_HANDLE handle) {
  VORNLIB2_RAID_PHYS_DISK_INFO info;
  std::memset(&info, 0, sizeof(info));
  U32 size = sizeof(info);
  EXPECT_EQ(VornLib2GetRaidPhysDiskProperties(&handle, &info, &size), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(info.Handle, handle);
  return info;
}

// Everything the accessors report after a discovery with these flags. Each list's count must
// match the entries the index walk finds.
std::vector<AdapterView> Discover(U32 flags, ZANDRI_STATUS* pStatus = nullptr) {
  U32 count = 0;
  const ZANDRI_STATUS status = VornLib2GetAdapterCount(&count, flags);
  if (pStatus != nullptr) {
    *pStatus = status;
  }
  std::vector<AdapterView> out;
  for (U32 i = 0; i < count; ++i) {
    VORNLIB2_ADAPTER_INFO info;
    U32 size = sizeof(info);
    if (VornLib2GetAdapterInfo(i, nullptr, &info, &size) != ZANDRI_STATUS_SUCCESS) {
      ADD_FAILURE() << "adapter " << i;
      continue;
    }
    AdapterView a;
    a.handle = info.Handle;
    U32 n = 99;
    EXPECT_EQ(VornLib2GetDeviceCount(&a.handle, &n), ZANDRI_STATUS_SUCCESS);
    for (U32 d = 0;; ++d) {
      VORNLIB2_HANDLE h = 0;
      ZANDRI_STATUS s = VornLib2GetDeviceHandle(&a.handle, d, &h);
      if (s != ZANDRI_STATUS_SUCCESS) {
        EXPECT_EQ(s, ZANDRI_STATUS_NO_MORE_ITEMS);
        break;
      }
      VORNLIB2_DEVICE_PROPERTIES p;
      U32 psize = sizeof(p);
      EXPECT_EQ(VornLib2GetDeviceProperties(&h, &p, &psize), ZANDRI_STATUS_SUCCESS);
      EXPECT_EQ(p.Handle, h);
      EXPECT_EQ(p.AdapterHandle, a.handle);
      EXPECT_EQ(p.InfoValid, 1u);
      a.devices.push_back(p);
    }
    EXPECT_EQ(n, a.devices.size());
    EXPECT_EQ(VornLib2GetRaidVolumeCount(&a.handle, &n), ZANDRI_STATUS_SUCCESS);
    for (U32 v = 0;; ++v) {
      VORNLIB2_HANDLE h = 0;
      if (VornLib2GetRaidVolumeHandle(&a.handle, v, &h) != ZANDRI_STATUS_SUCCESS) {
        break;
      }
      VolumeView vol;
      U32 vsize = sizeof(vol.props);
      EXPECT_EQ(VornLib2GetRaidVolumeProperties(&h, &vol.props, &vsize), ZANDRI_STATUS_SUCCESS);
      for (U32 m = 0;; ++m) {
        VORNLIB2_HANDLE disk = 0;
        if (VornLib2GetRaidPhysDiskHandle(&h, m, &disk) != ZANDRI_STATUS_SUCCESS) {
          break;
        }
        vol.members.push_back(Disk(disk));
      }
      U32 members = 99;
      EXPECT_EQ(VornLib2GetRaidPhysDiskCount(&h, &members), ZANDRI_STATUS_SUCCESS);
      EXPECT_EQ(members, vol.members.size());
      EXPECT_EQ(vol.props.PhysDiskCount, vol.members.size());
      a.volumes.push_back(vol);
    }
    EXPECT_EQ(n, a.volumes.size());
    EXPECT_EQ(VornLib2GetHotSpareCount(&a.handle, &n), ZANDRI_STATUS_SUCCESS);
    for (U32 s = 0;; ++s) {
      VORNLIB2_HANDLE disk = 0;
      if (VornLib2GetHotSpareHandle(&a.handle, s, &disk) != ZANDRI_STATUS_SUCCESS) {
        break;
      }
      a.spares.push_back(Disk(disk));
    }
    EXPECT_EQ(n, a.spares.size());
    out.push_back(a);
  }
  return out;
}

const VORNLIB2_DEVICE_PROPERTIES* FindDevice(const AdapterView& a, U16 devHandle) {
  for (const VORNLIB2_DEVICE_PROPERTIES& d : a.devices) {
    if (d.DriverInfo.DevHandle == devHandle) {
      return &d;
    }
  }
  return nullptr;
}

std::vector<U16> DevHandles(const AdapterView& a) {
  std::vector<U16> handles;
  for (const VORNLIB2_DEVICE_PROPERTIES& d : a.devices) {
    handles.push_back(d.DriverInfo.DevHandle);
  }
  return handles;
}

// Sets adapter values of the emulated controller.
void Set(const EmuFleet& fleet, int adapter,
         const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [key, value] : values) {
    ASSERT_TRUE(fleet.Tool("set", {"--adapter", std::to_string(adapter), key, value})) << key;
  }
}

TEST(LibDevices, UtilityFlagsSendNoPageAndNoCommandForDevices) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    std::vector<AdapterView> found = Discover(kUtilityFlags);
    ASSERT_EQ(found.size(), 2u);
    for (const AdapterView& a : found) {
      EXPECT_TRUE(a.devices.empty());
      EXPECT_TRUE(a.volumes.empty());
      EXPECT_TRUE(a.spares.empty());
    }
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  // The only pages read are the IR adapter's IO unit page 1, for its RAID-firmware test.
  EXPECT_EQ(CountLines(t, {"controller: config"}), 2u);
  EXPECT_EQ(CountLines(t, {"controller: config", "page 00.01 "}), 2u);
  EXPECT_EQ(CountLines(t, {"scsi handle"}), 0u);
  EXPECT_EQ(CountLines(t, {"function=0x00 "}), 0u);
  EXPECT_EQ(CountLines(t, {"function=0x16 "}), 0u);
  EXPECT_EQ(CountLines(t, {" map ioc="}), 0u);
}

TEST(LibDevices, ItProfileDisksAreIdentified) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    ZANDRI_STATUS status = ZANDRI_STATUS_FAILED;
    std::vector<AdapterView> found = Discover(kAllMaps, &status);
    EXPECT_EQ(status, ZANDRI_STATUS_SUCCESS);
    ASSERT_EQ(found.size(), 2u);
    const AdapterView& it = found[0];
    EXPECT_TRUE(it.volumes.empty());
    EXPECT_TRUE(it.spares.empty());
    ASSERT_EQ(DevHandles(it), (std::vector<U16>{0x0009, 0x000A}));

    struct Expected {
      U16 devHandle;
      ZANDRI_UINT64 sasAddress;
      const char* product;
      ZANDRI_UINT64 lastLba;
      U32 solidState;
      U16 rotation;
      U8 formFactor;
      U32 target;
    };
    const Expected rows[] = {
        {0x0009, kItSasDisk, "ZD600 SAS", kSasDiskLastLba, 0, 10000, 2, 0},
        {0x000A, kItSataSsd, "ZF8T SATA SSD", kSataSsdLastLba, 1, 1, 3, 1},
    };
    for (const Expected& e : rows) {
      const VORNLIB2_DEVICE_PROPERTIES* d = FindDevice(it, e.devHandle);
      ASSERT_NE(d, nullptr) << e.product;
      const VORNLIB2_DRIVER_DEVICE_INFO& di = d->DriverInfo;
      EXPECT_EQ(d->DeviceType, 0u) << e.product;
      EXPECT_EQ(d->RaidVolumeHandle, 0u);
      EXPECT_EQ(d->Handle & VORNLIB2_HANDLE_TYPE_MASK, VORNLIB2_HANDLE_TYPE_DEVICE);
      EXPECT_EQ(di.SasAddress, e.sasAddress) << e.product;
      EXPECT_EQ(Vendor(di), "ZANDRI");
      EXPECT_EQ(Product(di), e.product);
      EXPECT_EQ(di.Bus, 0u);
      EXPECT_EQ(di.Target, e.target);
      EXPECT_EQ(di.Slot, e.target);
      EXPECT_EQ(di.EnclosureHandle, 1u);
      EXPECT_EQ(di.MaxLba, e.lastLba) << e.product;
      EXPECT_EQ(di.BlockSize, 512u);
      EXPECT_EQ(di.Capacity, (e.lastLba + 1) * 512) << e.product;
      EXPECT_EQ(di.IsSolidState, e.solidState);
      EXPECT_EQ(di.RotationRate, e.rotation);
      EXPECT_EQ(di.FormFactor, e.formFactor);
      // The NAA designator of VPD page 0x83 (the emulated disks carry their SAS address).
      ASSERT_EQ(di.DiskIdLength, 8u);
      EXPECT_EQ(di.DiskIdCodeSet, 1);
      for (int b = 0; b < 8; ++b) {
        EXPECT_EQ(di.DiskId[b], static_cast<U8>(e.sasAddress >> (56 - 8 * b))) << b;
      }
    }
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  // Only the disk beyond 2^32 blocks is asked READ CAPACITY (16).
  EXPECT_EQ(CountLines(t, {"controller: scsi handle 0x000a cdb 0x9e/16 "}), 1u);
  EXPECT_EQ(CountLines(t, {"controller: scsi handle 0x0009 cdb 0x9e"}), 0u);
}

struct LeftOutCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> values;  // for adapter 0
  std::vector<U16> listed;
};

TEST(LibDevices, DevicesThatAreNotListed) {
  const LeftOutCase cases[] = {
      {"a blocked SATA disk", {{"device.000a.access_status", "7"}}, {0x0009}},
      {"a device that is no target", {{"device.0009.device_info", "0x00000001"}}, {0x000A}},
      {"a device whose INQUIRY keeps failing", {{"device.0009.unit_attention", "3"}}, {0x000A}},
      {"a unit attention that clears within the attempts",
       {{"device.0009.unit_attention", "2"}},
       {0x0009, 0x000A}},
      // The identification a device cannot do without: INQUIRY and READ CAPACITY.
      {"a disk that refuses INQUIRY", {{"device.0009.refuse", "1200"}}, {0x000A}},
      {"a disk that refuses READ CAPACITY (10)", {{"device.0009.refuse", "25"}}, {0x000A}},
      {"a large disk that refuses READ CAPACITY (16)", {{"device.000a.refuse", "9e"}}, {0x0009}},
  };
  for (const LeftOutCase& c : cases) {
    EmuFleet fleet(false);
    Set(fleet, 0, c.values);
    EXPECT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      ZANDRI_STATUS status = ZANDRI_STATUS_FAILED;
      std::vector<AdapterView> found = Discover(kAllMaps, &status);
      EXPECT_EQ(status, ZANDRI_STATUS_SUCCESS) << c.name;
      ASSERT_EQ(found.size(), 2u);
      EXPECT_EQ(DevHandles(found[0]), c.listed) << c.name;
      LibTestShutdown();
    })) << c.name;
  }
}

// The VPD page list and page 0xB1 are optional: a disk that answers them with CHECK CONDITION
// is listed with everything else it told, only without its block characteristics.
TEST(LibDevices, RefusedOptionalPagesKeepTheDevice) {
  for (const char* refused : {"120100", "1201b1", "120100,1201b1"}) {
    SCOPED_TRACE(refused);
    EmuFleet fleet(false);
    Set(fleet, 0, {{"device.0009.refuse", refused}});
    ASSERT_TRUE(fleet.RunAttached([] {
      LibTestRestart();
      ZANDRI_STATUS status = ZANDRI_STATUS_FAILED;
      std::vector<AdapterView> found = Discover(kAllMaps, &status);
      EXPECT_EQ(status, ZANDRI_STATUS_SUCCESS);
      ASSERT_EQ(found.size(), 2u);
      ASSERT_EQ(DevHandles(found[0]), (std::vector<U16>{0x0009, 0x000A}));
      const VORNLIB2_DRIVER_DEVICE_INFO& di = FindDevice(found[0], 0x0009)->DriverInfo;
      EXPECT_EQ(Product(di), "ZD600 SAS");
      EXPECT_EQ(di.MaxLba, kSasDiskLastLba);
      EXPECT_EQ(di.DiskIdLength, 8u);
      EXPECT_EQ(di.RotationRate, 0u);
      EXPECT_EQ(di.FormFactor, 0u);
      EXPECT_EQ(di.IsSolidState, 0u);
      // The other disk is untouched.
      EXPECT_EQ(FindDevice(found[0], 0x000A)->DriverInfo.RotationRate, 1u);
      LibTestShutdown();
    }));
    const std::vector<std::string> t = fleet.Transcript();
    EXPECT_GE(CountLines(t, {"controller: scsi handle 0x0009 cdb 0x12/6 ", "check condition"}), 1u);
  }
}

TEST(LibDevices, UnitAttentionIsAnsweredThreeTimesInAllGoodStatusOnce) {
  EmuFleet fleet(false);
  Set(fleet, 0, {{"device.0009.unit_attention", "5"}});
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    Discover(kAllMaps);
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  // The first command to 0x0009 (INQUIRY) went three times and the disk was dropped; every
  // command to 0x000A went once.
  EXPECT_EQ(CountLines(t, {"controller: scsi handle 0x0009 "}), 3u);
  EXPECT_EQ(CountLines(t, {"controller: scsi handle 0x0009 cdb 0x12/6 ", "sense key 0x06"}), 3u);
  EXPECT_EQ(CountLines(t, {"controller: scsi handle 0x000a cdb 0x25/10 "}), 1u);
  EXPECT_EQ(CountLines(t, {"controller: scsi handle 0x000a cdb 0x12/6 ", "length 255: good"}), 4u);
}

// A CHECK CONDITION is attempted three times whatever its sense key, not only for a unit
// attention: a device that refuses a command (ILLEGAL REQUEST, sense key 5) gets it three times,
// through the SCSI I/O request of a device the host sees and through the RAID pass-through of a
// volume's member alike; the refused disk is then left out and nothing more is sent to it.
TEST(LibDevices, CheckConditionIsAttemptedThreeTimesWhateverTheSenseKey) {
  const struct {
    const char* name;
    int adapter;
    const char* key;
    const char* refuse;
    const char* command;  // the transcript's words for the command refused
    const char* others;   // a command the disk gets only after the refused one: never sent
  } cases[] = {
      {"INQUIRY to a device", 0, "device.0009.refuse", "1200",
       "controller: scsi handle 0x0009 cdb 0x12/6 ", "controller: scsi handle 0x0009 cdb 0x25"},
      {"READ CAPACITY to a device", 0, "device.000a.refuse", "25",
       "controller: scsi handle 0x000a cdb 0x25/10 ", nullptr},
      {"INQUIRY to a member", 1, "device.0009.refuse", "1200",
       "controller: raid scsi handle 0x0009 cdb 0x12/6 ",
       "controller: raid scsi handle 0x0009 cdb 0x12/6 control 0x02000000 length 255: good"},
      {"READ CAPACITY to a member", 1, "device.000a.refuse", "25",
       "controller: raid scsi handle 0x000a cdb 0x25/10 ",
       "controller: raid scsi handle 0x000a cdb 0x12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmuFleet fleet(false);
    Set(fleet, c.adapter, {{c.key, c.refuse}});
    ASSERT_TRUE(fleet.RunAttached([] {
      LibTestRestart();
      Discover(kAllMaps);
      LibTestShutdown();
    }));
    const std::vector<std::string> t = fleet.Transcript();
    EXPECT_EQ(CountLines(t, {c.command}), 3u);
    EXPECT_EQ(CountLines(t, {c.command, "check condition, sense key 0x05"}), 3u);
    if (c.others != nullptr) {
      EXPECT_EQ(CountLines(t, {c.others}), 0u);
    }
  }
}

TEST(LibDevices, IrProfileListsTheVolumeAndHidesItsMembers) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    ZANDRI_STATUS status = ZANDRI_STATUS_FAILED;
    std::vector<AdapterView> found = Discover(kAllMaps, &status);
    EXPECT_EQ(status, ZANDRI_STATUS_SUCCESS);
    ASSERT_EQ(found.size(), 2u);
    const AdapterView& ir = found[1];
    ASSERT_EQ(DevHandles(ir), (std::vector<U16>{0x0140}));
    const VORNLIB2_DEVICE_PROPERTIES& dev = ir.devices[0];
    EXPECT_EQ(dev.DeviceType, 29u);
    EXPECT_EQ(dev.DriverInfo.SasAddress, kIrVolumeWwid);
    EXPECT_EQ(Product(dev.DriverInfo), "Logical Volume");
    EXPECT_EQ(dev.DriverInfo.Bus, 1u);
    EXPECT_EQ(dev.DriverInfo.Target, 0u);

    ASSERT_EQ(ir.volumes.size(), 1u);
    const VolumeView& vol = ir.volumes[0];
    EXPECT_EQ(vol.props.Handle, dev.RaidVolumeHandle);
    EXPECT_EQ(vol.props.DeviceHandle, dev.Handle);
    EXPECT_EQ(vol.props.AdapterHandle, ir.handle);
    EXPECT_EQ(vol.props.VolDevHandle, 0x0140);
    EXPECT_EQ(vol.props.VolumeType, 2);
    EXPECT_EQ(vol.props.Bus, 1u);
    EXPECT_EQ(vol.props.Target, 0u);
    ASSERT_EQ(vol.members.size(), 2u);
    const ZANDRI_UINT64 sas[] = {kIrSasDisk, kIrSataSsd};
    const char* products[] = {"ZD600 SAS", "ZF8T SATA SSD"};
    const ZANDRI_UINT64 lastLba[] = {kSasDiskLastLba, kSataSsdLastLba};
    for (U32 m = 0; m < 2; ++m) {
      const VORNLIB2_RAID_PHYS_DISK_INFO& d = vol.members[m];
      EXPECT_EQ(d.Handle & VORNLIB2_HANDLE_TYPE_MASK, VORNLIB2_HANDLE_TYPE_RAID_PHYS_DISK);
      EXPECT_EQ(d.Config.PhysDiskNum, m);
      EXPECT_EQ(d.Config.PhysDiskMap, m);
      EXPECT_EQ(d.Config.DevHandle, m == 0 ? 0x0009 : 0x000A);
      EXPECT_EQ(d.Config.NumPaths, 1);
      EXPECT_EQ(Text(d.Config.ProductId, 16), products[m]);
      EXPECT_EQ(d.Status.State, 3u);
      EXPECT_EQ(d.DriverInfo.SasAddress, sas[m]);
      EXPECT_EQ(Product(d.DriverInfo), products[m]);
      EXPECT_EQ(d.DriverInfo.MaxLba, lastLba[m]);
      EXPECT_EQ(d.DriverInfo.Capacity, (lastLba[m] + 1) * 512);
      EXPECT_EQ(d.DriverInfo.Bus, d.Config.Bus);
      EXPECT_EQ(d.DriverInfo.Target, m);
      EXPECT_EQ(d.DriverInfo.DiskIdLength, 8u);
      EXPECT_EQ(d.DriverInfo.PmInfoValid, 0u);  // the emulated PHYs carry no power page
    }
    EXPECT_TRUE(ir.spares.empty());
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  // The members are reached only through the RAID pass-through.
  EXPECT_EQ(CountLines(t, {"controller: scsi handle 0x0009", "ioc=1"}), 0u);
  EXPECT_GT(CountLines(t, {"controller: raid scsi handle 0x0009"}), 0u);
}

// A member disk's record carries what its physical disk page 0 holds: the 32-character serial
// number whole, and each of the status flags on its own (each case sets one flag on the first
// member and every other flag on the second, so a flag read from the wrong bit shows).
TEST(LibDevices, PhysDiskRecordsCarryTheSerialNumberAndEachStatusFlag) {
  struct Flags {
    U32 outOfSync, quiesced, inactiveVolume, writeCache, oceTarget, notCertified;
  };
  auto FlagsOf = [](const VORNLIB2_RAID_PHYS_DISK_STATUS& s) {
    return Flags{s.OutOfSync,         s.Quiesced,  s.InactiveVolume,
                 s.WriteCacheEnabled, s.OceTarget, s.NotCertified};
  };
  auto Expected = [](U32 bits) {
    return Flags{bits & 1,        (bits >> 1) & 1, (bits >> 2) & 1,
                 (bits >> 4) & 1, (bits >> 5) & 1, (bits >> 6) & 1};
  };
  auto Same = [](const Flags& a, const Flags& b) {
    return a.outOfSync == b.outOfSync && a.quiesced == b.quiesced &&
           a.inactiveVolume == b.inactiveVolume && a.writeCache == b.writeCache &&
           a.oceTarget == b.oceTarget && a.notCertified == b.notCertified;
  };
  const std::string serial = "SN-0123456789ABCDEFGHIJKLMNOPQRS";  // all 32 bytes of the field
  ASSERT_EQ(serial.size(), 32u);
  // Bit 3 has no flag of its own; the bits above 6 none either.
  for (U32 bit : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
    SCOPED_TRACE("status flag bit " + std::to_string(bit));
    const U32 first = 1u << bit;
    const U32 second = 0xFFu & ~first;
    EmuFleet fleet(false);
    Set(fleet, 1,
        {{"physdisk.00.status_flags", std::to_string(first)},
         {"physdisk.01.status_flags", std::to_string(second)},
         {"device.0009.serial", serial}});
    ASSERT_TRUE(fleet.RunAttached([&] {
      LibTestRestart();
      std::vector<AdapterView> found = Discover(kAllMaps);
      ASSERT_EQ(found.size(), 2u);
      ASSERT_EQ(found[1].volumes.size(), 1u);
      const std::vector<VORNLIB2_RAID_PHYS_DISK_INFO>& members = found[1].volumes[0].members;
      ASSERT_EQ(members.size(), 2u);
      for (const VORNLIB2_RAID_PHYS_DISK_INFO& m : members) {
        EXPECT_EQ(m.Status.Size, 44u);
        EXPECT_EQ(m.Status.Reserved, 0u);
      }
      EXPECT_TRUE(Same(FlagsOf(members[0].Status), Expected(first)));
      EXPECT_TRUE(Same(FlagsOf(members[1].Status), Expected(second)));
      EXPECT_EQ(Text(members[0].Config.SerialNumber, 32), serial);
      EXPECT_EQ(Text(members[1].Config.SerialNumber, 32), "ZD8401002");
      // The same record through the accessor by handle.
      const VORNLIB2_RAID_PHYS_DISK_INFO again = Disk(members[0].Handle);
      EXPECT_TRUE(Same(FlagsOf(again.Status), Expected(first)));
      EXPECT_EQ(Text(again.Config.SerialNumber, 32), serial);
      LibTestShutdown();
    }));
  }
}

// Only a volume that is neither missing nor failed is a device the host sees; the RAID map lists
// the volume and its members whatever their state.
TEST(LibDevices, FailedAndMissingVolumesAreNoDevices) {
  const struct {
    const char* state;
    bool device;
  } cases[] = {{"0", false}, {"1", false}, {"2", true}, {"3", true}, {"4", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("volume state ") + c.state);
    EmuFleet fleet(false);
    Set(fleet, 1, {{"volume.0140.state", c.state}});
    ASSERT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      ZANDRI_STATUS status = ZANDRI_STATUS_FAILED;
      std::vector<AdapterView> found = Discover(kAllMaps, &status);
      EXPECT_EQ(status, ZANDRI_STATUS_SUCCESS);
      ASSERT_EQ(found.size(), 2u);
      const AdapterView& ir = found[1];
      ASSERT_EQ(ir.volumes.size(), 1u);
      EXPECT_EQ(ir.volumes[0].members.size(), 2u);
      if (c.device) {
        ASSERT_EQ(DevHandles(ir), (std::vector<U16>{0x0140}));
        EXPECT_EQ(ir.devices[0].DeviceType, 29u);
        EXPECT_EQ(ir.devices[0].RaidVolumeHandle, ir.volumes[0].props.Handle);
      } else {
        // Neither the volume nor its hidden members.
        EXPECT_TRUE(DevHandles(ir).empty());
      }
      LibTestShutdown();
    }));
  }
}

TEST(LibDevices, RaidMapAlone) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> values;  // for adapter 1
    ZANDRI_STATUS status;
    U32 bus;
    size_t members;
  };
  const Case cases[] = {
      // Without the device map the optimal volume has no device entry to mark.
      {"optimal volume without its device", {}, ZANDRI_STATUS_INVALID_HANDLE, 1, 0},
      {"inactive volume", {{"volume.0140.flags", "0x5"}}, ZANDRI_STATUS_SUCCESS, 0, 2},
      // A member whose page cannot be read is left out; the other member and the map stay.
      {"first member's page refused once",
       {{"volume.0140.flags", "0x5"},
        {"fault.config.0a.00.a1.status", "0x0022"},
        {"fault.config.0a.00.a1.once", "1"}},
       ZANDRI_STATUS_SUCCESS,
       0,
       1},
  };
  for (const Case& c : cases) {
    EmuFleet fleet(false);
    Set(fleet, 1, c.values);
    EXPECT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      ZANDRI_STATUS status = ZANDRI_STATUS_FAILED;
      std::vector<AdapterView> found = Discover(VORNLIB2_DISC_FLAG_EXCLUDE_DEVICES, &status);
      EXPECT_EQ(status, c.status) << c.name;
      ASSERT_EQ(found.size(), 2u);
      EXPECT_TRUE(found[1].devices.empty());
      ASSERT_EQ(found[1].volumes.size(), 1u) << c.name;
      EXPECT_EQ(found[1].volumes[0].props.Bus, c.bus) << c.name;
      EXPECT_EQ(found[1].volumes[0].props.Target, 0u);
      EXPECT_EQ(found[1].volumes[0].members.size(), c.members) << c.name;
      LibTestShutdown();
    })) << c.name;
    const std::vector<std::string> t = fleet.Transcript();
    EXPECT_EQ(CountLines(t, {" map ioc=1 ", "handle=0x0140"}), c.bus == 0 ? 0u : 1u) << c.name;
  }
}

// A volume page too short to hold its member count ends the RAID map with a failure and lists
// no volume; nothing is read past the bytes the controller sent.
TEST(LibDevices, VolumePageTooShortEndsTheMap) {
  EmuFleet fleet(false);
  Set(fleet, 1, {{"volume.0140.flags", "0x5"}, {"fault.config.08.00.length", "8"}});
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    ZANDRI_STATUS status = ZANDRI_STATUS_SUCCESS;
    std::vector<AdapterView> found = Discover(VORNLIB2_DISC_FLAG_EXCLUDE_DEVICES, &status);
    EXPECT_EQ(status, ZANDRI_STATUS_FAILED);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[1].volumes.empty());
    EXPECT_TRUE(found[1].spares.empty());
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  EXPECT_EQ(CountLines(t, {"config read current page 0a.00"}), 0u);  // no member was read
}

// Whether a device is a RAID disk is decided by the disks' pages 0 (their handles) and 1 (their
// paths). A device reached only through a disk's path is a member and is never sent a command;
// one that no page names is identified as a device (here the controller refuses the SSD's
// commands, as it does for every disk of a volume, so it is dropped again).
TEST(LibDevices, MembersFoundThroughTheirPaths) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> values;  // for adapter 1
    size_t inquiriesOf000a;  // standard INQUIRY commands sent to the SSD
  };
  // Page 0 of every disk answers disk 0 (handle 0x0009), so 0x000A is no disk's own handle.
  const std::pair<std::string, std::string> onlyDisk0 = {"fault.config.0a.00.address",
                                                         "0x10000000"};
  const Case cases[] = {
      {"no page names 0x000A", {onlyDisk0}, 1},
      {"disk 0's path page names 0x000A",
       {onlyDisk0, {"fault.config.0a.01.address", "0x10000001"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmuFleet fleet(false);
    Set(fleet, 1, c.values);
    ASSERT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      ZANDRI_STATUS status = ZANDRI_STATUS_FAILED;
      std::vector<AdapterView> found = Discover(VORNLIB2_DISC_FLAG_EXCLUDE_INT_RAID, &status);
      EXPECT_EQ(status, ZANDRI_STATUS_SUCCESS);
      ASSERT_EQ(found.size(), 2u);
      EXPECT_EQ(DevHandles(found[1]), (std::vector<U16>{0x0140}));
      LibTestShutdown();
    }));
    // The controller's line comes just before the driver's line of the same request.
    const std::vector<std::string> t = fleet.Transcript();
    size_t irInquiries = 0;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      irInquiries += t[i].find("controller: scsi handle 0x000a cdb 0x12/6") != std::string::npos &&
                     t[i + 1].find(" ioc=1 ") != std::string::npos;
    }
    EXPECT_EQ(irInquiries, c.inquiriesOf000a);
  }
}

// A volume the configuration names but whose page the controller does not have ends the
// volume walk of the device map with success: the members stay hidden, no volume is listed.
TEST(LibDevices, VolumeWithoutItsPageIsNoDevice) {
  EmuFleet fleet(false);
  Set(fleet, 1, {{"fault.config.08.00.a1.status", "0x0022"}});
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    ZANDRI_STATUS status = ZANDRI_STATUS_FAILED;
    std::vector<AdapterView> found = Discover(VORNLIB2_DISC_FLAG_EXCLUDE_INT_RAID, &status);
    EXPECT_EQ(status, ZANDRI_STATUS_SUCCESS);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(DevHandles(found[0]), (std::vector<U16>{0x0009, 0x000A}));
    EXPECT_TRUE(found[1].devices.empty());
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  EXPECT_EQ(CountLines(t, {" map ioc=1 "}), 0u);  // nothing was added for adapter 1
}

TEST(LibDevices, OfflineMembersAndHotSpare) {
  EmuFleet fleet(false);
  Set(fleet, 1,
      {{"physdisk.00.state", "2"},
       {"physdisk.00.offline_reason", "5"},  // taken offline by the user
       {"physdisk.01.state", "2"},
       {"physdisk.01.offline_reason", "3"},
       // A third disk, a hot spare.
       {"device.000b.sas_address", "0x5A6B7C8D4F53D8A1"},
       {"device.000b.device_info", "0x401"},
       {"device.000b.bus", "0"},
       {"device.000b.target", "2"},
       {"device.000b.product", "ZD600 SPARE"},
       {"device.000b.max_lba", "0x1000"},
       {"physdisk.02.handle", "0x000b"},
       {"physdisk.02.state", "4"}});
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    ZANDRI_STATUS status = ZANDRI_STATUS_FAILED;
    std::vector<AdapterView> found = Discover(kAllMaps, &status);
    EXPECT_EQ(status, ZANDRI_STATUS_SUCCESS);
    ASSERT_EQ(found.size(), 2u);
    const AdapterView& ir = found[1];
    EXPECT_EQ(DevHandles(ir), (std::vector<U16>{0x0140}));  // the spare is no device either
    ASSERT_EQ(ir.volumes.size(), 1u);
    ASSERT_EQ(ir.volumes[0].members.size(), 2u);
    const VORNLIB2_RAID_PHYS_DISK_INFO& requested = ir.volumes[0].members[0];
    EXPECT_EQ(requested.Status.State, 2u);
    EXPECT_EQ(requested.Status.OfflineReason, 5u);
    EXPECT_EQ(requested.DriverInfo.MaxLba, kSasDiskLastLba);
    EXPECT_EQ(Product(requested.DriverInfo), "ZD600 SAS");
    const VORNLIB2_RAID_PHYS_DISK_INFO& failed = ir.volumes[0].members[1];
    EXPECT_EQ(failed.Status.State, 2u);
    EXPECT_EQ(failed.Status.OfflineReason, 3u);
    EXPECT_EQ(failed.Config.DevHandle, 0x000A);
    EXPECT_EQ(failed.DriverInfo.DevHandle, 0x000A);
    EXPECT_EQ(failed.DriverInfo.MaxLba, 0u);
    EXPECT_EQ(failed.DriverInfo.SasAddress, 0u);
    EXPECT_EQ(Product(failed.DriverInfo), "");

    ASSERT_EQ(ir.spares.size(), 1u);
    const VORNLIB2_RAID_PHYS_DISK_INFO& spare = ir.spares[0];
    EXPECT_EQ(spare.Config.PhysDiskNum, 2);
    EXPECT_EQ(spare.Config.DevHandle, 0x000B);
    EXPECT_EQ(spare.Status.State, 4u);
    EXPECT_EQ(spare.DriverInfo.SasAddress, 0x5A6B7C8D4F53D8A1ull);
    EXPECT_EQ(Product(spare.DriverInfo), "ZD600 SPARE");
    EXPECT_EQ(spare.DriverInfo.Capacity, 0x1001ull * 512);
    EXPECT_EQ(spare.DriverInfo.Bus, 0u);
    EXPECT_EQ(spare.DriverInfo.Target, 2u);
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  EXPECT_EQ(CountLines(t, {"raid scsi handle 0x000a"}), 0u);
}

// A member disk that cannot be identified is kept with what its pages say; a hot spare that
// cannot be identified ends the RAID map with the failure.
TEST(LibDevices, UnidentifiedSpareEndsTheMapUnidentifiedMemberDoesNot) {
  struct Case {
    const char* name;
    bool spare;
    ZANDRI_STATUS status;
  };
  for (const Case& c : {Case{"members only", false, ZANDRI_STATUS_SUCCESS},
                        Case{"with a hot spare", true, ZANDRI_STATUS_FAILED}}) {
    SCOPED_TRACE(c.name);
    EmuFleet fleet(false);
    Set(fleet, 1, {{"volume.0140.flags", "0x5"}, {"fault.raidscsi.status", "0x0043"}});
    if (c.spare) {
      Set(fleet, 1,
          {{"device.000b.sas_address", "0x5A6B7C8D4F53D8A1"},
           {"device.000b.device_info", "0x401"},
           {"device.000b.bus", "0"},
           {"device.000b.target", "2"},
           {"physdisk.02.handle", "0x000b"},
           {"physdisk.02.state", "4"}});
    }
    ASSERT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      ZANDRI_STATUS status = ZANDRI_STATUS_FAILED;
      std::vector<AdapterView> found = Discover(VORNLIB2_DISC_FLAG_EXCLUDE_DEVICES, &status);
      EXPECT_EQ(status, c.status);
      ASSERT_EQ(found.size(), 2u);
      ASSERT_EQ(found[1].volumes.size(), 1u);
      ASSERT_EQ(found[1].volumes[0].members.size(), 2u);
      for (const VORNLIB2_RAID_PHYS_DISK_INFO& m : found[1].volumes[0].members) {
        EXPECT_EQ(m.DriverInfo.MaxLba, 0u);  // no answer to READ CAPACITY
        EXPECT_NE(m.Config.DevHandle, 0);    // but the page's fields are there
      }
      EXPECT_EQ(found[1].volumes[0].members[1].Config.DevHandle, 0x000A);
      LibTestShutdown();
    }));
  }
}

TEST(LibDevices, FlashCardWhoseInquiryFails) {
  struct Case {
    const char* name;
    U32 flags;
    size_t listed;
  };
  const Case cases[] = {
      {"with the flash-card flag", VORNLIB2_DISC_FLAG_PCIESSD, 2},
      {"without it", kAllMaps, 0},
  };
  for (const Case& c : cases) {
    EmuFleet fleet(false);
    ASSERT_TRUE(
        fleet.Tool("add", {"--node", "/dev/vorn2ctl", "--ioc", "2", "--device-id", "0x007E"}));
    Set(fleet, 2, {{"fault.scsi.status", "0x0004"}});
    EXPECT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      std::vector<AdapterView> found = Discover(c.flags);
      ASSERT_FALSE(found.empty());
      const AdapterView& card = found.back();
      ASSERT_EQ(card.devices.size(), c.listed) << c.name;
      for (const VORNLIB2_DEVICE_PROPERTIES& d : card.devices) {
        EXPECT_NE(d.DriverInfo.SasAddress, 0u);
        EXPECT_EQ(d.DriverInfo.InquiryData[0], 0);
        EXPECT_EQ(Vendor(d.DriverInfo), "");
        EXPECT_EQ(d.DriverInfo.MaxLba, 0u);
      }
      LibTestShutdown();
    })) << c.name;
  }
}

TEST(LibDevices, WalksEndWhenTheControllerRepeatsItself) {
  struct Case {
    const char* name;
    int adapter;
    std::pair<std::string, std::string> value;
    std::vector<U16> listed;
  };
  const Case cases[] = {
      // Every "next device" answer is device 0x0009.
      {"SAS devices", 0, {"fault.config.0f.12.00.address", "0x20000009"}, {0x0009}},
      // Every "next physical disk" answer is disk 0: the membership walk ends at once, the
      // SSD is no member then and is listed, though the controller then refuses it commands.
      {"physical disks", 1, {"fault.config.0a.00.address", "0x10000000"}, {0x0140}},
      // Every "next volume" answer is the mirror.
      {"RAID volumes", 1, {"fault.config.08.00.address", "0x10000140"}, {0x0140}},
  };
  for (const Case& c : cases) {
    EmuFleet fleet(false);
    Set(fleet, c.adapter, {c.value});
    EXPECT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      std::vector<AdapterView> found = Discover(kAllMaps);
      ASSERT_EQ(found.size(), 2u);
      EXPECT_EQ(DevHandles(found[static_cast<size_t>(c.adapter)]), c.listed) << c.name;
      EXPECT_LE(found[1].volumes.size(), 1u) << c.name;
      LibTestShutdown();
    })) << c.name;
  }
}

// Runs a pass-through to the first device of adapter 0 and returns the status.
struct PassthruCase {
  const char* name;
  U8 cdbLength;
  std::vector<U8> cdb;
  U32 direction;
  U32 dataLength;
  ZANDRI_STATUS status;
  const char* line;  // the controller's transcript line of the command
  size_t lines;      // lines with that text, discovery's own commands included; 0: none sent
};

TEST(LibDevices, ScsiPassthruRecords) {
  const PassthruCase cases[] = {
      {"a 0-byte read",
       6,
       {0x00},
       0,
       0,
       ZANDRI_STATUS_SUCCESS,
       "scsi handle 0x0009 cdb 0x00/6 control 0x00000000 length 0: good, 0 bytes",
       1},
      {"an underrun counts as success",
       6,
       {0x12, 0, 0, 0, 0xFF, 0},
       0,
       255,
       ZANDRI_STATUS_SUCCESS,
       "scsi handle 0x0009 cdb 0x12/6 control 0x02000000 length 255: good, 96 bytes",
       2},
      {"a 10-byte CDB",
       10,
       {0x25},
       0,
       8,
       ZANDRI_STATUS_SUCCESS,
       "scsi handle 0x0009 cdb 0x25/10 control 0x02000000 length 8: good, 8 bytes",
       2},
      // Any non-zero direction writes, and the caller's bytes are what the device gets.
      {"a write, direction 1",
       6,
       {0x00},
       1,
       4,
       ZANDRI_STATUS_SUCCESS,
       "scsi handle 0x0009 cdb 0x00/6 control 0x01000000 length 4 data deadbeef: good, 0 bytes",
       1},
      {"a write, direction 2",
       6,
       {0x00},
       2,
       4,
       ZANDRI_STATUS_SUCCESS,
       "scsi handle 0x0009 cdb 0x00/6 control 0x01000000 length 4 data deadbeef: good, 0 bytes",
       1},
      {"no CDB", 0, {0x00}, 0, 0, ZANDRI_STATUS_ILLEGAL_REQUEST, nullptr, 0},
      {"a CDB longer than 32 bytes", 33, {0x00}, 0, 0, ZANDRI_STATUS_ILLEGAL_REQUEST, nullptr, 0},
      {"data without a buffer", 6, {0x12}, 0, 255, ZANDRI_STATUS_ILLEGAL_REQUEST, nullptr, 0},
  };
  for (const PassthruCase& c : cases) {
    EmuFleet fleet(false);
    EXPECT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      std::vector<AdapterView> found = Discover(VORNLIB2_DISC_FLAG_EXCLUDE_INT_RAID);
      ASSERT_FALSE(found.empty());
      ASSERT_FALSE(found[0].devices.empty());
      VORNLIB2_HANDLE device = found[0].devices[0].Handle;
      std::vector<U8> data(256, 0xEE);
      const U8 written[4] = {0xDE, 0xAD, 0xBE, 0xEF};
      std::memcpy(data.data(), written, sizeof(written));
      VORNLIB2_SCSI_PASSTHRU pt;
      std::memset(&pt, 0, sizeof(pt));
      pt.Size = sizeof(pt);
      pt.CdbLength = c.cdbLength;
      std::memcpy(pt.Cdb, c.cdb.data(), c.cdb.size());
      pt.Direction = c.direction;
      pt.DataLength = c.dataLength;
      pt.Data = std::strcmp(c.name, "data without a buffer") == 0 ? nullptr : data.data();
      EXPECT_EQ(VornLib2ScsiPassthru(&device, &pt), c.status) << c.name;
      EXPECT_EQ(pt.Data, std::strcmp(c.name, "data without a buffer") == 0 ? nullptr : data.data());
      if (c.status == ZANDRI_STATUS_SUCCESS && c.cdb[0] == 0x12) {
        // The bytes the device sent are the caller's; the rest of the length reads as zero.
        EXPECT_EQ(pt.IocStatus & 0x7FFF, 0x0045);
        EXPECT_EQ(pt.ScsiStatus, 0);
        EXPECT_EQ(Text(data.data() + 16, 16), "ZD600 SAS");
        EXPECT_EQ(data[96], 0);
        EXPECT_EQ(data[254], 0);
        EXPECT_EQ(data[255], 0xEE);  // nothing past DataLength
      }
      if (c.direction != 0) {
        EXPECT_EQ(std::memcmp(data.data(), written, sizeof(written)), 0) << c.name;
        EXPECT_EQ(data[4], 0xEE) << c.name;
      }
      LibTestShutdown();
    })) << c.name;
    const std::vector<std::string> t = fleet.Transcript();
    const size_t sent = CountLines(t, {"controller: scsi handle 0x0009 "});
    if (c.line == nullptr) {
      EXPECT_EQ(sent, 5u) << c.name;  // only the identification of discovery
    } else {
      EXPECT_EQ(sent, 6u) << c.name;
      EXPECT_EQ(CountLines(t, {std::string("controller: ") + c.line}), c.lines) << c.name;
    }
    if (c.dataLength == 0 && c.status == ZANDRI_STATUS_SUCCESS) {
      // No data address either.
      EXPECT_EQ(CountLines(t, {"function=0x00 ", "in=0 out=0 sense=252 null=in,out "}), 1u);
    }
  }
}

TEST(LibDevices, ScsiPassthruRefusesOtherHandles) {
  EmuFleet fleet(false);
  ASSERT_TRUE(fleet.RunAttached([] {
    LibTestRestart();
    std::vector<AdapterView> found = Discover(kAllMaps);
    ASSERT_EQ(found.size(), 2u);
    VORNLIB2_SCSI_PASSTHRU pt;
    std::memset(&pt, 0, sizeof(pt));
    pt.Size = sizeof(pt);
    pt.CdbLength = 6;
    VORNLIB2_HANDLE handles[] = {found[0].handle, found[1].volumes[0].props.Handle,
                                 VORNLIB2_HANDLE_TYPE_DEVICE | 0xFFFFFF};
    for (VORNLIB2_HANDLE h : handles) {
      EXPECT_EQ(VornLib2ScsiPassthru(&h, &pt), ZANDRI_STATUS_INVALID_HANDLE) << std::hex << h;
    }
    EXPECT_EQ(VornLib2ScsiPassthru(nullptr, &pt), ZANDRI_STATUS_INVALID_HANDLE);
    // A member disk is reached through the RAID pass-through.
    VORNLIB2_HANDLE disk = found[1].volumes[0].members[0].Handle;
    EXPECT_EQ(VornLib2ScsiPassthru(&disk, &pt), ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(pt.ScsiStatus, 0);
    LibTestShutdown();
  }));
  const std::vector<std::string> t = fleet.Transcript();
  EXPECT_EQ(CountLines(t, {"raid scsi handle 0x0009 cdb 0x00/6 control 0x02000000 length 0"}), 1u);
}

}  // namespace

namespace {

// What a listing shows of each adapter's devices, volumes, members and spares.
std::vector<std::string> Summary(const std::vector<AdapterView>& found) {
  std::vector<std::string> lines;
  for (const AdapterView& a : found) {
    for (const VORNLIB2_DEVICE_PROPERTIES& d : a.devices) {
      lines.push_back("device " + std::to_string(d.DriverInfo.DevHandle) + " " +
                      std::to_string(d.DriverInfo.SasAddress) + " " + Product(d.DriverInfo));
    }
    for (const VolumeView& v : a.volumes) {
      lines.push_back("volume " + std::to_string(v.props.VolDevHandle));
      for (const VORNLIB2_RAID_PHYS_DISK_INFO& m : v.members) {
        lines.push_back("member " + std::to_string(m.Config.DevHandle));
      }
    }
    for (const VORNLIB2_RAID_PHYS_DISK_INFO& s : a.spares) {
      lines.push_back("spare " + std::to_string(s.Config.DevHandle));
    }
  }
  return lines;
}

bool Contains(const std::vector<std::string>& all, const std::string& line) {
  for (const std::string& l : all) {
    if (l == line) {
      return true;
    }
  }
  return false;
}

// With AddressSanitizer: a leak check of this process now (non-zero when something leaked).
int LeakCheck() {
#if defined(__SANITIZE_ADDRESS__)
  return __lsan_do_recoverable_leak_check();
#else
  return 0;
#endif
}

constexpr size_t kSliceLength = 15;
constexpr size_t kLastSlice = 1;  // FaultSlice::last of the last slice of a kind

// One slice of the fault runs: the exchanges first to last (1-based) of one kind to one
// adapter, each failing in turn. Slices keep every test case short.
struct FaultSlice {
  int adapter;
  const char* kind;
  size_t first;
  size_t last;  // kLastSlice for the last slice of its kind, else 0
};

void PrintTo(const FaultSlice& slice, std::ostream* out) {
  *out << "adapter " << slice.adapter << ", " << slice.kind << " from " << slice.first;
}

class LibDevicesFaultRuns : public ::testing::TestWithParam<FaultSlice> {};

TEST_P(LibDevicesFaultRuns, EachExchangeOfDiscoveryFailingInTurn) {
  const FaultSlice& slice = GetParam();
  EmuFleet fleet(false);
  // A hot spare on the IR adapter, so every kind of walk has something to find.
  Set(fleet, 1,
      {{"device.000b.sas_address", "0x5A6B7C8D4F53D8A1"},
       {"device.000b.device_info", "0x401"},
       {"device.000b.target", "2"},
       {"device.000b.max_lba", "0x1000"},
       {"physdisk.02.handle", "0x000b"},
       {"physdisk.02.state", "4"}});
  const std::string summaryFile = fleet.Dir() + ".summary";
  ASSERT_TRUE(fleet.RunAttached([&summaryFile] {
    LibTestRestart();
    ZANDRI_STATUS status = ZANDRI_STATUS_FAILED;
    const std::vector<std::string> lines = Summary(Discover(kAllMaps, &status));
    EXPECT_EQ(status, ZANDRI_STATUS_SUCCESS);
    EXPECT_EQ(lines.size(), 7u);  // 2 + 1 devices, the volume, its 2 members, the spare
    std::ofstream out(summaryFile);
    for (const std::string& l : lines) {
      out << l << "\n";
    }
    LibTestShutdown();
  }));
  std::vector<std::string> clean;
  {
    std::ifstream in(summaryFile);
    for (std::string l; std::getline(in, l);) {
      clean.push_back(l);
    }
  }
  ASSERT_FALSE(clean.empty());
  const std::string node =
      "/dev/vorn2ctl " + std::string(slice.kind) + " ioc=" + std::to_string(slice.adapter) + " ";
  const size_t exchanges = CountLines(fleet.Transcript(), {node});
  ASSERT_GE(exchanges, slice.first) << "a slice past the exchanges of discovery";
  if (slice.last == kLastSlice) {
    // The slices cover every exchange.
    EXPECT_LE(exchanges, slice.first + kSliceLength - 1);
  }
  const size_t last = std::min(exchanges, slice.first + kSliceLength - 1);
  for (size_t n = slice.first; n <= last; ++n) {
    const std::string what =
        "adapter " + std::to_string(slice.adapter) + " " + slice.kind + " " + std::to_string(n);
    ASSERT_TRUE(fleet.Tool("fault", {"--clear"}));
    ASSERT_TRUE(fleet.Tool("fault", {"--adapter", std::to_string(slice.adapter), "--ioctl",
                                     slice.kind, "--errno", "EIO", "--nth", std::to_string(n)}));
    EXPECT_TRUE(fleet.RunAttached(
        [&what, &clean] {
          LibTestRestart();
          ZANDRI_STATUS status = ZANDRI_STATUS_SUCCESS;
          // Discover checks that each list's count matches its entries and that every listed
          // device was identified; what is listed is what a clean run lists, or less of it.
          const std::vector<AdapterView> found = Discover(kAllMaps, &status);
          EXPECT_EQ(found.size(), 2u) << what;
          for (const std::string& line : Summary(found)) {
            EXPECT_TRUE(Contains(clean, line)) << what << ": " << line;
          }
          LibTestShutdown();
          // Whatever failed, every buffer of the run was released with the lists.
          EXPECT_EQ(LeakCheck(), 0) << what;
        },
        false))
        << what;
  }
}

// Slices of kSliceLength exchanges up to the count given; the count is checked against the
// exchanges of a clean discovery by the last slice of each kind.
std::vector<FaultSlice> Slices() {
  const struct {
    int adapter;
    const char* kind;
    size_t count;
  } kinds[] = {{0, "command", 30}, {0, "map", 15}, {1, "command", 135}, {1, "map", 15}};
  std::vector<FaultSlice> slices;
  for (const auto& k : kinds) {
    for (size_t first = 1; first <= k.count; first += kSliceLength) {
      slices.push_back(
          {k.adapter, k.kind, first, first + kSliceLength > k.count ? kLastSlice : size_t{0}});
    }
  }
  return slices;
}

INSTANTIATE_TEST_SUITE_P(Slices, LibDevicesFaultRuns, ::testing::ValuesIn(Slices()),
                         [](const ::testing::TestParamInfo<FaultSlice>& slice) {
                           return "Adapter" + std::to_string(slice.param.adapter) + "_" +
                                  slice.param.kind + "_from" + std::to_string(slice.param.first);
                         });

}  // namespace

namespace {

struct StatusCase {
  const char* name;
  std::pair<std::string, std::string> fault;  // a controller fault of the IR adapter
  ZANDRI_STATUS status;                       // what discovery reports
  size_t devices, volumes, members;           // what the IR adapter's lists hold
};

TEST(LibDevicesFaults, ControllerRefusalsEndOrSkipAsTheyShould) {
  const StatusCase cases[] = {
      // The SAS device walk's own read ends discovery with the refusal.
      {"SAS device page",
       {"fault.config.0f.12.00.status", "0x0004"},
       ZANDRI_STATUS_FAILED,
       0,
       0,
       0},
      // Devices that answer no command are dropped; the volume has no device entry to mark.
      {"SCSI I/O", {"fault.scsi.status", "0x0004"}, ZANDRI_STATUS_INVALID_HANDLE, 0, 1, 0},
      // Members that answer no command stay, without identification.
      {"RAID pass-through", {"fault.raidscsi.status", "0x0004"}, ZANDRI_STATUS_SUCCESS, 1, 1, 2},
      {"RAID volume page", {"fault.config.08.00.status", "0x0004"}, ZANDRI_STATUS_FAILED, 0, 0, 0},
      {"RAID configuration page",
       {"fault.config.0f.16.00.status", "0x0004"},
       ZANDRI_STATUS_FAILED,
       0,
       0,
       0},
      // The membership test ends at the failed read; the disks then look like devices but the
      // controller refuses them commands, and the RAID map cannot read its members.
      {"RAID physical disk page",
       {"fault.config.0a.00.status", "0x0004"},
       ZANDRI_STATUS_FAILED,
       1,
       1,
       0},
  };
  for (const StatusCase& c : cases) {
    EmuFleet fleet(false);
    Set(fleet, 1, {c.fault});
    EXPECT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      ZANDRI_STATUS status = ZANDRI_STATUS_SUCCESS;
      const std::vector<AdapterView> found = Discover(kAllMaps, &status);
      EXPECT_EQ(status, c.status) << c.name;
      ASSERT_EQ(found.size(), 2u) << c.name;
      EXPECT_EQ(found[0].devices.size(), 2u) << c.name;  // the other adapter is not touched
      EXPECT_EQ(found[1].devices.size(), c.devices) << c.name;
      EXPECT_EQ(found[1].volumes.size(), c.volumes) << c.name;
      EXPECT_EQ(found[1].volumes.empty() ? 0 : found[1].volumes[0].members.size(), c.members)
          << c.name;
      LibTestShutdown();
    })) << c.name;
  }
}

}  // namespace

namespace {

TEST(LibDevices, ScsiPassthruOfBothMessageSetRevisions) {
  struct Case {
    const char* name;
    int adapter;    // in the fleet
    U16 iocStatus;  // what the record reports of the underrun
    U32 timeout;    // what the driver is given
  };
  const Case cases[] = {
      {"2.0: the record's time-out and the controller's status", 0, 0x0045, 30},
      {"2.5: the default time-out, the SCSI status only", 2, 0x0000, 10},
  };
  for (const Case& c : cases) {
    EmuFleet fleet(false);
    ASSERT_TRUE(
        fleet.Tool("add", {"--node", "/dev/vorn3ctl", "--ioc", "0", "--device-id", "0x0097"}));
    EXPECT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      std::vector<AdapterView> found = Discover(kAllMaps);
      ASSERT_EQ(found.size(), 3u);
      const AdapterView& a = found[static_cast<size_t>(c.adapter)];
      // Identification works the same through both revisions.
      ASSERT_EQ(DevHandles(a), (std::vector<U16>{0x0009, 0x000A})) << c.name;
      EXPECT_EQ(a.devices[1].DriverInfo.MaxLba, kSataSsdLastLba) << c.name;
      std::vector<U8> data(255, 0);
      VORNLIB2_SCSI_PASSTHRU pt;
      std::memset(&pt, 0, sizeof(pt));
      pt.Size = sizeof(pt);
      pt.CdbLength = 6;
      const U8 inquiry[6] = {0x12, 0, 0, 0, 0xFF, 0};
      std::memcpy(pt.Cdb, inquiry, sizeof(inquiry));
      pt.DataLength = static_cast<U32>(data.size());
      pt.Data = data.data();
      pt.Timeout = 30;
      VORNLIB2_HANDLE device = a.devices[0].Handle;
      EXPECT_EQ(VornLib2ScsiPassthru(&device, &pt), ZANDRI_STATUS_SUCCESS) << c.name;
      EXPECT_EQ(pt.IocStatus & 0x7FFF, c.iocStatus) << c.name;
      EXPECT_EQ(pt.ScsiStatus, 0) << c.name;
      EXPECT_EQ(Text(data.data() + 16, 16), "ZD600 SAS") << c.name;
      LibTestShutdown();
    })) << c.name;
    const std::vector<std::string> t = fleet.Transcript();
    const std::string node = c.adapter == 2 ? "/dev/vorn3ctl" : "/dev/vorn2ctl";
    EXPECT_EQ(CountLines(t, {node + " command ioc=0 function=0x00 ",
                             "timeout=" + std::to_string(c.timeout) + " "}),
              c.timeout == 30 ? 1u : 12u)  // 2.5: discovery's eleven and this one
        << c.name;
  }
}

}  // namespace

namespace {

TEST(LibDevices, RaidPassthruOfBothMessageSetRevisions) {
  struct Case {
    const char* name;
    int adapter;    // in the fleet
    U16 iocStatus;  // what the record reports of the underrun
  };
  const Case cases[] = {
      {"2.0: the controller's status", 1, 0x0045},
      {"2.5: the SCSI status only", 2, 0x0000},
  };
  for (const Case& c : cases) {
    EmuFleet fleet(false);
    ASSERT_TRUE(fleet.Tool("add", {"--node", "/dev/vorn3ctl", "--ioc", "0", "--device-id", "0x0097",
                                   "--profile", "ir"}));
    EXPECT_TRUE(fleet.RunAttached([&c] {
      LibTestRestart();
      std::vector<AdapterView> found = Discover(kAllMaps);
      ASSERT_EQ(found.size(), 3u);
      const AdapterView& a = found[static_cast<size_t>(c.adapter)];
      ASSERT_EQ(DevHandles(a), (std::vector<U16>{0x0140})) << c.name;
      ASSERT_EQ(a.volumes.size(), 1u) << c.name;
      ASSERT_EQ(a.volumes[0].members.size(), 2u) << c.name;
      EXPECT_EQ(a.volumes[0].members[1].DriverInfo.MaxLba, kSataSsdLastLba) << c.name;
      std::vector<U8> data(255, 0);
      VORNLIB2_SCSI_PASSTHRU pt;
      std::memset(&pt, 0, sizeof(pt));
      pt.Size = sizeof(pt);
      pt.CdbLength = 6;
      const U8 inquiry[6] = {0x12, 0, 0, 0, 0xFF, 0};
      std::memcpy(pt.Cdb, inquiry, sizeof(inquiry));
      pt.DataLength = static_cast<U32>(data.size());
      pt.Data = data.data();
      VORNLIB2_HANDLE disk = a.volumes[0].members[0].Handle;
      EXPECT_EQ(VornLib2ScsiPassthru(&disk, &pt), ZANDRI_STATUS_SUCCESS) << c.name;
      EXPECT_EQ(pt.IocStatus & 0x7FFF, c.iocStatus) << c.name;
      EXPECT_EQ(pt.ScsiStatus, 0) << c.name;
      EXPECT_EQ(Text(data.data() + 16, 16), "ZD600 SAS") << c.name;
      LibTestShutdown();
    })) << c.name;
  }
}

}  // namespace
