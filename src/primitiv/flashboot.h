// Boot image flash: the handler of "-b", the flash of one boot image file onto one adapter (also
// the step of "-biosall", whose loop over the adapter list lives in the manager), and the
// assembly of the new boot region from the file and from what the controller holds.
#pragma once

#include "common/basetypes.h"
#include "pal/linux/linuxpal_memory.h"

// "-b": flashes the boot image file of the command's first file argument.
BOOLEAN FlashNormalBios(U32 pciHandle, U16* status, U32* logInfo);
// The same with the alternate flag, which changes nothing else; no command reaches it.
BOOLEAN FlashAlternateBios(U32 pciHandle, U16* status, U32* logInfo);

// Reads, validates, flashes and records the command's first file on the adapter. In flash-all
// mode an x86 or FCODE file that is not newer than the image in flash is not written: FALSE with
// *skipped (when given) set, which is no failure of the adapter.
BOOLEAN FlashBios(U32 pciHandle, U16* status, U32* logInfo, BOOLEAN alternateBios,
                  BOOLEAN flashAllMode = FALSE, BOOLEAN* skipped = nullptr);

// The new boot region from the file image (fileSize bytes at newFile) and the region uploaded
// from the controller (flashSize bytes at flashData, none when 0), in the order x86, alternate
// x86, EFI, FCODE, then the x86 and EFI applications; each core piece's first image gets its
// last-image indicator and the piece its checksum byte. Prints the version lines of flash-all
// mode and sets *skip when the file is not newer. TRUE with the region in *region and its size in
// *regionSize; FALSE, with *region empty, after saying why (a file of another code type, a file
// whose own image is not complete).
BOOLEAN AssembleBootRegion(const U8* newFile, U32 fileSize, const U8* flashData, U32 flashSize,
                           BOOLEAN flashAllMode, BOOLEAN* skip, MemBlock* region, U32* regionSize);

// Assembles the new boot region from the validated file image (fileSize bytes at newFile, its
// first image already carrying the controller's device ID) and the region uploaded from the
// controller, downloads it in one request and compares the read-back. *skipped as above.
BOOLEAN FlashBiosImage(const U8* newFile, U32 pciHandle, U32 fileSize, U16* status, U32* logInfo,
                       BOOLEAN flashAllMode = FALSE, BOOLEAN* skipped = nullptr);
