// The firmware and boot-image version tests and the version text parser.
#include "primitiv/versiontest.h"

#include <memory>

#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/runcontext.h"
#include "primitiv/flashval.h"
#include "tesk2/tesk2_fw.h"
#include "tesk2/tesk2_image.h"
#include "util/strops.h"

namespace {

using Block = MemBlock;

// Serves both as the size of the parts array and as the exact number of parts a version must have.
constexpr U32 VERSION_PARTS = 4;

// The whole image of imageType; null (and length 0) when the upload failed.
Block UploadWhole(U32 handle, U8 imageType, U32* length, U16* status, U32* logInfo) {
  Block image;
  if (!ReceiveBlock(&image, [&](U8** raw) {
        return HandleFirmwareUpload(handle, imageType, raw, length, 0, status, logInfo);
      })) {
    *length = 0;
    return Block();
  }
  return image;
}

}  // namespace

// Cuts the text at each '.', converts the pieces one by one and packs them into one number.
// Leaving the loop does not mean success: the count of stored parts decides afterwards.
U32 GetVersionFromString(const CHAR* versionStr) {
  if (versionStr == nullptr) {
    return INVALID_VERSION;
  }
  U32 parts[VERSION_PARTS] = {};
  U32 stored = 0;
  const CHAR* p = versionStr;
  for (;;) {
    // Zeroed anew for each part and one byte longer than the longest part, so it is terminated
    // even when full.
    CHAR part[MAX_VERSION_PART_LENGTH + 1] = {};
    U32 partLength = 0;
    for (; *p != '\0' && *p != '.'; ++p) {
      if (partLength == MAX_VERSION_PART_LENGTH) {
        return INVALID_VERSION;  // a part longer than two characters
      }
      part[partLength++] = *p;
    }
    U32 value = 0;
    // Ends the scan without refusing the text yet. "7.15..0" stops with two parts stored and fails
    // the count below, while "7.15.8.0." stops with four and is accepted.
    if (!ConvertDec(part, &value)) {
      break;  // an empty or bad part ends the text
    }
    // Tested after the conversion, so only a well-formed fifth part is refused, as in
    // "7.15.8.0.1"; it also keeps the store below inside the array.
    if (stored == VERSION_PARTS) {
      return INVALID_VERSION;  // a fifth part
    }
    parts[stored++] = value;
    if (*p == '\0') {
      break;
    }
    ++p;  // past the '.'
  }
  if (stored != VERSION_PARTS) {
    return INVALID_VERSION;
  }
  // Each part fits its byte: two characters give at most 15 * 10 + 15 = 165 (0xA5). Parts
  // therefore never overlap, and no valid text can produce INVALID_VERSION.
  return (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
}

BOOLEAN TestFirmware(U32 handle, const CHAR* versionStr, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Test Firmware Version\n\n");
  if (versionStr == nullptr) {
    PrintMessage(OUTPUT_SILENT, "\tERROR: Failed to get Firmware Version from command line!\n\n");
    PrintMessage(OUTPUT_SILENT,
                 "\tERROR: Format of Firmware Version specified is not correct!\n\n");
    PrintMessage(OUTPUT_SILENT, "\tFirmware Version check FAILED!\n\n");
    return FALSE;
  }
  const U32 expected = GetVersionFromString(versionStr);
  if (expected == INVALID_VERSION) {
    PrintMessage(OUTPUT_SILENT,
                 "\tERROR: Format of Firmware Version specified is not correct!\n\n");
    PrintMessage(OUTPUT_SILENT, "\tFirmware Version check FAILED!\n\n");
    return FALSE;
  }
  U32 length = 0;
  const Block image = UploadWhole(handle, TESK2_FW_UPLOAD_ITYPE_FW_FLASH, &length, status, logInfo);
  // An upload shorter than the image header holds no version to compare.
  if (image == nullptr || length < TESK2_FW_HEADER_SIZE ||
      GetFWVersion(image.get(), length) != expected) {
    PrintMessage(OUTPUT_SILENT, "\tFirmware Version check FAILED!\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\tFirmware Version check SUCCESSFUL!\n\n");
  return TRUE;
}

BOOLEAN TestBios(U32 handle, const CHAR* versionStr, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Test BIOS Version\n\n");
  if (versionStr == nullptr) {
    PrintMessage(OUTPUT_SILENT, "\tERROR: Failed to get BIOS Version from command line!\n\n");
    PrintMessage(OUTPUT_SILENT, "\tERROR: Format of BIOS Version specified is not correct!\n\n");
    PrintMessage(OUTPUT_SILENT, "\tBIOS Version check FAILED!\n\n");
    return FALSE;
  }
  const U32 expected = GetVersionFromString(versionStr);
  if (expected == INVALID_VERSION) {
    PrintMessage(OUTPUT_SILENT, "\tERROR: Format of BIOS Version specified is not correct!\n\n");
    PrintMessage(OUTPUT_SILENT, "\tBIOS Version check FAILED!\n\n");
    return FALSE;
  }
  U32 length = 0;
  const Block image =
      UploadWhole(handle, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH, &length, status, logInfo);
  // No boot image found gives BIOS_VERSION_NONE, which no version text yields.
  if (image == nullptr || GetBiosVersion(image.get(), length, FIRST_BIOS_IMAGE) != expected) {
    PrintMessage(OUTPUT_SILENT, "\tBIOS Version check FAILED!\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\tBIOS Version check SUCCESSFUL!\n\n");
  return TRUE;
}

// A null from CommandString needs no check here, because the overload with the text reports it as
// a missing version.
BOOLEAN TestFirmware(U32 pciHandle, U16* status, U32* logInfo) {
  return TestFirmware(pciHandle, CommandString(), status, logInfo);
}

BOOLEAN TestBios(U32 pciHandle, U16* status, U32* logInfo) {
  return TestBios(pciHandle, CommandString(), status, logInfo);
}
