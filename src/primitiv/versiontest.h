// Pass/fail tests of the firmware and boot-image versions in the controller's flash against a
// version typed as xx.xx.xx.xx.
#pragma once

#include "common/basetypes.h"

// The value GetVersionFromString returns for a text that is not a version.
constexpr U32 INVALID_VERSION = 0xFFFFFFFF;
// Characters a part of a version text may have.
constexpr U32 MAX_VERSION_PART_LENGTH = 2;

// Four parts separated by '.', each of one or two characters that count as decimal digits (the
// letters a to f, either case, count as 10 to 15): "7.15.8.0" and "07.15.08.00" are 0x070F0800,
// first part in the top byte. Fewer than four parts, a fifth part, an empty or bad part among
// the first four, or a part longer than two characters make the text invalid
// (INVALID_VERSION); an empty or bad part after the fourth ends the text (so a trailing '.' is
// accepted). A null text is invalid.
U32 GetVersionFromString(const CHAR* versionStr);

// "-testfw" and "-testbios": versionStr is the typed version, null or empty when none was given.
BOOLEAN TestFirmware(U32 handle, const CHAR* versionStr, U16* status, U32* logInfo);
BOOLEAN TestBios(U32 handle, const CHAR* versionStr, U16* status, U32* logInfo);

// Command handlers (calling convention of the command manager): the same for the running
// command's string argument.
BOOLEAN TestFirmware(U32 pciHandle, U16* status, U32* logInfo);
BOOLEAN TestBios(U32 pciHandle, U16* status, U32* logInfo);
