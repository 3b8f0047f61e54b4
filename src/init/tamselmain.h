// Program main: start-up, the front end, shut-down and the exit status; the host-boot counters.
#pragma once

#include "common/basetypes.h"
#include "primitiv/flash.h"  // the host-boot counters

constexpr U8 PROGRAM_EXIT_SUCCESS = 0;
constexpr U8 PROGRAM_EXIT_ERROR = 1;

// Banner, platform start, adapter enumeration, host-boot reset, front end, platform exit.
// PROGRAM_EXIT_SUCCESS when the front end reported success, else PROGRAM_EXIT_ERROR.
U8 TamselMain(U16 argc, CHAR** argv);
// The three banner lines, each flushed at once.
void PrintBanner();
// Every record: Handle HOST_BOOT_LIMIT_HANDLE_INVALID, HBoots 0.
void InitializeHostBootLimitData();
