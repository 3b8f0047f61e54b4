// The run report's hooks into the platform layer.
#include "pal/linux/linuxpal_report.h"

namespace {
PAL_OUTPUT_SINK gOutputSink = nullptr;
PAL_ADAPTER_RESULT_SINK gAdapterResultSink = nullptr;
PAL_EXCHANGE_FAILURE_SINK gExchangeFailureSink = nullptr;
BOOLEAN gOutputMuted = FALSE;
}  // namespace

void PalSetOutputSink(PAL_OUTPUT_SINK sink) {
  gOutputSink = sink;
}

void PalNoteShownOutput(const CHAR* text, size_t length) {
  if (gOutputSink != nullptr) gOutputSink(text, length);
}

void PalSetOutputMuted(BOOLEAN muted) {
  gOutputMuted = muted;
}

BOOLEAN PalOutputMuted() {
  return gOutputMuted;
}

void PalSetAdapterResultSink(PAL_ADAPTER_RESULT_SINK sink) {
  gAdapterResultSink = sink;
}

void PalNoteAdapterResult(U32 handle, BOOLEAN ok, BOOLEAN skipped, U16 status, U32 logInfo) {
  if (gAdapterResultSink != nullptr) gAdapterResultSink(handle, ok, skipped, status, logInfo);
}

void PalSetExchangeFailureSink(PAL_EXCHANGE_FAILURE_SINK sink) {
  gExchangeFailureSink = sink;
}

void PalNoteExchangeFailure(const PAL_RESULT& result) {
  if (gExchangeFailureSink != nullptr) gExchangeFailureSink(result);
}
