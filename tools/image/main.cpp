// tamsel-image: builds firmware, boot, complete-flash, VPD and Ethernet settings files, spoils
// them on request, and inspects any file.
#include <getopt.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image.h"
#include "inspect_json.h"
#include "safefile.h"

using namespace tamsel::image;

namespace {

// Builds image and settings files from command-line options, or reports on the contents of a given
// file. The entry point looks the command up by name, has its words parsed against that command's
// option table, and hands the resulting queue to the command's function. Builder commands collect
// the queue into a parameter struct, then check what depends on several options together, then
// build the bytes in memory and write them, so a usage error leaves no output file behind. Helpers
// return false and fill an error string, and the command function decides whether that means exit
// status 1 or 2.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;   // an input cannot be read, an output cannot be written
constexpr int kExitUsage = 2;     // an unknown command or option, a missing or bad value
constexpr int kExitProblems = 3;  // inspect found problems in the file
// 256u << 20 is 268435456 bytes. A file of exactly this size is still accepted, since the reader
// compares with "greater than".
constexpr size_t kMaxInputFile = 256u << 20;

constexpr const char* kUsage =
    "usage: tamsel-image COMMAND [OPTIONS]\n"
    "  firmware --out FILE [options]   build a firmware image\n"
    "  boot     --out FILE [options]   build a boot image\n"
    "  flash    --out FILE [options]   build a complete-flash image\n"
    "  vpd      --out FILE [options]   write a VPD description file\n"
    "  eth      --out FILE [options]   write an Ethernet settings file\n"
    "  inspect  [--as KIND] [--json] FILE\n"
    "                                  report what FILE holds (exit 3 when it has problems),\n"
    "                                  as text or as one JSON document\n"
    "  help [COMMAND]                  this text, or the options of COMMAND\n"
    "  --version                       the version\n"
    "Options take their value as the next word or after an equals sign (--out=fw.bin); every\n"
    "command takes --help. Exit status: 0 success, 1 failure, 2 usage error, 3 problems found.\n";

// A failure that is not the user's wording: a file that cannot be read or written.
int Fail(const std::string& text) {
  std::fprintf(stderr, "tamsel-image: %s\n", text.c_str());
  return kExitFailure;
}

// A usage error: an unknown command or option, a missing or bad value.
int Usage(const std::string& text) {
  std::fprintf(stderr, "tamsel-image: %s\n", text.c_str());
  return kExitUsage;
}

// An option of a command: its long name and, for one that takes a value, the value's name.
struct OptionSpec {
  const char* name;
  // The pointer decides two things: whether getopt_long demands an argument for the option, and
  // whether the help text prints a word after the name.
  const char* value;  // nullptr: a switch
};

// One row drives both parsing and help, so the two agree without further work. The handler that
// acts on the option is separate: a new option needs a row here and a branch in the command's
// function.
struct CommandSpec {
  std::string_view name;
  const char* synopsis;
  std::vector<OptionSpec> options;
  // When this stays false, the parser rejects a plain word as an unexpected argument.
  bool takesFile = false;  // a word other than an option names the input file
};

const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {"firmware",
       "firmware --out FILE [options]",
       {{"out", "FILE"},
        {"it", nullptr},
        {"ir", nullptr},
        {"product-id", "ID"},
        {"vendor-id", "ID"},
        {"fw-version", "A.B.C.D"},
        {"nvdata-version", "A.B.C.D"},
        {"tesk-version", "A.B.C.D"},
        {"package-version", "A.B.C.D"},
        {"device", "DEV[:LOW-HIGH]"},
        {"nvdata", "DEV[:REV|:LOW-HIGH|:any][,FIELD=VALUE...]"},
        {"no-nvdata", nullptr},
        {"extra", "TYPE[:SIZE]"},
        {"name", "TEXT"},
        {"vendor-name", "TEXT"},
        {"package-name", "TEXT"},
        {"body-size", "BYTES"},
        {"no-init", nullptr},
        {"no-bootloader", nullptr},
        {"no-devices", nullptr},
        {"spoil", "KIND"}}},
      {"boot",
       "boot --out FILE [options]",
       {{"out", "FILE"},
        {"x86", "A.B.C.D"},
        {"efi", "A.B.C.D"},
        {"fcode", "A.B.C.D"},
        {"image", "TYPE:VERSION[:SIZE]"},
        {"app", "CLASS:TYPE[:VERSION]"},
        {"device", "ID"},
        {"set-device", "INDEX:ID"},
        {"spoil", "KIND[@INDEX]"}}},
      {"flash",
       "flash --out FILE [options]",
       {{"out", "FILE"},
        {"firmware", "FILE"},
        {"backup", "FILE"},
        {"boot", "FILE"},
        {"mpb", "FILE"},
        {"region", "TYPE:FILE"},
        {"spoil", "KIND"}}},
      {"vpd",
       "vpd --out FILE [options]",
       {{"out", "FILE"},
        {"image-out", "FILE"},
        {"id", "TEXT"},
        {"serial", "TEXT"},
        {"keyword", "KW=TEXT"},
        {"reserved", "BYTES"},
        {"style", "lines|equals|oneline"},
        {"no-end-tag", nullptr},
        {"no-comments", nullptr},
        {"no-checksum", nullptr}}},
      {"eth",
       "eth --out FILE [options]",
       {{"out", "FILE"},
        {"host", "NAME"},
        {"flags", "N"},
        {"media", "N"},
        {"mac", "XX:XX:XX:XX:XX:XX"},
        {"ip", "A.B.C.D"},
        {"mask", "A.B.C.D"},
        {"gateway", "A.B.C.D"},
        {"dns1", "A.B.C.D"},
        {"dns2", "A.B.C.D"},
        {"ipv6", nullptr}}},
      {"inspect",
       "inspect [--as firmware|boot|flash|vpd|eth] [--json] FILE",
       {{"as", "KIND"}, {"json", nullptr}},
       true},
  };
  return commands;
}

// Compares whole names, so "firm" does not find "firmware"; abbreviations work for long options,
// through getopt_long, but not for commands. Returns nullptr for an unknown name.
const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& c : Commands())
    if (c.name == name) return &c;
  return nullptr;
}

// The --help line is printed by hand because that option is not in the command's table; the parser
// adds it by itself.
void PrintCommandHelp(const CommandSpec& c) {
  std::printf("usage: tamsel-image %s\noptions:\n", c.synopsis);
  for (const OptionSpec& o : c.options)
    std::printf("  --%s%s%s\n", o.name, o.value ? " " : "", o.value ? o.value : "");
  std::printf("  --help\nSee docs/image.md for what each option does.\n");
}

// Command-line arguments of one subcommand, parsed with getopt_long ("--opt value" and
// "--opt=value", abbreviations GNU getopt accepts, "--" ending the options) and then taken one
// at a time: each option as "--name" followed by its value, then the other words.
class Args {
 public:
  // Parses the words after the command; false after reporting a usage error.
  bool parse(int argc, char** argv, int first, const CommandSpec& spec) {
    // Holds the table in getopt_long's form: help first, then the command's options, then the
    // all-zero entry that marks the end. The name pointers are borrowed from the command table,
    // which outlives this call.
    std::vector<option> longopts;
    // Help carries the value 'h', so --help and -h come back from getopt_long as the same result.
    // The command's own options carry 0 and are told apart by their index.
    longopts.push_back({"help", no_argument, nullptr, 'h'});
    for (const OptionSpec& o : spec.options)
      longopts.push_back({o.name, o.value ? required_argument : no_argument, nullptr, 0});
    longopts.push_back({nullptr, 0, nullptr, 0});
    std::vector<std::string> storage;
    // Takes the place of argv[0], which getopt_long skips; the words after the command follow it
    // from position 1.
    storage.push_back("tamsel-image " + std::string(spec.name));
    for (int i = first; i < argc; ++i)
      storage.emplace_back(argv[i]);
    // The pointers are taken only after storage has its final size. Adding a string later could
    // reallocate the vector and leave these pointers dangling. The copies also mean that getopt's
    // reordering of words does not touch the caller's argv.
    std::vector<char*> av;
    for (auto& w : storage)
      av.push_back(w.data());
    // Ends the array with a null pointer as a real argv does. The count handed to getopt_long is
    // one less than the size, so the terminator is not taken for a word.
    av.push_back(nullptr);
    // Silences getopt's own messages, so that errors are printed once and in this program's form.
    opterr = 0;
    // Zero rather than one makes GNU getopt start afresh, including its internal state for
    // reordering words.
    optind = 0;
    const std::string cmd(spec.name);
    for (;;) {
      // Stays -1 when a short option matches, since getopt_long writes it only for a long one.
      int index = -1;
      // The leading colon in ":h" makes a missing value come back as ':' rather than '?', which
      // lets the two errors have different messages. An ambiguous abbreviation, such as --b of the
      // flash command, which fits both backup and boot, comes back as '?'.
      const int c =
          getopt_long(static_cast<int>(av.size() - 1), av.data(), ":h", longopts.data(), &index);
      if (c == -1) break;
      // After a step, optind points past the word just handled, so the one before it is the word
      // to quote in an error message.
      const std::string seen = av[static_cast<size_t>(optind) - 1];
      if (c == 'h') {
        // Parsing goes on after help is seen, so a bad option later on the line is still reported
        // as a usage error instead of showing the help.
        help_ = true;
      } else if (c == ':') {
        Usage("option " + seen.substr(0, seen.find('=')) + " needs a value");
        return false;
      } else if (c == '?') {
        // For an unknown short option optopt holds its letter; for an unknown long one it is 0 and
        // the whole word is used. Cutting at the equals sign turns "--bogus=5" into "--bogus".
        const std::string what = optopt != 0 ? std::string("-") + static_cast<char>(optopt) : seen;
        Usage(cmd + ": unknown option " + what.substr(0, what.find('=')));
        return false;
      } else if (index >= 0) {
        const option& o = longopts[static_cast<size_t>(index)];
        // Stores the full name from the table, not what was typed, so command functions compare
        // with exact names even when the user abbreviated. Repeated options are kept in
        // command-line order.
        list_.push_back("--" + std::string(o.name));
        hasValue_.push_back(false);
        if (o.has_arg == required_argument) {
          // The value takes an entry of its own right after the name. For "--out=a --ir" the list
          // becomes "--out", "a", "--ir" and the flags false, true, false.
          list_.push_back(optarg != nullptr ? optarg : "");
          hasValue_.push_back(true);
        }
      }
    }
    // GNU getopt has moved the plain words behind the options by now, so they start at optind. The
    // bound leaves out the closing null pointer.
    for (size_t i = static_cast<size_t>(optind); i + 1 < av.size(); ++i) {
      if (!spec.takesFile) {
        Usage(cmd + ": unexpected argument " + av[i]);
        return false;
      }
      list_.emplace_back(av[i]);
      hasValue_.push_back(false);
    }
    return true;
  }
  bool help() const { return help_; }
  bool done() const { return pos_ >= list_.size(); }
  // Takes the entry and moves on. The caller must have seen done() return false, because there is
  // no bounds check here.
  std::string next() { return list_[pos_++]; }
  // The value of option `opt`, just taken with next(); an error when it takes none.
  bool value(const std::string& opt, std::string& out, std::string& error) {
    // The flag tells a value from the next option, so a value that itself looks like an option, as
    // in "--name --ir", is still handed out as a value. On failure nothing is consumed.
    if (done() || !hasValue_[pos_]) {
      error = "option " + opt + " takes no value";
      return false;
    }
    out = next();
    return true;
  }

 private:
  std::vector<std::string> list_;
  // Must grow in step with list_, since both are read at the same position.
  std::vector<bool> hasValue_;  // per entry of list_: it is the value of the option before it
  size_t pos_ = 0;
  bool help_ = false;
};

// Accepts plain decimal digits, or hexadecimal after 0x or 0X, up to and including max. Signs,
// spaces and trailing characters make it fail. A leading zero does not mean octal: "010" is 10 and
// "0x10" is 16.
std::optional<uint32_t> ParseNumber(std::string_view s, uint32_t max) {
  if (s.empty()) return std::nullopt;
  unsigned base = 10;
  // The prefix needs at least one digit after it. A bare "0x" stays in base 10 and then fails at
  // the 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  uint64_t v = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    v = v * base + d;
    // Checked after every digit, so v is at most max before the next step. Since max fits 32 bits,
    // v * 16 + 15 fits 64 bits and long input cannot wrap round to a small number.
    if (v > max) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

// Leaves out untouched when the text is bad, so a default the caller put there survives. The error
// names the option and the permitted range.
bool Number(const std::string& opt, const std::string& text, uint32_t max, uint32_t& out,
            std::string& error) {
  const auto v = ParseNumber(text, max);
  if (!v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u", max);
    error = "option " + opt + ": \"" + text + "\" is not a number from 0 to " + buf;
    return false;
  }
  out = *v;
  return true;
}

// The hex flag selects how the fields are read and is repeated in the message, so a user who typed
// decimal fields where hexadecimal ones are expected is told so.
bool Version(const std::string& opt, const std::string& text, bool hex, uint32_t& out,
             std::string& error) {
  const auto v = ParseVersionText(text, hex);
  if (!v) {
    error = "option " + opt + ": \"" + text + "\" is not a version A.B.C.D" +
            (hex ? " (hexadecimal fields)" : "");
    return false;
  }
  out = *v;
  return true;
}

// Keeps empty parts: "a::b" gives "a", "" and "b", and an empty string gives one empty part. The
// result therefore has at least one element, and callers read parts[0] without a check.
std::vector<std::string> SplitOn(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// "LOW-HIGH" or "REV" revision ranges.
bool RevRange(const std::string& opt, const std::string& text, uint32_t& low, uint32_t& high,
              std::string& error) {
  const auto dash = text.find('-');
  if (dash == std::string::npos) {
    if (!Number(opt, text, 0xFF, low, error)) return false;
    // A single revision is a range of one: "3" gives low 3 and high 3, while "1-4" gives 1 and 4.
    // Both ends are limited to 0xFF and may be hexadecimal, as in "0x10-0x1F".
    high = low;
    return true;
  }
  return Number(opt, text.substr(0, dash), 0xFF, low, error) &&
         Number(opt, text.substr(dash + 1), 0xFF, high, error);
}

// Runs only for a file that was opened, because unique_ptr does not call its deleter on a null
// pointer. The early returns in ReadFile rely on it to close the file.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Makes room for size bytes in out (zero-filled). A large buffer asks the system for huge pages
// before it is first touched: a few faults for the whole file instead of one per 4 KiB page.
void MakeRoom(Bytes& out, size_t size) {
  constexpr size_t kHuge = size_t{2} << 20;
  out.clear();
  out.reserve(size);
  if (size >= 2 * kHuge) {
    const auto start = reinterpret_cast<uintptr_t>(out.data());
    const uintptr_t from = (start + kHuge - 1) / kHuge * kHuge;
    const uintptr_t to = (start + size) / kHuge * kHuge;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  out.resize(size);
}

// The name "-" is standard input.
bool ReadFile(const std::string& path, Bytes& out, std::string& error) {
  const bool standardInput = path == "-";
  const FilePtr f(standardInput ? nullptr : std::fopen(path.c_str(), "rb"));
  FILE* in = standardInput ? stdin : f.get();
  if (in == nullptr) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // Read at the file's size straight into the result (one byte more, so the same read sees the
  // end); a file that is not regular (standard input, a pipe), or grows meanwhile, is read on to
  // its end.
  struct stat st {};
  const size_t size = ::fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
                          ? static_cast<size_t>(std::min<off_t>(st.st_size, kMaxInputFile + 1))
                          : 0;
  MakeRoom(out, std::max<size_t>(size + 1, 65536));
  size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (used > kMaxInputFile) break;
      out.resize(std::min(out.size() * 2, kMaxInputFile + 1));
    }
    const size_t n = std::fread(out.data() + used, 1, out.size() - used, in);
    used += n;
    if (n == 0) break;
  }
  out.resize(used);
  if (used > kMaxInputFile) {
    error = path + " is larger than 256 MiB";
    return false;
  }
  if (std::ferror(in) != 0) {
    error = "cannot read " + (standardInput ? std::string("standard input") : path);
    return false;
  }
  return true;
}

// Writes the whole file or nothing (see safefile.h for each kind of path); the name "-" is
// standard output.
bool WriteFile(const std::string& path, std::span<const uint8_t> data, std::string& error) {
  tamsel::OutputFile out;
  int result = path == "-" ? out.OpenDescriptor(STDOUT_FILENO) : out.Open(path.c_str());
  if (result == 0) result = out.Write(data.data(), data.size());
  if (result == 0) result = out.Commit();
  if (result != 0) {
    error = "cannot write " + (path == "-" ? std::string("standard output") : path) + ": " +
            std::strerror(result);
    return false;
  }
  return true;
}

// Passes the characters as bytes with the string's own length, so no terminating null is written
// and line ends are not translated.
bool WriteText(const std::string& path, const std::string& text, std::string& error) {
  return WriteFile(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
      error);
}

std::string Joined(const std::vector<std::string_view>& names) {
  std::string s;
  for (auto n : names)
    s += (s.empty() ? "" : ", ") + std::string(n);
  return s;
}

// ---- firmware ------------------------------------------------------------------------------

// DEV[:REV|:LOW-HIGH][,vendor=0x..][,ssvid=0x..][,ssid=0x..][,version=a.b.c.d][,product=TEXT]
bool NvdataRecord(const std::string& text, NvdataParams& nv, std::string& error) {
  const auto parts = SplitOn(text, ',');
  const auto colon = parts[0].find(':');
  uint32_t v;
  const std::string dev = parts[0].substr(0, colon);
  if (dev == "any")
    nv.pciVendorId = 0xFFFF;
  else if (!Number("--nvdata", dev, 0xFFFF, v, error))
    return false;
  else
    nv.pciDeviceId = static_cast<uint16_t>(v);
  if (colon != std::string::npos) {
    const std::string rev = parts[0].substr(colon + 1);
    if (rev == "any") {
      // "any" is stored as revision 0xFF with a maximum of 0.
      nv.revision = 0xFF;
      nv.maxRevision = 0;
    } else {
      uint32_t low, high;
      if (!RevRange("--nvdata", rev, low, high, error)) return false;
      nv.revision = static_cast<uint8_t>(low);
      // A single revision is stored with a maximum of 0, not with low and high equal: "3" gives 3
      // and 0, "3-5" gives 3 and 5. That is why the text is searched for the dash again, as
      // RevRange reports 3 and 3 for the first.
      nv.maxRevision = rev.find('-') == std::string::npos ? 0 : static_cast<uint8_t>(high);
    }
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    // Splits at the first equals sign, so a text value may contain more of them: "product=A=B"
    // gives "A=B". It cannot contain a comma, because the record was split at commas before.
    const auto eq = parts[i].find('=');
    const std::string key = parts[i].substr(0, eq),
                      val = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
    if (key == "vendor" && Number("--nvdata vendor", val, 0xFFFF, v, error))
      nv.pciVendorId = static_cast<uint16_t>(v);
    else if (key == "ssvid" && Number("--nvdata ssvid", val, 0xFFFF, v, error))
      nv.subsystemVendorId = static_cast<uint16_t>(v);
    else if (key == "ssid" && Number("--nvdata ssid", val, 0xFFFF, v, error))
      nv.subsystemId = static_cast<uint16_t>(v);
    else if (key == "version" && Version("--nvdata version", val, true, v, error))
      nv.version = v;
    else if (key == "product")
      nv.productText = val;
    else if (key == "vendor-text")
      nv.vendorText = val;
    else {
      // Reached for an unknown key and also for a known key whose value failed to parse, since the
      // condition is then false and the later branches do not match. In the second case the error
      // is already set and is kept.
      if (error.empty()) error = "option --nvdata: unknown field \"" + key + "\"";
      return false;
    }
  }
  return true;
}

// What the options of the firmware command gather.
struct FirmwareOptions {
  FirmwareParams p;
  std::string out;
  std::vector<FirmwareSpoil> spoils;
  // Set by the first --device, so that the default rows are dropped once and later rows add up.
  bool devicesGiven = false;
  // Set by --no-nvdata, not by --nvdata, whose records are counted through the list below.
  bool nvdataGiven = false;
  // The raw text of the records, kept unparsed until the options have all been read, because their
  // default device ID depends on --device options that may come later on the line.
  std::vector<std::string> nvdataRecords;
};

// The firmware command's options without a value; false when opt is not one of them.
bool FirmwareSwitch(const std::string& opt, FirmwareOptions& o) {
  FirmwareParams& p = o.p;
  if (opt == "--ir") {
    // Replaces only the kind bits and keeps the rest of the product ID. Order therefore matters:
    // --ir after --product-id changes the given ID, while --product-id after --ir overwrites the
    // whole of it.
    p.productId = static_cast<uint16_t>((p.productId & ~kProductKindMask) | kProductKindIr);
  } else if (opt == "--it") {
    p.productId = static_cast<uint16_t>((p.productId & ~kProductKindMask) | kProductKindIt);
  } else if (opt == "--no-nvdata") {
    p.nvdata.clear();
    o.nvdataGiven = true;
  } else if (opt == "--no-init") {
    p.initialization = false;
  } else if (opt == "--no-bootloader") {
    p.bootLoader = false;
  } else if (opt == "--no-devices") {
    // Turns the table off but keeps the rows in p.devices, so the first row still supplies the
    // device ID for NVDATA.
    p.supportedDevices = false;
  } else {
    return false;
  }
  return true;
}

// --device DEV[:LOW-HIGH]: a row of the supported-devices table; the first replaces the default.
bool DeviceRowOption(const std::string& opt, const std::string& val, FirmwareOptions& o,
                     std::string& error) {
  if (!o.devicesGiven) o.p.devices.clear();
  o.devicesGiven = true;
  SupportedDevice d;
  uint32_t v = 0;
  const auto colon = val.find(':');
  // With no colon, find gives npos and substr takes the whole value. The row then keeps the
  // revision limits that SupportedDevice starts with.
  bool ok = Number(opt, val.substr(0, colon), 0xFFFF, v, error);
  d.deviceId = static_cast<uint16_t>(v);
  if (ok && colon != std::string::npos) {
    uint32_t low, high;
    ok = RevRange(opt, val.substr(colon + 1), low, high, error);
    d.lowRev = static_cast<uint8_t>(low);
    d.highRev = static_cast<uint8_t>(high);
  }
  // Checked before the row is added, so the 255th row is accepted and the 256th fails. The row is
  // added even on failure, which has no effect, because the command stops at the first error.
  if (o.p.devices.size() >= 255) {
    ok = false;
    error = "at most 255 --device rows";
  }
  o.p.devices.push_back(d);
  return ok;
}

// --extra TYPE[:SIZE]: an extended image of a type and body size of its own.
bool ExtraImageOption(const std::string& opt, const std::string& val, FirmwareOptions& o,
                      std::string& error) {
  ExtraExtImage e;
  uint32_t v = 0;
  const auto colon = val.find(':');
  bool ok = Number(opt, val.substr(0, colon), 0xFF, v, error);
  e.type = static_cast<uint8_t>(v);
  if (ok && colon != std::string::npos)
    ok = Number(opt, val.substr(colon + 1), 1u << 24, e.bodySize, error);
  o.p.extra.push_back(e);
  return ok;
}

// The firmware command's options with a value; false (error says why) for a bad value or an
// unknown option.
bool FirmwareValueOption(const std::string& opt, const std::string& val, FirmwareOptions& o,
                         std::string& error) {
  FirmwareParams& p = o.p;
  // Options that differ only in the field they fill are rows holding a pointer to a member, so one
  // loop serves them. The hex column is true for the NVDATA version alone, whose fields are read
  // as hexadecimal.
  const struct {
    const char* name;
    bool hex;
    uint32_t FirmwareParams::*field;
  } versions[] = {
      {"--fw-version", false, &FirmwareParams::fwVersion},
      {"--nvdata-version", true, &FirmwareParams::nvdataVersion},
      {"--tesk-version", false, &FirmwareParams::teskVersion},
      {"--package-version", false, &FirmwareParams::packageVersion},
  };
  const struct {
    const char* name;
    std::string FirmwareParams::*field;
  } texts[] = {
      {"--name", &FirmwareParams::fwName},
      {"--vendor-name", &FirmwareParams::vendorName},
      {"--package-name", &FirmwareParams::packageName},
  };
  for (const auto& ver : versions)
    if (opt == ver.name) return Version(opt, val, ver.hex, p.*ver.field, error);
  for (const auto& text : texts) {
    if (opt == text.name) {
      // The member access binds first, so this reads as p.*(text.field): the table row picks which
      // string of p is assigned.
      p.*text.field = val;
      return true;
    }
  }
  uint32_t v = 0;
  bool ok = true;
  if (opt == "--out") {
    o.out = val;
  } else if (opt == "--product-id") {
    ok = Number(opt, val, 0xFFFF, v, error);
    p.productId = static_cast<uint16_t>(v);
  } else if (opt == "--vendor-id") {
    ok = Number(opt, val, 0xFFFF, v, error);
    p.vendorId = static_cast<uint16_t>(v);
  } else if (opt == "--device") {
    ok = DeviceRowOption(opt, val, o, error);
  } else if (opt == "--nvdata") {
    // Only stored here; ResolveNvdata parses it after the last option, so a bad record is reported
    // after errors in other options.
    o.nvdataRecords.push_back(val);
  } else if (opt == "--extra") {
    ok = ExtraImageOption(opt, val, o, error);
  } else if (opt == "--body-size") {
    ok = Number(opt, val, 1u << 26, p.firmwareBodySize, error);
  } else if (opt == "--spoil") {
    const auto spoil = FirmwareSpoilFromName(val);
    if (!spoil) {
      error = "unknown firmware spoil \"" + val + "\"; known: " + Joined(FirmwareSpoilNames());
      return false;
    }
    o.spoils.push_back(*spoil);
  } else {
    error = "firmware: unknown option " + opt;
    return false;
  }
  return ok;
}

// The NVDATA images: those of the --nvdata records (each for the first supported device unless
// it names one), or the default one made for the first supported device.
bool ResolveNvdata(FirmwareOptions& o, std::string& error) {
  FirmwareParams& p = o.p;
  if (o.nvdataRecords.empty()) {
    if (!o.nvdataGiven && !p.devices.empty())
      p.nvdata.front().pciDeviceId = p.devices.front().deviceId;
    return true;
  }
  // Testing this here rather than while reading options catches the conflict in either order.
  if (o.nvdataGiven) {
    error = "firmware: --nvdata and --no-nvdata exclude each other";
    return false;
  }
  // Drops the default entry, so the image gets exactly the records given on the command line.
  p.nvdata.clear();
  for (const std::string& s : o.nvdataRecords) {
    NvdataParams nv;
    // Set before the record is parsed, so a device named in the record replaces it, while "any"
    // leaves it in place.
    nv.pciDeviceId = p.devices.empty() ? 0x0072 : p.devices.front().deviceId;
    if (!NvdataRecord(s, nv, error)) return false;
    p.nvdata.push_back(nv);
  }
  return true;
}

int FirmwareCommand(Args& args) {
  FirmwareOptions o;
  std::string error, val;
  while (!args.done()) {
    const std::string opt = args.next();
    // Switches are tried first because value() reports an error for an option that has no value
    // entry behind it.
    if (FirmwareSwitch(opt, o)) continue;
    if (!args.value(opt, val, error) || !FirmwareValueOption(opt, val, o, error))
      return Usage(error);
  }
  if (o.out.empty()) return Usage("firmware: --out FILE is required");
  if (!ResolveNvdata(o, error)) return Usage(error);
  const Bytes image = BuildFirmware(o.p, o.spoils);
  if (!WriteFile(o.out, image, error)) return Fail(error);
  return kExitOk;
}

// ---- boot ----------------------------------------------------------------------------------

std::optional<CodeType> CodeTypeFromName(const std::string& s) {
  if (s == "x86") return CodeType::X86;
  if (s == "fcode") return CodeType::FCode;
  if (s == "efi") return CodeType::Efi;
  return std::nullopt;
}

// Applies the narrower limits of two image types on top of the general version format; x86
// versions pass as they are. The field limits for EFI are the largest values of 3, 5, 4 and 4
// bits, 16 bits together.
bool CheckBootVersion(CodeType t, uint32_t v, std::string& error) {
  const unsigned major = v >> 24, minor = (v >> 16) & 0xFF, unit = (v >> 8) & 0xFF, dev = v & 0xFF;
  if (t == CodeType::Efi && (major > 7 || minor > 31 || unit > 15 || dev > 15)) {
    error = "an EFI version holds Major 0-7, Minor 0-31, Unit and Dev 0-15";
    return false;
  }
  if (t == CodeType::FCode && (major > 15 || minor > 99 || unit > 99 || dev > 99)) {
    error = "an FCODE version holds Major 0-15, Minor, Unit and Dev 0-99";
    return false;
  }
  return true;
}

// What the options of the boot command gather.
struct BootOptions {
  BootParams p;
  std::string out;
  std::vector<BootSpoilAt> spoils;
  std::vector<std::pair<size_t, uint16_t>> setDevices;  // image index, device ID
  // Empty when --device was not given, which keeps a given ID of 0 apart from no ID at all.
  std::optional<uint16_t> device;
};

// --x86 VERSION (--efi, --fcode alike), or --image TYPE:VERSION[:SIZE]: a core image.
bool CoreImageOption(const std::string& opt, const std::string& val, BootOptions& o,
                     std::string& error) {
  BootCoreImage c;
  std::string ver = val;
  bool ok = true;
  if (opt == "--image") {
    const auto parts = SplitOn(val, ':');
    const auto t = CodeTypeFromName(parts[0]);
    if (!t || parts.size() < 2 || parts.size() > 3) {
      error = "option --image: expected TYPE:VERSION[:SIZE] with TYPE x86, efi or fcode";
      return false;
    }
    c.type = *t;
    ver = parts[1];
    if (parts.size() == 3) ok = Number(opt, parts[2], 1u << 24, c.size, error);
  } else {
    // Drops the two dashes and uses the option name as the type name. The dereference needs opt to
    // be --x86, --efi or --fcode, which the test in BootOption ensures.
    c.type = *CodeTypeFromName(opt.substr(2));
  }
  // The chain stops at the first failure, so the message of a bad size is not replaced and the
  // range check sees only a version that was parsed.
  ok = ok && Version(opt, ver, false, c.version, error) &&
       CheckBootVersion(c.type, c.version, error);
  o.p.images.push_back(c);
  return ok;
}

// --app CLASS:TYPE[:VERSION]: an application image.
bool AppImageOption(const std::string& opt, const std::string& val, BootOptions& o,
                    std::string& error) {
  BootAppImage a;
  const auto parts = SplitOn(val, ':');
  if (parts.size() < 2 || parts.size() > 3) {
    error = "option --app: expected CLASS:TYPE[:VERSION]";
    return false;
  }
  if (parts[0] == "x86") {
    a.appClass = kAppClassX86;
  } else if (parts[0] == "efi") {
    a.appClass = kAppClassEfi;
  } else if (parts[0] == "fcode") {
    a.appClass = kAppClassFCode;
  } else {
    error = "option --app: class is x86, efi or fcode";
    return false;
  }
  uint32_t v = 0;
  bool ok = Number(opt, parts[1], 0xFFFF, v, error);
  a.appType = static_cast<uint16_t>(v);
  // Without a third part the version keeps the default of BootAppImage.
  if (ok && parts.size() == 3) ok = Version(opt, parts[2], false, a.version, error);
  o.p.apps.push_back(a);
  return ok;
}

// The boot command's options (each takes a value); false (error says why) for a bad value or an
// unknown option.
bool BootOption(const std::string& opt, const std::string& val, BootOptions& o,
                std::string& error) {
  uint32_t v = 0;
  bool ok = true;
  if (opt == "--out") {
    o.out = val;
  } else if (opt == "--x86" || opt == "--efi" || opt == "--fcode" || opt == "--image") {
    ok = CoreImageOption(opt, val, o, error);
  } else if (opt == "--app") {
    ok = AppImageOption(opt, val, o, error);
  } else if (opt == "--device") {
    ok = Number(opt, val, 0xFFFF, v, error);
    o.device = static_cast<uint16_t>(v);
  } else if (opt == "--set-device") {
    // INDEX:DEVICE, applied after the spoils
    const auto colon = val.find(':');
    uint32_t index = 0;
    // Without a colon Number is not called and the error stays empty; the line below then supplies
    // the general message. With a colon, the more exact message from Number is kept.
    ok = colon != std::string::npos && Number(opt, val.substr(0, colon), 4095, index, error) &&
         Number(opt, val.substr(colon + 1), 0xFFFF, v, error);
    if (!ok && error.empty()) error = "option --set-device: expected INDEX:DEVICE";
    o.setDevices.emplace_back(index, static_cast<uint16_t>(v));
  } else if (opt == "--spoil") {
    // KIND[@INDEX]
    const auto at = val.find('@');
    // With no '@' the whole value is the kind and the index stays 0. "KIND@2" gives index 2, and
    // the name is checked before the index is parsed.
    const auto spoil = BootSpoilFromName(val.substr(0, at));
    if (!spoil) {
      error =
          "unknown boot spoil \"" + val.substr(0, at) + "\"; known: " + Joined(BootSpoilNames());
      return false;
    }
    uint32_t index = 0;
    if (at != std::string::npos) ok = Number(opt, val.substr(at + 1), 4095, index, error);
    o.spoils.push_back({*spoil, index});
  } else {
    error = "boot: unknown option " + opt;
    return false;
  }
  return ok;
}

int BootCommand(Args& args) {
  BootOptions o;
  // Removes whatever images BootParams starts with, so that the later emptiness test shows whether
  // the user named one.
  o.p.images.clear();
  std::string error, val;
  while (!args.done()) {
    const std::string opt = args.next();
    if (!args.value(opt, val, error) || !BootOption(opt, val, o, error)) return Usage(error);
  }
  if (o.out.empty()) return Usage("boot: --out FILE is required");
  if (o.p.images.empty())
    return Usage("boot: give at least one core image (--x86, --efi, --fcode or --image)");
  if (o.device)
    for (BootCoreImage& c : o.p.images)
      c.deviceId = *o.device;
  Bytes image = BuildBootImage(o.p, o.spoils);
  for (const auto& [index, dev] : o.setDevices)
    if (!SetBootDeviceId(image, index, dev))
      return Usage("option --set-device: no image " + std::to_string(index));
  if (!WriteFile(o.out, image, error)) return Fail(error);
  return kExitOk;
}

// ---- flash ---------------------------------------------------------------------------------

int FlashCommand(Args& args) {
  FlashParams p;
  std::string out, error, val;
  std::vector<FlashSpoil> spoils;
  // Options whose region type is fixed by their name; --region covers other types by number.
  const struct {
    const char* opt;
    uint32_t type;
  } regionOpts[] = {{"--firmware", kFlashRegionFirmware},
                    {"--backup", kFlashRegionBackup},
                    {"--boot", kFlashRegionBoot},
                    {"--mpb", kFlashRegionMpb}};
  while (!args.done()) {
    const std::string opt = args.next();
    if (!args.value(opt, val, error)) return Usage(error);
    // Needed because a continue inside the inner loop moves on to the next table row, not to the
    // next option.
    bool handled = false;
    for (const auto& r : regionOpts) {
      if (opt != r.opt) continue;
      FlashRegion g;
      g.type = r.type;
      // The file is read as soon as its option is met, so an unreadable one ends the command with
      // status 1 before later options are looked at. Regions are kept in command-line order.
      if (!ReadFile(val, g.data, error)) return Fail(error);
      p.regions.push_back(std::move(g));
      handled = true;
    }
    if (handled) continue;
    if (opt == "--out") {
      out = val;
    } else if (opt == "--region") {
      // TYPE:FILE
      const auto colon = val.find(':');
      uint32_t type = 0;
      if (colon == std::string::npos || !Number(opt, val.substr(0, colon), 0xFF, type, error))
        return Usage(error.empty() ? "option --region: expected TYPE:FILE" : error);
      FlashRegion g;
      g.type = type;
      if (!ReadFile(val.substr(colon + 1), g.data, error)) return Fail(error);
      p.regions.push_back(std::move(g));
    } else if (opt == "--spoil") {
      const auto s = FlashSpoilFromName(val);
      if (!s)
        return Usage("unknown flash spoil \"" + val + "\"; known: " + Joined(FlashSpoilNames()));
      spoils.push_back(*s);
    } else {
      return Usage("flash: unknown option " + opt);
    }
  }
  if (out.empty()) return Usage("flash: --out FILE is required");
  const Bytes image = BuildCompleteFlash(p, spoils);
  if (!WriteFile(out, image, error)) return Fail(error);
  return kExitOk;
}

// ---- vpd -----------------------------------------------------------------------------------

int VpdCommand(Args& args) {
  VpdParams p;
  // Later code takes front() and back() of this list without a check, so it must hold at least one
  // area, and the last area at least one keyword.
  p.areas = DefaultVpdAreas();
  std::string out, imageOut, error, val;
  while (!args.done()) {
    const std::string opt = args.next();
    uint32_t v = 0;
    bool ok = true;
    if (opt == "--no-end-tag") {
      p.endTag = false;
      continue;
    }
    if (opt == "--no-comments") {
      p.comments = false;
      continue;
    }
    if (opt == "--no-checksum") {
      auto& kws = p.areas.front().keywords;
      // Acts at once on the present list. Keywords added afterwards find no checksum entry and go
      // to the end of the area.
      std::erase_if(kws, [](const VpdKeyword& k) { return k.kind == VpdData::Checksum; });
      continue;
    }
    if (!args.value(opt, val, error)) return Usage(error);
    if (opt == "--out") {
      out = val;
    } else if (opt == "--image-out") {
      imageOut = val;
    } else if (opt == "--id") {
      p.idString = val;
    } else if (opt == "--serial" || opt == "--keyword") {
      // --keyword KW=TEXT sets a read-only keyword (added before the checksum when new)
      std::string kw = "SN", text = val;
      if (opt == "--keyword") {
        const auto eq = val.find('=');
        // An empty name is refused, while an empty text is accepted: "SN=" sets SN to an empty
        // string.
        if (eq == std::string::npos || eq == 0) return Usage("option --keyword: expected KW=TEXT");
        kw = val.substr(0, eq);
        text = val.substr(eq + 1);
      }
      auto& kws = p.areas.front().keywords;
      auto it = std::find_if(kws.begin(), kws.end(),
                             [&kw](const VpdKeyword& k) { return k.keyword == kw; });
      if (it != kws.end()) {
        // Makes the entry plain text whatever kind it was, and drops a stored length, so a length
        // meant for the old data does not stay with the new.
        it->kind = VpdData::Text;
        it->data = text;
        it->length.reset();
      } else {
        auto rv = std::find_if(kws.begin(), kws.end(),
                               [](const VpdKeyword& k) { return k.kind == VpdData::Checksum; });
        // Inserting before the checksum keeps new keywords in the order given: A and then B ends
        // as A, B, checksum. When no checksum entry exists, find_if returns end() and the keyword
        // is appended.
        kws.insert(rv, VpdKeyword{kw, VpdData::Text, text, {}});
      }
    } else if (opt == "--reserved") {
      ok = Number(opt, val, 0xFF, v, error);
      // Changes the length of the first keyword in the last area. The value is stored before ok is
      // tested, but a bad number ends the command below.
      p.areas.back().keywords.front().length = static_cast<uint8_t>(v);
    } else if (opt == "--style") {
      if (val == "lines")
        p.style = VpdStyle::OnePerLine;
      else if (val == "equals")
        p.style = VpdStyle::EqualsSigns;
      else if (val == "oneline")
        p.style = VpdStyle::OneLine;
      else
        return Usage("option --style: lines, equals or oneline");
    } else {
      return Usage("vpd: unknown option " + opt);
    }
    if (!ok) return Usage(error);
  }
  if (out.empty()) return Usage("vpd: --out FILE is required");
  // Runs before either file is written, so rejected parameters leave both outputs untouched. An
  // empty string means that the parameters are accepted.
  const std::string why = CheckVpdParams(p);
  if (!why.empty()) return Usage("vpd: " + why);
  if (!WriteText(out, BuildVpdFile(p), error)) return Fail(error);
  // The second file is optional and comes after the description file, which has already been
  // written if this one fails.
  if (!imageOut.empty() && !WriteFile(imageOut, BuildVpdImage(p), error)) return Fail(error);
  return kExitOk;
}

// ---- eth -----------------------------------------------------------------------------------

int EthCommand(Args& args) {
  EthParams p;
  std::string out, error, val;
  while (!args.done()) {
    const std::string opt = args.next();
    uint32_t v = 0;
    bool ok = true;
    if (opt == "--ipv6") {
      p.ipv6 = true;
      continue;
    }
    if (!args.value(opt, val, error)) return Usage(error);
    if (opt == "--out")
      out = val;
    else if (opt == "--host")
      p.hostName = val;
    else if (opt == "--flags")
      ok = Number(opt, val, 0xFFFFFFFF, v, error), p.flags = v;
    else if (opt == "--media")
      ok = Number(opt, val, 0xFF, v, error), p.mediaState = static_cast<uint8_t>(v);
    else if (opt == "--mac") {
      const auto parts = SplitOn(val, ':');
      std::array<uint8_t, 6> m{};
      ok = parts.size() == 6;
      // Testing ok first keeps the loop out of parts[i] when there are not six parts, and ends it
      // at the first bad octet.
      for (size_t i = 0; ok && i < 6; ++i) {
        // The added 0x makes the octet hexadecimal, so "1A" is 26 and "10" is 16. The length test
        // allows one or two digits, so "A" is accepted as 10, while an octet written as "0x1A" is
        // not.
        ok = !parts[i].empty() && parts[i].size() <= 2 &&
             Number(opt, "0x" + parts[i], 0xFF, v, error);
        m[i] = static_cast<uint8_t>(v);
      }
      // Replaces the message from Number, which would quote a single octet with an added prefix
      // the user did not type.
      if (!ok) error = "option --mac: expected six hexadecimal octets separated by colons";
      p.mac = m;
    } else if (opt == "--ip")
      p.ipAddress = val;
    else if (opt == "--mask")
      p.subnetMask = val;
    else if (opt == "--gateway")
      p.gateway = val;
    else if (opt == "--dns1")
      p.dns1 = val;
    else if (opt == "--dns2")
      p.dns2 = val;
    else
      return Usage("eth: unknown option " + opt);
    if (!ok) return Usage(error);
  }
  if (out.empty()) return Usage("eth: --out FILE is required");
  // The address options are stored as plain text above and not checked there; this call looks at
  // the complete set before the file is written.
  const std::string why = CheckEthParams(p);
  if (!why.empty()) return Usage("eth: " + why);
  if (!WriteText(out, BuildEthFile(p), error)) return Fail(error);
  return kExitOk;
}

// ---- inspect -------------------------------------------------------------------------------

int InspectCommand(Args& args) {
  std::optional<FileKind> kind;
  std::string path, error, val;
  bool json = false;
  while (!args.done()) {
    const std::string opt = args.next();
    if (opt == "--json") {
      json = true;
    } else if (opt == "--as") {
      if (!args.value(opt, val, error)) return Usage(error);
      kind = FileKindFromName(val);
      if (!kind || *kind == FileKind::Unknown)
        return Usage("option --as: firmware, boot, flash, vpd or eth");
    } else if (!path.empty()) {
      return Usage("inspect: one file at a time");
    } else {
      path = opt;
    }
  }
  if (path.empty()) return Usage("inspect: name the file to inspect");
  Bytes data;
  if (!ReadFile(path, data, error)) return Fail(error);
  const FileKind k = kind.value_or(DetectKind(data));
  size_t problems = 0;
  const std::string report =
      json ? InspectJson(data, k, path, &problems) : Inspect(data, k, &problems);
  if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size() ||
      std::fflush(stdout) != 0)
    return Fail("cannot write the report");
  return problems == 0 ? kExitOk : kExitProblems;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    // The same text goes to stderr with status 2 when the command is missing, and to stdout with
    // status 0 when help was asked for.
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string_view cmd = argv[1];
  if (cmd == "--version") {
    std::printf("tamsel-image (Tamsel) %s\n", TAMSEL_VERSION);
    return kExitOk;
  }
  if (cmd == "help" || cmd == "--help" || cmd == "-h") {
    // Only the word "help" looks at a following command name; after --help or -h further words are
    // ignored and the general text is printed.
    if (argc >= 3 && cmd == "help") {
      const CommandSpec* spec = FindCommand(argv[2]);
      if (spec == nullptr) return Usage("unknown command \"" + std::string(argv[2]) + "\"");
      PrintCommandHelp(*spec);
      return kExitOk;
    }
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  // Pairs each command name with its function, separately from the option table, so a new command
  // needs a row in both.
  const struct {
    std::string_view name;
    int (*run)(Args&);
  } commands[] = {{"firmware", FirmwareCommand}, {"boot", BootCommand},
                  {"flash", FlashCommand},       {"vpd", VpdCommand},
                  {"eth", EthCommand},           {"inspect", InspectCommand}};
  for (const auto& c : commands) {
    if (c.name != cmd) continue;
    Args args;
    // Dereferenced without a check, which is valid because each of the six names here also has an
    // entry in Commands().
    const CommandSpec& spec = *FindCommand(c.name);
    // The parser has already printed its message, so only the status is returned.
    if (!args.parse(argc, argv, 2, spec)) return kExitUsage;
    // Tested before the command runs, so "--help" works without the required --out and no file is
    // read or written.
    if (args.help()) {
      PrintCommandHelp(spec);
      return kExitOk;
    }
    return c.run(args);
  }
  // The emptiness test comes first because an empty command word has no first character to look
  // at.
  if (!cmd.empty() && cmd[0] == '-')
    std::fprintf(stderr, "tamsel-image: unknown option \"%s\"\n", argv[1]);
  else
    std::fprintf(stderr, "tamsel-image: unknown command \"%s\"\n", argv[1]);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}
