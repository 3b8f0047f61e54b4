// Helpers shared by the library's unit tests: a clean library per test, entries built in code.
#pragma once

#include "VornLibInternal.h"

// Releases the state record with every list under it and leaves the library not started.
void LibTestShutdown();

// Starts the library afresh (releasing any earlier state).
void LibTestRestart();

// Appends an adapter entry with a fresh header; path and IOC number as given.
VORNLIB2_ADAPTER_ENTRY* LibTestAddAdapter(const char* path, U32 iocNumber);
