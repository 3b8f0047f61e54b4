// Pass/fail tests for manufacturing lines: PHY link state, the firmware's product ID and the
// NVRAM test. Each returns TRUE when the test passed and FALSE when it failed or could not be
// run; *iocStatus and *iocLogInfo receive the status of the controller exchange that decided
// the outcome (0 when none did).
#pragma once

#include "common/basetypes.h"

// Link-state codes of the link test and the logical rates that pass for each.
constexpr U32 PHY_LINK_STATE_LINK_DOWN = 0;  // logical rate 0 or 1
constexpr U32 PHY_LINK_STATE_1_5 = 1;        // logical rate 8
constexpr U32 PHY_LINK_STATE_3_0 = 2;        // logical rate 9
constexpr U32 PHY_LINK_STATE_6_0 = 3;        // logical rate 10

// The text of a logical link rate (the high four bits of NegotiatedLinkRate).
const CHAR* GetPhyLinkStateString(U8 logicalRate);

// The handlers of "-testls PHY CODE", "-testlsall", "-testprodid ID" and "-testnvram SIZE"; they
// read their numbers from the running command (primitiv/runcontext.h). A number with a non-zero
// high word names no PHY, link-state code, product ID or size.
// "-testls": PHY's logical rate in SAS IO unit page 0 against the link-state code.
BOOLEAN TestLinkState(U32 pciChip, U16* iocStatus, U32* iocLogInfo);
// "-testlsall": one line per PHY; passes whenever the page can be read.
BOOLEAN TestLinkStateAll(U32 pciChip, U16* iocStatus, U32* iocLogInfo);
// "-testprodid": the product ID of the firmware in the controller's flash against ID.
BOOLEAN TestProductId(U32 pciChip, U16* iocStatus, U32* iocLogInfo);
// "-testnvram": the platform's NVRAM test of SIZE bytes on the selected adapter.
BOOLEAN TestNVRAM(U32 pciChip, U16* iocStatus, U32* iocLogInfo);
