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

namespace flashval_test {

inline ADAPTER_ENTRY gTestAdapter{};

// Selects a controller with these PCI IDs for the code under test.
inline void SelectController(U16 deviceId, U8 revision, U16 ssvId = 0x1000, U16 ssId = 0x3020) {
  gTestAdapter = ADAPTER_ENTRY{};
  gTestAdapter.adapterHandle = 0x01000001;
  gTestAdapter.deviceID = deviceId;
  gTestAdapter.vendorID = 0x1000;
  gTestAdapter.ssvID = ssvId;
  gTestAdapter.ssID = ssId;
  gTestAdapter.revID = revision;
  adapterSelected = &gTestAdapter;
}

// Runs f with standard output captured and returns what it printed.
inline std::string Capture(const std::function<void()>& f) {
  return testsupport::CaptureStdout(f);
}

inline void ResetState() {
  outputFlags = OUTPUT_NORMAL;
  gForceMode = FALSE;
  gNVDATAImageNumber = 0;
  SelectController(0x0072, 0x01);
}

inline U32 Size(const tamsel::image::Bytes& b) {
  return static_cast<U32>(b.size());
}

}  // namespace flashval_test
