// The all-adapter commands "-fwall", "-biosall" and "-resetall": the manager walks its adapter list and runs
// the one-adapter step of the flash or reset on each adapter in list order.
#pragma once

#include "common/basetypes.h"

// Every adapter is attempted; the command fails when any adapter failed, with the IOC status and
// log info of the first adapter that failed (of the last adapter when none failed).
BOOLEAN FlashFwAllAdapters(U32 pciChip, U16* status, U32* logInfo);
// Flashes the boot image file onto every operational adapter where it is newer than the image in
// flash. Fails when an adapter was not operational or its flash failed; an adapter whose image is
// not older than the file's is skipped without failing.
BOOLEAN FlashBiosAllAdapters(U32 pciChip, U16* status, U32* logInfo);
// Resets every adapter, whatever "-noreset" says; fails when any reset failed.
BOOLEAN ResetAllAdapters(U32 pciChip, U16* status, U32* logInfo);
