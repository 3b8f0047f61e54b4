// Reading a live request from the calling program's memory, and writing a recorded answer back.
// Every copy goes through the system's checked process-memory calls, so an address the program
// cannot read or write is noted instead of crashing it.
#pragma once

#include <string_view>

#include "record/recording.h"

namespace emu::rec {

// What the program asks with `request` on `node` (argument `arg`), before the call.
Exchange CaptureRequest(std::string_view node, unsigned long request, const void* arg);

// Adds what came back after the call: `err` (0 or the errno) and, on success, the bytes the
// driver wrote.
void CaptureOutcome(Exchange& made, int err, const void* arg);

// Writes the recorded answer into the program's memory (the live request `made` gives the
// addresses). Returns the errno the call ends with (EFAULT when the memory cannot be written).
int ApplyOutcome(const Exchange& made, const Exchange& recorded, void* arg);

}  // namespace emu::rec
