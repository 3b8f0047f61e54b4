// The emulated adapter driver: what happens when a process opens a control node and issues
// the driver's requests on it. Works on a loaded Fleet; the preload object and the tests call it.
#pragma once

#include <string_view>

#include "state/state.h"

namespace emu {

// True for the four control-node paths the driver can present.
bool IsControlNode(std::string_view path);

// Opening a control node: 0, or the errno the open fails with (ENOENT when the fleet has no
// adapter behind the node, or the errno of an open fault).
int DriverOpen(Fleet& fleet, std::string_view node);

// One ioctl on an open control node. `arg` is the caller's argument pointer, read and written
// only within the sizes the request and its block give. Returns 0 or the errno.
int DriverIoctl(Fleet& fleet, std::string_view node, unsigned long request, void* arg);

// The values the IOC information request reports.
inline constexpr const char* kDefaultDriverVersion = "20.100.00.00";

}  // namespace emu
