// Driver-level faults: matching, counting, and their text form.
#include "state/faults.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace emu {
namespace {

// Decides which calls on the emulated driver fail, and turns the set of such faults into text and
// back. Small name tables serve both writing and reading, so each word has one spelling. Asking
// FaultSet for an ioctl error also counts the request and drops used-up faults, so the set must be
// saved after a call that reports a change. Parsing accepts only counters that this counting could
// have left behind. The check of controller faults is separate: it judges key and value texts of
// an adapter's store and touches no FaultSet.
struct ErrnoEntry {
  int value;
  const char* name;
};

// An errno outside this table still survives a round trip: ErrnoName writes it in decimal and
// ParseErrno reads decimal back. Each name is matched exactly, in upper case.
constexpr ErrnoEntry kErrnoNames[] = {
    {EPERM, "EPERM"},           {ENOENT, "ENOENT"},
    {EINTR, "EINTR"},           {EIO, "EIO"},
    {ENXIO, "ENXIO"},           {E2BIG, "E2BIG"},
    {EBADF, "EBADF"},           {EAGAIN, "EAGAIN"},
    {ENOMEM, "ENOMEM"},         {EACCES, "EACCES"},
    {EFAULT, "EFAULT"},         {EBUSY, "EBUSY"},
    {ENODEV, "ENODEV"},         {EINVAL, "EINVAL"},
    {ENOTTY, "ENOTTY"},         {ENOSPC, "ENOSPC"},
    {EROFS, "EROFS"},           {ERANGE, "ERANGE"},
    {ENOSYS, "ENOSYS"},         {ETIMEDOUT, "ETIMEDOUT"},
    {EPROTO, "EPROTO"},         {ECANCELED, "ECANCELED"},
    {EOPNOTSUPP, "EOPNOTSUPP"},
};

struct KindEntry {
  RequestKind kind;
  const char* name;
};
// These words are stored in the faults file, so renaming one makes files already written
// unreadable.
constexpr KindEntry kKindNames[] = {
    {RequestKind::Info, "info"}, {RequestKind::Command, "command"}, {RequestKind::Reset, "reset"},
    {RequestKind::Map, "map"},   {RequestKind::Any, "any"},
};

struct WhenEntry {
  FaultWhen when;
  const char* name;
};
constexpr WhenEntry kWhenNames[] = {
    {FaultWhen::Always, "always"},
    {FaultWhen::Once, "once"},
    {FaultWhen::Nth, "nth"},
    {FaultWhen::From, "from"},
};

// The whole text has to be decimal digits. "12x" stops at the x and "4294967296" overflows; both
// give false, though the first has already put 12 into `out`, so use `out` only after true.
bool ParseU32(std::string_view text, uint32_t& out) {
  if (text.empty()) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 10);
  return ec == std::errc() && p == text.data() + text.size();
}

// Runs of spaces and tabs separate words, so no empty word is returned. The words are views into
// `line` and live only as long as its text.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
      ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t')
      ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A number as the controller reads its values (strtoull with base 0: decimal, 0x hexadecimal,
// a leading 0 octal).
std::optional<uint64_t> ParseValueNumber(std::string_view text) {
  std::string s(text);
  // strtoull would skip a leading space and would turn "-1" into the largest 64-bit value, so such
  // texts are refused before it sees them.
  if (s.empty() || s[0] == '-' || s[0] == '+' || s[0] == ' ') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  // Overflow shows only in errno, which strtoull leaves alone on success; hence the reset above.
  // The test of *end refuses trailing text: "0x" reads as 0 and stops at the x.
  if (errno != 0 || end == s.c_str() || *end != '\0') return std::nullopt;
  return static_cast<uint64_t>(v);
}

bool IsLowerHexPair(std::string_view text) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  return text.size() == 2 && hex(text[0]) && hex(text[1]);
}

// A page id as the controller names it: "TT.NN", or "0f.EE.NN" for an extended page.
bool IsPageId(std::string_view id) {
  if (id.size() == 5)
    return IsLowerHexPair(id.substr(0, 2)) && id[2] == '.' && IsLowerHexPair(id.substr(3));
  // In "0f.14.02" the pairs sit at 3 and 6 and the second dot at 5.
  return id.size() == 8 && id.substr(0, 3) == "0f." && IsLowerHexPair(id.substr(3, 2)) &&
         id[5] == '.' && IsLowerHexPair(id.substr(6));
}

// The kinds of request a controller fault can name.
bool IsFaultKind(std::string_view kind) {
  for (std::string_view plain :
       {"message", "facts", "portfacts", "download", "upload", "clean", "scsi", "raidscsi"})
    if (kind == plain) return true;
  // A typed kind needs exactly two lower-case digits after the dot: "download.0a" passes,
  // "download.0A" and "download." do not.
  for (std::string_view typed : {"download.", "upload."})
    if (kind.substr(0, typed.size()) == typed) return IsLowerHexPair(kind.substr(typed.size()));
  if (kind.substr(0, 7) != "config.") return false;
  std::string_view page = kind.substr(7);
  // The whole text is tried as a page first because a page can itself contain ".a": "1a.a1" is a
  // page, not page "1a" with action 1.
  if (IsPageId(page)) return true;
  // config.<id>.a<A>: one action, A in lower-case hexadecimal (as ".a%x" writes it).
  size_t dot = page.rfind(".a");
  // The last ".a" splits off the action, so "1a.a1.a2" gives page "1a.a1" and action "2".
  if (dot == std::string_view::npos || !IsPageId(page.substr(0, dot))) return false;
  std::string_view action = page.substr(dot + 2);
  if (action.empty() || action.size() > 2) return false;
  for (char c : action)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  // "%x" writes no leading zero, so "5" and "0" are actions while "05" is not a spelling that
  // would ever be looked up.
  return !(action.size() == 2 && action[0] == '0');
}

// Any is a wildcard on the fault's side only.
bool Matches(RequestKind faultKind, RequestKind kind) {
  return faultKind == RequestKind::Any || faultKind == kind;
}

}  // namespace

const char* RequestKindName(RequestKind kind) {
  for (const auto& e : kKindNames)
    if (e.kind == kind) return e.name;
  return "?";
}

std::optional<RequestKind> ParseRequestKind(std::string_view text) {
  for (const auto& e : kKindNames)
    if (text == e.name) return e.kind;
  return std::nullopt;
}

const char* FaultWhenName(FaultWhen when) {
  for (const auto& e : kWhenNames)
    if (e.when == when) return e.name;
  return "?";
}

std::optional<FaultWhen> ParseFaultWhen(std::string_view text) {
  for (const auto& e : kWhenNames)
    if (text == e.name) return e.when;
  return std::nullopt;
}

// The first form that fits the key decides: a fixed key, a page length, a write fault, then the
// suffixes that go with every request kind. A key under "fault." that fits none of them falls
// through to the empty text, just as a key outside that family does.
std::string CheckControllerFault(std::string_view key, std::string_view value) {
  if (key.substr(0, 6) != "fault.") return "";
  std::string_view rest = key.substr(6);
  struct Field {
    std::string_view suffix;
    uint64_t max;
  };
  // The upload corruption and the page length have keys of their own.
  constexpr Field kFixed[] = {
      {"upload.corrupt.offset", 0xFFFFFFFF}, {"upload.corrupt.xor", 0xFF},
      {"upload.corrupt.type", 0xFF},         {"upload.grow", 0xFFFFFF},
      {"message.nth", 0xFFFFFFFF},           {"message.seen", 0xFFFFFFFF},
  };
  // The limit appears in the message in decimal, so 0xFF reads as 255.
  auto checkNumber = [&](uint64_t max, bool wholeWords) -> std::string {
    auto n = ParseValueNumber(value);
    if (!n || *n > max)
      return std::string(key) + ": '" + std::string(value) + "' is not a number from 0 to " +
             std::to_string(max);
    if (wholeWords && *n % 4 != 0)
      return std::string(key) + ": " + std::string(value) + " is not a multiple of 4";
    return "";
  };
  for (const Field& f : kFixed)
    if (rest == f.suffix) return checkNumber(f.max, false);
  // "config." and ".length" have 7 characters each, so a size above 14 leaves at least one for the
  // page and keeps the two from overlapping. "config.1a.03.length" has 19, which leaves the 5 of
  // "1a.03". A page with an action is refused here.
  if (rest.substr(0, 7) == "config." && rest.size() > 7 + 7 &&
      rest.substr(rest.size() - 7) == ".length") {
    std::string_view page = rest.substr(7, rest.size() - 14);
    if (!IsPageId(page)) return std::string(key) + ": unknown page '" + std::string(page) + "'";
    return checkNumber(0x3FFFC, true);
  }
  // The write faults of downloads: download.lies and download.short, also per image type.
  constexpr Field kWriteFaults[] = {{".lies", 1}, {".short", 0xFFFFFFFF}};
  for (const Field& f : kWriteFaults) {
    // The size test comes first, or the subtraction in the second one would wrap around for a
    // short key.
    if (rest.size() <= f.suffix.size() || rest.substr(rest.size() - f.suffix.size()) != f.suffix)
      continue;
    std::string_view kind = rest.substr(0, rest.size() - f.suffix.size());
    // The prefix test alone would let "downloadx" through; IsFaultKind narrows it to "download" or
    // "download.TT". Other kinds, such as "upload.short", are refused rather than ignored.
    if (kind.substr(0, 8) != "download" || !IsFaultKind(kind))
      return std::string(key) + ": not a download kind '" + std::string(kind) + "'";
    return checkNumber(f.max, false);
  }
  constexpr Field kPerKind[] = {{".status", 0x7FFF}, {".loginfo", 0xFFFFFFFF}, {".once", 1}};
  for (const Field& f : kPerKind) {
    if (rest.size() <= f.suffix.size() || rest.substr(rest.size() - f.suffix.size()) != f.suffix)
      continue;
    std::string_view kind = rest.substr(0, rest.size() - f.suffix.size());
    if (!IsFaultKind(kind))
      return std::string(key) + ": unknown request kind '" + std::string(kind) + "'";
    return checkNumber(f.max, false);
  }
  return "";
}

std::string ErrnoName(int err) {
  for (const auto& e : kErrnoNames)
    if (e.value == err) return e.name;
  return std::to_string(err);
}

// Zero is refused because openError and ioctlError return 0 for "no failure"; numbers from 1 to
// 4095 are taken.
std::optional<int> ParseErrno(std::string_view text) {
  for (const auto& e : kErrnoNames)
    if (text == e.name) return e.value;
  uint32_t n = 0;
  if (ParseU32(text, n) && n > 0 && n < 4096) return static_cast<int>(n);
  return std::nullopt;
}

int FaultSet::openError(std::string_view node) const {
  for (const auto& f : opens)
    if (f.node == node) return f.err;
  return 0;
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return std::to_string(signal);
  }
}

std::optional<int> ParseSignal(std::string_view text) {
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string name = SignalName(s);
    if (text == name || text == std::string_view(name).substr(3) || text == std::to_string(s))
      return s;
  }
  return std::nullopt;
}

int FaultSet::ioctlError(int adapter, RequestKind kind, bool& changed, int* signal) {
  int result = 0;
  for (size_t i = 0; i < ioctls.size();) {
    IoctlFault& f = ioctls[i];
    if (f.adapter != adapter || !Matches(f.kind, kind)) {
      ++i;
      continue;
    }
    ++f.seen;
    changed = true;
    bool fire = false;
    switch (f.when) {
      case FaultWhen::Always:
        fire = true;
        break;
      case FaultWhen::Once:
        fire = true;
        break;
      case FaultWhen::Nth:
        fire = f.seen == f.n;
        break;
      case FaultWhen::From:
        fire = f.seen >= f.n;
        break;
    }
    if (fire && f.signal != 0) {
      if (signal != nullptr && *signal == 0) *signal = f.signal;
    } else if (fire && result == 0) {
      result = f.err;
    }
    bool spent = (f.when == FaultWhen::Once && fire) || (f.when == FaultWhen::Nth && f.seen >= f.n);
    if (spent) {
      ioctls.erase(ioctls.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return result;
}

bool FaultSet::isDead(int adapter) const {
  for (int d : dead)
    if (d == adapter) return true;
  return false;
}

std::string FaultSet::serialize() const {
  std::ostringstream out;
  out << "tamsel-emu-faults 1\n";
  for (const auto& f : opens)
    out << "open " << f.node << ' ' << ErrnoName(f.err) << '\n';
  for (const auto& f : ioctls) {
    if (f.signal != 0)
      out << "signal " << f.adapter << ' ' << RequestKindName(f.kind) << ' '
          << SignalName(f.signal);
    else
      out << "ioctl " << f.adapter << ' ' << RequestKindName(f.kind) << ' ' << ErrnoName(f.err);
    out << ' ' << FaultWhenName(f.when) << ' ' << f.n << ' ' << f.seen << '\n';
  }
  for (int d : dead)
    out << "dead " << d << '\n';
  return out.str();
}

bool FaultSet::parse(std::string_view text, std::string& error) {
  clear();
  size_t lineNo = 0;
  bool first = true;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++lineNo;
    auto bad = [&](const char* why) {
      error = "faults line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    if (first) {
      if (line != "tamsel-emu-faults 1") return bad("not a fault list of this emulator");
      first = false;
      continue;
    }
    auto w = Words(line);
    if (w.empty()) continue;
    uint32_t num = 0;
    if (w[0] == "open" && w.size() == 3) {
      auto err = ParseErrno(w[2]);
      if (openError(w[1]) != 0) return bad("a second fault for the same node");
      if (!err) return bad("unknown errno");
      opens.push_back({std::string(w[1]), *err});
    } else if ((w[0] == "ioctl" || w[0] == "signal") && w.size() == 7) {
      IoctlFault f;
      const bool isSignal = w[0] == "signal";
      auto kind = ParseRequestKind(w[2]);
      auto err = isSignal ? ParseSignal(w[3]) : ParseErrno(w[3]);
      auto when = ParseFaultWhen(w[4]);
      if (!ParseU32(w[1], num) || num > 0xFFFF) return bad("bad adapter number");
      f.adapter = static_cast<int>(num);
      if (!kind) return bad("unknown request kind");
      if (!err) return bad(isSignal ? "unknown signal" : "unknown errno");
      if (!when) return bad("unknown fault timing");
      f.kind = *kind;
      (isSignal ? f.signal : f.err) = *err;
      f.when = *when;
      if (!ParseU32(w[5], f.n) || !ParseU32(w[6], f.seen)) return bad("bad count");
      // always and once take no count; nth and from count from 1. A once or nth fault is gone
      // once it has fired, so one that is still listed has not reached its request.
      bool counted = f.when == FaultWhen::Nth || f.when == FaultWhen::From;
      if (counted ? f.n == 0 : f.n != 0) return bad("count does not fit the timing");
      if ((f.when == FaultWhen::Once && f.seen != 0) || (f.when == FaultWhen::Nth && f.seen >= f.n))
        return bad("a fault that has already fired");
      ioctls.push_back(f);
    } else if (w[0] == "dead" && w.size() == 2) {
      if (!ParseU32(w[1], num) || num > 0xFFFF) return bad("bad adapter number");
      if (isDead(static_cast<int>(num))) return bad("adapter listed twice");
      dead.push_back(static_cast<int>(num));
    } else {
      return bad("unknown fault");
    }
  }
  if (first) {
    error = "faults: empty file";
    return false;
  }
  return true;
}

std::string FaultSet::describe() const {
  std::ostringstream out;
  for (const auto& f : opens)
    out << "  open " << f.node << " fails with " << ErrnoName(f.err) << '\n';
  for (const auto& f : ioctls) {
    if (f.signal != 0)
      out << "  adapter " << f.adapter << ": " << RequestKindName(f.kind)
          << " requests preceded by " << SignalName(f.signal);
    else
      out << "  adapter " << f.adapter << ": " << RequestKindName(f.kind) << " requests fail with "
          << ErrnoName(f.err);
    switch (f.when) {
      case FaultWhen::Always:
        out << " (always)";
        break;
      case FaultWhen::Once:
        out << " (once)";
        break;
      case FaultWhen::Nth:
        out << " (request " << f.n << " only)";
        break;
      case FaultWhen::From:
        out << " (from request " << f.n << " on)";
        break;
    }
    out << ", " << f.seen << " seen\n";
  }
  for (int d : dead)
    out << "  adapter " << d << ": controller does not answer\n";
  return out.str();
}

}  // namespace emu
