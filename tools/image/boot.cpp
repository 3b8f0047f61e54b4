// Boot images: chains of PCI expansion ROM images (x86 BIOS, FCODE, EFI core images, then
// application images), 512-byte aligned, each image's bytes summing to 0 modulo 256.
#include <algorithm>
#include <cstdio>
#include <iterator>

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
using layout::AppImageHeader;
using layout::kRomUnit;
using layout::PciDataStruct;
using layout::PciRomHeader;

namespace {

constexpr uint16_t kRomSignature = 0xAA55;
constexpr uint32_t kPciSignature = 0x52494350;  // "PCIR"
constexpr uint8_t kLastImage = 0x80;
// Offset of the PCI data structure inside the core images built here. CoreImage also stores it in
// the ROM header, and the readers follow that stored value instead of assuming 0x20.
constexpr size_t kCorePciOffset = 0x20;
// Lies beyond the PCI data structure and the version bytes that may follow it, so the FCODE text
// overwrites neither.
constexpr size_t kFcodeTextOffset = 0x60;

// Device IDs a boot image file may be built for.
constexpr uint16_t kBootDeviceIds[] = {0x0064, 0x0065, 0x006E, 0x0070, 0x0072, 0x0074,
                                       0x0076, 0x0077, 0x0080, 0x0081, 0x0082, 0x0083,
                                       0x0084, 0x0085, 0x0086, 0x0087};

struct SpoilName {
  BootSpoil spoil;
  std::string_view name;
};
// BootSpoilFromName and BootSpoilNames both work from this table, so a new spoil needs a row here
// to be selectable by name. Row order is the order in which the names are listed.
constexpr SpoilName kBootSpoils[] = {
    {BootSpoil::RomSignature, "rom-signature"}, {BootSpoil::PciSignature, "pci-signature"},
    {BootSpoil::ChecksumOffByOne, "checksum"},  {BootSpoil::NoLastIndicator, "no-last"},
    {BootSpoil::LengthZero, "length-zero"},     {BootSpoil::LengthPastEnd, "length-past-end"},
};

struct CodeTypeRow {
  uint8_t type;
  std::string_view name;
};
constexpr CodeTypeRow kCodeTypeNames[] = {
    {0x00, "x86"},
    {0x01, "FCODE"},
    {0x02, "PA-RISC"},
    {0x03, "EFI"},
};

// Rounds up to whole 512-byte units with a minimum of one unit: 0 gives 512, 512 stays 512 and 513
// gives 1024. The minimum matters because a length of 0 would stop a walk of the chain.
size_t RoundUnit(size_t n) {
  return std::max(kRomUnit, (n + kRomUnit - 1) / kRomUnit * kRomUnit);
}

// Stores the byte that makes the image's 8-bit sum 0 in its last byte.
void FixImageChecksum(std::span<uint8_t> image) {
  if (image.empty()) return;
  // The old last byte must not count in the sum, so it is cleared first. If the remaining bytes
  // sum to 0x34, 0xCC is stored; if they sum to 0, 0x100 is cut to 0. Whatever the last byte held
  // is lost, which is why the builders reserve one byte for it.
  image.back() = 0;
  image.back() = static_cast<uint8_t>(0x100 - ByteSum(image));
}

std::string FcodeText(const BootCoreImage& c) {
  if (!c.fcodeText.empty()) return c.fcodeText;
  char text[80];
  std::snprintf(text, sizeof text, " Tamsel SAS FCode Driver Version %X.%02u.%02u.%02u",
                (c.version >> 24) & 0x0F, (c.version >> 16) & 0xFF, (c.version >> 8) & 0xFF,
                c.version & 0xFF);
  return text;
}

// Builds one core image from zeroed bytes: ROM header, PCI data structure, then the version in the
// form its code type uses. The last flag says whether this image ends the core part of the chain.
Bytes CoreImage(const BootCoreImage& c, bool last) {
  // Room for the PCI structure, the two x86 version bytes after it (at most 28 + 2 of the 32
  // bytes) and the final checksum byte.
  size_t need = kCorePciOffset + 32 + 1;
  std::string fcode;
  if (c.type == CodeType::FCode) {
    fcode = FcodeText(c);
    // Counts the marker, the text, its newline with one zero byte after it, and the checksum byte.
    // Without the last one, FixImageChecksum could overwrite the end of the text.
    need = kFcodeTextOffset + 4 + fcode.size() + 2 + 1;
  }
  // The requested size is only a lower limit: it grows to what the content needs and then to a
  // whole unit.
  Bytes img(RoundUnit(std::max<size_t>(c.size, need)), 0);
  const size_t pci = kCorePciOffset;
  Put16(img, offsetof(PciRomHeader, Signature), kRomSignature);
  Put16(img, offsetof(PciRomHeader, PciStructOffset), static_cast<uint16_t>(pci));
  Put32(img, pci + offsetof(PciDataStruct, Signature), kPciSignature);
  Put16(img, pci + offsetof(PciDataStruct, VendorId), c.vendorId);
  Put16(img, pci + offsetof(PciDataStruct, DeviceId), c.deviceId);
  // Revision 3 and later state a 28-byte structure, earlier ones 24. The x86 version bytes are
  // placed directly after it, so this choice and the one in the X86 case must agree.
  Put16(img, pci + offsetof(PciDataStruct, Length), c.pciRevision >= 3 ? 28 : 24);
  Put8(img, pci + offsetof(PciDataStruct, Revision), c.pciRevision);
  Put8(img, pci + offsetof(PciDataStruct, ClassCode) + 1, 0x07);  // SAS controller
  Put8(img, pci + offsetof(PciDataStruct, ClassCode) + 2, 0x01);  // mass storage
  // Counted in 512-byte units, not bytes: a 2048-byte image stores 4.
  Put16(img, pci + offsetof(PciDataStruct, ImageLength),
        static_cast<uint16_t>(img.size() / kRomUnit));
  Put8(img, pci + offsetof(PciDataStruct, CodeType), static_cast<uint8_t>(c.type));
  // The readers take this bit on a core image as the switch to application images, so it has to be
  // on the final core image alone.
  Put8(img, pci + offsetof(PciDataStruct, Indicator), last ? kLastImage : 0);
  const uint32_t v = c.version;
  switch (c.type) {
    case CodeType::X86: {
      // The upper half of the version goes into CodeRevision and the lower half follows the
      // structure, high byte first. 0x07150300 is stored as 0x0715, then 0x03 and 0x00.
      // ReadBootVersion joins them again.
      Put16(img, pci + offsetof(PciDataStruct, CodeRevision), static_cast<uint16_t>(v >> 16));
      const size_t at = pci + (c.pciRevision <= 2 ? 24 : 28);
      Put8(img, at, static_cast<uint8_t>(v >> 8));
      Put8(img, at + 1, static_cast<uint8_t>(v));
      break;
    }
    case CodeType::Efi:
      // Packs the four version bytes into 3, 5, 4 and 4 bits: 0x07150300 becomes 0xF530. Higher
      // bits of a component are dropped, so a major number above 7 or a unit number above 15 does
      // not survive the round trip.
      Put16(img, pci + offsetof(PciDataStruct, CodeRevision),
            static_cast<uint16_t>((((v >> 24) & 0x07) << 13) | (((v >> 16) & 0x1F) << 8) |
                                  (((v >> 8) & 0x0F) << 4) | (v & 0x0F)));
      break;
    case CodeType::FCode:
      // An FCODE image carries its version only as text; CodeRevision stays 0. The newline ends
      // the text for FcodeVersion.
      Put32(img, kFcodeTextOffset, layout::kWhatMarker);
      std::copy(fcode.begin(), fcode.end(), img.begin() + kFcodeTextOffset + 4);
      img[kFcodeTextOffset + 4 + fcode.size()] = '\n';
      break;
    case CodeType::PaRisc:
      Put16(img, pci + offsetof(PciDataStruct, CodeRevision), static_cast<uint16_t>(v >> 16));
      break;
  }
  // Must remain the last write, since a byte changed afterwards would make the sum nonzero.
  FixImageChecksum(img);
  return img;
}

// Only the high four bits of the class decide. Classes other than FCODE and EFI map to the x86
// code type.
uint8_t CoreCodeTypeOfClass(uint8_t appClass) {
  switch (appClass & 0xF0) {
    case kAppClassFCode:
      return 0x01;
    case kAppClassEfi:
      return 0x03;
    default:
      return 0x00;
  }
}

// Builds one application image. Its PCI data structure lies inside the application header, so the
// same ROM header reading works for both kinds of image; the remaining body is a repeatable
// pattern derived from the application type.
Bytes AppImage(const BootAppImage& a) {
  Bytes img(RoundUnit(std::max<size_t>(a.size, sizeof(AppImageHeader) + 1)), 0);
  const size_t pci = offsetof(AppImageHeader, PciRomDataStructure);
  Put16(img, offsetof(PciRomHeader, Signature), kRomSignature);
  Put16(img, offsetof(PciRomHeader, PciStructOffset), static_cast<uint16_t>(pci));
  Put32(img, pci + offsetof(PciDataStruct, Signature), kPciSignature);
  Put16(img, pci + offsetof(PciDataStruct, VendorId), 0x1000);
  Put16(img, pci + offsetof(PciDataStruct, DeviceId), 0x0072);
  Put16(img, pci + offsetof(PciDataStruct, Length), 24);
  Put8(img, pci + offsetof(PciDataStruct, Revision), 3);
  Put16(img, pci + offsetof(PciDataStruct, ImageLength),
        static_cast<uint16_t>(img.size() / kRomUnit));
  Put8(img, pci + offsetof(PciDataStruct, CodeType), CoreCodeTypeOfClass(a.appClass));
  // Set on every application image. Readers already among the applications ignore the bit, so it
  // does not end the chain early.
  Put8(img, pci + offsetof(PciDataStruct, Indicator), kLastImage);
  Put8(img, offsetof(AppImageHeader, HeaderLength), sizeof(AppImageHeader));
  Put8(img, offsetof(AppImageHeader, HeaderRevision), 1);
  // Type in the low 16 bits, 0x01 in the third byte, the class's high four bits at the top: type
  // 0x0012 with class 0x10 gives 0x10010012. ReadImageLength takes type and class apart again.
  Put32(img, offsetof(AppImageHeader, FileCode),
        static_cast<uint32_t>(a.appType) | (0x01u << 16) |
            (static_cast<uint32_t>(a.appClass & 0xF0) << 24));
  Put16(img, offsetof(AppImageHeader, VendorId), 0x1000);
  Put16(img, offsetof(AppImageHeader, ProductId), 0x0072);
  Put32(img, offsetof(AppImageHeader, AppVersion), a.version);
  // Given in bytes, unlike the PCI length in units. The readers step over an application image by
  // this field.
  Put32(img, offsetof(AppImageHeader, ImageSize), static_cast<uint32_t>(img.size()));
  Put32(img, offsetof(AppImageHeader, VersionNameWhat), layout::kWhatMarker);
  char name[32];
  std::snprintf(name, sizeof name, "App %04X %s", a.appType, FormatFwVersion(a.version).c_str());
  PutText(img, offsetof(AppImageHeader, VersionName), 32, name);
  Put32(img, offsetof(AppImageHeader, VendorNameWhat), layout::kWhatMarker);
  PutText(img, offsetof(AppImageHeader, VendorName), 32, "Zandri");
  // Starts after the header and leaves the last byte to the checksum.
  for (size_t i = sizeof(AppImageHeader); i + 1 < img.size(); ++i)
    img[i] = static_cast<uint8_t>(i * 3 + a.appType);
  FixImageChecksum(img);
  return img;
}

// Where an image landed in the output. The position in the list equals the image's index in the
// chain, core images first, which is how spoils address images.
struct Piece {
  size_t offset;
  size_t size;
  bool app;
};

// FCODE version from the what-string text inside one image; nullopt when it cannot be read
// inside the image.
std::optional<uint32_t> FcodeVersion(std::span<const uint8_t> img) {
  const uint8_t marker[4] = {0x40, 0x28, 0x23, 0x29};
  if (img.size() < 4) return std::nullopt;
  size_t start = 0;
  bool found = false;
  // The first marker in the image wins; later ones are not tried.
  for (size_t i = 0; i + 4 <= img.size(); ++i) {
    if (std::equal(marker, marker + 4, img.begin() + static_cast<std::ptrdiff_t>(i))) {
      start = i + 4;
      found = true;
      break;
    }
  }
  if (!found) return std::nullopt;
  auto terminator = [](uint8_t c) { return c == 0 || c == '>' || c == '"' || c == '\n'; };
  size_t p = start;
  // Text runs up to a terminator or the end of the image. With "Version" in it, reading starts 8
  // bytes past that word's start, which skips its seven letters and one separator. Without it,
  // reading starts where the text ends.
  if (start < img.size() && !terminator(img[start])) {
    size_t end = start;
    while (end < img.size() && !terminator(img[end]))
      ++end;
    const std::string_view text(reinterpret_cast<const char*>(img.data()) + start, end - start);
    const size_t at = text.find("Version");
    p = at == std::string_view::npos ? end : start + at + 8;
  }
  if (!Inside(img.size(), p, 10)) return std::nullopt;
  // A character that is no hexadecimal digit counts as 0xFF and does not make the result empty;
  // only a missing marker or too little room does that.
  auto digit = [](uint8_t c) -> unsigned {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10u;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10u;
    return 0xFF;
  };
  const unsigned major = digit(img[p]) & 0xFF;
  const unsigned minor = (digit(img[p + 2]) * 10 + digit(img[p + 3])) & 0xFF;
  const unsigned unit = (digit(img[p + 5]) * 10 + digit(img[p + 6])) & 0xFF;
  // An opening parenthesis in place of the fourth field means there is no such number, and 0 is
  // used.
  const unsigned dev = img[p + 8] == '(' ? 0 : (digit(img[p + 8]) * 10 + digit(img[p + 9])) & 0xFF;
  return (major << 24) | (minor << 16) | (unit << 8) | dev;
}

}  // namespace

std::string_view CodeTypeName(uint8_t codeType) {
  for (const CodeTypeRow& c : kCodeTypeNames)
    if (c.type == codeType) return c.name;
  return "unknown";
}

// The match is exact, including case; an unlisted name gives nullopt.
std::optional<BootSpoil> BootSpoilFromName(std::string_view name) {
  for (const SpoilName& s : kBootSpoils)
    if (s.name == name) return s.spoil;
  return std::nullopt;
}

std::vector<std::string_view> BootSpoilNames() {
  std::vector<std::string_view> names;
  for (const SpoilName& s : kBootSpoils)
    names.push_back(s.name);
  return names;
}

// Cutting the sum to 8 bits at the end equals adding modulo 256, and an empty span gives 0.
uint8_t ByteSum(std::span<const uint8_t> b) {
  unsigned sum = 0;
  for (uint8_t c : b)
    sum += c;
  return static_cast<uint8_t>(sum);
}

Bytes BuildBootImage(const BootParams& params) {
  return BuildBootImage(params, {});
}

// Builds the whole chain first and damages it afterwards. Checksums are repaired after each
// damage, so that the requested fault is not hidden behind a checksum fault.
Bytes BuildBootImage(const BootParams& params, std::span<const BootSpoilAt> spoils) {
  Bytes out;
  std::vector<Piece> pieces;
  for (size_t i = 0; i < params.images.size(); ++i) {
    Bytes img = CoreImage(params.images[i], i + 1 == params.images.size());
    pieces.push_back({out.size(), img.size(), false});
    out.insert(out.end(), img.begin(), img.end());
  }
  for (const BootAppImage& a : params.apps) {
    Bytes img = AppImage(a);
    pieces.push_back({out.size(), img.size(), true});
    out.insert(out.end(), img.begin(), img.end());
  }
  // With no core images this is an index past the list, so a NoLastIndicator spoil is skipped
  // below.
  size_t lastCore = params.images.empty() ? pieces.size() : params.images.size() - 1;
  for (const BootSpoilAt& s : spoils) {
    // NoLastIndicator ignores the image number it was given, because only the last core image
    // carries the bit that matters. Other spoils with an index beyond the chain have no effect.
    const size_t index = s.spoil == BootSpoil::NoLastIndicator ? lastCore : s.image;
    if (index >= pieces.size()) continue;
    const Piece& pc = pieces[index];
    const size_t pci = pc.offset + Get16(out, pc.offset + offsetof(PciRomHeader, PciStructOffset));
    std::span<uint8_t> img(out.data() + pc.offset, pc.size);
    switch (s.spoil) {
      case BootSpoil::RomSignature:
        Put16(out, pc.offset, 0xAA56);
        break;
      case BootSpoil::PciSignature:
        Put32(out, pci + offsetof(PciDataStruct, Signature), 0x58494350);
        break;  // "PCIX"
      // Nothing to do yet: the repair after this switch would undo it. The second loop applies it.
      case BootSpoil::ChecksumOffByOne:
        break;
      case BootSpoil::NoLastIndicator:
        Put8(out, pci + offsetof(PciDataStruct, Indicator), 0);
        break;
      // Alters the walk only for a core image, as do the other length spoil's 0xFFFF units
      // (33553920 bytes). An application image's length is read from its own header.
      case BootSpoil::LengthZero:
        Put16(out, pci + offsetof(PciDataStruct, ImageLength), 0);
        break;
      case BootSpoil::LengthPastEnd:
        Put16(out, pci + offsetof(PciDataStruct, ImageLength), 0xFFFF);
        break;
    }
    FixImageChecksum(img);
  }
  // Runs after all repairs; otherwise a later spoil of the same image would restore its sum.
  // Adding 1 to the last byte makes the image sum to 1.
  for (const BootSpoilAt& s : spoils)
    if (s.spoil == BootSpoil::ChecksumOffByOne && s.image < pieces.size())
      out[pieces[s.image].offset + pieces[s.image].size - 1] += 1;
  return out;
}

// Walks the chain to the image at index, changes its device ID and repairs that image's checksum.
// The bytes stay untouched when false is returned: index past the chain, a structure outside the
// file, or an unusable length.
bool SetBootDeviceId(Bytes& image, size_t index, uint16_t deviceId) {
  size_t off = 0;
  bool inApps = false;
  for (size_t i = 0;
       Inside(image.size(), off, sizeof(PciRomHeader)) && Get16(image, off) == kRomSignature; ++i) {
    const size_t pci = off + Get16(image, off + offsetof(PciRomHeader, PciStructOffset));
    if (!Inside(image.size(), pci, sizeof(PciDataStruct))) return false;
    size_t len = Get16(image, pci + offsetof(PciDataStruct, ImageLength)) * kRomUnit;
    if (inApps) len = Get32(image, off + offsetof(AppImageHeader, ImageSize));
    // A zero length would keep the walk at the same offset forever.
    if (len == 0 || !Inside(image.size(), off, len)) return false;
    if (i == index) {
      Put16(image, pci + offsetof(PciDataStruct, DeviceId), deviceId);
      FixImageChecksum(std::span<uint8_t>(image.data() + off, len));
      return true;
    }
    // Images after this one are measured by their application header; once set, the flag stays
    // set.
    if (Get8(image, pci + offsetof(PciDataStruct, Indicator)) & kLastImage) inApps = true;
    off += len;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Where the walk of the image chain stands.
struct BootWalk {
  size_t off = 0;         // the next image's offset
  bool inApps = false;    // past the last core image: application images follow
  bool lastSeen = false;  // a core image carried the last-image indicator
  bool broken = false;    // the walk stopped at a fault of its own
};

enum class RomHeader {
  Ok,
  Outside,   // the header runs past the end of the file
  Trailing,  // no further ROM header after the application images: the chain ends
  Bad,       // a wrong signature
};

// The ROM header of image im (index in the chain) and the alignment of its start.
RomHeader ReadRomHeader(std::span<const uint8_t> b, BootImageInfo& im, size_t index,
                        std::vector<std::string>& problems) {
  const size_t off = im.offset;
  if (!Inside(b.size(), off, sizeof(PciRomHeader))) {
    AddProblem(problems, "image %zu at 0x%zX: ROM header runs past the end of the file", index,
               off);
    return RomHeader::Outside;
  }
  im.romSignatureOk = Get16(b, off) == kRomSignature;
  // Has to precede the general signature check: after the applications, other bytes are allowed
  // and merely end the chain, while among core images they are a fault.
  if (!im.romSignatureOk && im.app) return RomHeader::Trailing;
  if (!im.romSignatureOk) {
    AddProblem(problems, "image %zu at 0x%zX: ROM signature is 0x%04X, expected 0xAA55", index, off,
               Get16(b, off));
    return RomHeader::Bad;
  }
  if (off % kRomUnit != 0)
    AddProblem(problems, "image %zu at 0x%zX does not start on a 512-byte boundary", index, off);
  return RomHeader::Ok;
}

// The PCI data structure of image im: its offset in the file, or none when it lies outside.
std::optional<size_t> ReadPciData(std::span<const uint8_t> b, BootImageInfo& im, size_t index,
                                  std::vector<std::string>& problems) {
  im.pciOffset = Get16(b, im.offset + offsetof(PciRomHeader, PciStructOffset));
  const size_t pci = im.offset + im.pciOffset;
  if (!Inside(b.size(), pci, sizeof(PciDataStruct))) {
    AddProblem(problems, "image %zu: PCI data structure at 0x%zX lies outside the file", index,
               pci);
    return std::nullopt;
  }
  // A wrong signature is reported but the fields are still read, so the caller can show what is
  // there and go on.
  im.pciSignatureOk = Get32(b, pci) == kPciSignature;
  if (!im.pciSignatureOk)
    AddProblem(problems, "image %zu: PCI structure signature is 0x%08X, expected 0x52494350", index,
               Get32(b, pci));
  im.vendorId = Get16(b, pci + offsetof(PciDataStruct, VendorId));
  im.deviceId = Get16(b, pci + offsetof(PciDataStruct, DeviceId));
  im.pciRevision = Get8(b, pci + offsetof(PciDataStruct, Revision));
  im.imageLength = Get16(b, pci + offsetof(PciDataStruct, ImageLength));
  im.codeRevision = Get16(b, pci + offsetof(PciDataStruct, CodeRevision));
  im.codeType = Get8(b, pci + offsetof(PciDataStruct, CodeType));
  im.indicator = Get8(b, pci + offsetof(PciDataStruct, Indicator));
  return pci;
}

// The length of image im in bytes: a core image's from its PCI data structure, an application
// image's from its own header; none when that header lies outside the file.
std::optional<size_t> ReadImageLength(std::span<const uint8_t> b, BootImageInfo& im, size_t index,
                                      std::vector<std::string>& problems) {
  // The unit count 4 means 2048 bytes. The application fields below are filled for application
  // images only.
  if (!im.app) return static_cast<size_t>(im.imageLength) * kRomUnit;
  const size_t off = im.offset;
  if (!Inside(b.size(), off, sizeof(AppImageHeader))) {
    AddProblem(problems, "application image %zu: header runs past the end of the file", index);
    return std::nullopt;
  }
  const uint32_t fileCode = Get32(b, off + offsetof(AppImageHeader, FileCode));
  im.appClass = static_cast<uint8_t>((fileCode >> 24) & 0xF0);
  im.appType = static_cast<uint16_t>(fileCode);
  im.appVersion = Get32(b, off + offsetof(AppImageHeader, AppVersion));
  im.appSize = Get32(b, off + offsetof(AppImageHeader, ImageSize));
  const size_t len = im.appSize;
  // Reported without stopping; the walk goes on from the length as stated.
  if (len % kRomUnit != 0)
    AddProblem(problems, "application image %zu: size %zu is not a multiple of 512", index, len);
  return len;
}

// The version of image im (its bytes inside the file are img, its PCI data structure at pci),
// read where its code type keeps it; an application image's from its header.
void ReadBootVersion(std::span<const uint8_t> b, std::span<const uint8_t> img, size_t pci,
                     BootImageInfo& im, size_t index, std::vector<std::string>& problems) {
  if (im.app) {
    im.version = im.appVersion;
    return;
  }
  switch (im.codeType) {
    case 0x00: {
      // Same position CoreImage writes to. If the two bytes lie past the file, the version is left
      // as it was.
      const size_t at = pci + (im.pciRevision <= 2 ? 24 : 28);
      if (Inside(b.size(), at, 2))
        im.version = (static_cast<uint32_t>(im.codeRevision) << 16) |
                     (static_cast<uint32_t>(b[at]) << 8) | b[at + 1];
      break;
    }
    case 0x03: {
      const uint32_t c = im.codeRevision;
      // Undoes the 3, 5, 4 and 4 bit packing: 0xF530 becomes 0x07150300.
      im.version = (((c >> 13) & 0x07) << 24) | (((c >> 8) & 0x1F) << 16) |
                   (((c >> 4) & 0x0F) << 8) | (c & 0x0F);
      break;
    }
    case 0x01: {
      const auto v = FcodeVersion(img);
      if (v)
        im.version = *v;
      else
        AddProblem(problems, "image %zu: FCODE version text not found inside the image", index);
      break;
    }
    default:
      break;
  }
}

// Reads the image at walk.off into bi and moves the walk past it; false when the walk ends at
// this image.
bool ReadBootImage(std::span<const uint8_t> b, BootWalk& walk, BootInfo& bi) {
  BootImageInfo im;
  im.offset = walk.off;
  im.app = walk.inApps;
  const size_t index = bi.images.size();
  // Records the image with whatever fields were read so far, and stops the walk as faulty.
  auto broken = [&] {
    bi.images.push_back(im);
    walk.broken = true;
    return false;
  };
  switch (ReadRomHeader(b, im, index, bi.problems)) {
    case RomHeader::Outside:
      walk.broken = true;
      return false;
    case RomHeader::Trailing:
      bi.trailingBytes = b.size() - walk.off;  // not a fault
      return false;
    case RomHeader::Bad:
      return broken();
    case RomHeader::Ok:
      break;
  }
  const std::optional<size_t> pci = ReadPciData(b, im, index, bi.problems);
  if (!pci) return broken();
  const std::optional<size_t> len = ReadImageLength(b, im, index, bi.problems);
  if (!len) return broken();
  if (*len == 0) {
    AddProblem(bi.problems, "image %zu: length is 0", index);
    return broken();
  }
  const bool whole = Inside(b.size(), walk.off, *len);
  if (!whole)
    AddProblem(bi.problems, "image %zu at 0x%zX: length %zu runs past the end of the file", index,
               walk.off, *len);
  // An image cut off by the end of the file is still summed and searched for its version over the
  // part that exists; only then does the walk stop.
  const std::span<const uint8_t> img = b.subspan(walk.off, whole ? *len : b.size() - walk.off);
  im.byteSum = ByteSum(img);
  if (im.byteSum != 0)
    AddProblem(bi.problems, "image %zu: its bytes sum to 0x%02X, not 0", index, im.byteSum);
  ReadBootVersion(b, img, *pci, im, index, bi.problems);
  if (!whole) return broken();
  bi.images.push_back(im);
  walk.off += *len;
  // Only the first indicator on a core image counts. The image carrying it is still a core image;
  // the change applies from the next one on.
  if (!walk.inApps && (im.indicator & kLastImage)) {
    walk.inApps = true;
    walk.lastSeen = true;
  }
  return true;
}

// The checks of the chain as a whole: a last core image, and a device ID the utility accepts.
void CheckBootChain(const BootWalk& walk, BootInfo& bi) {
  // A walk that broke off may not have reached the last core image, so the missing indicator is
  // not reported for it.
  if (!walk.lastSeen && !walk.broken && !bi.images.empty())
    bi.problems.emplace_back("no core image carries the last-image indicator");
  if (bi.images.empty()) return;
  const uint16_t dev = bi.images.front().deviceId;
  const bool accepted = std::find(std::begin(kBootDeviceIds), std::end(kBootDeviceIds), dev) !=
                        std::end(kBootDeviceIds);
  if (!accepted && bi.images.front().pciSignatureOk)
    AddProblem(bi.problems, "first image's device ID 0x%04X is not one the utility accepts", dev);
}

}  // namespace

// The file sum is taken over all bytes, independent of the chain. Then the images are read one by
// one, collecting problems instead of failing, and the chain is judged as a whole at the end.
BootInfo ParseBoot(std::span<const uint8_t> b) {
  BootInfo bi;
  bi.fileSum = ByteSum(b);
  if (bi.fileSum != 0)
    AddProblem(bi.problems, "checksum failed: the file's bytes sum to 0x%02X", bi.fileSum);
  if (b.empty()) {
    bi.problems.emplace_back("empty file");
    return bi;
  }
  constexpr size_t kMaxImages = 4096;
  BootWalk walk;
  // The work happens in the condition: each successful call adds one image and moves the offset
  // forward by a nonzero length. The limit bounds the list for a file of very many tiny images.
  while (walk.off < b.size() && bi.images.size() < kMaxImages && ReadBootImage(b, walk, bi)) {
  }
  CheckBootChain(walk, bi);
  return bi;
}

}  // namespace tamsel::image
