// The adapters the library's discovery could not report. Each one moves every adapter found
// after it down one number, so they are told on standard error at start-up, listed in the run
// report, and a command that writes to an adapter chosen by number is refused while any exist.
#pragma once

#include <string>

#include "common/basetypes.h"

// The IOC number of a control node that would not open: every adapter behind it is missing.
constexpr U32 PAL_SKIPPED_WHOLE_NODE = 0xFFFFFFFFu;

struct PAL_SKIPPED_ADAPTER {
  std::string node;  // the control node it sits behind
  U32 iocNumber;     // its controller number there, PAL_SKIPPED_WHOLE_NODE for the node
  BOOLEAN pciKnown;  // whether pciLocation holds its location
  U32 pciLocation;   // bus in bits 15-8, function in bits 7-5, device in bits 4-0
  S32 err;           // errno of the failed driver call, 0 when none failed
  U32 status;        // the library's status of the step that failed
};

// The skipped adapters, in the order discovery met them (empty before discovery).
U32 PalSkippedAdapterCount();
BOOLEAN PalGetSkippedAdapter(U32 index, PAL_SKIPPED_ADAPTER* skipped);

// "the adapter at PCI address 00:03:00:00 (/dev/vorn2ctl, IOC 0)", when the location is unknown
// "the adapter at IOC 0 behind /dev/vorn2ctl (PCI address unknown)", for a node that would not
// open "every adapter behind /dev/vorn2ctl (the node could not be opened)".
std::string PalSkippedAdapterName(const PAL_SKIPPED_ADAPTER& skipped);
// Why it was skipped: "Input/output error (errno 5)", or the library's status without an errno.
std::string PalSkippedAdapterReason(const PAL_SKIPPED_ADAPTER& skipped);

// One line on standard error per skipped adapter.
void PalWarnSkippedAdapters();
