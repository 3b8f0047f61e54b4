// The read-only reports: "-listall", "-listallboards", "-list", "-listsasadd" and "-ver".
#pragma once

#include "common/basetypes.h"

// Bytes GetSerialNumber writes: nine characters and the NUL.
constexpr U32 SERIAL_NUMBER_LENGTH = 9;

// Fills serialNum (at least SERIAL_NUMBER_LENGTH + 1 bytes, pre-filled with spaces by the
// caller) with the serial number from the VPD in manufacturing page 1, or with "N/A".
void GetSerialNumber(U32 pciChip, U16* status, U32* logInfo, CHAR* serialNum);

// Finds the serial number in a 256-byte VPD area: the first nine bytes of the value of the
// first "SN" keyword of a large resource, never reading outside the area. FALSE when none.
BOOLEAN FindVpdSerialNumber(const U8* vpd, U32 vpdSize, CHAR* serialNum);

// Manufacturing page 5's first PHY address, as high and low words. FALSE when the page cannot
// be read or holds no PHY entry.
BOOLEAN ReadSasAddress(U32 handle, U32* high, U32* low, U16* status, U32* logInfo);

// Handlers (command manager calling convention).
BOOLEAN ListAllAdapters(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN ListAllBoards(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN ListAdapter(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN ListSasAddress(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN ListTamselVer(U32 pciChip, U16* status, U32* logInfo);
