// Pass/fail tests: PHY link state, the firmware's product ID and the NVRAM test.
#include "primitiv/diagtests.h"

#include <cstddef>
#include <memory>

#include "pal/linux/linuxpal_adapter.h"
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/runcontext.h"
#include "primitiv/flashval.h"
#include "primitiv/pageops.h"
#include "tesk2/tesk2_cnfg.h"
#include "tesk2/tesk2_fw.h"

namespace {

using Block = MemBlock;

// Runs pass/fail checks against one controller and prints a verdict line for each. The link tests
// send a port enable, read SAS IO unit page 0 into a PhyPage and take each rate from its PHY
// entries, either to compare one PHY with a requested code or to list them all. The product ID
// test uploads the firmware from flash and compares the ID in its header, and the NVRAM test
// passes a size to the platform's diagnostic. The handlers take their numbers from the running
// command and clear the status outputs before anything else.
constexpr U8 LOGICAL_RATE_SHIFT = 4;

// SAS IO unit page 0 as read from the controller, with the PHY entries that lie inside it.
struct PhyPage {
  Block page;
  U32 phyCount = 0;  // NumPhys, but never more entries than the page's own length holds

  // Does no bounds check, so callers must keep phy below phyCount. The entry is found by stepping
  // over the fixed part of the page and then phy whole entries. The rate is the high half of its
  // byte: 0xA9 gives 10, which is 6.0 Gbps.
  U8 LogicalRate(U32 phy) const {
    const U8* entry = page.get() + TESK2_SASIOUNIT0_FIXED_SIZE + phy * TESK2_SASIOUNIT0_PHY_SIZE;
    return entry[offsetof(TESK2_SAS_IO_UNIT0_PHY_DATA, NegotiatedLinkRate)] >> LOGICAL_RATE_SHIFT;
  }
};

// Reads the current SAS IO unit page 0. The reader hands back only a page whose NumPhys entries
// lie inside the block it read; the count is bounded by the page's own length as well.
BOOLEAN ReadPhyPage(U32 handle, PhyPage* out, U16* iocStatus, U32* iocLogInfo) {
  // A successful read that leaves no block is treated as a failure too, because the code below
  // dereferences the page at once.
  if (!ReceiveBlock(&out->page,
                    [&](U8** raw) { return readSasIoUnit0(handle, raw, iocStatus, iocLogInfo); }) ||
      out->page == nullptr) {
    return FALSE;
  }
  const U8* raw = out->page.get();
  // ExtPageLength counts 32-bit words in little-endian order, hence the factor of 4: a stored 10
  // means 40 bytes.
  const U32 pageLength =
      4u * tesk2::GetLe16(raw + offsetof(TESK2_CONFIG_EXTENDED_PAGE_HEADER, ExtPageLength));
  // The comparison comes before the subtraction because the values are unsigned: a page shorter
  // than its fixed part would otherwise wrap round to a huge entry count.
  const U32 entriesInPage =
      pageLength > TESK2_SASIOUNIT0_FIXED_SIZE
          ? (pageLength - TESK2_SASIOUNIT0_FIXED_SIZE) / TESK2_SASIOUNIT0_PHY_SIZE
          : 0;
  const U32 numPhys = raw[offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_0, NumPhys)];
  // The smaller count wins. With NumPhys 8 but room for 6 entries, phyCount is 6 and PHY 6 is
  // rejected as not valid.
  out->phyCount = numPhys < entriesInPage ? numPhys : entriesInPage;
  return TRUE;
}

// Each speed code accepts exactly one logical rate, so a link that came up faster than asked also
// fails: code 2 with rate 10 returns FALSE.
BOOLEAN RatePassesFor(U32 code, U8 logicalRate) {
  switch (code) {
    case PHY_LINK_STATE_LINK_DOWN:
      return (logicalRate == 0 || logicalRate == 1) ? TRUE : FALSE;
    case PHY_LINK_STATE_1_5:
      return logicalRate == 8 ? TRUE : FALSE;
    case PHY_LINK_STATE_3_0:
      return logicalRate == 9 ? TRUE : FALSE;
    case PHY_LINK_STATE_6_0:
      return logicalRate == 10 ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

// Rate 2 is shown as link down here, although RatePassesFor accepts only 0 and 1 for the link-down
// code.
const CHAR* GetPhyLinkStateString(U8 logicalRate) {
  switch (logicalRate) {
    case 0:
    case 1:
    case 2:
      return "Link Down";
    case 8:
      return "1.5 Gbps";
    case 9:
      return "3.0 Gbps";
    case 10:
      return "6.0 Gbps";
    default:
      return "Unknown!";
  }
}

BOOLEAN TestLinkState(U32 pciChip, U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Test Link State\n\n");
  const U32 phyHigh = CommandIntHigh(1);
  const U32 phyNum = CommandIntLow(1);
  const U32 codeHigh = CommandIntHigh(2);
  const U32 code = CommandIntLow(2);

  // The platform's answer to port enable is not a controller exchange: its status stays out of
  // the command's outputs.
  U16 enableStatus = 0;
  U32 enableLogInfo = 0;
  PhyPage phys;
  if (!SendPortEnable(pciChip, 0, &enableStatus, &enableLogInfo)) {
    PrintMessage(OUTPUT_SILENT, "\tSending Port Enable Failed!\n\n");
  } else if (!ReadPhyPage(pciChip, &phys, iocStatus, iocLogInfo)) {
    PrintMessage(OUTPUT_DEBUG, "\tError reading SAS IO Unit Page 0\n");
  } else if (phyHigh != 0 || phyNum >= phys.phyCount) {
    PrintMessage(OUTPUT_SILENT, "\tERROR: PHY specified is not valid!\n\n");
  } else if (codeHigh != 0 || code > PHY_LINK_STATE_6_0) {
    PrintMessage(OUTPUT_SILENT, "\tERROR: Link Rate code specified is not valid!\n\n");
  } else if (RatePassesFor(code, phys.LogicalRate(phyNum))) {
    PrintMessage(OUTPUT_SILENT, "\tTest Link State PASSED!\n\n");
    return TRUE;
  }
  PrintMessage(OUTPUT_SILENT, "\tTest Link State FAILED!\n\n");
  return FALSE;
}

BOOLEAN TestLinkStateAll(U32 pciChip, U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Test Link State ALL\n\n");

  U16 enableStatus = 0;
  U32 enableLogInfo = 0;
  PhyPage phys;
  if (!SendPortEnable(pciChip, 0, &enableStatus, &enableLogInfo)) {
    PrintMessage(OUTPUT_SILENT, "\tSending Port Enable Failed!\n\n");
    PrintMessage(OUTPUT_SILENT, "\tTest Link State All FAILED!\n\n");
    return FALSE;
  }
  if (!ReadPhyPage(pciChip, &phys, iocStatus, iocLogInfo)) {
    PrintMessage(OUTPUT_DEBUG, "\tError reading SAS IO Unit Page 0\n");
    PrintMessage(OUTPUT_SILENT, "\tTest Link State All FAILED!\n\n");
    return FALSE;
  }
  for (U32 phy = 0; phy < phys.phyCount; phy++) {
    PrintMessage(OUTPUT_SILENT, "\tPhy %u: %s\n", phy,
                 GetPhyLinkStateString(phys.LogicalRate(phy)));
  }
  PrintMessage(OUTPUT_SILENT, "\n");
  PrintMessage(OUTPUT_SILENT, "\tTest Link State All PASSED!\n\n");
  return TRUE;
}

BOOLEAN TestProductId(U32 pciChip, U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Test Product ID\n\n");
  const U32 expectedHigh = CommandIntHigh(1);
  const U32 expected = CommandIntLow(1);

  Block image;
  U32 length = 0;
  if (!ReceiveBlock(&image, [&](U8** raw) {
        return HandleFirmwareUpload(pciChip, TESK2_FW_UPLOAD_ITYPE_FW_FLASH, raw, &length, 0,
                                    iocStatus, iocLogInfo);
      })) {
    PrintMessage(OUTPUT_SILENT, "\tTest Product ID FAILED! (Prod Id = 0x%x)\n\n", 0u);
    return FALSE;
  }
  // An image too short for its header has no product ID to compare.
  if (length < TESK2_FW_HEADER_SIZE) {
    PrintMessage(OUTPUT_SILENT, "\tTest Product ID FAILED! (Prod Id = 0x%x)\n\n", 0u);
    return FALSE;
  }
  const U32 productId = GetProdId(image.get(), length);
  if (expectedHigh == 0 && productId == expected) {
    PrintMessage(OUTPUT_SILENT, "\tTest Product ID PASSED!\n\n");
    return TRUE;
  }
  PrintMessage(OUTPUT_SILENT, "\tTest Product ID FAILED! (Prod Id = 0x%x)\n\n", productId);
  return FALSE;
}

BOOLEAN TestNVRAM(U32 pciChip, U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  const U32 sizeHigh = CommandIntHigh(1);
  const U32 nvramSize = CommandIntLow(1);
  if (nvramSize == 0 || sizeHigh != 0) {
    PrintMessage(OUTPUT_SILENT, "\t\tInvalid size specified!\n\n");
    return FALSE;
  }
  U16 deviceID = 0;
  U8 revision = 0;
  (void)GetDeviceRevID(&deviceID, &revision);
  U16 testStatus = 0;
  if (!RunDiagNVRAMTest(pciChip, deviceID, nvramSize, &testStatus)) {
    PrintMessage(OUTPUT_SILENT, "\t\tNVRAM Test Failed.\n\n");
    return FALSE;
  }
  if (testStatus == TESK2_IOCSTATUS_SUCCESS) {
    PrintMessage(OUTPUT_SILENT, "\t\tNVRAM Test Successful.\n\n");
    return TRUE;
  }
  if (testStatus == TESK2_IOCSTATUS_INVALID_FUNCTION) {
    // The platform's own answer: no controller exchange took place.
    PrintMessage(OUTPUT_SILENT, "\t\tNVRAM Test Command not Supported on this platform.\n\n");
    return FALSE;
  }
  *iocStatus = testStatus;
  PrintMessage(OUTPUT_SILENT, "\t\tNVRAM Test Failed.\n\n");
  return FALSE;
}
