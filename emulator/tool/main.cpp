// tamsel-emu: makes, shows and changes emulator states, and runs programs attached to one.
#include <getopt.h>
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

#include "capture/capture.h"
#include "driver/controller_api.h"
#include "driver/driver.h"
#include "record/recording.h"
#include "state/state.h"
#include "util/jsonwriter.h"
#include "util/safefile.h"

namespace {

// Turns one command line into one action on an emulator state. main picks the handler by the first
// word, and the handler splits its own words with ParseOptions and reports misuse together with
// the usage text. Commands that edit an existing state load the fleet under its lock with
// LoadLocked, change it in memory, and write it back through SaveOrFail while the lock is still
// held. An error return before that save therefore leaves the files as they were. run and replay
// check their input, describe it in environment variables, and then replace this process with the
// given command. The three statuses below tell scripts a failed action from a wrongly written
// command.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The name is the key PrintUsage selects by, so it has to be spelled like the word main compares
// and like the prefix of that command's usage messages.
struct CommandUsage {
  const char* name;
  const char* text;
};

// Usage text is printed in table order. A command whose name has no entry here would get the bare
// "usage:" heading when its own usage is asked for.
constexpr CommandUsage kCommandUsage[] = {
    {"init", "  tamsel-emu init [--empty] DIR\n"},
    {"add",
     "  tamsel-emu add DIR --node PATH --ioc N --device-id ID [--revision R]\n"
     "                 [--subsystem VENDOR:DEVICE] [--pci [SEG:]BUS:DEV.FN] [--vendor ID]\n"
     "                 [--driver-version TEXT] [--profile it|ir|empty]\n"},
    {"run",
     "  tamsel-emu run DIR [--transcript FILE] [--record FILE] -- COMMAND [ARG...]\n"
     "  tamsel-emu run --record FILE -- COMMAND [ARG...]\n"},
    {"replay", "  tamsel-emu replay FILE -- COMMAND [ARG...]\n"},
    {"capture", "  tamsel-emu capture DIR [--node PATH] [--ioc N]\n"},
    {"show", "  tamsel-emu show [--json] DIR\n"},
    {"fault",
     "  tamsel-emu fault DIR --clear\n"
     "  tamsel-emu fault DIR --node PATH --open-errno ERRNO\n"
     "  tamsel-emu fault DIR --adapter N --ioctl info|command|reset|map|any --errno ERRNO\n"
     "                 [--once | --nth N | --from N]\n"
     "  tamsel-emu fault DIR --adapter N --ioctl info|command|reset|map|any --signal SIGNAL\n"
     "                 [--once | --nth N | --from N]\n"
     "  tamsel-emu fault DIR --adapter N --dead\n"},
    {"set", "  tamsel-emu set DIR --adapter N KEY VALUE\n"},
    {"unset", "  tamsel-emu unset DIR --adapter N KEY\n"},
    {"blob",
     "  tamsel-emu blob DIR --adapter N NAME (--file FILE | --hex HEX | --erase) [--at OFFSET]\n"},
};

// With a name in only, the matching entry alone is printed and the general lines at the end are
// left out. An empty name means the whole table.
void PrintUsage(FILE* to, std::string_view only = {}) {
  std::fputs("usage:\n", to);
  for (const CommandUsage& c : kCommandUsage)
    if (only.empty() || only == c.name) std::fputs(c.text, to);
  if (only.empty())
    std::fputs(
        "  tamsel-emu --help | --version\n"
        "Every command takes --help; options take their value as the next word or after\n"
        "an equals sign (--ioc=2).\n",
        to);
}

// Returns the status so that a handler can end with "return Fail(...)". It is meant for words that
// were well formed but could not be carried out, hence no usage text.
int Fail(const std::string& text) {
  std::fprintf(stderr, "tamsel-emu: %s\n", text.c_str());
  return kExitFailure;
}

// A usage error: the message, then the usage of the command it concerns (all when none).
int UsageOf(std::string_view command, const std::string& text) {
  std::fprintf(stderr, "tamsel-emu: %s\n", text.c_str());
  PrintUsage(stderr, command);
  return kExitUsage;
}

// The command is taken from the message itself: "add: bad revision 300" yields "add" and prints
// the usage of add, while "no command" has no colon and prints the whole usage. A message about
// one command must therefore start with that command's name and a colon. The view points into
// text, which outlives the call.
int Usage(const std::string& text) {
  const size_t colon = text.find(':');
  return UsageOf(
      colon == std::string::npos ? std::string_view() : std::string_view(text).substr(0, colon),
      text);
}

// One command's arguments after getopt_long: the options in the order given (the long name
// and its value) and the other words.
struct Parsed {
  // A repeated option gives repeated entries. Handlers that walk this list and assign as they go
  // let the last one win, while blob counts its sources and so notices a repeat.
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> words;
  bool help = false;

  // Tells presence only, which is enough for options without a value; a handler that needs values
  // walks the list itself.
  bool has(std::string_view name) const {
    for (const auto& o : options)
      if (o.first == name) return true;
    return false;
  }
};

// An option of a command: its name and whether it takes a value.
struct OptionSpec {
  const char* name;
  bool value;
};

// Parses the words of command `cmd` with getopt_long ("--opt value" and "--opt=value"; "--"
// ends the options). Reports a usage error and returns nothing when the words are refused.
std::optional<Parsed> ParseOptions(const char* cmd, const std::vector<std::string>& args,
                                   std::initializer_list<OptionSpec> specs) {
  // A null flag and a val of 0 make getopt_long return 0 for a command's own options, so they are
  // told apart by the index it reports. help has the val 'h' instead, which lets -h and --help
  // share one branch. The zeroed last entry is how getopt_long finds the end of the table.
  std::vector<option> longopts;
  longopts.push_back({"help", no_argument, nullptr, 'h'});
  for (const OptionSpec& o : specs)
    longopts.push_back({o.name, o.value ? required_argument : no_argument, nullptr, 0});
  longopts.push_back({nullptr, 0, nullptr, 0});

  // getopt_long wants writable, reorderable char pointers, so the words are copied. The pointers
  // in argv aim into these strings, which is why storage must be complete before they are taken
  // and must not change afterwards. The first entry only fills the program-name place that the
  // scan skips.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(std::string("tamsel-emu ") + cmd);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : storage)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  Parsed parsed;
  // Silences getopt's own messages; the branches below report through UsageOf, in the tool's
  // wording and with the command's usage.
  opterr = 0;
  optind = 0;  // a fresh scan
  for (;;) {
    int index = -1;
    // The leading colon makes a missing value come back as ':' rather than '?', so the two errors
    // can be worded differently. Words that are not options are moved to the end by default, so
    // "add DIR --ioc 2" and "add --ioc 2 DIR" mean the same. A plain word that starts with a dash
    // has to follow "--" to be taken as a word. The count leaves out the terminating null.
    const int c =
        getopt_long(static_cast<int>(argv.size() - 1), argv.data(), ":h", longopts.data(), &index);
    if (c == -1) break;
    // The word getopt_long has just passed, kept for the error messages. The text after an equals
    // sign is cut there, so "--colour=red" is reported as "--colour".
    const std::string seen = argv[static_cast<size_t>(optind) - 1];
    if (c == 'h') {
      // The scan goes on after --help, so a later bad option still ends in a usage error. Handlers
      // look at help before they count words, which is why "add --help" works without a directory.
      parsed.help = true;
    } else if (c == ':') {
      UsageOf(cmd, std::string(cmd) + ": " + seen.substr(0, seen.find('=')) + " needs a value");
      return std::nullopt;
    } else if (c == '?') {
      // For an unknown short option optopt holds its letter, and the word itself may be a cluster
      // such as "-xh" that is not finished yet. For an unknown long option optopt is 0 and the
      // whole word is named.
      const std::string what = optopt != 0 ? std::string("-") + static_cast<char>(optopt) : seen;
      UsageOf(cmd, std::string(cmd) + ": unknown option " + what.substr(0, what.find('=')));
      return std::nullopt;
    } else if (index >= 0) {
      // The name comes from the table and not from the word typed, because getopt_long accepts
      // unambiguous abbreviations: "--dev 0x72" of add is stored as "device-id". An option without
      // a value is stored with empty text.
      parsed.options.emplace_back(longopts[static_cast<size_t>(index)].name,
                                  optarg != nullptr ? optarg : "");
    }
  }
  // After the scan the plain words stand from optind on, including what followed "--". The bound
  // stops before the null that ends argv.
  for (size_t i = static_cast<size_t>(optind); i + 1 < argv.size(); ++i)
    parsed.words.emplace_back(argv[i]);
  return parsed;
}

// Prints the usage of `cmd` on standard output for --help.
int Help(const char* cmd) {
  PrintUsage(stdout, cmd);
  return kExitOk;
}

// Accepts the text only when all of it is a number no greater than max. Base 0 means decimal
// unless the text starts with 0x, so "0x1F" is 31 and "010" is ten, not octal eight. With an
// explicit base no prefix is taken. Empty text, signs, spaces, trailing characters and values too
// large for 64 bits give nothing.
std::optional<uint64_t> Number(std::string_view text, uint64_t max, int base = 0) {
  if (base == 0) {
    base = 10;
    // A bare "0x" is too short for this test and is read as decimal, where the scan stops at the x
    // and the text is refused.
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

// digits is a minimum width, not a limit: 0x72 with 4 digits gives "0x0072", and a wider value is
// printed in full.
std::string HexText(uint64_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

// [SEG:]BUS:DEV.FN, hexadecimal fields as lspci prints them.
bool ParsePci(std::string_view text, emu::AdapterIdentity& id) {
  // Splits at the colons. The loop runs one step past the last character so that the final part is
  // closed as well: "84:00.0" becomes "84" and "00.0".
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
  // Without a segment part the segment is 0. The device is limited to 31 and the function to 7,
  // the five and three bits PCI gives them. A bus may exceed one byte here, and CpciText has a
  // separate answer for such a bus. "0001:03:1f.7" gives segment 1, bus 3, device 31, function 7.
  auto seg = parts.size() == 3 ? Number(parts[0], 0xFFFFFFFF, 16) : std::optional<uint64_t>(0);
  auto bus = Number(parts[parts.size() - 2], 0xFFFFFF, 16);
  auto dev = Number(devfn.substr(0, dot), 31, 16);
  auto fn = Number(devfn.substr(dot + 1), 7, 16);
  if (!seg || !bus || !dev || !fn) return false;
  // The identity is written only after the four fields have parsed, so refused text leaves id
  // unchanged.
  id.segment = static_cast<uint32_t>(*seg);
  id.bus = static_cast<uint32_t>(*bus);
  id.device = static_cast<uint8_t>(*dev);
  id.function = static_cast<uint8_t>(*fn);
  return true;
}

// The state of DIR, loaded under its lock.
struct Loaded {
  // The order of the members matters: they are destroyed in reverse, so the fleet goes first and
  // the lock is released last.
  emu::StateLock lock;
  std::unique_ptr<emu::Fleet> fleet;
};

// Null means failure, with the reason in error. The lock is taken before the load so that what is
// read cannot be changed by another run of the tool in between. The caller keeps the result until
// its save is done, and every early return here drops the lock together with the object.
std::unique_ptr<Loaded> LoadLocked(const std::string& dir, std::string& error) {
  auto l = std::make_unique<Loaded>();
  int timeoutMs = emu::LockTimeoutMs(error);
  if (timeoutMs < 0 || !l->lock.acquire(dir, timeoutMs, error)) return nullptr;
  l->fleet = emu::Fleet::load(dir, error);
  if (!l->fleet) return nullptr;
  return l;
}

// Must be called while the Loaded object that owns the fleet is alive, since that holds the lock.
// Nothing is written when the fleet counts as unchanged, so a change made behind its back has to
// be marked first, as CmdFault does.
int SaveOrFail(emu::Fleet& fleet) {
  std::string error;
  if (!fleet.save(error)) return Fail("cannot save the state: " + error);
  return kExitOk;
}

// Two steps: the fleet takes the adapter, unless its node and IOC number are in use, and the
// profile then fills its store. When the second step fails the adapter stays in the fleet in
// memory, so a caller must give up without saving, as both callers do.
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
  auto p = ParseOptions("init", args, {{"empty", false}});
  if (!p) return kExitUsage;
  if (p->help) return Help("init");
  const bool empty = p->has("empty");
  if (p->words.empty()) return Usage("init: no directory");
  if (p->words.size() > 1) return Usage("init: more than one directory");
  const std::string& dir = p->words[0];
  std::string error;
  auto fleet = emu::Fleet::create(dir, error);
  if (!fleet) return Fail(error);
  // Without --empty the new state gets two sample adapters behind the same node, told apart by IOC
  // numbers 0 and 1.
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
    // Starts as a copy, so node, subsystem vendor and driver version are shared. IOC number and
    // bus must differ: the first because the fleet refuses a pair of node and number already
    // taken, the second to give each adapter its own PCI location.
    emu::AdapterIdentity b = a;
    b.iocNumber = 1;
    b.deviceId = 0x0081;
    b.revision = 3;
    b.subDeviceId = 0x3050;
    b.bus = 0x84;
    if (!AddAdapter(*fleet, a, "it", error) || !AddAdapter(*fleet, b, "ir", error))
      return Fail(error);
  }
  // Forced, so that the files of the new state are written whatever the fleet counts as changed.
  if (!fleet->save(error, true)) return Fail("cannot write the state: " + error);
  return kExitOk;
}

// The four fields together form a location; adapters that share a bus but differ in device or
// function do not collide.
bool SameLocation(const emu::AdapterIdentity& a, const emu::AdapterIdentity& b) {
  return a.segment == b.segment && a.bus == b.bus && a.device == b.device &&
         a.function == b.function;
}

// Gives the form ParsePci reads back, with the segment written out: bus 0x84, device 0, function 0
// in segment 0 is "0000:84:00.0".
std::string LocationText(const emu::AdapterIdentity& id) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04x:%02x:%02x.%x", id.segment, id.bus, unsigned(id.device),
                unsigned(id.function));
  return buf;
}

// Why tamsel's adapter discovery will not report an adapter, or nothing when it will. The
// utility asks for the second-generation family with the family filter on: it opens only
// /dev/vorn2ctl_fd and /dev/vorn2ctl, and there admits every chip except the OEM, the PCIe
// flash-card and the third-generation ones.
std::string DiscoverySkips(const emu::AdapterIdentity& id) {
  // The node is judged before the chip, so an adapter that fails on both counts is reported for
  // its node. The answer feeds the note printed by add and does not stop the adapter from being
  // added.
  if (id.node != "/dev/vorn2ctl_fd" && id.node != "/dev/vorn2ctl")
    return "tamsel's discovery does not open " + id.node;
  const uint16_t d = id.deviceId;
  const char* family = nullptr;
  if (d == 0x0045 || d == 0x0047)
    family = "an OEM RAID-mode chip";
  else if (d == 0x007E)
    family = "a PCIe flash-card chip";
  else if (d >= 0x0090 && d <= 0x0097)
    family = "a third-generation chip";
  if (family == nullptr) return "";
  return "tamsel's discovery skips device ID " + HexText(d, 4) + " (" + family + ")";
}

// What the options of add gather.
struct AddOptions {
  // The have flags are needed because a value cannot show whether it was given: IOC number 0 is a
  // valid choice as well as a possible default.
  emu::AdapterIdentity id;
  std::string profile = "it";
  bool haveNode = false, haveIoc = false, haveDevice = false, havePci = false;
};

// One option of add into a; false with the usage error when its value is wrong.
bool AddOption(const std::string& opt, const std::string& v, AddOptions& a, std::string& usage) {
  // The verdict is whether usage is still empty at the end, so it must be empty on entry. The
  // number helper fills it when a value is refused, and the field concerned then keeps its earlier
  // value.
  emu::AdapterIdentity& id = a.id;
  auto number = [&](uint64_t max, const std::string& bad) {
    auto n = Number(v, max);
    if (!n) usage = bad;
    return n;
  };
  if (opt == "node") {
    if (!emu::IsControlNode(v)) usage = "add: unknown control node " + v;
    id.node = v;
    a.haveNode = true;
  } else if (opt == "ioc") {
    if (auto n = number(254, "add: IOC number must be 0 to 254"))
      id.iocNumber = static_cast<uint32_t>(*n);
    a.haveIoc = true;
  } else if (opt == "device-id") {
    if (auto n = number(0xFFFF, "add: bad device ID " + v)) id.deviceId = static_cast<uint16_t>(*n);
    a.haveDevice = true;
  } else if (opt == "vendor") {
    if (auto n = number(0xFFFF, "add: bad vendor ID " + v)) id.vendorId = static_cast<uint16_t>(*n);
  } else if (opt == "revision") {
    if (auto n = number(0xFF, "add: bad revision " + v)) id.revision = static_cast<uint8_t>(*n);
  } else if (opt == "subsystem") {
    // Both halves go through Number without a fixed base, so hexadecimal needs its prefix:
    // "0x1000:0x3020" is the hexadecimal pair, while "1000:3020" is decimal and means 0x03E8 and
    // 0x0BCC. This differs from --pci, whose fields are hexadecimal without a prefix. A second
    // colon lands in the right half and is refused there.
    size_t colon = v.find(':');
    auto sv = colon == std::string::npos ? std::nullopt : Number(v.substr(0, colon), 0xFFFF);
    auto sd = colon == std::string::npos ? std::nullopt : Number(v.substr(colon + 1), 0xFFFF);
    if (!sv || !sd) {
      usage = "add: subsystem must be VENDOR:DEVICE";
    } else {
      id.subVendorId = static_cast<uint16_t>(*sv);
      id.subDeviceId = static_cast<uint16_t>(*sd);
    }
  } else if (opt == "pci") {
    if (!ParsePci(v, id)) usage = "add: PCI location must be [SEG:]BUS:DEV.FN (hexadecimal)";
    a.havePci = true;
  } else if (opt == "driver-version") {
    if (v.size() > 31)
      usage = "add: driver version longer than 31 characters";
    else
      id.driverVersion = v;
  } else if (opt == "profile") {
    // Not checked here. AddAdapter hands the name to ControllerPopulate once the state is loaded,
    // and a refusal there still comes before the save.
    a.profile = v;
  }
  return usage.empty();
}

// The adapter's PCI location: the one given, which must be free, or without --pci the first
// free one on bus 0; false with the reason when there is none.
bool PlaceAdapter(const emu::Fleet& fleet, AddOptions& a, std::string& error) {
  // Needs the loaded fleet and has to run before AddAdapter, because it compares the wanted place
  // with the adapters already present and without --pci also fills in the place.
  emu::AdapterIdentity& id = a.id;
  const auto& adapters = fleet.adapters();
  auto taken = [&adapters](const emu::AdapterIdentity& want) {
    for (const auto& adapter : adapters)
      if (SameLocation(adapter->identity(), want)) return true;
    return false;
  };
  if (a.havePci) {
    if (!taken(id)) return true;
    error = "add: an adapter is already at PCI location " + LocationText(id);
    return false;
  }
  id.bus = 0;
  // The identity's own device field is the loop counter, so the result is in place when the loop
  // stops. With devices 0 and 1 taken it stops at 2; with 0 to 31 taken it ends at 32, which is no
  // valid device and means the bus is full.
  for (id.device = 0; id.device < 32 && taken(id); ++id.device) {
  }
  if (id.device < 32) return true;
  error = "add: bus 0 is full; give the location with --pci";
  return false;
}

int CmdAdd(const std::vector<std::string>& args) {
  auto p = ParseOptions("add", args,
                        {{"node", true},
                         {"ioc", true},
                         {"device-id", true},
                         {"vendor", true},
                         {"revision", true},
                         {"subsystem", true},
                         {"pci", true},
                         {"driver-version", true},
                         {"profile", true}});
  if (!p) return kExitUsage;
  if (p->help) return Help("add");
  if (p->words.empty()) return Usage("add: no directory");
  if (p->words.size() > 1) return Usage("add: more than one directory");
  const std::string& dir = p->words[0];
  AddOptions a;
  // Set before the options are applied, so that --driver-version replaces it.
  a.id.driverVersion = emu::kDefaultDriverVersion;
  std::string usage;
  // Options are applied in the order given and the first bad one ends the command. This happens
  // before the state is locked, so a mistyped command does not wait for another run.
  for (const auto& [opt, v] : p->options)
    if (!AddOption(opt, v, a, usage)) return Usage(usage);
  if (!a.haveNode || !a.haveIoc || !a.haveDevice)
    return Usage("add: --node, --ioc and --device-id are required");
  std::string error;
  auto l = LoadLocked(dir, error);
  if (!l) return Fail(error);
  if (!PlaceAdapter(*l->fleet, a, error)) return Fail(error);
  if (!AddAdapter(*l->fleet, a.id, a.profile, error)) return Fail(error);
  if (const int rc = SaveOrFail(*l->fleet); rc != kExitOk) return rc;
  // The note comes after a successful save and does not change the exit status: the adapter exists
  // in the state even if tamsel will not list it.
  const std::string skipped = DiscoverySkips(a.id);
  if (!skipped.empty())
    std::fprintf(stderr, "tamsel-emu: add: note: tamsel will not see this adapter: %s\n",
                 skipped.c_str());
  return kExitOk;
}

// Used for paths handed on through the environment, where a relative one would stop pointing at
// the same file once the command changes its directory. In /tmp, "state" becomes "/tmp/state".
// When the working directory cannot be read the path is returned as given.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// The preload object, looked for relative to this program: where the install puts it, then
// ../lib as in the build tree. Empty when neither holds it; `tried` names the places.
std::string PreloadPath(std::string& tried) {
  char self[PATH_MAX];
  // One byte is kept back because readlink does not terminate what it writes.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    tried = "(the program's own path is unknown)";
    return "";
  }
  self[n] = '\0';
  std::string exe(self);
  const std::string dir = exe.substr(0, exe.rfind('/'));
  // The first readable candidate wins. Each place is noted in tried before it is tested, so the
  // error message of Exec can list them.
  for (const char* rel : {TAMSEL_EMU_PRELOAD_RELDIR, "../lib"}) {
    std::string candidate = dir + "/" + rel + "/" + TAMSEL_EMU_PRELOAD_NAME;
    tried += (tried.empty() ? "" : ", ") + candidate;
    if (::access(candidate.c_str(), R_OK) == 0) {
      char real[PATH_MAX];
      // Resolving the path removes ".." and symbolic links, so Exec looks for the same spelling in
      // LD_PRELOAD each time. If that fails, the unresolved candidate is used.
      if (::realpath(candidate.c_str(), real)) return real;
      return candidate;
    }
  }
  return "";
}

// An unset or empty list yields the item alone, without a stray separator; otherwise the item goes
// last, as in "a.so" and "b.so" giving "a.so:b.so".
std::string AppendList(const char* existing, const std::string& item, char sep) {
  if (!existing || !*existing) return item;
  return std::string(existing) + sep + item;
}

// Replaces this process with `command`, the preload object attached.
int Exec(std::vector<std::string> command) {
  // The command must hold at least one word, which both callers check. Existing LD_PRELOAD and
  // ASAN_OPTIONS entries are kept and added to. The ASan option is there because its runtime
  // otherwise refuses to start when another library is loaded ahead of it, as a preloaded object
  // is.
  std::string tried;
  std::string preload = PreloadPath(tried);
  if (preload.empty()) return Fail("preload object not found (looked for " + tried + ")");
  // When the object is already listed, as when one tamsel-emu command starts another, the list is
  // left alone so that it does not grow with each level.
  const char* ld = std::getenv("LD_PRELOAD");
  if (!ld || std::string_view(ld).find(preload) == std::string_view::npos)
    ::setenv("LD_PRELOAD", AppendList(ld, preload, ':').c_str(), 1);
  ::setenv("ASAN_OPTIONS",
           AppendList(std::getenv("ASAN_OPTIONS"), "verify_asan_link_order=0", ':').c_str(), 1);

  // The pointers refer to the strings in command, which stay alive until execvp has replaced the
  // process.
  std::vector<char*> argv;
  for (auto& c : command)
    argv.push_back(c.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  // Reached only when execvp failed, since on success it does not return. The status is the one
  // shells use for a command that was not found.
  std::fprintf(stderr, "tamsel-emu: cannot run %s: %s\n", command[0].c_str(), std::strerror(errno));
  return 127;
}

int CmdRun(const std::vector<std::string>& args) {
  // The command starts after the first "--"; only the words before it are tamsel-emu's.
  const auto dashes = std::find(args.begin(), args.end(), std::string("--"));
  // Splitting before the parse keeps the command's own options away from getopt_long: in "run DIR
  // -- ls --help" the --help belongs to ls. Without "--" this range covers all the words, and the
  // checks below refuse the command.
  const std::vector<std::string> own(args.begin(), dashes);
  auto p = ParseOptions("run", own, {{"transcript", true}, {"record", true}});
  if (!p) return kExitUsage;
  if (p->help) return Help("run");
  std::string transcript, record;
  for (const auto& [opt, v] : p->options) {
    if (opt == "transcript") transcript = v;
    if (opt == "record") record = v;
  }
  // The directory may be left out only when --record is given.
  if (record.empty() && p->words.empty()) return Usage("run: no directory");
  if (p->words.size() > 1) return Usage("run: put the command after --");
  if (p->words.empty() && !transcript.empty())
    return Usage("run: --transcript needs a state directory");
  if (dashes == args.end() || dashes + 1 == args.end()) return Usage("run: no command after --");
  // The check above ensures there is at least one word after "--", so the range is valid and the
  // command is not empty.
  std::vector<std::string> command(dashes + 1, args.end());

  ::unsetenv(emu::rec::kReplayEnv);
  if (p->words.empty()) {
    // No state: the program talks to the real driver, and the recording is made of that.
    ::unsetenv(emu::kStateEnv);
  } else {
    const std::string& dir = p->words[0];
    // Check the state now, so a bad one is reported here and not as a missing node later.
    std::string error;
    // The lock lives only to the end of this block. It has to be free again before Exec, because
    // the command's own process takes the state over from here and would otherwise wait for it.
    emu::StateLock lock;
    const int timeoutMs = emu::LockTimeoutMs(error);
    if (timeoutMs < 0 || !lock.acquire(dir, timeoutMs, error) || !emu::Fleet::check(dir, error))
      return Fail(error);
    ::setenv(emu::kStateEnv, Absolute(dir).c_str(), 1);
  }
  if (!transcript.empty()) ::setenv(emu::kTranscriptEnv, Absolute(transcript).c_str(), 1);
  if (record.empty()) {
    ::unsetenv(emu::rec::kRecordEnv);
  } else {
    // The recording is written whole by the project's output-file routine (a regular file
    // replaced through a temporary beside it, a device or FIFO written in place); refuse a
    // place it cannot be written (a folder, a missing or read-only folder) before the command
    // starts.
    if (const int err = tamsel::CheckOutputPath(record.c_str()); err != 0)
      return Fail("run: cannot write the recording " + record + ": " + std::strerror(err));
    ::setenv(emu::rec::kRecordEnv, Absolute(record).c_str(), 1);
  }
  // Returns only when the command could not be started; on success the exit status seen by the
  // caller is that of the command itself.
  return Exec(std::move(command));
}

// replay FILE -- COMMAND: the command's requests on the control nodes are answered from the
// recording, with no state behind them.
int CmdReplay(const std::vector<std::string>& args) {
  // The same split as in run: words up to the first "--" belong to replay, the rest is passed on
  // untouched.
  const auto dashes = std::find(args.begin(), args.end(), std::string("--"));
  const std::vector<std::string> own(args.begin(), dashes);
  auto p = ParseOptions("replay", own, {});
  if (!p) return kExitUsage;
  if (p->help) return Help("replay");
  if (p->words.empty()) return Usage("replay: no recording");
  if (p->words.size() > 1) return Usage("replay: put the command after --");
  if (dashes == args.end() || dashes + 1 == args.end()) return Usage("replay: no command after --");
  const std::string& file = p->words[0];
  // The recording is checked whole before the command starts, so a bad one never half-runs it.
  emu::rec::Recording recording;
  std::string error;
  // What was read is dropped again, as the read serves as the check; the command receives just the
  // file's path. The state and recording variables are cleared afterwards, so settings inherited
  // from an enclosing run do not mix with the replay.
  if (!emu::rec::ReadRecording(file, recording, error)) return Fail("replay: " + error);
  ::unsetenv(emu::kStateEnv);
  ::unsetenv(emu::rec::kRecordEnv);
  ::setenv(emu::rec::kReplayEnv, Absolute(file).c_str(), 1);
  return Exec(std::vector<std::string>(dashes + 1, args.end()));
}

// The lines of a text, without their line feeds.
std::vector<std::string> Lines(const std::string& text) {
  // Empty text gives no lines, and a final line feed does not add an empty one: "a\nb\n" and
  // "a\nb" both give "a" and "b". Empty lines in the middle are kept.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// "-cpci"'s form of an adapter's location, or nothing for a bus tamsel cannot name.
std::optional<std::string> CpciText(const emu::AdapterIdentity& id) {
  // Each field is two hexadecimal digits, so a bus above 0xFF has no such form. Unlike
  // LocationText it leaves out the segment and puts a colon before the function: "84:00:00".
  if (id.bus > 0xFF) return std::nullopt;
  char cpci[32];
  std::snprintf(cpci, sizeof cpci, "%02x:%02x:%02x", id.bus, unsigned(id.device),
                unsigned(id.function));
  return std::string(cpci);
}

// show --json: the state as one JSON document (docs/emulator.md lists its fields).
constexpr unsigned kShowJsonVersion = 1;

std::string ShowJson(const std::string& dir, emu::Fleet& fleet) {
  // The writer is driven strictly in document order: each Begin needs its End, and inside an
  // object each value its key. A new member has to be placed between the right pair, or the
  // document loses its shape.
  JsonWriter w;
  w.BeginDocument("tamsel-emu-state", kShowJsonVersion, "tamsel-emu", TAMSEL_VERSION);
  w.Member("state", dir);
  w.Key("adapters");
  w.BeginArray();
  const auto& adapters = fleet.adapters();
  for (size_t k = 0; k < adapters.size(); ++k) {
    const emu::AdapterState& a = *adapters[k];
    const emu::AdapterIdentity& id = a.identity();
    w.BeginObject();
    // The position in the fleet, which is the number the --adapter option of the other commands
    // expects; it is not the IOC number.
    w.MemberUnsigned("number", k);
    w.Member("node", id.node);
    w.MemberUnsigned("ioc", id.iocNumber);
    w.MemberUnsigned("vendorId", id.vendorId);
    w.MemberUnsigned("deviceId", id.deviceId);
    w.MemberUnsigned("revision", id.revision);
    w.MemberUnsigned("subsystemVendorId", id.subVendorId);
    w.MemberUnsigned("subsystemDeviceId", id.subDeviceId);
    w.Member("location", LocationText(id));
    // The key is written in both cases, with null for a bus that has no such form, so a reader can
    // rely on its being there.
    w.Key("cpci");
    if (auto cpci = CpciText(id))
      w.String(*cpci);
    else
      w.Null();
    w.Member("driverVersion", id.driverVersion);
    w.MemberUnsigned("firmwareVersion", emu::ControllerFirmwareVersion(a));
    w.Key("values");
    w.BeginObject();
    for (const auto& key : a.valueKeys("")) {
      w.Key(key);
      // Looking up a value gives an optional, so the empty text stands in should a listed key
      // yield none.
      w.String(a.value(key).value_or(""));
    }
    w.EndObject();
    w.Key("blobs");
    w.BeginObject();
    for (const auto& name : a.blobNames(""))
      w.MemberUnsigned(name, a.blob(name)->size());
    w.EndObject();
    w.Key("controller");
    w.BeginArray();
    for (const std::string& line : Lines(emu::ControllerDescribe(a)))
      w.String(line);
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  const emu::FaultSet& faults = fleet.faults();
  w.Key("faults");
  w.BeginObject();
  w.Key("open");
  w.BeginArray();
  for (const emu::OpenFault& f : faults.opens) {
    w.BeginObject();
    w.Member("node", f.node);
    w.Member("errno", emu::ErrnoName(f.err));
    w.EndObject();
  }
  w.EndArray();
  w.Key("ioctl");
  w.BeginArray();
  for (const emu::IoctlFault& f : faults.ioctls) {
    w.BeginObject();
    w.MemberUnsigned("adapter", static_cast<uint64_t>(f.adapter));
    w.Member("request", emu::RequestKindName(f.kind));
    w.Member("errno", emu::ErrnoName(f.err));
    w.Member("when", emu::FaultWhenName(f.when));
    w.MemberUnsigned("n", f.n);
    w.MemberUnsigned("seen", f.seen);
    w.EndObject();
  }
  w.EndArray();
  w.Key("dead");
  w.BeginArray();
  for (int d : faults.dead)
    w.Unsigned(static_cast<uint64_t>(d));
  w.EndArray();
  w.EndObject();
  w.EndObject();
  // The document is built whole in memory and returned, which lets CmdShow write it in one call
  // and check the result.
  return w.Text() + "\n";
}

int CmdShow(const std::vector<std::string>& args) {
  auto p = ParseOptions("show", args, {{"json", false}});
  if (!p) return kExitUsage;
  if (p->help) return Help("show");
  if (p->words.size() != 1) return Usage("show: give one directory");
  const std::string& dir = p->words[0];
  std::string error;
  auto l = LoadLocked(dir, error);
  if (!l) return Fail(error);
  if (p->has("json")) {
    const std::string doc = ShowJson(dir, *l->fleet);
    // Output is buffered, so a full disk or a closed pipe may show up only at the flush. Checking
    // both calls keeps a cut-off document from ending with a success status.
    if (std::fwrite(doc.data(), 1, doc.size(), stdout) != doc.size() || std::fflush(stdout) != 0)
      return Fail("show: the document could not be written");
    return kExitOk;
  }
  const auto& adapters = l->fleet->adapters();
  std::printf("state %s: %zu adapter%s\n", dir.c_str(), adapters.size(),
              adapters.size() == 1 ? "" : "s");
  for (size_t k = 0; k < adapters.size(); ++k) {
    const emu::AdapterState& a = *adapters[k];
    const emu::AdapterIdentity& id = a.identity();
    std::printf("adapter %zu: %s IOC %u\n", k, id.node.c_str(), id.iocNumber);
    std::printf("  PCI vendor %s device %s revision %s subsystem %s:%s\n",
                HexText(id.vendorId, 4).c_str(), HexText(id.deviceId, 4).c_str(),
                HexText(id.revision, 2).c_str(), HexText(id.subVendorId, 4).c_str(),
                HexText(id.subDeviceId, 4).c_str());
    // tamsel's "-cpci" takes BUS:DEV:FUNC, one byte each (it sees every adapter in segment 0).
    std::printf("  location %s (-cpci %s)\n", LocationText(id).c_str(),
                CpciText(id).value_or("none (bus above ff)").c_str());
    // Free text is escaped before printing, here and for keys, values and blob names below, so a
    // line feed inside it cannot break the one-line-per-item layout.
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
      // Splits like Lines does, but prints as it goes so that each line gets its indent.
      while (start < described.size()) {
        size_t nl = described.find('\n', start);
        if (nl == std::string::npos) nl = described.size();
        std::printf("    %s\n", described.substr(start, nl - start).c_str());
        start = nl + 1;
      }
    }
  }
  const std::string faults = l->fleet->faults().describe();
  // With no faults this prints "faults: none" and an empty rest; otherwise the heading stands
  // alone on its line and the description follows.
  std::printf("faults:%s\n%s", faults.empty() ? " none" : "", faults.c_str());
  return kExitOk;
}

// Turns the text of --adapter into a position in the fleet, so it can be used only after the load.
// With two adapters "0" and "1" are accepted, while "2" gives nothing, just like text that is no
// number.
std::optional<int> AdapterIndex(const std::string& text, const emu::Fleet& fleet) {
  auto n = Number(text, 0xFFFF);
  if (!n || *n >= fleet.adapters().size()) return std::nullopt;
  return static_cast<int>(*n);
}

// What the options of fault gather.
struct FaultOptions {
  // Texts are kept as typed, with empty meaning not given, and are interpreted later: the
  // conflicts between options come first, and the adapter number needs the loaded fleet.
  bool clear = false, dead = false;
  std::string node, adapterText, kindText, errnoText, openErrnoText, signalText;
  emu::FaultWhen when = emu::FaultWhen::Always;
  uint32_t nth = 0;
  // A count rather than a flag, because each timing option overwrites when and nth; without it
  // "--once --nth 3" would quietly become the last one given.
  int timings = 0;  // how many of --once, --nth and --from were given
};

// The options of fault into f; false with the usage error when a count is wrong.
bool ReadFaultOptions(const Parsed& p, FaultOptions& f, std::string& usage) {
  for (const auto& [opt, v] : p.options) {
    if (opt == "clear") {
      f.clear = true;
    } else if (opt == "dead") {
      f.dead = true;
    } else if (opt == "once") {
      f.when = emu::FaultWhen::Once;
      ++f.timings;
    } else if (opt == "nth" || opt == "from") {
      // --nth and --from share the field nth and differ only in when. Zero is refused because
      // requests are counted from 1: "--nth 1" is the first one.
      auto n = Number(v, 0xFFFFFFFF);
      if (!n || *n == 0) {
        usage = "fault: --" + opt + " counts from 1";
        return false;
      }
      f.nth = static_cast<uint32_t>(*n);
      f.when = opt == "nth" ? emu::FaultWhen::Nth : emu::FaultWhen::From;
      ++f.timings;
    } else if (opt == "node") {
      f.node = v;
    } else if (opt == "open-errno") {
      f.openErrnoText = v;
    } else if (opt == "adapter") {
      f.adapterText = v;
    } else if (opt == "ioctl") {
      f.kindText = v;
    } else if (opt == "errno") {
      f.errnoText = v;
    } else if (opt == "signal") {
      f.signalText = v;
    }
  }
  return true;
}

// The usage error of options that do not go together, or "".
std::string FaultOptionsConflict(const FaultOptions& f) {
  // These options describe how a request fails, so they make sense only for an adapter that still
  // answers. That is why both --dead and --node are refused beside them.
  const bool requestFault =
      !f.kindText.empty() || !f.errnoText.empty() || !f.signalText.empty() || f.timings > 0;
  if (!f.errnoText.empty() && !f.signalText.empty())
    return "fault: give either --errno or --signal";
  if (f.timings > 1) return "fault: give at most one of --once, --nth, --from";
  if (!f.node.empty() && !f.adapterText.empty()) return "fault: give either --node or --adapter";
  if (f.dead && requestFault) return "fault: --dead takes no request kind, errno or timing";
  if (!f.node.empty() && requestFault) return "fault: a node fault takes only --open-errno";
  return "";
}

// An adapter's fault: the controller stops answering, or its requests of a kind fail with an
// errno at the chosen times. The tool's exit status.
int AddAdapterFault(emu::Fleet& fleet, const FaultOptions& f) {
  emu::FaultSet& faults = fleet.faults();
  auto adapter = AdapterIndex(f.adapterText, fleet);
  if (!adapter) return Fail("fault: no adapter " + f.adapterText + " in this state");
  // Handled before the request kind is parsed, since a dead controller needs none. An adapter
  // already listed is not added twice, so repeating the command succeeds and changes nothing in
  // the list.
  if (f.dead) {
    if (!faults.isDead(*adapter)) faults.dead.push_back(*adapter);
    return kExitOk;
  }
  auto kind = emu::ParseRequestKind(f.kindText);
  if (!kind) return Usage("fault: --ioctl takes info, command, reset, map or any");
  // Filled completely before it is appended at the end, so a refused option leaves the fault list
  // as it was. A new fault is added beside earlier ones for the same adapter and does not replace
  // them.
  emu::IoctlFault fault;
  if (!f.signalText.empty()) {
    auto signal = emu::ParseSignal(f.signalText);
    if (!signal) return Usage("fault: --signal takes SIGINT, SIGTERM or SIGHUP");
    fault.signal = *signal;
  } else {
    auto err = emu::ParseErrno(f.errnoText);
    if (!err) return Usage("fault: --errno needs an errno name or number");
    fault.err = *err;
  }
  fault.adapter = *adapter;
  fault.kind = *kind;
  fault.when = f.when;
  fault.n = f.nth;
  faults.ioctls.push_back(fault);
  return kExitOk;
}

int CmdFault(const std::vector<std::string>& args) {
  auto p = ParseOptions("fault", args,
                        {{"clear", false},
                         {"dead", false},
                         {"once", false},
                         {"nth", true},
                         {"from", true},
                         {"node", true},
                         {"open-errno", true},
                         {"adapter", true},
                         {"ioctl", true},
                         {"errno", true},
                         {"signal", true}});
  if (!p) return kExitUsage;
  if (p->help) return Help("fault");
  if (p->words.empty()) return Usage("fault: no directory");
  if (p->words.size() > 1) return Usage("fault: more than one directory");
  const std::string& dir = p->words[0];
  FaultOptions f;
  std::string usage;
  if (!ReadFaultOptions(*p, f, usage)) return Usage(usage);
  // The options are compared with each other before the state is locked; checks that need the
  // state follow the load.
  if (const std::string conflict = FaultOptionsConflict(f); !conflict.empty())
    return Usage(conflict);
  std::string error;
  auto l = LoadLocked(dir, error);
  if (!l) return Fail(error);
  // A reference into the fleet, so the branches below change the fleet's own set directly.
  emu::FaultSet& faults = l->fleet->faults();
  if (f.clear) {
    if (f.dead || !f.node.empty() || !f.adapterText.empty())
      return Usage("fault: --clear stands alone");
    faults.clear();
  } else if (!f.node.empty()) {
    if (!emu::IsControlNode(f.node)) return Usage("fault: unknown control node " + f.node);
    auto err = emu::ParseErrno(f.openErrnoText);
    if (!err) return Usage("fault: --node needs --open-errno with an errno name or number");
    faults.opens.push_back({f.node, *err});
  } else if (!f.adapterText.empty()) {
    // A failure returns before the faults are marked and saved, so the files stay unchanged.
    if (const int rc = AddAdapterFault(*l->fleet, f); rc != kExitOk) return rc;
  } else {
    return Usage("fault: say which fault (--clear, --node, --adapter)");
  }
  // faults() hands out a plain reference, so the fleet cannot notice the change by itself. Without
  // this mark the save could find nothing to write and the new fault would be lost.
  l->fleet->markFaultsDirty();
  return SaveOrFail(*l->fleet);
}

int CmdSetUnset(const std::vector<std::string>& args, bool set) {
  const char* name = set ? "set" : "unset";
  auto p = ParseOptions(name, args, {{"adapter", true}});
  if (!p) return kExitUsage;
  if (p->help) return Help(name);
  // The words besides the option: DIR KEY VALUE for set, DIR KEY for unset.
  const size_t want = set ? 3 : 2;
  std::string adapterText;
  for (const auto& [opt, v] : p->options)
    if (opt == "adapter") adapterText = v;
  if (p->words.size() != want || adapterText.empty())
    return Usage(std::string(name) + ": expected DIR --adapter N KEY" + (set ? " VALUE" : ""));
  const std::string& dir = p->words[0];
  const std::string& key = p->words[1];
  if (key.empty()) return Usage(std::string(name) + ": empty key");
  // The key and value are checked for set alone and before the state is locked. unset skips these
  // checks, so a stored key the controller does not know can still be removed.
  if (set) {
    if (std::string why = emu::CheckControllerFault(key, p->words[2]); !why.empty())
      return Fail("set: " + why);
  }
  // The error lists the accepted key forms, one per line, because a misspelt key would otherwise
  // be stored.
  if (set && !emu::ControllerKnowsValue(key)) {
    std::string known;
    for (const std::string& form : emu::ControllerValueForms())
      known += "\n  " + form;
    return Usage("set: unknown key " + key + "; the known keys are:" + known);
  }
  std::string error;
  auto l = LoadLocked(dir, error);
  if (!l) return Fail(error);
  auto adapter = AdapterIndex(adapterText, *l->fleet);
  if (!adapter) return Fail(std::string(name) + ": no adapter " + adapterText + " in this state");
  emu::AdapterState& a = *l->fleet->adapters()[static_cast<size_t>(*adapter)];
  if (set) {
    a.setValue(key, p->words[2]);
  } else {
    // Asked first so that a mistyped key is reported as a failure and does not pass as a
    // successful removal. The adapter records its own changes, so no separate mark is needed
    // before the save.
    if (!a.value(key)) return Fail("unset: adapter " + adapterText + " has no value " + key);
    a.eraseValue(key);
  }
  return SaveOrFail(*l->fleet);
}

// Bytes of a hexadecimal text (two digits a byte; spaces, colons and dots are skipped).
std::optional<std::vector<uint8_t>> HexBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  // Holds the first digit of a byte until the second arrives, with -1 for none. "0a:1B" gives the
  // bytes 10 and 27. Separators are skipped wherever they stand, so "0:a" is the single byte 10.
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
  // A digit left over means an odd number of digits and refuses the text. Empty text passes and
  // gives no bytes, which is not the same as returning nothing.
  if (pending >= 0) return std::nullopt;
  return bytes;
}

// 16 MiB is 16777216 bytes. It bounds the content of --file, the offset of --at, and the end of
// the two together.
constexpr uint64_t kMaxBlobBytes = 16u << 20;

// blob DIR --adapter N NAME (--file FILE | --hex HEX | --erase) [--at OFFSET]: replaces a named
// blob of the adapter's store (a flash region, a page copy...), overlays bytes on it from OFFSET
// on (growing it with zero bytes when needed), or erases it.
int CmdBlob(const std::vector<std::string>& args) {
  auto p = ParseOptions(
      "blob", args,
      {{"adapter", true}, {"file", true}, {"hex", true}, {"erase", false}, {"at", true}});
  if (!p) return kExitUsage;
  if (p->help) return Help("blob");
  const char* expected =
      "blob: expected DIR --adapter N NAME (--file FILE | --hex HEX | --erase) [--at OFFSET]";
  std::string adapterText;
  for (const auto& [opt, v] : p->options)
    if (opt == "adapter") adapterText = v;
  if (p->words.size() != 2 || adapterText.empty() || p->words[1].empty()) return Usage(expected);
  const std::string& dir = p->words[0];
  const std::string& name = p->words[1];
  // Being optional, it can tell an empty content, which is valid and makes an empty blob, from no
  // content given.
  std::optional<std::vector<uint8_t>> bytes;
  bool erase = false;
  std::optional<uint64_t> at;
  // Counts occurrences, so the same source given twice is refused like two different ones.
  int sources = 0;
  for (const auto& [opt, val] : p->options) {
    if (opt == "erase") {
      erase = true;
      ++sources;
    } else if (opt == "hex") {
      bytes = HexBytes(val);
      if (!bytes) return Usage("blob: --hex takes pairs of hexadecimal digits");
      ++sources;
    } else if (opt == "file") {
      // The file is read before the state is locked, so a slow source does not keep other runs
      // waiting.
      FILE* f = std::fopen(val.c_str(), "rb");
      if (!f) return Fail("blob: " + val + ": " + std::strerror(errno));
      std::vector<uint8_t> content;
      uint8_t buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        content.insert(content.end(), buf, buf + n);
        // Stops at the first chunk that passes the limit, so an endless file costs at most one 64
        // KiB buffer beyond 16 MiB. The size is tested again below to report it.
        if (content.size() > kMaxBlobBytes) break;
      }
      // Taken before fclose, after which the stream may no longer be asked.
      bool bad = std::ferror(f) != 0;
      std::fclose(f);
      if (bad) return Fail("blob: " + val + ": read error");
      if (content.size() > kMaxBlobBytes) return Fail("blob: " + val + ": larger than 16 MiB");
      bytes = std::move(content);
      ++sources;
    } else if (opt == "at") {
      at = Number(val, kMaxBlobBytes);
      if (!at) return Usage("blob: --at takes an offset up to 16 MiB");
    }
  }
  if (sources != 1) return Usage("blob: give exactly one of --file, --hex, --erase");
  if (erase && at) return Usage("blob: --at goes with --file or --hex");
  // The end of the overlay counts, not its length: one byte at offset 16777215 just fits, two
  // bytes there are refused.
  if (bytes && at && *at + bytes->size() > kMaxBlobBytes)
    return Fail("blob: the blob would exceed 16 MiB");
  std::string error;
  auto l = LoadLocked(dir, error);
  if (!l) return Fail(error);
  auto adapter = AdapterIndex(adapterText, *l->fleet);
  if (!adapter) return Fail("blob: no adapter " + adapterText + " in this state");
  emu::AdapterState& a = *l->fleet->adapters()[static_cast<size_t>(*adapter)];
  if (erase) {
    if (!a.blob(name)) return Fail("blob: adapter " + adapterText + " has no blob " + name);
    a.eraseBlob(name);
  } else if (at) {
    std::vector<uint8_t>& blob = a.putBlob(name);
    const size_t end = static_cast<size_t>(*at) + bytes->size();
    // Grows and does not shrink, so bytes beyond the overlay survive. Two bytes at offset 6 on a
    // blob of 4 bytes make it 8 long, with zeros at 4 and 5. The resize has to come before the
    // copy, which writes into existing elements.
    if (blob.size() < end) blob.resize(end, 0);
    std::copy(bytes->begin(), bytes->end(), blob.begin() + static_cast<std::ptrdiff_t>(*at));
  } else {
    // Without --at the new bytes replace the whole blob, so a longer old content leaves no tail
    // behind.
    a.putBlob(name) = std::move(*bytes);
  }
  return SaveOrFail(*l->fleet);
}

// capture DIR [--node PATH] [--ioc N]: a new state DIR holding the adapters behind the control
// nodes as the controller access library reads them (only read requests are sent).
int CmdCapture(const std::vector<std::string>& args) {
  auto p = ParseOptions("capture", args, {{"node", true}, {"ioc", true}});
  if (!p) return kExitUsage;
  if (p->help) return Help("capture");
  if (p->words.empty()) return Usage("capture: no directory");
  if (p->words.size() > 1) return Usage("capture: more than one directory");
  // Fields without an option keep the defaults of this type; the options are checked here, before
  // the capture starts.
  emu::cap::Options options;
  for (const auto& [opt, v] : p->options) {
    if (opt == "node") {
      if (!emu::IsControlNode(v)) return Usage("capture: unknown control node " + v);
      options.node = v;
    } else if (opt == "ioc") {
      auto n = Number(v, 254);
      if (!n) return Usage("capture: IOC number must be 0 to 254");
      options.ioc = static_cast<uint32_t>(*n);
    }
  }
  // The streams are passed in for its output and messages, and its result becomes the exit status
  // of the tool.
  return emu::cap::Capture(p->words[0], options, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // Options before the command: --help and --version only.
  if (argc >= 2 && (std::strcmp(argv[1], "--version") == 0)) {
    std::printf("tamsel-emu (Tamsel) %s\n", TAMSEL_VERSION);
    return kExitOk;
  }
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                    std::strcmp(argv[1], "help") == 0)) {
    // "help add" prints what "add --help" does, and words after the command name are ignored.
    // "help" alone falls through to the full usage.
    if (argc >= 3 && std::strcmp(argv[1], "help") == 0) {
      for (const CommandUsage& c : kCommandUsage)
        if (std::strcmp(argv[2], c.name) == 0) return Help(c.name);
      return Usage("unknown command " + std::string(argv[2]));
    }
    PrintUsage(stdout);
    return kExitOk;
  }
  if (argc < 2) return Usage("no command");
  const std::string cmd = argv[1];
  // The handlers get the words after the command name. The check above guarantees two entries in
  // argv, so the range is valid and may be empty.
  std::vector<std::string> args(argv + 2, argv + argc);
  if (cmd == "init") return CmdInit(args);
  if (cmd == "add") return CmdAdd(args);
  if (cmd == "run") return CmdRun(args);
  if (cmd == "replay") return CmdReplay(args);
  if (cmd == "capture") return CmdCapture(args);
  if (cmd == "show") return CmdShow(args);
  if (cmd == "fault") return CmdFault(args);
  if (cmd == "set") return CmdSetUnset(args, true);
  if (cmd == "unset") return CmdSetUnset(args, false);
  if (cmd == "blob") return CmdBlob(args);
  // A leading dash gets its own message, since options of a command have to follow its name.
  // Neither message has a colon of its own, which makes Usage print the text for the whole tool.
  if (!cmd.empty() && cmd[0] == '-') return Usage("unknown option " + cmd);
  return Usage("unknown command " + cmd);
}
