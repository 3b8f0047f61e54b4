// Every way the image tool can spoil a firmware image, with what each of the two readers of the
// format must make of it: the problem the image tool's inspector reports and the error the
// utility's validation prints before it refuses the image. The image tool's tests check the
// inspector against this table, the validation tests check the validation against it, so the two
// cannot drift apart on any spoil.
#pragma once

#include <string_view>
#include <vector>

#include "image.h"

namespace testsupport {

struct FirmwareSpoilRow {
  tamsel::image::FirmwareSpoil spoil;
  std::string_view name;  // the tool's --spoil name
  // The inspector's first problem line (a prefix of it), or empty when it finds the file valid.
  std::string_view inspectProblem;
  // The validation's error line against a Mosk controller (0x0072, revision 1), or empty when it
  // accepts the image.
  std::string_view validationError;
  // The file is sound; it is meant for another controller, which only the validation can know.
  bool aboutController = false;
};

inline const std::vector<FirmwareSpoilRow>& FirmwareSpoilTable() {
  using S = tamsel::image::FirmwareSpoil;
  static const std::vector<FirmwareSpoilRow> rows = {
      {S::Signature, "signature", "header signature 0 is 0xEA000101",
       "\t\tERROR: Firmware Image does not have a Valid Signature.\n\n"},
      {S::Signature0, "signature0", "header signature 1 is",
       "\t\tERROR: Firmware Image does not have a Valid Signature.\n\n"},
      {S::Signature1, "signature1", "header signature 2 is",
       "\t\tERROR: Firmware Image does not have a Valid Signature.\n\n"},
      {S::Signature2, "signature2", "header signature 3 is",
       "\t\tERROR: Firmware Image does not have a Valid Signature.\n\n"},
      {S::ChecksumOffByOne, "checksum", "checksum failed: the image words sum to 0x00000001",
       "\t\tERROR: Firmware Image Checksum Failed: 00000001\n\n"},
      {S::NoNvdata, "no-nvdata", "no NVDATA extended image",
       "\t\tERROR: Firmware Image does not have a valid NVDATA image! \n\n"},
      {S::NoInitialization, "no-init", "no initialization extended image",
       "\t\tERROR: Firmware Image does not have a valid Initialization image.\n"},
      {S::NoBootLoader, "no-bootloader", "no boot loader extended image",
       "\t\tERROR: Firmware Image does not have a valid BootLoader image.\n"},
      {S::NoSupportedDevices, "no-devices", "no supported-devices extended image",
       "\t\tERROR: Failed to find Supported Devices Extended Image \n\n"},
      {S::NvdataDirSignature, "nvdata-dir-signature", "NVDATA image 0: directory signature is",
       "\t\tERROR: Invalid NVDATA Signature in Firmware image from File \n"},
      {S::NvdataProdIdSignature, "nvdata-prodid-signature",
       "NVDATA image 0: product-ID signature is",
       "\t\tERROR: Invalid NVDATA PROD_ID Signature in Firmware image from File \n"},
      {S::NvdataOtherDevice, "nvdata-other-device", "",
       "\t\tERROR: NVDATA Image does not match Controller Device ID! \n", true},
      {S::NvdataOtherRevision, "nvdata-other-revision", "",
       "\t\tERROR: NVDATA Image does not match Controller Chip Revision! \n", true},
      {S::ChainLoop, "chain-loop", "extended image chain loops back to 0x",
       "\t\tERROR: Firmware Image extended image chain loops back to offset 0x"},
      // A link past the end of the file ends the chain; the images before it are all there.
      {S::ChainPastEnd, "chain-past-end", "", ""},
      {S::Truncated, "truncated", "checksum failed", "\t\tERROR: Firmware Image Checksum Failed: "},
      {S::ChainWrap, "chain-wrap", "extended image header at 0xFFFFFFF0 wraps past 4 GiB",
       "\t\tERROR: Firmware Image extended image offset 0xFFFFFFF0 wraps past 32 bits.\n\n"},
      {S::ChainUnaligned, "chain-unaligned", "extended image header at 0x",
       "\t\tERROR: Firmware Image extended image offset 0x"},
      {S::ExtSizeZero, "ext-size-zero", "extended image at 0x",
       "\t\tERROR: Firmware Image extended image at offset 0x"},
      {S::ExtSizeMax, "ext-size-max", "extended image at 0x",
       "\t\tERROR: Firmware Image extended image at offset 0x"},
      {S::ImageSizeMax, "image-size-max", "header ImageSize 4294967295 differs from the file size",
       "\t\tERROR: Firmware Image header ImageSize 0xFFFFFFFF is not a valid size.\n\n"},
  };
  return rows;
}

}  // namespace testsupport
