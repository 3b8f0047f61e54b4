// Boot images: validation against the selected controller, 8-bit checksums, core and application
// image look-ups, the version of each code type and the BIOS version record in BIOS page 3.
#include <cstddef>

#include "pal/linux/linuxpal_adapter.h"
#include "pal/linux/linuxpal_chars.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "primitiv/flashval.h"
#include "primitiv/runcontext.h"
#include "primitiv/pageops.h"
#include "tesk2/tesk2_chips.h"
#include "tesk2/tesk2_cnfg.h"

namespace {

constexpr U8 kWhatMarker[4] = {0x40, 0x28, 0x23, 0x29};  // "@(#)"
constexpr CHAR kVersionWord[] = "Version";
// sizeof counts the terminating null, so 1 is taken off: 7 characters are compared and the word
// matches in the middle of a longer text.
constexpr U32 kVersionWordLength = sizeof(kVersionWord) - 1;

BOOLEAN RomSignatureAt(const U8* image, U32 bufferSize, U32 offset) {
  return (FwRangeInside(bufferSize, offset, 2) &&
          FwLoad16(image + offset) == TESK2_PCI_ROM_HDR_SIGNATURE)
             ? TRUE
             : FALSE;
}

// The PCI data structure of the ROM image at offset, or null when the ROM header or the structure
// does not lie inside the buffer.
const U8* PciStructAt(const U8* image, U32 bufferSize, U32 offset) {
  // The header must be inside the buffer before its PciStructOffset is read. That field counts
  // from the start of this ROM image, not of the buffer: an image at 0x8000 with a PciStructOffset
  // of 0x1C has its structure at 0x801C. The result is inside the buffer for its fixed size only,
  // and its signature is not checked here.
  if (!FwRangeInside(bufferSize, offset, sizeof(TESK2_PCI_ROM_HEADER))) return nullptr;
  U32 pciOffset =
      offset + FwLoad16(image + offset + offsetof(TESK2_PCI_ROM_HEADER, PciStructOffset));
  if (!FwRangeInside(bufferSize, pciOffset, sizeof(TESK2_PCI_DATA_STRUCT))) return nullptr;
  return image + pciOffset;
}

// This and the three accessors below read without a range check, so pci must come from a
// successful PciStructAt.
U8 PciCodeType(const U8* pci) {
  return pci[offsetof(TESK2_PCI_DATA_STRUCT, CodeType)];
}
U8 PciIndicator(const U8* pci) {
  return pci[offsetof(TESK2_PCI_DATA_STRUCT, Indicator)];
}
// The field counts units, not bytes, and is widened to 32 bits before the multiplication. A field
// of 0 gives a length of 0, which the chain walks must treat as an end because they could not
// advance.
U32 PciImageLength(const U8* pci) {
  return (U32)FwLoad16(pci + offsetof(TESK2_PCI_DATA_STRUCT, ImageLength)) *
         TESK2_PCI_ROM_IMAGE_UNIT;
}
U16 PciCodeRevision(const U8* pci) {
  return FwLoad16(pci + offsetof(TESK2_PCI_DATA_STRUCT, CodeRevision));
}

// x86: CodeRevision in the top half, then the two bytes after the PCI data structure proper (bytes
// beyond the buffer count as 0).
U32 X86Version(const U8* image, U32 bufferSize, const U8* pci) {
  // Turned back into an offset so that the two version bytes, which lie past the part PciStructAt
  // checked, can be tested against the buffer size.
  U32 pciOffset = (U32)(pci - image);
  U32 after = pci[offsetof(TESK2_PCI_DATA_STRUCT, Revision)] <= 2
                  ? PCI_STRUCT_X86_VERSION_OFFSET_REV2
                  : PCI_STRUCT_X86_VERSION_OFFSET_REV3;
  U8 b0 = FwRangeInside(bufferSize, pciOffset + after, 1) ? pci[after] : 0;
  U8 b1 = FwRangeInside(bufferSize, pciOffset + after + 1, 1) ? pci[after + 1] : 0;
  // For example, CodeRevision 0x0739 followed by the bytes 0x12 and 0x00 gives 0x07391200.
  return ((U32)PciCodeRevision(pci) << 16) | ((U32)b0 << 8) | b1;
}

// EFI: CodeRevision packs Major (bits 13-15), Minor (8-12), Unit (4-7) and Dev (0-3).
U32 EfiVersion(const U8* pci) {
  U32 c = PciCodeRevision(pci);
  // Each field gets a byte of its own, so versions compare as plain numbers. For example, 0xE512
  // splits into 7, 5, 1 and 2 and becomes 0x07050102.
  return (((c >> 13) & 0x07) << 24) | (((c >> 8) & 0x1F) << 16) | (((c >> 4) & 0x0F) << 8) |
         (c & 0x0F);
}

BOOLEAN IsFcodeTerminator(U8 c) {
  return (c == 0 || c == '>' || c == '"' || c == '\n') ? TRUE : FALSE;
}

U32 Digit(U8 c) {
  return CharToInt((CHAR)c, 16);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Checksums

U8 BIOSChecksum(const U8* fileData, U32 fileSize) {
  // The sum wraps at 256, and an image is valid when all its bytes, the checksum byte included,
  // add up to 0. Null or empty input also sums to 0 and is reported as valid, so callers must rule
  // it out first.
  U8 sum = 0;
  for (U32 i = 0; fileData != nullptr && i < fileSize; i++)
    sum = (U8)(sum + fileData[i]);
  if (sum != 0) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: BIOS Image Checksum Failed: %08X\n\n", sum);
    return sum;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tBIOS Image has a Valid Checksum. \n\n");
  return 0;
}

// The last byte of the image is the checksum's place. It is cleared first so that an old checksum
// does not count, and it stays 0 on return: the caller has to store the result there.
U8 CalcBootServiceChecksum(U8* image, U32 imageSize) {
  if (image == nullptr || imageSize == 0) return 0;
  image[imageSize - 1] = 0;
  U8 sum = 0;
  for (U32 i = 0; i < imageSize; i++)
    sum = (U8)(sum + image[i]);
  // The value that brings the total to 0 modulo 256: a sum of 0x34 gives 0xCC, and a sum of 0
  // gives 0x100, which the cast cuts to 0.
  return (U8)(0x100 - sum);
}

// ---------------------------------------------------------------------------------------------
// Validation

BOOLEAN ValidateBios(U8** checkImage, U32 imageSize, U32 pciHandle, U16* status, U32* logInfo,
                     BOOLEAN alternateBios) {
  (void)pciHandle;
  (void)status;
  (void)logInfo;
  (void)alternateBios;
  U8* image = (checkImage != nullptr) ? *checkImage : nullptr;

  PrintMessage(OUTPUT_SILENT, "\t\tValidating BIOS Image...\n\n");

  if (image == nullptr || !RomSignatureAt(image, imageSize, 0)) {
    PrintMessage(OUTPUT_SILENT, "\t\tBIOS Header Signature is Invalid\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tBIOS Header Signature is Valid\n\n");

  if (BIOSChecksum(image, imageSize) != 0) return FALSE;

  const U8* pci = PciStructAt(image, imageSize, 0);
  if (pci == nullptr ||
      FwLoad32(pci + offsetof(TESK2_PCI_DATA_STRUCT, Signature)) != TESK2_PCI_STRUCT_SIGNATURE) {
    PrintMessage(OUTPUT_SILENT, "\t\tBIOS PCI Structure Signature Invalid!\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tBIOS PCI Structure Signature Valid.\n\n");

  U16 imageDeviceId = FwLoad16(pci + offsetof(TESK2_PCI_DATA_STRUCT, DeviceId));
  const tesk2::ChipRow* chip = tesk2::FindChip(imageDeviceId);
  const BOOLEAN accepted = (chip != nullptr && chip->bootImages) ? TRUE : FALSE;
  // The image is adapted to the selected controller, so that controller must be known.
  U16 hwDeviceId = 0;
  U8 hwRevision = 0;
  if (!accepted || !GetDeviceRevID(&hwDeviceId, &hwRevision)) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tERROR: BIOS Image not compatible with the SAS Controller.\n\n");
    return FALSE;
  }

  FwStore16(image + (pci - image) + offsetof(TESK2_PCI_DATA_STRUCT, DeviceId), hwDeviceId);
  PrintMessage(OUTPUT_SILENT, "\t\tBIOS Image Compatible with the SAS Controller.\n\n");
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Look-ups

BOOLEAN GetCoreImage(const U8* image, U32 bufferSize, U32* imageOffset, U32* imageSize,
                     U8 coreType) {
  // The two outputs are written only on success; after FALSE they keep the caller's values.
  if (image == nullptr || imageOffset == nullptr || imageSize == nullptr) return FALSE;
  BOOLEAN x86Passed = FALSE;
  U32 offset = 0;
  // Every round checks the signature and structure at the new offset again, so a length that leads
  // outside the buffer or to other data ends the search with FALSE.
  for (;;) {
    if (!RomSignatureAt(image, bufferSize, offset)) return FALSE;
    const U8* pci = PciStructAt(image, bufferSize, offset);
    if (pci == nullptr) return FALSE;
    U8 codeType = PciCodeType(pci);
    U32 length = PciImageLength(pci);
    BOOLEAN accepted =
        (coreType == X86_CODE_TYPE_ALT)
            ? ((codeType == TESK2_PCI_STRUCT_CD_TYPE_X86 && x86Passed) ? TRUE : FALSE)
            : ((codeType == coreType) ? TRUE : FALSE);
    if (accepted) {
      // The caller copies the image: it must lie whole inside the buffer.
      if (length == 0 || !FwRangeInside(bufferSize, offset, length)) return FALSE;
      *imageOffset = offset;
      *imageSize = length;
      return TRUE;
    }
    // Set after the test above, so that the first x86 image cannot satisfy X86_CODE_TYPE_ALT
    // itself. In a chain of x86, EFI, x86 that type selects the third image.
    if (codeType == TESK2_PCI_STRUCT_CD_TYPE_X86) x86Passed = TRUE;
    if (PciIndicator(pci) != 0 || length == 0) return FALSE;
    offset += length;  // offset <= bufferSize and length < 2^25: no wrap-around
  }
}

BOOLEAN GetExtendedImage(const U8* image, U32 imageSizeMax, U32* imageOffset, U32* imageSize,
                         U8 extClass, U16 extType) {
  if (image == nullptr || imageOffset == nullptr || imageSize == nullptr) return FALSE;

  // Skip the core images, up to and including the one marked last.
  U32 offset = 0;
  // If the signature is missing before an image marked last is met, the loop below fails the same
  // test at the same offset and the result is FALSE.
  while (RomSignatureAt(image, imageSizeMax, offset)) {
    const U8* pci = PciStructAt(image, imageSizeMax, offset);
    if (pci == nullptr) return FALSE;
    U32 length = PciImageLength(pci);
    if (length == 0) return FALSE;
    // Advanced before the last-image test, so that on leaving the loop offset points just past the
    // last core image, where the application images start.
    offset += length;
    if (PciIndicator(pci) != 0) break;
  }

  // The application images follow one another directly.
  while (offset < imageSizeMax && RomSignatureAt(image, imageSizeMax, offset) &&
         FwRangeInside(imageSizeMax, offset, sizeof(TESK2_APP_IMAGE_HEADER))) {
    const U8* app = image + offset;
    U32 fileCode = FwLoad32(app + offsetof(TESK2_APP_IMAGE_HEADER, FileCode));
    // FileCode packs both keys: the class is shifted down from the upper bits, the type is taken
    // from the low ones. Both must match.
    U8 appClass = (U8)((fileCode >> TESK2_APP_FC_CODE_TYPE_SHIFT) & IMAGE_CLASS_MASK);
    U16 appType = (U16)(fileCode & TESK2_APP_FC_APP_TYPE_MASK);
    U32 size = FwLoad32(app + offsetof(TESK2_APP_IMAGE_HEADER, ImageSize));
    if (size == 0) return FALSE;
    if (appClass == extClass && appType == extType) {
      if (!FwRangeInside(imageSizeMax, offset, size)) return FALSE;
      *imageOffset = offset;
      *imageSize = size;
      return TRUE;
    }
    // Keeps offset at or below imageSizeMax, so the addition cannot wrap around. The size check
    // above guarantees that the walk moves forward.
    if (!FwRangeInside(imageSizeMax, offset, size)) return FALSE;
    offset += size;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Versions

U32 GetFcodeVersion(const U8* fcodeImage, U32 len) {
  if (fcodeImage == nullptr) return 0;
  const U8* img = fcodeImage;

  // The first what-string marker; the text follows it.
  U32 text = len;
  // The addition stands on the left because len - 4 would wrap around for an image shorter than
  // the marker. MemCompare is used as true on a match, unlike memcmp.
  for (U32 i = 0; i + sizeof(kWhatMarker) <= len; i++) {
    if (MemCompare(img + i, kWhatMarker, sizeof(kWhatMarker))) {
      text = i + (U32)sizeof(kWhatMarker);
      break;
    }
  }
  // Covers both a missing marker, where text is still len, and a marker that ends the image with
  // no text after it.
  if (text >= len) return 0;

  U32 p = text;
  if (!IsFcodeTerminator(img[text])) {
    U32 end = text;
    while (end < len && !IsFcodeTerminator(img[end]))
      end++;
    p = end;
    for (U32 i = text; i + kVersionWordLength <= end; i++) {
      if (MemCompare(img + i, kVersionWord, kVersionWordLength)) {
        p = i + kVersionWordLength + 1;  // past the word and one separator
        break;
      }
    }
  }

  // "M.mm.uu.dd", or "M.mm.uu.(" without a Dev part; it must lie whole inside the image.
  BOOLEAN noDev = (p + 8 < len && img[p + 8] == '(') ? TRUE : FALSE;
  if (!FwRangeInside(len, p, noDev ? 9 : 10)) return 0;
  U32 major = Digit(img[p]) & 0xFF;
  U32 minor = (Digit(img[p + 2]) * 10 + Digit(img[p + 3])) & 0xFF;
  U32 unit = (Digit(img[p + 5]) * 10 + Digit(img[p + 6])) & 0xFF;
  U32 dev = noDev ? 0 : ((Digit(img[p + 8]) * 10 + Digit(img[p + 9])) & 0xFF);
  return (major << 24) | (minor << 16) | (unit << 8) | dev;
}

// Walks the chain from offset 0. An x86 or EFI match returns at once, while an FCODE match is only
// remembered, and any later break in the chain returns what was remembered, or BIOS_VERSION_NONE.
U32 GetBiosVersion(const U8* image, U32 bufferSize, U8 findCodeType) {
  if (image == nullptr || !RomSignatureAt(image, bufferSize, 0)) return BIOS_VERSION_NONE;
  U32 result = BIOS_VERSION_NONE;
  U32 offset = 0;
  for (;;) {
    const U8* pci = PciStructAt(image, bufferSize, offset);
    if (pci == nullptr) return result;
    U8 codeType = PciCodeType(pci);
    // FIRST_BIOS_IMAGE makes each image match its own type. As FCODE does not stop the walk, a
    // chain of FCODE then EFI yields the EFI version.
    U8 wanted = (findCodeType == FIRST_BIOS_IMAGE) ? codeType : findCodeType;
    U32 length = PciImageLength(pci);

    // X86_CODE_TYPE_ALT takes the first x86 image here, whereas GetCoreImage skips that one.
    if (codeType == TESK2_PCI_STRUCT_CD_TYPE_X86 &&
        (wanted == TESK2_PCI_STRUCT_CD_TYPE_X86 || wanted == X86_CODE_TYPE_ALT)) {
      return X86Version(image, bufferSize, pci);
    }
    if (codeType == TESK2_PCI_STRUCT_CD_TYPE_EFI && wanted == TESK2_PCI_STRUCT_CD_TYPE_EFI) {
      return EfiVersion(pci);
    }
    if (codeType == TESK2_PCI_STRUCT_CD_TYPE_OPEN_FW &&
        wanted == TESK2_PCI_STRUCT_CD_TYPE_OPEN_FW) {
      // The last FCODE image of the chain decides; an image cut by the buffer's end is read up
      // to that end.
      U32 available = bufferSize - offset;
      result = GetFcodeVersion(image + offset, length < available ? length : available);
    }

    if ((PciIndicator(pci) & TESK2_PCI_STRUCT_IND_LAST_IMAGE) != 0 || length == 0) return result;
    // Keeps offset within the buffer, which the subtraction bufferSize - offset in the next round
    // relies on.
    if (!FwRangeInside(bufferSize, offset, length)) return result;
    offset += length;
    if (!RomSignatureAt(image, bufferSize, offset)) return result;
  }
}

// ---------------------------------------------------------------------------------------------
// BIOS page 3

BOOLEAN UpdateBIOSVersion(U32 pciHandle, U32 biosVersion) {
  U8 page[sizeof(TESK2_CONFIG_PAGE_BIOS_3)] = {};
  U16 status = 0;
  U32 logInfo = 0;
  // The page is read first so that the write back changes only the version field. Going on after a
  // failed read would write zeros or partial data over the other fields.
  if (!readBiosPage3(pciHandle, page, &status, &logInfo)) return FALSE;
  FwStore32(page + offsetof(TESK2_CONFIG_PAGE_BIOS_3, BiosVersion), biosVersion);
  return writeBiosPage3(pciHandle, page, &status, &logInfo);
}
