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
#include "tesk2/tesk2_chips.h"

namespace {

// Finds adapters by asking the driver's control nodes for controllers 0 to 254 and keeps an entry
// for each answer whose chip passes the family filter. DiscoverAdapters drives it:
// FillAdapterEntry turns the driver's answer into an entry, CompleteAdapterEntry adds the IOC
// facts and the integrated-RAID mark, FendrelFilterAdapter may take entries out again, and
// DiscoverDevices then runs for those left. The discovery flags in the extension steer the whole
// path, from the nodes opened to the vendor ID recorded. The two tables are constants, and the
// chip table is checked at compile time.
struct ControlNode {
  const char* Path;
  U32 RequiredFlags;  // with the family filter on, one of these must be set; 0: always tried
};

// Nodes are tried in this order. With the filter on and SAS3 as the sole family, /dev/vorn2ctl_fd
// and /dev/vorn3ctl are opened and the other two are skipped.
constexpr ControlNode gDevicePath[] = {
    {"/dev/vorn2ctl_fd", 0},
    {"/dev/vorn2ctl", VORNLIB2_DISC_FLAG_FAMILY_SAS2 | VORNLIB2_DISC_FLAG_PCIESSD},
    {"/dev/hpvsactl", VORNLIB2_DISC_FLAG_FAMILY_OEM_RAIDMODE},
    {"/dev/vorn3ctl", VORNLIB2_DISC_FLAG_FAMILY_SAS3},
};

constexpr const char* kUnknownChipName = "Unknown";
constexpr U32 kProbeCount = 255;  // controller numbers 0 to 254 behind each node

constexpr U16 kPciVendorZandri = 0x1000;
constexpr U16 kPciVendorOem = 0x1590;

// The discovery flags that keep a chip of the chip table with the family filter on.
constexpr U32 FamilyFlagsOf(const tesk2::ChipRow& chip) {
  U32 flags = 0;
  if (chip.discoveryFamilies & tesk2::CHIP_FAMILY_SAS2) flags |= VORNLIB2_DISC_FLAG_FAMILY_SAS2;
  if (chip.discoveryFamilies & tesk2::CHIP_FAMILY_SAS3) flags |= VORNLIB2_DISC_FLAG_FAMILY_SAS3;
  if (chip.discoveryFamilies & tesk2::CHIP_FAMILY_OEM_RAIDMODE) {
    flags |= VORNLIB2_DISC_FLAG_FAMILY_OEM_RAIDMODE;
  }
  if (chip.discoveryFamilies & tesk2::CHIP_FAMILY_PCIESSD) flags |= VORNLIB2_DISC_FLAG_PCIESSD;
  return flags;
}

// Every chip is kept by a flag that opens a node it is found behind; the flash card by the
// flash-card flag.
constexpr bool ChipFamiliesAreSound() {
  for (const tesk2::ChipRow& chip : tesk2::kChips) {
    const U32 flags = FamilyFlagsOf(chip);
    if (flags == 0) return false;
    if (chip.pcieFlashCard && (flags & VORNLIB2_DISC_FLAG_PCIESSD) == 0) return false;
  }
  return true;
}
static_assert(ChipFamiliesAreSound(), "each chip kept by a family flag");

// The chip the flash cards carry: it is also sold on plain adapters, which the flash-card filter
// tells apart by their manufacturing page 0.
bool MayBeFlashCardChip(U32 pciDeviceId) {
  const tesk2::ChipRow* chip = tesk2::FindChip(pciDeviceId);
  return chip != nullptr && !chip->pcieFlashCard &&
         (chip->discoveryFamilies & tesk2::CHIP_FAMILY_PCIESSD) != 0;
}

bool FilterOn(U32 flags) {
  return (flags & VORNLIB2_DISC_FLAG_USE_FAMILY_FILTER) != 0;
}

// Copies a driver text of at most capacity bytes into dst, always NUL-terminated.
void CopyBoundedText(char* dst, std::size_t dstSize, const char* src, std::size_t capacity) {
  // strnlen stops at capacity because the text may fill its field without a NUL. For 32 such bytes
  // and a 16-byte dst, n goes from 32 to 15 and dst[15] gets the NUL. dstSize must be at least 1,
  // or the subtraction wraps.
  std::size_t n = strnlen(src, capacity);
  if (n >= dstSize) {
    n = dstSize - 1;
  }
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

// Leaves the firmware version alone; FillAdapterEntry stores it itself after this call.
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
  const tesk2::ChipRow* chip = tesk2::FindChip(pAdapter->PciDeviceId);
  pAdapter->IsPcieSsd = (chip != nullptr && chip->pcieFlashCard) ? 1 : 0;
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
  const tesk2::ChipRow* chip = tesk2::FindChip(pAdapter->PciDeviceId);
  pAdapter->IsTesk25 = (chip != nullptr && chip->tesk25) ? 1 : 0;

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
  pExt->LastAdapterFound = nullptr;
  pExt->NextHandleSerial = 1;
  const U32 flags = pExt->DiscoveryFlags;

  for (const ControlNode& node : gDevicePath) {
    if (FilterOn(flags) && node.RequiredFlags != 0 && (flags & node.RequiredFlags) == 0) {
      continue;
    }
    int fd = open(node.Path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      // A node that does not exist is no driver's; one that exists but will not open (no
      // permission, busy) hides every adapter behind it.
      const int err = errno;
      if (err != ENOENT && err != ENODEV && err != ENXIO) {
        NoteSkippedAdapter(pExt, node.Path, VORNLIB2_SKIPPED_WHOLE_NODE, nullptr, err,
                           ZANDRI_STATUS_IOCTL_ERROR);
      }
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
      const tesk2::ChipRow* pChip = tesk2::FindChip(info.PciDeviceId);
      if (FilterOn(flags) && pChip != nullptr && (flags & FamilyFlagsOf(*pChip)) == 0) {
        continue;
      }
      VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
      if (VornLib2DeviceListAddAdapterEntry(pExt, &pAdapter) != ZANDRI_STATUS_SUCCESS) {
        result = ZANDRI_STATUS_NO_MEMORY;
        continue;
      }
      FillAdapterEntry(pExt, pAdapter, info, probe, node.Path,
                       pChip != nullptr ? pChip->name : kUnknownChipName);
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
    } else if (MayBeFlashCardChip(pAdapter->PciDeviceId) &&
               std::memcmp(pPage + kChipNameOffset, kExpectedChipName, sizeof(kExpectedChipName)) !=
                   0) {
      result = VornLib2RemoveAdapterEntry(pExt, handle);
    }
    pAdapter = pNext;
  }
  return result;
}
