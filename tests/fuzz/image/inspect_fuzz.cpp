// Feeds arbitrary bytes to every reader of the image tool, as each file kind. Besides raw
// input, a mode patches valid images built in memory, so the walks are reached deep down.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "image.h"

using namespace tamsel::image;

namespace {

const Bytes& Valid(int which) {
  static const Bytes firmware = [] {
    FirmwareParams p;
    p.nvdata.push_back(NvdataParams{});
    p.devices.push_back(SupportedDevice{0x0070, 1, 3});
    return BuildFirmware(p);
  }();
  static const Bytes boot = [] {
    BootParams p;
    BootCoreImage efi, fcode;
    efi.type = CodeType::Efi;
    fcode.type = CodeType::FCode;
    fcode.version = MakeVersion(1, 0, 7, 0);
    p.images = {BootCoreImage{}, efi, fcode};
    p.apps = {BootAppImage{}};
    return BuildBootImage(p);
  }();
  static const Bytes flash = BuildCompleteFlash(FlashParams{});
  static const Bytes vpd = [] {
    const std::string t = BuildVpdFile(VpdParams{});
    return Bytes(t.begin(), t.end());
  }();
  static const Bytes eth = [] {
    EthParams p;
    p.hostName = "host";
    p.flags = 0x21;
    p.mac = std::array<uint8_t, 6>{0, 0x11, 0x22, 0x33, 0x44, 0x55};
    p.ipAddress = "192.168.1.2";
    const std::string t = BuildEthFile(p);
    return Bytes(t.begin(), t.end());
  }();
  switch (which) {
    case 0:
      return firmware;
    case 1:
      return boot;
    case 2:
      return flash;
    case 3:
      return vpd;
    default:
      return eth;
  }
}

constexpr FileKind kKinds[] = {FileKind::Firmware, FileKind::Boot, FileKind::Flash, FileKind::Vpd,
                               FileKind::Eth};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (size == 0) return 0;
  const int which = data[0] % 5;
  switch (data[0] >> 6) {
    case 0:  // as the command line does: detect the kind
      (void)Inspect(bytes);
      break;
    case 1:  // raw bytes read as a chosen kind
      (void)Inspect(bytes.subspan(1), kKinds[which]);
      break;
    default: {  // a valid image, patched by (offset low, offset high, value) triples, maybe cut
      Bytes image = Valid(which);
      size_t i = 1;
      for (; i + 3 <= size; i += 3) {
        const size_t off = (data[i] | (data[i + 1] << 8)) % (image.size() + 1);
        if (off == image.size()) {
          image.resize(data[i + 2] * image.size() / 256);  // cut the image
          if (image.empty()) break;
        } else {
          image[off] = data[i + 2];
        }
      }
      (void)Inspect(image, kKinds[which]);
      break;
    }
  }
  return 0;
}
