// Configuration pages. Stored pages keep three copies as blobs ("page.<id>.current",
// ".default", ".persistent"); the status pages (IO unit page 0, SAS IO unit page 0) and the
// device and RAID pages are built from the adapter's state when they are read.
//
// Page ids: "TT.NN" for a standard page (type, number), "0f.EE.NN" for an extended page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "controller/model.h"
#include "driver/controller_api.h"

namespace emu::ctl {

inline constexpr uint8_t kPageTypeIoUnit = 0x00;
inline constexpr uint8_t kPageTypeIoc = 0x01;
inline constexpr uint8_t kPageTypeBios = 0x02;
inline constexpr uint8_t kPageTypeRaidVolume = 0x08;
inline constexpr uint8_t kPageTypeManufacturing = 0x09;
inline constexpr uint8_t kPageTypeRaidPhysDisk = 0x0A;
inline constexpr uint8_t kPageTypeExtended = 0x0F;
inline constexpr uint8_t kExtSasIoUnit = 0x10;
inline constexpr uint8_t kExtSasExpander = 0x11;
inline constexpr uint8_t kExtSasDevice = 0x12;
inline constexpr uint8_t kExtSasPhy = 0x13;
inline constexpr uint8_t kExtLog = 0x14;
inline constexpr uint8_t kExtEnclosure = 0x15;
inline constexpr uint8_t kExtRaidConfig = 0x16;
inline constexpr uint8_t kExtEthernet = 0x19;

inline constexpr uint8_t kAttrChangeable = 0x10;
inline constexpr uint8_t kAttrPersistent = 0x20;

std::string PageId(uint8_t type, uint8_t extType, uint8_t number);

// A new zero-filled page of `size` bytes with its header filled in.
std::vector<uint8_t> NewPage(uint8_t type, uint8_t extType, uint8_t number, uint8_t version,
                             size_t size);

// Stored page copies.
const std::vector<uint8_t>* StoredPage(const AdapterStore& store, const std::string& id, Copy copy);
void PutStoredPage(AdapterStore& store, const std::string& id, Copy copy,
                   std::span<const uint8_t> bytes);
// Stores the page as its default, current and (for a persistent page) persistent copy.
void InstallPage(AdapterStore& store, std::span<const uint8_t> page);

// The page ids of every stored page.
std::vector<std::string> StoredPageIds(const AdapterStore& store);
// Whether the page keeps a persistent copy.
bool PageIsPersistent(const std::string& id);
bool IsManufacturingPage(const std::string& id);

// What the reset does to the pages: a missing persistent copy is rebuilt from the default, the
// current copy becomes the persistent one, and Ethernet page 0 shows Ethernet page 1's settings.
void ResetPages(AdapterStore& store);

// Erases the persistent copies of the manufacturing pages or of all other pages.
void ErasePersistentPages(AdapterStore& store, bool manufacturing);

}  // namespace emu::ctl
