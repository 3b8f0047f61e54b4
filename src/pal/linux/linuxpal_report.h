// Hooks through which the run report sees what a run did without changing it: every message
// that is shown, and the outcome for each adapter of a command that acts on every adapter.
// Without a report nothing is registered and the hooks cost one test each.
#pragma once

#include <cstddef>

#include "common/basetypes.h"
#include "pal/linux/linuxpal_result.h"

// Called with every message written to standard output (after the output class let it through).
typedef void (*PAL_OUTPUT_SINK)(const CHAR* text, size_t length);
void PalSetOutputSink(PAL_OUTPUT_SINK sink);
// Gives a shown message to the registered sink, if any (used by the print buffer).
void PalNoteShownOutput(const CHAR* text, size_t length);

// While muted, every message is discarded: the report reads the adapters' facts at the end of
// the run without adding a line to the console.
void PalSetOutputMuted(BOOLEAN muted);
BOOLEAN PalOutputMuted();

// The outcome of one adapter of an all-adapter command ("-fwall", "-biosall", "-resetall"):
// the handler reports each adapter as it finishes with it. skipped: not attempted or left as it
// was on purpose (an image that is not older than the file's).
typedef void (*PAL_ADAPTER_RESULT_SINK)(U32 handle, BOOLEAN ok, BOOLEAN skipped, U16 status,
                                        U32 logInfo);
void PalSetAdapterResultSink(PAL_ADAPTER_RESULT_SINK sink);
void PalNoteAdapterResult(U32 handle, BOOLEAN ok, BOOLEAN skipped, U16 status, U32 logInfo);

// A library call that failed, whole (linuxpal_result.h): the library's status, the IOC status
// and log info of the controller's reply (0 when there was none, or the request did not reach
// the controller) and the errno of the driver request (0 when the driver call went through). The
// wrappers' own outputs may carry 0 for such a failure; the report keeps what really happened.
typedef void (*PAL_EXCHANGE_FAILURE_SINK)(const PAL_RESULT& result);
void PalSetExchangeFailureSink(PAL_EXCHANGE_FAILURE_SINK sink);
void PalNoteExchangeFailure(const PAL_RESULT& result);
