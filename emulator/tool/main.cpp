// tamsel-emu: makes, shows and changes emulator states, and runs programs attached to one.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/controller_api.h"
#include "driver/driver.h"
#include "state/state.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  tamsel-emu init [--empty] DIR\n"
    "  tamsel-emu add DIR --node PATH --ioc N --device-id ID [--revision R]\n"
    "                 [--subsystem VENDOR:DEVICE] [--pci [SEG:]BUS:DEV.FN] [--vendor ID]\n"
    "                 [--driver-version TEXT] [--profile it|ir|empty]\n"
    "  tamsel-emu run DIR [--transcript FILE] -- COMMAND [ARG...]\n"
    "  tamsel-emu show DIR\n"
    "  tamsel-emu fault DIR --clear\n"
    "  tamsel-emu fault DIR --node PATH --open-errno ERRNO\n"
    "  tamsel-emu fault DIR --adapter N --ioctl info|command|reset|map|any --errno ERRNO\n"
    "                 [--once | --nth N | --from N]\n"
    "  tamsel-emu fault DIR --adapter N --dead\n"
    "  tamsel-emu set DIR --adapter N KEY VALUE\n"
    "  tamsel-emu unset DIR --adapter N KEY\n"
    "  tamsel-emu blob DIR --adapter N NAME (--file FILE | --hex HEX | --erase) [--at OFFSET]\n";

int Fail(const std::string& text) {
  std::fprintf(stderr, "tamsel-emu: %s\n", text.c_str());
  return 1;
}

int Usage(const std::string& text) {
  std::fprintf(stderr, "tamsel-emu: %s\n%s", text.c_str(), kUsage);
  return 2;
}

std::optional<uint64_t> Number(std::string_view text, uint64_t max, int base = 0) {
  if (base == 0) {
    base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      base = 16;
      text.remove_prefix(2);
    }
  }
  uint64_t v = 0;
  if (text.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (ec != std::errc() || p != text.data() + text.size() || v > max) return std::nullopt;
  return v;
}

std::string HexText(uint64_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

// [SEG:]BUS:DEV.FN, hexadecimal fields as lspci prints them.
bool ParsePci(std::string_view text, emu::AdapterIdentity& id) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == ':') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  if (parts.size() < 2 || parts.size() > 3) return false;
  std::string_view devfn = parts.back();
  size_t dot = devfn.find('.');
  if (dot == std::string_view::npos) return false;
  auto seg = parts.size() == 3 ? Number(parts[0], 0xFFFFFFFF, 16) : std::optional<uint64_t>(0);
  auto bus = Number(parts[parts.size() - 2], 0xFFFFFF, 16);
  auto dev = Number(devfn.substr(0, dot), 31, 16);
  auto fn = Number(devfn.substr(dot + 1), 7, 16);
  if (!seg || !bus || !dev || !fn) return false;
  id.segment = static_cast<uint32_t>(*seg);
  id.bus = static_cast<uint32_t>(*bus);
  id.device = static_cast<uint8_t>(*dev);
  id.function = static_cast<uint8_t>(*fn);
  return true;
}

// The state of DIR, loaded under its lock.
struct Loaded {
  emu::StateLock lock;
  std::unique_ptr<emu::Fleet> fleet;
};

std::unique_ptr<Loaded> LoadLocked(const std::string& dir, std::string& error) {
  auto l = std::make_unique<Loaded>();
  int timeoutMs = emu::LockTimeoutMs(error);
  if (timeoutMs < 0 || !l->lock.acquire(dir, timeoutMs, error)) return nullptr;
  l->fleet = emu::Fleet::load(dir, error);
  if (!l->fleet) return nullptr;
  return l;
}

int SaveOrFail(emu::Fleet& fleet) {
  std::string error;
  if (!fleet.save(error)) return Fail("cannot save the state: " + error);
  return 0;
}

bool AddAdapter(emu::Fleet& fleet, const emu::AdapterIdentity& id, std::string_view profile,
                std::string& error) {
  emu::AdapterState* adapter = fleet.add(id, error);
  if (!adapter) return false;
  if (!emu::ControllerPopulate(*adapter, profile, error)) {
    error = "profile '" + std::string(profile) + "': " + error;
    return false;
  }
  return true;
}

int CmdInit(const std::vector<std::string>& args) {
  bool empty = false;
  std::string dir;
  for (const auto& a : args) {
    if (a == "--empty") {
      empty = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("init: unknown option " + a);
    } else if (dir.empty()) {
      dir = a;
    } else {
      return Usage("init: more than one directory");
    }
  }
  if (dir.empty()) return Usage("init: no directory");
  std::string error;
  auto fleet = emu::Fleet::create(dir, error);
  if (!fleet) return Fail(error);
  if (!empty) {
    emu::AdapterIdentity a;
    a.node = "/dev/vorn2ctl";
    a.iocNumber = 0;
    a.deviceId = 0x0072;
    a.revision = 2;
    a.subVendorId = 0x1000;
    a.subDeviceId = 0x3020;
    a.bus = 3;
    a.driverVersion = emu::kDefaultDriverVersion;
    emu::AdapterIdentity b = a;
    b.iocNumber = 1;
    b.deviceId = 0x0081;
    b.revision = 3;
    b.subDeviceId = 0x3050;
    b.bus = 0x84;
    if (!AddAdapter(*fleet, a, "it", error) || !AddAdapter(*fleet, b, "ir", error))
      return Fail(error);
  }
  if (!fleet->save(error, true)) return Fail("cannot write the state: " + error);
  return 0;
}

int CmdAdd(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty() || args[0][0] == '-') return Usage("add: no directory");
  const std::string dir = args[0];
  emu::AdapterIdentity id;
  id.driverVersion = emu::kDefaultDriverVersion;
  std::string profile = "it";
  bool haveNode = false, haveIoc = false, haveDevice = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& opt = args[i];
    if (i + 1 >= args.size()) return Usage("add: " + opt + " needs a value");
    const std::string& v = args[++i];
    if (opt == "--node") {
      if (!emu::IsControlNode(v)) return Usage("add: unknown control node " + v);
      id.node = v;
      haveNode = true;
    } else if (opt == "--ioc") {
      auto n = Number(v, 254);
      if (!n) return Usage("add: IOC number must be 0 to 254");
      id.iocNumber = static_cast<uint32_t>(*n);
      haveIoc = true;
    } else if (opt == "--device-id") {
      auto n = Number(v, 0xFFFF);
      if (!n) return Usage("add: bad device ID " + v);
      id.deviceId = static_cast<uint16_t>(*n);
      haveDevice = true;
    } else if (opt == "--vendor") {
      auto n = Number(v, 0xFFFF);
      if (!n) return Usage("add: bad vendor ID " + v);
      id.vendorId = static_cast<uint16_t>(*n);
    } else if (opt == "--revision") {
      auto n = Number(v, 0xFF);
      if (!n) return Usage("add: bad revision " + v);
      id.revision = static_cast<uint8_t>(*n);
    } else if (opt == "--subsystem") {
      size_t colon = v.find(':');
      auto sv = colon == std::string::npos ? std::nullopt : Number(v.substr(0, colon), 0xFFFF);
      auto sd = colon == std::string::npos ? std::nullopt : Number(v.substr(colon + 1), 0xFFFF);
      if (!sv || !sd) return Usage("add: subsystem must be VENDOR:DEVICE");
      id.subVendorId = static_cast<uint16_t>(*sv);
      id.subDeviceId = static_cast<uint16_t>(*sd);
    } else if (opt == "--pci") {
      if (!ParsePci(v, id))
        return Usage("add: PCI location must be [SEG:]BUS:DEV.FN (hexadecimal)");
    } else if (opt == "--driver-version") {
      if (v.size() > 31) return Usage("add: driver version longer than 31 characters");
      id.driverVersion = v;
    } else if (opt == "--profile") {
      profile = v;
    } else {
      return Usage("add: unknown option " + opt);
    }
  }
  if (!haveNode || !haveIoc || !haveDevice)
    return Usage("add: --node, --ioc and --device-id are required");
  std::string error;
  auto l = LoadLocked(dir, error);
  if (!l) return Fail(error);
  if (!AddAdapter(*l->fleet, id, profile, error)) return Fail(error);
  return SaveOrFail(*l->fleet);
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

std::string PreloadPath() {
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::string exe(self);
    size_t slash = exe.rfind('/');
    if (slash != std::string::npos) {
      std::string candidate = exe.substr(0, slash) + "/../lib/" + TAMSEL_EMU_PRELOAD_NAME;
      if (::access(candidate.c_str(), R_OK) == 0) {
        char real[PATH_MAX];
        if (::realpath(candidate.c_str(), real)) return real;
        return candidate;
      }
    }
  }
  return TAMSEL_EMU_PRELOAD_PATH;
}

std::string AppendList(const char* existing, const std::string& item, char sep) {
  if (!existing || !*existing) return item;
  return std::string(existing) + sep + item;
}

int CmdRun(const std::vector<std::string>& args) {
  std::string dir, transcript;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (a == "--transcript") {
      if (i + 1 >= args.size()) return Usage("run: --transcript needs a file");
      transcript = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      return Usage("run: unknown option " + a);
    } else if (dir.empty()) {
      dir = a;
    } else {
      return Usage("run: put the command after --");
    }
  }
  if (dir.empty()) return Usage("run: no directory");
  if (i >= args.size() || i + 1 >= args.size()) return Usage("run: no command after --");
  std::vector<std::string> command(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());

  // Check the state now, so a bad one is reported here and not as a missing node later.
  {
    std::string error;
    auto l = LoadLocked(dir, error);
    if (!l) return Fail(error);
  }
  std::string preload = PreloadPath();
  if (::access(preload.c_str(), R_OK) != 0) return Fail("preload object " + preload + " not found");

  ::setenv(emu::kStateEnv, Absolute(dir).c_str(), 1);
  if (!transcript.empty()) ::setenv(emu::kTranscriptEnv, Absolute(transcript).c_str(), 1);
  const char* ld = std::getenv("LD_PRELOAD");
  if (!ld || std::string_view(ld).find(preload) == std::string_view::npos)
    ::setenv("LD_PRELOAD", AppendList(ld, preload, ':').c_str(), 1);
  ::setenv("ASAN_OPTIONS",
           AppendList(std::getenv("ASAN_OPTIONS"), "verify_asan_link_order=0", ':').c_str(), 1);

  std::vector<char*> argv;
  for (auto& c : command)
    argv.push_back(c.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  std::fprintf(stderr, "tamsel-emu: cannot run %s: %s\n", command[0].c_str(), std::strerror(errno));
  return 127;
}

int CmdShow(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("show: give one directory");
  std::string error;
  auto l = LoadLocked(args[0], error);
  if (!l) return Fail(error);
  const auto& adapters = l->fleet->adapters();
  std::printf("state %s: %zu adapter%s\n", args[0].c_str(), adapters.size(),
              adapters.size() == 1 ? "" : "s");
  for (size_t k = 0; k < adapters.size(); ++k) {
    const emu::AdapterState& a = *adapters[k];
    const emu::AdapterIdentity& id = a.identity();
    std::printf("adapter %zu: %s IOC %u\n", k, id.node.c_str(), id.iocNumber);
    std::printf("  PCI vendor %s device %s revision %s subsystem %s:%s\n",
                HexText(id.vendorId, 4).c_str(), HexText(id.deviceId, 4).c_str(),
                HexText(id.revision, 2).c_str(), HexText(id.subVendorId, 4).c_str(),
                HexText(id.subDeviceId, 4).c_str());
    std::printf("  location %04x:%02x:%02x.%x\n", id.segment, id.bus, unsigned(id.device),
                unsigned(id.function));
    std::printf("  driver version %s\n", emu::EscapeText(id.driverVersion).c_str());
    std::printf("  firmware version %s\n", HexText(emu::ControllerFirmwareVersion(a), 8).c_str());
    auto keys = a.valueKeys("");
    std::printf("  values: %zu\n", keys.size());
    for (const auto& key : keys)
      std::printf("    %s = %s\n", emu::EscapeText(key).c_str(),
                  emu::EscapeText(a.value(key).value_or("")).c_str());
    auto blobs = a.blobNames("");
    std::printf("  blobs: %zu\n", blobs.size());
    for (const auto& name : blobs)
      std::printf("    %s: %zu bytes\n", emu::EscapeText(name).c_str(), a.blob(name)->size());
    std::string described = emu::ControllerDescribe(a);
    if (!described.empty()) {
      std::printf("  controller:\n");
      size_t start = 0;
      while (start < described.size()) {
        size_t nl = described.find('\n', start);
        if (nl == std::string::npos) nl = described.size();
        std::printf("    %s\n", described.substr(start, nl - start).c_str());
        start = nl + 1;
      }
    }
  }
  const std::string faults = l->fleet->faults().describe();
  std::printf("faults:%s\n%s", faults.empty() ? " none" : "", faults.c_str());
  return 0;
}

std::optional<int> AdapterIndex(const std::string& text, const emu::Fleet& fleet) {
  auto n = Number(text, 0xFFFF);
  if (!n || *n >= fleet.adapters().size()) return std::nullopt;
  return static_cast<int>(*n);
}

int CmdFault(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty() || args[0][0] == '-') return Usage("fault: no directory");
  bool clear = false, dead = false;
  std::string node, adapterText, kindText, errnoText, openErrnoText;
  emu::FaultWhen when = emu::FaultWhen::Always;
  uint32_t nth = 0;
  int timings = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& opt = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (opt == "--clear") {
      clear = true;
    } else if (opt == "--dead") {
      dead = true;
    } else if (opt == "--once") {
      when = emu::FaultWhen::Once;
      ++timings;
    } else if (opt == "--nth" || opt == "--from") {
      if (!value(v)) return Usage("fault: " + opt + " needs a count");
      auto n = Number(v, 0xFFFFFFFF);
      if (!n || *n == 0) return Usage("fault: " + opt + " counts from 1");
      nth = static_cast<uint32_t>(*n);
      when = opt == "--nth" ? emu::FaultWhen::Nth : emu::FaultWhen::From;
      ++timings;
    } else if (opt == "--node") {
      if (!value(node)) return Usage("fault: --node needs a path");
    } else if (opt == "--open-errno") {
      if (!value(openErrnoText)) return Usage("fault: --open-errno needs an errno");
    } else if (opt == "--adapter") {
      if (!value(adapterText)) return Usage("fault: --adapter needs a number");
    } else if (opt == "--ioctl") {
      if (!value(kindText)) return Usage("fault: --ioctl needs a request kind");
    } else if (opt == "--errno") {
      if (!value(errnoText)) return Usage("fault: --errno needs an errno");
    } else {
      return Usage("fault: unknown option " + opt);
    }
  }
  if (timings > 1) return Usage("fault: give at most one of --once, --nth, --from");
  if (!node.empty() && !adapterText.empty()) return Usage("fault: give either --node or --adapter");
  if (dead && (!kindText.empty() || !errnoText.empty() || timings > 0))
    return Usage("fault: --dead takes no request kind, errno or timing");
  if (!node.empty() && (!kindText.empty() || !errnoText.empty() || timings > 0))
    return Usage("fault: a node fault takes only --open-errno");
  std::string error;
  auto l = LoadLocked(args[0], error);
  if (!l) return Fail(error);
  emu::FaultSet& faults = l->fleet->faults();
  if (clear) {
    if (dead || !node.empty() || !adapterText.empty()) return Usage("fault: --clear stands alone");
    faults.clear();
  } else if (!node.empty()) {
    if (!emu::IsControlNode(node)) return Usage("fault: unknown control node " + node);
    auto err = emu::ParseErrno(openErrnoText);
    if (!err) return Usage("fault: --node needs --open-errno with an errno name or number");
    faults.opens.push_back({node, *err});
  } else if (!adapterText.empty()) {
    auto adapter = AdapterIndex(adapterText, *l->fleet);
    if (!adapter) return Fail("fault: no adapter " + adapterText + " in this state");
    if (dead) {
      if (!faults.isDead(*adapter)) faults.dead.push_back(*adapter);
    } else {
      auto kind = emu::ParseRequestKind(kindText);
      auto err = emu::ParseErrno(errnoText);
      if (!kind) return Usage("fault: --ioctl takes info, command, reset, map or any");
      if (!err) return Usage("fault: --errno needs an errno name or number");
      emu::IoctlFault f;
      f.adapter = *adapter;
      f.kind = *kind;
      f.err = *err;
      f.when = when;
      f.n = nth;
      faults.ioctls.push_back(f);
    }
  } else {
    return Usage("fault: say which fault (--clear, --node, --adapter)");
  }
  l->fleet->markFaultsDirty();
  return SaveOrFail(*l->fleet);
}

int CmdSetUnset(const std::vector<std::string>& args, bool set) {
  const char* name = set ? "set" : "unset";
  size_t want = set ? 5 : 4;
  if (args.size() != want || args[1] != "--adapter")
    return Usage(std::string(name) + ": expected DIR --adapter N KEY" + (set ? " VALUE" : ""));
  std::string error;
  auto l = LoadLocked(args[0], error);
  if (!l) return Fail(error);
  auto adapter = AdapterIndex(args[2], *l->fleet);
  if (!adapter) return Fail(std::string(name) + ": no adapter " + args[2] + " in this state");
  if (args[3].empty()) return Usage(std::string(name) + ": empty key");
  emu::AdapterState& a = *l->fleet->adapters()[static_cast<size_t>(*adapter)];
  if (set) {
    if (std::string why = emu::CheckControllerFault(args[3], args[4]); !why.empty())
      return Fail("set: " + why);
    a.setValue(args[3], args[4]);
  } else {
    if (!a.value(args[3])) return Fail("unset: adapter " + args[2] + " has no value " + args[3]);
    a.eraseValue(args[3]);
  }
  return SaveOrFail(*l->fleet);
}

// Bytes of a hexadecimal text (two digits a byte; spaces, colons and dots are skipped).
std::optional<std::vector<uint8_t>> HexBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  int pending = -1;
  for (char c : text) {
    if (c == ' ' || c == ':' || c == '.') continue;
    auto digit = Number(std::string_view(&c, 1), 15, 16);
    if (!digit) return std::nullopt;
    if (pending < 0) {
      pending = static_cast<int>(*digit);
    } else {
      bytes.push_back(static_cast<uint8_t>(pending * 16 + static_cast<int>(*digit)));
      pending = -1;
    }
  }
  if (pending >= 0) return std::nullopt;
  return bytes;
}

constexpr uint64_t kMaxBlobBytes = 16u << 20;

// blob DIR --adapter N NAME (--file FILE | --hex HEX | --erase) [--at OFFSET]: replaces a named
// blob of the adapter's store (a flash region, a page copy...), overlays bytes on it from OFFSET
// on (growing it with zero bytes when needed), or erases it.
int CmdBlob(const std::vector<std::string>& args) {
  const char* expected =
      "blob: expected DIR --adapter N NAME (--file FILE | --hex HEX | --erase) [--at OFFSET]";
  if (args.size() < 5 || args[1] != "--adapter" || args[3].empty()) return Usage(expected);
  std::optional<std::vector<uint8_t>> bytes;
  bool erase = false;
  std::optional<uint64_t> at;
  int sources = 0;
  for (size_t i = 4; i < args.size(); ++i) {
    const std::string& opt = args[i];
    if (opt == "--erase") {
      erase = true;
      ++sources;
      continue;
    }
    if (i + 1 >= args.size()) return Usage("blob: " + opt + " needs a value");
    const std::string& val = args[++i];
    if (opt == "--hex") {
      bytes = HexBytes(val);
      if (!bytes) return Usage("blob: --hex takes pairs of hexadecimal digits");
      ++sources;
    } else if (opt == "--file") {
      FILE* f = std::fopen(val.c_str(), "rb");
      if (!f) return Fail("blob: " + val + ": " + std::strerror(errno));
      std::vector<uint8_t> content;
      uint8_t buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        content.insert(content.end(), buf, buf + n);
        if (content.size() > kMaxBlobBytes) break;
      }
      bool bad = std::ferror(f) != 0;
      std::fclose(f);
      if (bad) return Fail("blob: " + val + ": read error");
      if (content.size() > kMaxBlobBytes) return Fail("blob: " + val + ": larger than 16 MiB");
      bytes = std::move(content);
      ++sources;
    } else if (opt == "--at") {
      at = Number(val, kMaxBlobBytes);
      if (!at) return Usage("blob: --at takes an offset up to 16 MiB");
    } else {
      return Usage(expected);
    }
  }
  if (sources != 1) return Usage("blob: give exactly one of --file, --hex, --erase");
  if (erase && at) return Usage("blob: --at goes with --file or --hex");
  if (bytes && at && *at + bytes->size() > kMaxBlobBytes)
    return Fail("blob: the blob would exceed 16 MiB");
  std::string error;
  auto l = LoadLocked(args[0], error);
  if (!l) return Fail(error);
  auto adapter = AdapterIndex(args[2], *l->fleet);
  if (!adapter) return Fail("blob: no adapter " + args[2] + " in this state");
  emu::AdapterState& a = *l->fleet->adapters()[static_cast<size_t>(*adapter)];
  if (erase) {
    if (!a.blob(args[3])) return Fail("blob: adapter " + args[2] + " has no blob " + args[3]);
    a.eraseBlob(args[3]);
  } else if (at) {
    std::vector<uint8_t>& blob = a.putBlob(args[3]);
    const size_t end = static_cast<size_t>(*at) + bytes->size();
    if (blob.size() < end) blob.resize(end, 0);
    std::copy(bytes->begin(), bytes->end(), blob.begin() + static_cast<std::ptrdiff_t>(*at));
  } else {
    a.putBlob(args[3]) = std::move(*bytes);
  }
  return SaveOrFail(*l->fleet);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command");
  std::string cmd = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (cmd == "init") return CmdInit(args);
  if (cmd == "add") return CmdAdd(args);
  if (cmd == "run") return CmdRun(args);
  if (cmd == "show") return CmdShow(args);
  if (cmd == "fault") return CmdFault(args);
  if (cmd == "set") return CmdSetUnset(args, true);
  if (cmd == "unset") return CmdSetUnset(args, false);
  if (cmd == "blob") return CmdBlob(args);
  if (cmd == "help" || cmd == "--help" || cmd == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return Usage("unknown command " + cmd);
}
