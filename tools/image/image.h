// tamsel-image: builds, spoils and inspects the files the utility reads.
//
// File kinds: firmware images (header, firmware proper, chain of extended images with NVDATA,
// initialization, boot loader and supported devices), boot images (chains of PCI expansion ROM
// images: x86 BIOS, FCODE, EFI, then application images), complete-flash images (a region table
// followed by the regions), VPD description files and Ethernet settings files.
//
// Every builder takes a parameter struct whose defaults make a valid file for a Mosk (0x0072)
// controller; change only what a test is about. Spoils are applied after the file is built and
// change only what they name (checksums are refreshed afterwards unless the spoil is the checksum).
//
// The parsers (Parse*) and Inspect never read outside the bytes they are given; a malformed file
// yields a report of what is wrong, never a crash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::image {

using Bytes = std::vector<uint8_t>;

// A version word: Major in the top byte, Dev in the low byte.
constexpr uint32_t MakeVersion(unsigned major, unsigned minor, unsigned unit, unsigned dev) {
  return ((major & 0xFFu) << 24) | ((minor & 0xFFu) << 16) | ((unit & 0xFFu) << 8) | (dev & 0xFFu);
}
std::string FormatFwVersion(uint32_t v);      // "%02d.%02d.%02d.%02d", Major first
std::string FormatNvdataVersion(uint32_t v);  // "%02x.%02x.%02x.%02x", Major first
// Parses "A.B.C.D" (decimal fields 0-255, or hexadecimal fields when hex is true).
std::optional<uint32_t> ParseVersionText(std::string_view text, bool hex = false);

// ---------------------------------------------------------------------------------------------
// Firmware images

inline constexpr uint32_t kFwSignature = 0xEA000000;
inline constexpr uint32_t kFwSignature0 = 0x5AFAA55A;
inline constexpr uint32_t kFwSignature1 = 0xA55AFAA5;
inline constexpr uint32_t kFwSignature2 = 0x5AA55AFA;
inline constexpr size_t kFwHeaderSize = 256;
inline constexpr size_t kExtHeaderSize = 64;
inline constexpr uint32_t kNvdataDirSignature = 0x4E69636B;
inline constexpr uint32_t kNvdataProdIdSignature = 0x4672617A;
inline constexpr size_t kNvdataDirHeaderSize = 36;
inline constexpr size_t kNvdataProdIdSize = 64;

inline constexpr uint16_t kProductKindMask = 0x0F00;
inline constexpr uint16_t kProductKindIt = 0x0200;
inline constexpr uint16_t kProductKindIr = 0x0700;
inline constexpr uint16_t kDefaultItProductId = 0x2213;
inline constexpr uint16_t kDefaultIrProductId = 0x2713;
// The kind of firmware a product ID names: "IT", "IR" or "other".
const char* ProductKindName(uint16_t productId);

enum ExtImageType : uint8_t {
  kExtUnspecified = 0x00,
  kExtFirmware = 0x01,
  kExtNvdata = 0x03,
  kExtBootLoader = 0x04,
  kExtInitialization = 0x05,
  kExtFlashLayout = 0x06,
  kExtSupportedDevices = 0x07,
  kExtPellar = 0x08,
};
std::string_view ExtImageTypeName(uint8_t type);

// One row of the supported-devices table.
struct SupportedDevice {
  uint16_t deviceId = 0x0072;
  uint8_t lowRev = 0x00;
  uint8_t highRev = 0xFF;
  uint16_t vendorId = 0x1000;
  uint16_t deviceIdMask = 0xFFFF;
};

// One NVDATA extended image: directory header and product-ID record.
struct NvdataParams {
  std::optional<uint32_t> version;  // directory NvdataVersion; unset: the firmware's NVDATA version
  uint16_t pciVendorId = 0x1000;    // 0xFFFF: any controller device
  uint16_t pciDeviceId = 0x0072;
  uint16_t subsystemVendorId = 0;
  uint16_t subsystemId = 0;
  uint8_t revision = 0xFF;  // 0xFF: any revision; else exact revision or lower bound
  uint8_t maxRevision = 0;  // 0: revision is exact; else inclusive upper bound
  uint8_t subOemId = 0;
  std::string vendorText = "ZANDRI";       // 8 characters at most
  std::string productText = "Tamsel HBA";  // 16 characters at most
  std::string revisionText = "01";         // 4 characters at most
  uint32_t vendorNvdataVersion = 0;
  uint32_t extraBytes = 192;  // configuration data after the product-ID record (rounded to 4)
};

// Any further extended image (or one of the required kinds with chosen contents).
struct ExtraExtImage {
  uint8_t type = kExtFlashLayout;
  uint32_t bodySize = 64;  // rounded up to 4
  std::string identify;
};

struct FirmwareParams {
  uint16_t productId = kDefaultItProductId;  // bits 8-11: 2 = IT, 7 = IR
  uint16_t vendorId = 0x1000;
  uint32_t teskVersion = MakeVersion(2, 0, 0x1E, 0);
  uint32_t fwVersion = MakeVersion(20, 0, 7, 0);
  uint32_t nvdataVersion = MakeVersion(0x0B, 0x00, 0x0A, 0x05);
  uint32_t packageVersion = 0;
  uint16_t protocolFlags = 0x0003;
  uint32_t iocCapabilities = 0;
  std::string fwName = "Tamsel firmware";
  std::string vendorName = "Zandri";
  std::string packageName = "";
  uint32_t firmwareBodySize = 1024;  // bytes of the firmware proper after the header (rounded to 4)
  std::vector<SupportedDevice> devices = {
      SupportedDevice{}};  // the NVDATA records name their own device
  uint8_t supportedDevicesRevision = 1;
  std::vector<NvdataParams> nvdata = {NvdataParams{}};
  bool initialization = true;
  bool bootLoader = true;
  bool supportedDevices = true;
  uint32_t initializationSize = 256;
  uint32_t bootLoaderSize = 512;
  std::vector<ExtraExtImage> extra;  // appended after the standard ones, in this order
};

// Convenience: the defaults for an IR image (product kind 7).
FirmwareParams DefaultIrFirmware();

enum class FirmwareSpoil {
  Signature,   // header Signature word wrong
  Signature0,  // header Signature0 wrong
  Signature1,
  Signature2,
  ChecksumOffByOne,  // the image words sum to 1
  NoNvdata,          // NVDATA images left out of the chain
  NoInitialization,
  NoBootLoader,
  NoSupportedDevices,
  NvdataDirSignature,     // first NVDATA image: wrong directory signature
  NvdataProdIdSignature,  // first NVDATA image: wrong product-ID signature
  NvdataOtherDevice,      // first NVDATA image: record for a device of another family
  NvdataOtherRevision,    // first NVDATA image: record for another exact revision
  ChainLoop,              // last extended header points back at the first
  ChainPastEnd,           // last extended header points past the end of the file
  Truncated,              // file cut in the middle of its extended images
  ChainWrap,              // last extended header points where a header would wrap past 4 GiB
  ChainUnaligned,         // last extended header points to an offset not a multiple of 4
  ExtSizeZero,            // last extended image's ImageSize is 0
  ExtSizeMax,             // last extended image's ImageSize is 0xFFFFFFFF
  ImageSizeMax,           // the header's ImageSize is 0xFFFFFFFF
};
// CLI names ("signature", "checksum", "no-nvdata", ...), one table.
std::optional<FirmwareSpoil> FirmwareSpoilFromName(std::string_view name);
std::vector<std::string_view> FirmwareSpoilNames();

Bytes BuildFirmware(const FirmwareParams& params);
Bytes BuildFirmware(const FirmwareParams& params, std::span<const FirmwareSpoil> spoils);
// Sets the header checksum so that the image's 32-bit words sum to 0.
void FixFirmwareChecksum(Bytes& image);
// Sum of the little-endian 32-bit words ((size + 3) / 4 words, missing bytes count as 0).
uint32_t FirmwareWordSum(std::span<const uint8_t> image);

// ---------------------------------------------------------------------------------------------
// Boot images

enum class CodeType : uint8_t { X86 = 0x00, FCode = 0x01, PaRisc = 0x02, Efi = 0x03 };
std::string_view CodeTypeName(uint8_t codeType);

inline constexpr uint8_t kAppClassX86 = 0x10;
inline constexpr uint8_t kAppClassFCode = 0x20;
inline constexpr uint8_t kAppClassEfi = 0x30;
inline constexpr uint16_t kAppTypeBiosStrings = 0x0102;
inline constexpr uint16_t kAppTypeCu = 0x0110;
inline constexpr uint16_t kAppTypeCuStrings = 0x0112;
inline constexpr uint16_t kAppTypeCuOptions = 0x0113;

struct BootCoreImage {
  CodeType type = CodeType::X86;
  // x86: Major.Minor in CodeRevision, Unit and Dev in the bytes after the PCI data structure.
  // EFI: Major 0-7, Minor 0-31, Unit and Dev 0-15 (packed in CodeRevision).
  // FCODE: Major 0-15, Minor, Unit, Dev 0-99, written as the "Version" text.
  uint32_t version = MakeVersion(7, 21, 0, 0);
  uint16_t vendorId = 0x1000;
  uint16_t deviceId = 0x0072;
  uint8_t pciRevision = 3;  // PCI data structure revision (x86: <= 2 puts the version at +24)
  uint32_t size = 0;        // bytes; 0 = the smallest that fits; rounded up to 512
  std::string fcodeText;    // FCODE only: the what-string text; empty = generated from version
};

struct BootAppImage {
  uint8_t appClass = kAppClassX86;  // top nibble of the FileCode code-type byte
  uint16_t appType = kAppTypeCu;
  uint32_t version = MakeVersion(1, 0, 0, 0);
  uint32_t size = 1024;  // bytes; rounded up to 512
};

struct BootParams {
  std::vector<BootCoreImage> images = {BootCoreImage{}};
  std::vector<BootAppImage> apps;
};

enum class BootSpoil {
  RomSignature,      // a ROM header signature wrong
  PciSignature,      // a PCI data structure signature wrong
  ChecksumOffByOne,  // the image's bytes sum to 1
  NoLastIndicator,   // no image carries the last-image indicator
  LengthZero,        // an image's ImageLength is 0
  LengthPastEnd,     // an image's ImageLength runs past the end of the file
};
std::optional<BootSpoil> BootSpoilFromName(std::string_view name);
std::vector<std::string_view> BootSpoilNames();

struct BootSpoilAt {
  BootSpoil spoil;
  size_t image = 0;  // index into the chain (core images, then application images)
};

Bytes BuildBootImage(const BootParams& params);
Bytes BuildBootImage(const BootParams& params, std::span<const BootSpoilAt> spoils);
// Sets the DeviceId of the chain's image `index` (and refreshes its checksum).
bool SetBootDeviceId(Bytes& image, size_t index, uint16_t deviceId);
uint8_t ByteSum(std::span<const uint8_t> bytes);

// ---------------------------------------------------------------------------------------------
// Complete-flash images: a region table, then the regions at 4 KiB boundaries.
//   0  U32 signature 0x4C465354 ("TSFL")   4  U32 layout version (1)
//   8  U32 region count                    12 U32 total size of the image
//   16 + 16 * i: U32 region type (the upload type code: 0x01 firmware, 0x05 backup firmware,
//      0x02 boot region, 0x06 manufacturing parameter block, 0x07/0x08 configuration),
//      U32 offset, U32 size, U32 reserved.

inline constexpr uint32_t kFlashSignature = 0x4C465354;
inline constexpr uint32_t kFlashRegionFirmware = 0x01;
inline constexpr uint32_t kFlashRegionBoot = 0x02;
inline constexpr uint32_t kFlashRegionBackup = 0x05;
inline constexpr uint32_t kFlashRegionMpb = 0x06;
inline constexpr uint32_t kFlashRegionConfig1 = 0x07;
inline constexpr uint32_t kFlashRegionConfig2 = 0x08;
std::string_view FlashRegionName(uint32_t type);

struct FlashRegion {
  uint32_t type = kFlashRegionFirmware;
  Bytes data;
};

struct FlashParams {
  // Empty: a firmware image, its backup copy, a boot region and a 4 KiB manufacturing block,
  // all from the defaults above.
  std::vector<FlashRegion> regions;
};

enum class FlashSpoil {
  Signature,      // table signature wrong
  RegionPastEnd,  // the last region runs past the end of the file
  RegionOverlap,  // the second region starts inside the first
};
std::optional<FlashSpoil> FlashSpoilFromName(std::string_view name);
std::vector<std::string_view> FlashSpoilNames();

// The default regions (firmware, backup, boot, manufacturing block).
std::vector<FlashRegion> DefaultFlashRegions();
Bytes BuildCompleteFlash(const FlashParams& params);
Bytes BuildCompleteFlash(const FlashParams& params, std::span<const FlashSpoil> spoils);

// ---------------------------------------------------------------------------------------------
// VPD description files

enum class VpdData { Text, Reserved, Checksum };

struct VpdKeyword {
  std::string keyword = "PN";  // two characters for a PCI keyword
  VpdData kind = VpdData::Text;
  std::string data;               // Text only
  std::optional<uint8_t> length;  // unset: data length (Text), 1 (Checksum), 0 (Reserved)
};

struct VpdArea {
  uint8_t tag = 0x90;              // 0x90 read-only, 0x91 read-write
  std::optional<uint16_t> length;  // unset: the bytes of its keyword records
  std::vector<VpdKeyword> keywords;
};

enum class VpdStyle { OnePerLine, EqualsSigns, OneLine };

struct VpdParams {
  uint8_t idTag = 0x82;
  std::string idString = "Tamsel SAS HBA 8i";
  std::optional<uint16_t> idLength;  // unset: the identifier's length
  std::vector<VpdArea> areas;        // empty: the usual read-only and read-write areas
  bool endTag = true;
  VpdStyle style = VpdStyle::OnePerLine;
  bool comments = true;  // a comment line at the top and between areas
};

// The usual areas: PN, EC, SN, MN, RV checksum in 0x90; RW reserved in 0x91.
std::vector<VpdArea> DefaultVpdAreas(std::string_view serial = "SN12345678");
// Empty when the file can be written as asked; otherwise why not (a double quote in a value,
// a token longer than 49 characters, an image longer than 256 bytes).
std::string CheckVpdParams(const VpdParams& params);
std::string BuildVpdFile(const VpdParams& params);
// The VPD image the utility builds from that file (what manufacturing page 1 will hold).
Bytes BuildVpdImage(const VpdParams& params);

// ---------------------------------------------------------------------------------------------
// Ethernet settings files

struct EthParams {
  std::optional<std::string> hostName;
  std::optional<uint32_t> flags;
  std::optional<uint8_t> mediaState;
  std::optional<std::array<uint8_t, 6>> mac;  // m0 (printed first) .. m5
  // Address texts in the form the file uses ("192.168.1.2" or eight colon-separated groups).
  bool ipv6 = false;  // writes "EP_IPV6 1" before the addresses
  std::optional<std::string> ipAddress;
  std::optional<std::string> subnetMask;
  std::optional<std::string> gateway;
  std::optional<std::string> dns1;
  std::optional<std::string> dns2;
};
// Empty when the settings can be written as asked; otherwise why not.
std::string CheckEthParams(const EthParams& params);
std::string BuildEthFile(const EthParams& params);

// ---------------------------------------------------------------------------------------------
// Reading back

struct ExtImageInfo {
  size_t offset = 0;
  uint8_t type = 0;
  uint32_t size = 0;
  uint32_t next = 0;
  std::string identify;
};

struct NvdataInfo {
  size_t offset = 0;  // of its extended header
  bool dirSignatureOk = false;
  bool prodIdSignatureOk = false;
  bool recordInside = false;  // the product-ID record lies inside the file and the image
  uint32_t version = 0;
  uint16_t productIdOffsetWords = 0;
  uint16_t pciVendorId = 0, pciDeviceId = 0, subsystemVendorId = 0, subsystemId = 0;
  uint8_t revision = 0, maxRevision = 0, subOemId = 0;
  std::string vendorText, productText, revisionText;
};

struct FirmwareInfo {
  bool headerComplete = false;
  bool signaturesOk = false;
  std::array<uint32_t, 4> signatures{};
  uint32_t teskVersion = 0, fwVersion = 0, nvdataVersion = 0, packageVersion = 0;
  uint16_t vendorId = 0, productId = 0, protocolFlags = 0;
  uint32_t iocCapabilities = 0, imageSize = 0, firstExt = 0, checksumField = 0;
  std::string fwName, vendorName, packageName;
  uint32_t wordSum = 0;  // 0 = valid checksum
  std::vector<ExtImageInfo> chain;
  uint32_t chainEndPastFile = 0;  // the link past the end of the file that ended the chain, if any
  bool supportedDevicesFound = false;
  uint8_t supportedDevicesRevision = 0;
  std::vector<SupportedDevice> devices;
  std::vector<NvdataInfo> nvdata;
  std::vector<std::string> problems;  // what is wrong, one line each
};

struct BootImageInfo {
  size_t offset = 0;
  bool app = false;  // application image (after the last core image)
  bool romSignatureOk = false;
  bool pciSignatureOk = false;
  uint16_t pciOffset = 0;
  uint16_t vendorId = 0, deviceId = 0;
  uint8_t pciRevision = 0;
  uint8_t codeType = 0;
  uint8_t indicator = 0;
  uint16_t imageLength = 0;  // 512-byte units
  uint16_t codeRevision = 0;
  uint32_t version = 0xFFFFFFFF;
  uint8_t byteSum = 0;  // 8-bit sum of this image's bytes (inside the file)
  // application images
  uint8_t appClass = 0;
  uint16_t appType = 0;
  uint32_t appVersion = 0;
  uint32_t appSize = 0;
};

struct BootInfo {
  std::vector<BootImageInfo> images;
  uint8_t fileSum = 0;       // 0 = valid
  size_t trailingBytes = 0;  // bytes after the last image (no ROM header there)
  std::vector<std::string> problems;
};

struct FlashInfo {
  bool signatureOk = false;
  uint32_t layoutVersion = 0, totalSize = 0;
  struct Region {
    uint32_t type = 0, offset = 0, size = 0;
    bool inside = false;
  };
  std::vector<Region> regions;
  std::vector<std::string> problems;
};

struct VpdFileInfo {
  bool ok = false;                       // the file parses into an image
  Bytes image;                           // the bytes the file builds
  std::optional<std::string> stoppedAt;  // the token that ended the file, when not its end
  std::vector<std::string> problems;     // why the file is refused
  std::vector<std::string> notes;        // tokens passed over and other oddities
};

// A VPD image read back as resources: the identifier string, the areas with their keyword
// records, the end tag. The walk stops at the end tag or at the first thing it cannot read.
struct VpdRecord {
  std::string keyword;    // the two keyword bytes as they stand
  std::string data;       // up to the first zero byte (text records)
  bool checksum = false;  // the RV record: its first data byte is the checksum
  uint8_t checksumValue = 0;
};
struct VpdResource {
  uint8_t tag = 0;
  size_t length = 0;
  std::vector<VpdRecord> records;
};
struct VpdImageInfo {
  std::optional<std::string> productName;  // unset: the image does not start with 0x82
  std::vector<VpdResource> areas;
  bool endTag = false;
};
VpdImageInfo ReadVpdImage(std::span<const uint8_t> image);

struct EthSetting {
  std::string name, value;
  std::string meaning;  // what the value does to Ethernet page 1, or why it is refused
};
struct EthFileInfo {
  std::vector<EthSetting> settings;  // in file order, up to the first unknown name
  std::optional<std::string> stoppedAt;
  std::vector<std::string> problems;
};

FirmwareInfo ParseFirmware(std::span<const uint8_t> bytes);
BootInfo ParseBoot(std::span<const uint8_t> bytes);
FlashInfo ParseFlash(std::span<const uint8_t> bytes);
VpdFileInfo ParseVpdFile(std::span<const uint8_t> text);
EthFileInfo ParseEthFile(std::span<const uint8_t> text);

enum class FileKind { Unknown, Firmware, Boot, Flash, Vpd, Eth };
FileKind DetectKind(std::span<const uint8_t> bytes);
// The one problem of a file of no known kind.
inline constexpr const char* kUnknownFileProblem =
    "not a firmware, boot, complete-flash, VPD or Ethernet settings file";

std::string_view FileKindName(FileKind kind);
std::optional<FileKind> FileKindFromName(std::string_view name);

// A readable report of what the file holds and what is wrong with it. The first overload
// detects the kind; the report ends with "Verdict: valid" or "Verdict: N problem(s)".
std::string Inspect(std::span<const uint8_t> bytes);
std::string Inspect(std::span<const uint8_t> bytes, FileKind kind);
// The report and, in *problems, the number of problems it names (the file is read once).
std::string Inspect(std::span<const uint8_t> bytes, FileKind kind, size_t* problems);
// Number of problems Inspect would report (0 = valid).
size_t CountProblems(std::span<const uint8_t> bytes, FileKind kind);

}  // namespace tamsel::image
