// The inspector's report as one JSON document (inspect --json): the same reading of the file as
// the text report, field by field, for scripts.
#include "inspect_json.h"

#include <string>

#include "image.h"
#include "jsonwriter.h"
#include "layout.h"

namespace tamsel::image {

namespace {

// The problems of one part, also gathered for the document's own list.
using AllProblems = std::vector<std::string>;
void Problems(JsonWriter& w, const std::vector<std::string>& problems, AllProblems& all) {
  w.Key("problems");
  w.BeginArray();
  for (const std::string& p : problems)
    w.String(p);
  w.EndArray();
  all.insert(all.end(), problems.begin(), problems.end());
}

void FirmwareObject(JsonWriter& w, std::span<const uint8_t> b, AllProblems& total) {
  const FirmwareInfo fi = ParseFirmware(b);
  w.BeginObject();
  w.MemberUnsigned("size", b.size());
  w.MemberBool("headerComplete", fi.headerComplete);
  if (fi.headerComplete) {
    w.Key("signatures");
    w.BeginArray();
    for (uint32_t sig : fi.signatures)
      w.Unsigned(sig);
    w.EndArray();
    w.MemberBool("signaturesValid", fi.signaturesOk);
    w.MemberUnsigned("checksum", fi.checksumField);
    w.MemberBool("checksumValid", fi.wordSum == 0);
    w.Member("messageInterfaceVersion", FormatFwVersion(fi.teskVersion));
    w.Member("firmwareVersion", FormatFwVersion(fi.fwVersion));
    w.Member("nvdataVersion", FormatNvdataVersion(fi.nvdataVersion));
    w.Member("packageVersion", FormatFwVersion(fi.packageVersion));
    w.MemberUnsigned("vendorId", fi.vendorId);
    w.MemberUnsigned("productId", fi.productId);
    w.Member("productKind", ProductKindName(fi.productId));
    w.MemberUnsigned("protocolFlags", fi.protocolFlags);
    w.MemberUnsigned("iocCapabilities", fi.iocCapabilities);
    w.MemberUnsigned("imageSize", fi.imageSize);
    w.Member("firmwareName", fi.fwName);
    w.Member("vendorName", fi.vendorName);
    w.Member("packageName", fi.packageName);
    w.MemberUnsigned("firstExtendedImage", fi.firstExt);
    w.Key("extendedImages");
    w.BeginArray();
    for (const ExtImageInfo& e : fi.chain) {
      w.BeginObject();
      w.MemberUnsigned("offset", e.offset);
      w.MemberUnsigned("type", e.type);
      w.Member("typeName", ExtImageTypeName(e.type));
      w.MemberUnsigned("size", e.size);
      w.MemberUnsigned("next", e.next);
      w.Member("identify", e.identify);
      w.EndObject();
    }
    w.EndArray();
    w.Key("supportedDevices");
    if (!fi.supportedDevicesFound) {
      w.Null();
    } else {
      w.BeginObject();
      w.MemberUnsigned("tableRevision", fi.supportedDevicesRevision);
      w.Key("devices");
      w.BeginArray();
      for (const SupportedDevice& d : fi.devices) {
        w.BeginObject();
        w.MemberUnsigned("deviceId", d.deviceId);
        w.MemberUnsigned("lowRevision", d.lowRev);
        w.MemberUnsigned("highRevision", d.highRev);
        w.MemberUnsigned("vendorId", d.vendorId);
        w.MemberUnsigned("deviceIdMask", d.deviceIdMask);
        w.EndObject();
      }
      w.EndArray();
      w.EndObject();
    }
    w.Key("nvdataImages");
    w.BeginArray();
    for (const NvdataInfo& n : fi.nvdata) {
      w.BeginObject();
      w.MemberUnsigned("offset", n.offset);
      w.MemberBool("directorySignatureValid", n.dirSignatureOk);
      w.MemberBool("productIdSignatureValid", n.prodIdSignatureOk);
      w.Member("version", FormatNvdataVersion(n.version));
      w.MemberUnsigned("productIdOffsetWords", n.productIdOffsetWords);
      w.MemberUnsigned("pciVendorId", n.pciVendorId);
      w.MemberUnsigned("pciDeviceId", n.pciDeviceId);
      w.MemberUnsigned("subsystemVendorId", n.subsystemVendorId);
      w.MemberUnsigned("subsystemId", n.subsystemId);
      w.MemberUnsigned("revision", n.revision);
      w.MemberUnsigned("maxRevision", n.maxRevision);
      w.MemberUnsigned("subOemId", n.subOemId);
      w.Member("vendor", n.vendorText);
      w.Member("product", n.productText);
      w.Member("productRevision", n.revisionText);
      w.EndObject();
    }
    w.EndArray();
  }
  Problems(w, fi.problems, total);
  w.EndObject();
}

void BootObject(JsonWriter& w, std::span<const uint8_t> b, AllProblems& total) {
  const BootInfo bi = ParseBoot(b);
  w.BeginObject();
  w.MemberUnsigned("size", b.size());
  w.MemberUnsigned("byteSum", bi.fileSum);
  w.MemberBool("byteSumValid", bi.fileSum == 0);
  w.Key("images");
  w.BeginArray();
  for (const BootImageInfo& im : bi.images) {
    w.BeginObject();
    w.MemberUnsigned("offset", im.offset);
    w.MemberBool("romHeader", im.romSignatureOk);
    if (im.romSignatureOk && !im.app) {
      w.Member("kind", "core");
      w.MemberUnsigned("codeType", im.codeType);
      w.Member("codeTypeName", CodeTypeName(im.codeType));
      w.Key("version");
      if (im.version == 0xFFFFFFFF)
        w.Null();
      else
        w.String(FormatFwVersion(im.version));
      w.MemberUnsigned("length", static_cast<uint64_t>(im.imageLength) * 512);
      w.MemberUnsigned("deviceId", im.deviceId);
      w.MemberUnsigned("vendorId", im.vendorId);
      w.MemberUnsigned("pciRevision", im.pciRevision);
      w.MemberUnsigned("codeRevision", im.codeRevision);
      w.MemberBool("last", (im.indicator & 0x80) != 0);
      w.MemberBool("pciSignatureValid", im.pciSignatureOk);
      w.MemberUnsigned("byteSum", im.byteSum);
    } else if (im.romSignatureOk) {
      w.Member("kind", "application");
      w.MemberUnsigned("applicationClass", im.appClass);
      w.MemberUnsigned("applicationType", im.appType);
      w.Member("version", FormatFwVersion(im.appVersion));
      w.MemberUnsigned("length", im.appSize);
      w.MemberUnsigned("byteSum", im.byteSum);
    }
    w.EndObject();
  }
  w.EndArray();
  w.MemberUnsigned("trailingBytes", bi.trailingBytes);
  Problems(w, bi.problems, total);
  w.EndObject();
}

void FlashObject(JsonWriter& w, std::span<const uint8_t> b, AllProblems& total) {
  const FlashInfo fi = ParseFlash(b);
  // The table's own problems come before those of the regions it holds, as in the text report.
  total.insert(total.end(), fi.problems.begin(), fi.problems.end());
  AllProblems own;
  w.BeginObject();
  w.MemberUnsigned("size", b.size());
  w.MemberBool("regionTableValid", fi.signatureOk);
  w.MemberUnsigned("layoutVersion", fi.layoutVersion);
  w.Key("regions");
  w.BeginArray();
  for (const FlashInfo::Region& g : fi.regions) {
    w.BeginObject();
    w.MemberUnsigned("type", g.type);
    w.Member("name", FlashRegionName(g.type));
    w.MemberUnsigned("offset", g.offset);
    w.MemberUnsigned("size", g.size);
    if (g.inside && g.size != 0) {
      const std::span<const uint8_t> part = b.subspan(g.offset, g.size);
      if (g.type == kFlashRegionFirmware || g.type == kFlashRegionBackup) {
        w.Key("firmware");
        FirmwareObject(w, part, total);
      } else if (g.type == kFlashRegionBoot) {
        w.Key("boot");
        BootObject(w, part, total);
      }
    }
    w.EndObject();
  }
  w.EndArray();
  Problems(w, fi.problems, own);
  w.EndObject();
}

void VpdObject(JsonWriter& w, std::span<const uint8_t> b, AllProblems& total) {
  const VpdFileInfo vi = ParseVpdFile(b);
  w.BeginObject();
  w.MemberUnsigned("size", b.size());
  w.MemberBool("parses", vi.ok);
  // The VPD bytes the file makes, as hexadecimal text.
  std::string hex;
  static constexpr char kDigits[] = "0123456789abcdef";
  for (uint8_t byte : vi.image) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  w.Member("image", hex);
  const VpdImageInfo res = ReadVpdImage(vi.image);
  w.Key("productName");
  if (res.productName)
    w.String(*res.productName);
  else
    w.Null();
  w.Key("areas");
  w.BeginArray();
  for (const VpdResource& area : res.areas) {
    w.BeginObject();
    w.MemberUnsigned("tag", area.tag);
    w.MemberUnsigned("length", area.length);
    w.Key("records");
    w.BeginArray();
    for (const VpdRecord& record : area.records) {
      w.BeginObject();
      w.Member("keyword", record.keyword);
      if (record.checksum)
        w.MemberUnsigned("checksum", record.checksumValue);
      else
        w.Member("text", record.data);
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.MemberBool("endTag", res.endTag);
  w.Key("stoppedAt");
  if (vi.stoppedAt)
    w.String(*vi.stoppedAt);
  else
    w.Null();
  w.Key("notes");
  w.BeginArray();
  for (const std::string& n : vi.notes)
    w.String(n);
  w.EndArray();
  Problems(w, vi.problems, total);
  w.EndObject();
}

void EthObject(JsonWriter& w, std::span<const uint8_t> b, AllProblems& total) {
  const EthFileInfo ei = ParseEthFile(b);
  w.BeginObject();
  w.MemberUnsigned("size", b.size());
  w.Key("settings");
  w.BeginArray();
  for (const EthSetting& s : ei.settings) {
    w.BeginObject();
    w.Member("name", s.name);
    w.Member("value", s.value);
    w.Member("meaning", s.meaning);
    w.EndObject();
  }
  w.EndArray();
  w.Key("stoppedAt");
  if (ei.stoppedAt)
    w.String(*ei.stoppedAt);
  else
    w.Null();
  Problems(w, ei.problems, total);
  w.EndObject();
}

}  // namespace

std::string InspectJson(std::span<const uint8_t> bytes, FileKind kind, std::string_view file,
                        size_t* problemCount) {
  JsonWriter w;
  AllProblems total;
  w.BeginDocument("tamsel-image-inspect", kInspectJsonVersion, "tamsel-image", TAMSEL_VERSION);
  w.Member("file", file);
  w.MemberUnsigned("size", bytes.size());
  w.Member("kind", FileKindName(kind));
  // The report of the file's kind under the kind's own name; an unknown file has none.
  switch (kind) {
    case FileKind::Firmware:
      w.Key("firmware");
      FirmwareObject(w, bytes, total);
      break;
    case FileKind::Boot:
      w.Key("boot");
      BootObject(w, bytes, total);
      break;
    case FileKind::Flash:
      w.Key("flash");
      FlashObject(w, bytes, total);
      break;
    case FileKind::Vpd:
      w.Key("vpd");
      VpdObject(w, bytes, total);
      break;
    case FileKind::Eth:
      w.Key("eth");
      EthObject(w, bytes, total);
      break;
    case FileKind::Unknown:
      total.push_back(kUnknownFileProblem);
      break;
  }
  // Every problem of every part, in the order the text report lists them.
  w.Key("problems");
  w.BeginArray();
  for (const std::string& p : total)
    w.String(p);
  w.EndArray();
  w.MemberBool("valid", total.empty());
  w.EndObject();
  if (problemCount != nullptr) *problemCount = total.size();
  return w.Text() + "\n";
}

}  // namespace tamsel::image
