// `ControllerDescribe`: the controller's state as `tamsel-emu show` prints it.
#include <cstdio>
#include <string>

#include "controller/flash.h"
#include "controller/model.h"
#include "controller/pages.h"
#include "controller/wire.h"
#include "driver/controller_api.h"
#include "image.h"

namespace emu {

namespace {

using namespace emu::ctl;

// Reading stops at the field's width, at the buffer's end or at the first zero byte, whichever
// comes first, so an offset past the end of a short page gives "(blank)". Bytes outside printable
// ASCII become one '.' each. Spaces count as text: a field of spaces only is printed as it is, not
// as "(blank)".
std::string Field(std::span<const uint8_t> b, size_t off, size_t width) {
  std::string s;
  for (size_t i = 0; i < width && off + i < b.size() && b[off + i] != 0; ++i) {
    char c = static_cast<char>(b[off + i]);
    s.push_back(c >= 0x20 && c < 0x7F ? c : '.');
  }
  return s.empty() ? "(blank)" : s;
}

std::string Kind(uint16_t productId) {
  switch (productId & kProductKindMask) {
    case 0x0200:
      return " (IT)";
    case kProductKindIr:
      return " (IR)";
    default:
      return "";
  }
}

// Used both for the running firmware and for the images in flash. The version and product fields
// are read only after `valid` has been checked.
std::string FirmwareLine(const FirmwareInfo& fw) {
  if (!fw.valid) return "no valid firmware image";
  std::string s = FirmwareVersionText(fw.fwVersion) + ", product ID " + Hex(fw.productId, 4) +
                  Kind(fw.productId);
  s += fw.hasNvdata ? ", NVDATA " + NvdataVersionText(fw.nvdataVersion) : ", no NVDATA image";
  return s;
}

// Images marked `app` are left out, so a boot region that holds nothing else also reads "no boot
// images".
std::string BootLine(std::span<const uint8_t> boot) {
  std::string s;
  for (const auto& image : tamsel::image::ParseBoot(boot).images) {
    if (image.app) continue;
    const char* name = image.codeType == 0   ? "x86 BIOS"
                       : image.codeType == 1 ? "FCODE"
                       : image.codeType == 3 ? "EFI"
                                             : "other";
    if (!s.empty()) s += ", ";
    s += std::string(name) + " " + FirmwareVersionText(image.version);
  }
  return s.empty() ? "no boot images" : s;
}

// Walks the PCI vital product data: an identifier string (tag 0x82) must come first, then
// resources of a tag byte, a 16-bit length and data. An identifier of 10 bytes puts the next
// resource at 3 + 10 = 13.
std::string VpdSerial(std::span<const uint8_t> vpd) {
  if (Get8(vpd, 0) != 0x82) return "(none)";
  size_t pos = 3 + Get16(vpd, 1);
  // Tags of 0x80 and below, such as the end tag 0x78, stop the walk. The size test keeps the three
  // header bytes inside the buffer, and each pass moves on by at least those three, so the loop
  // ends even on zero lengths.
  while (pos + 3 <= vpd.size() && vpd[pos] > 0x80) {
    // `end` is cut to the buffer, so a resource that claims more bytes than exist is scanned only
    // as far as the data goes.
    size_t len = Get16(vpd, pos + 1), data = pos + 3, end = std::min(vpd.size(), data + len);
    // Each keyword is two letters, a length byte and its data. The loop condition also keeps `end
    // - k - 3` from going below zero when the serial number's length is clipped.
    for (size_t k = data; k + 3 <= end;) {
      size_t klen = vpd[k + 2];
      if (vpd[k] == 'S' && vpd[k + 1] == 'N')
        return Field(vpd, k + 3, std::min<size_t>(klen, end - k - 3));
      k += 3 + klen;
    }
    pos = data + len;
  }
  return "(none)";
}

// Only the high four bits decide the text: 0x9B gives 9, so "3.0 Gbps", while 0x0A gives 0, so
// "link down".
std::string RateText(uint8_t rate) {
  switch (rate >> 4) {
    case 8:
      return "1.5 Gbps";
    case 9:
      return "3.0 Gbps";
    case 10:
      return "6.0 Gbps";
    case 0:
    case 1:
    case 2:
      return "link down";
    default:
      return "unknown";
  }
}

void Line(std::string& out, const std::string& text) {
  out += "  " + text + "\n";
}

}  // namespace

namespace {

void DescribeFlash(const AdapterStore& store, std::string& out) {
  out += "flash regions:\n";
  for (const RegionInfo& r : kRegions) {
    std::vector<uint8_t> bytes = RegionBytes(store, r.type);
    std::string text = std::string(r.title) + ": ";
    // `RegionBytes` returns an empty vector both for a region with no blob and for one of zero
    // length, so both print as "erased".
    if (bytes.empty()) {
      text += "erased";
    } else {
      text += std::to_string(bytes.size()) + " bytes";
      if (r.type == kImageFirmware || r.type == kImageBackup)
        text += ", " + FirmwareLine(ReadFirmwareImage(bytes, store.identity().deviceId,
                                                      store.identity().revision));
      if (r.type == kImageBoot) text += ", " + BootLine(bytes);
    }
    Line(out, text);
  }
}

void DescribeManufacturing(const AdapterStore& store, std::string& out) {
  out += "manufacturing data (persistent copies):\n";
  if (const auto* m0 = StoredPage(store, PageId(kPageTypeManufacturing, 0, 0), Copy::Persistent)) {
    Line(out, "chip: " + Field(*m0, 4, 16) + " " + Field(*m0, 20, 8));
    Line(out, "board name: " + Field(*m0, 28, 16) + ", assembly: " + Field(*m0, 44, 16) +
                  ", tracer: " + Field(*m0, 60, 16));
  } else {
    Line(out, "manufacturing page 0: erased");
  }
  // The serial number search gets the page without its first 4 bytes, so the offsets in
  // `VpdSerial` count from the identifier tag.
  if (const auto* m1 = StoredPage(store, PageId(kPageTypeManufacturing, 0, 1), Copy::Persistent))
    Line(out, "VPD serial number: " + VpdSerial(std::span<const uint8_t>(*m1).subspan(4)));
  if (const auto* m5 = StoredPage(store, PageId(kPageTypeManufacturing, 0, 5), Copy::Persistent)) {
    char buf[64];
    // The low half of the address is stored before the high half. High 0x50012345 and low
    // 0x89ABCDEF print as 5001234-5-89ab-cdef: seven digits, one digit, then two groups of four.
    uint32_t lo = Get32(*m5, 16), hi = Get32(*m5, 20);
    std::snprintf(buf, sizeof buf, "%07x-%01x-%04x-%04x", hi >> 4, hi & 0xF, lo >> 16, lo & 0xFFFF);
    Line(out, "SAS address: " + std::string(buf) + " (" + std::to_string(Get8(*m5, 4)) + " PHYs)");
  }
}

void DescribePhys(const AdapterStore& store, std::string& out) {
  out += "PHYs:\n";
  for (unsigned i = 0; i < PhyCount(store); ++i) {
    // A PHY with no stored rate reads as 0 and so prints "link down"; one with no stored port gets
    // its own number as the port.
    uint8_t rate = static_cast<uint8_t>(ValueNumber(store, PhyKey(i, "rate"), 0));
    std::string text = "phy " + std::to_string(i) + ": " + RateText(rate) + " (" + Hex(rate, 2) +
                       "), port " + std::to_string(ValueNumber(store, PhyKey(i, "port"), i));
    // The attached handle is shown only for a rate code of 8 or more, so a handle still stored for
    // a PHY whose link is down does not appear as a device.
    if (uint64_t a = ValueNumber(store, PhyKey(i, "attached"), 0); a != 0 && (rate >> 4) >= 8)
      text += ", device " + Hex(a, 4);
    Line(out, text);
  }
}

// The end devices, the RAID volumes and their physical disks.
void DescribeDevices(const AdapterStore& store, std::string& out) {
  out += "end devices:\n";
  for (uint16_t h : DeviceHandles(store)) {
    // `max_lba` is the last block's address, hence the + 1 for the block count. With 1953525167
    // and 512-byte blocks the size is 1953525168 * 512 / 1000000 = 1000204 MB. A device without a
    // stored `max_lba` counts as one block and prints 0 MB.
    uint64_t lba = ValueNumber(store, DeviceKey(h, "max_lba"), 0),
             bs = ValueNumber(store, DeviceKey(h, "block_size"), 512);
    Line(out, "handle " + Hex(h, 4) + ": bus " +
                  std::to_string(ValueNumber(store, DeviceKey(h, "bus"), 0)) + " target " +
                  std::to_string(ValueNumber(store, DeviceKey(h, "target"), 0)) + ", SAS address " +
                  Hex(ValueNumber(store, DeviceKey(h, "sas_address"), 0), 16) + ", device info " +
                  Hex(ValueNumber(store, DeviceKey(h, "device_info"), 0), 8) + ", \"" +
                  ValueText(store, DeviceKey(h, "vendor")) + " " +
                  ValueText(store, DeviceKey(h, "product")) + "\", " +
                  std::to_string((lba + 1) * bs / 1000000) + " MB");
  }
  out += "RAID volumes:\n";
  for (uint16_t v : VolumeHandles(store))
    Line(out, "handle " + Hex(v, 4) + ": state " +
                  std::to_string(ValueNumber(store, VolumeKey(v, "state"), 0)) + ", WWID " +
                  Hex(ValueNumber(store, VolumeKey(v, "wwid"), 0), 16) + ", physical disks " +
                  ValueText(store, VolumeKey(v, "members")));
  for (uint8_t d : PhysDiskNumbers(store))
    Line(out, "physical disk " + std::to_string(d) + ": device " +
                  Hex(ValueNumber(store, PhysDiskKey(d, "handle"), 0), 4) + ", state " +
                  std::to_string(ValueNumber(store, PhysDiskKey(d, "state"), 0)));
}

void DescribePages(const AdapterStore& store, std::string& out) {
  out += "configuration pages (current / default / persistent bytes):\n";
  for (const std::string& id : StoredPageIds(store)) {
    // A copy that does not exist prints "-", which keeps it apart from a stored copy of zero
    // bytes, printed as "0".
    auto size = [&](Copy c) {
      const auto* p = StoredPage(store, id, c);
      return p ? std::to_string(p->size()) : std::string("-");
    };
    const auto* cur = StoredPage(store, id, Copy::Current);
    const auto* nv = StoredPage(store, id, Copy::Persistent);
    // Only pages that have a persistent copy by kind get a note, so "-" in the third column of
    // another page is left without remark. The copies are compared byte for byte, and a persistent
    // page without a current copy gets no note either.
    std::string note =
        PageIsPersistent(id)
            ? (nv ? (cur && *cur != *nv ? ", persistent differs (takes effect at reset)" : "")
                  : ", persistent copy erased")
            : "";
    Line(out, "page " + id + ": " + size(Copy::Current) + " / " + size(Copy::Default) + " / " +
                  size(Copy::Persistent) + note);
  }
}

void DescribeFaults(const AdapterStore& store, std::string& out) {
  // The stored values are listed raw, so the running count in fault.message.seen shows up beside
  // the faults themselves. Unlike the other sections, this one drops its heading when it has
  // nothing to list.
  std::vector<std::string> faults = store.valueKeys("fault.");
  if (faults.empty()) return;
  out += "controller faults:\n";
  for (const std::string& k : faults)
    Line(out, k + " = " + ValueText(store, k));
}

}  // namespace

std::string ControllerDescribe(const AdapterStore& store) {
  std::string out;
  out += "controller (profile " + ValueText(store, kValueProfile, "?") + ")\n";
  // This line describes the copy taken at the last reset, while the flash section reads the
  // regions. After a download the two can differ until `ResetFirmware` runs.
  Line(out, "running firmware: " + FirmwareLine(RunningFirmware(store)));
  // The number is the one `ResetFirmware` stored, or 0 when the firmware it found carries no
  // NVDATA.
  Line(out, "persistent NVDATA version: " + NvdataVersionText(static_cast<uint32_t>(
                                                ValueNumber(store, kValueNvdataPersistent, 0))));
  DescribeFlash(store, out);
  DescribeManufacturing(store, out);
  DescribePhys(store, out);
  DescribeDevices(store, out);
  DescribePages(store, out);
  DescribeFaults(store, out);
  return out;
}

}  // namespace emu
