// Fuzzes the version text of the version tests, checking each result against a plain model: the
// text split at every '.', parts taken in order until one is empty or not a number.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "primitiv/versiontest.h"

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

U32 Model(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '.') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  std::vector<U32> values;
  for (const std::string& part : parts) {
    if (part.size() > 2) return INVALID_VERSION;
    bool number = !part.empty();
    U32 value = 0;
    for (char c : part) {
      if (DigitValue(c) < 0) number = false;
      value = value * 10 + static_cast<U32>(DigitValue(c) < 0 ? 0 : DigitValue(c));
    }
    if (!number) break;
    if (values.size() == 4) return INVALID_VERSION;
    values.push_back(value);
  }
  if (values.size() != 4) return INVALID_VERSION;
  return (values[0] << 24) | (values[1] << 16) | (values[2] << 8) | values[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text ends at its first NUL, as a command-line argument does.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  if (GetVersionFromString(text.c_str()) != Model(text)) std::abort();
  return 0;
}
