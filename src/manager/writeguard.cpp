// Checks and locks around a command that changes an adapter.
#include "manager/writeguard.h"

#include <string>

#include "manager/adapters.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_lock.h"
#include "pal/linux/linuxpal_skipped.h"

namespace {

constexpr U32 kWritingCommands[] = {
    OP_CODE_FW_FLASH,
    OP_CODE_FW_FLASH_DOWNGRADE,
    OP_CODE_RESET,
    OP_CODE_DOWNLOAD_COMPLETE_FLASH,
    OP_CODE_BIOS_FLASH,
    OP_CODE_ERASE_FLASH,
    OP_CODE_VPD_PROG,
    OP_CODE_SAS_ADDR_PROG,
    OP_CODE_SAS_ADDR_HI_PROG,
    OP_CODE_ASSEM_PROG,
    OP_CODE_TRACER_PROG,
    OP_CODE_ETH_PROG,
    OP_CODE_SET_SBR,
    OP_CODE_FW_FLASH_ALL,
    OP_CODE_BIOS_FLASH_ALL,
    OP_CODE_RESET_ALL,
};

BOOLEAN ActsOnEveryAdapter(U32 opcode) {
  return OpClass(opcode) == OP_FLASH_ALL ? TRUE : FALSE;
}

// The selected adapter's PCI location in the library's form.
U32 LocationOf(const ADAPTER_ENTRY* adapter) {
  return (static_cast<U32>(adapter->busNum) << 8) |
         (static_cast<U32>(adapter->funcNum & 0x7) << 5) | (adapter->devNum & 0x1F);
}

// Refuses a command that reaches adapters by number while discovery skipped one.
BOOLEAN AdapterIsTheOneMeant(U32 opcode) {
  const U32 skippedCount = PalSkippedAdapterCount();
  if (skippedCount == 0) {
    return TRUE;
  }
  const BOOLEAN everyAdapter = ActsOnEveryAdapter(opcode);
  if (!everyAdapter && AdapterChosenByPciAddress()) {
    return TRUE;
  }
  for (U32 i = 0; i < skippedCount; ++i) {
    PAL_SKIPPED_ADAPTER skipped{};
    if (!PalGetSkippedAdapter(i, &skipped)) {
      break;
    }
    PrintMessage(OUTPUT_SILENT, "\tERROR: Adapter discovery skipped %s: %s\n",
                 PalSkippedAdapterName(skipped).c_str(), PalSkippedAdapterReason(skipped).c_str());
  }
  if (everyAdapter) {
    PrintMessage(OUTPUT_SILENT,
                 "\tThis command would not reach every adapter: choose each adapter by its PCI "
                 "address with -cpci to change it.\n");
  } else {
    PrintMessage(OUTPUT_SILENT,
                 "\tAdapter numbers may not name the adapter meant: choose the adapter by its PCI "
                 "address with -cpci to change it.\n");
  }
  return FALSE;
}

BOOLEAN LockOne(const ADAPTER_ENTRY* adapter) {
  std::string failure;
  if (PalLockAdapter(LocationOf(adapter), &failure)) {
    return TRUE;
  }
  PrintMessage(OUTPUT_SILENT, "\tERROR: Adapter %02x:%02x:%02x:%02x: %s.\n", adapter->segNum,
               adapter->busNum, adapter->devNum, adapter->funcNum, failure.c_str());
  return FALSE;
}

}  // namespace

BOOLEAN IsWritingCommand(U32 opcode) {
  for (U32 writing : kWritingCommands) {
    if (writing == opcode) {
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN WritingCommandMayStart(U32 opcode) {
  if (!AdapterIsTheOneMeant(opcode)) {
    return FALSE;
  }
  if (ActsOnEveryAdapter(opcode)) {
    // Every adapter it may change, in list order (the same order for every writer on the host).
    for (const ADAPTER_ENTRY* a = adapterList; a != nullptr; a = a->next) {
      if (!LockOne(a)) {
        PalUnlockAdapters();
        return FALSE;
      }
    }
    return TRUE;
  }
  if (adapterSelected == nullptr) {
    return TRUE;
  }
  return LockOne(adapterSelected);
}

void WritingCommandDone() {
  PalUnlockAdapters();
}
