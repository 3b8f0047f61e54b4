// list-devices: lists every adapter the controller access library finds, with the devices, RAID
// volumes, RAID member disks and hot-spare disks behind it, one line each: the controller's
// device handle, the SAS address (or a volume's world-wide ID) and the INQUIRY vendor and
// product. It uses only the library's public interface.
//
//   list-devices
//
// Exit status 0 when the library started and found at least one adapter, 1 otherwise.
#include <VornLib2.h>

#include <cstdio>
#include <string>

namespace {

// A fixed-width INQUIRY text without its trailing blanks; "-" when it is empty.
std::string InquiryText(const U8* pText, size_t width) {
  std::string text;
  for (size_t i = 0; i < width; ++i) {
    const char c = static_cast<char>(pText[i]);
    text += (c >= 0x20 && c < 0x7F) ? c : ' ';
  }
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string("-") : text.substr(0, end + 1);
}

void PrintLine(const char* indent, const char* kind, U16 devHandle, const char* addressKind,
               ZANDRI_UINT64 address, const U8* pInquiry) {
  const std::string vendor = InquiryText(pInquiry + 8, 8);
  const std::string product = InquiryText(pInquiry + 16, 16);
  std::printf("%s%s 0x%04X %s 0x%016llX %s %s\n", indent, kind, devHandle, addressKind,
              static_cast<unsigned long long>(address), vendor.c_str(), product.c_str());
}

void ListDevices(VORNLIB2_HANDLE adapter) {
  for (U32 i = 0;; ++i) {
    VORNLIB2_HANDLE handle = 0;
    if (VornLib2GetDeviceHandle(&adapter, i, &handle) != ZANDRI_STATUS_SUCCESS) {
      break;
    }
    VORNLIB2_DEVICE_PROPERTIES device;
    U32 size = sizeof(device);
    if (VornLib2GetDeviceProperties(&handle, &device, &size) != ZANDRI_STATUS_SUCCESS) {
      continue;
    }
    const bool volume = device.RaidVolumeHandle != 0;
    PrintLine("\t", "device", device.DriverInfo.DevHandle, volume ? "wwid" : "sas",
              device.DriverInfo.SasAddress, device.DriverInfo.InquiryData);
  }
}

void ListDisk(const char* indent, const char* kind, VORNLIB2_HANDLE handle) {
  VORNLIB2_RAID_PHYS_DISK_INFO disk;
  U32 size = sizeof(disk);
  if (VornLib2GetRaidPhysDiskProperties(&handle, &disk, &size) != ZANDRI_STATUS_SUCCESS) {
    return;
  }
  PrintLine(indent, kind, disk.Config.DevHandle, "sas", disk.DriverInfo.SasAddress,
            disk.DriverInfo.InquiryData);
}

void ListVolumes(VORNLIB2_HANDLE adapter) {
  for (U32 i = 0;; ++i) {
    VORNLIB2_HANDLE handle = 0;
    if (VornLib2GetRaidVolumeHandle(&adapter, i, &handle) != ZANDRI_STATUS_SUCCESS) {
      break;
    }
    VORNLIB2_RAID_VOLUME_PROPERTIES volume;
    U32 size = sizeof(volume);
    if (VornLib2GetRaidVolumeProperties(&handle, &volume, &size) != ZANDRI_STATUS_SUCCESS) {
      continue;
    }
    // The world-wide ID and INQUIRY data come from the device that stands for the volume.
    VORNLIB2_DEVICE_PROPERTIES device = {};
    if (volume.DeviceHandle != 0) {
      U32 deviceSize = sizeof(device);
      if (VornLib2GetDeviceProperties(&volume.DeviceHandle, &device, &deviceSize) !=
          ZANDRI_STATUS_SUCCESS) {
        device = {};
      }
    }
    PrintLine("\t", "volume", volume.VolDevHandle, "wwid", device.DriverInfo.SasAddress,
              device.DriverInfo.InquiryData);
    for (U32 m = 0;; ++m) {
      VORNLIB2_HANDLE disk = 0;
      if (VornLib2GetRaidPhysDiskHandle(&handle, m, &disk) != ZANDRI_STATUS_SUCCESS) {
        break;
      }
      ListDisk("\t\t", "member", disk);
    }
  }
}

void ListHotSpares(VORNLIB2_HANDLE adapter) {
  for (U32 i = 0;; ++i) {
    VORNLIB2_HANDLE disk = 0;
    if (VornLib2GetHotSpareHandle(&adapter, i, &disk) != ZANDRI_STATUS_SUCCESS) {
      break;
    }
    ListDisk("\t", "spare", disk);
  }
}

}  // namespace

int main() {
  if (VornLib2Init() != ZANDRI_STATUS_SUCCESS) {
    std::fprintf(stderr, "list-devices: the library did not start\n");
    return 1;
  }
  U32 count = 0;
  // No flag: every control node and chip, with the device map and the RAID map.
  const ZANDRI_STATUS discovery = VornLib2GetAdapterCount(&count, 0);
  if (count == 0) {
    std::fprintf(stderr, "list-devices: no adapter found (status %u)\n",
                 static_cast<unsigned>(discovery));
    return 1;
  }
  for (U32 i = 0; i < count; ++i) {
    VORNLIB2_ADAPTER_INFO info;
    U32 size = sizeof(info);
    if (VornLib2GetAdapterInfo(i, nullptr, &info, &size) != ZANDRI_STATUS_SUCCESS) {
      continue;
    }
    std::printf("adapter %u: %s, %s\n", static_cast<unsigned>(i),
                info.SystemAdapterInfo.FriendlyName, info.SystemAdapterInfo.DeviceDescription);
    ListDevices(info.Handle);
    ListVolumes(info.Handle);
    ListHotSpares(info.Handle);
  }
  return 0;
}
