// Erasing flash regions with a toolbox clean ("-e", with the host boot of a controller that has
// no runnable firmware) and writing a complete flash image ("-dflash").
#pragma once

#include "common/basetypes.h"

// Erase options: the low byte of the command's number.
constexpr U8 ERASE_NVSRAM = 1;
constexpr U8 ERASE_BACKUP_FW = 2;
constexpr U8 ERASE_PERSIS_PAGES = 3;
constexpr U8 ERASE_MAN_PERSIS_PAGES = 4;
constexpr U8 ERASE_BOOT_SERVICES = 5;
constexpr U8 ERASE_CLEAN_FLASH = 6;
constexpr U8 ERASE_ALL = 7;
constexpr U8 ERASE_PELLAR_FW = 8;

// How an option resets the adapter after its clean.
enum ERASE_RESET : U8 { ERASE_RESET_NONE, ERASE_RESET_WAIT, ERASE_RESET_NO_WAIT };

// One row of the erase table. An option outside it cleans with flags 0 and resets, waiting.
struct ERASE_OPTION {
  U8 option;
  const CHAR* message;  // printed before the clean
  U32 cleanFlags;
  ERASE_RESET reset;
};
// The row of an option; null for an option outside the table.
const ERASE_OPTION* FindEraseOption(U8 option);

// "-e": option is the command's number (only its low byte counts).
BOOLEAN EraseFlash(U32 pciHandle, U32 option, U16* status, U32* logInfo);

// The complete-flash sequence for two images in memory: the firmware image (fwImage may be
// null with fwSize 0, which fails its validation) is validated and host-booted, then the flash
// image is downloaded whole and the adapter reset.
BOOLEAN DownloadCompleteFlash(U32 pciHandle, const U8* flashImage, U32 flashImageSize,
                              const U8* fwImage, U32 fwSize, U16* status, U32* logInfo);

// Command handlers (calling convention of the command manager).
BOOLEAN EraseFlash(U32 pciHandle, U16* status, U32* logInfo);
BOOLEAN FlashOpDownloadComplete(U32 pciHandle, U16* status, U32* logInfo);
