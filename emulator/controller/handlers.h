// The message handlers of the controller model, one per family; each fills `ex.reply` (and the
// data-in and sense buffers) for one request frame.
#pragma once

#include "driver/controller_api.h"

namespace emu::ctl {

void HandleConfig(AdapterStore& store, MessageExchange& ex);
void HandleFirmwareDownload(AdapterStore& store, MessageExchange& ex);
void HandleFirmwareUpload(AdapterStore& store, MessageExchange& ex);
void HandleToolbox(AdapterStore& store, MessageExchange& ex);
void HandleScsiIo(AdapterStore& store, MessageExchange& ex);

}  // namespace emu::ctl
