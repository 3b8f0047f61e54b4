// The accessors of what discovery recorded, over lists built in code: what each call answers
// for a good handle, and how it refuses a handle of another kind, one that names nothing, a
// missing out-parameter or a record too small. Also the checks of a request record that stop it
// before the driver is called.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "VornLib2.h"
#include "lib_test_support.h"
#include "tesk2/tesk2_ioc.h"

namespace {

// adapter A (handle 1) with device D (2), volume V (3) with member M (4), hot spare S (5)
class LibAccessors : public ::testing::Test {
 protected:
  // The order matters: a child is attached through its parent's handle, so the parent's header
  // must be filled first. Serials are handed out as headers are created, which gives the handle
  // numbers listed above the class.
  void SetUp() override {
    LibTestRestart();
    VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
    // The node path does not exist, so any attempt to reach the driver fails at the open with
    // ENOENT. Tests use that to tell whether a call got that far.
    a_ = LibTestAddAdapter("/nonexistent/vorn-node", 0);
    ASSERT_NE(a_, nullptr);
    ASSERT_EQ(VornLib2DeviceListAddDeviceEntry(pExt, &d_, &a_->Header.Handle),
              ZANDRI_STATUS_SUCCESS);
    VornLib2CreateEntryHeaderWithLun1(pExt, d_, VORNLIB2_ENTRY_TYPE_DEVICE, 0, 1, 0, 0);
    d_->DeviceType = 0;
    d_->InfoValid = 1;
    // The device and the volume carry the same device handle, 0x0140, because D is how the volume
    // appears among the adapter's devices.
    d_->DeviceInfo.DriverInfo.DevHandle = 0x0140;
    ASSERT_EQ(VornLib2DeviceListAddRaidVolume(pExt, &v_, &a_->Header.Handle),
              ZANDRI_STATUS_SUCCESS);
    VornLib2CreateEntryHeaderWithLun1(pExt, v_, VORNLIB2_ENTRY_TYPE_RAID_VOLUME, 0, 1, 0, 0);
    v_->VolDevHandle = 0x0140;
    v_->VolumeType = 2;
    v_->HotSparePool = 0x01;
    // This link is what lets the volume's properties name D. It can be set only once the volume
    // has its handle.
    d_->DeviceInfo.RaidVolumeHandle = v_->Header.Handle;
    ASSERT_EQ(VornLib2DeviceListAddRaidPhysDisk(pExt, &m_, &v_->Header.Handle),
              ZANDRI_STATUS_SUCCESS);
    VornLib2CreateEntryHeaderWithLun1(pExt, m_, VORNLIB2_ENTRY_TYPE_RAID_PHYS_DISK, 0, 1, 0, 0);
    m_->PhysDiskInfo.Config.DevHandle = 0x0009;
    ASSERT_EQ(VornLib2DeviceListAddRaidHotSpare(pExt, &s_, &a_->Header.Handle),
              ZANDRI_STATUS_SUCCESS);
    // A spare gets the same entry type as a volume member. What sets it apart is the list it hangs
    // on: the adapter's, not a volume's.
    VornLib2CreateEntryHeaderWithLun1(pExt, s_, VORNLIB2_ENTRY_TYPE_RAID_PHYS_DISK, 0, 0, 0, 0);
    s_->PhysDiskInfo.Config.DevHandle = 0x000B;
  }
  void TearDown() override { LibTestShutdown(); }

  // These point into the library's own lists. The tests never free them, and they must not be used
  // after TearDown.
  VORNLIB2_ADAPTER_ENTRY* a_ = nullptr;
  VORNLIB2_DEVICE_ENTRY* d_ = nullptr;
  VORNLIB2_RAID_VOLUME_ENTRY* v_ = nullptr;
  VORNLIB2_RAID_PHYS_DISK_ENTRY* m_ = nullptr;
  VORNLIB2_RAID_PHYS_DISK_ENTRY* s_ = nullptr;
};

TEST_F(LibAccessors, GoodHandlesAnswerWhatTheListsHold) {
  VORNLIB2_HANDLE a = a_->Header.Handle;
  VORNLIB2_HANDLE v = v_->Header.Handle;
  // Starting at 99 shows that the first count was really written.
  U32 n = 99;
  VORNLIB2_HANDLE h = 0;
  EXPECT_EQ(VornLib2GetDeviceCount(&a, &n), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(VornLib2GetDeviceHandle(&a, 0, &h), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(h, d_->Header.Handle);
  // Indexes start at 0, so with one device index 1 is already past the end.
  EXPECT_EQ(VornLib2GetDeviceHandle(&a, 1, &h), ZANDRI_STATUS_NO_MORE_ITEMS);
  EXPECT_EQ(VornLib2GetRaidVolumeCount(&a, &n), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(VornLib2GetRaidPhysDiskCount(&v, &n), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(VornLib2GetRaidPhysDiskHandle(&v, 0, &h), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(h, m_->Header.Handle);
  EXPECT_EQ(VornLib2GetHotSpareCount(&a, &n), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(VornLib2GetHotSpareHandle(&a, 0, &h), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(h, s_->Header.Handle);
  EXPECT_EQ(VornLib2GetHotSpareHandle(&a, 1, &h), ZANDRI_STATUS_NO_MORE_ITEMS);

  VORNLIB2_RAID_VOLUME_PROPERTIES vp;
  // A size larger than the record is accepted, and on success it is rewritten to the record's true
  // size.
  U32 size = sizeof(vp) + 10;
  EXPECT_EQ(VornLib2GetRaidVolumeProperties(&v, &vp, &size), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(size, sizeof(vp));
  EXPECT_EQ(vp.Handle, v);
  EXPECT_EQ(vp.AdapterHandle, a);
  EXPECT_EQ(vp.DeviceHandle, d_->Header.Handle);  // the device that shows the volume
  EXPECT_EQ(vp.VolDevHandle, 0x0140);
  EXPECT_EQ(vp.VolumeType, 2);
  EXPECT_EQ(vp.HotSparePool, 0x01);
  // Only the member M is counted; the adapter's hot spare is not part of the volume.
  EXPECT_EQ(vp.PhysDiskCount, 1u);

  VORNLIB2_RAID_PHYS_DISK_INFO disk;
  size = sizeof(disk);
  VORNLIB2_HANDLE s = s_->Header.Handle;
  // The disk accessor also takes a hot spare's handle, since spares and members share one handle
  // kind.
  EXPECT_EQ(VornLib2GetRaidPhysDiskProperties(&s, &disk, &size), ZANDRI_STATUS_SUCCESS);
  EXPECT_EQ(disk.Handle, s);
  EXPECT_EQ(disk.Config.DevHandle, 0x000B);

  // Without the device that shows it, a volume names none.
  d_->DeviceInfo.RaidVolumeHandle = 0;
  // The size was last used for the disk record, so it has to be set again for the volume record.
  size = sizeof(vp);
  EXPECT_EQ(VornLib2GetRaidVolumeProperties(&v, &vp, &size), ZANDRI_STATUS_SUCCESS);
  // The record still held D's handle from the earlier call, so reading 0 proves the field is
  // written even when no device is found.
  EXPECT_EQ(vp.DeviceHandle, 0u);
}

// One accessor wrapped so that a single loop can feed it handles of all four kinds. ownKind names
// the one kind it must accept.
struct RefusalCase {
  const char* name;
  // Runs the call with the handle given; the out-parameters are the fixture's own.
  std::function<ZANDRI_STATUS(VORNLIB2_HANDLE*)> call;
  char ownKind;  // 'A' adapter, 'V' volume, 'D' device, 'P' physical disk
};

TEST_F(LibAccessors, EveryAccessorRefusesWhatNamesNothingOfItsKind) {
  U32 n = 0;
  VORNLIB2_HANDLE out = 0;
  VORNLIB2_DEVICE_PROPERTIES dp;
  VORNLIB2_RAID_VOLUME_PROPERTIES vp;
  VORNLIB2_RAID_PHYS_DISK_INFO pi;
  U32 dpSize = sizeof(dp), vpSize = sizeof(vp), piSize = sizeof(pi);
  const RefusalCase cases[] = {
      {"device count", [&](VORNLIB2_HANDLE* h) { return VornLib2GetDeviceCount(h, &n); }, 'A'},
      {"device handle", [&](VORNLIB2_HANDLE* h) { return VornLib2GetDeviceHandle(h, 0, &out); },
       'A'},
      {"volume count", [&](VORNLIB2_HANDLE* h) { return VornLib2GetRaidVolumeCount(h, &n); }, 'A'},
      {"volume handle", [&](VORNLIB2_HANDLE* h) { return VornLib2GetRaidVolumeHandle(h, 0, &out); },
       'A'},
      {"spare count", [&](VORNLIB2_HANDLE* h) { return VornLib2GetHotSpareCount(h, &n); }, 'A'},
      {"spare handle", [&](VORNLIB2_HANDLE* h) { return VornLib2GetHotSpareHandle(h, 0, &out); },
       'A'},
      {"member count", [&](VORNLIB2_HANDLE* h) { return VornLib2GetRaidPhysDiskCount(h, &n); },
       'V'},
      {"member handle",
       [&](VORNLIB2_HANDLE* h) { return VornLib2GetRaidPhysDiskHandle(h, 0, &out); }, 'V'},
      {"volume properties",
       [&](VORNLIB2_HANDLE* h) { return VornLib2GetRaidVolumeProperties(h, &vp, &vpSize); }, 'V'},
      {"device properties",
       [&](VORNLIB2_HANDLE* h) { return VornLib2GetDeviceProperties(h, &dp, &dpSize); }, 'D'},
      {"disk properties",
       [&](VORNLIB2_HANDLE* h) { return VornLib2GetRaidPhysDiskProperties(h, &pi, &piSize); }, 'P'},
  };
  // The handles, the kinds array and the "AVDP" string used further down share one order. Change
  // them together, or a case will be tried with the wrong handle.
  const VORNLIB2_HANDLE own[] = {a_->Header.Handle, v_->Header.Handle, d_->Header.Handle,
                                 m_->Header.Handle};
  const char kinds[] = {'A', 'V', 'D', 'P'};
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t k = 0; k < 4; ++k) {
      VORNLIB2_HANDLE h = own[k];
      const ZANDRI_STATUS s = c.call(&h);
      if (kinds[k] == c.ownKind) {
        EXPECT_EQ(s, ZANDRI_STATUS_SUCCESS) << "own kind";
      } else {
        EXPECT_EQ(s, ZANDRI_STATUS_INVALID_HANDLE) << "handle of kind " << kinds[k];
      }
    }
    // A handle of the right kind whose serial names nothing, and no handle at all.
    const size_t k = std::string("AVDP").find(c.ownKind);
    // Keeps the type bits and swaps in a serial that no entry has: the adapter's 0x01000001
    // becomes 0x01777777. Even for an adapter the accessors answer invalid handle here, whereas
    // the page requests further down answer adapter not found.
    VORNLIB2_HANDLE stale = (own[k] & VORNLIB2_HANDLE_TYPE_MASK) | 0x00777777u;
    EXPECT_EQ(c.call(&stale), ZANDRI_STATUS_INVALID_HANDLE);
    EXPECT_EQ(c.call(nullptr), ZANDRI_STATUS_INVALID_HANDLE);

    // Before the library is started (or after it is gone) nothing is looked up.
    VORNLIB2_LIBRARY_EXTENSION* pSaved = gPtrLibraryExtension;
    // The global is put back within the same pass, because the next case and TearDown both need
    // it. The check in between is an EXPECT and not an ASSERT, since an early return would leave
    // the pointer null.
    gPtrLibraryExtension = nullptr;
    VORNLIB2_HANDLE h = own[k];
    // The handle is a good one, so the failure can come only from the absent library state.
    EXPECT_EQ(c.call(&h), ZANDRI_STATUS_FAILED);
    gPtrLibraryExtension = pSaved;
  }
}

TEST_F(LibAccessors, MissingOutParametersAndShortRecords) {
  VORNLIB2_HANDLE a = a_->Header.Handle;
  VORNLIB2_HANDLE v = v_->Header.Handle;
  VORNLIB2_HANDLE d = d_->Header.Handle;
  VORNLIB2_HANDLE m = m_->Header.Handle;
  // The handles in this group are valid, so each refusal is due to the null out-parameter alone.
  EXPECT_EQ(VornLib2GetDeviceCount(&a, nullptr), ZANDRI_STATUS_ILLEGAL_REQUEST);
  EXPECT_EQ(VornLib2GetHotSpareCount(&a, nullptr), ZANDRI_STATUS_ILLEGAL_REQUEST);
  EXPECT_EQ(VornLib2GetRaidPhysDiskCount(&v, nullptr), ZANDRI_STATUS_ILLEGAL_REQUEST);
  EXPECT_EQ(VornLib2GetDeviceHandle(&a, 0, nullptr), ZANDRI_STATUS_ILLEGAL_REQUEST);
  EXPECT_EQ(VornLib2GetRaidPhysDiskHandle(&v, 0, nullptr), ZANDRI_STATUS_ILLEGAL_REQUEST);

  // A record one byte short is refused, untouched, with the size it needs.
  struct SizeCase {
    const char* name;
    U32 needed;
    // The record is passed as void* so that one loop can drive three accessors with different
    // record types; each lambda casts it back.
    std::function<ZANDRI_STATUS(void*, U32*)> call;
  };
  const SizeCase cases[] = {
      {"device", sizeof(VORNLIB2_DEVICE_PROPERTIES),
       [&](void* p, U32* s) {
         return VornLib2GetDeviceProperties(&d, static_cast<VORNLIB2_DEVICE_PROPERTIES*>(p), s);
       }},
      {"volume", sizeof(VORNLIB2_RAID_VOLUME_PROPERTIES),
       [&](void* p, U32* s) {
         return VornLib2GetRaidVolumeProperties(
             &v, static_cast<VORNLIB2_RAID_VOLUME_PROPERTIES*>(p), s);
       }},
      {"disk", sizeof(VORNLIB2_RAID_PHYS_DISK_INFO),
       [&](void* p, U32* s) {
         return VornLib2GetRaidPhysDiskProperties(&m, static_cast<VORNLIB2_RAID_PHYS_DISK_INFO*>(p),
                                                  s);
       }},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer is exactly the needed size and filled with a marker byte, so counting the markers
    // afterwards reveals any write.
    std::vector<U8> record(c.needed, 0xA5);
    U32 size = c.needed - 1;
    EXPECT_EQ(c.call(record.data(), &size), ZANDRI_STATUS_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, c.needed);
    EXPECT_EQ(std::count(record.begin(), record.end(), 0xA5), static_cast<long>(c.needed));
    // Size 0 gets the same answer as one byte short, so a caller can pass 0 to learn how large the
    // record must be.
    size = 0;
    EXPECT_EQ(c.call(record.data(), &size), ZANDRI_STATUS_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, c.needed);
    size = c.needed;
    // The size is correct here, which leaves the null record as the only reason for refusal.
    EXPECT_EQ(c.call(nullptr, &size), ZANDRI_STATUS_ILLEGAL_REQUEST);
    EXPECT_EQ(c.call(record.data(), nullptr), ZANDRI_STATUS_ILLEGAL_REQUEST);
    EXPECT_EQ(c.call(record.data(), &size), ZANDRI_STATUS_SUCCESS);
  }
}

// A request record whose frame is missing or too large for one driver block is refused before
// the control node is opened (an open here would fail and leave its errno).
TEST_F(LibAccessors, RequestRecordsRefusedBeforeTheDriver) {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  // The function code sits in byte 3 of the frame; the other bytes can stay zero for this request.
  U8 frame[12] = {0, 0, 0, TESK2_FUNCTION_IOC_FACTS};
  U8 reply[64] = {};
  // Builds a well-formed record for each case, so the single change made to it is the only cause
  // of a refusal. The record is returned by value, but its pointers lead to the frame and reply
  // buffers shared by all cases.
  auto fresh = [&] {
    VORNLIB2_IOCTL_REQUEST req;
    std::memset(&req, 0, sizeof(req));
    req.Size = sizeof(req);
    req.Handle = a_->Header.Handle;
    req.Signature = VORNLIB2_IOCTL_REQUEST_SIGNATURE;
    req.RequestSize = sizeof(frame);
    req.Request = frame;
    req.ReplySize = sizeof(reply);
    req.Reply = reply;
    return req;
  };
  struct Case {
    const char* name;
    std::function<void(VORNLIB2_IOCTL_REQUEST&)> change;
    ZANDRI_STATUS expected;
  };
  // The oversized case sits just under the 32-bit limit: adding 16 to 0xFFFFFFF0 in U32 arithmetic
  // wraps to 0. A size check made after such an addition would let it through, so the limit must
  // hold for the frame size itself.
  const Case cases[] = {
      {"frame size without a frame", [](VORNLIB2_IOCTL_REQUEST& r) { r.Request = nullptr; },
       ZANDRI_STATUS_ILLEGAL_REQUEST},
      {"frame larger than a driver block can carry",
       [](VORNLIB2_IOCTL_REQUEST& r) { r.RequestSize = 0xFFFFFFF0u; }, ZANDRI_STATUS_NO_MEMORY},
      {"record shorter than its type", [](VORNLIB2_IOCTL_REQUEST& r) { r.Size = 8; },
       ZANDRI_STATUS_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VORNLIB2_IOCTL_REQUEST req = fresh();
    c.change(req);
    // The marker 77 must be gone afterwards. Reading 0 shows both that the call reset the field
    // and that no open failed, as that would have left ENOENT.
    pExt->LastErrno = 77;
    EXPECT_EQ(StartIoctlRequest(pExt, &req), c.expected);
    EXPECT_EQ(pExt->LastErrno, 0);  // no driver call was made
    EXPECT_EQ(req.IocStatus.Flags, 0u);
  }
  EXPECT_EQ(StartIoctlRequest(pExt, nullptr), ZANDRI_STATUS_FAILED);
  VORNLIB2_IOCTL_REQUEST req = fresh();
  EXPECT_EQ(StartIoctlRequest(nullptr, &req), ZANDRI_STATUS_FAILED);
  EXPECT_EQ(LinuxDoIoctlRequest(pExt, nullptr), ZANDRI_STATUS_FAILED);
  // A well-formed record reaches the node, which does not exist here.
  EXPECT_EQ(StartIoctlRequest(pExt, &req), ZANDRI_STATUS_DISCOVERY_FAILURE);
  // This is the counterpart to the cases above: the unchanged record does reach the open and
  // leaves its errno, so the zeros seen there carry meaning.
  EXPECT_EQ(pExt->LastErrno, ENOENT);
}

}  // namespace

namespace {

// The page entry points without an adapter to send to: nothing is sent (an attempt would fail
// at the open and leave its errno), and the caller's length is left alone.
TEST_F(LibAccessors, PageRequestsWithoutAnAdapterSendNothing) {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  U8 page[64] = {};
  // The type bits are an adapter's, but the fixture hands out only serials 1 to 5, so nothing
  // matches.
  VORNLIB2_HANDLE unknown = 0x01000099;
  struct Case {
    const char* name;
    VORNLIB2_HANDLE* pHandle;
    bool started;
    ZANDRI_STATUS expected;
  };
  // The last row passes a valid handle, so its failure comes from the missing library state. The
  // entry it points into stays alive, because only the global pointer is cleared.
  const Case cases[] = {
      {"no handle", nullptr, true, ZANDRI_STATUS_ADAPTER_NOT_FOUND},
      {"unknown adapter", &unknown, true, ZANDRI_STATUS_ADAPTER_NOT_FOUND},
      {"library not started", &a_->Header.Handle, false, ZANDRI_STATUS_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.started) {
      gPtrLibraryExtension = nullptr;
    }
    U32 length = sizeof(page);
    EXPECT_EQ(
        VornLib2ConfigGetPage(c.pHandle, 0, 0x09, 0, 0, VornLib2ConfigActionCurrent, page, &length),
        c.expected);
    EXPECT_EQ(length, sizeof(page));
    // The set request reuses the length that the get request was given, so each of them has to
    // leave it unchanged.
    EXPECT_EQ(
        VornLib2ConfigSetPage(c.pHandle, 0, 0x09, 2, 0, VornLib2ConfigActionNVRAM, page, &length),
        c.expected);
    EXPECT_EQ(length, sizeof(page));
    EXPECT_EQ(
        VornLib2ConfigGetManufacturingPage0(c.pHandle, page, &length, VornLib2ConfigActionCurrent),
        c.expected);
    // Restored on every pass, whether or not it was cleared, so that the next row and TearDown
    // find the library again.
    gPtrLibraryExtension = pExt;
    EXPECT_EQ(pExt->LastErrno, 0);
  }
}

}  // namespace
