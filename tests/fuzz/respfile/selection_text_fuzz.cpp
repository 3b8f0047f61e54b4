// Fuzzes the adapter-selection texts ("-cpci" PCI addresses, "-testssid" subsystem IDs): any
// string of at most 49 characters (the string argument's size). Accepted text must have one of
// the documented shapes; nothing may be read past the text.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "manager/adapters.h"

namespace {

std::vector<std::string> Fields(const std::string& s) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == ':')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

bool AllHex(const std::string& s) {
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 49) size = 49;
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  // An exact-size heap copy, so reading past the terminating NUL is caught.
  CHAR* copy = static_cast<CHAR*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);

  U16 seg = 0, func = 0;
  U8 bus = 0, dev = 0;
  if (ParsePciAddress(copy, &seg, &bus, &dev, &func)) {
    std::vector<std::string> f = Fields(text);
    if (f.size() != 3 && f.size() != 4) std::abort();
    for (size_t i = 0; i < f.size(); i++) {
      size_t maxDigits = (f.size() == 4 && i == 3) ? 4 : 2;
      if (f[i].empty() || f[i].size() > maxDigits || !AllHex(f[i])) std::abort();
    }
    if (f.size() == 3 && (seg != 0 || func > 0xF)) std::abort();
  }

  U16 ssvid = 0, ssdid = 0;
  if (ParseSsidText(copy, &ssvid, &ssdid)) {
    std::vector<std::string> f = Fields(text);
    if (f.size() == 1) {
      if (f[0].size() != 4 || !AllHex(f[0]) || ssvid != 0xFFFF) std::abort();
      if (ssdid != std::strtoul(f[0].c_str(), nullptr, 16)) std::abort();
    } else if (f.size() == 2) {
      if (f[0].size() != 4 || f[1].size() != 4 || !AllHex(f[0]) || !AllHex(f[1])) std::abort();
      if (ssvid != std::strtoul(f[0].c_str(), nullptr, 16)) std::abort();
      if (ssdid != std::strtoul(f[1].c_str(), nullptr, 16)) std::abort();
    } else {
      std::abort();
    }
  }
  std::free(copy);
  return 0;
}
