// Firmware flash, host boot and reset.
#include "primitiv/flash.h"

#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/boarddata.h"
#include "primitiv/runcontext.h"
#include "primitiv/flashval.h"
#include "tesk2/tesk2_fw.h"
#include "pal/linux/linuxpal_reason.h"

// One row per adapter handle. A row is free while its Handle equals
// HOST_BOOT_LIMIT_HANDLE_INVALID, and nothing here gives a claimed row back, so the counts add up
// over all commands of a run.
HOST_BOOT_LIMIT_DATA HostBootLimitData[HOST_BOOT_LIMIT_MAX_HANDLES] = {};

namespace {
// Fault code of a boot loader that found no NVSRAM (IR firmware needs one).
constexpr U32 IFAULT_IOP_BOOTL_NO_NVSRAM = 0x0014;

// Reads the controller afresh on each call. Code that needs the state from before a reset or host
// boot has to keep its own copy.
U32 StateOf(U32 pciHandle) {
  return GetIOCState(pciHandle) & TESK2_IOC_STATE_MASK;
}

BOOLEAN InResetOrFault(U32 state) {
  return (state == TESK2_IOC_STATE_RESET || state == TESK2_IOC_STATE_FAULT) ? TRUE : FALSE;
}

// The reset of the flash sequence and its result line. TRUE when the reset succeeded.
BOOLEAN ResetWithResultLine(U32 pciHandle, BOOLEAN waitForReady) {
  PrintMessage(OUTPUT_SILENT, "\t\tResetting Adapter...\n");
  if (!SendDiagReset(pciHandle, waitForReady)) {
    PrintMessage(OUTPUT_SILENT, "\t\tAdapter Reset Failed!\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tAdapter Successfully Reset.\n\n");
  return TRUE;
}

// The first host boot of the flash sequence. FALSE after the host-boot failure lines.
BOOLEAN FirstHostBoot(U32 pciHandle, const U8* fwImage, U32 size, U32 state, U16* status,
                      U32* logInfo) {
  BOOLEAN booted = FALSE;
  if (HostBootLimitGet(pciHandle) >= HOST_BOOT_LIMIT) {
    PrintMessage(OUTPUT_SILENT, "\t\tHost Boot limit reached, exiting !\n\n");
  } else {
    if (state == TESK2_IOC_STATE_RESET) {
      PrintMessage(OUTPUT_SILENT, "\t\tChip is in RESET state. Attempting Host Boot...\n");
    } else {
      PrintMessage(OUTPUT_SILENT, "\t\tChip is in FAULT state. Attempting Host Boot...\n");
    }
    booted = SendCountedHostBoot(pciHandle, fwImage, size, status, logInfo);
    if (HostBootNotSupported(booted, status, logInfo)) {
      return FALSE;
    }
  }
  if (booted) {
    PrintMessage(OUTPUT_SILENT, "\t\tFirmware Host Boot Successful.\n\n");
    return TRUE;
  }
  const U32 word = GetIOCState(pciHandle);
  if ((word & TESK2_IOC_STATE_MASK) == TESK2_IOC_STATE_FAULT &&
      (word & TESK2_DOORBELL_FAULT_CODE_MASK) == IFAULT_IOP_BOOTL_NO_NVSRAM) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tERROR: No NVSRAM Present! NVSRAM is Required for IR Firmware.\n");
  }
  PrintMessage(OUTPUT_SILENT, "\t\tERROR: Firmware Host Boot Failed!\n\n");
  return FALSE;
}

// The reset after manufacturing page 2 was rewritten, and the host boot of a controller that
// comes back in RESET or FAULT. *lastState receives the state after the reset.
BOOLEAN ResetAfterPageChange(U32 pciHandle, const U8* fwImage, U32 size, U32* lastState,
                             BOOLEAN* hostBooted, U16* status, U32* logInfo) {
  (void)ResetWithResultLine(pciHandle, FALSE);
  *lastState = StateOf(pciHandle);
  if (!InResetOrFault(*lastState)) {
    return TRUE;
  }
  if (HostBootLimitGet(pciHandle) > HOST_BOOT_LIMIT) {
    PrintMessage(OUTPUT_SILENT, "\t\tHost Boot Limit Reached, Exiting!\n");
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Firmware Host Boot Failed!\n\n");
    return FALSE;
  }
  if (*lastState == TESK2_IOC_STATE_RESET) {
    PrintMessage(OUTPUT_SILENT, "\t\tChip is in RESET state. Performing Host Boot...\n");
  } else {
    PrintMessage(OUTPUT_SILENT, "\t\tChip is in FAULT state. Performing Host Boot...\n");
  }
  const BOOLEAN booted = SendCountedHostBoot(pciHandle, fwImage, size, status, logInfo);
  if (HostBootNotSupported(booted, status, logInfo)) {
    return FALSE;
  }
  if (!booted) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Firmware Host Boot Failed!\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tFirmware Host Boot Successful.\n\n");
  *hostBooted = TRUE;
  return TRUE;
}

// The erase of "-force". Only a clean the controller carried out (IOC status 0) lets the
// download go ahead.
BOOLEAN ErasePersistentPages(U32 pciHandle, U16* status, U32* logInfo) {
  PrintMessage(OUTPUT_SILENT, "\t\tErasing Persistent Configuration Pages Region...\n");
  // A successful send only means that an answer arrived. The status must then be checked as well,
  // because going on after a refused clean would download firmware over pages that were meant to
  // be erased.
  if (!SendToolBoxClean(pciHandle, TESK2_TOOLBOX_CLEAN_OTHER_PERSIST_PAGES, status, logInfo)) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Erase Flash Operation Failed!\n\n");
    return FALSE;
  }
  if (*status == TESK2_IOCSTATUS_INVALID_FUNCTION) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Erase Flash not Supported on this Platform!\n\n");
    return FALSE;
  }
  if (*status != TESK2_IOCSTATUS_SUCCESS) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Erase Flash Operation Failed!\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tErase Flash Operation Successful.\n\n");
  return TRUE;
}

// The command's first file with content: FALSE, without a message, when there is none or it is
// empty.
BOOLEAN FirmwareFile(const U8** image, U32* size) {
  U32 file = 0;
  const U8* content = nullptr;
  U32 length = 0;
  if (!CommandFileOneHandle(&file)) {
    return FALSE;
  }
  if (CommandFileSize(file) == 0) {
    PalPrintReason("The firmware image file is empty.\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_DEBUG, "Firmware File Size: %08X\n", CommandFileSize(file));
  if (!CommandFileOne(&file, &content, &length) || length == 0) {
    PrintMessage(OUTPUT_ERROR, "\t\tERROR: Unable to read from file.\n");
    return FALSE;
  }
  *image = content;
  *size = length;
  return TRUE;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Host-boot budget

BOOLEAN HostBootLimitFind(U32 pciHandle, U32* ptrIndex) {
  // The invalid handle marks free rows, so searching for it would find an unused row and report it
  // as an adapter.
  if (pciHandle == HOST_BOOT_LIMIT_HANDLE_INVALID) {
    return FALSE;
  }
  for (U32 i = 0; i < HOST_BOOT_LIMIT_MAX_HANDLES; ++i) {
    if (HostBootLimitData[i].Handle == pciHandle) {
      // Callers that only want to know whether the handle is present may pass null for the index.
      if (ptrIndex != nullptr) *ptrIndex = i;
      return TRUE;
    }
  }
  return FALSE;
}

int HostBootLimitGet(U32 pciHandle) {
  U32 index = 0;
  // A handle without a row has no recorded host boots and reads as 0, so a first boot needs no
  // prior registration.
  return HostBootLimitFind(pciHandle, &index) ? HostBootLimitData[index].HBoots : 0;
}

void HostBootLimitInc(U32 pciHandle) {
  U32 index = 0;
  // An unknown handle claims the first free row with a count of 0, and the increment below then
  // makes it 1. A known handle goes straight to the increment.
  if (!HostBootLimitFind(pciHandle, &index)) {
    if (pciHandle == HOST_BOOT_LIMIT_HANDLE_INVALID) {
      return;
    }
    BOOLEAN claimed = FALSE;
    for (U32 i = 0; i < HOST_BOOT_LIMIT_MAX_HANDLES && !claimed; ++i) {
      if (HostBootLimitData[i].Handle == HOST_BOOT_LIMIT_HANDLE_INVALID) {
        HostBootLimitData[i].Handle = pciHandle;
        HostBootLimitData[i].HBoots = 0;
        index = i;
        claimed = TRUE;
      }
    }
    if (!claimed) {
      return;  // every row taken: nothing is recorded
    }
  }
  // The count stops at the largest signed 32-bit value. One more step would overflow, and a
  // negative count would compare as below every limit.
  if (HostBootLimitData[index].HBoots < 0x7FFFFFFF) {
    HostBootLimitData[index].HBoots++;
  }
}

BOOLEAN SendCountedHostBoot(U32 pciHandle, const U8* image, U32 size, U16* status, U32* logInfo) {
  const BOOLEAN booted = SendFirmwareHostBoot(pciHandle, image, size, status, logInfo);
  // Counted whatever the outcome, so failed attempts use up the budget too. The result is saved
  // first and returned unchanged.
  HostBootLimitInc(pciHandle);
  return booted;
}

BOOLEAN HostBootNotSupported(BOOLEAN booted, U16* status, U32* logInfo) {
  if (!booted || status == nullptr || *status != TESK2_IOCSTATUS_INVALID_FUNCTION) {
    return FALSE;
  }
  *status = 0;
  if (logInfo != nullptr) *logInfo = 0;
  PrintMessage(OUTPUT_SILENT, "\t\tFirmware Host Boot is not Supported on this platform.\n\n");
  return TRUE;
}

BOOLEAN PerformHostBoot(U32 pciHandle, const U8* image, U32 size, S32 refuseAt, U16* status,
                        U32* logInfo) {
  if (HostBootLimitGet(pciHandle) >= refuseAt) {
    PrintMessage(OUTPUT_SILENT, "\t\tHost Boot limit reached, exiting !\n");
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Firmware Host Boot Failed !\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tPerforming Host Boot...\n");
  const BOOLEAN booted = SendCountedHostBoot(pciHandle, image, size, status, logInfo);
  if (HostBootNotSupported(booted, status, logInfo)) {
    return FALSE;
  }
  if (!booted) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Firmware Host Boot Failed !\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tFirmware Host Boot Successful !\n\n");
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Flash sequence

BOOLEAN CheckJustFlashed(const U8* checkImage, U32 imageSize, U32 pciHandle, U16* status,
                         U32* logInfo, U8 imageType) {
  // The region is read back whole and compared piece by piece as it arrives: no copy of it is
  // kept.
  U32 length = 0;
  U32 received = 0;
  BOOLEAN same = checkImage != nullptr ? TRUE : FALSE;
  const BOOLEAN uploaded = HandleFirmwareUploadPieces(
      pciHandle, imageType, 0,
      [&](const U8* data, U32 size) {
        if (same && received < imageSize) {
          const U32 compared = imageSize - received < size ? imageSize - received : size;
          same = MemCompare(data, checkImage + received, compared);
        }
        received += size;
        return TRUE;
      },
      &length, status, logInfo);
  if (!uploaded) {
    PrintMessage(OUTPUT_ERROR, "\tERROR: Image Upload Failed.\n");
    return FALSE;
  }
  return (same && length >= imageSize) ? TRUE : FALSE;
}

BOOLEAN FlashFirmware(U32 pciHandle, const U8* fwImage, U32 size, U16* status, U32* logInfo) {
  if (!ValidateFirmware(fwImage, size, pciHandle, FALSE, status, logInfo)) {
    return FALSE;
  }

  BOOLEAN hostBooted = FALSE;
  BOOLEAN pageChanged = FALSE;
  U32 lastState = StateOf(pciHandle);
  if (InResetOrFault(lastState)) {
    if (!FirstHostBoot(pciHandle, fwImage, size, lastState, status, logInfo)) {
      return FALSE;
    }
    if (!CheckMfgPage2(pciHandle, status, &pageChanged, logInfo)) {
      PrintMessage(OUTPUT_SILENT, "\t\tFailed to Validate Mfg Page 2!\n\n");
      return FALSE;
    }
    if (pageChanged) {
      PrintMessage(OUTPUT_SILENT, "\t\tUpdated Mfg Page 2.\n\n");
    }
    hostBooted = TRUE;
  }

  if (pageChanged &&
      !ResetAfterPageChange(pciHandle, fwImage, size, &lastState, &hostBooted, status, logInfo)) {
    return FALSE;
  }

  if (CurrentRun().switches.gForceMode && !ErasePersistentPages(pciHandle, status, logInfo)) {
    return FALSE;
  }

  PrintMessage(OUTPUT_SILENT, "\t\tBeginning Firmware Download...\n");
  if (!SendFirmwareDownload(pciHandle, TESK2_FW_DOWNLOAD_ITYPE_FW, fwImage, size, 0, TRUE, status,
                            logInfo)) {
    PrintMessage(OUTPUT_SILENT, "\t\tFirmware Download Failed!\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tFirmware Download Successful.\n\n");

  // A controller host-booted from RESET (and not reset since) has no backup region to read back.
  if (lastState != TESK2_IOC_STATE_RESET) {
    PrintMessage(OUTPUT_SILENT, "\t\tVerifying Download...\n\n");
    if (!CheckJustFlashed(fwImage, size, pciHandle, status, logInfo,
                          TESK2_FW_UPLOAD_ITYPE_FW_BACKUP)) {
      PrintMessage(OUTPUT_SILENT,
                   "\t\tERROR: Downloaded Image corrupt.\n\t\tFirmware Flash FAILED!\n\n");
      return FALSE;
    }
    PrintMessage(OUTPUT_SILENT, "\t\tFirmware Flash Successful.\n\n");
  }

  if (hostBooted) {
    ResetBootDevSel(pciHandle);
  }

  return ResetAfterDownload(pciHandle);
}

BOOLEAN ResetAfterDownload(U32 pciHandle) {
  if (CurrentRun().switches.gNoResetMode) {
    PrintMessage(OUTPUT_SILENT, "\t%s", "\tAdapter Not Reset on User Request.\n\n");
    PrintMessage(OUTPUT_SILENT,
                 "\t\tNew Firmware Downloaded Will Not Run Until Adapter Reset or System "
                 "Reboot.\n\n");
    return TRUE;
  }

  return ResetWithResultLine(pciHandle, TRUE);
}

BOOLEAN DoHostBoot(U32 pciHandle, U16* status, U32* logInfo) {
  const U8* image = nullptr;
  U32 size = 0;
  // Takes the command's first file. The erase command sets that file from the user's answer just
  // before it calls this function.
  if (!FirmwareFile(&image, &size)) {
    return FALSE;
  }
  if (!ValidateFirmware(image, size, pciHandle, FALSE, status, logInfo)) {
    return FALSE;
  }
  return PerformHostBoot(pciHandle, image, size, HOST_BOOT_LIMIT, status, logInfo);
}

// ---------------------------------------------------------------------------------------------
// Handlers

BOOLEAN FlashOpEnter(U32 pciHandle, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Flash Firmware Image\n\n");
  const U8* image = nullptr;
  U32 size = 0;
  if (!FirmwareFile(&image, &size)) {
    return FALSE;
  }
  return FlashFirmware(pciHandle, image, size, status, logInfo);
}

BOOLEAN FlashFirmwareDown(U32 pciHandle, U16* status, U32* logInfo) {
  (void)pciHandle;
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  return TRUE;
}

BOOLEAN ResetAdapter(U32 pciHandle, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  if (CurrentRun().switches.gNoResetMode) {
    PrintMessage(OUTPUT_SILENT, "\tAdapter Not Reset on User Request.\n\n");
    return TRUE;
  }
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Reset Adapter\n\n");
  PrintMessage(OUTPUT_SILENT, "\t\tResetting Adapter...\n");
  if (!SendDiagReset(pciHandle, StateOf(pciHandle) != TESK2_IOC_STATE_RESET)) {
    PrintMessage(OUTPUT_SILENT, "\t\tAdapter Reset Failed!.\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tAdapter Successfully Reset.\n\n");
  return TRUE;
}

BOOLEAN ResetListedAdapter(U32 pciHandle) {
  // One read serves both the debug line and the choice of waiting, so the two always agree.
  // gNoResetMode is not consulted here.
  const U32 word = GetIOCState(pciHandle);
  PrintMessage(OUTPUT_DEBUG, "\tChip status %08X:\n\n", word);
  if (!SendDiagReset(pciHandle, (word & TESK2_IOC_STATE_MASK) != TESK2_IOC_STATE_RESET)) {
    PrintMessage(OUTPUT_SILENT, "\t\tAdapter reset Failed!.\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tAdapter Successfully reset.\n\n");
  return TRUE;
}

BOOLEAN SetForceMode(U32 pciHandle, U16* status, U32* logInfo) {
  (void)pciHandle;
  return SetCommandSwitch(&RunSwitches().gForceMode, status, logInfo);
}

BOOLEAN NoResetMethod(U32 pciHandle, U16* status, U32* logInfo) {
  (void)pciHandle;
  return SetCommandSwitch(&RunSwitches().gNoResetMode, status, logInfo);
}
