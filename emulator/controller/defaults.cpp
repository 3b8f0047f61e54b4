// The default contents of a new adapter (`ControllerPopulate`), per profile:
//   it     IT firmware with an NVDATA image for the chip, a boot region with x86 BIOS, EFI and
//          FCODE images, manufacturing pages, a VPD with a serial number, eight PHYs (two links
//          up, the rest down), two end devices (a SAS disk and a SATA solid-state disk);
//   ir     IR firmware, a boot region with an x86 BIOS only, the same pages, and a mirrored RAID
//          volume made of the two disks;
//   empty  blank flash (no firmware, no boot region), blank manufacturing data, no devices.
#include <cstdio>
#include <string>

#include "controller/flash.h"
#include "controller/model.h"
#include "controller/pages.h"
#include "controller/wire.h"
#include "driver/controller_api.h"
#include "image.h"

namespace emu {

namespace {

using namespace emu::ctl;
namespace img = tamsel::image;

constexpr unsigned kPhys = 8;
constexpr size_t kMpbSize = 4096;

struct Profile {
  bool firmware = false;
  bool ir = false;
  bool manufacturingData = false;
};

// The adapter's SAS address: a fixed upper half, and a lower half that mixes the PCI bus, IOC
// number and device into a fixed pattern (a one-to-one mix, so every adapter of a fleet gets its
// own address). The pattern is chosen so that on the two adapters of the default fleet every
// digit is non-zero and differs from its neighbours, for the PHYs (the address plus 0 to 7 in the
// last digit, which never carries) and the end devices alike.
constexpr uint32_t kSasAddressHigh = 0x5A6B7C8D;
constexpr uint32_t kSasAddressPattern = 0x47E3C5A1;

uint64_t BaseSasAddress(const AdapterIdentity& id) {
  uint32_t mix =
      ((id.bus & 0xFFFu) << 20) | ((id.iocNumber & 0xFFu) << 12) | ((id.device & 0x1Fu) << 4);
  return (uint64_t{kSasAddressHigh} << 32) | (kSasAddressPattern ^ mix);
}

std::vector<uint8_t> BuildFirmwareImage(const AdapterIdentity& id, bool ir) {
  img::FirmwareParams p = ir ? img::DefaultIrFirmware() : img::FirmwareParams{};
  p.productId = ir ? img::kDefaultIrProductId : img::kDefaultItProductId;
  p.fwVersion = ir ? img::MakeVersion(20, 0, 6, 0) : img::MakeVersion(20, 0, 7, 0);
  p.nvdataVersion = img::MakeVersion(0x0B, 0x00, 0x0A, 0x05);
  if (ir) p.iocCapabilities |= kCapabilityIntegratedRaid;
  if (id.deviceId >= 0x0090 && id.deviceId <= 0x0097) p.teskVersion = img::MakeVersion(2, 5, 0, 0);
  p.devices = {img::SupportedDevice{}};
  p.devices[0].deviceId = id.deviceId;
  p.devices[0].lowRev = 0;
  p.devices[0].highRev = 0xFF;
  p.nvdata = {img::NvdataParams{}};
  p.nvdata[0].pciDeviceId = id.deviceId;
  p.nvdata[0].revision = 0xFF;
  p.nvdata[0].productText = ir ? "ZN-8i IR" : "ZN-8i IT";
  return img::BuildFirmware(p);
}

std::vector<uint8_t> BuildBootRegion(const AdapterIdentity& id, bool ir) {
  img::BootParams p;
  img::BootCoreImage x86;
  x86.type = img::CodeType::X86;
  x86.version = img::MakeVersion(7, 21, 0, 0);
  x86.deviceId = id.deviceId;
  p.images = {x86};
  if (!ir) {
    img::BootCoreImage efi;
    efi.type = img::CodeType::Efi;
    efi.version = img::MakeVersion(7, 2, 0, 1);
    efi.deviceId = id.deviceId;
    img::BootCoreImage fcode;
    fcode.type = img::CodeType::FCode;
    fcode.version = img::MakeVersion(1, 0, 12, 0);
    fcode.deviceId = id.deviceId;
    p.images.push_back(efi);
    p.images.push_back(fcode);
  }
  return img::BuildBootImage(p);
}

uint32_t X86Version(std::span<const uint8_t> boot) {
  for (const auto& image : img::ParseBoot(boot).images)
    if (!image.app && image.codeType == 0) return image.version;
  return 0;
}

void PutManufacturingPages(AdapterStore& store, const AdapterIdentity& id, const Profile& prof) {
  char text[32];
  std::vector<uint8_t> man0 = NewPage(kPageTypeManufacturing, 0, 0, 0, 76);
  std::snprintf(text, sizeof text, "ZSAS%04X", id.deviceId);
  PutText(man0, 4, 16, text);
  std::snprintf(text, sizeof text, "Rev %02X", id.revision);
  PutText(man0, 20, 8, text);
  if (prof.manufacturingData) {
    PutText(man0, 28, 16, prof.ir ? "ZN-8i IR" : "ZN-8i IT");
    std::snprintf(text, sizeof text, "A1-%04X-%02X", id.subDeviceId, id.revision);
    PutText(man0, 44, 16, text);
    std::snprintf(text, sizeof text, "TR%04X%02X%02X", id.deviceId, id.bus & 0xFF,
                  id.iocNumber & 0xFF);
    PutText(man0, 60, 16, text);
  }
  InstallPage(store, man0);

  std::vector<uint8_t> man1 = NewPage(kPageTypeManufacturing, 0, 1, 0, 260);
  if (prof.manufacturingData) {
    std::snprintf(text, sizeof text, "SN%07u",
                  (id.deviceId * 1000u + id.bus * 10u + id.iocNumber) % 10000000u);
    img::VpdParams vpd;
    vpd.idString = prof.ir ? "ZN-8i IR SAS HBA" : "ZN-8i IT SAS HBA";
    vpd.areas = img::DefaultVpdAreas(text);
    std::vector<uint8_t> image = img::BuildVpdImage(vpd);
    for (size_t i = 0; i < image.size() && i < 256; ++i)
      man1[4 + i] = image[i];
  }
  InstallPage(store, man1);

  std::vector<uint8_t> man2 = NewPage(kPageTypeManufacturing, 0, 2, 0, 32);
  Put16(man2, 4, id.deviceId);
  Put8(man2, 6, id.revision);
  for (size_t i = 0; i < 6; ++i)
    Put32(man2, 8 + 4 * i, 0x00010000u * static_cast<uint32_t>(i + 1) | 0x5A);
  InstallPage(store, man2);

  std::vector<uint8_t> man5 = NewPage(kPageTypeManufacturing, 0, 5, 1, 16 + 16 * kPhys);
  Put8(man5, 4, kPhys);
  uint64_t base = prof.manufacturingData ? BaseSasAddress(id) : 0;
  for (unsigned i = 0; i < kPhys; ++i) {
    uint64_t wwid = (base & 0xFFFFFFFF00000000ull) | static_cast<uint32_t>(base + i);
    Put32(man5, 16 + 16 * i, static_cast<uint32_t>(wwid));
    Put32(man5, 20 + 16 * i, static_cast<uint32_t>(wwid >> 32));
  }
  InstallPage(store, man5);
}

void PutSettingsPages(AdapterStore& store, const AdapterIdentity& id, uint32_t biosVersion) {
  std::vector<uint8_t> bios3 = NewPage(kPageTypeBios, 0, 3, 0, 32);
  Put32(bios3, 8, biosVersion);
  Put8(bios3, 12, static_cast<uint8_t>(id.bus));
  Put8(bios3, 13, static_cast<uint8_t>((id.device << 3) | (id.function & 7)));
  InstallPage(store, bios3);

  std::vector<uint8_t> io1 = NewPage(kPageTypeIoUnit, 0, 1, 4, 8);
  InstallPage(store, io1);

  std::vector<uint8_t> io7 = NewPage(kPageTypeIoUnit, 0, 7, 1, 20);
  Put8(io7, 6, 8);      // PCIe width x8
  Put8(io7, 7, 3);      // PCIe speed
  Put16(io7, 16, 45);   // IOC temperature
  Put8(io7, 18, 2);     // degrees Celsius
  Put8(io7, 19, 0x40);  // IOC speed
  InstallPage(store, io7);

  std::vector<uint8_t> sas1 = NewPage(kPageTypeExtended, kExtSasIoUnit, 1, 1, 20 + 12 * kPhys);
  Put16(sas1, 10, 64);
  Put16(sas1, 14, 128);
  Put8(sas1, 16, kPhys);
  Put8(sas1, 17, 32);
  for (unsigned i = 0; i < kPhys; ++i) {
    size_t e = 20 + 12 * size_t{i};
    Put8(sas1, e, static_cast<uint8_t>(i / 4));
    Put8(sas1, e + 3, 0xA8);  // maximum 6.0 Gb/s, minimum 1.5 Gb/s
    Put32(sas1, e + 4, 0x00000008);
  }
  InstallPage(store, sas1);

  uint64_t sas = BaseSasAddress(id);
  for (uint8_t n = 0; n < 2; ++n) {
    std::vector<uint8_t> eth = NewPage(kPageTypeExtended, kExtEthernet, n, 1, 156);
    if (n == 0) Put8(eth, 8, 1);
    for (size_t i = 0; i < 6; ++i)
      Put8(eth, 20 + i, static_cast<uint8_t>(sas >> (8 * i)));
    if (n == 1) Put32(eth, 12, 0x00000004);  // IPv4, interface off
    PutText(eth, 124, 32, "tamsel-hba");
    InstallPage(store, eth);
  }
}

void PutPhys(AdapterStore& store, const std::vector<uint16_t>& attached) {
  SetNumber(store, "phy.count", kPhys);
  for (unsigned i = 0; i < kPhys; ++i) {
    uint8_t rate = 0x00;
    if (i < attached.size()) rate = i == 0 ? 0xAA : 0x99;
    if (i == attached.size()) rate = 0x10;  // a link that is down, with the PHY enabled
    SetNumber(store, PhyKey(i, "rate"), rate);
    SetNumber(store, PhyKey(i, "port"), i / 4);
    SetNumber(store, PhyKey(i, "attached"), i < attached.size() ? attached[i] : 0);
  }
}

struct DeviceSpec {
  uint16_t handle;
  uint32_t deviceInfo;
  const char* product;
  uint64_t maxLba;
  unsigned rotation;
  unsigned formFactor;
};

constexpr DeviceSpec kDevices[] = {
    {0x0009, 0x00000401, "ZD600 SAS", 0x45D964B7ull, 10000, 2},   // SAS disk, SSP target
    {0x000A, 0x00000081, "ZF8T SATA SSD", 0x3A3812AAFull, 1, 3},  // SATA solid-state disk
};

void PutDevices(AdapterStore& store, const AdapterIdentity& id) {
  uint64_t base = BaseSasAddress(id);
  unsigned index = 0;
  for (const DeviceSpec& d : kDevices) {
    uint16_t h = d.handle;
    SetNumber(store, DeviceKey(h, "sas_address"),
              (base ^ 0x0000000000F00000ull) + 0x100 * (index + 1));
    SetNumber(store, DeviceKey(h, "device_info"), d.deviceInfo);
    SetNumber(store, DeviceKey(h, "bus"), 0);
    SetNumber(store, DeviceKey(h, "target"), index);
    SetNumber(store, DeviceKey(h, "slot"), index);
    SetNumber(store, DeviceKey(h, "phy"), index);
    SetNumber(store, DeviceKey(h, "port"), 0);
    SetNumber(store, DeviceKey(h, "enclosure"), 1);
    store.setValue(DeviceKey(h, "vendor"), "ZANDRI");
    store.setValue(DeviceKey(h, "product"), d.product);
    store.setValue(DeviceKey(h, "revision"), "A1B2");
    char serial[16];
    std::snprintf(serial, sizeof serial, "ZD%02X%05u", id.bus & 0xFF,
                  1000 * id.iocNumber + index + 1);
    store.setValue(DeviceKey(h, "serial"), serial);
    SetNumber(store, DeviceKey(h, "max_lba"), d.maxLba);
    SetNumber(store, DeviceKey(h, "block_size"), 512);
    SetNumber(store, DeviceKey(h, "rotation"), d.rotation);
    SetNumber(store, DeviceKey(h, "form_factor"), d.formFactor);
    ++index;
  }
}

void PutVolume(AdapterStore& store, const AdapterIdentity& id) {
  constexpr uint16_t kVolume = 0x0140;
  SetNumber(store, VolumeKey(kVolume, "state"), 5);  // optimal
  SetNumber(store, VolumeKey(kVolume, "type"), 2);   // mirror
  SetNumber(store, VolumeKey(kVolume, "flags"), 1);  // enabled
  SetNumber(store, VolumeKey(kVolume, "wwid"),
            0x600A0B1C00000000ull | ((id.bus & 0xFFFu) << 8) | id.iocNumber);
  store.setValue(VolumeKey(kVolume, "members"), "0x00,0x01");
  SetNumber(store, VolumeKey(kVolume, "max_lba"), kDevices[0].maxLba & ~uint64_t{0x7FF});
  SetNumber(store, VolumeKey(kVolume, "block_size"), 512);
  SetNumber(store, DeviceKey(kVolume, "bus"), 1);
  SetNumber(store, DeviceKey(kVolume, "target"), 0);
  for (uint8_t n = 0; n < 2; ++n) {
    SetNumber(store, PhysDiskKey(n, "handle"), kDevices[n].handle);
    SetNumber(store, PhysDiskKey(n, "state"), 3);  // online
    SetNumber(store, PhysDiskKey(n, "volume"), kVolume);
  }
}

}  // namespace

bool ControllerPopulate(AdapterStore& store, std::string_view profile, std::string& error) {
  Profile prof;
  if (profile == "it") {
    prof = {true, false, true};
  } else if (profile == "ir") {
    prof = {true, true, true};
  } else if (profile == "empty") {
    prof = {false, false, false};
  } else {
    error = "unknown controller profile \"" + std::string(profile) + "\" (it, ir or empty)";
    return false;
  }
  const AdapterIdentity& id = store.identity();
  store.setValue(kValueProfile, profile);
  uint32_t biosVersion = 0;
  if (prof.firmware) {
    std::vector<uint8_t> fw = BuildFirmwareImage(id, prof.ir);
    PutRegion(store, kImageFirmware, fw);
    PutRegion(store, kImageBackup, fw);
    store.putBlob(kBlobRunningFirmware) = fw;
    std::vector<uint8_t> boot = BuildBootRegion(id, prof.ir);
    biosVersion = X86Version(boot);
    PutRegion(store, kImageBoot, boot);
  }
  PutManufacturingPages(store, id, prof);
  PutSettingsPages(store, id, biosVersion);
  if (prof.firmware) {
    // The manufacturing parameter block: the manufacturing pages as the factory wrote them.
    std::vector<uint8_t> mpb;
    for (uint8_t n : {0, 1, 2, 5})
      if (const auto* p = StoredPage(store, PageId(kPageTypeManufacturing, 0, n), Copy::Persistent))
        mpb.insert(mpb.end(), p->begin(), p->end());
    mpb.resize(kMpbSize, 0xFF);
    PutRegion(store, kImageManufacturing, mpb);
    PutDevices(store, id);
    PutPhys(store, {kDevices[0].handle, kDevices[1].handle});
    if (prof.ir) PutVolume(store, id);
  } else {
    PutPhys(store, {});
  }
  FirmwareInfo fw = RunningFirmware(store);
  SetNumber(store, kValueNvdataPersistent, fw.hasNvdata ? fw.nvdataVersion : 0);
  return true;
}

}  // namespace emu
