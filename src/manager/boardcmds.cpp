// Command handlers of the board-data commands and the pass/fail tests.
#include "manager/boardcmds.h"

#include "manager/adapters.h"
#include "manager/resmngr.h"
#include "primitiv/boarddata.h"
#include "primitiv/diagtests.h"

BOOLEAN TestLinkState(U32 pciChip, U16* status, U32* logInfo) {
  U32 phyHigh = 0;
  U32 phy = 0;
  U32 codeHigh = 0;
  U32 code = 0;
  GetIntOneHigh(&phyHigh);
  GetIntOneLow(&phy);
  GetIntTwoHigh(&codeHigh);
  GetIntTwoLow(&code);
  return TestLinkState(pciChip, phyHigh, phy, codeHigh, code, status, logInfo);
}

BOOLEAN TestProductId(U32 pciChip, U16* status, U32* logInfo) {
  U32 expectedHigh = 0;
  U32 expected = 0;
  GetIntOneHigh(&expectedHigh);
  GetIntOneLow(&expected);
  return TestProductId(pciChip, expectedHigh, expected, status, logInfo);
}

BOOLEAN TestNVRAM(U32 pciChip, U16* status, U32* logInfo) {
  U32 sizeHigh = 0;
  U32 size = 0;
  GetIntOneHigh(&sizeHigh);
  GetIntOneLow(&size);
  const U32 deviceID = adapterSelected != nullptr ? adapterSelected->deviceID : 0;
  return TestNVRAM(pciChip, deviceID, sizeHigh, size, status, logInfo);
}

BOOLEAN ProgramAssembly(U32 pciChip, U16* status, U32* logInfo) {
  CHAR* text = nullptr;
  GetString(&text);
  return ProgramAssembly(pciChip, text, EnsureIOCOperational, status, logInfo);
}

BOOLEAN ProgramTracer(U32 pciChip, U16* status, U32* logInfo) {
  CHAR* text = nullptr;
  GetString(&text);
  return ProgramTracer(pciChip, text, EnsureIOCOperational, status, logInfo);
}
