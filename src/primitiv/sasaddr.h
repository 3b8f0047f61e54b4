// SAS address programming: the base address given on the command line ("-sasadd"), or its
// first 7 digits there and the other 9 typed at the console ("-sasaddhi"), written into every
// PHY entry of manufacturing page 5 (persistent copy), with the settings that shape it:
// "-scanchar" (the character that introduces the address in a scanned text), "-method port"
// (addresses follow the PHY's port instead of its index) and "-devicename" (the base address
// also becomes every PHY's device name).
#pragma once

#include "common/basetypes.h"
#include "primitiv/runcontext.h"

// The address texts: the whole address, the part given with "-sasaddhi" and the typed rest.
constexpr U32 SAS_ADDR_WITH_ESC_CHAR_LEN = 17;   // 16 digits and the terminating zero
constexpr U32 PART_SAS_ADDR_W_ESC_CHAR_LEN = 8;  // 7 digits and the terminating zero
constexpr U32 SAS_ADDR_REMAINDER_LEN = 9;

// The settings ("-scanchar", "-method", "-devicename", "-noreset") are the run's switches
// (primitiv/runcontext.h).

// Removes, in place, everything up to and including the first occurrence of the filter's first
// character; FALSE (with a message, text unchanged) when the text does not hold it.
BOOLEAN TruncStringFromChar(const CHAR* filter, CHAR** text);

// Validates the 16-digit address text and programs manufacturing page 5 with it. Nothing is
// written when the text, the pages read or the address range do not fit.
BOOLEAN FinishProgSasAddr(const CHAR* text, U32 handle, U16* iocStatus, U32* iocLogInfo);

// Handlers of "-devicename", "-method", "-scanchar", "-sasadd" and "-sasaddhi"; the last two
// first run the run context's operational check.
BOOLEAN SetDeviceName(U32 handle, U16* iocStatus, U32* iocLogInfo);
BOOLEAN SasAddressProgramMethod(U32 handle, U16* iocStatus, U32* iocLogInfo);
BOOLEAN ScanForSasAddrChar(U32 handle, U16* iocStatus, U32* iocLogInfo);
BOOLEAN ProgramSasAddr(U32 handle, U16* iocStatus, U32* iocLogInfo);
BOOLEAN ProgramSasAddrHi(U32 handle, U16* iocStatus, U32* iocLogInfo);
