// Firmware image accessors, checksum, extended-image walk, device-ID families, supported-devices
// check, IT/IR product match and the firmware validation sequence.
#include <cstddef>

#include "pal/linux/linuxpal_adapter.h"
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/flashval.h"
#include "primitiv/runcontext.h"
#include "tesk2/tesk2_chips.h"
#include "tesk2/tesk2_fw.h"
#include "util/strops.h"

U32 gNVDATAImageNumber = 0;

namespace {

constexpr U32 kFwSignatures[4][2] = {
    {offsetof(TESK2_FW_IMAGE_HEADER, Signature), TESK2_FW_HEADER_SIGNATURE},
    {offsetof(TESK2_FW_IMAGE_HEADER, Signature0), TESK2_FW_HEADER_SIGNATURE0},
    {offsetof(TESK2_FW_IMAGE_HEADER, Signature1), TESK2_FW_HEADER_SIGNATURE1},
    {offsetof(TESK2_FW_IMAGE_HEADER, Signature2), TESK2_FW_HEADER_SIGNATURE2},
};

void ValidationFailed() {
  PrintMessage(OUTPUT_SILENT, "\t\tFirmware Image Validation Failed! \n\n");
}

// Offset of a pointer into the image (the pointer comes from a look-up in the same buffer).
U32 OffsetIn(const U8* image, const U8* p) {
  return (U32)(p - image);
}

// The extended-image header linked from the header at offset, or 0 when the chain ends there: a
// link of 0, or one to a header that does not lie wholly inside the image.
U32 NextExtHeader(const U8* image, U32 imageSize, U32 offset) {
  U32 next = FwLoad32(image + offset + offsetof(TESK2_EXT_IMAGE_HEADER, NextImageHeaderOffset));
  return FwRangeInside(imageSize, next, TESK2_EXT_IMAGE_HEADER_SIZE) ? next : 0;
}

// Number of distinct headers of the chain that starts at first (a header inside the image), up to
// the first link back to a header already met; 0xFFFFFFFF when the chain ends by itself. Links are
// offsets from the image start in any order, so a loop is found by cycle detection (tortoise and
// hare with doubling steps), without extra memory.
U32 ExtChainLimit(const U8* image, U32 imageSize, U32 first) {
  unsigned long long power = 1;
  unsigned long long cycle = 1;
  U32 tortoise = first;
  U32 hare = NextExtHeader(image, imageSize, first);
  while (hare != tortoise) {
    if (hare == 0) return 0xFFFFFFFF;
    if (power == cycle) {
      tortoise = hare;
      power *= 2;
      cycle = 0;
    }
    hare = NextExtHeader(image, imageSize, hare);
    cycle++;
  }
  // A loop of cycle headers: the headers before it are those where a walker from the start and
  // one cycle headers ahead meet.
  tortoise = first;
  hare = first;
  for (unsigned long long i = 0; i < cycle; i++)
    hare = NextExtHeader(image, imageSize, hare);
  U32 lead = 0;
  while (tortoise != hare) {
    tortoise = NextExtHeader(image, imageSize, tortoise);
    hare = NextExtHeader(image, imageSize, hare);
    lead++;
  }
  return (U32)(lead + cycle);
}

// The extended-image chain as a whole, before any look-up relies on it: the header's ImageSize,
// every link and every extended image's size. A link that leaves the file ends the chain (what
// lies before it is still found); a link that wraps past 32 bits, an unaligned link, a loop and an
// extended size that cannot be a size (0, 0xFFFFFFFF, or running past 4 GiB) make the image
// unusable. Prints the reason and returns FALSE for such an image.
BOOLEAN CheckExtChain(const U8* image, U32 imageSize) {
  U32 headerSize = FwLoad32(image + offsetof(TESK2_FW_IMAGE_HEADER, ImageSize));
  if (headerSize == 0xFFFFFFFF) {
    PrintMessage(OUTPUT_ERROR,
                 "\t\tERROR: Firmware Image header ImageSize 0x%08X is not a valid size.\n\n",
                 headerSize);
    return FALSE;
  }
  U32 link = FwLoad32(image + offsetof(TESK2_FW_IMAGE_HEADER, NextImageHeaderOffset));
  U32 first = 0;
  U32 limit = 0xFFFFFFFF;
  U32 visited = 0;
  while (link != 0) {
    if (link > 0xFFFFFFFF - TESK2_EXT_IMAGE_HEADER_SIZE) {
      PrintMessage(OUTPUT_ERROR,
                   "\t\tERROR: Firmware Image extended image offset 0x%08X wraps past 32 bits.\n\n",
                   link);
      return FALSE;
    }
    if (!FwRangeInside(imageSize, link, TESK2_EXT_IMAGE_HEADER_SIZE)) return TRUE;
    if (link % 4 != 0) {
      PrintMessage(
          OUTPUT_ERROR,
          "\t\tERROR: Firmware Image extended image offset 0x%08X is not a multiple of 4.\n\n",
          link);
      return FALSE;
    }
    if (first == 0) {
      first = link;
      limit = ExtChainLimit(image, imageSize, first);
    }
    if (visited == limit) {
      PrintMessage(OUTPUT_ERROR,
                   "\t\tERROR: Firmware Image extended image chain loops back to offset "
                   "0x%08X.\n\n",
                   link);
      return FALSE;
    }
    visited++;
    U32 size = FwLoad32(image + link + offsetof(TESK2_EXT_IMAGE_HEADER, ImageSize));
    if (size == 0 || size > 0xFFFFFFFF - link) {
      PrintMessage(OUTPUT_ERROR,
                   "\t\tERROR: Firmware Image extended image at offset 0x%08X has an invalid "
                   "size 0x%08X.\n\n",
                   link, size);
      return FALSE;
    }
    link = FwLoad32(image + link + offsetof(TESK2_EXT_IMAGE_HEADER, NextImageHeaderOffset));
  }
  return TRUE;
}

}  // namespace

U32 GetFWVersion(const U8* fwImage, U32 imageSize) {
  if (fwImage == nullptr || imageSize < TESK2_FW_HEADER_SIZE) return 0;
  return FwLoad32(fwImage + offsetof(TESK2_FW_IMAGE_HEADER, FWVersion));
}

U16 GetProdId(const U8* fwImage, U32 imageSize) {
  if (fwImage == nullptr || imageSize < TESK2_FW_HEADER_SIZE) return 0;
  return FwLoad16(fwImage + offsetof(TESK2_FW_IMAGE_HEADER, ProductID));
}

BOOLEAN FirmwareHeaderSignaturesValid(const U8* fwImage, U32 imageSize) {
  if (fwImage == nullptr || imageSize < TESK2_FW_HEADER_SIZE) return FALSE;
  for (const auto& sig : kFwSignatures) {
    if (FwLoad32(fwImage + sig[0]) != sig[1]) return FALSE;
  }
  return TRUE;
}

U32 FirmwareChecksum(const U8* fileData, U32 fileSize) {
  if (fileData == nullptr) return 0;
  // Four independent sums over 16-byte blocks: the additions do not wait on each other, so the
  // loop runs at the speed of reading the image wherever the compiler places it. Addition modulo
  // 2^32 does not depend on the order, so the total is the same word sum.
  U32 sums[4] = {0, 0, 0, 0};
  U32 whole = fileSize / 4;
  U32 i = 0;
  for (; i + 4 <= whole; i += 4) {
    sums[0] += FwLoad32(fileData + 4 * i);
    sums[1] += FwLoad32(fileData + 4 * i + 4);
    sums[2] += FwLoad32(fileData + 4 * i + 8);
    sums[3] += FwLoad32(fileData + 4 * i + 12);
  }
  for (; i < whole; i++)
    sums[0] += FwLoad32(fileData + 4 * i);
  U32 sum = sums[0] + sums[1] + sums[2] + sums[3];
  U32 rest = fileSize % 4;
  if (rest != 0) {
    U8 last[4] = {0, 0, 0, 0};
    for (U32 k = 0; k < rest; k++)
      last[k] = fileData[4 * whole + k];
    sum += FwLoad32(last);
  }
  return sum;
}

BOOLEAN DeviceIdMatch(U16 FwDeviceID, U16 HwDeviceId) {
  return tesk2::ChipAcceptsImageOf(HwDeviceId, FwDeviceID) ? TRUE : FALSE;
}

BOOLEAN ExtChainStart(const U8* fwImage, U32 imageSize, EXT_CHAIN_CURSOR* cursor) {
  if (cursor == nullptr) return FALSE;
  *cursor = EXT_CHAIN_CURSOR{};
  if (!FirmwareHeaderSignaturesValid(fwImage, imageSize)) return FALSE;
  U32 first = FwLoad32(fwImage + offsetof(TESK2_FW_IMAGE_HEADER, NextImageHeaderOffset));
  if (first == 0 || !FwRangeInside(imageSize, first, TESK2_EXT_IMAGE_HEADER_SIZE)) return FALSE;
  cursor->first = first;
  cursor->offset = first;
  cursor->limit = 0xFFFFFFFF;
  return TRUE;
}

const U8* ExtChainNext(const U8* fwImage, U32 imageSize, EXT_CHAIN_CURSOR* cursor,
                       U8 extImageType) {
  if (fwImage == nullptr || cursor == nullptr) return nullptr;
  // Each header is visited once: a link to a header already met (a chain that loops) ends the
  // walk, as does a link that leaves the image. While the links lead forwards every header is a
  // new one; the first link that leads back has the chain's distinct headers counted, and the
  // walk ends after that many.
  while (cursor->offset != 0 && cursor->visited < cursor->limit) {
    U32 offset = cursor->offset;
    cursor->visited++;
    U32 next = NextExtHeader(fwImage, imageSize, offset);
    if (next != 0 && next <= offset && !cursor->limitKnown) {
      cursor->limit = ExtChainLimit(fwImage, imageSize, cursor->first);
      cursor->limitKnown = TRUE;
    }
    cursor->offset = next;
    if (fwImage[offset + offsetof(TESK2_EXT_IMAGE_HEADER, ImageType)] == extImageType) {
      return fwImage + offset;
    }
  }
  cursor->offset = 0;
  return nullptr;
}

BOOLEAN GetFirmwareExtendedImage(const U8* fwImage, U32 imageSize, const U8** fwExtImage,
                                 U32* fwExtImageSize, U8 extImageType) {
  EXT_CHAIN_CURSOR cursor;
  if (fwExtImage == nullptr || !ExtChainStart(fwImage, imageSize, &cursor)) return FALSE;

  // NVDATA look-ups honour the selector: the image at the selected position among the NVDATA
  // images. Every other look-up takes the first image of its type.
  U32 skip = 0;
  if (extImageType == TESK2_EXT_IMAGE_TYPE_NVDATA &&
      (gNVDATAImageNumber & VALID_NVDATA_QUERY) != 0) {
    skip = gNVDATAImageNumber & NVDATA_IMAGE_NUMBER_MASK;
  }
  const U8* ext = ExtChainNext(fwImage, imageSize, &cursor, extImageType);
  for (; ext != nullptr && skip != 0; skip--)
    ext = ExtChainNext(fwImage, imageSize, &cursor, extImageType);
  if (ext == nullptr) return FALSE;
  *fwExtImage = ext;
  if (fwExtImageSize != nullptr) {
    *fwExtImageSize = FwLoad32(ext + offsetof(TESK2_EXT_IMAGE_HEADER, ImageSize));
  }
  return TRUE;
}

const U8* GetNvdataDirHeader(const U8* fwImage, U32 imageSize, const U8* extImage) {
  if (fwImage == nullptr || extImage == nullptr || extImage < fwImage) return nullptr;
  U32 extOffset = OffsetIn(fwImage, extImage);
  if (!FwRangeInside(imageSize, extOffset, TESK2_EXT_IMAGE_HEADER_SIZE + sizeof(CFGI_DIR_HEADER))) {
    return nullptr;
  }
  return extImage + TESK2_EXT_IMAGE_HEADER_SIZE;
}

const U8* GetNvdataProdId(const U8* fwImage, U32 imageSize, const U8* extImage) {
  const U8* dir = GetNvdataDirHeader(fwImage, imageSize, extImage);
  if (dir == nullptr) return nullptr;
  U32 dirOffset = OffsetIn(fwImage, dir);
  U32 words = FwLoad16(dir + offsetof(CFGI_DIR_HEADER, ProductIdOffset));
  U32 prodOffset = dirOffset + 4 * words;  // at most imageSize + 262140: no wrap-around
  if (!FwRangeInside(imageSize, prodOffset, sizeof(CFGI_PROD_ID))) return nullptr;
  return fwImage + prodOffset;
}

namespace {

// The supported-devices table of an image: its rows, when it lies whole inside the image.
struct SUPPORTED_DEVICES {
  const U8* rows = nullptr;
  U32 count = 0;
  const U8* Row(U32 i) const { return rows + i * sizeof(TESK2_SUPPORTED_DEVICE); }
  U16 DeviceId(U32 i) const {
    return FwLoad16(Row(i) + offsetof(TESK2_SUPPORTED_DEVICE, DeviceID));
  }
  U8 Low(U32 i) const { return Row(i)[offsetof(TESK2_SUPPORTED_DEVICE, LowPCIRev)]; }
  U8 High(U32 i) const { return Row(i)[offsetof(TESK2_SUPPORTED_DEVICE, HighPCIRev)]; }
};

// Finds the supported-devices table; FALSE when the image has none or it does not lie whole
// inside the image (its fixed part and every row it announces).
BOOLEAN FindSupportedDevices(const U8* fwImage, U32 imageSize, SUPPORTED_DEVICES* table) {
  const U8* ext = nullptr;
  if (!GetFirmwareExtendedImage(fwImage, imageSize, &ext, nullptr,
                                TESK2_EXT_IMAGE_TYPE_SUPPORTED_DEVICES)) {
    return FALSE;
  }
  U32 bodyOffset = OffsetIn(fwImage, ext) + TESK2_EXT_IMAGE_HEADER_SIZE;
  if (!FwRangeInside(imageSize, bodyOffset, TESK2_SUPPORTED_DEVICES_DATA_FIXED_SIZE)) return FALSE;
  U32 rows = fwImage[bodyOffset + offsetof(TESK2_SUPPORTED_DEVICES_DATA, NumberOfDevices)];
  if (!FwRangeInside(imageSize, bodyOffset + TESK2_SUPPORTED_DEVICES_DATA_FIXED_SIZE,
                     rows * sizeof(TESK2_SUPPORTED_DEVICE))) {
    return FALSE;
  }
  table->rows = fwImage + bodyOffset + TESK2_SUPPORTED_DEVICES_DATA_FIXED_SIZE;
  table->count = rows;
  return TRUE;
}

void ReportUnsupportedDevice(const SUPPORTED_DEVICES& table, U16 hwDeviceId) {
  PrintMessage(OUTPUT_ERROR,
               "\t\tERROR: Firmware image does not support Target Adapter Device ID (0x%x)\n",
               hwDeviceId);
  PrintMessage(OUTPUT_ERROR, "\t\t       Firmware image Supported Family of Device ID's : ");
  for (U32 i = 0; i < table.count; i++) {
    PrintMessage(OUTPUT_ERROR, "0x%x ", table.DeviceId(i));
  }
  PrintMessage(OUTPUT_ERROR, "\n\n");
}

// The revision ranges of the rows for the controller's device, each distinct range once.
void ReportUnsupportedRevision(const SUPPORTED_DEVICES& table, const BOOLEAN* outOfRange,
                               U8 hwRevision) {
  PrintMessage(OUTPUT_ERROR,
               "\t\tERROR: Firmware image does not support Target Adapter Chip Revision (%x)\n",
               hwRevision);
  PrintMessage(OUTPUT_ERROR, "\t\t       Firmware image Supported Range of Revision ID's :");
  for (U32 i = 0; i < table.count; i++) {
    if (!outOfRange[i]) continue;
    BOOLEAN printedBefore = FALSE;
    for (U32 j = 0; j < i && !printedBefore; j++) {
      if (outOfRange[j] && table.Low(j) == table.Low(i) && table.High(j) == table.High(i)) {
        printedBefore = TRUE;
      }
    }
    if (printedBefore) continue;
    PrintMessage(OUTPUT_ERROR, "%x - %x  ", table.Low(i), table.High(i));
  }
  PrintMessage(OUTPUT_ERROR, "\n\n");
}

}  // namespace

BOOLEAN DoesImageMatchController(const U8* fwImage, U32 imageSize) {
  U16 hwDeviceId = 0;
  U8 hwRevision = 0;
  GetDeviceRevID(&hwDeviceId, &hwRevision);

  SUPPORTED_DEVICES table;
  if (!FindSupportedDevices(fwImage, imageSize, &table)) {
    PrintMessage(OUTPUT_ERROR, "\t\tERROR: Failed to find Supported Devices Extended Image \n\n");
    return FALSE;
  }

  // The rows for the controller's device, and whether one of them covers its revision.
  BOOLEAN deviceSupported = FALSE;
  BOOLEAN revisionMatched = FALSE;
  BOOLEAN outOfRange[256] = {};
  for (U32 i = 0; i < table.count; i++) {
    if (!DeviceIdMatch(table.DeviceId(i), hwDeviceId)) continue;
    deviceSupported = TRUE;
    if (table.Low(i) <= hwRevision && hwRevision <= table.High(i)) {
      revisionMatched = TRUE;
    } else {
      outOfRange[i] = TRUE;
    }
  }
  if (!deviceSupported) {
    ReportUnsupportedDevice(table, hwDeviceId);
    return FALSE;
  }
  if (!revisionMatched) {
    ReportUnsupportedRevision(table, outOfRange, hwRevision);
    return FALSE;
  }
  return TRUE;
}

BOOLEAN CheckFirmwareProductMatch(const U8* fwImageFile, U32 fileSize, const U8* fwImageFlash,
                                  U32 flashSize) {
  // Both headers must be there to be compared; a short image cannot match.
  if (fwImageFile == nullptr || fwImageFlash == nullptr || fileSize < TESK2_FW_HEADER_SIZE ||
      flashSize < TESK2_FW_HEADER_SIZE) {
    PrintMessage(OUTPUT_ERROR, "\t\tERROR: Product ID and Vendor ID match FAILED.\n\n");
    return FALSE;
  }
  BOOLEAN result = TRUE;
  U16 fileVendor = FwLoad16(fwImageFile + offsetof(TESK2_FW_IMAGE_HEADER, VendorID));
  U16 flashVendor = FwLoad16(fwImageFlash + offsetof(TESK2_FW_IMAGE_HEADER, VendorID));
  if (fileVendor != flashVendor) {
    PrintMessage(OUTPUT_ERROR, "\t\tERROR: Product ID and Vendor ID match FAILED.\n\n");
    result = FALSE;
  }

  U16 flashProduct = GetProdId(fwImageFlash, flashSize);
  if (flashProduct == 0) return result;

  U16 fileKind = GetProdId(fwImageFile, fileSize) & TESK2_FW_HEADER_PID_PROD_MASK;
  U16 flashKind = flashProduct & TESK2_FW_HEADER_PID_PROD_MASK;
  if (fileKind == TESK2_FW_HEADER_PID_PROD_TARGET_INITIATOR_SCSI &&
      flashKind == TESK2_FW_HEADER_PID_PROD_IR_SCSI) {
    PrintMessage(OUTPUT_ERROR, "\t\tERROR: Cannot Flash IT Firmware over IR Firmware!\n\n");
    return FALSE;
  }
  if (fileKind != TESK2_FW_HEADER_PID_PROD_TARGET_INITIATOR_SCSI &&
      flashKind == TESK2_FW_HEADER_PID_PROD_TARGET_INITIATOR_SCSI) {
    PrintMessage(OUTPUT_ERROR, "\t\tERROR: Cannot Flash IR Firmware over IT Firmware!\n\n");
    return FALSE;
  }
  return result;
}

namespace {

// Validation steps 1 to 4, on the file alone: signatures, checksum, the extended-image chain,
// supported devices, an NVDATA image. Each step shows its verdict; FALSE at the first that fails.
BOOLEAN CheckFirmwareFile(const U8* fwImageFile, U32 imageSize) {
  // 1. Signatures.
  if (!FirmwareHeaderSignaturesValid(fwImageFile, imageSize)) {
    PrintMessage(OUTPUT_ERROR, "\t\tERROR: Firmware Image does not have a Valid Signature.\n\n");
    return FALSE;
  }

  // 2. Checksum.
  U32 sum = FirmwareChecksum(fwImageFile, imageSize);
  if (sum != 0) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Firmware Image Checksum Failed: %08X\n\n", sum);
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tFirmware Image has a Valid Checksum. \n");
  U32 fwVersion = GetFWVersion(fwImageFile, imageSize);
  PrintMessage(OUTPUT_SILENT, "\t\tFirmware Version %s\n", DecimalVersionText(fwVersion).text);

  // The chain every later step walks.
  if (!CheckExtChain(fwImageFile, imageSize)) return FALSE;

  // 3. Supported devices.
  if (!DoesImageMatchController(fwImageFile, imageSize)) return FALSE;
  PrintMessage(OUTPUT_SILENT, "\t\tFirmware Image compatible with Controller. \n\n");

  // 4. NVDATA image present.
  const U8* ext = nullptr;
  if (!GetFirmwareExtendedImage(fwImageFile, imageSize, &ext, nullptr,
                                TESK2_EXT_IMAGE_TYPE_NVDATA)) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tERROR: Firmware Image does not have a valid NVDATA image! \n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tValid NVDATA Image found. \n");
  U32 nvVersion = FwLoad32(fwImageFile + offsetof(TESK2_FW_IMAGE_HEADER, NVDATAVersion));
  PrintMessage(OUTPUT_SILENT, "\t\tNVDATA Version %s \n", HexVersionText(nvVersion).text);
  return TRUE;
}

// Step 5's upload: the image now in flash, only from a controller that runs (ready or
// operational) and not for a host boot; *flash stays empty otherwise. FALSE when the upload
// failed.
BOOLEAN UploadRunningImage(U32 pciHandle, BOOLEAN hostBoot, MemBlock* flash, U32* flashSize,
                           U16* status, U32* logInfo) {
  if (hostBoot) return TRUE;
  U32 state = GetIOCState(pciHandle) & TESK2_IOC_STATE_MASK;
  if (state != TESK2_IOC_STATE_READY && state != TESK2_IOC_STATE_OPERATIONAL) return TRUE;
  return ReceiveBlock(flash, [&](U8** raw) {
    return HandleFirmwareUpload(pciHandle, TESK2_FW_UPLOAD_ITYPE_FW_FLASH, raw, flashSize, 0,
                                status, logInfo);
  });
}

// Validation steps 6 and 7: the initialization and boot loader images the file must carry.
BOOLEAN CheckCompanionImages(const U8* fwImageFile, U32 imageSize) {
  const U8* ext = nullptr;
  if (!GetFirmwareExtendedImage(fwImageFile, imageSize, &ext, nullptr,
                                TESK2_EXT_IMAGE_TYPE_INITIALIZATION)) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tERROR: Firmware Image does not have a valid Initialization image.\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tValid Initialization Image verified.\n");
  if (!GetFirmwareExtendedImage(fwImageFile, imageSize, &ext, nullptr,
                                TESK2_EXT_IMAGE_TYPE_BOOTLOADER)) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tERROR: Firmware Image does not have a valid BootLoader image.\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tValid BootLoader Image verified.\n\n");
  return TRUE;
}

}  // namespace

BOOLEAN ValidateFirmware(const U8* fwImageFile, U32 imageSize, U32 pciHandle, BOOLEAN hostBoot,
                         U16* status, U32* logInfo) {
  U16 localStatus = 0;
  U32 localLogInfo = 0;
  if (status == nullptr) status = &localStatus;
  if (logInfo == nullptr) logInfo = &localLogInfo;
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  // The selector may still hold the position an earlier listing chose in another image (a
  // controller's uploaded firmware); this file's own first NVDATA image is the one looked for.
  gNVDATAImageNumber = 0;

  // The steps in order, the first that fails ends the validation: the file alone (1-4), the
  // image now in flash and NVDATA compatibility with it (5), the companion images (6, 7), the
  // IT/IR product match against the image in flash (8).
  MemBlock flash;
  U32 flashSize = 0;
  if (!CheckFirmwareFile(fwImageFile, imageSize) ||
      !UploadRunningImage(pciHandle, hostBoot, &flash, &flashSize, status, logInfo) ||
      !CheckNVDATACompatibility(fwImageFile, imageSize, flash.get(), flashSize) ||
      !CheckCompanionImages(fwImageFile, imageSize) ||
      (!hostBoot && flash != nullptr &&
       !CheckFirmwareProductMatch(fwImageFile, imageSize, flash.get(), flashSize))) {
    ValidationFailed();
    return FALSE;
  }
  return TRUE;
}

BOOLEAN GetValidFirmwareExtendedImage(const U8* fwImage, U32 imageSize, const U8** fwExtImage,
                                      U32* fwExtImageSize, U8 extImageType) {
  (void)fwExtImageSize;
  if (fwExtImage == nullptr) return FALSE;
  U16 hwDeviceId = 0;
  U8 hwRevision = 0;
  GetDeviceRevID(&hwDeviceId, &hwRevision);

  // Positions 0, 1, ... of the selector, each the next image of the type in one walk of the chain
  // (the same image a look-up of that position finds).
  gNVDATAImageNumber = VALID_NVDATA_QUERY;
  EXT_CHAIN_CURSOR cursor;
  if (!ExtChainStart(fwImage, imageSize, &cursor)) return FALSE;
  for (;;) {
    const U8* ext = ExtChainNext(fwImage, imageSize, &cursor, extImageType);
    if (ext == nullptr) return FALSE;

    const U8* prod = GetNvdataProdId(fwImage, imageSize, ext);
    if (prod != nullptr &&
        FwLoad16(prod + offsetof(CFGI_PROD_ID, PCIVendorID)) != CFGI_PROD_ID_PCIVENDORID_WILD &&
        DeviceIdMatch(FwLoad16(prod + offsetof(CFGI_PROD_ID, PCIDeviceID)), hwDeviceId)) {
      U8 revision = prod[offsetof(CFGI_PROD_ID, PCIRevisionID)];
      U8 maxRevision = prod[offsetof(CFGI_PROD_ID, MaxPCIRevisionID)];
      BOOLEAN fits = FALSE;
      if (revision == CFGI_PROD_ID_PCIREVID_WILD) {
        fits = TRUE;
      } else if (maxRevision != 0) {
        fits = (revision <= hwRevision && hwRevision <= maxRevision) ? TRUE : FALSE;
      } else {
        fits = (revision == hwRevision) ? TRUE : FALSE;
      }
      if (fits) {
        *fwExtImage = ext;
        return TRUE;
      }
    }

    // Only NVDATA look-ups follow the selector: any other type would find the same image again.
    if (extImageType != TESK2_EXT_IMAGE_TYPE_NVDATA) return FALSE;
    if ((gNVDATAImageNumber & NVDATA_IMAGE_NUMBER_MASK) == NVDATA_IMAGE_NUMBER_MASK) return FALSE;
    gNVDATAImageNumber++;
  }
}
