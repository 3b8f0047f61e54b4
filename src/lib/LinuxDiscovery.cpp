// Adapter discovery: probes the driver's control nodes, keeps the adapters whose chip passes
// the family filter, names the chip, reads the IOC facts; then runs device discovery.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "VornLibConfig.h"
#include "VornLibDriver.h"
#include "VornLibInternal.h"
#include "VornLibScsi.h"

namespace {

struct ControlNode {
  const char* Path;
  U32 RequiredFlags;  // with the family filter on, one of these must be set; 0: always tried
};

constexpr ControlNode gDevicePath[] = {
    {"/dev/vorn2ctl_fd", 0},
    {"/dev/vorn2ctl", VORNLIB2_DISC_FLAG_FAMILY_SAS2 | VORNLIB2_DISC_FLAG_PCIESSD},
    {"/dev/hpvsactl", VORNLIB2_DISC_FLAG_FAMILY_OEM_RAIDMODE},
    {"/dev/vorn3ctl", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
};

struct ChipEntry {
  U16 PciDeviceId;
  const char* Name;
  U32 FamilyFlags;  // with the family filter on, one of these must be set for the chip to stay
};

constexpr ChipEntry kChipTable[] = {
    {0x0045, "HP_0045", VORNLIB2_DISC_FLAG_FAMILY_OEM_RAIDMODE},
    {0x0047, "HP_0047", VORNLIB2_DISC_FLAG_FAMILY_OEM_RAIDMODE},
    {0x0064, "Quell_1", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0065, "Quell_2", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x006E, "Soven_3", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0070, "Pirel", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0072, "Mosk", VORNLIB2_DISC_FLAG_FAMILY_SAS2 | VORNLIB2_DISC_FLAG_PCIESSD},
    {0x0074, "Tavin_1", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0076, "Tavin_2", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0077, "Tavin_3", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x007E, "ZandriNolvex", VORNLIB2_DISC_FLAG_PCIESSD},
    {0x0080, "Darro_1", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0081, "Darro_2", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0082, "Darro_3", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0083, "Darro_4", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0084, "Darro_5", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0085, "Darro_6", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0086, "Soven_1", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0087, "Soven_2", VORNLIB2_DISC_FLAG_FAMILY_SAS2},
    {0x0090, "Castry_1", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0091, "Castry_2", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0092, "Castry_3", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0093, "Castry_4", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0094, "Castry_5", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0095, "Castry_6", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0096, "Lirra", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
    {0x0097, "Hovet", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
};

constexpr const char* kUnknownChipName = "Unknown";
constexpr U32 kProbeCount = 255;  // controller numbers 0 to 254 behind each node

constexpr U16 kPciVendorZandri = 0x1000;
constexpr U16 kPciVendorOem = 0x1590;
constexpr U16 kPciDeviceFlashCard = 0x007E;
constexpr U16 kPciDeviceMosk = 0x0072;

// Each chip has one row (the look-up takes the first), a name of its own that fits the adapter's
// name field whole, and family flags that, with the family filter on, keep it on a node that is
// tried for one of them; the flash card is kept with the flash-card flag.
constexpr bool ChipTableIsSound() {
  constexpr U32 kNodeFamilies = VORNLIB2_DISC_FLAG_FAMILY_SAS2 | VORNLIB2_DISC_FLAG_FAMILY_SAS3 |
                                VORNLIB2_DISC_FLAG_FAMILY_OEM_RAIDMODE | VORNLIB2_DISC_FLAG_PCIESSD;
  bool flashCardKept = false;
  for (std::size_t i = 0; i < std::size(kChipTable); ++i) {
    const ChipEntry& chip = kChipTable[i];
    const std::string_view name = chip.Name;
    if (name.empty() || name.size() >= VORNLIB2_MAX_STRING || name == kUnknownChipName) {
      return false;
    }
    if (chip.FamilyFlags == 0 || (chip.FamilyFlags & ~kNodeFamilies) != 0) return false;
    if (chip.PciDeviceId == kPciDeviceFlashCard) {
      flashCardKept = (chip.FamilyFlags & VORNLIB2_DISC_FLAG_PCIESSD) != 0;
    }
    for (std::size_t j = i + 1; j < std::size(kChipTable); ++j) {
      if (kChipTable[j].PciDeviceId == chip.PciDeviceId || name == kChipTable[j].Name) {
        return false;
      }
    }
  }
  return flashCardKept;
}
static_assert(ChipTableIsSound(), "one row and one name per chip, each kept by a family flag");

const ChipEntry* FindChip(U32 pciDeviceId) {
  for (const ChipEntry& chip : kChipTable) {
    if (chip.PciDeviceId == pciDeviceId) {
      return &chip;
    }
  }
  return nullptr;
}

bool FilterOn(U32 flags) {
  return (flags & VORNLIB2_DISC_FLAG_USE_FAMILY_FILTER) != 0;
}

// Copies a driver text of at most capacity bytes into dst, always NUL-terminated.
void CopyBoundedText(char* dst, std::size_t dstSize, const char* src, std::size_t capacity) {
  std::size_t n = strnlen(src, capacity);
  if (n >= dstSize) {
    n = dstSize - 1;
  }
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

void CopyDriverIocInfo(VORNLIB2_DRIVER_ADAPTER_INFO* pDi, const VORN_DRV_IOC_INFO* pInfo) {
  pDi->AdapterType = pInfo->AdapterType;
  pDi->TeskPortNumber = pInfo->PortNumber;
  pDi->PciDeviceId = pInfo->PciDeviceId;
  pDi->PciDeviceHwRev = pInfo->PciRevision;
  pDi->PciSSDeviceId = pInfo->SubsystemDeviceId;
  pDi->PciSSVendorId = pInfo->SubsystemVendorId;
  pDi->HostScsiId = pInfo->HostScsiId;
  pDi->NumDevicesAttached = pInfo->NumDevicesAttached;
  CopyBoundedText(pDi->DriverVersion, sizeof(pDi->DriverVersion), pInfo->DriverVersion,
                  sizeof(pInfo->DriverVersion));
  pDi->PciAddress.u.AsDWORD = pInfo->PciLocation;
}

namespace {

// Fills a new adapter entry from the IOC information of probe `probe` on node `path`.
void FillAdapterEntry(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_ADAPTER_ENTRY* pAdapter,
                      const VORN_DRV_IOC_INFO& info, U32 probe, const char* path,
                      const char* chipName) {
  VornLib2CreateEntryHeaderWithLun1(pExt, pAdapter, VORNLIB2_ENTRY_TYPE_ADAPTER, probe, 0, 0, 0);

  VORNLIB2_ADAPTER_INFO& ai = pAdapter->AdapterInfo;
  std::snprintf(ai.SystemAdapterInfo.DeviceDescription,
                sizeof(ai.SystemAdapterInfo.DeviceDescription), "SAS Host %d",
                static_cast<int>(probe));
  CopyBoundedText(ai.SystemAdapterInfo.FriendlyName, sizeof(ai.SystemAdapterInfo.FriendlyName),
                  chipName, VORNLIB2_MAX_STRING);

  ai.Handle = pAdapter->Header.Handle;
  VORNLIB2_DRIVER_ADAPTER_INFO& di = ai.DriverAdapterInfo;
  CopyDriverIocInfo(&di, &info);
  di.TeskVersion = info.FirmwareVersion;

  pAdapter->PciDeviceId = static_cast<U16>(info.PciDeviceId);
  pAdapter->PciSSDeviceId = static_cast<U16>(info.SubsystemDeviceId);
  pAdapter->PciSSVendorId = static_cast<U16>(info.SubsystemVendorId);
  pAdapter->PciLocation = info.PciLocation;
  pAdapter->PciVendorId = (pExt->DiscoveryFlags & VORNLIB2_DISC_FLAG_FAMILY_OEM_RAIDMODE)
                              ? kPciVendorOem
                              : kPciVendorZandri;
  CopyBoundedText(pAdapter->DevicePath, sizeof(pAdapter->DevicePath), path,
                  VORNLIB2_DEVICE_PATH_LEN);
  pAdapter->IsPcieSsd = (pAdapter->PciDeviceId == kPciDeviceFlashCard) ? 1 : 0;
}

}  // namespace

ZANDRI_STATUS CompleteAdapterEntry(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                   VORNLIB2_ADAPTER_ENTRY* pAdapter) {
  TESK2_IOC_FACTS_REPLY facts;
  std::memset(&facts, 0, sizeof(facts));
  U32 factsSize = sizeof(facts);
  ZANDRI_STATUS status = GetIocFacts(pExt, &pAdapter->Header.Handle, &facts, &factsSize, nullptr);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  std::memset(&pAdapter->IocFacts, 0, sizeof(pAdapter->IocFacts));
  std::memcpy(&pAdapter->IocFacts, &facts, factsSize <= sizeof(facts) ? factsSize : sizeof(facts));
  pAdapter->InfoValid = 1;
  pAdapter->IsTesk25 = IsTesk25DeviceId(pAdapter->PciDeviceId);

  U32 isRaid = 0;
  (void)IsRaidFirmware(pExt, &pAdapter->Header.Handle, &isRaid);
  pAdapter->IsIRFirmware = isRaid;
  pAdapter->AdapterInfo.DriverAdapterInfo.IsIRFirmware = isRaid ? TRUE : FALSE;
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS DiscoverAdapters(VORNLIB2_LIBRARY_EXTENSION* pExt) {
  if (pExt == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  if (pExt->AdapterCount != 0) {
    return ZANDRI_STATUS_SUCCESS;
  }
  ZANDRI_STATUS result = ZANDRI_STATUS_FAILED;
  pExt->AdapterCount = 0;
  pExt->AdapterList = nullptr;
  pExt->NextHandleSerial = 1;
  const U32 flags = pExt->DiscoveryFlags;

  for (const ControlNode& node : gDevicePath) {
    if (FilterOn(flags) && node.RequiredFlags != 0 && (flags & node.RequiredFlags) == 0) {
      continue;
    }
    int fd = open(node.Path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    for (U32 probe = 0; probe < kProbeCount; ++probe) {
      VORN_DRV_IOC_INFO info;
      std::memset(&info, 0, sizeof(info));
      info.Header = DriverHeader(probe, sizeof(info));
      if (ioctl(fd, VORN_DRV_IOCTL_IOC_INFO, &info) != 0) {
        // ENODEV (or ENXIO) is the driver's "no controller with that number". Anything else
        // is a controller the driver knows but could not describe: it is left out like an
        // empty number, but noted, since every adapter after it moves up one number.
        const int err = errno;
        if (err != ENODEV && err != ENXIO) {
          NoteSkippedAdapter(pExt, node.Path, probe, nullptr, err, ZANDRI_STATUS_IOCTL_ERROR);
        }
        continue;
      }
      const ChipEntry* pChip = FindChip(info.PciDeviceId);
      if (FilterOn(flags) && pChip != nullptr && (flags & pChip->FamilyFlags) == 0) {
        continue;
      }
      VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
      if (VornLib2DeviceListAddAdapterEntry(pExt, &pAdapter) != ZANDRI_STATUS_SUCCESS) {
        result = ZANDRI_STATUS_NO_MEMORY;
        continue;
      }
      FillAdapterEntry(pExt, pAdapter, info, probe, node.Path,
                       pChip != nullptr ? pChip->Name : kUnknownChipName);
      ZANDRI_STATUS status = CompleteAdapterEntry(pExt, pAdapter);
      if (status != ZANDRI_STATUS_SUCCESS) {
        result = status;  // the entry stays, to be completed by GetAdapterInfo
      }
    }
    close(fd);
  }

  if ((flags & VORNLIB2_DISC_FLAG_PCIESSD) != 0) {
    result = FendrelFilterAdapter(pExt);
  }
  for (VORNLIB2_ADAPTER_ENTRY* p = pExt->AdapterList; p != nullptr; p = p->Next) {
    result = DiscoverDevices(pExt, &p->Header.Handle);
  }
  return result;
}

ZANDRI_STATUS FendrelFilterAdapter(VORNLIB2_LIBRARY_EXTENSION* pExt) {
  if (pExt == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  constexpr U32 kChipNameOffset = offsetof(TESK2_CONFIG_PAGE_MAN_0, ChipName);
  constexpr char kExpectedChipName[4] = {'6', '2', '0', '2'};
  ZANDRI_STATUS result = ZANDRI_STATUS_SUCCESS;

  VORNLIB2_ADAPTER_ENTRY* pAdapter = pExt->AdapterList;
  while (pAdapter != nullptr) {
    VORNLIB2_ADAPTER_ENTRY* pNext = pAdapter->Next;
    VORNLIB2_HANDLE handle = pAdapter->Header.Handle;
    U32 pageSize = 0;
    ZANDRI_STATUS status = VornLib2ConfigGetManufacturingPage0(&handle, nullptr, &pageSize,
                                                               VornLib2ConfigActionHeader);
    if (status != ZANDRI_STATUS_SUCCESS) {
      result = status;
      pAdapter = pNext;
      continue;
    }
    // The block always covers the chip name, so a short page reads as zeros there.
    const U32 blockSize = pageSize > kChipNameOffset + sizeof(kExpectedChipName)
                              ? pageSize
                              : kChipNameOffset + sizeof(kExpectedChipName);
    const LibBlock page = LibAllocHolder(pExt, 1, blockSize);
    U8* pPage = page.get();
    if (pPage == nullptr) {
      result = ZANDRI_STATUS_NO_MEMORY;
      pAdapter = pNext;
      continue;
    }
    U32 length = pageSize;
    status =
        VornLib2ConfigGetManufacturingPage0(&handle, pPage, &length, VornLib2ConfigActionNVRAM);
    if (status != ZANDRI_STATUS_SUCCESS) {
      result = status;
    } else if (pAdapter->PciDeviceId == kPciDeviceMosk &&
               std::memcmp(pPage + kChipNameOffset, kExpectedChipName, sizeof(kExpectedChipName)) !=
                   0) {
      result = VornLib2RemoveAdapterEntry(pExt, handle);
    }
    pAdapter = pNext;
  }
  return result;
}
