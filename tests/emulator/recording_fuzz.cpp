// Fuzzes the reader of recordings, which a user may hand on, cut short or edit: whatever it
// accepts is written back byte for byte the same, and a replay of it answers its own requests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "record/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  emu::rec::Recording recording;
  std::string error;
  if (!emu::rec::Parse(text, recording, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (emu::rec::Serialize(recording) != text) std::abort();
  emu::rec::Replayer replayer(recording);
  for (const emu::rec::Exchange& ex : recording.exchanges) {
    std::string why;
    if (replayer.next(ex, why) == nullptr) std::abort();
    (void)ex.summary();
  }
  if (!replayer.unfinished().empty()) std::abort();
  return 0;
}
