// The controller chips, one row per PCI device ID: the name discovery gives the adapter, the
// discovery families that keep the chip when discovery filters by family, the revisions the
// listing names, the family whose firmware images it accepts, whether boot images are built
// for it, and its message generation. Discovery (the library), the listing and chip names (the
// manager) and image validation read this one table.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "basetypes.h"

namespace tesk2 {

// Discovery families (bits): with the family filter on, a chip stays when one of its families
// is asked for.
enum ChipDiscoveryFamily : U8 {
  CHIP_FAMILY_SAS2 = 0x01,          // the second-generation control node's chips
  CHIP_FAMILY_SAS3 = 0x02,          // the third generation
  CHIP_FAMILY_OEM_RAIDMODE = 0x04,  // the OEM RAID-mode boards
  CHIP_FAMILY_PCIESSD = 0x08,       // the PCIe flash cards and the chip they carry
};

// Firmware-image families: a controller of one member accepts image rows of every member;
// CHIP_IMAGES_OWN: only rows of its own device ID.
enum class ChipImageFamily : U8 { CHIP_IMAGES_OWN, QUELL, DARRO, TAVIN };

struct ChipRow {
  U16 deviceId;
  const char* name;      // the adapter's chip name, also the listing's family text
  U8 discoveryFamilies;  // ChipDiscoveryFamily bits, never 0
  // The revision IDs the listing names, from 0, as steppings; none for a chip the listing does
  // not name.
  U8 revisionCount = 0;
  const char* revisions[7] = {};
  ChipImageFamily imageFamily = ChipImageFamily::CHIP_IMAGES_OWN;
  bool bootImages = false;     // a boot image file may be built for it
  bool tesk25 = false;         // speaks the 2.5 revision of the host-interface message set
  bool pcieFlashCard = false;  // the PCIe flash card itself
};

inline constexpr ChipRow kChips[] = {
    {.deviceId = 0x0045, .name = "HP_0045", .discoveryFamilies = CHIP_FAMILY_OEM_RAIDMODE},
    {.deviceId = 0x0047, .name = "HP_0047", .discoveryFamilies = CHIP_FAMILY_OEM_RAIDMODE},
    {.deviceId = 0x0064,
     .name = "Quell_1",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 3,
     .revisions = {"A0", "B0", "B1"},
     .imageFamily = ChipImageFamily::QUELL,
     .bootImages = true},
    {.deviceId = 0x0065,
     .name = "Quell_2",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 3,
     .revisions = {"A0", "B0", "B1"},
     .imageFamily = ChipImageFamily::QUELL,
     .bootImages = true},
    {.deviceId = 0x006E,
     .name = "Soven_3",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 4,
     .revisions = {"A0", "B0", "B1", "B2"},
     .imageFamily = ChipImageFamily::DARRO,
     .bootImages = true},
    {.deviceId = 0x0070,
     .name = "Pirel",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 4,
     .revisions = {"A0", "B0", "B1", "B2"},
     .bootImages = true},
    {.deviceId = 0x0072,
     .name = "Mosk",
     .discoveryFamilies = CHIP_FAMILY_SAS2 | CHIP_FAMILY_PCIESSD,
     .revisionCount = 4,
     .revisions = {"A0", "B0", "B1", "B2"},
     .bootImages = true},
    {.deviceId = 0x0074,
     .name = "Tavin_1",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 6,
     .revisions = {"A0", "B0", "B1", "B2", "B3", "B4"},
     .imageFamily = ChipImageFamily::TAVIN,
     .bootImages = true},
    {.deviceId = 0x0076,
     .name = "Tavin_2",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 6,
     .revisions = {"A0", "B0", "B1", "B2", "B3", "B4"},
     .imageFamily = ChipImageFamily::TAVIN,
     .bootImages = true},
    {.deviceId = 0x0077,
     .name = "Tavin_3",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 6,
     .revisions = {"A0", "B0", "B1", "B2", "B3", "B4"},
     .imageFamily = ChipImageFamily::TAVIN,
     .bootImages = true},
    {.deviceId = 0x007E,
     .name = "ZandriNolvex",
     .discoveryFamilies = CHIP_FAMILY_PCIESSD,
     .pcieFlashCard = true},
    {.deviceId = 0x0080,
     .name = "Darro_1",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 7,
     .revisions = {"A0", "B0", "C0", "C1", "D0", "D1", "E0"},
     .imageFamily = ChipImageFamily::DARRO,
     .bootImages = true},
    {.deviceId = 0x0081,
     .name = "Darro_2",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 7,
     .revisions = {"A0", "B0", "C0", "C1", "D0", "D1", "E0"},
     .imageFamily = ChipImageFamily::DARRO,
     .bootImages = true},
    {.deviceId = 0x0082,
     .name = "Darro_3",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 4,
     .revisions = {"A0", "B0", "B1", "B2"},
     .imageFamily = ChipImageFamily::DARRO,
     .bootImages = true},
    {.deviceId = 0x0083,
     .name = "Darro_4",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 4,
     .revisions = {"A0", "B0", "B1", "B2"},
     .imageFamily = ChipImageFamily::DARRO,
     .bootImages = true},
    {.deviceId = 0x0084,
     .name = "Darro_5",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 4,
     .revisions = {"A0", "B0", "B1", "B2"},
     .imageFamily = ChipImageFamily::DARRO,
     .bootImages = true},
    {.deviceId = 0x0085,
     .name = "Darro_6",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 4,
     .revisions = {"A0", "B0", "B1", "B2"},
     .imageFamily = ChipImageFamily::DARRO,
     .bootImages = true},
    {.deviceId = 0x0086,
     .name = "Soven_1",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 7,
     .revisions = {"A0", "B0", "C0", "C1", "D0", "D1", "E0"},
     .imageFamily = ChipImageFamily::DARRO,
     .bootImages = true},
    {.deviceId = 0x0087,
     .name = "Soven_2",
     .discoveryFamilies = CHIP_FAMILY_SAS2,
     .revisionCount = 7,
     .revisions = {"A0", "B0", "C0", "C1", "D0", "D1", "E0"},
     .imageFamily = ChipImageFamily::DARRO,
     .bootImages = true},
    {.deviceId = 0x0090, .name = "Castry_1", .discoveryFamilies = CHIP_FAMILY_SAS3, .tesk25 = true},
    {.deviceId = 0x0091, .name = "Castry_2", .discoveryFamilies = CHIP_FAMILY_SAS3, .tesk25 = true},
    {.deviceId = 0x0092, .name = "Castry_3", .discoveryFamilies = CHIP_FAMILY_SAS3, .tesk25 = true},
    {.deviceId = 0x0093, .name = "Castry_4", .discoveryFamilies = CHIP_FAMILY_SAS3, .tesk25 = true},
    {.deviceId = 0x0094, .name = "Castry_5", .discoveryFamilies = CHIP_FAMILY_SAS3, .tesk25 = true},
    {.deviceId = 0x0095, .name = "Castry_6", .discoveryFamilies = CHIP_FAMILY_SAS3, .tesk25 = true},
    {.deviceId = 0x0096, .name = "Lirra", .discoveryFamilies = CHIP_FAMILY_SAS3, .tesk25 = true},
    {.deviceId = 0x0097, .name = "Hovet", .discoveryFamilies = CHIP_FAMILY_SAS3, .tesk25 = true},
};

// The position of a device ID's row, std::size(kChips) for a chip the table does not know.
constexpr std::size_t ChipIndexOf(U32 deviceId) {
  std::size_t i = 0;
  while (i < std::size(kChips) && kChips[i].deviceId != deviceId)
    ++i;
  return i;
}

// The row of a device ID, or nullptr for a chip the table does not know.
inline const ChipRow* FindChip(U32 deviceId) {
  const std::size_t i = ChipIndexOf(deviceId);
  return i < std::size(kChips) ? &kChips[i] : nullptr;
}

// Whether a firmware image row built for imageDeviceId fits a controller of deviceId: the same
// device ID, or two members of one image family.
constexpr bool ChipAcceptsImageOf(U16 deviceId, U16 imageDeviceId) {
  if (deviceId == imageDeviceId) return true;
  const std::size_t chip = ChipIndexOf(deviceId);
  const std::size_t image = ChipIndexOf(imageDeviceId);
  return chip < std::size(kChips) && image < std::size(kChips) &&
         kChips[chip].imageFamily != ChipImageFamily::CHIP_IMAGES_OWN &&
         kChips[chip].imageFamily == kChips[image].imageFamily;
}

// ---------------------------------------------------------------------------------------------
// Checks of the table, at compile time.

namespace chipcheck {
// The longest chip name the adapter's name field and the listing's name buffer take.
inline constexpr std::size_t kMaxNameLength = 22;
// A listed revision is shown as "NAME(REV)" in a column of this width.
inline constexpr std::size_t kListingWidth = 14;

constexpr std::size_t Length(const char* text) {
  return text == nullptr ? 0 : std::string_view(text).size();
}
constexpr bool IsStepping(const char* name) {
  return Length(name) == 2 && name[0] >= 'A' && name[0] <= 'Z' && name[1] >= '0' && name[1] <= '9';
}

// One row per device ID and per name, a known family set, revisions as ascending steppings that
// fit the listing's column, and the message generation and the flash card where they belong.
constexpr bool RowIsSound(const ChipRow& chip) {
  constexpr U8 kFamilies =
      CHIP_FAMILY_SAS2 | CHIP_FAMILY_SAS3 | CHIP_FAMILY_OEM_RAIDMODE | CHIP_FAMILY_PCIESSD;
  if (Length(chip.name) == 0 || Length(chip.name) > kMaxNameLength) return false;
  if (std::string_view(chip.name) == "Unknown") return false;
  if (chip.discoveryFamilies == 0 || (chip.discoveryFamilies & ~kFamilies) != 0) return false;
  if (chip.revisionCount > std::size(chip.revisions)) return false;
  for (std::size_t j = 0; j < std::size(chip.revisions); ++j) {
    const char* revision = chip.revisions[j];
    if (j >= chip.revisionCount) {
      if (revision != nullptr) return false;
      continue;
    }
    if (!IsStepping(revision)) return false;
    if (Length(chip.name) + Length(revision) + 2 > kListingWidth) return false;
    if (j > 0 && std::string_view(chip.revisions[j - 1]) >= std::string_view(revision)) {
      return false;
    }
  }
  if (chip.tesk25 != (chip.deviceId >= 0x0090 && chip.deviceId <= 0x0097)) return false;
  if (chip.pcieFlashCard && (chip.discoveryFamilies & CHIP_FAMILY_PCIESSD) == 0) return false;
  return true;
}

constexpr bool TableIsSound() {
  for (std::size_t i = 0; i < std::size(kChips); ++i) {
    if (!RowIsSound(kChips[i])) return false;
    for (std::size_t k = i + 1; k < std::size(kChips); ++k) {
      if (kChips[k].deviceId == kChips[i].deviceId ||
          std::string_view(kChips[k].name) == std::string_view(kChips[i].name)) {
        return false;
      }
    }
  }
  return true;
}
}  // namespace chipcheck

static_assert(chipcheck::TableIsSound(),
              "one row per chip and name, known families, ascending steppings within the "
              "listing's column");
static_assert(
    [] {
      for (const ChipRow& chip : kChips) {
        if (chip.pcieFlashCard) return chip.deviceId == 0x007E;
      }
      return false;
    }(),
    "the flash card has its row");
static_assert(ChipAcceptsImageOf(0x0080, 0x006E) && ChipAcceptsImageOf(0x0064, 0x0065) &&
                  !ChipAcceptsImageOf(0x0070, 0x0072) && ChipAcceptsImageOf(0x1234, 0x1234),
              "image families");

}  // namespace tesk2
