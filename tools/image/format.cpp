// Version words and their texts, and the problem lines of the parsers' reports.
#include <cstdarg>
#include <cstdio>

#include "image.h"
#include "problems.h"

namespace tamsel::image {

namespace {
unsigned Part(uint32_t v, int shift) {
  return (v >> shift) & 0xFFu;
}
}  // namespace

std::string FormatFwVersion(uint32_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u.%02u.%02u.%02u", Part(v, 24), Part(v, 16), Part(v, 8),
                Part(v, 0));
  return text;
}
const char* ProductKindName(uint16_t productId) {
  switch (productId & kProductKindMask) {
    case kProductKindIt:
      return "IT";
    case kProductKindIr:
      return "IR";
    default:
      return "other";
  }
}

std::string FormatNvdataVersion(uint32_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%02x.%02x.%02x.%02x", Part(v, 24), Part(v, 16), Part(v, 8),
                Part(v, 0));
  return text;
}

// Exactly four fields are required, and any failure gives nullopt rather than a partial version.
std::optional<uint32_t> ParseVersionText(std::string_view text, bool hex) {
  uint32_t result = 0;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    unsigned value = 0;
    size_t digits = 0;
    // Four digits at most keep value far from overflow; a fifth is left in place and fails the dot
    // or end check.
    while (pos < text.size() && digits < 4) {
      char c = text[pos];
      int d = -1;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      if (d < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
      ++pos;
      ++digits;
    }
    // Rejects empty fields such as "1..2.3" and values that don't fit a byte.
    if (digits == 0 || value > 0xFF) return std::nullopt;
    result = (result << 8) | value;
  }
  if (pos != text.size()) return std::nullopt;
  return result;
}

void AddProblem(std::vector<std::string>& problems, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  // Text beyond 255 characters is cut, not overrun.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  problems.emplace_back(line);
}

}  // namespace tamsel::image
