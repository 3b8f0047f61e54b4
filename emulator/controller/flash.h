// Flash regions, addressed by the image type codes of the firmware transfer messages.
// Each region is a blob "flash.<name>"; a region without a blob (or with an empty one) is
// erased. The complete flash (type 0x0A) is every region at once, in a region table:
//   0 U32 0x4C465354, 4 U32 layout version 1, 8 U32 region count, 12 U32 total size,
//   16 + 16 * i: U32 region type, U32 offset, U32 size, U32 reserved; regions at 4 KiB bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "controller/fwimage.h"
#include "driver/controller_api.h"

namespace emu::ctl {

inline constexpr uint8_t kImageFwCurrent = 0x00;
inline constexpr uint8_t kImageFirmware = 0x01;
inline constexpr uint8_t kImageBoot = 0x02;
inline constexpr uint8_t kImageBackup = 0x05;
inline constexpr uint8_t kImageManufacturing = 0x06;
inline constexpr uint8_t kImageConfig1 = 0x07;
inline constexpr uint8_t kImageConfig2 = 0x08;
inline constexpr uint8_t kImagePellar = 0x09;
inline constexpr uint8_t kImageComplete = 0x0A;
inline constexpr uint8_t kImageCommonBootBlock = 0x0B;

inline constexpr uint32_t kCompleteFlashSignature = 0x4C465354;
inline constexpr size_t kMaxRegionSize = 16u << 20;

struct RegionInfo {
  uint8_t type;
  std::string_view name;   // blob "flash.<name>"
  std::string_view title;  // for the description
};
// The regions that the complete flash holds, in their order there.
inline constexpr RegionInfo kRegions[] = {
    {kImageFirmware, "firmware", "firmware"},
    {kImageBackup, "backup", "backup firmware"},
    {kImageBoot, "boot", "boot region"},
    {kImageManufacturing, "mpb", "manufacturing parameter block"},
    {kImageConfig1, "config1", "configuration region 1"},
    {kImageConfig2, "config2", "configuration region 2"},
    {kImagePellar, "pellar", "RAID firmware"},
    {kImageCommonBootBlock, "cbb", "common boot block"},
};
const RegionInfo* FindRegion(uint8_t type);

// The bytes of a region (empty when erased), for every upload type.
std::vector<uint8_t> RegionBytes(const AdapterStore& store, uint8_t type);
void PutRegion(AdapterStore& store, uint8_t type, std::span<const uint8_t> bytes);
void EraseRegion(AdapterStore& store, uint8_t type);

// The complete flash image of the regions present; parsing one gives its regions, or nothing
// when the table is malformed.
std::vector<uint8_t> BuildCompleteFlash(const AdapterStore& store);
// The same image without assembling it: its region table (padded to the first region) and where
// each region's bytes go; the bytes between regions are 0xFF.
struct CompleteFlashLayout {
  std::vector<uint8_t> table;
  std::vector<std::pair<size_t, const std::vector<uint8_t>*>> regions;  // offset, bytes
  size_t size = 0;                                                      // 0: no region present
};
CompleteFlashLayout LayoutCompleteFlash(const AdapterStore& store);
// Copies the image's bytes from offset on into out (which must lie inside the image).
void CopyCompleteFlash(const CompleteFlashLayout& layout, size_t offset, std::span<uint8_t> out);
struct ParsedRegion {
  uint8_t type;
  std::span<const uint8_t> bytes;
};
std::optional<std::vector<ParsedRegion>> ParseCompleteFlash(std::span<const uint8_t> image);

// The firmware the IOC runs and the firmware in the flash region.
FirmwareInfo RunningFirmware(const AdapterStore& store);
// The version word of the running image (0 when none is valid), from its header alone.
uint32_t RunningFirmwareVersion(const AdapterStore& store);
FirmwareInfo FlashFirmware(const AdapterStore& store);
// Whether a firmware image would be accepted by the controller (signatures and checksum).
bool FirmwareImageAcceptable(std::span<const uint8_t> image);

// The reset: the flash firmware becomes the running one.
void ResetFirmware(AdapterStore& store);

}  // namespace emu::ctl
