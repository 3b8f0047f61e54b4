// The all-adapter commands over the manager's adapter list.
#include "manager/flashall.h"

#include "manager/adapters.h"
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_report.h"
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

// One adapter's outcome in an all-adapter command; skipped: the adapter was passed over.
struct ADAPTER_OUTCOME {
  BOOLEAN ok = FALSE;
  BOOLEAN skipped = FALSE;
  U16 status = 0;
  U32 logInfo = 0;
};

// Runs step on every listed adapter in turn, each made the selected one and attached to first,
// and notes each outcome; the first failure decides the command's outputs.
BOOLEAN ForAllAdapters(ADAPTER_OUTCOME (*step)(const ADAPTER_ENTRY& adapter), U16* status,
                       U32* logInfo) {
  ALL_ADAPTERS_RESULT result;
  for (ADAPTER_ENTRY* adapter = adapterList; adapter != nullptr; adapter = adapter->next) {
    SetAdapterSelected(adapter);
    ConnectDisconnectController(adapter->adapterHandle);
    const ADAPTER_OUTCOME outcome = step(*adapter);
    result.Add(outcome.ok, outcome.status, outcome.logInfo);
    PalNoteAdapterResult(adapter->adapterHandle, outcome.ok, outcome.skipped, outcome.status,
                         outcome.logInfo);
  }
  return result.Report(status, logInfo);
}

ADAPTER_OUTCOME FlashFirmwareStep(const ADAPTER_ENTRY& adapter) {
  PrintMessage(OUTPUT_SILENT, "\n\tAttempting to flash firmware to Zandri SAS %s:\n\n",
               GetChipName());
  ADAPTER_OUTCOME outcome;
  outcome.ok = FlashOpEnter(adapter.adapterHandle, &outcome.status, &outcome.logInfo);
  return outcome;
}

// An adapter that is not operational is skipped; a boot image that is not newer than the one in
// flash is not written and counts as done.
ADAPTER_OUTCOME FlashBiosStep(const ADAPTER_ENTRY& adapter) {
  EnsureIOCOperational(TRUE);
  PrintMessage(OUTPUT_SILENT, "\n\tAttempting to flash Boot Service to Zandri SAS %s:\n\n",
               GetChipName());
  ADAPTER_OUTCOME outcome;
  const U32 state = GetIOCState(adapter.adapterHandle) & TESK2_IOC_STATE_MASK;
  if (state != TESK2_IOC_STATE_OPERATIONAL) {
    PrintMessage(OUTPUT_SILENT, "\n\tSkipping Controller Zandri SAS %s it is not operational!\n\n",
                 GetChipName());
    outcome.skipped = TRUE;
    return outcome;
  }
  BOOLEAN notNewer = FALSE;
  const BOOLEAN ok =
      FlashBios(adapter.adapterHandle, &outcome.status, &outcome.logInfo, FALSE, TRUE, &notNewer);
  outcome.ok = (ok || notNewer) ? TRUE : FALSE;
  outcome.skipped = notNewer;
  return outcome;
}

ADAPTER_OUTCOME ResetStep(const ADAPTER_ENTRY& adapter) {
  PrintMessage(OUTPUT_SILENT, "\n\tAttempting to Reset adapter Zandri SAS %s:\n\n", GetChipName());
  ADAPTER_OUTCOME outcome;
  outcome.ok = ResetListedAdapter(adapter.adapterHandle);
  return outcome;
}
}  // namespace

BOOLEAN FlashFwAllAdapters(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  return ForAllAdapters(FlashFirmwareStep, status, logInfo);
}

BOOLEAN FlashBiosAllAdapters(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  return ForAllAdapters(FlashBiosStep, status, logInfo);
}

BOOLEAN ResetAllAdapters(U32 pciChip, U16* status, U32* logInfo) {
  (void)pciChip;
  return ForAllAdapters(ResetStep, status, logInfo);
}
