// The lock wait option: "--lock-wait SECONDS" (or "--lock-wait=SECONDS"), how long a command that
// changes an adapter waits for another process's lock on it (0: try once). Taken off the
// argument vector before anything else is parsed, like the report option.
#pragma once

#include <vector>

#include "common/basetypes.h"

// Takes the option out of argv (argc entries; the program name stays) into *kept (the remaining
// entries and a closing null) and sets the platform's lock wait. FALSE, with a message on
// standard error, for a missing or bad number or a second option.
BOOLEAN LockWaitTakeOption(U16 argc, CHAR** argv, std::vector<CHAR*>* kept);
