// Configuration requests: the header exchange and the page exchanges of every action, over the
// stored pages and the pages built from the adapter's state.
#include "controller/pages.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "controller/faults.h"
#include "controller/flash.h"
#include "controller/handlers.h"
#include "controller/wire.h"

namespace emu::ctl {

namespace {

// Configuration request and reply offsets.
constexpr size_t kReqAction = 0;
// The action byte and the extended page type sit in the first bytes of the request, while the page
// header and the page address follow at 20 and 24.
constexpr size_t kReqExtPageType = 6;
constexpr size_t kReqHeader = 20;
constexpr size_t kReqPageAddress = 24;
// The page address is the last field read: 4 bytes at offset 24, so a request under 28 bytes
// cannot hold it and is refused.
constexpr size_t kConfigRequestSize = 28;
// The reply ends with the four header bytes that PutReplyHeader writes at 20 to 23.
constexpr size_t kConfigReplySize = 24;

// The values are dense from 0 to 6. AcceptConfigRequest uses the last one as its upper bound and
// ActionName uses the value as an array index, so a new action has to be added in both places.
enum Action : uint8_t {
  kActionHeader = 0x00,
  kActionReadCurrent = 0x01,
  kActionWriteCurrent = 0x02,
  kActionDefault = 0x03,
  kActionWriteNvram = 0x04,
  kActionReadDefault = 0x05,
  kActionReadNvram = 0x06,
};

// How a page comes to be.
enum class Source {
  // The bytes come from the page blobs in the store. Each other value selects a builder in
  // BuildPage and a header in BuiltPageTemplate, and such pages are refused by writes.
  Stored,
  IoUnit0,
  SasIoUnit0,
  SasDevice0,
  SasDevice1,
  RaidVolume0,
  RaidVolume1,
  RaidPhysDisk0,
  RaidPhysDisk1,
  RaidConfig0
};

// One row of the page table. `ext` is compared only for extended pages; in rows of standard types
// it is 0 and FindKind ignores it.
struct PageKind {
  uint8_t type;
  uint8_t ext;
  uint8_t number;
  uint8_t attrs;  // attribute bits returned in PageType
  Source source;
  bool persistent;  // keeps a persistent copy (stored pages)
};

// Every page with fixed behaviour; a stored page not listed here is changeable and persistent.
constexpr PageKind kPageKinds[] = {
    {kPageTypeIoUnit, 0, 0, 0, Source::IoUnit0, false},
    {kPageTypeIoUnit, 0, 1, kAttrChangeable | kAttrPersistent, Source::Stored, true},
    {kPageTypeIoUnit, 0, 7, 0, Source::Stored, false},
    {kPageTypeBios, 0, 3, kAttrChangeable | kAttrPersistent, Source::Stored, true},
    {kPageTypeManufacturing, 0, 0, kAttrPersistent, Source::Stored, true},
    {kPageTypeManufacturing, 0, 1, kAttrPersistent, Source::Stored, true},
    {kPageTypeManufacturing, 0, 2, kAttrPersistent, Source::Stored, true},
    {kPageTypeManufacturing, 0, 5, kAttrPersistent, Source::Stored, true},
    {kPageTypeRaidVolume, 0, 0, 0, Source::RaidVolume0, false},
    {kPageTypeRaidVolume, 0, 1, 0, Source::RaidVolume1, false},
    {kPageTypeRaidPhysDisk, 0, 0, 0, Source::RaidPhysDisk0, false},
    {kPageTypeRaidPhysDisk, 0, 1, 0, Source::RaidPhysDisk1, false},
    {kPageTypeExtended, kExtSasIoUnit, 0, 0, Source::SasIoUnit0, false},
    {kPageTypeExtended, kExtSasIoUnit, 1, kAttrChangeable | kAttrPersistent, Source::Stored, true},
    {kPageTypeExtended, kExtSasDevice, 0, 0, Source::SasDevice0, false},
    {kPageTypeExtended, kExtSasDevice, 1, 0, Source::SasDevice1, false},
    {kPageTypeExtended, kExtRaidConfig, 0, 0, Source::RaidConfig0, false},
    {kPageTypeExtended, kExtEthernet, 0, 0, Source::Stored, false},
    {kPageTypeExtended, kExtEthernet, 1, kAttrChangeable | kAttrPersistent, Source::Stored, true},
};

// A type missing here is answered with "invalid type". A listed type whose page does not exist
// gets "invalid page" instead: the IOC type, for example, has no row in kPageKinds and answers
// only when such a page is stored.
constexpr uint8_t kKnownTypes[] = {
    kPageTypeIoUnit,        kPageTypeIoc,          kPageTypeBios,    kPageTypeRaidVolume,
    kPageTypeManufacturing, kPageTypeRaidPhysDisk, kPageTypeExtended};
constexpr uint8_t kKnownExtTypes[] = {kExtSasIoUnit, kExtSasExpander, kExtSasDevice,  kExtSasPhy,
                                      kExtLog,       kExtEnclosure,   kExtRaidConfig, kExtEthernet};

// Null means that the page has no fixed behaviour, not that it is absent. FindConfigPage then
// looks for a stored copy and treats it as changeable and persistent.
const PageKind* FindKind(uint8_t type, uint8_t ext, uint8_t number) {
  for (const PageKind& k : kPageKinds)
    if (k.type == type && k.number == number && (type != kPageTypeExtended || k.ext == ext))
      return &k;
  return nullptr;
}

bool IsExtended(uint8_t type) {
  return type == kPageTypeExtended;
}

// Sizes of the built pages.
constexpr size_t kIoUnit0Size = 20;
// These sizes are used twice, by the builder of the page and by BuiltPageTemplate. Sharing the
// constant keeps the length of the header exchange equal to that of the page read afterwards.
constexpr size_t kSasDevice0Size = 56;
constexpr size_t kSasDevice1Size = 48;
constexpr size_t kRaidVolume1Size = 64;
constexpr size_t kRaidPhysDisk0Size = 120;
constexpr size_t kRaidPhysDisk1Size = 36;  // one path entry
// Elements of 8 bytes each follow from here on.
constexpr size_t kRaidConfigElementsOffset = 48;

// The decoded request. `id` is the PageId of type, ext and number, and serves as the key for the
// stored copies as well as for the faults.
struct Request {
  uint8_t action;
  uint8_t type;  // low four bits of PageType
  uint8_t ext;
  uint8_t number;
  uint32_t address;
  std::string id;
};

// ------------------------------------------------------------------ state behind the pages

bool RunsIr(const AdapterStore& store) {
  // The decision rests on the image the controller runs, not on the one in flash, so flashing
  // another image does not by itself make the RAID pages appear or vanish.
  FirmwareInfo fw = RunningFirmware(store);
  return fw.valid && fw.isIr();
}

// Keeps the low 16 bits of the value: 0x12345 becomes 0x2345.
uint16_t U16Value(const AdapterStore& store, const std::string& key, uint16_t fallback = 0) {
  return static_cast<uint16_t>(ValueNumber(store, key, fallback));
}

// Members of a volume: physical disk numbers listed as "0x00,0x01".
std::vector<uint8_t> VolumeMembers(const AdapterStore& store, uint16_t volume) {
  // The order of the list is kept, since the position in it becomes the member's index in RAID
  // volume page 0. For "0x00,0x01" the first comma is at 4, giving "0x00"; pos moves to 5, no
  // further comma is found, and "0x01" ends the loop.
  std::vector<uint8_t> out;
  std::string list = ValueText(store, VolumeKey(volume, "members"));
  size_t pos = 0;
  // pos may equal the size after a trailing comma; substr accepts that and gives an empty item.
  while (pos <= list.size() && !list.empty()) {
    size_t comma = list.find(',', pos);
    std::string item =
        list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    // Items that are not numbers are skipped, and so is 0xFF, which ResolvePhysDisk uses as the
    // start value of a walk and which therefore cannot name a disk.
    if (auto n = ParseNumber(item); n && *n <= 0xFE) out.push_back(static_cast<uint8_t>(*n));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return out;
}

size_t MaxVolumeMembers(const AdapterStore& store) {
  // Starting at 1 leaves room for one member entry even when there is no volume or only empty
  // ones.
  size_t most = 1;
  for (uint16_t v : VolumeHandles(store))
    most = std::max(most, VolumeMembers(store, v).size());
  return most;
}

size_t RaidVolume0Size(const AdapterStore& store) {
  // The header exchange reports one length whatever the address, so all volumes share the size of
  // the one with the most members. With volumes of 2 and 3 members both pages take 40 + 4 * 3 = 52
  // bytes.
  return 40 + 4 * MaxVolumeMembers(store);
}

// Must count exactly the elements BuildRaidConfig0 writes, because the page is sized from this
// number. One volume with two members and one hot spare give 1 + 2 + 1 = 4 elements, hence a page
// of 48 + 8 * 4 = 80 bytes.
size_t RaidConfigElementCount(const AdapterStore& store) {
  size_t n = 0;
  for (uint16_t v : VolumeHandles(store))
    n += 1 + VolumeMembers(store, v).size();
  for (uint8_t d : PhysDiskNumbers(store))
    if (ValueNumber(store, PhysDiskKey(d, "state"), 0) == 4) ++n;  // hot spare
  return n;
}

size_t RaidConfig0Size(const AdapterStore& store) {
  // At least one element slot is kept, so the header exchange has a full-sized page to report even
  // without volumes.
  return kRaidConfigElementsOffset + 8 * std::max<size_t>(1, RaidConfigElementCount(store));
}

// The next entry after `after` in an ascending list (after = the form's start value: first).
template <typename T>
std::optional<T> NextAfter(const std::vector<T>& list, uint32_t after, uint32_t start) {
  // Relies on the ascending order: the first larger entry is the next one. In {0x09, 0x0A, 0x0C},
  // 0x0A leads to 0x0C and 0x0C to nothing, which ends a walk. `after` need not be in the list, so
  // a walk goes on even if its last entry has disappeared.
  for (T v : list)
    if (after == start || v > after) return v;
  return std::nullopt;
}

// ------------------------------------------------------------------ built pages

std::vector<uint8_t> BuildIoUnit0(const AdapterStore& store) {
  std::vector<uint8_t> p = NewPage(kPageTypeIoUnit, 0, 0, 2, kIoUnit0Size);
  // Stays 0 when manufacturing page 5 is not stored. Otherwise the word at 16 forms the low half
  // and the word at 20 the high half.
  uint64_t unique = 0;
  if (const auto* man5 = StoredPage(store, PageId(kPageTypeManufacturing, 0, 5), Copy::Current))
    unique = Get32(*man5, 16) | (static_cast<uint64_t>(Get32(*man5, 20)) << 32);
  Put64(p, 4, unique);
  // The version at 12 comes from the flash image and the one at 16 from the store's persistent
  // value, so the two can differ.
  FirmwareInfo flash = FlashFirmware(store);
  Put32(p, 12, flash.hasNvdata ? flash.nvdataVersion : 0);
  Put32(p, 16, static_cast<uint32_t>(ValueNumber(store, kValueNvdataPersistent, 0)));
  return p;
}

std::vector<uint8_t> BuildSasIoUnit0(const AdapterStore& store) {
  unsigned phys = PhyCount(store);
  // A 16-byte head and 20 bytes for each PHY: 8 PHYs make 176 bytes, and the entry of PHY 2 begins
  // at 56.
  std::vector<uint8_t> p = NewPage(kPageTypeExtended, kExtSasIoUnit, 0, 1, 16 + 20 * size_t{phys});
  Put8(p, 12, static_cast<uint8_t>(phys));
  for (unsigned i = 0; i < phys; ++i) {
    size_t e = 16 + 20 * size_t{i};
    uint8_t rate = static_cast<uint8_t>(ValueNumber(store, PhyKey(i, "rate"), 0));
    // A PHY without a port value forms a port of its own, numbered like the PHY.
    Put8(p, e + 0, static_cast<uint8_t>(ValueNumber(store, PhyKey(i, "port"), i)));
    Put8(p, e + 3, rate);
    Put32(p, e + 4, 0x00000008);  // the controller's own PHY: an initiator
    uint16_t attached = U16Value(store, PhyKey(i, "attached"));
    // The attached handle is shown only when the upper four bits of the rate are 8 or more. A rate
    // of 0xA0 gives 10 and shows it; 0x05 gives 0 and hides it, even if the store still lists a
    // handle.
    Put16(p, e + 8, (rate >> 4) >= 8 ? attached : 0);
    // Handles start at 1, so PHY 0 carries the same handle that BuildSasDevice0 gives as the
    // parent of a device.
    Put16(p, e + 10, static_cast<uint16_t>(1 + i));
  }
  return p;
}

std::optional<uint16_t> ResolveDevice(const AdapterStore& store, uint32_t address) {
  // The top four bits of the address choose the form. Form 0 walks: 0x0000FFFF yields the first
  // device, 0x00000009 the one after handle 9. Form 2 names a device: 0x20000009 yields handle 9
  // if it is listed. Any other form finds nothing, and bits 16 to 27 are ignored.
  std::vector<uint16_t> handles = DeviceHandles(store);
  uint32_t form = address >> 28;
  uint32_t handle = address & 0xFFFF;
  if (form == 0) return NextAfter<uint16_t>(handles, handle, 0xFFFF);
  if (form == 2 && std::find(handles.begin(), handles.end(), handle) != handles.end())
    return static_cast<uint16_t>(handle);
  return std::nullopt;
}

std::vector<uint8_t> BuildSasDevice0(const AdapterStore& store, uint16_t h) {
  // Values the store lacks read as 0, so a sparsely described device still yields a full page.
  std::vector<uint8_t> p = NewPage(kPageTypeExtended, kExtSasDevice, 0, 9, kSasDevice0Size);
  Put16(p, 8, U16Value(store, DeviceKey(h, "slot")));
  Put16(p, 10, U16Value(store, DeviceKey(h, "enclosure")));
  Put64(p, 12, ValueNumber(store, DeviceKey(h, "sas_address"), 0));
  Put16(p, 20, 1);  // parent: the controller
  Put8(p, 22, static_cast<uint8_t>(ValueNumber(store, DeviceKey(h, "phy"), 0)));
  Put8(p, 23, static_cast<uint8_t>(ValueNumber(store, DeviceKey(h, "access_status"), 0)));
  Put16(p, 24, h);
  Put32(p, 28, static_cast<uint32_t>(ValueNumber(store, DeviceKey(h, "device_info"), 0)));
  Put16(p, 32, U16Value(store, DeviceKey(h, "flags")));
  Put8(p, 34, static_cast<uint8_t>(ValueNumber(store, DeviceKey(h, "port"), 0)));
  // The same address as at 12; the store keeps one address per device and it fills both fields.
  Put64(p, 36, ValueNumber(store, DeviceKey(h, "sas_address"), 0));
  return p;
}

std::vector<uint8_t> BuildSasDevice1(const AdapterStore& store, uint16_t h) {
  // Of the 48 bytes only the header, address, handle and PHY are filled; the rest stays zero.
  std::vector<uint8_t> p = NewPage(kPageTypeExtended, kExtSasDevice, 1, 1, kSasDevice1Size);
  Put64(p, 12, ValueNumber(store, DeviceKey(h, "sas_address"), 0));
  Put16(p, 24, h);
  Put8(p, 26, static_cast<uint8_t>(ValueNumber(store, DeviceKey(h, "phy"), 0)));
  return p;
}

std::optional<uint16_t> ResolveVolume(const AdapterStore& store, uint32_t address) {
  // Works like ResolveDevice, except that the form naming an exact handle is 1 here, not 2:
  // 0x10000140 yields volume 0x0140 if it is listed.
  std::vector<uint16_t> handles = VolumeHandles(store);
  uint32_t form = address >> 28;
  uint32_t handle = address & 0xFFFF;
  if (form == 0) return NextAfter<uint16_t>(handles, handle, 0xFFFF);
  if (form == 1 && std::find(handles.begin(), handles.end(), handle) != handles.end())
    return static_cast<uint16_t>(handle);
  return std::nullopt;
}

std::vector<uint8_t> BuildRaidVolume0(const AdapterStore& store, uint16_t v) {
  // Sized for the largest volume, so a smaller one leaves zeroed entries at the end. The count at
  // 36 tells a reader how many entries are in use.
  std::vector<uint8_t> p = NewPage(kPageTypeRaidVolume, 0, 0, 7, RaidVolume0Size(store));
  Put16(p, 4, v);
  Put8(p, 6, static_cast<uint8_t>(ValueNumber(store, VolumeKey(v, "state"), 0)));
  Put8(p, 7, static_cast<uint8_t>(ValueNumber(store, VolumeKey(v, "type"), 0)));
  Put32(p, 8, static_cast<uint32_t>(ValueNumber(store, VolumeKey(v, "flags"), 1)));
  Put8(p, 14, static_cast<uint8_t>(ValueNumber(store, VolumeKey(v, "hot_spare_pool"), 0)));
  Put64(p, 16, ValueNumber(store, VolumeKey(v, "max_lba"), 0));
  Put16(p, 24, static_cast<uint16_t>(ValueNumber(store, VolumeKey(v, "block_size"), 512)));
  std::vector<uint8_t> members = VolumeMembers(store, v);
  Put8(p, 36, static_cast<uint8_t>(members.size()));
  for (size_t i = 0; i < members.size(); ++i) {
    Put8(p, 40 + 4 * i, 0);
    // Entry i starts at 40 + 4 * i and holds the member's position at its second byte and the
    // physical disk number at its third. The second member therefore has its number at 46.
    Put8(p, 41 + 4 * i, static_cast<uint8_t>(i));
    Put8(p, 42 + 4 * i, members[i]);
  }
  return p;
}

std::vector<uint8_t> BuildRaidVolume1(const AdapterStore& store, uint16_t v) {
  std::vector<uint8_t> p = NewPage(kPageTypeRaidVolume, 0, 1, 3, kRaidVolume1Size);
  Put16(p, 8, v);
  Put64(p, 48, ValueNumber(store, VolumeKey(v, "wwid"), 0));
  return p;
}

std::optional<uint8_t> ResolvePhysDisk(const AdapterStore& store, uint32_t address) {
  // Takes three forms. Form 0 walks by disk number with 0xFF as the start, form 1 names a number,
  // and form 2 names the device handle behind the disk: 0x10000001 is disk 1, 0x20000009 the disk
  // whose handle is 0x0009. A form that finds no match ends in nothing.
  std::vector<uint8_t> disks = PhysDiskNumbers(store);
  uint32_t form = address >> 28;
  if (form == 0) return NextAfter<uint8_t>(disks, address & 0xFF, 0xFF);
  if (form == 1) {
    uint32_t n = address & 0xFF;
    if (std::find(disks.begin(), disks.end(), n) != disks.end()) return static_cast<uint8_t>(n);
  }
  if (form == 2) {
    uint32_t h = address & 0xFFFF;
    for (uint8_t d : disks)
      if (ValueNumber(store, PhysDiskKey(d, "handle"), 0xFFFF) == h) return d;
  }
  return std::nullopt;
}

std::vector<uint8_t> BuildRaidPhysDisk0(const AdapterStore& store, uint8_t d) {
  std::vector<uint8_t> p = NewPage(kPageTypeRaidPhysDisk, 0, 0, 5, kRaidPhysDisk0Size);
  // The disk's handle is the link to the device values: the texts, capacity and block size below
  // are read under the device's keys, while state, spare pool and flags belong to the physical
  // disk.
  uint16_t h = static_cast<uint16_t>(ValueNumber(store, PhysDiskKey(d, "handle"), 0xFFFF));
  Put16(p, 4, h);
  Put8(p, 7, d);
  Put8(p, 10, static_cast<uint8_t>(ValueNumber(store, PhysDiskKey(d, "hot_spare_pool"), 0)));
  PutText(p, 16, 8, ValueText(store, DeviceKey(h, "vendor")));
  PutText(p, 24, 16, ValueText(store, DeviceKey(h, "product")));
  PutText(p, 40, 4, ValueText(store, DeviceKey(h, "revision")));
  PutText(p, 44, 32, ValueText(store, DeviceKey(h, "serial")));
  Put8(p, 80, static_cast<uint8_t>(ValueNumber(store, PhysDiskKey(d, "state"), 3)));
  Put8(p, 81, static_cast<uint8_t>(ValueNumber(store, PhysDiskKey(d, "offline_reason"), 0)));
  Put32(p, 84, static_cast<uint32_t>(ValueNumber(store, PhysDiskKey(d, "status_flags"), 0)));
  uint64_t maxLba = ValueNumber(store, DeviceKey(h, "max_lba"), 0);
  Put64(p, 88, maxLba);
  Put64(p, 96, maxLba);
  // The third capacity is rounded down to a multiple of 0x800 blocks: 0x12345 becomes 0x12000.
  Put64(p, 104, maxLba & ~uint64_t{0x7FF});
  Put16(p, 112, static_cast<uint16_t>(ValueNumber(store, DeviceKey(h, "block_size"), 512)));
  return p;
}

std::vector<uint8_t> BuildRaidPhysDisk1(const AdapterStore& store, uint8_t d) {
  std::vector<uint8_t> p = NewPage(kPageTypeRaidPhysDisk, 0, 1, 1, kRaidPhysDisk1Size);
  uint16_t h = static_cast<uint16_t>(ValueNumber(store, PhysDiskKey(d, "handle"), 0xFFFF));
  // The path count; it has to agree with kRaidPhysDisk1Size, which leaves room for a single entry
  // starting at 12.
  Put8(p, 4, 1);
  Put8(p, 5, d);
  Put16(p, 12, h);
  Put64(p, 20, ValueNumber(store, DeviceKey(h, "sas_address"), 0));
  return p;
}

std::optional<std::vector<uint8_t>> BuildRaidConfig0(const AdapterStore& store, uint32_t address) {
  // The state holds one configuration, number 0, and three addresses reach it: the active form, a
  // walk from its start (low byte 0xFF), and the form naming number 0. A walk on from number 0
  // finds nothing and so ends.
  bool active = address == 0x20000000;
  bool first = (address >> 28) == 0 && (address & 0xFF) == 0xFF;
  bool byNumber = (address >> 28) == 1 && (address & 0xFF) == 0;
  std::vector<uint16_t> volumes = VolumeHandles(store);
  // Without a volume there is no configuration, even if hot spares are listed.
  if (volumes.empty() || !(active || first || byNumber)) return std::nullopt;
  std::vector<uint8_t> p = NewPage(kPageTypeExtended, kExtRaidConfig, 0, 0, RaidConfig0Size(store));
  size_t e = kRaidConfigElementsOffset;
  unsigned count = 0, disks = 0, spares = 0;
  for (uint16_t v : volumes) {
    // The first word of an element tells its sort: 0 for a volume, 1 for a member of a volume, 2
    // for a hot spare. Members directly follow their volume and repeat its handle.
    Put16(p, e, 0x0000);
    Put16(p, e + 2, v);
    e += 8, ++count;
    for (uint8_t d : VolumeMembers(store, v)) {
      Put16(p, e, 0x0001);
      Put16(p, e + 2, v);
      Put8(p, e + 5, d);
      Put16(p, e + 6, static_cast<uint16_t>(ValueNumber(store, PhysDiskKey(d, "handle"), 0xFFFF)));
      e += 8, ++count, ++disks;
    }
  }
  for (uint8_t d : PhysDiskNumbers(store)) {
    // The same test as in RaidConfigElementCount, with the same fallback. If one changed alone,
    // the elements would no longer match the size of the page.
    if (ValueNumber(store, PhysDiskKey(d, "state"), 0) != 4) continue;
    Put16(p, e, 0x0002);
    Put8(p, e + 5, d);
    Put16(p, e + 6, static_cast<uint16_t>(ValueNumber(store, PhysDiskKey(d, "handle"), 0xFFFF)));
    e += 8, ++count, ++spares;
  }
  // The counts are known only after the elements have been written, so this part of the head is
  // filled last.
  Put8(p, 8, static_cast<uint8_t>(spares));
  Put8(p, 9, static_cast<uint8_t>(disks));
  Put8(p, 10, static_cast<uint8_t>(volumes.size()));
  Put8(p, 11, 0);  // configuration number
  Put8(p, 44, static_cast<uint8_t>(count));
  return p;
}

// Header of a built page (what the header exchange reports, whatever the address).
std::vector<uint8_t> BuiltPageTemplate(const AdapterStore& store, const PageKind& kind) {
  // Version and size in each case must equal those the builder passes to NewPage, or the header
  // exchange would disagree with the read that follows.
  switch (kind.source) {
    case Source::IoUnit0:
      return NewPage(kPageTypeIoUnit, 0, 0, 2, kIoUnit0Size);
    case Source::SasIoUnit0:
      // Built in full since it needs no address and its size depends on the number of PHYs.
      return BuildSasIoUnit0(store);
    case Source::SasDevice0:
      return NewPage(kPageTypeExtended, kExtSasDevice, 0, 9, kSasDevice0Size);
    case Source::SasDevice1:
      return NewPage(kPageTypeExtended, kExtSasDevice, 1, 1, kSasDevice1Size);
    case Source::RaidVolume0:
      return NewPage(kPageTypeRaidVolume, 0, 0, 7, RaidVolume0Size(store));
    case Source::RaidVolume1:
      return NewPage(kPageTypeRaidVolume, 0, 1, 3, kRaidVolume1Size);
    case Source::RaidPhysDisk0:
      return NewPage(kPageTypeRaidPhysDisk, 0, 0, 5, kRaidPhysDisk0Size);
    case Source::RaidPhysDisk1:
      return NewPage(kPageTypeRaidPhysDisk, 0, 1, 1, kRaidPhysDisk1Size);
    case Source::RaidConfig0:
      return NewPage(kPageTypeExtended, kExtRaidConfig, 0, 0, RaidConfig0Size(store));
    case Source::Stored:
      break;
  }
  return {};
}

bool RaidPage(const PageKind& kind) {
  // These pages exist only while IR firmware runs; FindConfigPage makes that check.
  return kind.source == Source::RaidVolume0 || kind.source == Source::RaidVolume1 ||
         kind.source == Source::RaidPhysDisk0 || kind.source == Source::RaidPhysDisk1 ||
         kind.source == Source::RaidConfig0;
}

// The page at an address; nothing when no page answers there.
std::optional<std::vector<uint8_t>> BuildPage(const AdapterStore& store, const PageKind& kind,
                                              uint32_t address) {
  // Pages that exist once answer only at address 0. The others turn the address into a handle or
  // number first and fail when nothing matches.
  switch (kind.source) {
    case Source::IoUnit0:
      if (address != 0) return std::nullopt;
      return BuildIoUnit0(store);
    case Source::SasIoUnit0:
      if (address != 0) return std::nullopt;
      return BuildSasIoUnit0(store);
    case Source::SasDevice0:
    case Source::SasDevice1: {
      auto h = ResolveDevice(store, address);
      if (!h) return std::nullopt;
      return kind.source == Source::SasDevice0 ? BuildSasDevice0(store, *h)
                                               : BuildSasDevice1(store, *h);
    }
    case Source::RaidVolume0:
    case Source::RaidVolume1: {
      auto v = ResolveVolume(store, address);
      if (!v) return std::nullopt;
      return kind.source == Source::RaidVolume0 ? BuildRaidVolume0(store, *v)
                                                : BuildRaidVolume1(store, *v);
    }
    case Source::RaidPhysDisk0:
    case Source::RaidPhysDisk1: {
      auto d = ResolvePhysDisk(store, address);
      if (!d) return std::nullopt;
      return kind.source == Source::RaidPhysDisk0 ? BuildRaidPhysDisk0(store, *d)
                                                  : BuildRaidPhysDisk1(store, *d);
    }
    case Source::RaidConfig0:
      return BuildRaidConfig0(store, address);
    case Source::Stored:
      break;
  }
  return std::nullopt;
}

// ------------------------------------------------------------------ the exchange

void Answer(MessageExchange& ex, std::vector<uint8_t>& reply, uint16_t status) {
  // The reply is moved into the exchange, so this must be the last step: fields put into `reply`
  // afterwards would not reach the host.
  Put16(reply, kReplyStatusOffset, status);
  ex.reply = std::move(reply);
}

// Fills the reply's header fields from a page's leading bytes (as reported, attributes added).
void PutReplyHeader(std::vector<uint8_t>& reply, std::span<const uint8_t> page, uint8_t attrs) {
  Put8(reply, 20, Get8(page, 0));
  Put8(reply, 21, Get8(page, 1));
  Put8(reply, 22, Get8(page, 2));
  // The attributes come from the page table rather than from the page: the upper four bits of the
  // page's own type byte are dropped before `attrs` is added.
  Put8(reply, 23, static_cast<uint8_t>((Get8(page, 3) & 0x0F) | attrs));
  if (IsExtended(Get8(page, 3) & 0x0F)) {
    // An extended page carries a 16-bit length and its extended type after the four common bytes;
    // they go to 4 and 6 of the reply.
    Put16(reply, 4, Get16(page, 4));
    Put8(reply, 6, Get8(page, 6));
  }
}

// Sets a page's own length field to `bytes`.
void SetPageLength(std::vector<uint8_t>& page, size_t bytes) {
  // Lengths count 4-byte words, in 16 bits for extended pages and 8 bits for standard ones. 176
  // bytes are stored as 44; a remainder below one word is dropped.
  if (IsExtended(Get8(page, 3) & 0x0F))
    Put16(page, 4, static_cast<uint16_t>(bytes / 4));
  else
    Put8(page, 1, static_cast<uint8_t>(bytes / 4));
}

std::string ActionName(uint8_t action) {
  // The order must follow the values of Action. Unknown actions are named by number, as the notes
  // mention the action before it has been checked.
  static constexpr const char* kNames[] = {"header",    "read current", "write current",
                                           "default",   "write nvram",  "read default",
                                           "read nvram"};
  return action < 7 ? kNames[action] : "action " + Hex(action, 2);
}

}  // namespace

std::string PageId(uint8_t type, uint8_t extType, uint8_t number) {
  // Standard type 9, number 5 gives "09.05"; extended type 0x12, number 0 gives "0f.12.00". Both
  // digits are always printed, which the prefix test in IsManufacturingPage and the sorting of ids
  // depend on. For standard pages extType is ignored.
  char buf[16];
  if (IsExtended(type))
    std::snprintf(buf, sizeof buf, "0f.%02x.%02x", extType, number);
  else
    std::snprintf(buf, sizeof buf, "%02x.%02x", type, number);
  return buf;
}

std::vector<uint8_t> NewPage(uint8_t type, uint8_t extType, uint8_t number, uint8_t version,
                             size_t size) {
  // Rounds up to whole words, as the length field cannot express less: 61 becomes 64. The page is
  // never shorter than its own header, 8 bytes if extended and 4 if not.
  size = (size + 3) & ~size_t{3};
  std::vector<uint8_t> p(std::max<size_t>(size, IsExtended(type) ? 8 : 4), 0);
  Put8(p, 0, version);
  Put8(p, 2, number);
  Put8(p, 3, type);
  if (IsExtended(type)) {
    Put16(p, 4, static_cast<uint16_t>(p.size() / 4));
    Put8(p, 6, extType);
  } else {
    Put8(p, 1, static_cast<uint8_t>(p.size() / 4));
  }
  return p;
}

const std::vector<uint8_t>* StoredPage(const AdapterStore& store, const std::string& id,
                                       Copy copy) {
  // An empty blob counts as no page, so callers need only test for null. The pointer refers to the
  // store's own bytes; callers copy them before writing a page.
  const std::vector<uint8_t>* b = store.blob(PageBlob(id, copy));
  return b && !b->empty() ? b : nullptr;
}

void PutStoredPage(AdapterStore& store, const std::string& id, Copy copy,
                   std::span<const uint8_t> bytes) {
  // Creates or replaces the copy. `bytes` must not view the very blob being written, since assign
  // may not read from its own vector.
  store.putBlob(PageBlob(id, copy)).assign(bytes.begin(), bytes.end());
}

void InstallPage(AdapterStore& store, std::span<const uint8_t> page) {
  // The page names itself: the id is taken from its header bytes, with attribute bits masked off
  // the type. Byte 6 matters only for extended pages.
  std::string id = PageId(Get8(page, 3) & 0x0F, Get8(page, 6), Get8(page, 2));
  PutStoredPage(store, id, Copy::Default, page);
  PutStoredPage(store, id, Copy::Current, page);
  if (PageIsPersistent(id)) PutStoredPage(store, id, Copy::Persistent, page);
}

std::vector<std::string> StoredPageIds(const AdapterStore& store) {
  std::vector<std::string> ids;
  for (const std::string& name : store.blobNames("page.")) {
    // A name such as "page.09.05.current" loses the 5-character prefix and everything from the
    // last dot, leaving "09.05". A name with nothing between the two, such as "page.current", is
    // skipped.
    size_t last = name.rfind('.');
    if (last == std::string::npos || last <= 5) continue;
    std::string id = name.substr(5, last - 5);
    // One page can have up to three copies, and each of them leads to the same id.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Compares the ids built from the table rows, so the text form of an id never has to be parsed
// back.
static const PageKind* KindOfId(const std::string& id) {
  for (const PageKind& k : kPageKinds)
    if (PageId(k.type, k.ext, k.number) == id) return &k;
  return nullptr;
}

bool PageIsPersistent(const std::string& id) {
  const PageKind* k = KindOfId(id);
  // Unlisted pages count as persistent, the same default FindConfigPage uses.
  return k ? k->persistent : true;
}

bool IsManufacturingPage(const std::string& id) {
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  return id.rfind("09.", 0) == 0;
}

void ErasePersistentPages(AdapterStore& store, bool manufacturing) {
  // `manufacturing` picks one of two groups: either only the manufacturing pages or only the
  // others. Current and default copies stay, so the next ResetPages seeds the persistent copy anew
  // from the default. The ids are a separate list, which lets the loop erase blobs while it runs.
  for (const std::string& id : StoredPageIds(store))
    if (IsManufacturingPage(id) == manufacturing && StoredPage(store, id, Copy::Persistent))
      store.eraseBlob(PageBlob(id, Copy::Persistent));
}

void ResetPages(AdapterStore& store) {
  // Brings the current copies back to the persistent ones, so a change written only to the current
  // copy is lost here. Pages without a persistent copy by their kind keep their current bytes.
  for (const std::string& id : StoredPageIds(store)) {
    if (!PageIsPersistent(id)) continue;
    const std::vector<uint8_t>* persistent = StoredPage(store, id, Copy::Persistent);
    // A missing persistent copy is first recreated from the default. With neither of them the page
    // is left as it is.
    if (!persistent) {
      const std::vector<uint8_t>* def = StoredPage(store, id, Copy::Default);
      if (!def) continue;
      std::vector<uint8_t> copy = *def;
      PutStoredPage(store, id, Copy::Persistent, copy);
      // Fetched again because the pointer above was null; the comparison below needs the new copy.
      persistent = StoredPage(store, id, Copy::Persistent);
    }
    const std::vector<uint8_t>* current = StoredPage(store, id, Copy::Current);
    // Written only when the bytes differ, so a reset without changes leaves the current blob
    // alone.
    if (!current || *current != *persistent) {
      std::vector<uint8_t> copy = *persistent;
      PutStoredPage(store, id, Copy::Current, copy);
    }
  }
  // Ethernet page 0 reports the interface as Ethernet page 1 now sets it up.
  const std::vector<uint8_t>* eth1 =
      StoredPage(store, PageId(kPageTypeExtended, kExtEthernet, 1), Copy::Current);
  const std::string eth0Id = PageId(kPageTypeExtended, kExtEthernet, 0);
  const std::vector<uint8_t>* eth0 = StoredPage(store, eth0Id, Copy::Current);
  // 156 is the end of the last range copied below, the 32 bytes from 124. The step comes after the
  // loop so that page 1 has already taken over its persistent settings.
  if (eth1 && eth0 && eth1->size() >= 156 && eth0->size() >= 156) {
    std::vector<uint8_t> p = *eth0;
    std::span<const uint8_t> s(*eth1);
    uint32_t flags = Get32(s, 12);
    Put32(p, 12, (flags & 0x1) | (flags & 0x2));
    uint8_t media = Get8(s, 16);
    // With flag bit 0 clear the media byte is 0. With it set, the setting of page 1 is taken over,
    // unless its low three bits are 0: then 0x83 is reported. A setting of 0x02 stays 0x02.
    Put8(p, 16, static_cast<uint8_t>((flags & 1) ? ((media & 0x07) == 0 ? (0x80 | 3) : media) : 0));
    std::copy(s.begin() + 20, s.begin() + 26, p.begin() + 20);     // MAC address
    std::copy(s.begin() + 28, s.begin() + 108, p.begin() + 28);    // addresses
    std::copy(s.begin() + 124, s.begin() + 156, p.begin() + 124);  // host name
    if (p != *eth0) PutStoredPage(store, eth0Id, Copy::Current, p);
  }
}

namespace {

// One configuration exchange as it goes: the request, the reply being built, and what the page
// is on this adapter.
struct ConfigExchange {
  ConfigExchange(AdapterStore& s, MessageExchange& e)
      : store(s), ex(e), reply(NewReply(kConfigReplySize, kFnConfig)) {}

  // The store and the exchange are only referred to, so this object must not outlive the
  // HandleConfig call that creates it.
  AdapterStore& store;
  MessageExchange& ex;
  std::vector<uint8_t> reply;
  Request r{};
  std::string what;  // the exchange as the notes name it
  // Null for a stored page without a table row. For a built page it is set, which CopyToRead
  // relies on.
  const PageKind* kind = nullptr;
  bool stored = false;  // the page lives in the store; otherwise it is built
  uint8_t attrs = 0;
  bool persistent = true;
  std::vector<uint8_t> header;  // the page as the header exchange reports it
  // The true length of the page. It differs from reportedSize only while a length fault is set;
  // writes store pages at this size, reads deliver the reported one.
  size_t realSize = 0;
  size_t reportedSize = 0;

  // Notes the outcome and answers with status.
  void Finish(const std::string& outcome, uint16_t status) {
    // Hands the reply away through Answer, so each exchange calls this once, after all reply
    // fields are set.
    Note(store, what + outcome);
    Answer(ex, reply, status);
  }
};

// The request's fields; false after answering a request too short to hold them.
bool ReadConfigRequest(ConfigExchange& c) {
  std::span<const uint8_t> rq = c.ex.request;
  // Echoed before the length check, so the reply to a short request also carries the action.
  Put8(c.reply, 0, Get8(rq, kReqAction));
  if (rq.size() < kConfigRequestSize) {
    Note(c.store, "config: request of " + std::to_string(rq.size()) + " bytes");
    Answer(c.ex, c.reply, kStatusInvalidField);
    return false;
  }
  Request& r = c.r;
  r.action = Get8(rq, kReqAction);
  r.type = Get8(rq, kReqHeader + 3) & 0x0F;
  // Forced to 0 for standard pages, so whatever the host left in that byte affects neither the id
  // nor the reply.
  r.ext = IsExtended(r.type) ? Get8(rq, kReqExtPageType) : 0;
  r.number = Get8(rq, kReqHeader + 2);
  r.address = Get32(rq, kReqPageAddress);
  r.id = PageId(r.type, r.ext, r.number);
  Put8(c.reply, 6, r.ext);
  c.what = "config " + ActionName(r.action) + " page " + r.id + " address " + Hex(r.address, 8);
  return true;
}

// The action and the page type must be ones the controller knows, and no fault set for the page
// may answer first; false after answering.
bool AcceptConfigRequest(ConfigExchange& c) {
  const Request& r = c.r;
  // The checks run in a fixed order: action, type, then faults. A fault is therefore not taken by
  // a request that is invalid anyway.
  if (r.action > kActionReadNvram) {
    c.Finish(": invalid action", kStatusConfigInvalidAction);
    return false;
  }
  bool typeKnown =
      std::find(std::begin(kKnownTypes), std::end(kKnownTypes), r.type) != std::end(kKnownTypes);
  if (typeKnown && IsExtended(r.type))
    typeKnown = std::find(std::begin(kKnownExtTypes), std::end(kKnownExtTypes), r.ext) !=
                std::end(kKnownExtTypes);
  if (!typeKnown) {
    c.Finish(": invalid type", kStatusConfigInvalidType);
    return false;
  }
  char actionKind[8];
  // A fault may be set for one action or for the page as a whole: reading the current copy of page
  // 09.05 offers "config.09.05.a1" and "config.09.05". The action is at most 6 here, so the suffix
  // fits the buffer.
  std::snprintf(actionKind, sizeof actionKind, ".a%x", r.action);
  if (auto fault = TakeFault(c.store, {"config." + r.id + actionKind, "config." + r.id})) {
    ApplyFaultStatus(c.reply, *fault);
    // Moved directly instead of through Answer, which would overwrite the status the fault has
    // just put in.
    c.ex.reply = std::move(c.reply);
    return false;
  }
  return true;
}

// Whether the page is stored or built here, its attributes and its header as the header
// exchange reports it (with a length fault applied); false after answering that there is no
// such page.
bool FindConfigPage(ConfigExchange& c) {
  const Request& r = c.r;
  AdapterStore& store = c.store;
  c.kind = FindKind(r.type, r.ext, r.number);
  // Any one of the three copies is enough for the page to exist. A read of a copy that is missing
  // is turned down later, in CopyToRead.
  c.stored = (!c.kind || c.kind->source == Source::Stored) &&
             (StoredPage(store, r.id, Copy::Default) || StoredPage(store, r.id, Copy::Current) ||
              StoredPage(store, r.id, Copy::Persistent));
  const bool built =
      c.kind && c.kind->source != Source::Stored && (!RaidPage(*c.kind) || RunsIr(store));
  if (!c.stored && !built) {
    c.Finish(": no such page", kStatusConfigInvalidPage);
    return false;
  }
  c.attrs = c.kind ? c.kind->attrs : static_cast<uint8_t>(kAttrChangeable | kAttrPersistent);
  c.persistent = c.kind ? c.kind->persistent : true;
  if (c.stored) {
    // The default copy comes first as the source of the header; the others stand in when it is
    // missing.
    const std::vector<uint8_t>* any = StoredPage(store, r.id, Copy::Default);
    if (!any) any = StoredPage(store, r.id, Copy::Current);
    if (!any) any = StoredPage(store, r.id, Copy::Persistent);
    c.header = *any;
  } else {
    c.header = BuiltPageTemplate(store, *c.kind);
  }
  c.realSize = c.header.size();
  c.reportedSize = c.realSize;
  if (auto faultLength = FaultPageLength(store, r.id)) {
    // A standard header counts at most 255 words.
    c.reportedSize = IsExtended(r.type) ? *faultLength : std::min<size_t>(*faultLength, 255 * 4);
  }
  // Only the reported length goes into the header. realSize keeps the true one for
  // WriteConfigPage.
  SetPageLength(c.header, c.reportedSize);
  PutReplyHeader(c.reply, c.header, c.attrs);
  return true;
}

bool IsRead(uint8_t action) {
  return action == kActionReadCurrent || action == kActionReadDefault || action == kActionReadNvram;
}

// The copy of the page a read asks for; none after answering that there is none.
std::optional<std::vector<uint8_t>> CopyToRead(ConfigExchange& c) {
  const Request& r = c.r;
  // Stored pages have separate copies and answer only at address 0. Built pages have no copies, so
  // all three read actions give the same bytes from the present state.
  if (c.stored) {
    const Copy copy = r.action == kActionReadCurrent   ? Copy::Current
                      : r.action == kActionReadDefault ? Copy::Default
                                                       : Copy::Persistent;
    // A page that keeps no persistent copy refuses an NVRAM read even if such a blob happens to be
    // in the store.
    const std::vector<uint8_t>* b =
        (r.action == kActionReadNvram && !c.persistent) ? nullptr : StoredPage(c.store, r.id, copy);
    if (!b || r.address != 0) {
      c.Finish(": no such copy", kStatusConfigInvalidPage);
      return std::nullopt;
    }
    return *b;
  }
  // An address fault replaces the host's address, so the page of another device, volume or disk
  // can be returned.
  auto b = BuildPage(c.store, *c.kind, FaultPageAddress(c.store, r.id).value_or(r.address));
  if (!b) c.Finish(": no page at that address", kStatusConfigInvalidPage);
  return b;
}

// A read: the copy, at the length the header reports, into the data buffer.
void ReadConfigPage(ConfigExchange& c) {
  std::optional<std::vector<uint8_t>> copy = CopyToRead(c);
  if (!copy) return;
  std::vector<uint8_t>& page = *copy;
  // Cuts the page or pads it with zeros to the length the header exchange announced. With a
  // reported 32 bytes, a 64-byte page loses its second half.
  page.resize(c.reportedSize, 0);
  if (!page.empty()) {
    Put8(page, 3, static_cast<uint8_t>((Get8(page, 3) & 0x0F) | c.attrs));
    SetPageLength(page, c.reportedSize);
  }
  // A host buffer smaller than the page receives just the beginning. That still succeeds, and
  // dataInLength tells how much was delivered.
  const size_t n = std::min(page.size(), c.ex.dataIn.size());
  std::copy_n(page.begin(), n, c.ex.dataIn.begin());
  c.ex.dataInLength = n;
  // Replaces the header FindConfigPage put in, because the copy being read may carry another
  // version byte than the copy the header was taken from.
  PutReplyHeader(c.reply, page, c.attrs);
  c.Finish(": " + std::to_string(n) + " bytes", kStatusSuccess);
}

// The page data of a write must be as long as the header reports and carry the page's header.
bool WriteDataFits(const ConfigExchange& c) {
  const Request& r = c.r;
  // The size test stands first so that the header bytes are looked at only when they are present.
  // Version and length bytes are not compared, and attribute bits in the type byte are ignored.
  // The size must equal the reported one, as that is what the host was told.
  std::span<const uint8_t> data = c.ex.dataOut;
  const bool headerMatches = data.size() >= (IsExtended(r.type) ? 8u : 4u) &&
                             (Get8(data, 3) & 0x0F) == r.type && Get8(data, 2) == r.number &&
                             (!IsExtended(r.type) || Get8(data, 6) == r.ext);
  return data.size() == c.reportedSize && headerMatches;
}

// A write: restoring the default copy, or the page data into the current or persistent copy,
// the page keeping its own header and length.
void WriteConfigPage(ConfigExchange& c) {
  const Request& r = c.r;
  AdapterStore& store = c.store;
  // Either attribute is enough: manufacturing pages, which are persistent but not changeable,
  // accept writes too. Built pages and stored pages with no attributes are refused.
  if (!c.stored || (c.attrs & (kAttrChangeable | kAttrPersistent)) == 0)
    return c.Finish(": page is read-only", kStatusConfigInvalidAction);
  if (r.address != 0) return c.Finish(": no page at that address", kStatusConfigInvalidPage);
  if (r.action == kActionDefault) {
    // Without a default copy the page falls back to the header bytes, which FindConfigPage took
    // from the current or the persistent copy.
    std::vector<uint8_t> def = c.header;
    if (const auto* d = StoredPage(store, r.id, Copy::Default)) def = *d;
    PutStoredPage(store, r.id, Copy::Current, def);
    if (c.persistent) PutStoredPage(store, r.id, Copy::Persistent, def);
    return c.Finish(": restored the default copy", kStatusSuccess);
  }
  if (r.action == kActionWriteNvram && !c.persistent)
    return c.Finish(": page has no persistent copy", kStatusConfigInvalidAction);
  std::span<const uint8_t> data = c.ex.dataOut;
  if (!WriteDataFits(c))
    return c.Finish(
        ": page data of " + std::to_string(data.size()) + " bytes does not fit the page",
        kStatusConfigInvalidData);
  const Copy target = r.action == kActionWriteCurrent ? Copy::Current : Copy::Persistent;
  const std::vector<uint8_t>* old = StoredPage(store, r.id, target);
  // Starts from the existing copy so that bytes beyond the host's data survive. If a length fault
  // reports 32 bytes for a 64-byte page, bytes 32 to 63 keep their old content.
  std::vector<uint8_t> page = old ? *old : c.header;
  page.resize(c.realSize, 0);
  std::copy_n(data.begin(), std::min(data.size(), page.size()), page.begin());
  // The host's header bytes are overwritten again, so a write cannot change the version or the
  // identity of the page. The length is then set back to the real one, since c.header carries the
  // reported length, and the type byte is stored without attribute bits.
  std::copy_n(c.header.begin(), IsExtended(r.type) ? 8 : 4, page.begin());
  SetPageLength(page, c.realSize);
  Put8(page, 3, r.type);
  PutStoredPage(store, r.id, target, page);
  c.Finish(": " + std::to_string(data.size()) + " bytes stored", kStatusSuccess);
}

}  // namespace

// Each step either prepares `c` for the next one or has already answered and returns false, so the
// order matters: the page lookup needs the decoded request, and reads and writes need the lookup.
// After the header and read actions, only the two writes and the restore of the default reach
// WriteConfigPage.
void HandleConfig(AdapterStore& store, MessageExchange& ex) {
  ConfigExchange c(store, ex);
  if (!ReadConfigRequest(c) || !AcceptConfigRequest(c) || !FindConfigPage(c)) return;
  if (c.r.action == kActionHeader)
    return c.Finish(": " + std::to_string(c.reportedSize) + " bytes", kStatusSuccess);
  if (IsRead(c.r.action)) return ReadConfigPage(c);
  WriteConfigPage(c);
}

}  // namespace emu::ctl
