// Interruptions: SIGINT, SIGTERM and SIGHUP.
//
// While a command changes an adapter (from its first write until the handler is done, so through
// its verification and reset) the three signals are held: blocked, so that no request is cut
// short, and remembered; the manager stops before the next command. Outside such a hold a
// signal ends the run at the next point where the program can stop cleanly (a console read, a
// message, a request to a controller, a lock wait): the interruption routine prints that no
// change was under way, closes the run, flushes the console, writes the report and exits.
#pragma once

#include "common/basetypes.h"

// What ends an interrupted run outside a hold (signal: the signal's number). It does not return.
using PAL_INTERRUPT_EXIT = void (*)(int signal);

// Installs the handlers (no SA_RESTART, so a console read returns at the signal) and the routine
// that ends an interrupted run; with nullptr, the dispositions from before come back.
void PalInstallInterruptHandlers(PAL_INTERRUPT_EXIT onInterrupt);

// A command's first write is about to start: from now on the signals are held. A signal that came
// before it ends the run here, so the write is never started.
void PalHoldInterruptions();
// The command is done: the signals are no longer held. Returns the signal that came while they
// were (0: none); one that comes later ends the run at the next point.
int PalReleaseInterruptions();

// Ends the run if a signal came outside a hold and the run is not already ending.
void PalCheckInterrupt();

// "SIGINT", "SIGTERM", "SIGHUP" (or "signal N").
const CHAR* PalSignalName(int signal);
