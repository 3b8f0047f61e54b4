// The all-adapter commands over the manager's adapter list.
#include "manager/flashall.h"

#include "manager/adapters.h"
#include "pal/linux/linuxpal.h"
#include "pal/linux/palreport.h"
#include "primitiv/flash.h"
#include "primitiv/flashboot.h"

namespace {
// Collects the outcome of each adapter: the first failure decides the command's status.
struct ALL_ADAPTERS_RESULT {
  BOOLEAN anyFailed = FALSE;
  U16 status = 0;
  U32 logInfo = 0;

  void Add(BOOLEAN ok, U16 adapterStatus, U32 adapterLogInfo) {
    if (anyFailed) return;
    status = adapterStatus;
    logInfo = adapterLogInfo;
    if (!ok) anyFailed = TRUE;
  }
  BOOLEAN Report(U16* outStatus, U32* outLogInfo) const {
    *outStatus = status;
    *outLogInfo = logInfo;
    return anyFailed ? FALSE : TRUE;
  }
};

// Makes the adapter the selected one and attaches to it.
void SelectForAll(ADAPTER_ENTRY* adapter) {
  adapterSelected = adapter;
  ConnectDisconnectController(adapter->adapterHandle);
}
}  // namespace

BOOLEAN FlashFwAllAdapters(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  ALL_ADAPTERS_RESULT result;
  for (ADAPTER_ENTRY* adapter = adapterList; adapter != nullptr; adapter = adapter->next) {
    SelectForAll(adapter);
    PrintMessage(OUTPUT_SILENT, "\n\tAttempting to flash firmware to Zandri SAS %s:\n\n",
                 GetChipName());
    U16 adapterStatus = 0;
    U32 adapterLogInfo = 0;
    const BOOLEAN ok = FlashOpEnter(adapter->adapterHandle, &adapterStatus, &adapterLogInfo);
    result.Add(ok, adapterStatus, adapterLogInfo);
    PalNoteAdapterResult(adapter->adapterHandle, ok, FALSE, adapterStatus, adapterLogInfo);
  }
  return result.Report(status, logInfo);
}

BOOLEAN FlashBiosAllAdapters(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  ALL_ADAPTERS_RESULT result;
  for (ADAPTER_ENTRY* adapter = adapterList; adapter != nullptr; adapter = adapter->next) {
    SelectForAll(adapter);
    EnsureIOCOperational(TRUE);
    PrintMessage(OUTPUT_SILENT, "\n\tAttempting to flash Boot Service to Zandri SAS %s:\n\n",
                 GetChipName());
    const U32 state = GetIOCState(adapter->adapterHandle) & TESK2_IOC_STATE_MASK;
    if (state != TESK2_IOC_STATE_OPERATIONAL) {
      PrintMessage(OUTPUT_SILENT,
                   "\n\tSkipping Controller Zandri SAS %s it is not operational!\n\n",
                   GetChipName());
      result.Add(FALSE, 0, 0);
      PalNoteAdapterResult(adapter->adapterHandle, FALSE, TRUE, 0, 0);
      continue;
    }
    U16 adapterStatus = 0;
    U32 adapterLogInfo = 0;
    BOOLEAN notNewer = FALSE;
    const BOOLEAN ok =
        FlashBios(adapter->adapterHandle, &adapterStatus, &adapterLogInfo, FALSE, TRUE, &notNewer);
    result.Add(ok || notNewer, adapterStatus, adapterLogInfo);
    PalNoteAdapterResult(adapter->adapterHandle, ok || notNewer, notNewer, adapterStatus,
                         adapterLogInfo);
  }
  return result.Report(status, logInfo);
}

BOOLEAN ResetAllAdapters(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  ALL_ADAPTERS_RESULT result;
  for (ADAPTER_ENTRY* adapter = adapterList; adapter != nullptr; adapter = adapter->next) {
    SelectForAll(adapter);
    PrintMessage(OUTPUT_SILENT, "\n\tAttempting to Reset adapter Zandri SAS %s:\n\n",
                 GetChipName());
    const BOOLEAN ok = ResetListedAdapter(adapter->adapterHandle);
    result.Add(ok, 0, 0);
    PalNoteAdapterResult(adapter->adapterHandle, ok, FALSE, 0, 0);
  }
  return result.Report(status, logInfo);
}
