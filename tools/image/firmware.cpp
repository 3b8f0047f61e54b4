// Firmware images: header, firmware proper, extended images (NVDATA, initialization, boot
// loader, supported devices, others), and the 32-bit word checksum.
#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdio>
#include <set>

#include "image.h"
#include "layout.h"
#include "problems.h"

namespace tamsel::image {

using bytes::Get16;
using bytes::Get32;
using bytes::Get8;
using bytes::Inside;
using bytes::Put16;
using bytes::Put32;
using bytes::Put8;
using bytes::PutText;
using layout::ExtHeader;
using layout::FwHeader;
using layout::NvdataDirHeader;
using layout::NvdataProdId;
using layout::SupportedDeviceRow;
using layout::SupportedDevicesData;

namespace {

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8 and 0 stays 0. Words are the unit of the
// checksum and of the NVDATA offsets.
constexpr size_t Round4(size_t n) {
  return (n + 3) & ~size_t{3};
}

struct SpoilName {
  FirmwareSpoil spoil;
  std::string_view name;
};
constexpr SpoilName kFirmwareSpoils[] = {
    {FirmwareSpoil::Signature, "signature"},
    {FirmwareSpoil::Signature0, "signature0"},
    {FirmwareSpoil::Signature1, "signature1"},
    {FirmwareSpoil::Signature2, "signature2"},
    {FirmwareSpoil::ChecksumOffByOne, "checksum"},
    {FirmwareSpoil::NoNvdata, "no-nvdata"},
    {FirmwareSpoil::NoInitialization, "no-init"},
    {FirmwareSpoil::NoBootLoader, "no-bootloader"},
    {FirmwareSpoil::NoSupportedDevices, "no-devices"},
    {FirmwareSpoil::NvdataDirSignature, "nvdata-dir-signature"},
    {FirmwareSpoil::NvdataProdIdSignature, "nvdata-prodid-signature"},
    {FirmwareSpoil::NvdataOtherDevice, "nvdata-other-device"},
    {FirmwareSpoil::NvdataOtherRevision, "nvdata-other-revision"},
    {FirmwareSpoil::ChainLoop, "chain-loop"},
    {FirmwareSpoil::ChainPastEnd, "chain-past-end"},
    {FirmwareSpoil::Truncated, "truncated"},
    {FirmwareSpoil::ChainWrap, "chain-wrap"},
    {FirmwareSpoil::ChainUnaligned, "chain-unaligned"},
    {FirmwareSpoil::ExtSizeZero, "ext-size-zero"},
    {FirmwareSpoil::ExtSizeMax, "ext-size-max"},
    {FirmwareSpoil::ImageSizeMax, "image-size-max"},
};

struct ExtTypeName {
  uint8_t type;
  std::string_view name;
};
constexpr ExtTypeName kExtTypeNames[] = {
    {kExtUnspecified, "Unspecified"},
    {kExtFirmware, "Firmware"},
    {kExtNvdata, "NVDATA"},
    {kExtBootLoader, "Boot Loader"},
    {kExtInitialization, "Initialization"},
    {kExtFlashLayout, "Flash Layout"},
    {kExtSupportedDevices, "Supported Devices"},
    {kExtPellar, "Pellar"},
};

// One extended image under construction.
struct ExtPiece {
  uint8_t type;
  std::string identify;
  Bytes body;
};

// Lays out the directory header, directly after it the product-ID record, then extra bytes up to a
// multiple of 4. All offsets stored here count from the start of the directory header, not from
// the extended image's header.
Bytes NvdataBody(const NvdataParams& nv, uint32_t fallbackVersion) {
  const size_t prodOff = sizeof(NvdataDirHeader);
  const size_t total = Round4(prodOff + sizeof(NvdataProdId) + nv.extraBytes);
  Bytes b(total, 0);
  Put32(b, offsetof(NvdataDirHeader, Signature), kNvdataDirSignature);
  // The field has 16 bits, so a larger body states 0xFFFF instead of a wrapped, misleadingly small
  // number.
  Put16(b, offsetof(NvdataDirHeader, TotalBytes),
        static_cast<uint16_t>(std::min<size_t>(total, 0xFFFF)));
  // Without a version of its own, the NVDATA takes the one stated in the firmware header.
  Put32(b, offsetof(NvdataDirHeader, NvdataVersion), nv.version.value_or(fallbackVersion));
  Put8(b, offsetof(NvdataDirHeader, CdhSize), sizeof(NvdataDirHeader));
  Put8(b, offsetof(NvdataDirHeader, CdeSize), 8);
  Put8(b, offsetof(NvdataDirHeader, PphSize), 8);
  Put8(b, offsetof(NvdataDirHeader, ProdIdSize), sizeof(NvdataProdId));
  // Stored in 4-byte words: a byte offset of 32 would be stored as 8. ReadNvdata multiplies by 4
  // to find the record again, so the directory header's size must stay a multiple of 4.
  Put16(b, offsetof(NvdataDirHeader, ProductIdOffset), static_cast<uint16_t>(prodOff / 4));
  Put16(b, offsetof(NvdataDirHeader, DirEntryOffset),
        static_cast<uint16_t>((prodOff + sizeof(NvdataProdId)) / 4));
  Put32(b, offsetof(NvdataDirHeader, VendorNvdataVersion), nv.vendorNvdataVersion);

  Put32(b, prodOff + offsetof(NvdataProdId, Signature), kNvdataProdIdSignature);
  PutText(b, prodOff + offsetof(NvdataProdId, VendorId), 8, nv.vendorText);
  PutText(b, prodOff + offsetof(NvdataProdId, ProductId), 16, nv.productText);
  PutText(b, prodOff + offsetof(NvdataProdId, ProductRevision), 4, nv.revisionText);
  Put16(b, prodOff + offsetof(NvdataProdId, PCIVendorID), nv.pciVendorId);
  Put16(b, prodOff + offsetof(NvdataProdId, PCIDeviceID), nv.pciDeviceId);
  Put16(b, prodOff + offsetof(NvdataProdId, PCISubsystemVendorID), nv.subsystemVendorId);
  Put16(b, prodOff + offsetof(NvdataProdId, PCISubsystemID), nv.subsystemId);
  Put8(b, prodOff + offsetof(NvdataProdId, PCIRevisionID), nv.revision);
  Put8(b, prodOff + offsetof(NvdataProdId, SubOEMID), nv.subOemId);
  Put8(b, prodOff + offsetof(NvdataProdId, MaxPCIRevisionID), nv.maxRevision);
  // Configuration data after the record: a recognisable, deterministic pattern.
  for (size_t i = prodOff + sizeof(NvdataProdId); i < total; ++i)
    b[i] = static_cast<uint8_t>(i * 13 + 5);
  return b;
}

// Writes a short table header with the row count, then the rows back to back.
Bytes SupportedDevicesBody(const FirmwareParams& p) {
  // The count is a single byte, so devices after the 255th are left out. An empty list gives a
  // table with 0 rows, which ReadSupportedDevices reports as a problem.
  const size_t rows = std::min<size_t>(p.devices.size(), 255);
  Bytes b(sizeof(SupportedDevicesData) + rows * sizeof(SupportedDeviceRow), 0);
  Put8(b, offsetof(SupportedDevicesData, ImageRevision), p.supportedDevicesRevision);
  Put8(b, offsetof(SupportedDevicesData, NumberOfDevices), static_cast<uint8_t>(rows));
  for (size_t i = 0; i < rows; ++i) {
    const SupportedDevice& d = p.devices[i];
    const size_t r = sizeof(SupportedDevicesData) + i * sizeof(SupportedDeviceRow);
    Put16(b, r + offsetof(SupportedDeviceRow, DeviceID), d.deviceId);
    Put16(b, r + offsetof(SupportedDeviceRow, VendorID), d.vendorId);
    Put16(b, r + offsetof(SupportedDeviceRow, DeviceIDMask), d.deviceIdMask);
    Put8(b, r + offsetof(SupportedDeviceRow, LowPCIRev), d.lowRev);
    Put8(b, r + offsetof(SupportedDeviceRow, HighPCIRev), d.highRev);
  }
  return b;
}

// Deterministic contents, so equal parameters give equal files. The size is rounded up: Filler(5,
// 0x11) returns 8 bytes, 11 18 1F 26 2D 34 3B 42 in hexadecimal. Different seeds make the bodies
// distinguishable.
Bytes Filler(size_t size, uint8_t seed) {
  Bytes b(Round4(size), 0);
  for (size_t i = 0; i < b.size(); ++i)
    b[i] = static_cast<uint8_t>(i * 7 + seed);
  return b;
}

// Sets an extended image's Checksum so that its own words sum to 0 (the part inside the file).
void FixExtChecksum(Bytes& image, size_t off) {
  if (!Inside(image.size(), off, sizeof(ExtHeader))) return;
  // The extent comes from the image's own ImageSize, so that field must be written before this
  // call. It is cut to the bytes present.
  const size_t size = Get32(image, off + offsetof(ExtHeader, ImageSize));
  const size_t len = std::min(size, image.size() - off);
  // The old checksum must not enter the sum. Subtracting from 0 in unsigned arithmetic gives the
  // value that wraps the total to 0: a sum of 0xFFFFFFF0 stores 0x00000010.
  Put32(image, off + offsetof(ExtHeader, Checksum), 0);
  const uint32_t sum = FirmwareWordSum(std::span<const uint8_t>(image).subspan(off, len));
  Put32(image, off + offsetof(ExtHeader, Checksum), 0u - sum);
}

// The finished image plus the file offsets of its extended images in chain order, which let
// BuildFirmware damage chosen fields without walking the chain again.
struct Built {
  Bytes image;
  std::vector<size_t> extOffsets;
  std::vector<size_t> nvdataOffsets;
};

// Assembles the file front to back: header, firmware body, then the extended images linked by
// offsets. Sizes and links are filled in as they become known and the checksums come last, because
// they cover those fields.
Built Build(const FirmwareParams& p) {
  Built out;
  Bytes& img = out.image;
  img.assign(sizeof(FwHeader), 0);
  Put32(img, offsetof(FwHeader, Signature), kFwSignature);
  Put32(img, offsetof(FwHeader, Signature0), kFwSignature0);
  Put32(img, offsetof(FwHeader, Signature1), kFwSignature1);
  Put32(img, offsetof(FwHeader, Signature2), kFwSignature2);
  Put32(img, offsetof(FwHeader, TESKVersion), p.teskVersion);
  Put32(img, offsetof(FwHeader, FWVersion), p.fwVersion);
  Put32(img, offsetof(FwHeader, NVDATAVersion), p.nvdataVersion);
  Put32(img, offsetof(FwHeader, PackageVersion), p.packageVersion);
  Put16(img, offsetof(FwHeader, VendorID), p.vendorId);
  Put16(img, offsetof(FwHeader, ProductID), p.productId);
  Put16(img, offsetof(FwHeader, ProtocolFlags), p.protocolFlags);
  Put32(img, offsetof(FwHeader, IOCCapabilities), p.iocCapabilities);
  Put32(img, offsetof(FwHeader, FirmwareVersionNameWhat), layout::kWhatMarker);
  PutText(img, offsetof(FwHeader, FirmwareVersionName), 32, p.fwName);
  Put32(img, offsetof(FwHeader, VendorNameWhat), layout::kWhatMarker);
  PutText(img, offsetof(FwHeader, VendorName), 32, p.vendorName);
  Put32(img, offsetof(FwHeader, PackageNameWhat), layout::kWhatMarker);
  PutText(img, offsetof(FwHeader, PackageName), 32, p.packageName);

  // The filler's length is a multiple of 4, so the first extended image starts on a word boundary.
  const Bytes body = Filler(p.firmwareBodySize, 0x11);
  img.insert(img.end(), body.begin(), body.end());

  // The order of these additions is the order of the chain: NVDATA images, initialization, boot
  // loader, supported devices, extras.
  std::vector<ExtPiece> pieces;
  for (const NvdataParams& nv : p.nvdata)
    pieces.push_back({kExtNvdata, "NVDATA", NvdataBody(nv, p.nvdataVersion)});
  if (p.initialization)
    pieces.push_back({kExtInitialization, "Initialization", Filler(p.initializationSize, 0x55)});
  if (p.bootLoader)
    pieces.push_back({kExtBootLoader, "Boot Loader", Filler(p.bootLoaderSize, 0x99)});
  if (p.supportedDevices)
    pieces.push_back({kExtSupportedDevices, "Supported Devices", SupportedDevicesBody(p)});
  for (const ExtraExtImage& e : p.extra)
    pieces.push_back({e.type, e.identify, Filler(e.bodySize, e.type)});

  // File position of the link that must point to the next extended image: first the one in the
  // firmware header, later the one in the previous extended header. It is kept as an offset
  // because resizing img may move its bytes. The last link is never filled and stays 0, which ends
  // the chain.
  size_t prevNextField = offsetof(FwHeader, NextImageHeaderOffset);
  for (ExtPiece& piece : pieces) {
    const size_t off = img.size();
    // Padding keeps the following header on a word boundary; the supported-devices table, for one,
    // is not rounded by its builder.
    piece.body.resize(Round4(piece.body.size()), 0);
    Put32(img, prevNextField, static_cast<uint32_t>(off));
    img.resize(off + sizeof(ExtHeader) + piece.body.size(), 0);
    Put8(img, off + offsetof(ExtHeader, ImageType), piece.type);
    // The stated size includes the extended header itself.
    Put32(img, off + offsetof(ExtHeader, ImageSize),
          static_cast<uint32_t>(sizeof(ExtHeader) + piece.body.size()));
    PutText(img, off + offsetof(ExtHeader, IdentifyString), 32, piece.identify);
    std::copy(piece.body.begin(), piece.body.end(),
              img.begin() + static_cast<std::ptrdiff_t>(off + sizeof(ExtHeader)));
    prevNextField = off + offsetof(ExtHeader, NextImageHeaderOffset);
    out.extOffsets.push_back(off);
    // Decided by type, so an extra image given the NVDATA type is recorded here too.
    if (piece.type == kExtNvdata) out.nvdataOffsets.push_back(off);
  }
  Put32(img, offsetof(FwHeader, ImageSize), static_cast<uint32_t>(img.size()));
  // Only possible after the loop: each header's link is written while its successor is being
  // added, and a checksum computed before that would no longer hold.
  for (size_t off : out.extOffsets)
    FixExtChecksum(img, off);
  // Comes after the extended checksums because the whole-file sum includes them.
  FixFirmwareChecksum(img);
  return out;
}

bool Has(std::span<const FirmwareSpoil> spoils, FirmwareSpoil s) {
  return std::find(spoils.begin(), spoils.end(), s) != spoils.end();
}

}  // namespace

// The table is consulted first; unlisted types from 0x80 up are product specific and the remaining
// ones unknown.
std::string_view ExtImageTypeName(uint8_t type) {
  for (const ExtTypeName& e : kExtTypeNames)
    if (e.type == type) return e.name;
  return type >= 0x80 ? "Product Specific" : "Unknown";
}

std::optional<FirmwareSpoil> FirmwareSpoilFromName(std::string_view name) {
  for (const SpoilName& s : kFirmwareSpoils)
    if (s.name == name) return s.spoil;
  return std::nullopt;
}

std::vector<std::string_view> FirmwareSpoilNames() {
  std::vector<std::string_view> names;
  for (const SpoilName& s : kFirmwareSpoils)
    names.push_back(s.name);
  return names;
}

// Starts from the ordinary default parameters and replaces just the product ID and the firmware
// name.
FirmwareParams DefaultIrFirmware() {
  FirmwareParams p;
  p.productId = kDefaultIrProductId;
  p.fwName = "Tamsel IR firmware";
  return p;
}

uint32_t FirmwareWordSum(std::span<const uint8_t> image) {
  uint32_t sum = 0;
  const size_t whole = image.size() / 4;
  // Whole words loaded at once (the compiler turns the loop into wide loads).
  for (size_t i = 0; i < whole; ++i) {
    uint32_t word;
    std::memcpy(&word, image.data() + i * 4, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    sum += word;
  }
  if (image.size() % 4 != 0) {
    uint32_t last = 0;
    for (size_t i = whole * 4, shift = 0; i < image.size(); ++i, shift += 8)
      last |= static_cast<uint32_t>(image[i]) << shift;
    sum += last;
  }
  return sum;
}

void FixFirmwareChecksum(Bytes& image) {
  // Too short to hold a complete header, so the bytes are left as they are.
  if (image.size() < sizeof(FwHeader)) return;
  // The field is zeroed first because it is part of the words being summed.
  Put32(image, offsetof(FwHeader, Checksum), 0);
  Put32(image, offsetof(FwHeader, Checksum), 0u - FirmwareWordSum(image));
}

Bytes BuildFirmware(const FirmwareParams& params) {
  return Build(params).image;
}

Bytes BuildFirmware(const FirmwareParams& params, std::span<const FirmwareSpoil> spoils) {
  FirmwareParams p = params;
  if (Has(spoils, FirmwareSpoil::NoNvdata)) p.nvdata.clear();
  if (Has(spoils, FirmwareSpoil::NoInitialization)) p.initialization = false;
  if (Has(spoils, FirmwareSpoil::NoBootLoader)) p.bootLoader = false;
  if (Has(spoils, FirmwareSpoil::NoSupportedDevices)) p.supportedDevices = false;
  if (!p.nvdata.empty()) {
    NvdataParams& nv = p.nvdata.front();
    if (Has(spoils, FirmwareSpoil::NvdataOtherDevice)) {
      // A device of another family; the record must name a vendor for the device to count.
      nv.pciDeviceId = nv.pciDeviceId == 0x0070 ? 0x0072 : 0x0070;
      if (nv.pciVendorId == 0xFFFF) nv.pciVendorId = 0x1000;
    }
    if (Has(spoils, FirmwareSpoil::NvdataOtherRevision)) {
      nv.revision = 0xFE;  // an exact revision no controller has
      nv.maxRevision = 0;
    }
  }
  Built b = Build(p);
  Bytes& img = b.image;

  const struct {
    FirmwareSpoil spoil;
    size_t field;
  } signatureSpoils[] = {
      {FirmwareSpoil::Signature, offsetof(FwHeader, Signature)},
      {FirmwareSpoil::Signature0, offsetof(FwHeader, Signature0)},
      {FirmwareSpoil::Signature1, offsetof(FwHeader, Signature1)},
      {FirmwareSpoil::Signature2, offsetof(FwHeader, Signature2)},
  };
  for (const auto& s : signatureSpoils)
    if (Has(spoils, s.spoil)) Put32(img, s.field, Get32(img, s.field) ^ 0x00000101u);

  if (!b.nvdataOffsets.empty()) {
    const size_t dir = b.nvdataOffsets.front() + sizeof(ExtHeader);
    if (Has(spoils, FirmwareSpoil::NvdataDirSignature))
      Put32(img, dir + offsetof(NvdataDirHeader, Signature), kNvdataDirSignature ^ 0x00000101u);
    if (Has(spoils, FirmwareSpoil::NvdataProdIdSignature)) {
      const size_t rec = dir + 4u * Get16(img, dir + offsetof(NvdataDirHeader, ProductIdOffset));
      Put32(img, rec + offsetof(NvdataProdId, Signature), kNvdataProdIdSignature ^ 0x00000101u);
    }
  }
  if (!b.extOffsets.empty()) {
    const size_t last = b.extOffsets.back() + offsetof(ExtHeader, NextImageHeaderOffset);
    if (Has(spoils, FirmwareSpoil::ChainLoop))
      Put32(img, last, static_cast<uint32_t>(b.extOffsets.front()));
    if (Has(spoils, FirmwareSpoil::ChainPastEnd))
      Put32(img, last, static_cast<uint32_t>(img.size() + 0x1000));
    if (Has(spoils, FirmwareSpoil::ChainWrap)) Put32(img, last, 0xFFFFFFF0u);
    if (Has(spoils, FirmwareSpoil::ChainUnaligned))
      Put32(img, last, static_cast<uint32_t>(b.extOffsets.front() + 2));
    const size_t lastSize = b.extOffsets.back() + offsetof(ExtHeader, ImageSize);
    if (Has(spoils, FirmwareSpoil::ExtSizeZero)) Put32(img, lastSize, 0);
    if (Has(spoils, FirmwareSpoil::ExtSizeMax)) Put32(img, lastSize, 0xFFFFFFFFu);
  }
  if (Has(spoils, FirmwareSpoil::ImageSizeMax))
    Put32(img, offsetof(FwHeader, ImageSize), 0xFFFFFFFFu);
  for (size_t off : b.extOffsets)
    FixExtChecksum(img, off);
  FixFirmwareChecksum(img);

  if (Has(spoils, FirmwareSpoil::ChecksumOffByOne))
    Put32(img, offsetof(FwHeader, Checksum), Get32(img, offsetof(FwHeader, Checksum)) + 1);
  if (Has(spoils, FirmwareSpoil::Truncated)) {
    const size_t cut =
        b.extOffsets.empty() ? img.size() / 2 : b.extOffsets.back() + sizeof(ExtHeader) / 2;
    img.resize(cut);
  }
  return img;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The header's fields and signatures; false when the file is shorter than the header.
bool ReadFirmwareHeader(std::span<const uint8_t> b, FirmwareInfo& fi) {
  if (b.size() < sizeof(FwHeader)) {
    AddProblem(fi.problems, "file of %zu bytes is shorter than the 256-byte image header",
               b.size());
  } else {
    // A short file still has its fields read below, but this flag stays unset and the return value
    // tells ParseFirmware to stop there.
    fi.headerComplete = true;
  }
  fi.signatures = {
      Get32(b, offsetof(FwHeader, Signature)), Get32(b, offsetof(FwHeader, Signature0)),
      Get32(b, offsetof(FwHeader, Signature1)), Get32(b, offsetof(FwHeader, Signature2))};
  const uint32_t expected[4] = {kFwSignature, kFwSignature0, kFwSignature1, kFwSignature2};
  fi.signaturesOk = fi.headerComplete;
  // The number in the message is the array index: 0 is Signature, 1 is Signature0, 2 is Signature1
  // and 3 is Signature2.
  for (int i = 0; i < 4; ++i) {
    if (fi.signatures[i] != expected[i]) {
      fi.signaturesOk = false;
      // For a short file the length problem already explains the mismatch, so the signatures are
      // not reported as well.
      if (fi.headerComplete)
        AddProblem(fi.problems, "header signature %d is 0x%08X, expected 0x%08X", i,
                   fi.signatures[i], expected[i]);
    }
  }
  fi.teskVersion = Get32(b, offsetof(FwHeader, TESKVersion));
  fi.fwVersion = Get32(b, offsetof(FwHeader, FWVersion));
  fi.nvdataVersion = Get32(b, offsetof(FwHeader, NVDATAVersion));
  fi.packageVersion = Get32(b, offsetof(FwHeader, PackageVersion));
  fi.vendorId = Get16(b, offsetof(FwHeader, VendorID));
  fi.productId = Get16(b, offsetof(FwHeader, ProductID));
  fi.protocolFlags = Get16(b, offsetof(FwHeader, ProtocolFlags));
  fi.iocCapabilities = Get32(b, offsetof(FwHeader, IOCCapabilities));
  fi.imageSize = Get32(b, offsetof(FwHeader, ImageSize));
  fi.firstExt = Get32(b, offsetof(FwHeader, NextImageHeaderOffset));
  fi.checksumField = Get32(b, offsetof(FwHeader, Checksum));
  fi.fwName = bytes::GetText(b, offsetof(FwHeader, FirmwareVersionName), 32);
  fi.vendorName = bytes::GetText(b, offsetof(FwHeader, VendorName), 32);
  fi.packageName = bytes::GetText(b, offsetof(FwHeader, PackageName), 32);
  return fi.headerComplete;
}

// The checks of the file as a whole: checksum, size in words, and the size the header states.
void CheckFirmwareFile(std::span<const uint8_t> b, FirmwareInfo& fi) {
  // Relies on wordSum having been computed by the caller. The three checks are independent, so one
  // file can collect all three problems.
  if (fi.wordSum != 0)
    AddProblem(fi.problems, "checksum failed: the image words sum to 0x%08X", fi.wordSum);
  if (b.size() % 4 != 0) AddProblem(fi.problems, "file size is not a multiple of 4 bytes");
  if (fi.imageSize != b.size())
    AddProblem(fi.problems, "header ImageSize %u differs from the file size %zu", fi.imageSize,
               b.size());
}

// The extended image chain: it ends at 0 or at an offset whose header is not inside the file
// (the headers before it are the chain; the utility reads such a chain the same way). An offset
// where a header would wrap past 4 GiB, one that is not a multiple of 4 and one already visited
// are faults, and the walk stops there.
void WalkExtendedImages(std::span<const uint8_t> b, FirmwareInfo& fi) {
  std::set<uint32_t> seen;
  uint32_t off = fi.firstExt;
  if (off == 0) AddProblem(fi.problems, "no extended images (NextImageHeaderOffset is 0)");
  while (off != 0) {
    if (off > 0xFFFFFFFFu - sizeof(ExtHeader)) {
      AddProblem(fi.problems, "extended image header at 0x%08X wraps past 4 GiB", off);
      break;
    }
    if (!Inside(b.size(), off, sizeof(ExtHeader))) {
      fi.chainEndPastFile = off;
      break;
    }
    if (off % 4 != 0) {
      AddProblem(fi.problems, "extended image header at 0x%08X is not on a 4-byte boundary", off);
      break;
    }
    if (!seen.insert(off).second) {
      AddProblem(fi.problems, "extended image chain loops back to 0x%08X", off);
      break;
    }
    ExtImageInfo e;
    e.offset = off;
    e.type = Get8(b, off + offsetof(ExtHeader, ImageType));
    e.size = Get32(b, off + offsetof(ExtHeader, ImageSize));
    e.next = Get32(b, off + offsetof(ExtHeader, NextImageHeaderOffset));
    e.identify = bytes::GetText(b, off + offsetof(ExtHeader, IdentifyString), 32);
    if (!Inside(b.size(), off, e.size)) {
      AddProblem(fi.problems, "extended image at 0x%08X (size %u) runs past the end of the file",
                 off, e.size);
    } else if (e.size < sizeof(ExtHeader)) {
      AddProblem(fi.problems, "extended image at 0x%08X has size %u, less than its header", off,
                 e.size);
    }
    fi.chain.push_back(e);
    off = e.next;
  }
}

// The extent of an extended image: its stated size, cut to the file.
size_t ExtEnd(std::span<const uint8_t> b, const ExtImageInfo& e) {
  // Needs e.offset inside the file, otherwise the subtraction would wrap; the walk guarantees it.
  // For offset 0x100 and size 0x1000 in a file of 0x900 bytes the end is 0x900. A size smaller
  // than the header is raised to the header's end.
  return std::max(e.offset + sizeof(ExtHeader),
                  e.offset + std::min<size_t>(e.size, b.size() - e.offset));
}

// The rows of the supported-devices table in extended image e.
void ReadSupportedDevices(std::span<const uint8_t> b, const ExtImageInfo& e, FirmwareInfo& fi) {
  // Set before the table is checked, so a first table that turns out unreadable still counts and a
  // later one is not tried in its place.
  fi.supportedDevicesFound = true;
  const size_t body = e.offset + sizeof(ExtHeader);
  if (!Inside(b.size(), body, sizeof(SupportedDevicesData))) {
    AddProblem(fi.problems, "supported-devices table lies outside the file");
    return;
  }
  fi.supportedDevicesRevision = Get8(b, body + offsetof(SupportedDevicesData, ImageRevision));
  const unsigned n = Get8(b, body + offsetof(SupportedDevicesData, NumberOfDevices));
  for (unsigned i = 0; i < n; ++i) {
    const size_t r = body + sizeof(SupportedDevicesData) + i * sizeof(SupportedDeviceRow);
    // Rows beyond the file end the reading, and those before them are kept.
    if (!Inside(b.size(), r, sizeof(SupportedDeviceRow))) {
      AddProblem(fi.problems, "supported-devices table has %u rows, only %u lie inside the file", n,
                 i);
      break;
    }
    // Such a row is inside the file but outside its image's extent. It is reported and still added
    // to the list.
    if (r + sizeof(SupportedDeviceRow) > ExtEnd(b, e))
      AddProblem(fi.problems, "supported-devices row %u lies past the end of its extended image",
                 i);
    SupportedDevice d;
    d.deviceId = Get16(b, r + offsetof(SupportedDeviceRow, DeviceID));
    d.vendorId = Get16(b, r + offsetof(SupportedDeviceRow, VendorID));
    d.deviceIdMask = Get16(b, r + offsetof(SupportedDeviceRow, DeviceIDMask));
    d.lowRev = Get8(b, r + offsetof(SupportedDeviceRow, LowPCIRev));
    d.highRev = Get8(b, r + offsetof(SupportedDeviceRow, HighPCIRev));
    fi.devices.push_back(d);
  }
  if (n == 0) AddProblem(fi.problems, "supported-devices table has no rows");
}

// The fields of the product-ID record at rec.
void ReadProductIdRecord(std::span<const uint8_t> b, size_t rec, NvdataInfo& nv) {
  nv.vendorText = bytes::GetText(b, rec + offsetof(NvdataProdId, VendorId), 8);
  nv.productText = bytes::GetText(b, rec + offsetof(NvdataProdId, ProductId), 16);
  nv.revisionText = bytes::GetText(b, rec + offsetof(NvdataProdId, ProductRevision), 4);
  nv.pciVendorId = Get16(b, rec + offsetof(NvdataProdId, PCIVendorID));
  nv.pciDeviceId = Get16(b, rec + offsetof(NvdataProdId, PCIDeviceID));
  nv.subsystemVendorId = Get16(b, rec + offsetof(NvdataProdId, PCISubsystemVendorID));
  nv.subsystemId = Get16(b, rec + offsetof(NvdataProdId, PCISubsystemID));
  nv.revision = Get8(b, rec + offsetof(NvdataProdId, PCIRevisionID));
  nv.subOemId = Get8(b, rec + offsetof(NvdataProdId, SubOEMID));
  nv.maxRevision = Get8(b, rec + offsetof(NvdataProdId, MaxPCIRevisionID));
}

// The directory header and the product-ID record of the NVDATA in extended image e, as far as
// they lie inside the file.
NvdataInfo ReadNvdata(std::span<const uint8_t> b, const ExtImageInfo& e, FirmwareInfo& fi) {
  // Returned as far as it was filled: each early return keeps the fields read up to that point,
  // and the caller adds the entry either way.
  NvdataInfo nv;
  nv.offset = e.offset;
  const size_t dir = e.offset + sizeof(ExtHeader);
  // The new entry is appended after this function returns, so the current count is this image's
  // own index.
  const size_t index = fi.nvdata.size();
  if (!Inside(b.size(), dir, sizeof(NvdataDirHeader))) {
    AddProblem(fi.problems, "NVDATA image %zu: directory header lies outside the file", index);
    return nv;
  }
  nv.dirSignatureOk = Get32(b, dir + offsetof(NvdataDirHeader, Signature)) == kNvdataDirSignature;
  nv.version = Get32(b, dir + offsetof(NvdataDirHeader, NvdataVersion));
  nv.productIdOffsetWords = Get16(b, dir + offsetof(NvdataDirHeader, ProductIdOffset));
  if (!nv.dirSignatureOk)
    AddProblem(fi.problems, "NVDATA image %zu: directory signature is 0x%08X, expected 0x%08X",
               index, Get32(b, dir), kNvdataDirSignature);
  // The offset counts words from the directory header: 8 means 32 bytes further on. It is used
  // even after a wrong directory signature, so the file check below has to hold for any 16-bit
  // value, up to 262140 bytes.
  const size_t rec = dir + 4u * nv.productIdOffsetWords;
  if (!Inside(b.size(), rec, sizeof(NvdataProdId))) {
    AddProblem(fi.problems, "NVDATA image %zu: product-ID record lies outside the file", index);
    return nv;
  }
  // Stricter than the check above: the record may lie in the file yet reach past its own extended
  // image. It is then reported but read all the same.
  nv.recordInside = rec + sizeof(NvdataProdId) <= ExtEnd(b, e);
  if (!nv.recordInside)
    AddProblem(fi.problems, "NVDATA image %zu: product-ID record lies past the end of its image",
               index);
  nv.prodIdSignatureOk =
      Get32(b, rec + offsetof(NvdataProdId, Signature)) == kNvdataProdIdSignature;
  if (!nv.prodIdSignatureOk)
    AddProblem(fi.problems, "NVDATA image %zu: product-ID signature is 0x%08X, expected 0x%08X",
               index, Get32(b, rec), kNvdataProdIdSignature);
  ReadProductIdRecord(b, rec, nv);
  return nv;
}

// A problem for each kind of extended image a firmware image must carry and this one lacks.
void CheckRequiredImages(FirmwareInfo& fi) {
  const struct {
    uint8_t type;
    const char* problem;
  } required[] = {
      {kExtNvdata, "no NVDATA extended image"},
      {kExtInitialization, "no initialization extended image"},
      {kExtBootLoader, "no boot loader extended image"},
      {kExtSupportedDevices, "no supported-devices extended image"},
  };
  for (const auto& r : required) {
    const bool present = std::any_of(fi.chain.begin(), fi.chain.end(),
                                     [&r](const ExtImageInfo& e) { return e.type == r.type; });
    if (!present) fi.problems.emplace_back(r.problem);
  }
}

}  // namespace

// Reads the file in dependent steps: the sum, the header, the whole-file checks, the chain, then
// the contents of known image types. Faults are gathered in fi.problems; only an incomplete header
// ends the parse early.
FirmwareInfo ParseFirmware(std::span<const uint8_t> b) {
  FirmwareInfo fi;
  fi.wordSum = FirmwareWordSum(b);
  if (!ReadFirmwareHeader(b, fi)) return fi;
  CheckFirmwareFile(b, fi);
  WalkExtendedImages(b, fi);
  // The first supported-devices table counts; every NVDATA image is read.
  for (const ExtImageInfo& e : fi.chain) {
    // Later supported-devices tables fall through both conditions and are ignored. The readers
    // called here add to other lists but leave fi.chain unchanged, which this loop over it
    // requires.
    if (e.type == kExtSupportedDevices && !fi.supportedDevicesFound)
      ReadSupportedDevices(b, e, fi);
    else if (e.type == kExtNvdata)
      fi.nvdata.push_back(ReadNvdata(b, e, fi));
  }
  CheckRequiredImages(fi);
  return fi;
}

}  // namespace tamsel::image
