// Linux platform layer: process start and exit, and the limits of the process-wide tables.
// The platform's services are declared by topic: linuxpal_memory.h, linuxpal_files.h,
// linuxpal_output.h, linuxpal_console.h, linuxpal_ioc.h (the IOC state table and the controller
// operations this platform answers itself), linuxpal_chars.h, linuxpal_adapter.h (the library's
// adapter answers), linuxpal_wrap.h (the library wrappers) and linuxpal_report.h (the run report's hooks).
//
// Names: the routines and tables the utility has always had keep their names (MemAlloc, FileOpen,
// GetIOCState, gFileHandles, pal_axtoi ...). What the platform adds is UpperCamelCase: Pal... for
// its life cycle and its tables, Mem..., File... and Console... for the services of a topic.
#pragma once

#include "common/basetypes.h"

// IOC state table entries and the adapter-related tables.
constexpr U32 MAX_CONTROLLERS = 128;

// Opens /dev/null on each of descriptors 0 to 2 that is closed, so no file opened later becomes
// the standard input, output or error. Called first thing at process entry. A standard output
// that was closed still counts as output not written (PalOutputWasWritten).
void PalGuardStandardDescriptors();
// Fills the file-handle table, zeroes the IOC state table, starts the library (VornLib2Init, then
// VornLib2Facts) and switches logging off. TRUE only when both library calls succeed.
BOOLEAN PalInit();
// Platform shut-down: the library's leak check. Releases nothing else.
void PalExit();
// TRUE while everything flushed to standard output so far has been written (checked after the
// pending output is pushed out); FALSE after a write error such as a full disk or a closed pipe.
BOOLEAN PalOutputWasWritten();
