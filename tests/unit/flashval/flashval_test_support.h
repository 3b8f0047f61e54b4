// Shared helpers of the validation tests: the selected controller and captured console output.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "image.h"
#include "output_capture.h"
#include "pal/linux/linuxpal_adapter.h"
#include "pal/linux/linuxpal_output.h"
#include "primitiv/flashval.h"
#include "primitiv/runcontext.h"

namespace flashval_test {

// The run the code under test sees: its switches and the selected controller.
inline RUN_CONTEXT gRun{};

// Selects a controller with these PCI IDs for the code under test.
inline void SelectController(U16 deviceId, U8 revision, U16 ssvId = 0x1000, U16 ssId = 0x3020,
                             U32 handle = 0x01000001) {
  gRun.adapter = RUN_ADAPTER{TRUE, 0, handle, deviceId, revision, ssvId, ssId};
  SetRunContext(&gRun);
}
// No controller is selected.
inline void DeselectController() {
  gRun.adapter = RUN_ADAPTER{};
}
// Sets or clears "-force" for the code under test.
inline void SetForce(bool on) {
  gRun.switches.gForceMode = on ? TRUE : FALSE;
}

// Runs f with standard output captured and returns what it printed.
inline std::string Capture(const std::function<void()>& f) {
  return testsupport::CaptureStdout(f);
}

inline void ResetState() {
  outputFlags = OUTPUT_NORMAL;
  gRun.switches = RUN_SWITCHES{};
  gNVDATAImageNumber = 0;
  SelectController(0x0072, 0x01);
}

inline U32 Size(const tamsel::image::Bytes& b) {
  return static_cast<U32>(b.size());
}

}  // namespace flashval_test
