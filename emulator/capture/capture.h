// Capture: reads every adapter behind the control nodes through the controller access library,
// as tamsel does, and writes an emulator state that answers the same way. Only read requests
// are sent; whatever cannot be read is listed as missing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace emu::cap {

struct Options {
  std::string node = "/dev/vorn2ctl";  // the node the captured adapters are put behind
  std::optional<uint32_t> ioc;         // only the adapter with this IOC number
};

// Captures into a new state DIR. Progress and the list of what is missing go to `out`, errors to
// `err`. Returns the exit status: 0, or 1 when nothing could be read (or DIR cannot be made);
// DIR is then left as it was: no state, and nothing the capture made.
int Capture(const std::string& dir, const Options& options, FILE* out, FILE* err);

}  // namespace emu::cap
