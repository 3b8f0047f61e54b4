#include "state/counters.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace emu {

CopyCounters& Counters() {
  static CopyCounters counters;
  return counters;
}

namespace {

// The value of a "name: value" line of /proc/self/io, or 0.
uint64_t ProcessIo(std::string_view text, std::string_view name) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (line.size() > name.size() + 1 && line.substr(0, name.size()) == name &&
        line[name.size()] == ':') {
      uint64_t value = 0;
      for (char c : line.substr(name.size() + 1))
        if (c >= '0' && c <= '9') value = value * 10 + static_cast<uint64_t>(c - '0');
      return value;
    }
    at = end + 1;
  }
  return 0;
}

}  // namespace

std::string CountersText() {
  const CopyCounters& c = Counters();
  std::string io;
  if (const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC); fd >= 0) {
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) io.assign(buf, static_cast<size_t>(n));
    ::close(fd);
  }
  std::string out;
  auto line = [&](const char* name, uint64_t value) {
    out += name;
    out += ' ';
    out += std::to_string(value);
    out += '\n';
  };
  line("state.read", c.stateRead.load());
  line("state.written", c.stateWritten.load());
  line("caller.in", c.fromCaller.load());
  line("caller.out", c.toCaller.load());
  line("inside", c.inside.load());
  line("scanned", c.scanned.load());
  line("process.read", ProcessIo(io, "rchar"));
  line("process.written", ProcessIo(io, "wchar"));
  return out;
}

}  // namespace emu
