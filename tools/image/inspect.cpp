// The inspector: what a file holds, field by field, and what is wrong with it.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "image.h"
#include "layout.h"

namespace tamsel::image {

namespace {

// Turns the bytes of one file into a readable report that ends in a verdict. DetectKind picks a
// kind from signatures or text in the buffer, or the caller names one, and Build sends a known
// kind to its report function. That function runs a parser, prints the fields and hands the
// parser's problems to a Report, which gathers text and count. A flash image passes its inner
// regions to the firmware and boot reports with the same Report, so one verdict covers them all.
// The verdict has to come last, because it prints the count reached so far.
struct KindName {
  FileKind kind;
  std::string_view name;
};
// Serves both directions, kind to name and name to kind, so one row per kind keeps FileKindName
// and FileKindFromName in step.
constexpr KindName kKindNames[] = {
    {FileKind::Unknown, "unknown"}, {FileKind::Firmware, "firmware"}, {FileKind::Boot, "boot"},
    {FileKind::Flash, "flash"},     {FileKind::Vpd, "vpd"},           {FileKind::Eth, "eth"},
};

// Collects the lines and the problem count of one inspection. The report functions take it by
// reference, which is how nested images add to the same total.
class Report {
 public:
  // The implicit this is argument 1 for the format attribute, so fmt is 2 and the first variadic
  // argument is 3. With that the compiler can check the arguments against the format.
  __attribute__((format(printf, 2, 3))) void Line(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // Writes at most 511 characters and a terminator; a longer line is cut, not overflowed.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    text_ += buf;
    text_ += '\n';
  }
  // Problem text goes in as an argument to %s, so a percent sign inside it is not read as a
  // format.
  void Problems(const std::vector<std::string>& problems) {
    for (const std::string& p : problems)
      Line("  problem: %s", p.c_str());
    count_ += problems.size();
  }
  // Call this after the last Problems; anything added later would be missing from the printed
  // count.
  void Verdict() {
    if (count_ == 0)
      Line("Verdict: valid");
    else
      Line("Verdict: %zu problem(s)", count_);
  }
  size_t count() const { return count_; }
  // Moves the text out, so this is the last call on a Report, after Verdict.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  size_t count_ = 0;
};

// Text as printable characters (anything else as \xNN), so a hostile file cannot send control
// sequences to the terminal.
std::string Printable(std::string_view s) {
  std::string out;
  char hex[8];
  // The unsigned type matters: a negative char would widen to int and print as FFFFFF80 instead of
  // 80.
  for (unsigned char c : s) {
    // The backslash is escaped as well, as \x5C, so a literal \x1B typed in a file cannot be
    // mistaken for an escaped control byte.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void FirmwareReport(Report& r, std::span<const uint8_t> b, const std::string& indent) {
  const FirmwareInfo fi = ParseFirmware(b);
  const char* in = indent.c_str();
  r.Line("%sFirmware image, %zu bytes", in, b.size());
  if (fi.headerComplete) {
    r.Line("%s  Signatures          : %08X %08X %08X %08X (%s)", in, fi.signatures[0],
           fi.signatures[1], fi.signatures[2], fi.signatures[3],
           fi.signaturesOk ? "valid" : "INVALID");
    r.Line("%s  Checksum            : %08X, words sum to %08X (%s)", in, fi.checksumField,
           fi.wordSum, fi.wordSum == 0 ? "valid" : "FAILED");
    r.Line("%s  Message interface   : %s", in, FormatFwVersion(fi.teskVersion).c_str());
    r.Line("%s  Firmware version    : %s", in, FormatFwVersion(fi.fwVersion).c_str());
    r.Line("%s  NVDATA version      : %s", in, FormatNvdataVersion(fi.nvdataVersion).c_str());
    r.Line("%s  Package version     : %s", in, FormatFwVersion(fi.packageVersion).c_str());
    r.Line("%s  Vendor ID           : 0x%04X", in, fi.vendorId);
    r.Line("%s  Product ID          : 0x%04X (%s)", in, fi.productId,
           ProductKindName(fi.productId));
    r.Line("%s  Protocol flags      : 0x%04X", in, fi.protocolFlags);
    r.Line("%s  IOC capabilities    : 0x%08X", in, fi.iocCapabilities);
    r.Line("%s  Image size          : %u", in, fi.imageSize);
    r.Line("%s  Firmware name       : %s", in, Printable(fi.fwName).c_str());
    r.Line("%s  Vendor name         : %s", in, Printable(fi.vendorName).c_str());
    r.Line("%s  Package name        : %s", in, Printable(fi.packageName).c_str());
    r.Line("%s  Extended images     : %zu, first at 0x%08X", in, fi.chain.size(), fi.firstExt);
    for (size_t i = 0; i < fi.chain.size(); ++i) {
      const ExtImageInfo& e = fi.chain[i];
      r.Line("%s    [%zu] at 0x%08zX type 0x%02X %-17s size %u next 0x%08X \"%s\"", in, i, e.offset,
             e.type, std::string(ExtImageTypeName(e.type)).c_str(), e.size, e.next,
             Printable(e.identify).c_str());
    }
    if (fi.chainEndPastFile != 0)
      r.Line("%s    chain ends at 0x%08X, past the end of the file", in, fi.chainEndPastFile);
    if (fi.supportedDevicesFound) {
      r.Line("%s  Supported devices   : %zu (table revision %u)", in, fi.devices.size(),
             fi.supportedDevicesRevision);
      for (const SupportedDevice& d : fi.devices)
        r.Line("%s    device 0x%04X revisions 0x%02X-0x%02X (vendor 0x%04X, mask 0x%04X)", in,
               d.deviceId, d.lowRev, d.highRev, d.vendorId, d.deviceIdMask);
    }
    for (size_t i = 0; i < fi.nvdata.size(); ++i) {
      const NvdataInfo& n = fi.nvdata[i];
      r.Line(
          "%s  NVDATA image %zu      : at 0x%08zX, directory signature %s, product-ID signature %s",
          in, i, n.offset, n.dirSignatureOk ? "valid" : "INVALID",
          n.prodIdSignatureOk ? "valid" : "INVALID");
      r.Line("%s    version %s, product-ID record at word %u", in,
             FormatNvdataVersion(n.version).c_str(), n.productIdOffsetWords);
      r.Line("%s    PCI vendor 0x%04X%s device 0x%04X subsystem 0x%04X:0x%04X", in, n.pciVendorId,
             n.pciVendorId == 0xFFFF ? " (any)" : "", n.pciDeviceId, n.subsystemVendorId,
             n.subsystemId);
      if (n.revision == 0xFF)
        r.Line("%s    revision any (0xFF), maximum 0x%02X, sub-OEM 0x%02X", in, n.maxRevision,
               n.subOemId);
      else if (n.maxRevision == 0)
        r.Line("%s    revision 0x%02X exactly, sub-OEM 0x%02X", in, n.revision, n.subOemId);
      else
        r.Line("%s    revisions 0x%02X-0x%02X, sub-OEM 0x%02X", in, n.revision, n.maxRevision,
               n.subOemId);
      r.Line("%s    vendor \"%s\" product \"%s\" revision \"%s\"", in,
             Printable(n.vendorText).c_str(), Printable(n.productText).c_str(),
             Printable(n.revisionText).c_str());
    }
  }
  r.Problems(fi.problems);
}

void BootReport(Report& r, std::span<const uint8_t> b, const std::string& indent) {
  const BootInfo bi = ParseBoot(b);
  const char* in = indent.c_str();
  r.Line("%sBoot image, %zu bytes, byte sum 0x%02X (%s)", in, b.size(), bi.fileSum,
         bi.fileSum == 0 ? "valid" : "FAILED");
  for (size_t i = 0; i < bi.images.size(); ++i) {
    const BootImageInfo& im = bi.images[i];
    // Without a ROM header the other fields are not shown, but the loop goes on to the next image.
    if (!im.romSignatureOk) {
      r.Line("%s  [%zu] at 0x%08zX: no ROM header", in, i, im.offset);
      continue;
    }
    // Core images and application images keep their version and size in different fields, hence
    // the two branches.
    if (!im.app) {
      const std::string version =
          im.version == 0xFFFFFFFF ? std::string("unknown") : FormatFwVersion(im.version);
      // The length counts 512-byte units, so 128 stands for 65536 bytes, whereas the application
      // branch prints plain bytes. Bit 7 of the PCI indicator marks the last image.
      r.Line(
          "%s  [%zu] at 0x%08zX core %-7s version %s, %u x 512 bytes, device 0x%04X vendor 0x%04X, "
          "PCI rev %u, "
          "code revision 0x%04X%s%s, sum 0x%02X",
          in, i, im.offset, std::string(CodeTypeName(im.codeType)).c_str(), version.c_str(),
          im.imageLength, im.deviceId, im.vendorId, im.pciRevision, im.codeRevision,
          (im.indicator & 0x80) ? ", last" : "", im.pciSignatureOk ? "" : ", PCI SIGNATURE INVALID",
          im.byteSum);
    } else {
      const char* cls = im.appClass == kAppClassX86     ? "x86"
                        : im.appClass == kAppClassEfi   ? "EFI"
                        : im.appClass == kAppClassFCode ? "FCODE"
                                                        : "other";
      r.Line(
          "%s  [%zu] at 0x%08zX application class 0x%02X (%s) type 0x%04X version %s, %u bytes, "
          "sum 0x%02X",
          in, i, im.offset, im.appClass, cls, im.appType, FormatFwVersion(im.appVersion).c_str(),
          im.appSize, im.byteSum);
    }
  }
  if (bi.trailingBytes) r.Line("%s  %zu bytes after the last image", in, bi.trailingBytes);
  r.Problems(bi.problems);
}

void FlashReport(Report& r, std::span<const uint8_t> b) {
  const FlashInfo fi = ParseFlash(b);
  r.Line("Complete flash image, %zu bytes, region table %s, layout %u", b.size(),
         fi.signatureOk ? "valid" : "INVALID", fi.layoutVersion);
  for (size_t i = 0; i < fi.regions.size(); ++i) {
    const FlashInfo::Region& g = fi.regions[i];
    r.Line("  region %zu: %s (type 0x%02X) at 0x%08X, %u bytes", i,
           std::string(FlashRegionName(g.type)).c_str(), g.type, g.offset, g.size);
  }
  // The problems of the region table are listed before the nested reports, which then add their
  // own to the same count.
  r.Problems(fi.problems);
  for (size_t i = 0; i < fi.regions.size(); ++i) {
    const FlashInfo::Region& g = fi.regions[i];
    // Must come before subspan, whose behaviour is undefined when the offset or size runs past the
    // buffer.
    if (!g.inside || g.size == 0) continue;
    const std::span<const uint8_t> part = b.subspan(g.offset, g.size);
    // A backup region is parsed as firmware too. Types other than firmware, backup and boot appear
    // in the region list above and nowhere else.
    if (g.type == kFlashRegionFirmware || g.type == kFlashRegionBackup)
      FirmwareReport(r, part, "  ");
    else if (g.type == kFlashRegionBoot)
      BootReport(r, part, "  ");
  }
}

void HexLine(Report& r, std::span<const uint8_t> bytes) {
  std::string line;
  char hex[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
    line += hex;
    // Flushes a row after 16 bytes or at the last byte. Twenty bytes give rows 0000 and 0010,
    // since 19 / 16 * 16 is 16. Empty input prints nothing.
    if (i % 16 == 15 || i + 1 == bytes.size()) {
      line.pop_back();
      r.Line("    %04zX: %s", i / 16 * 16, line.c_str());
      line.clear();
    }
  }
}

void VpdReport(Report& r, std::span<const uint8_t> b) {
  const VpdFileInfo vi = ParseVpdFile(b);
  r.Line("VPD description file, %zu bytes: %s, VPD image of %zu bytes", b.size(),
         vi.ok ? "parses" : "REFUSED", vi.image.size());
  HexLine(r, vi.image);
  // The image read back as resources.
  const VpdImageInfo res = ReadVpdImage(vi.image);
  if (res.productName) {
    r.Line("  Product Name   : %s", Printable(*res.productName).c_str());
    for (const VpdResource& area : res.areas) {
      r.Line("  area 0x%02X, %zu bytes", area.tag, area.length);
      for (const VpdRecord& record : area.records) {
        if (record.checksum) {
          r.Line("    RV : checksum 0x%02X", record.checksumValue);
        } else {
          const auto shown = [&](size_t i) {
            const unsigned char c = static_cast<unsigned char>(record.keyword[i]);
            return std::isprint(c) ? static_cast<char>(c) : '?';
          };
          r.Line("    %c%c : %s", shown(0), shown(1), Printable(record.data).c_str());
        }
      }
    }
    if (res.endTag) r.Line("  end tag");
  }
  if (vi.stoppedAt) r.Line("  reading ended at the token \"%s\"", Printable(*vi.stoppedAt).c_str());
  for (const std::string& n : vi.notes)
    r.Line("  note: %s", Printable(n).c_str());
  std::vector<std::string> problems;
  for (const std::string& q : vi.problems)
    problems.push_back(Printable(q));
  r.Problems(problems);
}

void EthReport(Report& r, std::span<const uint8_t> b) {
  const EthFileInfo ei = ParseEthFile(b);
  r.Line("Ethernet settings file, %zu bytes, %zu setting(s)", b.size(), ei.settings.size());
  // The column widths pad short text but do not cut long text, so a long value pushes its meaning
  // to the right.
  for (const EthSetting& s : ei.settings)
    r.Line("  %-25s %-40s %s", s.name.c_str(), Printable(s.value).c_str(),
           Printable(s.meaning).c_str());
  if (ei.stoppedAt) r.Line("  reading ended at the token \"%s\"", Printable(*ei.stoppedAt).c_str());
  std::vector<std::string> problems;
  for (const std::string& q : ei.problems)
    problems.push_back(Printable(q));
  r.Problems(problems);
}

// Searches the raw bytes at any position, zero bytes included.
bool Contains(std::span<const uint8_t> b, std::string_view word) {
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  return text.find(word) != std::string_view::npos;
}

std::string Build(std::span<const uint8_t> b, FileKind kind, size_t* count) {
  Report r;
  switch (kind) {
    case FileKind::Firmware:
      FirmwareReport(r, b, "");
      break;
    case FileKind::Boot:
      BootReport(r, b, "");
      break;
    case FileKind::Flash:
      FlashReport(r, b);
      break;
    case FileKind::Vpd:
      VpdReport(r, b);
      break;
    case FileKind::Eth:
      EthReport(r, b);
      break;
    case FileKind::Unknown:
      r.Line("Unknown file, %zu bytes", b.size());
      r.Problems({kUnknownFileProblem});
      break;
  }
  r.Verdict();
  if (count) *count = r.count();
  return r.take();
}

}  // namespace

VpdImageInfo ReadVpdImage(std::span<const uint8_t> img) {
  VpdImageInfo info;
  if (img.size() < 3 || img[0] != 0x82) return info;
  const size_t len = img[1] | (img[2] << 8);
  const size_t n = std::min(len, img.size() - 3);
  info.productName = std::string(reinterpret_cast<const char*>(img.data()) + 3, n);
  size_t p = 3 + len;
  while (p < img.size()) {
    if (img[p] == 0x78) {
      info.endTag = true;
      break;
    }
    if (img[p] <= 0x80 || p + 3 > img.size()) break;
    VpdResource area;
    area.tag = img[p];
    area.length = img[p + 1] | (img[p + 2] << 8);
    size_t k = p + 3;
    const size_t end = std::min(img.size(), k + area.length);
    while (k + 3 <= end) {
      const size_t dlen = img[k + 2];
      const size_t dn = std::min(dlen, img.size() - (k + 3));
      const std::string_view data(reinterpret_cast<const char*>(img.data()) + k + 3, dn);
      VpdRecord record;
      record.keyword = std::string(reinterpret_cast<const char*>(img.data()) + k, 2);
      if (img[k] == 'R' && img[k + 1] == 'V') {
        record.checksum = true;
        record.checksumValue = dn ? img[k + 3] : 0;
      } else {
        record.data = std::string(data.substr(0, data.find('\0')));
      }
      area.records.push_back(std::move(record));
      k += 3 + dlen;
    }
    p += 3 + area.length;
    info.areas.push_back(std::move(area));
  }
  return info;
}

// A value with no row in the table also gives "unknown".
std::string_view FileKindName(FileKind kind) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return k.name;
  return "unknown";
}

// The match is exact and case-sensitive. The word "unknown" is accepted and gives
// FileKind::Unknown, while nullopt means the name is not in the table.
std::optional<FileKind> FileKindFromName(std::string_view name) {
  for (const KindName& k : kKindNames)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

// Order decides the result: fixed signatures at the start of the file come before the text
// searches, which could also match inside a binary image.
FileKind DetectKind(std::span<const uint8_t> b) {
  using bytes::Get16;
  using bytes::Get32;
  if (b.size() >= 16) {
    const uint32_t sig[4] = {kFwSignature, kFwSignature0, kFwSignature1, kFwSignature2};
    // One matching word in its own position is enough, so firmware with some damaged signature
    // words is still reported as firmware.
    for (int i = 0; i < 4; ++i)
      if (Get32(b, 4 * i) == sig[i]) return FileKind::Firmware;
  } else if (b.size() >= 4 && Get32(b, 0) == kFwSignature) {
    return FileKind::Firmware;
  }
  if (b.size() >= 4 && Get32(b, 0) == kFlashSignature) return FileKind::Flash;
  // Get16 is little-endian, so this matches the bytes 55 AA that open a PCI option ROM.
  if (b.size() >= 2 && Get16(b, 0) == 0xAA55) return FileKind::Boot;
  // Tested before "EP_", so a file that contains both kinds of text counts as VPD.
  if (Contains(b, "LR_ID_STRING_TAG") || Contains(b, "VPD_KEYWORD")) return FileKind::Vpd;
  if (Contains(b, "EP_")) return FileKind::Eth;
  return FileKind::Unknown;
}

std::string Inspect(std::span<const uint8_t> b) {
  return Inspect(b, DetectKind(b));
}
std::string Inspect(std::span<const uint8_t> b, FileKind kind) {
  return Build(b, kind, nullptr);
}
std::string Inspect(std::span<const uint8_t> b, FileKind kind, size_t* problems) {
  return Build(b, kind, problems);
}
size_t CountProblems(std::span<const uint8_t> b, FileKind kind) {
  size_t n = 0;
  Build(b, kind, &n);
  return n;
}

}  // namespace tamsel::image
