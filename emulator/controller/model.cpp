/*
 * Gives the controller model its view of the adapter store, where values are text under dotted
 * keys. Some functions spell the keys, others convert numbers to and from text, and others list
 * devices, volumes and disks by scanning the keys. No separate index is kept: a record is listed
 * while its marker field is present, so changing the stored keys changes the lists.
 */
#include "controller/model.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace emu::ctl {

std::string PageBlob(std::string_view pageId, Copy copy) {
  const char* suffix = copy == Copy::Current   ? ".current"
                       : copy == Copy::Default ? ".default"
                                               : ".persistent";
  return "page." + std::string(pageId) + suffix;
}

// Four lower-case digits, zero-padded: handle 0x9 gives device.0009.bus. ControllerKnowsValue
// accepts only this width and case.
static std::string Key4(std::string_view family, uint16_t handle, std::string_view field) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04x", handle);
  return std::string(family) + "." + buf + "." + std::string(field);
}

std::string DeviceKey(uint16_t handle, std::string_view field) {
  return Key4("device", handle, field);
}
std::string VolumeKey(uint16_t handle, std::string_view field) {
  return Key4("volume", handle, field);
}
std::string PhysDiskKey(uint8_t number, std::string_view field) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02x", number);
  return "physdisk." + std::string(buf) + "." + std::string(field);
}
std::string PhyKey(unsigned phy, std::string_view field) {
  return "phy." + std::to_string(phy) + "." + std::string(field);
}

// Base 0 takes the notation from the text: 0x10 is 16, 010 is 8. A leading sign is refused because
// strtoull would wrap -1 to the largest value. Trailing characters and overflow also give nullopt.
std::optional<uint64_t> ParseNumber(std::string_view text) {
  std::string s(text);
  if (s.empty() || s[0] == '-' || s[0] == '+' || s[0] == ' ') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (errno != 0 || end == s.c_str() || *end != '\0') return std::nullopt;
  return static_cast<uint64_t>(v);
}

// Text that does not parse is treated like a missing value and gives the fallback.
uint64_t ValueNumber(const AdapterStore& store, std::string_view key, uint64_t fallback) {
  auto text = store.value(key);
  if (!text) return fallback;
  auto n = ParseNumber(*text);
  return n ? *n : fallback;
}

std::string ValueText(const AdapterStore& store, std::string_view key, std::string_view fallback) {
  auto text = store.value(key);
  return text ? *text : std::string(fallback);
}

// The digit count is a minimum: Hex(0x200, 4) gives 0x0200, and longer values are not cut.
std::string Hex(uint64_t value, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return buf;
}

void SetNumber(AdapterStore& store, std::string_view key, uint64_t value) {
  store.setValue(key, Hex(value));
}

// Collects the numeric middle part of keys "<prefix>.<hex>.<field>" that have the given field.
static std::vector<uint32_t> Members(const AdapterStore& store, std::string_view prefix,
                                     std::string_view field) {
  // The set drops duplicates and yields ascending order.
  std::set<uint32_t> found;
  std::string p = std::string(prefix) + ".";
  for (const std::string& key : store.valueKeys(p)) {
    if (key.size() <= p.size()) continue;
    std::string rest = key.substr(p.size());
    size_t dot = rest.find('.');
    if (dot == std::string::npos || rest.substr(dot + 1) != field) continue;
    // The prefix forces hexadecimal; a bare 0010 would be read as octal 8, not 16.
    auto n = ParseNumber("0x" + rest.substr(0, dot));
    if (n && *n <= 0xFFFF) found.insert(static_cast<uint32_t>(*n));
  }
  return {found.begin(), found.end()};
}

std::vector<uint16_t> DeviceHandles(const AdapterStore& store) {
  std::vector<uint16_t> out;
  for (uint32_t h : Members(store, "device", "sas_address"))
    out.push_back(static_cast<uint16_t>(h));
  return out;
}

std::vector<uint16_t> VolumeHandles(const AdapterStore& store) {
  std::vector<uint16_t> out;
  for (uint32_t h : Members(store, "volume", "state"))
    out.push_back(static_cast<uint16_t>(h));
  return out;
}

std::vector<uint8_t> PhysDiskNumbers(const AdapterStore& store) {
  std::vector<uint8_t> out;
  // 0xFF and above are left out before narrowing; 0x105 would otherwise turn into disk 5.
  for (uint32_t n : Members(store, "physdisk", "handle"))
    if (n <= 0xFE) out.push_back(static_cast<uint8_t>(n));
  return out;
}

unsigned PhyCount(const AdapterStore& store) {
  uint64_t n = ValueNumber(store, "phy.count", 0);
  // Compared at 64 bits, since narrowing first could turn a huge value into a small count.
  return n > 64 ? 64 : static_cast<unsigned>(n);
}

bool IsTesk25Chip(const AdapterStore& store) {
  uint16_t id = store.identity().deviceId;
  return id >= 0x0090 && id <= 0x0097;
}

void Note(AdapterStore& store, const std::string& line) {
  if (store.transcribing()) store.transcript("controller: " + line);
}

}  // namespace emu::ctl
