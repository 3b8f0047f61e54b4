// NVDATA compatibility: finds the NVDATA image of a firmware file that fits the selected
// controller, refuses an NVDATA major.minor downgrade unless forced, and explains each rejection.
#include <cstddef>

#include "pal/linux/linuxpal_adapter.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "primitiv/flashval.h"
#include "primitiv/runcontext.h"
#include "util/strops.h"

namespace {

struct NVDATA_REJECTION {
  const U8* prodId;  // the image's product-ID record, null when it does not lie inside the file
  U8 kind;
};

// The order in which rejection kinds are reported.
constexpr U8 kRejectionOrder[] = {
    PROD_ID_INVALID,          SIGNATURE_INVALID,           DEVICE_ID_INVALID,
    CHIP_REVISION_ID_INVALID, CHIP_REVISION_RANGE_INVALID, SUB_SYSTEM_ID_INVALID};

struct REJECTION_TABLE {
  MemHolder<NVDATA_REJECTION[]> entries;
  U32 count = 0;
};

BOOLEAN DirSignatureValid(const U8* dir) {
  return (dir != nullptr &&
          FwLoad32(dir + offsetof(CFGI_DIR_HEADER, Signature)) == CFGI_DIR_HEADER_SIGNATURE)
             ? TRUE
             : FALSE;
}

BOOLEAN ProdIdSignatureValid(const U8* prod) {
  return (prod != nullptr &&
          FwLoad32(prod + offsetof(CFGI_PROD_ID, Signature)) == CFGI_PROD_ID_SIGNATURE)
             ? TRUE
             : FALSE;
}

void PrintRejection(U8 kind, const U8* prod, U16 hwDeviceId, U8 hwRevision, U16 hwSubsystemId) {
  switch (kind) {
    case PROD_ID_INVALID:
      PrintMessage(OUTPUT_SILENT,
                   "\t\tERROR: Invalid NVDATA PROD_ID Signature in Firmware image from File \n\n");
      break;
    case SIGNATURE_INVALID:
      PrintMessage(OUTPUT_SILENT,
                   "\t\tERROR: Invalid NVDATA Signature in Firmware image from File \n\n");
      break;
    case DEVICE_ID_INVALID:
      PrintMessage(OUTPUT_SILENT,
                   "\t\tERROR: NVDATA Image does not match Controller Device ID! \n\t\t       "
                   "Device ID - NVDATA:0x%x Controller:0x%x \n\n",
                   FwLoad16(prod + offsetof(CFGI_PROD_ID, PCIDeviceID)), hwDeviceId);
      break;
    case CHIP_REVISION_ID_INVALID:
      PrintMessage(OUTPUT_SILENT,
                   "\t\tERROR: NVDATA Image does not match Controller Chip Revision! \n\t\t       "
                   "Chip Revision - NVDATA:0x%x Controller:0x%x \n\n",
                   prod[offsetof(CFGI_PROD_ID, PCIRevisionID)], hwRevision);
      break;
    case CHIP_REVISION_RANGE_INVALID:
      PrintMessage(OUTPUT_SILENT,
                   "\t\tERROR: NVDATA Image does not match Controller Chip Revision! \n\t\t       "
                   "NVDATA Chip Revision Range: 0x%x to 0x%x \n\t\t       "
                   "Controller Chip Revision: 0x%x \n\n",
                   prod[offsetof(CFGI_PROD_ID, PCIRevisionID)],
                   prod[offsetof(CFGI_PROD_ID, MaxPCIRevisionID)], hwRevision);
      break;
    case SUB_SYSTEM_ID_INVALID:
      PrintMessage(OUTPUT_SILENT,
                   "\t\tERROR: NVDATA Image does not match Controller SubSystem ID! \n\t\t       "
                   "NVDATA Subsystem ID: 0x%x \n\t\t       Controller Subsystem ID: 0x%x \n\n",
                   FwLoad16(prod + offsetof(CFGI_PROD_ID, PCISubsystemID)), hwSubsystemId);
      break;
    default:
      break;
  }
}

// Puts the NVDATA selector back to "first image" when the check ends, on every path.
struct NVDATA_SELECTOR_RESET {
  NVDATA_SELECTOR_RESET() = default;
  NVDATA_SELECTOR_RESET(const NVDATA_SELECTOR_RESET&) = delete;
  NVDATA_SELECTOR_RESET& operator=(const NVDATA_SELECTOR_RESET&) = delete;
  ~NVDATA_SELECTOR_RESET() { gNVDATAImageNumber = 0; }
};

// The selected controller's identity, as the NVDATA product-ID record is matched against it.
struct CONTROLLER_IDS {
  U16 deviceId = 0;
  U8 revision = 0;
  U16 subsystemVendor = 0;
  U16 subsystemId = 0;
};

// ExamineImage's verdict for an image that fits (the rejection kinds are bit flags).
constexpr U8 NVDATA_FITS = 0;

// The NVDATA version of the controller's current image into *version; FALSE, with the reason
// shown, when that image has no valid NVDATA image.
BOOLEAN ReadFlashNvdataVersion(const U8* fwImageFlash, U32 flashSize, U32* version) {
  const U8* ext = nullptr;
  if (!GetFirmwareExtendedImage(fwImageFlash, flashSize, &ext, nullptr,
                                TESK2_EXT_IMAGE_TYPE_NVDATA)) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Failed to get valid NVDATA image from Flash! \n\n");
    return FALSE;
  }
  const U8* dir = GetNvdataDirHeader(fwImageFlash, flashSize, ext);
  if (!DirSignatureValid(dir)) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tERROR: Invalid NVDATA Signature in Firmware image from Flash \n\n");
    return FALSE;
  }
  if (!ProdIdSignatureValid(GetNvdataProdId(fwImageFlash, flashSize, ext))) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tERROR: Invalid NVDATA PROD_ID Signature in Firmware image from Flash \n\n");
    return FALSE;
  }
  *version = FwLoad32(dir + offsetof(CFGI_DIR_HEADER, NvdataVersion));
  return TRUE;
}

// The file's NVDATA images, in chain order (the images at the selector's positions 0, 1, ...):
// one walk counts them all.
U32 CountNvdataImages(const U8* fwImageFile, U32 fileSize) {
  U32 imageCount = 0;
  EXT_CHAIN_CURSOR cursor;
  if (ExtChainStart(fwImageFile, fileSize, &cursor)) {
    while (imageCount < NVDATA_IMAGE_NUMBER_MASK &&
           ExtChainNext(fwImageFile, fileSize, &cursor, TESK2_EXT_IMAGE_TYPE_NVDATA) != nullptr) {
      imageCount++;
    }
  }
  return imageCount;
}

// Matches one NVDATA image against the controller: NVDATA_FITS, or the kind of its rejection.
// The match lines are shown as each step is verified. *fileVersion receives the image's NVDATA
// version once its directory is valid, *prod its product-ID record once that is valid.
U8 ExamineImage(const U8* fwImageFile, U32 fileSize, const U8* ext, const CONTROLLER_IDS& hw,
                U32* fileVersion, const U8** prodOut) {
  *prodOut = nullptr;
  const U8* dir = GetNvdataDirHeader(fwImageFile, fileSize, ext);
  if (!DirSignatureValid(dir)) return SIGNATURE_INVALID;
  *fileVersion = FwLoad32(dir + offsetof(CFGI_DIR_HEADER, NvdataVersion));
  const U8* prod = GetNvdataProdId(fwImageFile, fileSize, ext);
  if (!ProdIdSignatureValid(prod)) return PROD_ID_INVALID;
  *prodOut = prod;
  if (FwLoad16(prod + offsetof(CFGI_PROD_ID, PCIVendorID)) != CFGI_PROD_ID_PCIVENDORID_WILD &&
      !DeviceIdMatch(FwLoad16(prod + offsetof(CFGI_PROD_ID, PCIDeviceID)), hw.deviceId)) {
    return DEVICE_ID_INVALID;
  }
  U8 revision = prod[offsetof(CFGI_PROD_ID, PCIRevisionID)];
  U8 maxRevision = prod[offsetof(CFGI_PROD_ID, MaxPCIRevisionID)];
  if (revision != CFGI_PROD_ID_PCIREVID_WILD) {
    if (maxRevision == 0) {
      if (hw.revision != revision) return CHIP_REVISION_ID_INVALID;
    } else if (hw.revision < revision || hw.revision > maxRevision) {
      return CHIP_REVISION_RANGE_INVALID;
    }
  }
  PrintMessage(OUTPUT_SILENT, "\t\tNVDATA Device ID and Chip Revision match verified.\n");
  if (hw.subsystemVendor == HP_SUB_SYSTEM_VENDOR_ID) {
    if (FwLoad16(prod + offsetof(CFGI_PROD_ID, PCISubsystemID)) != hw.subsystemId) {
      return SUB_SYSTEM_ID_INVALID;
    }
    PrintMessage(OUTPUT_SILENT,
                 "\t\tNVDATA SubSystem Vendor and SubSystem Device ID match verified.\n");
  }
  return NVDATA_FITS;
}

// Once an image fits: TRUE when its version may replace the controller's (no controller image,
// the same or a newer major.minor, or a forced downgrade), with the verdict shown.
BOOLEAN VersionsAllowUse(U32 fileVersion, U32 flashVersion, BOOLEAN flashPresent) {
  if (!flashPresent) return TRUE;
  if ((fileVersion & NVDATA_MAJOR_MASK) >= (flashVersion & NVDATA_MAJOR_MASK)) {
    PrintMessage(OUTPUT_SILENT, "\t\tNVDATA Versions Compatible.\n");
    return TRUE;
  }
  if (CurrentRun().switches.gForceMode) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tNVDATA will be downgraded from version %s \n\t\t       to %s.\n\n",
                 HexVersionText(flashVersion).text, HexVersionText(fileVersion).text);
    return TRUE;
  }
  PrintMessage(OUTPUT_SILENT,
               "\t\tERROR: Cannot downgrade NVDATA version %s \n\t\t       to %s.\n\n",
               HexVersionText(flashVersion).text, HexVersionText(fileVersion).text);
  return FALSE;
}

// The failure report: the rejected images grouped by kind (the two signature kinds once each),
// then, when no image fitted at all, why.
void ReportRejections(const REJECTION_TABLE& rejected, const CONTROLLER_IDS& hw, BOOLEAN fits,
                      U32 imageCount) {
  for (U8 kind : kRejectionOrder) {
    for (U32 i = 0; i < rejected.count; i++) {
      if (rejected.entries[i].kind != kind) continue;
      PrintRejection(kind, rejected.entries[i].prodId, hw.deviceId, hw.revision, hw.subsystemId);
      if (kind == PROD_ID_INVALID || kind == SIGNATURE_INVALID) break;
    }
  }
  // After a refused downgrade an image did fit: the downgrade error is the verdict, and neither
  // "nothing fitted" line applies.
  if (fits) return;
  if (imageCount == 0) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Failed to get valid NVDATA image from File! \n\n");
  } else {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: No compatible NVDATA Image(s) found! \n\n");
  }
}

}  // namespace

BOOLEAN CheckNVDATACompatibility(const U8* fwImageFile, U32 fileSize, const U8* fwImageFlash,
                                 U32 flashSize) {
  gNVDATAImageNumber = 0;
  NVDATA_SELECTOR_RESET resetSelector;
  PrintMessage(OUTPUT_SILENT, "\t\tChecking for a compatible NVData image... \n\n");

  U32 flashVersion = 0;
  if (fwImageFlash != nullptr && !ReadFlashNvdataVersion(fwImageFlash, flashSize, &flashVersion)) {
    return FALSE;
  }
  CONTROLLER_IDS hw;
  GetDeviceRevID(&hw.deviceId, &hw.revision);
  GetSubSysID(&hw.subsystemVendor, &hw.subsystemId);

  // Room for a rejection entry per image.
  const U32 imageCount = CountNvdataImages(fwImageFile, fileSize);
  REJECTION_TABLE rejected;
  if (imageCount != 0) {
    rejected.entries.reset(
        static_cast<NVDATA_REJECTION*>(MemAlloc(imageCount * sizeof(NVDATA_REJECTION))));
    if (rejected.entries == nullptr) {
      PrintMessage(OUTPUT_ERROR, "\t\tERROR: Not enough memory to check the NVDATA images! \n\n");
      return FALSE;
    }
  }

  // Examine the images in order until one fits.
  BOOLEAN fits = FALSE;
  U32 fileVersion = 0;
  EXT_CHAIN_CURSOR cursor;
  ExtChainStart(fwImageFile, fileSize, &cursor);
  for (U32 position = 0; position < imageCount && !fits; position++) {
    gNVDATAImageNumber = VALID_NVDATA_QUERY | position;
    const U8* ext = ExtChainNext(fwImageFile, fileSize, &cursor, TESK2_EXT_IMAGE_TYPE_NVDATA);
    if (ext == nullptr) break;
    const U8* prod = nullptr;
    const U8 kind = ExamineImage(fwImageFile, fileSize, ext, hw, &fileVersion, &prod);
    if (kind == NVDATA_FITS) {
      fits = TRUE;
    } else {
      rejected.entries[rejected.count].prodId = prod;
      rejected.entries[rejected.count].kind = kind;
      rejected.count++;
    }
  }

  if (fits && VersionsAllowUse(fileVersion, flashVersion, fwImageFlash != nullptr ? TRUE : FALSE)) {
    return TRUE;
  }
  ReportRejections(rejected, hw, fits, imageCount);
  return FALSE;
}
