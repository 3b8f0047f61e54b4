// SAS address programming into manufacturing page 5.
#include "primitiv/sasaddr.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/runcontext.h"
#include "primitiv/flash.h"
#include "primitiv/pageops.h"
#include "tesk2/tesk2_cnfg.h"
#include "util/strops.h"
#include "pal/linux/linuxpal_reason.h"

namespace {

// The header's lengths include the terminating zero, so these are 16 and 7 digits; 7 plus
// SAS_ADDR_REMAINDER_LEN (9) makes a whole address.
constexpr U32 kAddressDigits = SAS_ADDR_WITH_ESC_CHAR_LEN - 1;
constexpr U32 kPartDigits = PART_SAS_ADDR_W_ESC_CHAR_LEN - 1;

void ReportProgrammingFailed() {
  PrintMessage(OUTPUT_ERROR, "\tERROR:  Programming SAS Address Failed!\n\n");
}

// The address text as the base address: exactly 16 hexadecimal digits (a 0x prefix is not a
// digit). FALSE after the messages of a text that is not one.
BOOLEAN ConvertAddress(const CHAR* text, U32* low, U32* high) {
  // The length test alone would let a prefix through, since 0x followed by 14 digits is also 16
  // characters long. text[1] is read only after text[0] matched '0', so an empty text is not read
  // past its end.
  const bool prefixed = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (std::strlen(text) != kAddressDigits || prefixed) {
    PrintMessage(OUTPUT_SILENT,
                 "\tERROR: SAS Address: %s is invalid!\n\tSAS Address must be 16 numbers (0-F)\n\n",
                 text);
    ReportProgrammingFailed();
    return FALSE;
  }
  if (!ConvertHex(text, low, high)) {  // reports the text itself
    ReportProgrammingFailed();
    return FALSE;
  }
  return TRUE;
}

// The step of PHY i from the base: its port for the port method, its index otherwise.
U32 PhyStep(const U8* ioUnit1, U32 i) {
  // A null page stands for the default method: FinishProgSasAddr reads SAS IO unit page 1 only for
  // the port method.
  if (ioUnit1 == nullptr) {
    return i;
  }
  // PHYs on the same port get the same step and so the same address. With a low word of 0x1000,
  // PHYs on ports 0, 0 and 4 get 0x1000, 0x1000 and 0x1004.
  return ioUnit1[TESK2_SASIOUNIT1_FIXED_SIZE + TESK2_SASIOUNIT1_PHY_SIZE * i +
                 offsetof(TESK2_SAS_IO_UNIT1_PHY_DATA, Port)];
}

// Writes the PHY entries of the page and sends it back. The caller has checked the page and
// the address range.
BOOLEAN WritePhyAddresses(U32 handle, U8* man5, const U8* ioUnit1, U32 low, U32 high,
                          U16* iocStatus, U32* iocLogInfo) {
  const U32 numPhys = man5[offsetof(TESK2_CONFIG_PAGE_MAN_5, NumPhys)];
  for (U32 i = 0; i < numPhys; ++i) {
    U8* entry = man5 + TESK2_MAN5_FIXED_SIZE + TESK2_MAN5_ENTRY_SIZE * i;
    if (CurrentRun().switches.gDevicename) {
      tesk2::PutLe32(entry + offsetof(TESK2_MANUFACTURING5_ENTRY, DeviceName) + 0, low);
      tesk2::PutLe32(entry + offsetof(TESK2_MANUFACTURING5_ENTRY, DeviceName) + 4, high);
    }
    tesk2::PutLe32(entry + offsetof(TESK2_MANUFACTURING5_ENTRY, WWID) + 0,
                   low + PhyStep(ioUnit1, i));
    tesk2::PutLe32(entry + offsetof(TESK2_MANUFACTURING5_ENTRY, WWID) + 4, high);
  }
  return writeManPage5(handle, man5, iocStatus, iocLogInfo);
}

// TRUE when every PHY of the page has a port in SAS IO unit page 1 (when it was read) and the
// PHYs' addresses, the address plus each PHY's step, stay within the low word; otherwise the
// reason is shown.
BOOLEAN AddressesFitPhys(const CHAR* text, U32 low, const U8* man5, const U8* ioUnit1) {
  const U32 numPhys = man5[offsetof(TESK2_CONFIG_PAGE_MAN_5, NumPhys)];
  // Without the IO unit page the two counts are made equal, so the comparison below cannot fail
  // for the default method.
  const U32 ioUnitPhys =
      ioUnit1 != nullptr ? ioUnit1[offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_1, NumPhys)] : numPhys;
  U32 largestStep = 0;
  // Bounded by both counts, because the mismatch is reported only after the loop and PhyStep must
  // not read a port entry the IO unit page does not list.
  for (U32 i = 0; i < numPhys && i < ioUnitPhys; ++i) {
    const U32 step = PhyStep(ioUnit1, i);
    largestStep = step > largestStep ? step : largestStep;
  }
  if (ioUnitPhys < numPhys) {
    PrintMessage(OUTPUT_SILENT,
                 "\tERROR: SAS IO Unit page 1 lists %u PHYs, manufacturing page 5 %u: no port "
                 "for every PHY!\n\n",
                 ioUnitPhys, numPhys);
    return FALSE;
  }
  // The sum is made in 64 bits so that the overflow shows. With steps by index, a low word of
  // 0xFFFFFFFC fits 4 PHYs (last 0xFFFFFFFF) but not 8, where adding 7 gives 0x100000003.
  if (static_cast<uint64_t>(low) + largestStep > 0xFFFFFFFFu) {
    // PHY addresses step in the low word only; past its end they would leave the block.
    PrintMessage(OUTPUT_SILENT,
                 "\tERROR: SAS Address: %s leaves no room for its PHYs: adding %u to its low "
                 "32 bits would wrap around!\n\n",
                 text, largestStep);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOLEAN TruncStringFromChar(const CHAR* filter, CHAR** text) {
  if (filter == nullptr || text == nullptr || *text == nullptr) {
    return FALSE;
  }
  // strchr finds the terminating zero when asked for '\0', and found + 1 would then lie past the
  // text; the test of filter[0] below rules that out.
  CHAR* found = std::strchr(*text, filter[0]);
  if (filter[0] == '\0' || found == nullptr) {
    PrintMessage(OUTPUT_SILENT,
                 "\tUnable to find matching character (%s) in sas address string (%s)!\n", filter,
                 *text);
    return FALSE;
  }
  // Source and destination overlap, hence memmove; the extra byte moves the terminating zero
  // along. The pointer in *text stays the same, while the buffer it points to is changed.
  std::memmove(*text, found + 1, std::strlen(found + 1) + 1);
  return TRUE;
}

BOOLEAN FinishProgSasAddr(const CHAR* text, U32 handle, U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  MemBlock ioUnit1;
  const bool portMethod =
      CurrentRun().switches.gSAS_ADDRESS_PROGRAM_METHOD == SAS_ADDRESS_PROGRAM_METHOD_PORT;
  if (portMethod && !ReceiveBlock(&ioUnit1, [&](U8** raw) {
        return readSasIoUnit1(handle, raw, iocStatus, iocLogInfo);
      })) {
    PrintMessage(OUTPUT_SILENT, "\tError in getting port value from SAS IO Unit page!\n\n");
    return FALSE;
  }
  U32 low = 0;
  U32 high = 0;
  if (text == nullptr || !ConvertAddress(text, &low, &high)) {
    return FALSE;
  }

  // readManPage5 hands back only a page whose NumPhys entries lie inside it; a page with no
  // PHY would be reported as programmed with nothing written.
  MemBlock man5;
  if (!ReceiveBlock(&man5,
                    [&](U8** raw) { return readManPage5(handle, raw, iocStatus, iocLogInfo); }) ||
      man5.get()[offsetof(TESK2_CONFIG_PAGE_MAN_5, NumPhys)] == 0 ||
      !AddressesFitPhys(text, low, man5.get(), ioUnit1.get()) ||
      !WritePhyAddresses(handle, man5.get(), ioUnit1.get(), low, high, iocStatus, iocLogInfo)) {
    ReportProgrammingFailed();
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\tSAS Address Successfully Programmed!\n\n");
  return TRUE;
}

BOOLEAN SetDeviceName(U32 handle, U16* iocStatus, U32* iocLogInfo) {
  (void)handle;
  return SetCommandSwitch(&RunSwitches().gDevicename, iocStatus, iocLogInfo);
}

BOOLEAN SasAddressProgramMethod(U32 handle, U16* iocStatus, U32* iocLogInfo) {
  (void)handle;
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  int& method = RunSwitches().gSAS_ADDRESS_PROGRAM_METHOD;
  method = SAS_ADDRESS_PROGRAM_METHOD_DEFAULT;
  const CHAR* text = CommandString();
  if (text == nullptr) {
    PrintMessage(OUTPUT_SILENT,
                 "\tERROR: Failed to get SAS Address Programming method from command line!\n\n");
    return FALSE;
  }
  if (std::strcmp(text, "port") != 0) {
    PalPrintReason("Unknown SAS address programming method \"%s\": the only method is \"port\".\n",
                   text);
    return FALSE;
  }
  method = SAS_ADDRESS_PROGRAM_METHOD_PORT;
  return TRUE;
}

BOOLEAN ScanForSasAddrChar(U32 handle, U16* iocStatus, U32* iocLogInfo) {
  (void)handle;
  (void)iocStatus;
  (void)iocLogInfo;
  const CHAR* text = CommandString();
  if (text == nullptr) {
    PrintMessage(OUTPUT_SILENT,
                 "Could not retrieve SAS address filter character from command line\n\n");
    return FALSE;
  }
  const U32 characters = stringLength(text) - 1;
  if (characters > 1) {
    PrintMessage(OUTPUT_SILENT,
                 "The scan character is too long (must be one character - found: %u)\n\n",
                 characters);
    return FALSE;
  }
  if (characters == 0) {
    PrintMessage(OUTPUT_SILENT, "Illegal scan character found!\n\n");
    return FALSE;
  }
  CHAR* filter = RunSwitches().GlobalSasAddrFilterChar;
  filter[0] = text[0];
  filter[1] = '\0';
  return TRUE;
}

BOOLEAN ProgramSasAddr(U32 handle, U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Program SAS Address\n\n");
  (void)RunEnsureIOCOperational(TRUE);  // the page exchanges below decide
  CHAR* text = CommandString();
  if (text == nullptr) {
    PrintMessage(OUTPUT_SILENT, "Failed to get Sas Address from command line!\n\n");
    return FALSE;
  }
  const RUN_SWITCHES& switches = CurrentRun().switches;
  if (switches.GlobalSasAddrFilterChar[0] != '\0') {  // without it: the whole text
    (void)TruncStringFromChar(switches.GlobalSasAddrFilterChar, &text);
  }
  if (!FinishProgSasAddr(text, handle, iocStatus, iocLogInfo)) {
    return FALSE;
  }
  if (switches.gNoResetMode) {
    PrintMessage(OUTPUT_SILENT, "\tAdapter Not Reset on User Request.\n\n");
    return TRUE;
  }
  PrintMessage(OUTPUT_SILENT, "\tResetting Adapter...\n");
  if (!SendDiagReset(handle, TRUE)) {
    PrintMessage(OUTPUT_SILENT, "\tAdapter Reset Failed!\n\n");
    return FALSE;
  }
  PrintMessage(OUTPUT_SILENT, "\tAdapter Successfully Reset\n\n");
  return TRUE;
}

BOOLEAN ProgramSasAddrHi(U32 handle, U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  (void)RunEnsureIOCOperational(TRUE);
  const MemHolder<CHAR> input = MemAllocHolder<CHAR>(COMMAND_INPUT_SIZE);
  CHAR* line = input.get();
  if (line == nullptr) {
    PrintMessage(OUTPUT_SILENT, "\tFailed to get memory for programming SAS address!\n\n");
    return FALSE;
  }
  BOOLEAN result = FALSE;
  const CHAR* part = CommandString();
  if (part == nullptr) {
    PrintMessage(OUTPUT_SILENT, "Could not retrieve partial SAS address from command line\n\n");
  } else if (stringLength(part) - 1 != kPartDigits) {
    PrintMessage(OUTPUT_SILENT, "Partial SAS Address should be 7 hex digits only (found: %u)\n\n",
                 stringLength(part) - 1);
  } else {
    PrintMessage(OUTPUT_SILENT, "\tEnter the remaining 9 digits for the SAS address: ");
    CommandReadLine(line);
    CHAR* rest = line;
    const CHAR* filter = CurrentRun().switches.GlobalSasAddrFilterChar;
    if (filter[0] != '\0') {
      (void)TruncStringFromChar(filter, &rest);
    }
    const U32 restDigits = stringLength(rest) - 1;
    if (restDigits != SAS_ADDR_REMAINDER_LEN) {
      PrintMessage(OUTPUT_SILENT,
                   "Remaining SAS Address should be 9 hex digits only (found: %u)\n\n", restDigits);
    } else {
      CHAR address[SAS_ADDR_WITH_ESC_CHAR_LEN];
      std::memcpy(address, part, kPartDigits);
      std::memcpy(address + kPartDigits, rest, SAS_ADDR_REMAINDER_LEN + 1);
      result = FinishProgSasAddr(address, handle, iocStatus, iocLogInfo);
    }
  }
  return result;
}
