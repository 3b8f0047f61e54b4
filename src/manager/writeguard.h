// What stands between a command that changes an adapter and the adapter: the adapter must be the
// one the user meant (no adapter number has moved because discovery skipped one, unless it was
// chosen by PCI address), and no other process may be changing it at the same time (the
// adapter's lock, held until the command is done).
#pragma once

#include "common/basetypes.h"

// Whether the command changes a controller: flashes, erases, page writes, resets.
BOOLEAN IsWritingCommand(U32 opcode);

// Called before a writing command's handler. Refuses the command (its reasons printed, FALSE)
// when it would reach an adapter by number while discovery skipped one, or when another process
// holds an adapter's lock past the wait. Otherwise the adapters it changes are locked.
BOOLEAN WritingCommandMayStart(U32 opcode);
// Called after it: the locks go.
void WritingCommandDone();
