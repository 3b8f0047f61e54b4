// Capture of the adapters behind the control nodes into an emulator state.
//
// Everything is read through the controller access library, exactly as tamsel reads it:
// discovery (the IOC information, the IOC facts and the device inquiries it makes), uploads of
// every flash region and of the running firmware, and the reads of every configuration page
// with its current, default and persistent copy. Nothing is ever written to a controller.
//
// The pages the emulator builds from its values (IO unit page 0, SAS IO unit page 0, the SAS
// device pages and the RAID pages) are turned back into those values; every other page is
// stored as its three copies.
#include "capture/capture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "VornLib2.h"
#include "controller/model.h"
#include "controller/pages.h"
#include "state/state.h"

namespace emu::cap {
namespace {

using ctl::Copy;

// Little-endian, as the controller lays out its pages: bytes 34 12 give 0x1234. A field that runs
// past the end of the page reads as 0, so callers may name offsets a short page lacks. Where 0
// could pass for a real entry, the caller has to check the size itself.
uint16_t Le16(std::span<const uint8_t> b, size_t at) {
  return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | (b[at + 1] << 8)) : 0;
}
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Each half is checked on its own, so a page that ends between the two gives the low half with a
// zero upper half.
uint64_t Le64(std::span<const uint8_t> b, size_t at) {
  return Le32(b, at) | (static_cast<uint64_t>(Le32(b, at + 4)) << 32);
}
uint8_t At(std::span<const uint8_t> b, size_t at) {
  return at < b.size() ? b[at] : 0;
}

// Text of a fixed-width field without the padding (trailing spaces and NULs).
std::string Text(const uint8_t* p, size_t width) {
  std::string s(reinterpret_cast<const char*>(p), width);
  // The cut at the first NUL comes before the trimming, so that spaces standing in front of the
  // NUL go as well. Without a NUL, find returns npos and the whole width is kept.
  s = s.substr(0, s.find('\0'));
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

constexpr uint32_t kUploadPiece = 64 * 1024;
constexpr uint32_t kMaxRegionBytes = 16u << 20;
constexpr size_t kUploadReplySize = 24;
// The size is the last four bytes of the 24-byte reply (20 + 4), so the reply buffer cannot shrink
// without losing it.
constexpr size_t kActualImageSizeOffset = 20;

// The blob name is the key in the state, the type is what the upload request asks for, and the
// name appears only in the list of what is missing.
struct Region {
  const char* blob;
  const char* name;
  uint8_t type;
};
constexpr Region kRegions[] = {
    {"fw.running", "the running firmware", 0x00},
    {"flash.firmware", "flash region firmware", 0x01},
    {"flash.backup", "flash region backup", 0x05},
    {"flash.boot", "flash region boot", 0x02},
    {"flash.mpb", "flash region mpb", 0x06},
    {"flash.config1", "flash region config1", 0x07},
    {"flash.config2", "flash region config2", 0x08},
    {"flash.pellar", "flash region pellar", 0x09},
    {"flash.cbb", "flash region cbb", 0x0B},
};

// Pages stored as their copies, tried on every adapter: type, extended type, numbers.
struct PageRange {
  // The extended type counts only together with kPageTypeExtended; the plain page types carry 0
  // here.
  uint8_t type;
  uint8_t ext;
  // Both ends are inclusive, so 0 to 0 is a single page.
  uint8_t first;
  uint8_t last;
};
// IO unit page 0 and SAS IO unit page 0 are left out on purpose: ioUnit0() and phys() turn them
// into values instead. A page that a controller lacks costs one header request and is not
// reported.
constexpr PageRange kStoredPages[] = {
    {ctl::kPageTypeIoUnit, 0, 1, 7},
    {ctl::kPageTypeIoc, 0, 0, 8},
    {ctl::kPageTypeBios, 0, 1, 4},
    {ctl::kPageTypeManufacturing, 0, 0, 10},
    {ctl::kPageTypeExtended, ctl::kExtSasIoUnit, 1, 5},
    {ctl::kPageTypeExtended, ctl::kExtLog, 0, 0},
    {ctl::kPageTypeExtended, ctl::kExtEthernet, 0, 1},
};

// Absent is the controller's own answer that there is no such page, which also ends the walks over
// devices, volumes and disks. Failed means the content is unknown; the callers report it as
// missing.
enum class Got { Ok, Absent, Failed };

// One adapter's capture: the state being filled and what could not be read.
class AdapterCapture {
 public:
  // The store is held by reference and has to outlive this object. The handle is a copy, because
  // the library calls take its address.
  AdapterCapture(VORNLIB2_HANDLE handle, AdapterStore& store) : handle_(handle), store_(store) {}

  // devices() has to run before raid(): physDisk() takes an existing vendor value as the sign that
  // the host sees the disk and that its identity is already recorded.
  void run() {
    store_.setValue(ctl::kValueProfile, "captured");
    store_.setValue("captured-by", "tamsel-emu/" TAMSEL_VERSION);
    regions();
    pages();
    ioUnit0();
    phys();
    devices();
    raid();
  }

  const std::vector<std::string>& missing() const { return missing_; }
  // Counts successful reads, an erased region's size query included. Capture() adds it to its
  // total.
  unsigned readCount() const { return read_; }

 private:
  void miss(const std::string& what) { missing_.push_back(what); }

  // ---- flash regions
  void regions() {
    // Each region takes two steps: an upload without a buffer, whose reply tells the size, then
    // the data in pieces. A failure costs that region alone, and the loop goes on with the next.
    for (const Region& r : kRegions) {
      uint8_t reply[kUploadReplySize] = {};
      U32 replySize = sizeof reply;
      VORNLIB2_IOC_STATUS status;
      // Cleared before each request, so that the IocStatus test cannot see a value left from an
      // earlier one.
      std::memset(&status, 0, sizeof status);
      if (VornLib2FirmwareUpload(&handle_, nullptr, 0, 0, r.type, reply, &replySize, &status) !=
              ZANDRI_STATUS_SUCCESS ||
          status.IocStatus != 0) {
        miss(std::string(r.name) + " (the size query failed)");
        continue;
      }
      ++read_;
      const uint32_t size = Le32(reply, kActualImageSizeOffset);
      // Nothing is stored and nothing is listed as missing, since an empty region is a valid
      // answer.
      if (size == 0) continue;  // an erased region
      // The size comes from the controller, so it is bounded before it decides an allocation. The
      // bound also keeps the 32-bit offset below from wrapping.
      if (size > kMaxRegionBytes) {
        miss(std::string(r.name) + " (larger than 16 MiB)");
        continue;
      }
      std::vector<uint8_t> bytes(size);
      bool ok = true;
      // The last piece is cut to what is left: 150000 bytes go as 65536, 65536 and 18928. The
      // first failure ends the loop.
      for (uint32_t at = 0; at < size && ok; at += kUploadPiece) {
        const uint32_t n = std::min(kUploadPiece, size - at);
        U32 rs = sizeof reply;
        std::memset(&status, 0, sizeof status);
        ok = VornLib2FirmwareUpload(&handle_, bytes.data() + at, n, at, r.type, reply, &rs,
                                    &status) == ZANDRI_STATUS_SUCCESS &&
             status.IocStatus == 0;
      }
      if (!ok) {
        miss(std::string(r.name) + " (an upload failed)");
        continue;
      }
      // Reached only with every piece read, so a partly read region does not enter the state.
      store_.putBlob(r.blob) = std::move(bytes);
    }
  }

  // ---- configuration pages
  Got readPage(uint32_t address, uint8_t type, uint8_t number, uint8_t ext,
               VORNLIB2_CONFIG_ACTION action, std::vector<uint8_t>& out) {
    // A page is read in two requests: the header action tells the length, then the wanted action
    // fills a buffer of that length. The address selects the instance for device, volume and disk
    // pages, and is 0 for the others read here.
    U32 length = 0;
    ZANDRI_STATUS st = VornLib2ConfigGetPage(&handle_, address, type, number, ext,
                                             VornLib2ConfigActionHeader, nullptr, &length);
    if (st == ZANDRI_STATUS_CONFIG_INVALID_PAGE || st == ZANDRI_STATUS_CONFIG_INVALID_TYPE)
      return Got::Absent;
    // Without a usable length there is nothing to allocate; the upper bound keeps the buffer under
    // 256 KiB.
    if (st != ZANDRI_STATUS_SUCCESS || length == 0 || length > 0x3FFFC) return Got::Failed;
    out.assign(length, 0);
    U32 got = length;
    st = VornLib2ConfigGetPage(&handle_, address, type, number, ext, action, out.data(), &got);
    // The header may exist while the requested copy does not, so absence is checked again here. An
    // invalid type at this point, after a good header, counts as a failure.
    if (st == ZANDRI_STATUS_CONFIG_INVALID_PAGE) return Got::Absent;
    if (st != ZANDRI_STATUS_SUCCESS) return Got::Failed;
    // The page shrinks to what was delivered, but never grows past the length allocated. The size
    // checks in the callers rely on this.
    out.resize(std::min<size_t>(got, length));
    ++read_;
    return Got::Ok;
  }

  void pages() {
    for (const PageRange& range : kStoredPages) {
      for (unsigned n = range.first; n <= range.last; ++n) {
        const uint8_t number = static_cast<uint8_t>(n);
        const std::string id = ctl::PageId(range.type, range.ext, number);
        std::vector<uint8_t> header;
        U32 length = 0;
        // Probing the header first lets an absent page be passed over in silence, and gives an
        // unreadable one a single entry in the missing list instead of one for each copy.
        ZANDRI_STATUS st = VornLib2ConfigGetPage(&handle_, 0, range.type, number, range.ext,
                                                 VornLib2ConfigActionHeader, nullptr, &length);
        if (st == ZANDRI_STATUS_CONFIG_INVALID_PAGE || st == ZANDRI_STATUS_CONFIG_INVALID_TYPE)
          continue;  // the controller has no such page
        if (st != ZANDRI_STATUS_SUCCESS) {
          miss("page " + id + " (its header could not be read)");
          continue;
        }
        const struct {
          VORNLIB2_CONFIG_ACTION action;
          Copy copy;
          const char* name;
        } copies[] = {{VornLib2ConfigActionCurrent, Copy::Current, "current"},
                      {VornLib2ConfigActionDefault, Copy::Default, "default"},
                      {VornLib2ConfigActionNVRAM, Copy::Persistent, "persistent"}};
        for (const auto& c : copies) {
          std::vector<uint8_t> page;
          Got got = readPage(0, range.type, number, range.ext, c.action, page);
          if (got == Got::Absent) continue;  // no such copy (a page without a persistent one)
          // The header takes four bytes, and byte 3 is changed below, so a shorter page cannot be
          // used.
          if (got == Got::Failed || page.size() < 4) {
            miss("page " + id + " " + c.name + " copy");
            continue;
          }
          // The attribute bits the controller adds to the page type are its own, not the page's.
          page[3] = static_cast<uint8_t>(page[3] & 0x0F);
          // The copies are stored independently: a failed default copy does not keep the current
          // or the persistent one out of the state.
          ctl::PutStoredPage(store_, id, c.copy, page);
        }
      }
    }
  }

  // IO unit page 0 is built from the flash's firmware, manufacturing page 5 and the persistent
  // NVDATA version, which only this page tells.
  void ioUnit0() {
    std::vector<uint8_t> p;
    if (readPage(0, ctl::kPageTypeIoUnit, 0, 0, VornLib2ConfigActionCurrent, p) != Got::Ok) {
      miss("IO unit page 0 (the persistent NVDATA version)");
      return;
    }
    ctl::SetNumber(store_, ctl::kValueNvdataPersistent, Le32(p, 16));
  }

  // SAS IO unit page 0: the PHYs.
  void phys() {
    std::vector<uint8_t> p;
    if (readPage(0, ctl::kPageTypeExtended, 0, ctl::kExtSasIoUnit, VornLib2ConfigActionCurrent,
                 p) != Got::Ok) {
      miss("SAS IO unit page 0 (the PHYs)");
      return;
    }
    // The count is stored as the controller reports it, even if the page turns out to hold fewer
    // entries.
    const unsigned count = At(p, 12);
    ctl::SetNumber(store_, "phy.count", count);
    for (unsigned i = 0; i < count; ++i) {
      // Entries of 20 bytes follow a 16-byte head: PHY 2 starts at 56 and needs a page of at least
      // 76 bytes. The check below stops at a cut-off entry, which would otherwise read as a PHY
      // full of zeros.
      const size_t e = 16 + 20 * size_t{i};
      if (e + 20 > p.size()) break;
      ctl::SetNumber(store_, ctl::PhyKey(i, "rate"), At(p, e + 3));
      ctl::SetNumber(store_, ctl::PhyKey(i, "port"), At(p, e));
      ctl::SetNumber(store_, ctl::PhyKey(i, "attached"), Le16(p, e + 8));
    }
  }

  // ---- end devices: the controller's SAS device pages, and what discovery learnt of each
  void putIdentity(uint16_t h, const VORNLIB2_DRIVER_DEVICE_INFO& d, uint32_t deviceType) {
    // Shared by devices() and physDisk(), so that visible disks and hidden RAID members get the
    // same keys. physDisk() corrects the bus and target afterwards.
    ctl::SetNumber(store_, ctl::DeviceKey(h, "bus"), d.Bus);
    ctl::SetNumber(store_, ctl::DeviceKey(h, "target"), d.Target);
    // Vendor, product and revision sit at the fixed offsets of standard INQUIRY data, padded with
    // spaces, which Text() removes.
    store_.setValue(ctl::DeviceKey(h, "vendor"), Text(d.InquiryData + 8, 8));
    store_.setValue(ctl::DeviceKey(h, "product"), Text(d.InquiryData + 16, 16));
    store_.setValue(ctl::DeviceKey(h, "revision"), Text(d.InquiryData + 32, 4));
    // The low five bits are the peripheral device type. physDisk() passes the raw first INQUIRY
    // byte, whose upper three bits are the qualifier and must not be stored.
    ctl::SetNumber(store_, ctl::DeviceKey(h, "type"), deviceType & 0x1F);
    ctl::SetNumber(store_, ctl::DeviceKey(h, "max_lba"), d.MaxLba);
    ctl::SetNumber(store_, ctl::DeviceKey(h, "block_size"), d.BlockSize);
    // A rate of 0 leaves out both keys, the form factor too, instead of recording a zero as if it
    // were known.
    if (d.RotationRate != 0) {
      ctl::SetNumber(store_, ctl::DeviceKey(h, "rotation"), d.RotationRate);
      ctl::SetNumber(store_, ctl::DeviceKey(h, "form_factor"), d.FormFactor);
    }
    // Code set 1 is a binary identifier; an ASCII one of eight characters would make a meaningless
    // number. The length test also guarantees the eight bytes that BigEndian64() reads.
    if (d.DiskIdLength == 8 && d.DiskIdCodeSet == 1)
      ctl::SetNumber(store_, ctl::DeviceKey(h, "naa"), BigEndian64(d.DiskId));
  }

  // SCSI data is big-endian, unlike the configuration pages, so the Le helpers do not fit here.
  // Bytes ending in 01 02 after six zeros give 0x0102.
  static uint64_t BigEndian64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
      v = (v << 8) | p[i];
    return v;
  }

  // The unit serial number (INQUIRY VPD page 0x80), which discovery does not keep.
  void serial(VORNLIB2_HANDLE deviceHandle, uint16_t h) {
    uint8_t data[255] = {};
    VORNLIB2_SCSI_PASSTHRU pt;
    std::memset(&pt, 0, sizeof pt);
    pt.Size = sizeof pt;
    pt.CdbLength = 6;
    pt.Cdb[0] = 0x12;  // INQUIRY
    pt.Cdb[1] = 0x01;  // vital product data
    pt.Cdb[2] = 0x80;  // unit serial number
    // The allocation length is given in this one byte, which is why the buffer has 255 bytes and
    // not 256.
    pt.Cdb[4] = sizeof data;
    pt.Direction = 0;
    pt.DataLength = sizeof data;
    pt.Data = data;
    // Byte 1 of the answer repeats the page code. The check rejects a device that answers with
    // other data, whose bytes would otherwise be stored as a serial number.
    if (VornLib2ScsiPassthru(&deviceHandle, &pt) != ZANDRI_STATUS_SUCCESS || pt.ScsiStatus != 0 ||
        data[1] != 0x80) {
      miss("serial number of device " + ctl::Hex(h, 4));
      return;
    }
    ++read_;
    // Byte 3 is the length of the text, which starts at byte 4. The cap of 251 is 255 - 4 and
    // keeps a large length inside the buffer.
    store_.setValue(ctl::DeviceKey(h, "serial"), Text(data + 4, std::min<size_t>(data[3], 251)));
  }

  // Two passes fill the same keys by device handle: the controller's pages give address, slot and
  // flags, then the library's discovery gives the identity. Hidden RAID members get theirs later,
  // in raid().
  void devices() {
    // Every end device the controller knows, hidden RAID members included.
    uint32_t after = 0xFFFF;
    // Each request asks for the device after the given handle, and 0xFFFF asks for the first.
    // Handles have 16 bits, so 0x10000 rounds are enough for any walk.
    for (unsigned guard = 0; guard < 0x10000; ++guard) {
      std::vector<uint8_t> p;
      Got got = readPage(after, ctl::kPageTypeExtended, 0, ctl::kExtSasDevice,
                         VornLib2ConfigActionCurrent, p);
      if (got == Got::Absent) break;
      if (got == Got::Failed) {
        miss("SAS device pages after handle " + ctl::Hex(after, 4));
        break;
      }
      const uint16_t h = Le16(p, 24);
      // Handles must rise strictly: after 0x000A, an answer of 0x000A or 0x0009 ends the walk. A
      // page too short to hold the handle reads as 0 and ends it too.
      if (h == 0 || (after != 0xFFFF && h <= after)) break;  // a controller that repeats itself
      ctl::SetNumber(store_, ctl::DeviceKey(h, "slot"), Le16(p, 8));
      ctl::SetNumber(store_, ctl::DeviceKey(h, "enclosure"), Le16(p, 10));
      ctl::SetNumber(store_, ctl::DeviceKey(h, "sas_address"), Le64(p, 12));
      ctl::SetNumber(store_, ctl::DeviceKey(h, "phy"), At(p, 22));
      ctl::SetNumber(store_, ctl::DeviceKey(h, "access_status"), At(p, 23));
      ctl::SetNumber(store_, ctl::DeviceKey(h, "device_info"), Le32(p, 28));
      ctl::SetNumber(store_, ctl::DeviceKey(h, "flags"), Le16(p, 32));
      ctl::SetNumber(store_, ctl::DeviceKey(h, "port"), At(p, 34));
      after = h;
    }
    // What discovery found of the devices the host sees.
    U32 count = 0;
    if (VornLib2GetDeviceCount(&handle_, &count) != ZANDRI_STATUS_SUCCESS) count = 0;
    for (U32 i = 0; i < count; ++i) {
      VORNLIB2_HANDLE dh = 0;
      VORNLIB2_DEVICE_PROPERTIES props;
      U32 size = sizeof props;
      if (VornLib2GetDeviceHandle(&handle_, i, &dh) != ZANDRI_STATUS_SUCCESS ||
          VornLib2GetDeviceProperties(&dh, &props, &size) != ZANDRI_STATUS_SUCCESS)
        continue;
      const uint16_t h = props.DriverInfo.DevHandle;
      // A volume gets no identity and no serial number here; raid() takes its other values from
      // the RAID volume pages.
      if (props.RaidVolumeHandle != 0 || props.DeviceType == 29) {
        // A volume seen as a device: the driver's address of the volume.
        ctl::SetNumber(store_, ctl::DeviceKey(h, "bus"), props.DriverInfo.Bus);
        ctl::SetNumber(store_, ctl::DeviceKey(h, "target"), props.DriverInfo.Target);
        continue;
      }
      putIdentity(h, props.DriverInfo, props.DeviceType);
      serial(dh, h);
    }
  }

  // ---- RAID volumes and physical disks (present while IR firmware runs)
  void raid() {
    // Three steps: the volume pages, the physical disk pages, and then the member disks' identity
    // from the library. The first two walk like devices(), so a controller without RAID pages ends
    // each at once.
    uint32_t after = 0xFFFF;
    for (unsigned guard = 0; guard < 0x10000; ++guard) {
      std::vector<uint8_t> p;
      Got got = readPage(after, ctl::kPageTypeRaidVolume, 0, 0, VornLib2ConfigActionCurrent, p);
      if (got == Got::Absent) break;
      if (got == Got::Failed) {
        miss("RAID volume pages after handle " + ctl::Hex(after, 4));
        break;
      }
      const uint16_t v = Le16(p, 4);
      if (v == 0 || (after != 0xFFFF && v <= after)) break;
      ctl::SetNumber(store_, ctl::VolumeKey(v, "state"), At(p, 6));
      ctl::SetNumber(store_, ctl::VolumeKey(v, "type"), At(p, 7));
      ctl::SetNumber(store_, ctl::VolumeKey(v, "flags"), Le32(p, 8));
      ctl::SetNumber(store_, ctl::VolumeKey(v, "hot_spare_pool"), At(p, 14));
      ctl::SetNumber(store_, ctl::VolumeKey(v, "max_lba"), Le64(p, 16));
      ctl::SetNumber(store_, ctl::VolumeKey(v, "block_size"), Le16(p, 24));
      std::string members;
      // The loop trusts neither the count nor the page size alone. Member i is the byte at 42 + 4
      // * i, so member 1 needs 47 bytes; reading past the end would give 0, which is a valid disk
      // number.
      for (unsigned i = 0; i < At(p, 36) && 43 + 4 * size_t{i} <= p.size(); ++i) {
        const uint8_t member = At(p, 42 + 4 * size_t{i});
        if (!members.empty()) members += ',';
        members += ctl::Hex(member, 2);
        // The link is kept in both directions: the volume lists its members, and each disk names
        // its volume.
        ctl::SetNumber(store_, ctl::PhysDiskKey(member, "volume"), v);
      }
      store_.setValue(ctl::VolumeKey(v, "members"), members);
      std::vector<uint8_t> p1;
      // Bit 28 makes the address name volume v itself, whereas the bare handle of the walk asks
      // for the one after it. Volume 0x0140 becomes 0x10000140. An absent page is reported here
      // too, since the volume is known to exist.
      if (readPage((1u << 28) | v, ctl::kPageTypeRaidVolume, 1, 0, VornLib2ConfigActionCurrent,
                   p1) == Got::Ok)
        ctl::SetNumber(store_, ctl::VolumeKey(v, "wwid"), Le64(p1, 48));
      else
        miss("RAID volume page 1 of volume " + ctl::Hex(v, 4));
      after = v;
    }
    // Disk numbers have 8 bits, so the walk starts from 0xFF and is bounded by 0x100 rounds.
    uint32_t disk = 0xFF;
    for (unsigned guard = 0; guard < 0x100; ++guard) {
      std::vector<uint8_t> p;
      Got got = readPage(disk, ctl::kPageTypeRaidPhysDisk, 0, 0, VornLib2ConfigActionCurrent, p);
      if (got == Got::Absent) break;
      if (got == Got::Failed) {
        miss("RAID physical disk pages after disk " + ctl::Hex(disk, 2));
        break;
      }
      const uint8_t d = At(p, 7);
      // Unlike a handle, disk number 0 is valid, so there is no test for zero. Past the first
      // answer the numbers must rise: 0xFF, 0, 1, then Absent.
      if (disk != 0xFF && d <= disk) break;
      ctl::SetNumber(store_, ctl::PhysDiskKey(d, "handle"), Le16(p, 4));
      ctl::SetNumber(store_, ctl::PhysDiskKey(d, "hot_spare_pool"), At(p, 10));
      ctl::SetNumber(store_, ctl::PhysDiskKey(d, "state"), At(p, 80));
      ctl::SetNumber(store_, ctl::PhysDiskKey(d, "offline_reason"), At(p, 81));
      ctl::SetNumber(store_, ctl::PhysDiskKey(d, "status_flags"), Le32(p, 84));
      disk = d;
    }
    // The member disks are hidden from the host: their identity comes from the volume records.
    U32 volumes = 0;
    if (VornLib2GetRaidVolumeCount(&handle_, &volumes) != ZANDRI_STATUS_SUCCESS) volumes = 0;
    for (U32 i = 0; i < volumes; ++i) {
      VORNLIB2_HANDLE vh = 0;
      U32 disks = 0;
      if (VornLib2GetRaidVolumeHandle(&handle_, i, &vh) != ZANDRI_STATUS_SUCCESS ||
          VornLib2GetRaidPhysDiskCount(&vh, &disks) != ZANDRI_STATUS_SUCCESS)
        continue;
      for (U32 k = 0; k < disks; ++k)
        physDisk(vh, k);
    }
  }

  void physDisk(VORNLIB2_HANDLE volume, U32 index) {
    VORNLIB2_HANDLE dh = 0;
    // The record lives on the heap and starts zeroed.
    auto info = std::make_unique<VORNLIB2_RAID_PHYS_DISK_INFO>();
    U32 size = sizeof *info;
    if (VornLib2GetRaidPhysDiskHandle(&volume, index, &dh) != ZANDRI_STATUS_SUCCESS ||
        VornLib2GetRaidPhysDiskProperties(&dh, info.get(), &size) != ZANDRI_STATUS_SUCCESS)
      return;
    const uint16_t h = info->Config.DevHandle;
    // The vendor value is also set by an earlier call of this method, so a disk listed under two
    // volumes is recorded once.
    if (store_.value(ctl::DeviceKey(h, "vendor"))) return;  // the host sees it as well
    putIdentity(h, info->DriverInfo, info->DriverInfo.InquiryData[0]);
    // This must follow putIdentity(), which has just written the driver record's bus and target.
    // With 0xFFFFFFFF as the bus the disk has no address, so both are erased; otherwise the
    // configuration's values replace them.
    if (info->Config.Bus == 0xFFFFFFFF) {
      store_.eraseValue(ctl::DeviceKey(h, "bus"));
      store_.eraseValue(ctl::DeviceKey(h, "target"));
    } else {
      ctl::SetNumber(store_, ctl::DeviceKey(h, "bus"), info->Config.Bus);
      ctl::SetNumber(store_, ctl::DeviceKey(h, "target"), info->Config.Target);
    }
    serial(dh, h);
  }

  VORNLIB2_HANDLE handle_;
  AdapterStore& store_;
  std::vector<std::string> missing_;
  unsigned read_ = 0;
};

// The IOC number: the library names each adapter "SAS Host N" after it.
std::optional<uint32_t> IocNumberOf(const VORNLIB2_ADAPTER_INFO& info) {
  const char* d = info.SystemAdapterInfo.DeviceDescription;
  if (std::strncmp(d, "SAS Host ", 9) != 0) return std::nullopt;
  char* end = nullptr;
  unsigned long n = std::strtoul(d + 9, &end, 10);
  // The rest of the text must be a number and nothing else: "SAS Host 12" gives 12, while "SAS
  // Host ", "SAS Host 12a" and "SAS Host 300" give no number, and Capture() then lists the adapter
  // as missing.
  if (end == d + 9 || *end != '\0' || n > 254) return std::nullopt;
  return static_cast<uint32_t>(n);
}

void PrintMissing(FILE* out, const std::vector<std::string>& missing) {
  if (missing.empty()) return;
  std::fprintf(out, "missing (%zu):\n", missing.size());
  for (const std::string& m : missing)
    std::fprintf(out, "  %s\n", m.c_str());
}

// What a new state adds to its folder, and whether each part was there before: a capture that
// ends without a state takes away exactly what it made, so the folder is as it was and the same
// command can be run again.
class MadeParts {
 public:
  explicit MadeParts(const std::string& dir)
      : dir_(dir),
        hadDir_(Exists(dir)),
        hadAdapters_(Exists(dir + "/adapters")),
        hadLock_(Exists(dir + "/lock")),
        hadFaults_(Exists(dir + "/faults")),
        hadFleet_(Exists(dir + "/fleet")) {}
  // Also after a state was written part of the way (a full file system): the adapters' files, the
  // faults and the manifest it made go as well.
  void Undo() const {
    std::error_code ec;
    if (!hadLock_) std::filesystem::remove(dir_ + "/lock", ec);
    if (!hadFaults_) std::filesystem::remove(dir_ + "/faults", ec);
    if (!hadFleet_) std::filesystem::remove(dir_ + "/fleet", ec);
    if (!hadAdapters_) std::filesystem::remove_all(dir_ + "/adapters", ec);
    if (!hadDir_) std::filesystem::remove(dir_, ec);  // only while empty
  }

 private:
  static bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() !=
           std::filesystem::file_type::not_found;
  }
  std::string dir_;
  bool hadDir_, hadAdapters_, hadLock_, hadFaults_, hadFleet_;
};

}  // namespace

int Capture(const std::string& dir, const Options& options, FILE* out, FILE* err) {
  std::string error;
  const MadeParts made(dir);
  auto fleet = Fleet::create(dir, error);
  if (!fleet) {
    made.Undo();
    std::fprintf(err, "tamsel-emu: capture: %s\n", error.c_str());
    return 1;
  }
  if (VornLib2Init() != ZANDRI_STATUS_SUCCESS) {
    made.Undo();
    std::fprintf(err, "tamsel-emu: capture: the controller access library does not start\n");
    return 1;
  }
  U32 count = 0;
  (void)VornLib2GetAdapterCount(&count, 0);  // every adapter, with its devices
  unsigned captured = 0, read = 0;
  std::vector<std::string> missing;
  for (U32 i = 0; i < count; ++i) {
    auto info = std::make_unique<VORNLIB2_ADAPTER_INFO>();
    U32 size = sizeof *info;
    if (VornLib2GetAdapterInfo(i, nullptr, info.get(), &size) != ZANDRI_STATUS_SUCCESS) {
      missing.push_back("adapter " + std::to_string(i) + " (its information could not be read)");
      continue;
    }
    const VORNLIB2_DRIVER_ADAPTER_INFO& di = info->DriverAdapterInfo;
    auto ioc = IocNumberOf(*info);
    if (!ioc) {
      missing.push_back("adapter " + std::to_string(i) + " (no IOC number)");
      continue;
    }
    if (options.ioc && *options.ioc != *ioc) continue;
    AdapterIdentity id;
    id.node = options.node;
    id.iocNumber = *ioc;
    id.deviceId = static_cast<uint16_t>(di.PciDeviceId);
    id.revision = static_cast<uint8_t>(di.PciDeviceHwRev);
    id.subVendorId = static_cast<uint16_t>(di.PciSSVendorId);
    id.subDeviceId = static_cast<uint16_t>(di.PciSSDeviceId);
    id.segment = di.PciAddress.SegmentNumber;
    id.bus = di.PciAddress.u.bits.BusNumber;
    id.device = static_cast<uint8_t>(di.PciAddress.u.bits.DeviceNumber);
    id.function = static_cast<uint8_t>(di.PciAddress.u.bits.FunctionNumber);
    id.driverVersion =
        std::string(di.DriverVersion, strnlen(di.DriverVersion, sizeof di.DriverVersion));
    AdapterState* adapter = fleet->add(id, error);
    if (!adapter) {
      missing.push_back("adapter with IOC " + std::to_string(*ioc) + " (" + error + ")");
      continue;
    }
    ++read;  // its IOC information
    AdapterCapture c(info->Handle, *adapter);
    c.run();
    read += c.readCount();
    ++captured;
    std::fprintf(out, "adapter %u: IOC %u, device ID %s, PCI %04x:%02x:%02x.%x: %zu missing\n",
                 captured - 1, *ioc, ctl::Hex(id.deviceId, 4).c_str(), id.segment, id.bus,
                 unsigned(id.device), unsigned(id.function), c.missing().size());
    for (const std::string& m : c.missing())
      missing.push_back("adapter " + std::to_string(captured - 1) + ": " + m);
  }
  if (read == 0) {
    // Nothing to keep: no state is written, and the folder is left as it was.
    made.Undo();
    if (count == 0) std::fprintf(out, "no adapter answered behind the control nodes\n");
    PrintMissing(out, missing);
    std::fprintf(err, "tamsel-emu: capture: nothing could be read; %s is left as it was\n",
                 dir.c_str());
    return 1;
  }
  if (!fleet->save(error, true)) {
    std::fprintf(err, "tamsel-emu: capture: cannot write the state: %s\n", error.c_str());
    fleet.reset();
    made.Undo();
    return 1;
  }
  std::fprintf(out, "captured %u adapter%s into %s\n", captured, captured == 1 ? "" : "s",
               dir.c_str());
  if (missing.empty())
    std::fprintf(out, "nothing missing\n");
  else
    PrintMissing(out, missing);
  return 0;
}

}  // namespace emu::cap
