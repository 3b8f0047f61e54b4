// The entry lists' refusals: an append to an owner that does not exist or without a place for
// the new entry adds nothing, and a removal of what is not in the list (or no longer is) fails
// and leaves every list as it was. Under the sanitized build a double release or a lost entry
// would show as well.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "lib_test_support.h"

namespace {

// Checks the library's entry lists by comparing their sizes and status codes around calls that
// must be refused. The fixture builds a small tree for each test: two adapters, with a device, a
// volume and a hot spare under the first, and one member disk in the volume. Shape() flattens that
// tree into a row of counts, which tests compare before and after their calls. One test runs
// refused calls only, and another takes the tree down from the leaves to the adapters. The last
// works without the fixture, because it needs the library state to be absent first and then newly
// started.
class LibLists : public ::testing::Test {
 protected:
  void SetUp() override {
    LibTestRestart();
    // Read after the restart, so that the entries below go into the state the restart left in
    // place.
    VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
    a1_ = LibTestAddAdapter("/nonexistent/vorn-node", 0);
    a2_ = LibTestAddAdapter("/nonexistent/vorn-node", 1);
    // A fatal failure in SetUp() makes gtest skip the test body, so no test runs with d_ still
    // null.
    ASSERT_EQ(VornLib2DeviceListAddDeviceEntry(pExt, &d_, &a1_->Header.Handle),
              ZANDRI_STATUS_SUCCESS);
    VornLib2CreateEntryHeaderWithLun1(pExt, d_, VORNLIB2_ENTRY_TYPE_DEVICE, 0, 0, 1, 0);
    ASSERT_EQ(VornLib2DeviceListAddRaidVolume(pExt, &v_, &a1_->Header.Handle),
              ZANDRI_STATUS_SUCCESS);
    // The volume's header has to be filled in before the next append, which finds its owner
    // through v_->Header.Handle.
    VornLib2CreateEntryHeaderWithLun1(pExt, v_, VORNLIB2_ENTRY_TYPE_RAID_VOLUME, 0, 1, 0, 0);
    ASSERT_EQ(VornLib2DeviceListAddRaidPhysDisk(pExt, &m_, &v_->Header.Handle),
              ZANDRI_STATUS_SUCCESS);
    VornLib2CreateEntryHeaderWithLun1(pExt, m_, VORNLIB2_ENTRY_TYPE_RAID_PHYS_DISK, 0, 1, 0, 0);
    ASSERT_EQ(VornLib2DeviceListAddRaidHotSpare(pExt, &s_, &a1_->Header.Handle),
              ZANDRI_STATUS_SUCCESS);
    // The spare gets the same entry type as the member disk m_. What separates the two is the list
    // they are in, which the "member as a spare" case relies on.
    VornLib2CreateEntryHeaderWithLun1(pExt, s_, VORNLIB2_ENTRY_TYPE_RAID_PHYS_DISK, 0, 0, 0, 0);
  }
  void TearDown() override { LibTestShutdown(); }

  // Sizes of every list, in a fixed order, to compare before and after.
  std::vector<U32> Shape() const {
    VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
    std::vector<U32> shape = {pExt->AdapterCount};
    for (VORNLIB2_ADAPTER_ENTRY* a = pExt->AdapterList; a != nullptr; a = a->Next) {
      U32 n = 0;
      GetDeviceCount(pExt, &a->Header.Handle, &n);
      shape.push_back(n);
      GetRaidVolumeCount(pExt, &a->Header.Handle, &n);
      shape.push_back(n);
      GetHotSpareCount(pExt, &a->Header.Handle, &n);
      shape.push_back(n);
      // Each volume adds one number of its own, so losing or gaining a volume changes the length
      // of the result as well as a count.
      for (VORNLIB2_RAID_VOLUME_ENTRY* v = a->RaidVolumeList; v != nullptr; v = v->Next) {
        GetRaidPhysDiskCount(pExt, &v->Header.Handle, &n);
        shape.push_back(n);
      }
    }
    return shape;
  }

  VORNLIB2_ADAPTER_ENTRY* a1_ = nullptr;
  VORNLIB2_ADAPTER_ENTRY* a2_ = nullptr;
  VORNLIB2_DEVICE_ENTRY* d_ = nullptr;
  VORNLIB2_RAID_VOLUME_ENTRY* v_ = nullptr;
  VORNLIB2_RAID_PHYS_DISK_ENTRY* m_ = nullptr;
  VORNLIB2_RAID_PHYS_DISK_ENTRY* s_ = nullptr;
};

// The call is stored rather than its result, so each one runs inside the loop, between two looks
// at the lists, and not while the table is being built.
struct ListCase {
  const char* name;
  std::function<ZANDRI_STATUS()> call;
  ZANDRI_STATUS expected;
};

TEST_F(LibLists, RefusedAppendsAndRemovalsChangeNoList) {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  VORNLIB2_HANDLE a1 = a1_->Header.Handle;
  VORNLIB2_HANDLE v = v_->Header.Handle;
  // The leading digits fit the kind of entry each call expects, while the low part, 0x99, lies far
  // beyond the six entries the fixture makes. The lookup therefore fails because nothing has that
  // handle.
  VORNLIB2_HANDLE noAdapter = 0x01000099;
  VORNLIB2_HANDLE noVolume = 0x10000099;
  VORNLIB2_HANDLE noDisk = 0x08000099;
  VORNLIB2_DEVICE_ENTRY* pDevice = nullptr;
  VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
  VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk = nullptr;
  // An entry that looks like a device but is in no list.
  VORNLIB2_DEVICE_ENTRY stray = *d_;
  // All other fields still equal those of d_, so only the handle tells this copy from the listed
  // device.
  stray.Header.Handle = 0x02000099;
  const ListCase cases[] = {
      {"device for an unknown adapter",
       [&] { return VornLib2DeviceListAddDeviceEntry(pExt, &pDevice, &noAdapter); },
       ZANDRI_STATUS_ADAPTER_NOT_FOUND},
      {"volume for an unknown adapter",
       [&] { return VornLib2DeviceListAddRaidVolume(pExt, &pVolume, &noAdapter); },
       ZANDRI_STATUS_ADAPTER_NOT_FOUND},
      {"spare for an unknown adapter",
       [&] { return VornLib2DeviceListAddRaidHotSpare(pExt, &pDisk, &noAdapter); },
       ZANDRI_STATUS_ADAPTER_NOT_FOUND},
      {"member of an unknown volume",
       [&] { return VornLib2DeviceListAddRaidPhysDisk(pExt, &pDisk, &noVolume); },
       ZANDRI_STATUS_INVALID_HANDLE},
      {"device with no place for it",
       [&] { return VornLib2DeviceListAddDeviceEntry(pExt, nullptr, &a1); }, ZANDRI_STATUS_FAILED},
      {"member with no place for it",
       [&] { return VornLib2DeviceListAddRaidPhysDisk(pExt, nullptr, &v); }, ZANDRI_STATUS_FAILED},
      {"adapter with no place for it",
       [&] { return VornLib2DeviceListAddAdapterEntry(pExt, nullptr); }, ZANDRI_STATUS_FAILED},
      {"unknown adapter", [&] { return VornLib2RemoveAdapterEntry(pExt, noAdapter); },
       ZANDRI_STATUS_ADAPTER_NOT_FOUND},
      {"no device", [&] { return VornLib2DeviceListRemoveDeviceEntry(pExt, nullptr); },
       ZANDRI_STATUS_INVALID_HANDLE},
      {"device in no list", [&] { return VornLib2DeviceListRemoveDeviceEntry(pExt, &stray); },
       ZANDRI_STATUS_INVALID_HANDLE},
      {"unknown volume", [&] { return VornLib2DeviceListRemoveRaidVolume(pExt, &noVolume); },
       ZANDRI_STATUS_INVALID_HANDLE},
      {"volume with members", [&] { return VornLib2DeviceListRemoveRaidVolume(pExt, &v); },
       ZANDRI_STATUS_CANNOT_REMOVE_DEVICE},
      {"unknown disk", [&] { return VornLib2DeviceListRemovePhysDisk(pExt, &noDisk); },
       ZANDRI_STATUS_INVALID_HANDLE},
      {"spare under the other adapter",
       [&] { return VornLib2DeviceListRemoveHotSpare(pExt, &a2_->Header.Handle, s_); },
       ZANDRI_STATUS_INVALID_HANDLE},
      {"member as a spare", [&] { return VornLib2DeviceListRemoveHotSpare(pExt, &a1, m_); },
       ZANDRI_STATUS_INVALID_HANDLE},
      {"no spare", [&] { return VornLib2DeviceListRemoveHotSpare(pExt, &a1, nullptr); },
       ZANDRI_STATUS_INVALID_HANDLE},
      {"spare of an unknown adapter",
       [&] { return VornLib2DeviceListRemoveHotSpare(pExt, &noAdapter, s_); },
       ZANDRI_STATUS_ADAPTER_NOT_FOUND},
  };
  // Taken once for all cases. A call that damages a list fails its own comparison, and the later
  // ones fail too unless the damage is undone.
  const std::vector<U32> before = Shape();
  const U32 serial = pExt->NextHandleSerial;
  for (const ListCase& c : cases) {
    EXPECT_EQ(c.call(), c.expected) << c.name;
    EXPECT_EQ(Shape(), before) << c.name;
  }
  // Shape() sees only entry counts, so a serial used up by a refused call needs this separate
  // check.
  EXPECT_EQ(pExt->NextHandleSerial, serial);  // no handle was given out
}

// Every entry goes once: a second removal of the same handle is refused.
TEST_F(LibLists, EachEntryIsRemovedOnce) {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  // Handles are copied out first, because an entry must not be read through its pointer once it
  // has been removed.
  VORNLIB2_HANDLE a1 = a1_->Header.Handle;
  VORNLIB2_HANDLE a2 = a2_->Header.Handle;
  VORNLIB2_HANDLE v = v_->Header.Handle;
  VORNLIB2_HANDLE m = m_->Header.Handle;
  VORNLIB2_HANDLE s = s_->Header.Handle;
  // Device removal takes an entry, not a handle, so the second attempt needs a copy that still
  // carries the old handle.
  VORNLIB2_DEVICE_ENTRY copyOfDevice = *d_;

  EXPECT_EQ(VornLib2DeviceListRemoveDeviceEntry(pExt, d_), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(VornLib2DeviceListRemoveDeviceEntry(pExt, &copyOfDevice), ZANDRI_STATUS_INVALID_HANDLE);
  // The member has to go before its volume: removing a volume that still has members is refused
  // with ZANDRI_STATUS_CANNOT_REMOVE_DEVICE.
  EXPECT_EQ(VornLib2DeviceListRemovePhysDisk(pExt, &m), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(VornLib2DeviceListRemovePhysDisk(pExt, &m), ZANDRI_STATUS_INVALID_HANDLE);
  EXPECT_EQ(VornLib2DeviceListRemoveRaidVolume(pExt, &v), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(VornLib2DeviceListRemoveRaidVolume(pExt, &v), ZANDRI_STATUS_INVALID_HANDLE);
  // A spare goes through the disk removal too, from its adapter's spare list.
  EXPECT_EQ(VornLib2DeviceListRemovePhysDisk(pExt, &s), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(VornLib2DeviceListRemovePhysDisk(pExt, &s), ZANDRI_STATUS_INVALID_HANDLE);
  // Two adapters, then devices, volumes and spares at zero for each: 1 + 2 * 3 = 7 numbers. No
  // volume is left to add a member count.
  EXPECT_EQ(Shape(), (std::vector<U32>{2, 0, 0, 0, 0, 0, 0}));

  EXPECT_EQ(VornLib2RemoveAdapterEntry(pExt, a1), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(VornLib2RemoveAdapterEntry(pExt, a1), ZANDRI_STATUS_ADAPTER_NOT_FOUND);
  EXPECT_EQ(pExt->AdapterCount, 1u);
  // Removing the first adapter must leave the other one linked as the head of the list.
  EXPECT_EQ(pExt->AdapterList, a2_);
  EXPECT_EQ(VornLib2RemoveAdapterEntry(pExt, a2), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(pExt->AdapterCount, 0u);
  EXPECT_EQ(pExt->AdapterList, nullptr);
}

TEST(LibListsWithoutState, NothingIsDoneWithoutAStateRecord) {
  LibTestShutdown();
  // A nonzero start value shows that the failed count below leaves the caller's variable alone;
  // zero could be mistaken for an answer.
  U32 n = 7;
  U8 entry[sizeof(VORNLIB2_ADAPTER_ENTRY)] = {};
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  EXPECT_EQ(VornLib2DeviceListAddAdapterEntry(nullptr, &pAdapter), ZANDRI_STATUS_FAILED);
  EXPECT_EQ(pAdapter, nullptr);
  EXPECT_EQ(
      VornLib2CreateEntryHeaderWithLun1(nullptr, entry, VORNLIB2_ENTRY_TYPE_ADAPTER, 0, 0, 0, 0),
      ZANDRI_STATUS_FAILED);
  EXPECT_EQ(GetAdapterCount(nullptr, &n), ZANDRI_STATUS_FAILED);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(VornLib2RemoveAdapterEntry(nullptr, 0x01000001), ZANDRI_STATUS_ADAPTER_NOT_FOUND);
  EXPECT_EQ(VornLib2ReleaseAllLists(nullptr), ZANDRI_STATUS_FAILED);

  // From here the state exists and the caller's pointer is what is missing, so the same refusals
  // are reached by the other argument.
  LibTestRestart();
  EXPECT_EQ(VornLib2CreateEntryHeaderWithLun1(gPtrLibraryExtension, nullptr,
                                              VORNLIB2_ENTRY_TYPE_ADAPTER, 0, 0, 0, 0),
            ZANDRI_STATUS_FAILED);
  // A newly started state begins at serial 1, so the refused header did not use one up.
  EXPECT_EQ(gPtrLibraryExtension->NextHandleSerial, 1u);
  EXPECT_EQ(GetAdapterCount(gPtrLibraryExtension, nullptr), ZANDRI_STATUS_FAILED);
  // There is no fixture TearDown() here, so the test has to end the state it started.
  LibTestShutdown();
}

}  // namespace
