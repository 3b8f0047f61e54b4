// Feeds arbitrary message frames, with data-out bytes, to the controller of each profile.
// Input: byte 0 picks the profile, byte 1 the data-in size (times 4), bytes 2-3 the frame
// length; then the frame, then the data-out bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/controller_api.h"
#include "state/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const char* const kProfiles[] = {"it", "ir", "empty"};
  emu::AdapterIdentity id;
  id.node = "/dev/vorn2ctl";
  id.deviceId = (data[0] & 0x80) ? 0x0097 : 0x0072;
  id.revision = 2;
  emu::AdapterState store(id);
  std::string error;
  if (!emu::ControllerPopulate(store, kProfiles[data[0] % 3], error)) return 0;
  std::vector<uint8_t> in(size_t{data[1]} * 4, 0);
  size_t frameLength = (size_t{data[2]} | (size_t{data[3]} << 8)) % 512;
  const uint8_t* rest = data + 4;
  size_t left = size - 4;
  if (frameLength > left) frameLength = left;
  emu::MessageExchange ex;
  ex.request = {rest, frameLength};
  ex.dataOut = {rest + frameLength, left - frameLength};
  ex.dataIn = in;
  ex.maxReply = 128;
  ex.maxSense = 252;
  emu::ControllerHandleMessage(store, ex);
  if (ex.reply.size() < 20 || ex.dataInLength > in.size()) __builtin_trap();
  if ((data[0] & 0x40) != 0) {
    emu::ControllerHardReset(store);
    emu::ControllerHandleMessage(store, ex);
  }
  return 0;
}
