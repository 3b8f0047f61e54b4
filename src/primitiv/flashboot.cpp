// Boot image flash: the new boot region is assembled from the file and from the region in the
// controller's flash, downloaded in one request, read back and compared, and the new version is
// recorded in BIOS page 3.
//
// Both sources are untrusted: every look-up stays inside its own buffer (the look-ups of
// flashval treat a zero length or an end past the buffer as "not found"), and a piece that is not
// found is absent.
#include "primitiv/flashboot.h"

#include <cstddef>

#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/runcontext.h"
#include "primitiv/flash.h"
#include "primitiv/flashval.h"
#include "tesk2/tesk2_fw.h"
#include "tesk2/tesk2_image.h"
#include "util/strops.h"
#include "pal/linux/linuxpal_reason.h"

namespace {

// One piece of the assembly: a stretch of the file or of the uploaded region. Absent when length
// is 0.
struct BOOT_PIECE {
  const U8* data = nullptr;
  U32 length = 0;
  BOOLEAN core = FALSE;

  BOOLEAN Present() const { return length != 0 ? TRUE : FALSE; }
};

// A source buffer: the file or the uploaded region.
struct BOOT_SOURCE {
  const U8* data;
  U32 size;
};

BOOT_PIECE CorePiece(const BOOT_SOURCE& src, U8 request) {
  BOOT_PIECE piece;
  U32 offset = 0;
  U32 length = 0;
  if (src.data != nullptr && GetCoreImage(src.data, src.size, &offset, &length, request) &&
      length != 0 && FwRangeInside(src.size, offset, length)) {
    piece.data = src.data + offset;
    piece.length = length;
  }
  piece.core = TRUE;
  return piece;
}

BOOT_PIECE AppPiece(const BOOT_SOURCE& src, U8 appClass, U16 appType) {
  BOOT_PIECE piece;
  U32 offset = 0;
  U32 length = 0;
  if (src.data != nullptr &&
      GetExtendedImage(src.data, src.size, &offset, &length, appClass, appType) && length != 0 &&
      FwRangeInside(src.size, offset, length)) {
    piece.data = src.data + offset;
    piece.length = length;
  }
  return piece;
}

// The PCI data structure of the first image of a piece, when it lies inside the piece.
U32 PciStructOffsetIn(const U8* piece, U32 length, BOOLEAN* found) {
  *found = FALSE;
  if (!FwRangeInside(length, 0, sizeof(TESK2_PCI_ROM_HEADER))) return 0;
  const U32 offset = FwLoad16(piece + offsetof(TESK2_PCI_ROM_HEADER, PciStructOffset));
  if (!FwRangeInside(length, offset, sizeof(TESK2_PCI_DATA_STRUCT))) return 0;
  *found = TRUE;
  return offset;
}

// The DeviceId of the first image of a piece; FALSE when its PCI structure is not inside.
BOOLEAN PieceDeviceId(const BOOT_PIECE& piece, U16* deviceId) {
  BOOLEAN found = FALSE;
  const U32 pci = PciStructOffsetIn(piece.data, piece.length, &found);
  if (!found) return FALSE;
  *deviceId = FwLoad16(piece.data + pci + offsetof(TESK2_PCI_DATA_STRUCT, DeviceId));
  return TRUE;
}

// The version of the first image of a kind, 0 when there is none.
U32 VersionOrZero(const BOOT_SOURCE& src, U8 codeType) {
  const U32 version = GetBiosVersion(src.data, src.size, codeType);
  return version == BIOS_VERSION_NONE ? 0 : version;
}

// Application types in the order of the assembled region, for each class.
constexpr U16 kX86AppOrder[] = {TESK2_APP_FC_APP_TYPE_BIOS_STRINGS, TESK2_APP_FC_APP_TYPE_CU,
                                TESK2_APP_FC_APP_TYPE_CU_STRINGS, TESK2_APP_FC_APP_TYPE_CU_OPTIONS};
constexpr U16 kEfiAppOrder[] = {TESK2_APP_FC_APP_TYPE_BIOS_STRINGS,
                                TESK2_APP_FC_APP_TYPE_CU_STRINGS, TESK2_APP_FC_APP_TYPE_CU,
                                TESK2_APP_FC_APP_TYPE_CU_OPTIONS};

// Piece positions in the assembled region.
enum : U32 {
  PIECE_PRIMARY_X86 = 0,
  PIECE_ALTERNATE_X86,
  PIECE_EFI,
  PIECE_FCODE,
  PIECE_X86_APPS,  // four pieces
  PIECE_EFI_APPS = PIECE_X86_APPS + 4,
  PIECE_COUNT = PIECE_EFI_APPS + 4,
};

// Copies the pieces into one new region: each core piece's first image gets its last-image
// indicator and the piece its checksum byte. Empty with *length 0 when every piece is absent or
// memory is exhausted.
MemBlock AssembleRegion(const BOOT_PIECE (&pieces)[PIECE_COUNT], U32* length) {
  *length = 0;
  U32 total = 0;
  for (const BOOT_PIECE& piece : pieces) {
    if (piece.length > 0xFFFFFFFFu - total) return MemBlock();
    total += piece.length;
  }
  if (total == 0) return MemBlock();
  MemBlock region(static_cast<U8*>(MemAlloc(total)));
  if (region == nullptr) return MemBlock();

  U32 at = 0;
  for (U32 i = 0; i < PIECE_COUNT; ++i) {
    const BOOT_PIECE& piece = pieces[i];
    if (!piece.Present()) continue;
    U8* copy = region.get() + at;
    MemCopy(piece.data, copy, piece.length);
    if (piece.core) {
      BOOLEAN laterCore = FALSE;
      for (U32 j = i + 1; j <= PIECE_FCODE; ++j) {
        if (pieces[j].Present()) laterCore = TRUE;
      }
      BOOLEAN found = FALSE;
      const U32 pci = PciStructOffsetIn(copy, piece.length, &found);
      if (found) {
        copy[pci + offsetof(TESK2_PCI_DATA_STRUCT, Indicator)] =
            laterCore ? 0 : TESK2_PCI_STRUCT_IND_LAST_IMAGE;
      }
      copy[piece.length - 1] = CalcBootServiceChecksum(copy, piece.length);
    }
    at += piece.length;
  }
  *length = total;
  return region;
}

// The code type of the file's first image; 0xFF when its PCI data structure is not inside.
U8 FileCodeType(const U8* file, U32 fileSize) {
  BOOLEAN found = FALSE;
  const U32 pci = PciStructOffsetIn(file, fileSize, &found);
  return found ? file[pci + offsetof(TESK2_PCI_DATA_STRUCT, CodeType)] : (U8)0xFF;
}

BOOLEAN MergeableCodeType(U8 codeType) {
  return (codeType == TESK2_PCI_STRUCT_CD_TYPE_X86 ||
          codeType == TESK2_PCI_STRUCT_CD_TYPE_OPEN_FW || codeType == TESK2_PCI_STRUCT_CD_TYPE_EFI)
             ? TRUE
             : FALSE;
}

void PrintCodeTypeRefused(U8 codeType) {
  PrintMessage(OUTPUT_SILENT,
               "\t\tERROR: BIOS Image code type %02X is not x86, FCODE or EFI; not flashed.\n\n",
               codeType);
}

// The two sources of an assembly.
struct BOOT_SOURCES {
  BOOT_SOURCE file;
  BOOT_SOURCE flash;

  // The file when the file's first image is of this code type, else the flash.
  const BOOT_SOURCE& For(U8 fileType, U8 codeType) const {
    return fileType == codeType ? file : flash;
  }
};

// Where the x86 images of the region come from.
struct X86_ARRANGEMENT {
  BOOLEAN primaryFromFile = FALSE;
  BOOLEAN appsFromFile = FALSE;
};

// An x86 file takes the place of the image in flash for the same device; the flash image for the
// device before it stays as the primary image, and one for another device as the alternate. The
// alternate piece is set here; any other file leaves the x86 images as they are in flash.
X86_ARRANGEMENT ArrangeX86(const BOOT_SOURCES& src, U8 fileType,
                           BOOT_PIECE (&pieces)[PIECE_COUNT]) {
  X86_ARRANGEMENT x86;
  if (fileType != TESK2_PCI_STRUCT_CD_TYPE_X86) {
    return x86;
  }
  const BOOT_PIECE whole = {src.file.data, src.file.size, TRUE};
  const BOOT_PIECE flashX86 = CorePiece(src.flash, TESK2_PCI_STRUCT_CD_TYPE_X86);
  U16 fileDevice = 0;
  U16 flashDevice = 0;
  PieceDeviceId(whole, &fileDevice);
  x86.primaryFromFile = TRUE;
  if (!flashX86.Present() || !PieceDeviceId(flashX86, &flashDevice)) {
    x86.appsFromFile = TRUE;
  } else if (fileDevice == flashDevice) {
    pieces[PIECE_ALTERNATE_X86] = CorePiece(src.flash, X86_CODE_TYPE_ALT);
    x86.appsFromFile = pieces[PIECE_ALTERNATE_X86].Present() ? FALSE : TRUE;
  } else if (fileDevice == (U16)(flashDevice + 1)) {
    pieces[PIECE_ALTERNATE_X86] = whole;
    x86.primaryFromFile = FALSE;
  } else {
    pieces[PIECE_ALTERNATE_X86] = flashX86;
    x86.appsFromFile = TRUE;
  }
  return x86;
}

// Flash-all mode: TRUE, with both versions shown, when the flash holds an x86 or FCODE image of
// the file's kind that is at least as new as the file's.
BOOLEAN FileNotNewer(const BOOT_SOURCES& src, U8 fileType) {
  if (fileType != TESK2_PCI_STRUCT_CD_TYPE_X86 && fileType != TESK2_PCI_STRUCT_CD_TYPE_OPEN_FW) {
    return FALSE;
  }
  const U32 fileVersion = VersionOrZero(src.file, fileType);
  const U32 flashVersion = VersionOrZero(src.flash, fileType);
  if (flashVersion < fileVersion) {
    return FALSE;
  }
  if (fileType == TESK2_PCI_STRUCT_CD_TYPE_X86) {
    PrintMessage(OUTPUT_SILENT, "\t\tBIOS Version in flash\t : %s\n",
                 DecimalVersionText(flashVersion).text);
    PrintMessage(OUTPUT_SILENT, "\t\tBIOS Version from File  : %s\n",
                 DecimalVersionText(fileVersion).text);
  } else {
    PrintMessage(OUTPUT_SILENT, "\t\tFCODE Version in flash: %08X\n", flashVersion);
    PrintMessage(OUTPUT_SILENT, "\t\tFCODE Version from file: %08X\n", fileVersion);
  }
  return TRUE;
}

// The core images: each kind from the file when it is the file's kind, else from the flash.
void ChooseCorePieces(const BOOT_SOURCES& src, U8 fileType, const X86_ARRANGEMENT& x86,
                      BOOT_PIECE (&pieces)[PIECE_COUNT]) {
  pieces[PIECE_PRIMARY_X86] =
      CorePiece(x86.primaryFromFile ? src.file : src.flash, TESK2_PCI_STRUCT_CD_TYPE_X86);
  pieces[PIECE_EFI] =
      CorePiece(src.For(fileType, TESK2_PCI_STRUCT_CD_TYPE_EFI), TESK2_PCI_STRUCT_CD_TYPE_EFI);
  pieces[PIECE_FCODE] = CorePiece(src.For(fileType, TESK2_PCI_STRUCT_CD_TYPE_OPEN_FW),
                                  TESK2_PCI_STRUCT_CD_TYPE_OPEN_FW);
}

// The application images of the x86 and EFI classes, in the region's order.
void ChooseAppPieces(const BOOT_SOURCES& src, U8 fileType, const X86_ARRANGEMENT& x86,
                     BOOT_PIECE (&pieces)[PIECE_COUNT]) {
  for (U32 i = 0; i < 4; ++i) {
    pieces[PIECE_X86_APPS + i] =
        AppPiece(x86.appsFromFile ? src.file : src.flash, X86_IMAGE_CLASS, kX86AppOrder[i]);
    pieces[PIECE_EFI_APPS + i] =
        AppPiece(src.For(fileType, TESK2_PCI_STRUCT_CD_TYPE_EFI), EFI_IMAGE_CLASS, kEfiAppOrder[i]);
  }
}

// The piece that holds the file's own core image.
U32 OwnPiece(U8 fileType, const X86_ARRANGEMENT& x86) {
  if (fileType == TESK2_PCI_STRUCT_CD_TYPE_X86) {
    return x86.primaryFromFile ? PIECE_PRIMARY_X86 : PIECE_ALTERNATE_X86;
  }
  return fileType == TESK2_PCI_STRUCT_CD_TYPE_EFI ? PIECE_EFI : PIECE_FCODE;
}

}  // namespace

BOOLEAN AssembleBootRegion(const U8* newFile, U32 fileSize, const U8* flashData, U32 flashSize,
                           BOOLEAN flashAllMode, BOOLEAN* skip, MemBlock* region, U32* regionSize) {
  *skip = FALSE;
  region->reset();
  *regionSize = 0;
  const BOOT_SOURCES sources = {{newFile, fileSize}, {flashData, flashSize}};
  const U8 fileType = newFile != nullptr ? FileCodeType(newFile, fileSize) : (U8)0xFF;
  if (!MergeableCodeType(fileType)) {
    PrintCodeTypeRefused(fileType);
    return FALSE;
  }
  BOOT_PIECE pieces[PIECE_COUNT];
  const X86_ARRANGEMENT x86 = ArrangeX86(sources, fileType, pieces);
  if (flashAllMode) {
    *skip = FileNotNewer(sources, fileType);
  }
  ChooseCorePieces(sources, fileType, x86, pieces);
  ChooseAppPieces(sources, fileType, x86, pieces);

  // The file's own core image must be part of the region, or the region written would not hold
  // what was asked for.
  if (!pieces[OwnPiece(fileType, x86)].Present()) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: BIOS Image in file is incomplete; not flashed.\n\n");
    return FALSE;
  }

  *region = AssembleRegion(pieces, regionSize);
  if (*region == nullptr) {
    PrintMessage(OUTPUT_ERROR, "\t\tERROR: Unable to allocate memory for the BIOS Image.\n\n");
    return FALSE;
  }
  return TRUE;
}

BOOLEAN FlashBiosImage(const U8* newFile, U32 pciHandle, U32 fileSize, U16* status, U32* logInfo,
                       BOOLEAN flashAllMode, BOOLEAN* skipped) {
  if (skipped != nullptr) *skipped = FALSE;

  // Only the three kinds of boot code can be merged with the region in flash: anything else is
  // refused before the controller is asked for anything.
  const U8 fileType = newFile != nullptr ? FileCodeType(newFile, fileSize) : (U8)0xFF;
  if (!MergeableCodeType(fileType)) {
    PrintCodeTypeRefused(fileType);
    return FALSE;
  }

  // The region in flash. Without it nothing of the old region could be kept: nothing is written.
  MemBlock flash;
  U32 flashSize = 0;
  if (!ReceiveBlock(&flash, [&](U8** raw) {
        return HandleFirmwareUpload(pciHandle, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH, raw, &flashSize, 0,
                                    status, logInfo);
      })) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Unable to upload the current BIOS Image.\n\n");
    return FALSE;
  }
  BOOLEAN skip = FALSE;
  MemBlock region;
  U32 regionSize = 0;
  if (!AssembleBootRegion(newFile, fileSize, flash.get(), flashSize, flashAllMode, &skip, &region,
                          &regionSize)) {
    return FALSE;
  }

  // In flash-all mode an image that is not newer stays as it is.
  if (skip) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tSkipping flash since file version is not greater than existing.\n\n");
    if (skipped != nullptr) *skipped = TRUE;
    return FALSE;
  }

  // Download in one request, read back and compare.
  if (!SendFirmwareDownload(pciHandle, TESK2_FW_DOWNLOAD_ITYPE_BIOS, region.get(), regionSize, 0,
                            TRUE, status, logInfo)) {
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tVerifying Download...\n\n");
  if (!CheckJustFlashed(region.get(), regionSize, pciHandle, status, logInfo,
                        TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH)) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Downloaded Image Corrupt!\n");
    return FALSE;
  }
  return TRUE;
}

BOOLEAN FlashBios(U32 pciHandle, U16* status, U32* logInfo, BOOLEAN alternateBios,
                  BOOLEAN flashAllMode, BOOLEAN* skipped) {
  if (skipped != nullptr) *skipped = FALSE;
  U32 file = 0;
  const U8* content = nullptr;
  U32 size = 0;
  if (!CommandFileOne(&file, &content, &size)) {
    return FALSE;
  }
  if (size == 0) {
    PalPrintReason("The boot image file is empty.\n");
    return FALSE;
  }
  // Validation adapts the image to the controller: work on a copy.
  const MemBlock copy(static_cast<U8*>(MemAlloc(size)));
  if (copy == nullptr) {
    return FALSE;
  }
  U8* image = copy.get();
  MemCopy(content, image, size);

  BOOLEAN ok = ValidateBios(&image, size, pciHandle, status, logInfo, alternateBios);
  if (ok) {
    PrintMessage(OUTPUT_SILENT, "\t\tAttempting to Flash BIOS Image...\n\n");
    BOOLEAN notNewer = FALSE;
    ok = FlashBiosImage(image, pciHandle, size, status, logInfo, flashAllMode, &notNewer);
    if (!ok) {
      // An image left as it was because it is not older than the file's is a failure too.
      if (notNewer && skipped != nullptr) *skipped = TRUE;
      PrintMessage(OUTPUT_SILENT, "\t\tFlash BIOS Image Failed!\n\n");
    } else {
      PrintMessage(OUTPUT_SILENT, "\t\tFlash BIOS Image Successful.\n\n");
      if (UpdateBIOSVersion(pciHandle, GetBiosVersion(image, size, FIRST_BIOS_IMAGE))) {
        PrintMessage(OUTPUT_SILENT, "\t\tUpdated BIOS Version in BIOS Page 3.\n\n");
      } else {
        PrintMessage(OUTPUT_SILENT, "\t\tError: Failed updating BIOS Version in BIOS Page 3.\n\n");
        ok = FALSE;
      }
    }
  }
  return ok;
}

BOOLEAN FlashNormalBios(U32 pciHandle, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Flash BIOS Image\n\n");
  return FlashBios(pciHandle, status, logInfo, FALSE);
}

BOOLEAN FlashAlternateBios(U32 pciHandle, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Flash BIOS Alternate Image\n\n");
  return FlashBios(pciHandle, status, logInfo, TRUE);
}
