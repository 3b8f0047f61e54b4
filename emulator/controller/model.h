// The controller's state as it lives in the adapter store: names of blobs and values, and typed
// access to them. Values are text; numbers are written in hexadecimal with a 0x prefix and read
// in any base strtoull accepts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/controller_api.h"

namespace emu::ctl {

// Blob names.
inline constexpr std::string_view kBlobRunningFirmware = "fw.running";  // image the IOC runs
inline std::string RegionBlob(std::string_view region) {
  return "flash." + std::string(region);
}
// Page copies: "page.<id>.current", "page.<id>.default", "page.<id>.persistent".
enum class Copy { Current, Default, Persistent };
std::string PageBlob(std::string_view pageId, Copy copy);

// Value names.
inline constexpr std::string_view kValueNvdataPersistent = "nvdata.persistent";
inline constexpr std::string_view kValueProfile = "profile";
std::string DeviceKey(uint16_t handle, std::string_view field);   // "device.0009.bus"
std::string VolumeKey(uint16_t handle, std::string_view field);   // "volume.0140.state"
std::string PhysDiskKey(uint8_t number, std::string_view field);  // "physdisk.00.handle"
std::string PhyKey(unsigned phy, std::string_view field);         // "phy.0.rate"

std::optional<uint64_t> ParseNumber(std::string_view text);
uint64_t ValueNumber(const AdapterStore& store, std::string_view key, uint64_t fallback);
std::string ValueText(const AdapterStore& store, std::string_view key,
                      std::string_view fallback = {});
void SetNumber(AdapterStore& store, std::string_view key, uint64_t value);
std::string Hex(uint64_t value, int digits = 0);

// Handles of the end devices / RAID volumes the state lists, ascending; physical disk numbers.
std::vector<uint16_t> DeviceHandles(const AdapterStore& store);
std::vector<uint16_t> VolumeHandles(const AdapterStore& store);
std::vector<uint8_t> PhysDiskNumbers(const AdapterStore& store);
unsigned PhyCount(const AdapterStore& store);

// Whether the chip speaks the 2.5 message layouts (PCI device IDs 0x0090 to 0x0097).
bool IsTesk25Chip(const AdapterStore& store);

// The transcript line prefix of the controller.
void Note(AdapterStore& store, const std::string& line);

}  // namespace emu::ctl
