// Adapter enumeration at start-up: asks the library for the adapters one by one and builds
// the manager's adapter list and the platform's IOC state entries.
#pragma once

#include "common/basetypes.h"

// Discovery flags passed with every adapter-count query.
constexpr U32 TAMSEL_DISCOVERY_FLAGS = 0x8200000F;

// TRUE when at least one adapter was reported.
BOOLEAN GetAdapters();
// The next adapter the library reports; FALSE when there is none.
BOOLEAN FindNextPciChip(U32* handle, U16* vendorID, U16* deviceID, U16* ssvID, U16* ssID, U8* revID,
                        U16* segmentNum, U8* busNum, U8* deviceNum, U8* function);
