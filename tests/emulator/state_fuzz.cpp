// Fuzzes the emulator's readers of its own state files: the fault list and the escaped text of
// values, which a user may edit by hand.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "state/faults.h"
#include "state/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  emu::FaultSet faults;
  std::string error;
  if (faults.parse(text, error)) {
    // What was read is written back the same way and reads again to the same list.
    std::string once = faults.serialize();
    emu::FaultSet again;
    if (!again.parse(once, error) || again.serialize() != once) std::abort();
    bool changed = false;
    for (int i = 0; i < 4; ++i)
      (void)faults.ioctlError(i, emu::RequestKind::Command, changed);
    (void)faults.describe();
  }

  std::string plain;
  if (emu::UnescapeText(text, plain)) (void)emu::EscapeText(plain);
  std::string escaped = emu::EscapeText(text);
  if (!emu::UnescapeText(escaped, plain) || plain != text) std::abort();
  if (escaped.find('\n') != std::string::npos || escaped.find('\t') != std::string::npos)
    std::abort();
  return 0;
}
