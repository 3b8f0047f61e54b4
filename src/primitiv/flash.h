// Firmware flash, host boot and reset: the handlers of "-f", "-reset", "-force" and "-noreset",
// the flash sequence for an image in memory, the read-back compare, the host boot from the
// command's file, the per-adapter host-boot budget, and the one-adapter steps of the
// all-adapter commands ("-fwall", "-resetall"), whose loops over the adapter list live in the
// manager.
#pragma once

#include "common/basetypes.h"

// "-force" and "-noreset" set the run's switches gForceMode and gNoResetMode
// (primitiv/runcontext.h).

// ---------------------------------------------------------------------------------------------
// Host-boot budget: one row per adapter host-booted in this run.

constexpr U32 HOST_BOOT_LIMIT_MAX_HANDLES = 128;
constexpr U32 HOST_BOOT_LIMIT_HANDLE_INVALID = 0xFFFFFFFFu;
// Host boots allowed per adapter and run before the flash sequence's own reset; the host boot
// after that reset is allowed while the count is at most this.
constexpr S32 HOST_BOOT_LIMIT = 2;

struct HOST_BOOT_LIMIT_DATA {
  U32 Handle;  // adapter handle, HOST_BOOT_LIMIT_HANDLE_INVALID in a free row
  S32 HBoots;  // host boots performed on that adapter in this run
};
extern HOST_BOOT_LIMIT_DATA HostBootLimitData[HOST_BOOT_LIMIT_MAX_HANDLES];

// The row holding pciHandle: TRUE with *ptrIndex set. A free row is never found.
BOOLEAN HostBootLimitFind(U32 pciHandle, U32* ptrIndex);
// The adapter's host-boot count; 0 when it has no row.
int HostBootLimitGet(U32 pciHandle);
// Adds one to the adapter's count, claiming the lowest free row (count from 0) when it has none;
// with every row taken nothing is recorded.
void HostBootLimitInc(U32 pciHandle);
// Host-boots the firmware image and adds the host boot to the adapter's count, whatever its
// outcome. TRUE when the host boot succeeded.
BOOLEAN SendCountedHostBoot(U32 pciHandle, const U8* image, U32 size, U16* status, U32* logInfo);
// This platform answers a host boot it cannot make with success and IOC status 1: no boot was
// made, and the status is the platform's own, not a controller's, so it is cleared (it must not
// be reported as a controller exception). TRUE for that answer, after its line "Firmware Host
// Boot is not Supported on this platform."; every caller of the host boot then stops.
BOOLEAN HostBootNotSupported(BOOLEAN booted, U16* status, U32* logInfo);
// A host boot asked for by name: refused with the limit lines once the adapter's count has
// reached refuseAt, otherwise announced, performed, counted and its result line printed. TRUE
// when the host boot succeeded.
BOOLEAN PerformHostBoot(U32 pciHandle, const U8* image, U32 size, S32 refuseAt, U16* status,
                        U32* logInfo);

// ---------------------------------------------------------------------------------------------
// Command handlers (calling convention of the command manager).

// "-f": flashes the firmware file of the command's first file argument.
BOOLEAN FlashOpEnter(U32 pciHandle, U16* status, U32* logInfo);
// The downgrade opcode's row: does nothing, TRUE.
BOOLEAN FlashFirmwareDown(U32 pciHandle, U16* status, U32* logInfo);
// "-reset": resets the selected adapter (only a line with "-noreset").
BOOLEAN ResetAdapter(U32 pciHandle, U16* status, U32* logInfo);
// "-force" and "-noreset".
BOOLEAN SetForceMode(U32 pciHandle, U16* status, U32* logInfo);
BOOLEAN NoResetMethod(U32 pciHandle, U16* status, U32* logInfo);

// ---------------------------------------------------------------------------------------------
// Operations

// The flash sequence for the firmware image of size bytes at fwImage: validation, host boot of a
// controller in RESET or FAULT, the erase of "-force", the download, the read-back compare and
// the reset. status and logInfo: the exchange that decided the outcome.
BOOLEAN FlashFirmware(U32 pciHandle, const U8* fwImage, U32 size, U16* status, U32* logInfo);
// The end of a firmware or complete-flash download: with "-noreset" the not-reset line and the
// new-firmware warning (TRUE); otherwise the adapter is reset, waiting for ready, with its lines.
BOOLEAN ResetAfterDownload(U32 pciHandle);
// Host boot from the command's first file, after its validation, within the adapter's budget.
BOOLEAN DoHostBoot(U32 pciHandle, U16* status, U32* logInfo);
// Uploads imageType from the controller and compares its first imageSize bytes with checkImage
// (a shorter upload does not match). Prints only an upload failure.
BOOLEAN CheckJustFlashed(const U8* checkImage, U32 imageSize, U32 pciHandle, U16* status,
                         U32* logInfo, U8 imageType);
// One adapter of "-resetall" (the caller has selected it and printed its heading): the chip
// status (debug output), the reset (waiting for ready unless the controller is in RESET) and its
// line. Not affected by "-noreset". TRUE when the reset succeeded.
BOOLEAN ResetListedAdapter(U32 pciHandle);
