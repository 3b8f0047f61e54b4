// Shared set-up of the image validation fuzz targets.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

#include "pal/linux/linuxpal_adapter.h"
#include "primitiv/flashval.h"
#include "primitiv/runcontext.h"

namespace flashval_fuzz {

inline RUN_CONTEXT gRun{};

// Messages are not looked at: keep them off the console.
inline void QuietOutput() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::fclose(stdout);
}

// The first six input bytes choose the selected controller: device ID, revision, subsystem
// vendor (one byte: odd selects the subsystem-checked vendor) and subsystem ID.
inline size_t SelectController(const uint8_t* data, size_t size) {
  gRun = RUN_CONTEXT{};
  gRun.adapter.selected = TRUE;
  gRun.adapter.adapterHandle = 0x01000001;
  if (size >= 6) {
    gRun.adapter.deviceID = static_cast<U16>(data[0] | (data[1] << 8));
    gRun.adapter.revID = data[2];
    gRun.adapter.ssvID = (data[3] & 1) ? HP_SUB_SYSTEM_VENDOR_ID : 0x1000;
    gRun.adapter.ssID = static_cast<U16>(data[4] | (data[5] << 8));
  }
  gRun.switches.gForceMode = (size >= 4 && (data[3] & 2)) ? TRUE : FALSE;
  SetRunContext(&gRun);
  return size >= 6 ? 6 : size;
}

// An exactly sized copy, so that any read past the image is caught.
inline std::vector<U8> Copy(const uint8_t* data, size_t size) {
  return std::vector<U8>(data, data + size);
}

}  // namespace flashval_fuzz
