// The upload commands: a flash region read back whole, then written to the output file.
#include "primitiv/upload.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include "pal/linux/linuxpal_files.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/runcontext.h"
#include "primitiv/flashval.h"
#include "tesk2/tesk2_fw.h"
#include "tesk2/tesk2_image.h"
#include "util/safefile.h"

namespace {

using Block = MemBlock;

// Writes the bytes to the output file, or says why it could not.
BOOLEAN WriteOutput(U32 outputFile, const U8* data, U32 length) {
  int error = 0;
  if (FileWriteOutput(outputFile, length, data, &error)) {
    return TRUE;
  }
  const CHAR* name = FileOutputName(outputFile);
  PrintMessage(OUTPUT_ERROR, "\tERROR: Could not write file: %s: %s\n",
               name != nullptr ? name : "(none)", std::strerror(error));
  return FALSE;
}

BOOLEAN Finish(BOOLEAN result) {
  if (result) {
    PrintMessage(OUTPUT_SILENT, "\tUpload Successful!\n\n");
  } else {
    PrintMessage(OUTPUT_SILENT, "\tUpload Failed!\n\n");
  }
  return result;
}

// The running command's output file: the handle reserved when the command line was parsed.
U32 OutputFile() {
  U32 file = INVALID_FILE;
  return CommandFileOneHandle(&file) ? file : INVALID_FILE;
}

}  // namespace

BOOLEAN UploadImageToFile(U32 handle, U8 imageType, U32 outputFile, U16* status, U32* logInfo) {
  // Each piece goes into the output file as it arrives, which the output-file rules keep unseen
  // (a temporary file beside the target, or content held for a target written in place) until
  // the whole region is there and the file is committed; a failed upload leaves the target as
  // it was. A file that cannot be written does not end the upload early: its error is reported
  // after it, as for a region written whole.
  const CHAR* name = FileOutputName(outputFile);
  tamsel::OutputFile out;
  bool opened = false;
  int error = name == nullptr ? EBADF : 0;
  U32 length = 0;
  const BOOLEAN uploaded = HandleFirmwareUploadPieces(
      handle, imageType, 0,
      [&](const U8* data, U32 size) {
        if (error == 0 && !opened) {
          error = out.Open(name);
          opened = true;
        }
        if (error == 0) error = out.Write(data, size);
        return TRUE;
      },
      &length, status, logInfo);
  if (!uploaded || length == 0) {
    return FALSE;
  }
  if (error == 0) error = out.Commit();
  if (error != 0) {
    PrintMessage(OUTPUT_ERROR, "\tERROR: Could not write file: %s: %s\n",
                 name != nullptr ? name : "(none)", std::strerror(error));
    return FALSE;
  }
  return TRUE;
}

namespace {

// A plain upload after its title: the region into the command's output file, and the result line.
BOOLEAN UploadRegion(U32 pciHandle, U8 imageType, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  return Finish(UploadImageToFile(pciHandle, imageType, OutputFile(), status, logInfo));
}

}  // namespace

// The plain uploads: each command prints its title, then its region is uploaded whole into the
// command's output file and the result line follows.
BOOLEAN UploadFWToFile(U32 pciHandle, U16* status, U32* logInfo) {
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Upload Firmware\n\n");
  return UploadRegion(pciHandle, TESK2_FW_UPLOAD_ITYPE_FW_FLASH, status, logInfo);
}
BOOLEAN UploadBIOSToFile(U32 pciHandle, U16* status, U32* logInfo) {
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Upload BIOS\n\n");
  return UploadRegion(pciHandle, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH, status, logInfo);
}
BOOLEAN UploadFWBackupToFile(U32 pciHandle, U16* status, U32* logInfo) {
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Upload Backup Firmware Area\n\n");
  return UploadRegion(pciHandle, TESK2_FW_UPLOAD_ITYPE_FW_BACKUP, status, logInfo);
}
BOOLEAN UploadFlashToFile(U32 pciHandle, U16* status, U32* logInfo) {
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Upload Full Flash\n\n");
  return UploadRegion(pciHandle, TESK2_FW_UPLOAD_ITYPE_COMPLETE, status, logInfo);
}
BOOLEAN UploadMPBToFile(U32 pciHandle, U16* status, U32* logInfo) {
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Upload MPB Region\n\n");
  return UploadRegion(pciHandle, TESK2_FW_UPLOAD_ITYPE_MANUFACTURING, status, logInfo);
}
BOOLEAN UploadPellarFw(U32 pciHandle, U16* status, U32* logInfo) {
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Upload Pellar Firmware\n\n");
  return UploadRegion(pciHandle, TESK2_FW_UPLOAD_ITYPE_PELLAR, status, logInfo);
}

BOOLEAN UploadNvdataToFile(U32 pciHandle, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Upload NVDATA\n\n");

  Block image;  // released on every path, once the NVDATA image is written
  U32 length = 0;
  const BOOLEAN uploaded = ReceiveBlock(&image, [&](U8** raw) {
    return HandleFirmwareUpload(pciHandle, TESK2_FW_UPLOAD_ITYPE_FW_FLASH, raw, &length, 0, status,
                                logInfo);
  });
  if (!uploaded) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Uploading Firmware Image from Flash Failed!\n\n");
    return Finish(FALSE);
  }

  // The NVDATA image is written from its extended header on, ImageSize bytes: only when all of
  // them lie inside what was uploaded, whatever the header claims. An empty firmware region
  // holds none.
  const U8* ext = nullptr;
  U32 extSize = 0;
  BOOLEAN found = length != 0 && GetFirmwareExtendedImage(image.get(), length, &ext, &extSize,
                                                          TESK2_EXT_IMAGE_TYPE_NVDATA);
  U32 extOffset = 0;
  if (found) {
    extOffset = static_cast<U32>(ext - image.get());
    found = extSize >= TESK2_EXT_IMAGE_HEADER_SIZE && FwRangeInside(length, extOffset, extSize);
  }
  if (!found) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tERROR: NVDATA Image not found in Firmware Image from Flash.\n\n");
    return Finish(FALSE);
  }
  return Finish(WriteOutput(OutputFile(), image.get() + extOffset, extSize));
}
