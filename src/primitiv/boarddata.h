// Board data on the manufacturing pages: the board assembly and tracer numbers of manufacturing
// page 0, the boot record (manufacturing page 2) staged from its default copy, and the check of
// manufacturing page 2 after a firmware host boot.
#pragma once

#include "common/basetypes.h"

// Makes the persistent copy of manufacturing page 2 equal to its current copy: when the two
// differ, or the persistent copy cannot be read, the current copy is written to the persistent
// copy and *pageChanged is set. A page of length 0 has nothing to check. status and logInfo:
// the last page exchange.
BOOLEAN CheckMfgPage2(U32 handle, U16* status, BOOLEAN* pageChanged, U32* logInfo);

// Bytes staged for a board text field: up to 16 characters and a terminating zero.
constexpr U32 ASSEM_STR_LEN_WITH_ESC_CHAR = 17;
constexpr U32 TRACER_STR_LEN_WTIH_ESC_CHAR = 17;

// "-assem TEXT" and "-tracer TEXT": write the running command's text (cut to 16 characters,
// zero-padded when shorter) into the BoardAssembly or BoardTracerNumber field of the persistent
// manufacturing page 0, the page's other bytes as read. A page too short to hold the field is
// left alone and the command fails. The run context's operational check runs first; its result
// is not consulted.
BOOLEAN ProgramAssembly(U32 handle, U16* status, U32* logInfo);
BOOLEAN ProgramTracer(U32 handle, U16* status, U32* logInfo);

// "-sbr": when the current copy of manufacturing page 2 differs from its default copy, the
// default copy is written to the persistent copy (it takes effect at the next reset).
BOOLEAN SetSbr(U32 pciChip, U16* status, U32* logInfo);
