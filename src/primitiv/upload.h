// Reading flash regions back into files: the firmware, the boot region, the NVDATA image inside
// the firmware, the backup firmware, the manufacturing parameter block and the whole flash.
//
// Each upload reads its region whole into memory and only then writes the output file, through
// FileWriteOutput: the file is replaced only when the whole upload succeeded, and is left as it
// was otherwise. outputFile is the handle reserved for the command's output file.
#pragma once

#include "common/basetypes.h"

// Uploads one image type whole and writes it to outputFile. FALSE when the upload fails, yields
// no bytes, or the file cannot be written (with a message naming the file).
BOOLEAN UploadImageToFile(U32 handle, U8 imageType, U32 outputFile, U16* status, U32* logInfo);

// Command handlers (calling convention of the command manager): each prints its title, uploads
// its region into the running command's output file and prints the result line.
BOOLEAN UploadFWToFile(U32 pciHandle, U16* status, U32* logInfo);
BOOLEAN UploadBIOSToFile(U32 pciHandle, U16* status, U32* logInfo);
BOOLEAN UploadNvdataToFile(U32 pciHandle, U16* status, U32* logInfo);
BOOLEAN UploadFWBackupToFile(U32 pciHandle, U16* status, U32* logInfo);
BOOLEAN UploadFlashToFile(U32 pciHandle, U16* status, U32* logInfo);
BOOLEAN UploadMPBToFile(U32 pciHandle, U16* status, U32* logInfo);
// No keyword reaches it.
BOOLEAN UploadPellarFw(U32 pciHandle, U16* status, U32* logInfo);
