// "-e" (toolbox clean of chosen regions) and "-dflash" (complete flash image).
#include "primitiv/erase.h"

#include <cstddef>
#include <iterator>

#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/boarddata.h"
#include "primitiv/runcontext.h"
#include "primitiv/flash.h"
#include "primitiv/flashval.h"
#include "tesk2/tesk2_fw.h"
#include "pal/linux/linuxpal_reason.h"

namespace {

// Carries out two destructive flash operations: cleaning regions through the toolbox and writing a
// complete flash image. An erase looks its option up in a table that gives the message, the clean
// flags and the kind of reset; a controller in RESET or FAULT is first host-booted from a file the
// user names. The complete download validates and host-boots a firmware image before it sends the
// flash image, with a second host boot if manufacturing page 2 had to be rewritten. Both share the
// host-boot budget and the no-reset switch with the firmware flash code.
constexpr ERASE_OPTION kEraseOptions[] = {
    {ERASE_NVSRAM, "\tErasing NVSRAM Region...\n\n", 0x00000001, ERASE_RESET_WAIT},
    {ERASE_BACKUP_FW, "\tErasing Firmware Backup Region...\n\n", TESK2_TOOLBOX_CLEAN_FW_BACKUP,
     ERASE_RESET_WAIT},
    {ERASE_PERSIS_PAGES, "\tErasing Persistent Configuration Pages Region...\n\n",
     TESK2_TOOLBOX_CLEAN_OTHER_PERSIST_PAGES, ERASE_RESET_NONE},
    {ERASE_MAN_PERSIS_PAGES, "\tErasing Persistent Manufacturing Pages (MPB) Region...\n\n",
     TESK2_TOOLBOX_CLEAN_PERSIST_MANUFACT_PAGES, ERASE_RESET_NONE},
    {ERASE_BOOT_SERVICES, "\tErasing Boot Services Region...\n\n",
     TESK2_TOOLBOX_CLEAN_BOOT_SERVICES, ERASE_RESET_NONE},
    {ERASE_CLEAN_FLASH, "\tErasing Flash Region...\n\n", TESK2_TOOLBOX_CLEAN_FLASH,
     ERASE_RESET_NO_WAIT},
    {ERASE_ALL, "\tErasing Entire Flash Region (including MPB)...\n\n",
     TESK2_TOOLBOX_CLEAN_BOOT_SERVICES | TESK2_TOOLBOX_CLEAN_PERSIST_MANUFACT_PAGES |
         TESK2_TOOLBOX_CLEAN_FLASH,
     ERASE_RESET_NO_WAIT},
    {ERASE_PELLAR_FW, "\tErasing Pellar Firmware Region...\n\n", TESK2_TOOLBOX_CLEAN_PELLAR,
     ERASE_RESET_WAIT},
};

// Evaluated at compile time. Row i must hold option i + 1, so an option's row can also be reached
// as kEraseOptions[option - 1].
constexpr bool EraseTableInOrder() {
  for (size_t i = 0; i < std::size(kEraseOptions); i++) {
    if (kEraseOptions[i].option != i + 1 || kEraseOptions[i].message == nullptr) return false;
  }
  return true;
}
static_assert(EraseTableInOrder(), "one row per option, options 1 to 8 in order");
// Relies on the order asserted above: ERASE_ALL is 7, so its row has index 6. A change to any of
// its three combined flags that alters the sum stops the build.
static_assert(kEraseOptions[ERASE_ALL - 1].cleanFlags == 0xC0000004);

// The word read from the controller holds more than the state, so it is masked before the
// comparison.
BOOLEAN IsResetOrFault(U32 stateWord) {
  const U32 state = stateWord & TESK2_IOC_STATE_MASK;
  return state == TESK2_IOC_STATE_RESET || state == TESK2_IOC_STATE_FAULT ? TRUE : FALSE;
}

void PrintNoValidFirmware() {
  PrintMessage(OUTPUT_ERROR,
               "\tERROR: Selected Adapter does not have valid firmware!\n\tPlease run utility "
               "again and flash firmware.\n");
}

// A controller without runnable firmware is host-booted from a file the user names. TRUE when
// the host boot succeeded.
BOOLEAN HostBootForErase(U32 pciHandle, U16* status, U32* logInfo) {
  // Silent mode cannot ask for a file name, so a controller that needs a host boot ends the erase
  // here.
  if (outputFlags == OUTPUT_SILENT) {
    PrintNoValidFirmware();  // no question in silent mode
    return FALSE;
  }
  PrintMessage(OUTPUT_NORMAL,
               "\tController is not operational. A firmware Hostboot is required.\nEnter "
               "firmware file name or quit to exit: ");
  CHAR answer[COMMAND_INPUT_SIZE];
  CommandReadLine(answer);
  // The order of these tests matters. "quit" is checked before the answer is taken as a file name,
  // and the file must be set as the command's first file before DoHostBoot, which reads its image
  // from there.
  if (StrCompare(answer, "quit") || !CommandSetFileOne(answer, "rb") ||
      !DoHostBoot(pciHandle, status, logInfo)) {
    PrintNoValidFirmware();
    return FALSE;
  }
  return TRUE;
}

// The clean of one option and its result line: TRUE only when the controller did it.
BOOLEAN Clean(U32 pciHandle, U8 option, U16* status, U32* logInfo) {
  // A null row is an option outside the table; it must be tested before each use of the row below.
  const ERASE_OPTION* row = FindEraseOption(option);
  if (row != nullptr) {
    PrintMessage(OUTPUT_SILENT, "%s", row->message);
  } else {
    PrintMessage(OUTPUT_SILENT, "\tERROR: Invalid Erase Option Specified!\n\n");
  }
  // Sent even for an invalid option, with no region named.
  const BOOLEAN sent =
      SendToolBoxClean(pciHandle, row != nullptr ? row->cleanFlags : 0, status, logInfo);
  // Checked before the result of the send, so an unsupported clean gets its own message whether or
  // not the call itself reported success.
  if (*status == TESK2_IOCSTATUS_INVALID_FUNCTION) {
    PrintMessage(OUTPUT_SILENT, "\t\tErase Flash Command not Supported on this platform.\n\n");
    return FALSE;
  }
  // A clean the controller answered with any other status did not happen.
  if (sent && *status == TESK2_IOCSTATUS_SUCCESS) {
    PrintMessage(OUTPUT_SILENT, "\tErase Flash Operation Successful!\n\n");
    return TRUE;
  }
  PrintMessage(OUTPUT_SILENT, "\tERROR: Erase Flash Operation Failed!\n\n");
  return FALSE;
}

BOOLEAN Reset(U32 pciHandle, BOOLEAN waitForReady) {
  PrintMessage(OUTPUT_SILENT, "\tResetting Adapter...\n");
  if (SendDiagReset(pciHandle, waitForReady)) {
    PrintMessage(OUTPUT_SILENT, "\tReset Successful!\n\n");
    return TRUE;
  }
  PrintMessage(OUTPUT_SILENT, "\tReset Failed!\n\n");
  return FALSE;
}

}  // namespace

// The returned pointer refers to the static table, so it stays valid for the whole run and must
// not be freed.
const ERASE_OPTION* FindEraseOption(U8 option) {
  for (const ERASE_OPTION& row : kEraseOptions) {
    if (row.option == option) return &row;
  }
  return nullptr;
}

BOOLEAN EraseFlash(U32 pciHandle, U32 option, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  BOOLEAN hostBooted = FALSE;
  if (IsResetOrFault(GetIOCState(pciHandle))) {
    if (!HostBootForErase(pciHandle, status, logInfo)) {
      return FALSE;
    }
    hostBooted = TRUE;
  }
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Erase Flash\n\n");

  const U8 choice = static_cast<U8>(option & 0xFF);
  const BOOLEAN erased = Clean(pciHandle, choice, status, logInfo);

  if (hostBooted) {
    // A host-booted controller is reset whatever the option, without waiting.
    const BOOLEAN reset = Reset(pciHandle, FALSE);
    if (CurrentRun().switches.gNoResetMode) {
      PrintMessage(OUTPUT_SILENT, "\tAdapter Not Reset on User Request.\n\n");
    }
    return erased && reset ? TRUE : FALSE;
  }
  const ERASE_OPTION* row = FindEraseOption(choice);
  const ERASE_RESET resetKind = row != nullptr ? row->reset : ERASE_RESET_WAIT;
  if (resetKind != ERASE_RESET_NONE && !CurrentRun().switches.gNoResetMode) {
    const BOOLEAN reset = Reset(pciHandle, resetKind == ERASE_RESET_WAIT ? TRUE : FALSE);
    return erased && reset ? TRUE : FALSE;
  }
  if (CurrentRun().switches.gNoResetMode) {
    PrintMessage(OUTPUT_SILENT, "\tAdapter Not Reset on User Request.\n\n");
  }
  return erased;
}

BOOLEAN DownloadCompleteFlash(U32 pciHandle, const U8* flashImage, U32 flashImageSize,
                              const U8* fwImage, U32 fwSize, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  // 1. The firmware image on its own (an absent image fails here).
  if (!ValidateFirmware(fwImage, fwSize, pciHandle, TRUE, status, logInfo)) {
    return FALSE;
  }

  // 2. The host boot, always, within the adapter's budget.
  if (HostBootLimitGet(pciHandle) >= HOST_BOOT_LIMIT) {
    PrintMessage(OUTPUT_SILENT, "\t\tHost Boot limit reached, exiting !\n\n");
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Firmware Host Boot Failed !\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tAttempting Host Boot...\n");
  const BOOLEAN booted = SendCountedHostBoot(pciHandle, fwImage, fwSize, status, logInfo);
  if (HostBootNotSupported(booted, status, logInfo)) {
    return FALSE;
  }
  if (!booted) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Firmware Host Boot Failed !\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tFirmware Host Boot Successful !\n");
  BOOLEAN pageChanged = FALSE;
  if (!CheckMfgPage2(pciHandle, status, &pageChanged, logInfo)) {
    PrintMessage(OUTPUT_SILENT, "\t\tFailed to validate MfgPage2 !\n");
    return FALSE;
  }
  if (pageChanged) {
    PrintMessage(OUTPUT_SILENT, "\t\tUpdated MfgPage2 !\n");

    // 3. The rewritten page takes effect after a reset, and the controller is host-booted again.
    PrintMessage(OUTPUT_SILENT, "\t\tResetting Adapter...\n");
    SendDiagReset(pciHandle, FALSE);
    PrintMessage(OUTPUT_SILENT, "\t\tAdapter Reset Completed.\n");
    // This host boot may be the adapter's third.
    if (!PerformHostBoot(pciHandle, fwImage, fwSize, HOST_BOOT_LIMIT + 1, status, logInfo)) {
      return FALSE;
    }
  }

  // 4. The complete image in one request; there is no read-back.
  PrintMessage(OUTPUT_SILENT, "\t\tBeginning Flash Download...\n");
  if (!SendFirmwareDownload(pciHandle, TESK2_FW_DOWNLOAD_ITYPE_COMPLETE, flashImage, flashImageSize,
                            0, TRUE, status, logInfo)) {
    PrintMessage(OUTPUT_SILENT, "\t\tFlash Download Failed!\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tFlash Download Successful.\n\n");

  // 5. to 7.
  ResetBootDevSel(pciHandle);
  return ResetAfterDownload(pciHandle);
}

// ---------------------------------------------------------------------------------------------
// Handlers

BOOLEAN EraseFlash(U32 pciHandle, U16* status, U32* logInfo) {
  // The handler shares its name with the function that does the work; the extra option argument
  // selects the other overload.
  return EraseFlash(pciHandle, CommandIntLow(1), status, logInfo);
}

BOOLEAN FlashOpDownloadComplete(U32 pciHandle, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Download complete flash image\n\n");
  U32 flashFile = 0;
  if (!CommandFileOneHandle(&flashFile)) {
    return FALSE;
  }
  if (CommandFileSize(flashFile) == 0) {
    PalPrintReason("The flash image file is empty.\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_DEBUG, "Flash File Size: %08X\n", CommandFileSize(flashFile));
  const U8* flashImage = nullptr;
  U32 flashSize = 0;
  if (!CommandFileOne(&flashFile, &flashImage, &flashSize) || flashSize == 0) {
    PrintMessage(OUTPUT_ERROR, "\t\tERROR: Unable to read from Flash file.\n");
    return FALSE;
  }
  // A second file of size 0 leaves the firmware image absent: its validation fails.
  const U8* fwImage = nullptr;
  U32 fwSize = 0;
  U32 fwFile = 0;
  if (CommandFileTwoHandle(&fwFile) && CommandFileSize(fwFile) != 0) {
    PrintMessage(OUTPUT_DEBUG, "Firmware File Size: %08X\n", CommandFileSize(fwFile));
    if (!CommandFileTwo(&fwFile, &fwImage, &fwSize) || fwSize == 0) {
      PrintMessage(OUTPUT_ERROR, "\t\tERROR: Unable to read from Firmware file.\n");
      return FALSE;
    }
  }
  return DownloadCompleteFlash(pciHandle, flashImage, flashSize, fwImage, fwSize, status, logInfo);
}
