// One writer per adapter: an exclusive advisory lock per adapter, named by its PCI address, in
// the system's lock folder (/run/lock, or /var/lock where /run/lock does not exist), held for
// the length of a command that changes the adapter. A second writer waits up to the lock wait
// and then gives up naming the holder's process ID; commands that only read take no lock.
#pragma once

#include <string>

#include "common/basetypes.h"

// How long a writer waits for another writer's lock, in seconds, unless "--lock-wait" says.
constexpr U32 PAL_LOCK_WAIT_DEFAULT_SECONDS = 60;
// The longest wait "--lock-wait" takes (one day).
constexpr U32 PAL_LOCK_WAIT_MAX_SECONDS = 86400;

// The wait for the locks taken from now on (0: try once).
void PalSetLockWait(U32 seconds);
U32 PalLockWait();

// The lock file of the adapter at pciLocation (bus in bits 15-8, function in bits 7-5, device in
// bits 4-0; segment 0): "/run/lock/tamsel-0000:03:00.0.lock".
std::string PalAdapterLockPath(U32 pciLocation);

// Takes the lock of the adapter at pciLocation (again: nothing more to do). FALSE when it could
// not be had within the wait, or the lock file could not be opened; *failure then holds one line
// (without tabs or line end) that says why.
BOOLEAN PalLockAdapter(U32 pciLocation, std::string* failure);
// Releases every adapter lock this process holds.
void PalUnlockAdapters();
