// Driver-level faults: matching, counting, and their text form.
#include "state/faults.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace emu {
namespace {

struct ErrnoEntry {
  int value;
  const char* name;
};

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

bool ParseU32(std::string_view text, uint32_t& out) {
  if (text.empty()) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 10);
  return ec == std::errc() && p == text.data() + text.size();
}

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

std::string ErrnoName(int err) {
  for (const auto& e : kErrnoNames)
    if (e.value == err) return e.name;
  return std::to_string(err);
}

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

int FaultSet::ioctlError(int adapter, RequestKind kind, bool& changed) {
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
    if (fire && result == 0) result = f.err;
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
  for (const auto& f : ioctls)
    out << "ioctl " << f.adapter << ' ' << RequestKindName(f.kind) << ' ' << ErrnoName(f.err) << ' '
        << FaultWhenName(f.when) << ' ' << f.n << ' ' << f.seen << '\n';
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
      if (!err) return bad("unknown errno");
      opens.push_back({std::string(w[1]), *err});
    } else if (w[0] == "ioctl" && w.size() == 7) {
      IoctlFault f;
      auto kind = ParseRequestKind(w[2]);
      auto err = ParseErrno(w[3]);
      auto when = ParseFaultWhen(w[4]);
      if (!ParseU32(w[1], num) || num > 0xFFFF) return bad("bad adapter number");
      f.adapter = static_cast<int>(num);
      if (!kind) return bad("unknown request kind");
      if (!err) return bad("unknown errno");
      if (!when) return bad("unknown fault timing");
      f.kind = *kind;
      f.err = *err;
      f.when = *when;
      if (!ParseU32(w[5], f.n) || !ParseU32(w[6], f.seen)) return bad("bad count");
      ioctls.push_back(f);
    } else if (w[0] == "dead" && w.size() == 2) {
      if (!ParseU32(w[1], num) || num > 0xFFFF) return bad("bad adapter number");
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
