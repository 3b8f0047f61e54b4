// Library state, handles, entry lists, support functions and the transport's argument checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lib_test_support.h"

namespace {

// Drives the library's internal entry lists, lookups and request checks directly, with no
// controller behind them. Tests on this fixture get a freshly started library, which the literal
// handles rely on: the first adapter added is expected to be 0x01000001. Entries hang from the one
// global extension record, adapters at the top and devices, volumes and hot spares below them.
// Tests that choose their own moment to start, or that need no library state, use plain TEST
// instead.
class LibCore : public ::testing::Test {
 protected:
  void SetUp() override { LibTestRestart(); }
  void TearDown() override { LibTestShutdown(); }
  // Reads the global at each call instead of keeping a copy, so it stays right if a test starts
  // the library again.
  VORNLIB2_LIBRARY_EXTENSION* Ext() { return gPtrLibraryExtension; }
};

// Size is an input here: it says how much room the caller has. The 0xAB fill shows which bytes the
// call wrote, and Size must be set after the fill because the fill covers it too.
TEST(LibStart, FactsVersionDependsOnRecordSize) {
  LibTestShutdown();  // facts need no start
  VORNLIB2_LIBFACTS_REPLY facts;
  std::memset(&facts, 0xAB, sizeof(facts));
  facts.Size = 8;
  EXPECT_EQ(VornLib2Facts(&facts), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(facts.LibraryVersionMajor, 20);
  EXPECT_EQ(facts.LibraryVersionMinor, 1);
  EXPECT_EQ(facts.LibraryVersionBuild, 5);
  EXPECT_EQ(facts.Reserved, 0xAB);

  std::memset(&facts, 0xAB, sizeof(facts));
  // One byte short of 8, the version is withheld but the call still reports success, so the status
  // alone does not tell a caller whether the fields were filled in.
  facts.Size = 7;
  EXPECT_EQ(VornLib2Facts(&facts), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(facts.LibraryVersionMajor, 0xAB);
  EXPECT_EQ(facts.LibraryVersionBuild, 0xAB);

  EXPECT_EQ(VornLib2Facts(nullptr), ZANDRI_STATUS_FAILED);
}

// Before the start the call succeeds without writing anything, so a caller sees its own old bytes.
// After the start it copies LastIocStatus out of the extension record.
TEST(LibStart, LastErrorBeforeAndAfterStart) {
  LibTestShutdown();
  VORNLIB2_IOC_STATUS status;
  std::memset(&status, 0x5A, sizeof(status));
  EXPECT_EQ(VornLib2GetLastError(&status), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(status.Size, 0x5A5A5A5Au);  // untouched before the start

  ASSERT_EQ(VornLib2Init(), ZANDRI_STATUS_SUCCESS);
  // Planted by hand, so no request has to fail first. The values are, in order, Size, Flags,
  // IocStatus and IocLogInfo, as the four checks below read them back.
  gPtrLibraryExtension->LastIocStatus = {16, 3, 0x22, 0x31120000};
  EXPECT_EQ(VornLib2GetLastError(&status), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(status.Size, 16u);
  EXPECT_EQ(status.Flags, 3u);
  EXPECT_EQ(status.IocStatus, 0x22);
  EXPECT_EQ(status.IocLogInfo, 0x31120000u);
  LibTestShutdown();
}

TEST(LibStart, EntryPointsBeforeStartFail) {
  LibTestShutdown();
  // An arbitrary value that must survive the call: a failed count leaves the caller's variable
  // alone instead of zeroing it.
  U32 count = 77;
  EXPECT_EQ(VornLib2GetAdapterCount(&count, 0x8200000F), ZANDRI_STATUS_FAILED);
  EXPECT_EQ(count, 77u);
  VORNLIB2_ADAPTER_INFO info;
  U32 size = sizeof(info);
  EXPECT_EQ(VornLib2GetAdapterInfo(0, nullptr, &info, &size), ZANDRI_STATUS_FAILED);
  // Well formed as an adapter handle, type 0x01 and serial 1, so the two failures below come from
  // the missing start and not from the handle's type.
  VORNLIB2_HANDLE h = 0x01000001;
  EXPECT_EQ(VornLib2SendAndReceiveDiagResetIoctl(&h), -1);
  EXPECT_EQ(VornLib2ResetAdapter(&h), ZANDRI_STATUS_FAILED);
}

TEST(LibStatus, EveryCodeHasItsNameAndOthersReadAsUnknown) {
  const struct {
    ZANDRI_STATUS status;
    const char* name;
  } cases[] = {
      {ZANDRI_STATUS_SUCCESS, "ZANDRI_STATUS_SUCCESS"},
      {ZANDRI_STATUS_FAILED, "ZANDRI_STATUS_FAILED"},
      {ZANDRI_STATUS_IOCTL_ERROR, "ZANDRI_STATUS_IOCTL_ERROR"},
      {ZANDRI_STATUS_DISCOVERY_FAILURE, "ZANDRI_STATUS_DISCOVERY_FAILURE"},
      {ZANDRI_STATUS_CONFIG_INVALID_ADDRESS_FORM, "ZANDRI_STATUS_CONFIG_INVALID_ADDRESS_FORM"},
      {ZANDRI_STATUS_DIAG_BUFFER_QUERY_FAILED, "ZANDRI_STATUS_DIAG_BUFFER_QUERY_FAILED"},
      {static_cast<ZANDRI_STATUS>(2), "ZANDRI_STATUS_UNKNOWN"},
      {static_cast<ZANDRI_STATUS>(0x12345), "ZANDRI_STATUS_UNKNOWN"},
      {ZANDRI_STATUS_LAST_ERROR, "ZANDRI_STATUS_UNKNOWN"},
  };
  // The rows with a cast, and the LAST_ERROR marker, are values without a name of their own and
  // must fall back to the common text. EXPECT_STREQ compares the characters, not the pointers.
  for (const auto& c : cases) {
    EXPECT_STREQ(VornLib2StatusName(c.status), c.name) << static_cast<unsigned>(c.status);
  }
}

// Builds one entry of each kind, plus a buffer owned by a device, so the second start has every
// list to release.
TEST(LibStart, RestartGivesFreshRecord) {
  LibTestRestart();
  // A second start releases the old record with everything under it (the leak checker of
  // the sanitized build sees any entry left behind).
  VORNLIB2_ADAPTER_ENTRY* a = LibTestAddAdapter("/dev/vorn2ctl", 0);
  VORNLIB2_DEVICE_ENTRY* d = nullptr;
  ASSERT_EQ(VornLib2DeviceListAddDeviceEntry(gPtrLibraryExtension, &d, &a->Header.Handle),
            ZANDRI_STATUS_SUCCESS);
  d->OwnedBuffer = Portable_VornLib2Alloc(nullptr, 1, 16);
  VORNLIB2_RAID_VOLUME_ENTRY* v = nullptr;
  ASSERT_EQ(VornLib2DeviceListAddRaidVolume(gPtrLibraryExtension, &v, &a->Header.Handle),
            ZANDRI_STATUS_SUCCESS);
  // The volume needs its header before a disk can be added below it: this call gives the entry its
  // handle, and the next add finds the volume by that handle.
  VornLib2CreateEntryHeaderWithLun1(gPtrLibraryExtension, v, VORNLIB2_ENTRY_TYPE_RAID_VOLUME, 0, 0,
                                    0, 0);
  VORNLIB2_RAID_PHYS_DISK_ENTRY* p = nullptr;
  ASSERT_EQ(VornLib2DeviceListAddRaidPhysDisk(gPtrLibraryExtension, &p, &v->Header.Handle),
            ZANDRI_STATUS_SUCCESS);
  // Reusing p loses nothing: the member disk added before stays linked under its volume, and the
  // list owns it.
  ASSERT_EQ(VornLib2DeviceListAddRaidHotSpare(gPtrLibraryExtension, &p, &a->Header.Handle),
            ZANDRI_STATUS_SUCCESS);
  // Started again with no exit in between, so it is the start itself that must drop the old lists.
  // The serial going back to 1 shows that the record is new and not merely emptied.
  ASSERT_EQ(VornLib2Init(), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(gPtrLibraryExtension->NextHandleSerial, 1u);
  EXPECT_EQ(gPtrLibraryExtension->AdapterCount, 0u);
  EXPECT_EQ(gPtrLibraryExtension->AdapterList, nullptr);
  EXPECT_EQ(VornLib2Exit(), ZANDRI_STATUS_SUCCESS);
  EXPECT_NE(gPtrLibraryExtension, nullptr);  // the state lives on
  LibTestShutdown();
}

// A handle is the entry type in the top byte and a serial below it. The serial is shared by the
// kinds: adapters take 1 and 2, the device 3 and the next adapter 4, giving 0x02000003 and then
// 0x01000004.
TEST_F(LibCore, HandlesShareOneSerialAcrossKinds) {
  VORNLIB2_ADAPTER_ENTRY* a1 = LibTestAddAdapter("/dev/vorn2ctl", 0);
  VORNLIB2_ADAPTER_ENTRY* a2 = LibTestAddAdapter("/dev/vorn2ctl", 1);
  ASSERT_NE(a1, nullptr);
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(a1->Header.Handle, 0x01000001u);
  EXPECT_EQ(a2->Header.Handle, 0x01000002u);
  EXPECT_EQ(a1->Header.HandleCopy, a1->Header.Handle);
  EXPECT_EQ(a1->Header.EntryFlags, 0x01000001u);

  VORNLIB2_DEVICE_ENTRY* d = nullptr;
  ASSERT_EQ(VornLib2DeviceListAddDeviceEntry(Ext(), &d, &a1->Header.Handle), ZANDRI_STATUS_SUCCESS);
  // The type word's bit 8 is cleared and bit 0 set.
  VornLib2CreateEntryHeaderWithLun1(Ext(), d, 0x02000100, 0, 0, 0, 0);
  // From the type word 0x02000100 the handle keeps just the type byte, joined with serial 3. The
  // flags become 0x02000000 once bit 8 is cleared, then 0x02000001 with bit 0 set.
  EXPECT_EQ(d->Header.Handle, 0x02000003u);
  EXPECT_EQ(d->Header.EntryFlags, 0x02000001u);
  VORNLIB2_ADAPTER_ENTRY* a3 = LibTestAddAdapter("/dev/vorn2ctl", 2);
  EXPECT_EQ(a3->Header.Handle, 0x01000004u);
  EXPECT_EQ(Ext()->AdapterCount, 3u);
}

// One lookup and its expected status. With nullHandle set, a null pointer is passed and the handle
// value serves only for the failure message.
struct AdapterLookupCase {
  bool nullHandle;
  VORNLIB2_HANDLE handle;
  ZANDRI_STATUS expected;
};

// The type byte is judged before the serial is searched: 0x02000001 carries the adapter's serial
// but a device's type and is an invalid handle, while 0x010000FF has the right type and is simply
// not found.
TEST_F(LibCore, AdapterLookupRules) {
  VORNLIB2_ADAPTER_ENTRY* a1 = LibTestAddAdapter("/dev/vorn2ctl", 0);
  VORNLIB2_DEVICE_ENTRY* d = nullptr;
  ASSERT_EQ(VornLib2DeviceListAddDeviceEntry(Ext(), &d, &a1->Header.Handle), ZANDRI_STATUS_SUCCESS);
  VornLib2CreateEntryHeaderWithLun1(Ext(), d, VORNLIB2_ENTRY_TYPE_DEVICE, 0, 0, 0, 0);
  ASSERT_EQ(d->Header.Handle, 0x02000002u);

  const AdapterLookupCase cases[] = {
      {false, 0x01000001, ZANDRI_STATUS_SUCCESS},
      {false, 0x02000002, ZANDRI_STATUS_INVALID_HANDLE},  // a device's handle, not an adapter
      {false, 0x02000001, ZANDRI_STATUS_INVALID_HANDLE},
      {false, 0x010000FF, ZANDRI_STATUS_ADAPTER_NOT_FOUND},
      {true, 0, ZANDRI_STATUS_ADAPTER_NOT_FOUND},
  };
  for (const AdapterLookupCase& c : cases) {
    VORNLIB2_HANDLE h = c.handle;
    // A non-null address that is no entry and is not dereferenced. It lets the checks tell "set to
    // null" from "not written".
    auto* sentinel = reinterpret_cast<VORNLIB2_ADAPTER_ENTRY*>(&h);
    VORNLIB2_ADAPTER_ENTRY* out = sentinel;
    ZANDRI_STATUS s = GetAdapterEntry(Ext(), c.nullHandle ? nullptr : &h, &out);
    EXPECT_EQ(s, c.expected) << std::hex << c.handle;
    if (c.expected == ZANDRI_STATUS_SUCCESS) {
      EXPECT_EQ(out, a1);
    } else if (c.expected == ZANDRI_STATUS_ADAPTER_NOT_FOUND && !c.nullHandle) {
      // A search that ran and found nothing clears the output. A null handle pointer gives the
      // same status yet leaves the output as it was, so callers must go by the status, not by the
      // pointer.
      EXPECT_EQ(out, nullptr);
    } else {
      EXPECT_EQ(out, sentinel);  // left alone
    }
  }
  // The entry pointer stands for its handle.
  VORNLIB2_ADAPTER_ENTRY* out = nullptr;
  // This works because the handle is the first thing in an entry. A field placed ahead of it would
  // make this cast read something else.
  EXPECT_EQ(GetAdapterEntry(Ext(), reinterpret_cast<VORNLIB2_HANDLE*>(a1), &out),
            ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(out, a1);

  VORNLIB2_DEVICE_ENTRY* dOut = nullptr;
  VORNLIB2_ADAPTER_ENTRY* aOut = nullptr;
  EXPECT_EQ(GetDeviceEntry(Ext(), &d->Header.Handle, &dOut, &aOut), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(dOut, d);
  EXPECT_EQ(aOut, a1);
  // Unlike the adapter lookup, the device lookup answers a null handle with INVALID_HANDLE and
  // clears both outputs.
  EXPECT_EQ(GetDeviceEntry(Ext(), nullptr, &dOut, &aOut), ZANDRI_STATUS_INVALID_HANDLE);
  EXPECT_EQ(dOut, nullptr);
  EXPECT_EQ(aOut, nullptr);
}

TEST_F(LibCore, DeviceLookupsByAddressAndDevHandle) {
  VORNLIB2_ADAPTER_ENTRY* a1 = LibTestAddAdapter("/dev/vorn2ctl", 0);
  VORNLIB2_DEVICE_ENTRY* d = nullptr;
  ASSERT_EQ(VornLib2DeviceListAddDeviceEntry(Ext(), &d, &a1->Header.Handle), ZANDRI_STATUS_SUCCESS);
  // No header is created for this device: these lookups compare the address and DevHandle fields,
  // so filling those by hand is enough. A missing address and a missing DevHandle give different
  // statuses.
  d->Bus = 0;
  d->Target = 5;
  d->DeviceInfo.DriverInfo.DevHandle = 0x0009;

  VORNLIB2_DEVICE_ENTRY* out = nullptr;
  EXPECT_EQ(GetDeviceEntryByBusAddress(Ext(), &a1->Header.Handle, &out, 0, 5, 0),
            ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(out, d);
  EXPECT_EQ(GetDeviceEntryByBusAddress(Ext(), &a1->Header.Handle, &out, 0, 6, 0),
            ZANDRI_STATUS_INVALID_ADDRESS);
  EXPECT_EQ(GetDeviceEntryByBusAddress(Ext(), nullptr, &out, 0, 5, 0),
            ZANDRI_STATUS_INVALID_HANDLE);
  EXPECT_EQ(GetDeviceEntryByDevHandle(Ext(), &a1->Header.Handle, &out, 0x0009),
            ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(GetDeviceEntryByDevHandle(Ext(), &a1->Header.Handle, &out, 0x000A),
            ZANDRI_STATUS_INVALID_HANDLE);
}

// The middle entry is the case where the predecessor's Next must be joined to the successor.
// Devices are removed by entry pointer, adapters by handle value.
TEST_F(LibCore, RemovingTheMiddleEntryKeepsTheOthersInOrder) {
  VORNLIB2_ADAPTER_ENTRY* a[3];
  for (U32 i = 0; i < 3; ++i) {
    a[i] = LibTestAddAdapter("/dev/vorn2ctl", i);
  }
  VORNLIB2_DEVICE_ENTRY* d[3];
  // A reference, so each add stores the new entry's pointer in its slot of d.
  for (auto& dev : d) {
    ASSERT_EQ(VornLib2DeviceListAddDeviceEntry(Ext(), &dev, &a[0]->Header.Handle),
              ZANDRI_STATUS_SUCCESS);
    VornLib2CreateEntryHeaderWithLun1(Ext(), dev, VORNLIB2_ENTRY_TYPE_DEVICE, 0, 0, 0, 0);
  }
  d[1]->OwnedBuffer = Portable_VornLib2Alloc(Ext(), 1, 32);  // released with its entry

  U32 count = 0;
  EXPECT_EQ(GetDeviceCount(Ext(), &a[0]->Header.Handle, &count), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(count, 3u);
  // Copied out first, because the entry that holds it is gone after the removal. The later lookup
  // with this copy also shows that both output pointers may be null.
  VORNLIB2_HANDLE removed = d[1]->Header.Handle;
  EXPECT_EQ(VornLib2DeviceListRemoveDeviceEntry(Ext(), d[1]), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(a[0]->DeviceList, d[0]);
  EXPECT_EQ(d[0]->Next, d[2]);
  EXPECT_EQ(d[2]->Next, nullptr);
  EXPECT_EQ(GetDeviceEntry(Ext(), &removed, nullptr, nullptr), ZANDRI_STATUS_INVALID_HANDLE);
  EXPECT_EQ(GetDeviceCount(Ext(), &a[0]->Header.Handle, &count), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(count, 2u);
  // With a null handle the count is written as 0, not left at the 2 from the call before.
  EXPECT_EQ(GetDeviceCount(Ext(), nullptr, &count), ZANDRI_STATUS_INVALID_HANDLE);
  EXPECT_EQ(count, 0u);

  EXPECT_EQ(VornLib2RemoveAdapterEntry(Ext(), a[1]->Header.Handle), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(Ext()->AdapterCount, 2u);
  EXPECT_EQ(Ext()->AdapterList, a[0]);
  EXPECT_EQ(a[0]->Next, a[2]);
  EXPECT_EQ(VornLib2RemoveAdapterEntry(Ext(), 0x01000077), ZANDRI_STATUS_ADAPTER_NOT_FOUND);
  EXPECT_EQ(GetAdapterCount(Ext(), &count), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(count, 2u);
}

// A member disk hangs below a volume and a hot spare directly below the adapter, so one lookup by
// handle has to search both places.
TEST_F(LibCore, PhysDiskLookupFindsVolumeMembersAndHotSpares) {
  VORNLIB2_ADAPTER_ENTRY* a = LibTestAddAdapter("/dev/vorn2ctl", 0);
  VORNLIB2_RAID_VOLUME_ENTRY* v = nullptr;
  ASSERT_EQ(VornLib2DeviceListAddRaidVolume(Ext(), &v, &a->Header.Handle), ZANDRI_STATUS_SUCCESS);
  VornLib2CreateEntryHeaderWithLun1(Ext(), v, VORNLIB2_ENTRY_TYPE_RAID_VOLUME, 0, 1, 0, 0);
  VORNLIB2_RAID_PHYS_DISK_ENTRY* member = nullptr;
  ASSERT_EQ(VornLib2DeviceListAddRaidPhysDisk(Ext(), &member, &v->Header.Handle),
            ZANDRI_STATUS_SUCCESS);
  VornLib2CreateEntryHeaderWithLun1(Ext(), member, VORNLIB2_ENTRY_TYPE_RAID_PHYS_DISK, 0, 1, 0, 0);
  VORNLIB2_RAID_PHYS_DISK_ENTRY* spare = nullptr;
  ASSERT_EQ(VornLib2DeviceListAddRaidHotSpare(Ext(), &spare, &a->Header.Handle),
            ZANDRI_STATUS_SUCCESS);
  VornLib2CreateEntryHeaderWithLun1(Ext(), spare, VORNLIB2_ENTRY_TYPE_RAID_PHYS_DISK, 0, 0, 0, 0);

  VORNLIB2_RAID_PHYS_DISK_ENTRY* disk = nullptr;
  VORNLIB2_RAID_VOLUME_ENTRY* vol = nullptr;
  VORNLIB2_ADAPTER_ENTRY* ad = nullptr;
  EXPECT_EQ(GetRaidPhysDiskEntry(Ext(), &member->Header.Handle, &disk, &vol, &ad),
            ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(disk, member);
  EXPECT_EQ(vol, v);
  EXPECT_EQ(ad, a);
  EXPECT_EQ(GetRaidPhysDiskEntry(Ext(), &spare->Header.Handle, &disk, &vol, &ad),
            ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(disk, spare);
  // vol still held v from the member's lookup, so null here proves that the call writes it for a
  // spare.
  EXPECT_EQ(vol, nullptr);
  EXPECT_EQ(ad, a);

  U32 count = 0;
  EXPECT_EQ(GetRaidVolumeCount(Ext(), &a->Header.Handle, &count), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(count, 1u);
  // The spare does not count as a member of the volume: each list has its own total, and both are
  // 1.
  EXPECT_EQ(GetRaidPhysDiskCount(Ext(), &v->Header.Handle, &count), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(GetHotSpareCount(Ext(), &a->Header.Handle, &count), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(count, 1u);

  // A volume goes only after its members.
  EXPECT_NE(VornLib2DeviceListRemoveRaidVolume(Ext(), &v->Header.Handle), ZANDRI_STATUS_SUCCESS);
  // The same volume removal that was refused above succeeds once this disk is gone. The hot spare
  // is then removed by its adapter's handle together with its entry pointer.
  EXPECT_EQ(VornLib2DeviceListRemovePhysDisk(Ext(), &member->Header.Handle), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(VornLib2DeviceListRemoveRaidVolume(Ext(), &v->Header.Handle), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(VornLib2DeviceListRemoveHotSpare(Ext(), &a->Header.Handle, spare),
            ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(a->RaidVolumeList, nullptr);
  EXPECT_EQ(a->HotSpareList, nullptr);
}

// The index is checked against AdapterCount before the list is walked. With a count of 1, index 1
// is out of range; with the count raised to 2 it passes that check, the walk runs out of entries,
// and the result is FAILED.
TEST_F(LibCore, AdapterInfoIndexOutOfRangeAndShortList) {
  LibTestAddAdapter("/dev/vorn2ctl", 0);
  VORNLIB2_ADAPTER_INFO info;
  std::memset(&info, 0x11, sizeof(info));
  U32 size = sizeof(info);
  EXPECT_EQ(VornLib2GetAdapterInfo(1, nullptr, &info, &size), ZANDRI_STATUS_ADAPTER_OUT_OF_RANGE);
  Ext()->AdapterCount = 2;  // a count the list does not back
  EXPECT_EQ(VornLib2GetAdapterInfo(1, nullptr, &info, &size), ZANDRI_STATUS_FAILED);
  Ext()->AdapterCount = 1;
  VORNLIB2_HANDLE h = 0x02000001;
  // Index 0 would be valid, but a handle, when given, decides the lookup, so its errors are the
  // ones returned.
  EXPECT_EQ(VornLib2GetAdapterInfo(0, &h, &info, &size), ZANDRI_STATUS_INVALID_HANDLE);
  h = 0x01000009;
  EXPECT_EQ(VornLib2GetAdapterInfo(0, &h, &info, &size), ZANDRI_STATUS_ADAPTER_NOT_FOUND);
  EXPECT_EQ(info.Handle, 0x11111111u);  // never written on failure
}

TEST_F(LibCore, AdapterInfoIsNeverCopiedPastTheCallersRecord) {
  VORNLIB2_ADAPTER_ENTRY* a = LibTestAddAdapter("/nonexistent/vorn2ctl", 0);
  a->InfoValid = 1;  // nothing to refresh; the boot-image read fails and is ignored
  std::snprintf(a->AdapterInfo.SystemAdapterInfo.FriendlyName,
                sizeof(a->AdapterInfo.SystemAdapterInfo.FriendlyName), "Mosk");

  // A caller whose record is shorter than the library's: refused, not a byte written.
  std::vector<U8> area(sizeof(VORNLIB2_ADAPTER_INFO), 0x5C);
  auto* pInfo = reinterpret_cast<VORNLIB2_ADAPTER_INFO*>(area.data());
  for (U32 size : {0u, 1u, 100u, static_cast<U32>(sizeof(VORNLIB2_ADAPTER_INFO) - 1)}) {
    // A copy, because the call takes the size by pointer; the check below shows that a refusal
    // does not change it.
    U32 given = size;
    EXPECT_EQ(VornLib2GetAdapterInfo(0, nullptr, pInfo, &given), ZANDRI_STATUS_INSUFFICIENT_BUFFER)
        << size;
    EXPECT_EQ(given, size);
    // Every byte must still be 0x5C. Comparing the count with the whole area also catches a
    // partial copy.
    EXPECT_EQ(std::count(area.begin(), area.end(), 0x5C), static_cast<long>(area.size())) << size;
  }
  // A record without a size is refused the same way.
  EXPECT_EQ(VornLib2GetAdapterInfo(0, nullptr, pInfo, nullptr), ZANDRI_STATUS_INSUFFICIENT_BUFFER);

  // A record of the full size, or none at all, works as before.
  U32 size = sizeof(VORNLIB2_ADAPTER_INFO);
  EXPECT_EQ(VornLib2GetAdapterInfo(0, nullptr, pInfo, &size), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(pInfo->Handle, a->Header.Handle);
  EXPECT_STREQ(pInfo->SystemAdapterInfo.FriendlyName, "Mosk");
  EXPECT_EQ(size, sizeof(VORNLIB2_ADAPTER_INFO));
  // The size is demanded only when there is a record to fill; with neither, the call still
  // succeeds.
  EXPECT_EQ(VornLib2GetAdapterInfo(0, nullptr, nullptr, nullptr), ZANDRI_STATUS_SUCCESS);
}

TEST(LibSupport, SwapsAndConversions) {
  EXPECT_EQ(SWAB4(0x01020304u), 0x04030201u);
  // The low half comes first in U64, so the value reads 0x0102030405060708. Swapping reverses all
  // eight bytes, which also exchanges the halves: Low 05060708 becomes High 08070605.
  U64 v{0x05060708u, 0x01020304u};  // 01 02 03 04 05 06 07 08, most significant first
  U64 s = SWAB8(v);
  EXPECT_EQ(s.High, 0x08070605u);
  EXPECT_EQ(s.Low, 0x04030201u);
  EXPECT_EQ(U64ToZANDRI_UINT64(v), 0x0102030405060708ull);
  U64 back = ZANDRI_U64ToU64(0x0102030405060708ull);
  EXPECT_EQ(back.High, 0x01020304u);
  EXPECT_EQ(back.Low, 0x05060708u);
}

TEST(LibSupport, AllocationZeroFills) {
  auto* p = static_cast<U8*>(Portable_VornLib2Alloc(nullptr, 1, 64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(p[i], 0);
  }
  std::memset(p, 0xFF, 64);
  // Reallocation here does not preserve contents: the 0xFF bytes must be gone and all 128 bytes
  // zero. Code that needs the old data has to copy it first, and the old pointer must not be used
  // again.
  p = static_cast<U8*>(Portable_VornLib2Realloc(nullptr, p, 1, 128));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(p[i], 0);  // the whole new block
  }
  Portable_VornLib2Free(nullptr, p);
  Portable_VornLib2Free(nullptr, nullptr);
}

TEST_F(LibCore, BusTargetMappingDirectionRules) {
  VORNLIB2_ADAPTER_ENTRY* a = LibTestAddAdapter("/nonexistent/vorn-node", 0);
  // Exactly one side may be known. A bus and target with handle 0xFFFF asks for the handle, and
  // 0xFFFFFFFF twice with a real handle asks for the address. Both sides, neither, or half an
  // address is an illegal request.
  struct Case {
    U32 bus, target;
    U16 devHandle;
    ZANDRI_STATUS expected;
  };
  // Well-formed requests reach the node, which cannot be opened here.
  const Case cases[] = {
      {0, 3, 0xFFFF, ZANDRI_STATUS_DISCOVERY_FAILURE},
      {0xFFFFFFFF, 0xFFFFFFFF, 0x0009, ZANDRI_STATUS_DISCOVERY_FAILURE},
      {0, 3, 0x0009, ZANDRI_STATUS_ILLEGAL_REQUEST},
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, ZANDRI_STATUS_ILLEGAL_REQUEST},
      {0xFFFFFFFF, 3, 0xFFFF, ZANDRI_STATUS_ILLEGAL_REQUEST},
      {0xFFFFFFFF, 3, 0x0009, ZANDRI_STATUS_ILLEGAL_REQUEST},
  };
  for (const Case& c : cases) {
    U32 bus = c.bus, target = c.target;
    U16 dh = c.devHandle;
    // DISCOVERY_FAILURE means that the arguments were accepted and opening the node failed.
    // ILLEGAL_REQUEST means they were refused. In both cases the caller's three values must come
    // back unchanged.
    EXPECT_EQ(GetBusTargetDevHandle(Ext(), &a->Header.Handle, &bus, &target, &dh), c.expected)
        << c.bus << " " << c.target << " " << c.devHandle;
    EXPECT_EQ(bus, c.bus);
    EXPECT_EQ(target, c.target);
    EXPECT_EQ(dh, c.devHandle);
  }
}

TEST_F(LibCore, TransportFailureRowsWithoutADriver) {
  VORNLIB2_ADAPTER_ENTRY* a = LibTestAddAdapter("/nonexistent/vorn-node", 0);
  U8 frame[12] = {0, 0, 0, TESK2_FUNCTION_IOC_FACTS};
  U8 reply[64] = {};
  VORNLIB2_IOCTL_REQUEST req;
  std::memset(&req, 0, sizeof(req));
  req.Size = sizeof(req);
  req.Handle = a->Header.Handle;
  req.Signature = VORNLIB2_IOCTL_REQUEST_SIGNATURE;
  req.RequestSize = sizeof(frame);
  req.Request = frame;
  req.ReplySize = sizeof(reply);
  req.Reply = reply;
  // A stale status from an imagined earlier request, so that the clearing checked below is
  // visible.
  Ext()->LastIocStatus = {16, 1, 4, 0};

  EXPECT_EQ(StartIoctlRequest(Ext(), &req), ZANDRI_STATUS_DISCOVERY_FAILURE);
  // The request's own status record is initialised to size 16 with no flags, while the
  // library-wide one drops to size 0.
  EXPECT_EQ(req.IocStatus.Size, 16u);
  EXPECT_EQ(req.IocStatus.Flags, 0u);
  EXPECT_EQ(Ext()->LastIocStatus.Size, 0u);  // cleared whatever the outcome

  req.Size = sizeof(req) - 1;
  EXPECT_EQ(StartIoctlRequest(Ext(), &req), ZANDRI_STATUS_INSUFFICIENT_BUFFER);
  // Put back before the next case, so that each call has a single thing wrong with it.
  req.Size = sizeof(req);
  req.Handle = 0x02000001;
  EXPECT_EQ(StartIoctlRequest(Ext(), &req), ZANDRI_STATUS_INVALID_HANDLE);
  req.Handle = 0x01000055;
  EXPECT_EQ(StartIoctlRequest(Ext(), &req), ZANDRI_STATUS_ADAPTER_NOT_FOUND);
  EXPECT_EQ(DoIoctlToAdapter(Ext(), nullptr, frame, 0, 0), ZANDRI_STATUS_ADAPTER_NOT_FOUND);

  // The node cannot be opened: the status says so, the system-call form says -1.
  EXPECT_EQ(VornLib2ResetAdapter(&a->Header.Handle), ZANDRI_STATUS_DISCOVERY_FAILURE);
  EXPECT_EQ(VornLib2SendAndReceiveDiagResetIoctl(&a->Header.Handle), -1);
}

// Describes one synthetic boot image and the packed version expected from it; 0 means that no
// version could be read.
struct BiosCase {
  const char* name;
  U8 structRevision;
  U8 codeType;
  U16 pcirOffset;
  U32 imageSize;
  U32 expected;
};

// A boot image with its PCI data structure at pcirOffset; version bytes at 24 and 28 after it.
std::vector<U8> MakeBootImage(const BiosCase& c) {
  std::vector<U8> img(c.imageSize, 0);
  // Writes beyond the image are dropped, so the same steps also build the truncated images. With a
  // size of 0x10 only the two signature bytes remain.
  auto put = [&](U32 at, U8 v) {
    if (at < img.size()) img[at] = v;
  };
  put(0, 0x55);
  put(1, 0xAA);
  // The pointer to the PCI data structure is stored low byte first: 0x7F0 becomes F0 07.
  put(0x18, static_cast<U8>(c.pcirOffset & 0xFF));
  put(0x19, static_cast<U8>(c.pcirOffset >> 8));
  const U32 p = c.pcirOffset;
  put(p + 0x0C, c.structRevision);
  put(p + 0x12, 0x07);  // revision 0x0107
  put(p + 0x13, 0x01);
  put(p + 0x14, c.codeType);
  // The two places hold different bytes, so the result shows which one was read: 2122 from offset
  // 24 or 3132 from offset 28.
  put(p + 24, 0x21);
  put(p + 25, 0x22);
  put(p + 28, 0x31);
  put(p + 29, 0x32);
  return img;
}

// The result packs the revision in the upper half and the two version bytes, in order, in the
// lower: 0x0107 with 0x21 and 0x22 gives 0x01072122. Structure revision 3 moves the version to
// offset 28.
TEST(LibBootImage, VersionByStructureRevisionAndBounds) {
  const BiosCase cases[] = {
      {"revision 2 reads at 24", 2, 0, 0x40, 0x80, 0x01072122},
      {"revision 3 reads at 28", 3, 0, 0x40, 0x80, 0x01073132},
      {"revision 1 reads at 24", 1, 0, 0x1C, 0x80, 0x01072122},
      {"not x86 code", 3, 1, 0x40, 0x80, 0},
      {"structure points past the image", 3, 0, 0x7F0, 0x80, 0},
      {"version bytes past the image", 3, 0, 0x40, 0x40 + 29, 0},
      {"image shorter than the header", 3, 0, 0x40, 0x10, 0},
  };
  // The size 0x40 + 29 is the tightest bound: the image ends at index 0x5C, so the first version
  // byte at 0x40 + 28 is present and the second is missing. The answer must be 0, not half a
  // version.
  for (const BiosCase& c : cases) {
    std::vector<U8> img = MakeBootImage(c);
    EXPECT_EQ(ExtractBiosVersion(img.data(), static_cast<U32>(img.size())), c.expected) << c.name;
  }
  std::vector<U8> img = MakeBootImage(cases[0]);
  // Takes an image that was accepted above and spoils just the first signature byte, so the 0 can
  // come from nothing else.
  img[0] = 0x00;
  EXPECT_EQ(ExtractBiosVersion(img.data(), static_cast<U32>(img.size())), 0u);
  EXPECT_EQ(ExtractBiosVersion(nullptr, 100), 0u);
}

}  // namespace
