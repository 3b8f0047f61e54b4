// The state store: adapters, their blobs and values, the fleet manifest, atomic saving and the
// directory lock.
#include "state/state.h"

#include "state/counters.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <thread>

namespace emu {
namespace {

namespace fs = std::filesystem;

// Keeps an emulator state in a directory: a fleet file naming the adapters, a folder for each with
// its identity, values and blobs, a faults file and a lock file. Loading checks everything but
// leaves values as escaped text and blobs on disk until they are asked for; changes are held apart
// from what was loaded. Each change raises a flag the Fleet shares with its adapters, and saving
// writes only what is marked, or everything when forced. Loading and saving take no lock
// themselves, so a caller that shares the directory must hold a StateLock from load to save.
constexpr std::string_view kFleetHeader = "tamsel-emu-state 1";
constexpr std::string_view kValuesHeader = "tamsel-emu-values 1";
constexpr std::string_view kIdentityHeader = "tamsel-emu-identity 1";

// The control nodes the emulated driver can present.
constexpr std::string_view kNodes[] = {"/dev/vorn2ctl_fd", "/dev/vorn2ctl", "/dev/hpvsactl",
                                       "/dev/vorn3ctl"};

// An exact comparison of the whole path. Identities, added adapters and open faults all pass
// through it, so a new node has to be in kNodes first.
bool KnownNode(std::string_view node) {
  for (auto n : kNodes)
    if (n == node) return true;
  return false;
}

// A descriptor just opened, moved above 0 to 2 when it took one of them: the emulator lives
// inside other programs, and a state file that took a closed standard descriptor would receive
// their output.
int AboveStandard(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  int high = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return high;
}

// open(2) that never hands back descriptors 0 to 2.
int OpenHigh(const char* path, int flags, mode_t mode = 0) {
  return AboveStandard(::open(path, flags | O_CLOEXEC, mode));
}

// openat(2) relative to a folder, with the same guard.
int OpenAtHigh(int folder, const char* name, int flags) {
  return AboveStandard(::openat(folder, name, flags | O_CLOEXEC));
}

std::string ErrText(int err) {
  return std::strerror(err);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes one level only, so callers create a parent before its child. A directory that is already
// there counts as success; a plain file of that name does not, and the message then still carries
// EEXIST.
bool MakeDir(const std::string& path, std::string& error) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  if (errno == EEXIST) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  }
  error = path + ": cannot create directory: " + ErrText(errno);
  return false;
}

// Decimal, or hexadecimal after 0x; a leading zero has no meaning, so "010" is 10. Signs, blanks
// and trailing text are refused. `out` may have been written even when the answer is false.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t& out) {
  int base = 10;
  // A bare "0x" is too short for this branch and then fails as decimal at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && p == text.data() + text.size() && out <= max;
}

// A final line break adds no empty line, but blank lines inside are kept, so index + 1 is the line
// number. The lines are views into `text`.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Calls entry(name) for every entry of a directory until it returns false (its message in
// error). The entries are read with getdents64 into a buffer on the stack: a state is listed
// directory by directory, and each DIR stream would allocate (and fault in) a buffer of its own.
// atEnd(fd) is called with the folder's descriptor once every entry was seen, before it is closed.
template <typename Entry, typename AtEnd = void (*)(int)>
bool ListDirectory(
    const std::string& path, std::string& error, Entry&& entry, AtEnd&& atEnd = [](int) {}) {
  const int fd = OpenHigh(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    error = path + ": " + ErrText(errno);
    return false;
  }
  alignas(8) char buf[8192];
  for (;;) {
    const ssize_t n = ::getdents64(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : 0;
      if (err == 0) atEnd(fd);
      ::close(fd);
      if (err != 0) error = path + ": " + ErrText(err);
      return err == 0;
    }
    constexpr size_t kNameAt = offsetof(struct dirent64, d_name);
    for (size_t at = 0; at + kNameAt <= static_cast<size_t>(n);) {
      unsigned short reclen = 0;
      std::memcpy(&reclen, buf + at + offsetof(struct dirent64, d_reclen), sizeof reclen);
      if (reclen <= kNameAt || reclen > static_cast<size_t>(n) - at) break;
      const char* nameStart = buf + at + kNameAt;
      if (!entry(std::string_view(nameStart, ::strnlen(nameStart, reclen - kNameAt)))) {
        ::close(fd);
        return false;
      }
      at += reclen;
    }
  }
}

// Blob names become file names: letters, digits, '_', '-' and '.' (not leading) stay, every
// other byte is written as %XX.
std::string EncodeBlobName(std::string_view name) {
  // For example ".a b" becomes "%2Ea%20b". Since '%' is itself escaped, decoding has one reading;
  // '/' is escaped too, so a name cannot lead out of the blobs folder. The escaped leading dot
  // keeps stored names apart from temporary files, which loadBlobNames skips.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-' || (c == '.' && i > 0);
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Copies up to each '%', then turns the two digits after it into one byte. `name` is partly filled
// when the answer is false. An empty result is refused, so no blob has an empty name.
bool DecodeBlobName(std::string_view file, std::string& name) {
  name.clear();
  for (;;) {
    const size_t pct = file.find('%');
    name.append(file.substr(0, pct));
    if (pct == std::string_view::npos) break;
    // Both digits must be there: in "a%2" the '%' is at 1 and the size is 3, so 1 + 2 >= 3 refuses
    // it.
    if (pct + 2 >= file.size()) return false;
    const int high = HexDigit(file[pct + 1]), low = HexDigit(file[pct + 2]);
    if (high < 0 || low < 0) return false;
    name.push_back(static_cast<char>(high * 16 + low));
    file.remove_prefix(pct + 3);
  }
  return !name.empty();
}

// `width` is a minimum: Hex(5, 4) gives "0x0005", and a larger value is written in full.
// ParseNumber reads the result back.
std::string Hex(uint64_t v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", width, static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

// ---- files ----------------------------------------------------------------------------------

namespace {

void AdviseHugePages(void* data, size_t size) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (size < 2 * kHuge) return;
  const auto start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t from = (start + kHuge - 1) / kHuge * kHuge;
  const uintptr_t to = (start + size) / kHuge * kHuge;
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// The bytes of a file into a vector or a string: a regular file is read at the size it has when
// it is opened, straight into the result and in one read unless the system hands back less; any
// other file (a pipe) is read on to its end.
template <typename Bytes>
bool ReadFileInto(const std::string& path, Bytes& out, std::string& error) {
  out.clear();
  int fd = OpenHigh(path.c_str(), O_RDONLY);
  if (fd < 0) {
    error = path + ": " + ErrText(errno);
    return false;
  }
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  size_t expected = regular && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  // One byte more than the size says, so the end is seen by the same read.
  out.reserve(expected + 1);
  AdviseHugePages(out.data(), expected + 1);
  out.resize(expected + 1);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = path + ": read failed: " + ErrText(errno);
      ::close(fd);
      out.clear();
      return false;
    }
    if (n == 0) break;
    Count(Counters().stateRead, static_cast<size_t>(n));
    used += static_cast<size_t>(n);
    // A regular file read to the size it had is read whole (no further read to see its end).
    if (regular && used == expected) break;
  }
  ::close(fd);
  out.resize(used);
  return true;
}

}  // namespace

void MakeRoom(std::vector<uint8_t>& out, size_t size) {
  out.clear();
  out.reserve(size);
  AdviseHugePages(out.data(), size);
  out.resize(size);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  return ReadFileInto(path, out, error);
}

bool ReadBoundedText(const std::string& path, size_t limit, std::string_view kind, std::string& out,
                     std::string& error) {
  const std::string tooLarge = path + ": larger than " + std::string(kind) + " can be (at most " +
                               std::to_string(limit) + " bytes)";
  out.clear();
  int fd = OpenHigh(path.c_str(), O_RDONLY);
  if (fd < 0) {
    error = path + ": " + ErrText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<unsigned long long>(st.st_size) > limit) {
      ::close(fd);
      error = tooLarge;
      return false;
    }
    out.reserve(static_cast<size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = path + ": read failed: " + ErrText(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    const void* nul = std::memchr(buf, '\0', static_cast<size_t>(n));
    if (nul != nullptr) {
      error =
          path + ": not " + std::string(kind) + " (a NUL byte at offset " +
          std::to_string(out.size() + static_cast<size_t>(static_cast<const char*>(nul) - buf)) +
          ")";
      ::close(fd);
      return false;
    }
    if (static_cast<size_t>(n) > limit - out.size()) {
      error = tooLarge;
      ::close(fd);
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

namespace {

// Blobs from this size on are compared with their file before they are written.
constexpr size_t kCompareBeforeWrite = size_t{64} << 10;

// Whether the file at path holds exactly these bytes (compared piece by piece).
bool FileHolds(const std::string& path, std::span<const uint8_t> bytes) {
  const int fd = OpenHigh(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<uint64_t>(st.st_size) == bytes.size();
  uint8_t piece[65536];
  for (size_t at = 0; same && at < bytes.size();) {
    const ssize_t n =
        ::pread(fd, piece, std::min(sizeof piece, bytes.size() - at), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = false;
      break;
    }
    Count(Counters().stateRead, static_cast<size_t>(n));
    Count(Counters().scanned, static_cast<size_t>(n));
    same = std::memcmp(piece, bytes.data() + at, static_cast<size_t>(n)) == 0;
    at += static_cast<size_t>(n);
  }
  ::close(fd);
  return same;
}

}  // namespace

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, std::string& error) {
  // The temporary file starts with a dot, which no stored name does, so a leftover of a process
  // that died mid-write is never taken for part of the state.
  size_t slash = path.rfind('/');
  std::string tmp = slash == std::string::npos
                        ? "." + path + ".tmp." + std::to_string(::getpid())
                        : path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp." +
                              std::to_string(::getpid());
  int fd = OpenHigh(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    error = tmp + ": " + ErrText(errno);
    return false;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = tmp + ": write failed: " + ErrText(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    Count(Counters().stateWritten, static_cast<size_t>(n));
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    error = tmp + ": " + ErrText(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    error = path + ": rename failed: " + ErrText(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

static bool WriteText(const std::string& path, const std::string& text, std::string& error) {
  return WriteFileAtomic(path, text.data(), text.size(), error);
}

static bool ReadText(const std::string& path, std::string& text, std::string& error) {
  return ReadFileInto(path, text, error);
}

namespace {

// The lines of a text one by one (the last one need not end in a line break), numbered from 1.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}
  bool next(std::string_view& line) {
    if (rest_.empty()) return false;
    const size_t nl = rest_.find('\n');
    line = rest_.substr(0, nl);
    // Without the case for npos, nl + 1 would wrap to 0 and the last line would be returned for
    // ever.
    rest_.remove_prefix(nl == std::string_view::npos ? rest_.size() : nl + 1);
    ++number_;
    return true;
  }
  size_t number() const { return number_; }

 private:
  std::string_view rest_;
  size_t number_ = 0;
};

}  // namespace

// The result holds no raw tab or line break, which lets valuesText use them as separators. Bytes
// from 0x80 up pass unchanged, so UTF-8 text stays readable in the file.
std::string EscapeText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // The control characters without a letter of their own: byte 0x01 becomes "\x01", always
        // with two digits, as UnescapeText expects.
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  return out;
}

// Reverses EscapeText and refuses a backslash that starts no known escape. After false, `out`
// holds the part decoded so far.
bool UnescapeText(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      // A run of plain characters is copied at once: most entries hold no escape at all.
      const size_t end = std::min(text.find('\\', i), text.size());
      // The loop's own ++i follows, hence end - 1. With plain text up to index 2, i becomes 1 here
      // and 2 at the next round, which is the backslash.
      out.append(text.substr(i, end - i));
      i = end - 1;
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case '\\':
        out.push_back('\\');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'x': {
        // i is at the 'x', so the two digits are at i + 1 and i + 2 and both must exist.
        if (i + 2 >= text.size()) return false;
        uint64_t v = 0;
        if (!ParseNumber(std::string("0x") + std::string(text.substr(i + 1, 2)), 0xFF, v))
          return false;
        out.push_back(static_cast<char>(v));
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// ---- one adapter ----------------------------------------------------------------------------

AdapterState::AdapterState(AdapterIdentity id) : id_(std::move(id)) {}

// The flag is null until a Fleet attaches the adapter; the adapter's own marks still record the
// change.
void AdapterState::changed() {
  if (changeFlag_) *changeFlag_ = true;
}

// Changes made before the flag was attached are reported at once. The flag is only ever raised
// here; Fleet::save lowers it.
void AdapterState::setChangeFlag(bool* flag) {
  changeFlag_ = flag;
  if (flag && dirty()) *flag = true;
}

// The identity counts as changed from this call on, whether or not the caller writes to it. A
// reference kept past a save can change it without a mark, so ask again for each change.
AdapterIdentity& AdapterState::mutableIdentity() {
  identityDirty_ = true;
  changed();
  return id_;
}

// ---- blobs

namespace {

// Position of a name in a list of names in order.
std::vector<std::string_view>::iterator FindName(std::vector<std::string_view>& names,
                                                 std::string_view name) {
  // A binary search, so the list must be sorted; loadBlobNames sorts it and later erasures keep
  // the order.
  auto it = std::lower_bound(names.begin(), names.end(), name);
  return it != names.end() && *it == name ? it : names.end();
}

}  // namespace

std::vector<uint8_t>* AdapterState::readStoredBlob(std::string_view name) const {
  auto stored = FindName(storedBlobs_, name);
  if (stored == storedBlobs_.end()) return nullptr;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(dir_ + "/blobs/" + EncodeBlobName(name), bytes, error)) {
    if (sink_) sink_("tamsel-emu: blob " + std::string(name) + " cannot be read: " + error);
    return nullptr;
  }
  if (openBlobName_ == name) closeStoredBlobFile();
  auto& slot =
      blobs_.emplace(std::string(name), std::make_shared<std::vector<uint8_t>>(std::move(bytes)))
          .first->second;
  storedBlobs_.erase(stored);  // from now on the bytes are here
  return slot.get();
}

int AdapterState::storedBlobFile(std::string_view name) const {
  if (openBlobFd_ >= 0 && openBlobName_ == name) return openBlobFd_;
  if (FindName(storedBlobs_, name) == storedBlobs_.end()) return -1;
  closeStoredBlobFile();
  const std::string path = dir_ + "/blobs/" + EncodeBlobName(name);
  const int fd = OpenHigh(path.c_str(), O_RDONLY);
  if (fd < 0) {
    if (sink_)
      sink_("tamsel-emu: blob " + std::string(name) + " cannot be read: " + path + ": " +
            ErrText(errno));
    return -1;
  }
  openBlobFd_ = fd;
  openBlobName_ = std::string(name);
  return fd;
}

void AdapterState::closeStoredBlobFile() const {
  if (openBlobFd_ >= 0) ::close(openBlobFd_);
  openBlobFd_ = -1;
  openBlobName_.clear();
}

AdapterState::~AdapterState() {
  closeStoredBlobFile();
}

const std::vector<uint8_t>* AdapterState::blob(std::string_view name) const {
  auto it = blobs_.find(name);
  return it != blobs_.end() ? it->second.get() : readStoredBlob(name);
}

const std::vector<uint8_t>* AdapterState::heldBlob(std::string_view name) const {
  auto it = blobs_.find(name);
  return it != blobs_.end() ? it->second.get() : nullptr;
}

void AdapterState::touch(std::string_view name) {
  std::string key(name);
  blobsErased_.erase(key);
  blobsTouched_.insert(std::move(key));
  if (auto mark = blobMarks_.find(name); mark != blobMarks_.end()) blobMarks_.erase(mark);
  changed();
}

void AdapterState::forgetStored(std::string_view name) {
  if (openBlobName_ == name) closeStoredBlobFile();
  if (auto stored = FindName(storedBlobs_, name); stored != storedBlobs_.end())
    storedBlobs_.erase(stored);
}

std::vector<uint8_t>& AdapterState::putBlob(std::string_view name) {
  touch(name);
  // The caller may change part of the bytes: it gets them as they are stored (none when the
  // file cannot be read), its own copy when another name shares them.
  auto it = blobs_.find(name);
  if (it == blobs_.end() && readStoredBlob(name)) it = blobs_.find(name);
  if (it == blobs_.end()) {
    forgetStored(name);
    it = blobs_.emplace(std::string(name), std::make_shared<std::vector<uint8_t>>()).first;
  } else if (it->second.use_count() > 1) {
    Count(Counters().inside, it->second->size());
    it->second = std::make_shared<std::vector<uint8_t>>(*it->second);
  }
  return *it->second;
}

void AdapterState::replaceBlob(std::string_view name, std::vector<uint8_t>&& bytes) {
  touch(name);
  forgetStored(name);
  auto held = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  if (auto it = blobs_.find(name); it != blobs_.end()) {
    it->second = std::move(held);
  } else {
    blobs_.emplace(std::string(name), std::move(held));
  }
}

void AdapterState::copyBlob(std::string_view from, std::string_view to) {
  if (from == to || !blob(from)) return;
  std::shared_ptr<std::vector<uint8_t>> shared = blobs_.find(from)->second;
  touch(to);
  forgetStored(to);
  if (auto it = blobs_.find(to); it != blobs_.end()) {
    it->second = std::move(shared);
  } else {
    blobs_.emplace(std::string(to), std::move(shared));
  }
}

// Blobs up to this size are read whole when a piece of them is first asked for.
constexpr size_t kSmallBlob = size_t{1} << 20;

// Most blobs (pages, boot images, small images) are smaller than this: one read of a first
// piece of this size that comes back short holds the whole file, and its size is not asked for.
constexpr size_t kFirstPiece = 16384;

const std::vector<uint8_t>* AdapterState::heldOrSmall(std::string_view name) const {
  if (const std::vector<uint8_t>* held = heldBlob(name)) return held;
  // A file kept open is a large blob being read in pieces: its first piece was tried already.
  const bool alreadyOpen = openBlobFd_ >= 0 && openBlobName_ == name;
  const int fd = storedBlobFile(name);
  if (fd < 0) return nullptr;
  std::vector<uint8_t> bytes;
  if (!alreadyOpen) {
    uint8_t first[kFirstPiece];
    ssize_t n;
    do {
      n = ::pread(fd, first, sizeof first, 0);
    } while (n < 0 && errno == EINTR);
    if (n >= 0 && static_cast<size_t>(n) < sizeof first) {
      Count(Counters().stateRead, static_cast<size_t>(n));
      Count(Counters().inside, static_cast<size_t>(n));
      bytes.assign(first, first + n);
      return keepSmall(name, std::move(bytes));
    }
    if (n > 0) Count(Counters().stateRead, static_cast<size_t>(n));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<size_t>(st.st_size) > kSmallBlob)
    return nullptr;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    Count(Counters().stateRead, static_cast<size_t>(n));
    done += static_cast<size_t>(n);
  }
  if (done != bytes.size()) return nullptr;  // it changed meanwhile: read in pieces
  return keepSmall(name, std::move(bytes));
}

// A stored blob read whole is held from now on.
const std::vector<uint8_t>* AdapterState::keepSmall(std::string_view name,
                                                    std::vector<uint8_t>&& bytes) const {
  closeStoredBlobFile();
  auto stored = FindName(storedBlobs_, name);
  auto& slot =
      blobs_.emplace(std::string(name), std::make_shared<std::vector<uint8_t>>(std::move(bytes)))
          .first->second;
  storedBlobs_.erase(stored);
  return slot.get();
}

std::optional<size_t> AdapterState::blobSize(std::string_view name) const {
  if (const std::vector<uint8_t>* held = heldOrSmall(name)) return held->size();
  const int fd = storedBlobFile(name);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<size_t>(st.st_size);
}

size_t AdapterState::readBlob(std::string_view name, size_t offset, std::span<uint8_t> out) const {
  if (const std::vector<uint8_t>* held = heldOrSmall(name)) {
    if (offset >= held->size()) return 0;
    const size_t n = std::min(out.size(), held->size() - offset);
    Count(Counters().inside, n);
    std::memcpy(out.data(), held->data() + offset, n);
    return n;
  }
  const int fd = storedBlobFile(name);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    Count(Counters().stateRead, static_cast<size_t>(n));
    done += static_cast<size_t>(n);
  }
  return done;
}

bool AdapterState::blobEquals(std::string_view name, std::span<const uint8_t> bytes) const {
  if (const std::vector<uint8_t>* held = heldOrSmall(name)) {
    if (held->size() != bytes.size()) return false;
    Count(Counters().scanned, bytes.size());
    return bytes.empty() || std::memcmp(held->data(), bytes.data(), bytes.size()) == 0;
  }
  // On disk: compared piece by piece, and never brought in whole.
  const std::optional<size_t> size = blobSize(name);
  if (!size || *size != bytes.size()) return false;
  uint8_t piece[65536];
  for (size_t at = 0; at < bytes.size();) {
    const size_t want = std::min(sizeof piece, bytes.size() - at);
    if (readBlob(name, at, std::span<uint8_t>(piece, want)) != want) return false;
    Count(Counters().scanned, want);
    if (std::memcmp(piece, bytes.data() + at, want) != 0) return false;
    at += want;
  }
  return true;
}

void AdapterState::markBlob(std::string_view name, uint32_t mark) {
  if (heldBlob(name) == nullptr) return;  // only bytes that cannot change behind the store
  blobMarks_.insert_or_assign(std::string(name), mark);
}

uint32_t AdapterState::blobMark(std::string_view name) const {
  auto it = blobMarks_.find(name);
  return it != blobMarks_.end() ? it->second : 0;
}

void AdapterState::eraseBlob(std::string_view name) {
  if (auto it = blobs_.find(name); it != blobs_.end()) {
    blobs_.erase(it);
  } else if (auto stored = FindName(storedBlobs_, name); stored != storedBlobs_.end()) {
    forgetStored(name);
  } else {
    return;
  }
  std::string key(name);
  blobsTouched_.erase(key);
  if (auto mark = blobMarks_.find(name); mark != blobMarks_.end()) blobMarks_.erase(mark);
  blobsErased_.insert(std::move(key));
  changed();
}

std::vector<std::string> AdapterState::blobNames(std::string_view prefix) const {
  // Both lists are in name order and hold no name twice between them.
  std::vector<std::string> names;
  // In sorted order the names with one prefix stand together, starting at the first name not less
  // than the prefix. Both lists start there and are merged until neither has a match; an empty
  // prefix takes in everything. The names returned are copies, so a caller may load or erase blobs
  // while going through them, as a forced save does.
  auto held = blobs_.lower_bound(prefix);
  auto stored = std::lower_bound(storedBlobs_.begin(), storedBlobs_.end(), prefix);
  auto inHeld = [&] {
    return held != blobs_.end() && std::string_view(held->first).substr(0, prefix.size()) == prefix;
  };
  auto inStored = [&] {
    return stored != storedBlobs_.end() && stored->substr(0, prefix.size()) == prefix;
  };
  while (inHeld() || inStored()) {
    if (inHeld() && (!inStored() || std::string_view(held->first) < *stored)) {
      names.push_back((held++)->first);
    } else {
      names.emplace_back(*stored++);
    }
  }
  return names;
}

// ---- values

const AdapterState::StoredValue* AdapterState::storedValue(std::string_view key) const {
  // Relies on the key order that loadValues establishes. The pointer leads into storedValues_ and
  // ends with the next load.
  auto it = std::lower_bound(storedValues_.begin(), storedValues_.end(), key,
                             [](const StoredValue& v, std::string_view k) { return v.key < k; });
  return it != storedValues_.end() && it->key == key ? &*it : nullptr;
}

std::optional<std::string> AdapterState::value(std::string_view key) const {
  // Changes win over the loaded text. An entry without a value marks an erased key, so it hides
  // the stored one and the result is empty.
  if (auto it = changedValues_.find(key); it != changedValues_.end()) return it->second;
  const StoredValue* stored = storedValue(key);
  if (!stored) return std::nullopt;
  std::string text;
  UnescapeText(stored->text, text);  // checked at the load
  return text;
}

void AdapterState::setValue(std::string_view key, std::string_view text) {
  // Writing the same text again causes no save. An unset key differs from one set to an empty
  // text, so the empty text is stored.
  if (value(key) == text) return;
  changedValues_.insert_or_assign(std::string(key), std::string(text));
  valuesDirty_ = true;
  changed();
}

void AdapterState::eraseValue(std::string_view key) {
  if (!value(key)) return;
  // The loaded text is not edited, so an erasure is itself an entry; removing the change instead
  // would bring the stored value back.
  changedValues_.insert_or_assign(std::string(key), std::nullopt);
  valuesDirty_ = true;
  changed();
}

bool AdapterState::hasValues(std::string_view prefix) const {
  // A changed key that is not erased, or a stored one that no change erased.
  auto startsWith = [&](std::string_view key) { return key.substr(0, prefix.size()) == prefix; };
  for (auto change = changedValues_.lower_bound(prefix);
       change != changedValues_.end() && startsWith(change->first); ++change)
    if (change->second) return true;
  for (auto stored =
           std::lower_bound(storedValues_.begin(), storedValues_.end(), prefix,
                            [](const StoredValue&v, std::string_view k) { return v.key < k; });
       stored != storedValues_.end() && startsWith(stored->key); ++stored) {
    auto change = changedValues_.find(stored->key);
    if (change == changedValues_.end() || change->second) return true;
  }
  return false;
}

std::vector<std::string> AdapterState::valueKeys(std::string_view prefix) const {
  // The stored keys and the changed ones, both in key order; a changed key stands for the
  // stored one of the same name, an erased one for none.
  std::vector<std::string> keys;
  auto change = changedValues_.lower_bound(prefix);
  auto stored =
      std::lower_bound(storedValues_.begin(), storedValues_.end(), prefix,
                       [](const StoredValue& v, std::string_view k) { return v.key < k; });
  auto inChanged = [&] {
    return change != changedValues_.end() &&
           std::string_view(change->first).substr(0, prefix.size()) == prefix;
  };
  auto inStored = [&] {
    return stored != storedValues_.end() && stored->key.substr(0, prefix.size()) == prefix;
  };
  while (inChanged() || inStored()) {
    // On equal keys the change goes first and the stored entry is skipped. With a, b and c stored,
    // b erased and d added, the result is a, c, d.
    if (inChanged() && (!inStored() || std::string_view(change->first) <= stored->key)) {
      if (inStored() && std::string_view(change->first) == stored->key) ++stored;
      if (change->second) keys.push_back(change->first);
      ++change;
    } else {
      keys.emplace_back((stored++)->key);
    }
  }
  return keys;
}

std::string AdapterState::valuesText() const {
  std::string out(kValuesHeader);
  out += '\n';
  // valueKeys skips erased keys, so value(key) is set for each one. Writing them in order lets the
  // next load do without its sort.
  for (const std::string& key : valueKeys("")) {
    out += EscapeText(key);
    out += '\t';
    out += EscapeText(*value(key));
    out += '\n';
  }
  return out;
}

void AdapterState::transcript(std::string_view line) {
  if (sink_) sink_(line);
}

// Worked out from the marks, which save clears part by part.
bool AdapterState::dirty() const {
  return identityDirty_ || valuesDirty_ || !blobsTouched_.empty() || !blobsErased_.empty();
}

// ---- loading

bool AdapterState::load(const std::string& dir, std::string& error, bool keep,
                        std::span<const std::string_view> readAhead) {
  if (!loadIdentity(dir, error) || !loadValues(dir, error, keep) ||
      !loadBlobNames(dir, error, keep, readAhead))
    return false;
  identityDirty_ = false;
  valuesDirty_ = false;
  blobsTouched_.clear();
  blobsErased_.clear();
  return true;
}

bool AdapterState::loadIdentity(const std::string& dir, std::string& error) {
  std::string text;
  if (!ReadText(dir + "/identity", text, error)) return false;
  LineReader lines(text);
  std::string_view line;
  if (!lines.next(line) || line != kIdentityHeader) {
    error = dir + "/identity: not an adapter identity of this emulator";
    return false;
  }
  AdapterIdentity id;
  // Entries may come in any order, and the last of a repeated key counts.
  while (lines.next(line)) {
    if (line.empty()) continue;
    auto bad = [&] {
      error = dir + "/identity line " + std::to_string(lines.number()) + ": bad entry";
      return false;
    };
    // Only the first space separates, so a driver version may contain spaces.
    size_t sp = line.find(' ');
    if (sp == std::string_view::npos) return bad();
    std::string_view key = line.substr(0, sp), val = line.substr(sp + 1);
    uint64_t n = 0;
    if (key == "node") {
      if (!KnownNode(val)) return bad();
      id.node = std::string(val);
    } else if (key == "driver-version") {
      std::string s;
      // The limit applies to the text after its escapes are resolved, as it does in Fleet::add.
      if (!UnescapeText(val, s) || s.size() > 31) return bad();
      id.driverVersion = s;
    } else if (!ParseNumber(val, 0xFFFFFFFF, n)) {
      return bad();
    } else if (key == "ioc" && n <= 254) {
      id.iocNumber = static_cast<uint32_t>(n);
    } else if (key == "vendor" && n <= 0xFFFF) {
      id.vendorId = static_cast<uint16_t>(n);
    } else if (key == "device-id" && n <= 0xFFFF) {
      id.deviceId = static_cast<uint16_t>(n);
    } else if (key == "revision" && n <= 0xFF) {
      id.revision = static_cast<uint8_t>(n);
    } else if (key == "subsystem-vendor" && n <= 0xFFFF) {
      id.subVendorId = static_cast<uint16_t>(n);
    } else if (key == "subsystem-device" && n <= 0xFFFF) {
      id.subDeviceId = static_cast<uint16_t>(n);
    } else if (key == "segment") {
      id.segment = static_cast<uint32_t>(n);
    } else if (key == "bus" && n <= 0xFFFFFF) {
      id.bus = static_cast<uint32_t>(n);
    } else if (key == "device" && n <= 31) {
      id.device = static_cast<uint8_t>(n);
    } else if (key == "function" && n <= 7) {
      id.function = static_cast<uint8_t>(n);
    } else {
      return bad();
    }
  }
  // The node is the one entry that has to be present; the others keep the defaults of
  // AdapterIdentity.
  if (id.node.empty()) {
    error = dir + "/identity: no control node";
    return false;
  }
  // Assigned only once the whole file is good, so a failed load leaves the old identity.
  id_ = id;
  return true;
}

// Every entry is checked here (its escapes, and a controller fault's form), so a value taken
// out of the text later cannot fail.
bool AdapterState::loadValues(const std::string& dir, std::string& error, bool keep) {
  // Parsed where it stays, so the index's views need no moving.
  storedValues_.clear();
  // The index holds views into valuesFile_ and storedKeys_, so it is emptied before either of them
  // changes.
  storedKeys_.clear();
  changedValues_.clear();
  if (!ReadText(dir + "/values", valuesFile_, error)) return false;
  LineReader lines(valuesFile_);
  std::string_view line;
  if (!lines.next(line) || line != kValuesHeader) {
    error = dir + "/values: not a value list of this emulator";
    return false;
  }
  bool inOrder = true;
  // A text without escapes is its own plain text; one with escapes is taken out (and so checked)
  // into a buffer.
  std::string keyBuffer, valBuffer;
  // `out` views either the line or the buffer. The buffer is used again for the next line, so a
  // view of it must not be kept.
  auto plain = [](std::string_view raw, std::string& buffer, std::string_view& out) {
    if (raw.find('\\') == std::string_view::npos) {
      out = raw;
      return true;
    }
    if (!UnescapeText(raw, buffer)) return false;
    out = buffer;
    return true;
  };
  while (lines.next(line)) {
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    std::string_view key, val;
    if (tab == std::string_view::npos || !plain(line.substr(0, tab), keyBuffer, key) ||
        key.empty() || !plain(line.substr(tab + 1), valBuffer, val)) {
      error = dir + "/values line " + std::to_string(lines.number()) + ": bad entry";
      return false;
    }
    if (std::string why = CheckControllerFault(key, val); !why.empty()) {
      error = dir + "/values line " + std::to_string(lines.number()) + ": " + why;
      return false;
    }
    // Placed after the checks, so a check run refuses the same files as a load.
    if (!keep) continue;
    std::string_view plainKey = key;
    // A key with escapes sits in keyBuffer, which the next line overwrites, so it gets a copy of
    // its own. The index views that copy, so storedKeys_ must be a container that does not move
    // its elements as it grows.
    if (key.data() == keyBuffer.data()) plainKey = storedKeys_.emplace_back(key);
    // Strictly rising keys are needed, so a repeated key also leads to the clean-up below.
    inOrder = inOrder && (storedValues_.empty() || storedValues_.back().key < plainKey);
    // The value is kept as written, escapes and all; value() resolves them when asked.
    storedValues_.push_back({plainKey, line.substr(tab + 1)});
  }
  if (!keep) {
    valuesFile_ = std::string();
    return true;
  }
  if (!inOrder) {
    // Written by hand: put in key order, the last of a repeated key replacing the others.
    std::stable_sort(storedValues_.begin(), storedValues_.end(),
                     [](const StoredValue& a, const StoredValue& b) { return a.key < b.key; });
    std::vector<StoredValue> unique;
    for (const StoredValue& v : storedValues_) {
      // The stable sort leaves equal keys in file order, so the later one overwrites: a=1, b=2,
      // a=3 becomes a=3, b=2.
      if (!unique.empty() && unique.back().key == v.key) {
        unique.back() = v;
      } else {
        unique.push_back(v);
      }
    }
    storedValues_ = std::move(unique);
  }
  return true;
}

// The names, and the bytes of the small blobs in readAhead; the others are read when a request
// first needs them.
bool AdapterState::loadBlobNames(const std::string& dir, std::string& error, bool keep,
                                 std::span<const std::string_view> readAhead) {
  dir_ = dir;
  closeStoredBlobFile();
  blobs_.clear();
  blobMarks_.clear();
  storedBlobs_.clear();
  storedBlobNames_.clear();
  // The names go into one buffer first (it grows meanwhile), the views onto it after.
  std::string names;
  std::vector<std::pair<size_t, size_t>> spans;
  std::string name;
  const bool listed = ListDirectory(
      dir + "/blobs", error,
      [&](std::string_view file) {
        if (file.empty() || file[0] == '.') return true;  // ".", ".." and temporary files
        if (!DecodeBlobName(file, name)) {
          error = dir + "/blobs/" + std::string(file) + ": not a blob of this emulator";
          return false;
        }
        if (keep) {
          spans.emplace_back(names.size(), name.size());
          names += name;
        }
        return true;
      },
      [&](int folder) {
        // Every name is in: they are kept, and the small start-up blobs read beside the listing.
        storedBlobNames_ = std::move(names);
        storedBlobs_.reserve(spans.size());
        for (const auto& [at, size] : spans)
          storedBlobs_.push_back(std::string_view(storedBlobNames_).substr(at, size));
        std::sort(storedBlobs_.begin(), storedBlobs_.end());
        if (keep) readSmallAhead(folder, readAhead);
      });
  return listed;
}

// Small blobs that the first requests will read anyway are read with the load: on the load's
// threads, beside the folder listing just made, instead of one by one as the requests come. A
// large one stays on disk, to be read in pieces when asked for.
void AdapterState::readSmallAhead(int folder, std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    if (FindName(storedBlobs_, name) == storedBlobs_.end()) continue;
    const int fd = OpenAtHigh(folder, EncodeBlobName(name).c_str(), O_RDONLY);
    if (fd < 0) continue;  // read when asked for, as any other blob (which says why it cannot)
    uint8_t first[kFirstPiece];
    ssize_t n;
    do {
      n = ::read(fd, first, sizeof first);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n < 0) continue;
    Count(Counters().stateRead, static_cast<size_t>(n));
    if (static_cast<size_t>(n) == sizeof first) continue;  // a large one: left on disk
    Count(Counters().inside, static_cast<size_t>(n));
    keepSmall(name, std::vector<uint8_t>(first, first + n));
  }
}

// ---- saving

bool AdapterState::save(const std::string& dir, bool force, std::string& error) {
  if (!MakeDir(dir, error) || !MakeDir(dir + "/blobs", error)) return false;
  if (identityDirty_ || force) {
    std::ostringstream out;
    out << kIdentityHeader << '\n'
        << "node " << id_.node << '\n'
        << "ioc " << id_.iocNumber << '\n'
        << "vendor " << Hex(id_.vendorId, 4) << '\n'
        << "device-id " << Hex(id_.deviceId, 4) << '\n'
        << "revision " << Hex(id_.revision, 2) << '\n'
        << "subsystem-vendor " << Hex(id_.subVendorId, 4) << '\n'
        << "subsystem-device " << Hex(id_.subDeviceId, 4) << '\n'
        << "segment " << id_.segment << '\n'
        << "bus " << Hex(id_.bus, 2) << '\n'
        << "device " << unsigned(id_.device) << '\n'
        << "function " << unsigned(id_.function) << '\n'
        << "driver-version " << EscapeText(id_.driverVersion) << '\n';
    if (!WriteText(dir + "/identity", out.str(), error)) return false;
    identityDirty_ = false;
  }
  if (valuesDirty_ || force) {
    if (!WriteText(dir + "/values", valuesText(), error)) return false;
    valuesDirty_ = false;
  }
  for (const auto& name : blobsErased_) {
    std::string path = dir + "/blobs/" + EncodeBlobName(name);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      error = path + ": " + ErrText(errno);
      return false;
    }
  }
  blobsErased_.clear();
  if (force) {
    // A forced save writes every blob: those not read yet are read from where they were loaded.
    for (const std::string& name : blobNames(""))
      if (!blob(name)) {
        error = dir_ + "/blobs/" + EncodeBlobName(name) + ": cannot be read";
        return false;
      }
  }
  for (const auto& [name, bytes] : blobs_) {
    if (!force && !blobsTouched_.count(name)) continue;
    // A blob put again with the bytes its file holds (a region written with the image it had)
    // leaves the file as it is: reading costs less than writing it anew.
    const std::string path = dir + "/blobs/" + EncodeBlobName(name);
    if (bytes->size() >= kCompareBeforeWrite && FileHolds(path, *bytes)) continue;
    if (!WriteFileAtomic(dir + "/blobs/" + EncodeBlobName(name), bytes->data(), bytes->size(),
                         error))
      return false;
  }
  blobsTouched_.clear();
  return true;
}

// ---- the fleet --------------------------------------------------------------------------------

std::unique_ptr<Fleet> Fleet::create(const std::string& dir, std::string& error) {
  if (dir.empty()) {
    error = "no state directory given";
    return nullptr;
  }
  if (!MakeDir(dir, error)) return nullptr;
  // The fleet file is what marks a directory as a state, so an existing directory without one can
  // be used.
  if (IsFile(dir + "/fleet")) {
    error = dir + ": already holds an emulator state";
    return nullptr;
  }
  auto fleet = std::make_unique<Fleet>();
  fleet->dir_ = dir;
  // Nothing is written for these two yet. The marks make the first save write the fleet and faults
  // files even with no adapter, and until then the directory cannot be loaded.
  fleet->manifestDirty_ = true;
  fleet->faultsDirty_ = true;
  if (!MakeDir(dir + "/adapters", error)) return nullptr;
  int fd = OpenHigh((dir + "/lock").c_str(), O_RDWR | O_CREAT, 0644);
  if (fd < 0) {
    error = dir + "/lock: " + ErrText(errno);
    return nullptr;
  }
  ::close(fd);
  return fleet;
}

std::unique_ptr<Fleet> Fleet::load(const std::string& dir, std::string& error,
                                   std::span<const std::string_view> readAhead) {
  return read(dir, true, error, readAhead);
}

// Goes through the same steps as a load, including the search for duplicates and the faults, and
// then drops the result.
bool Fleet::check(const std::string& dir, std::string& error) {
  return read(dir, false, error) != nullptr;
}

namespace {

// The processors this process may run on (its affinity mask), at least one.
size_t UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Loads the adapters of a state (an error per adapter, empty when it loaded). A large fleet is
// spread over a few threads, for a check and for a use alike: most of the time is the system's
// reading of files and directories, which goes on in parallel. Inside the traced program the
// helper threads block every signal and are gone before the load returns.
void LoadAdapters(const std::string& dir, const std::vector<std::string>& names, bool keep,
                  std::span<const std::string_view> readAhead,
                  std::vector<std::unique_ptr<AdapterState>>& adapters,
                  std::vector<std::string>& errors) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < names.size();) {
      adapters[i] = std::make_unique<AdapterState>(AdapterIdentity{});
      if (!adapters[i]->load(dir + "/adapters/" + names[i], errors[i], keep, readAhead) &&
          errors[i].empty())
        errors[i] = dir + "/adapters/" + names[i] + ": cannot be loaded";
    }
  };
  constexpr size_t kAdaptersPerThread = 16;
  // A use keeps the traced program waiting; a check only delays its start. More threads than the
  // process may run on at once only wait for one another.
  const size_t maxThreads = std::min<size_t>(keep ? 8 : 4, UsableCpus());
  size_t helpers = std::min(maxThreads, names.size() / kAdaptersPerThread);
  if (helpers > 0) --helpers;  // the calling thread is one of them
  std::vector<std::thread> threads;
  // The helpers start with every signal blocked (they inherit the mask), so a signal meant for
  // the program never lands on one of them; the calling thread gets its own mask back at once.
  sigset_t all;
  sigset_t own;
  sigfillset(&all);
  const bool masked = helpers > 0 && ::pthread_sigmask(SIG_BLOCK, &all, &own) == 0;
  for (size_t t = 0; t < helpers && masked; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the others do the work
    }
  }
  if (masked) ::pthread_sigmask(SIG_SETMASK, &own, nullptr);
  work();
  for (std::thread& t : threads)
    t.join();
}

}  // namespace

namespace {

// The adapter folders the fleet file lists, up to its first line that is not a good entry
// (listError says what is wrong with that line). False with a message when the file is no fleet
// list of this emulator.
bool ReadFleetList(const std::string& dir, std::vector<std::string>& names, std::string& listError,
                   std::string& error) {
  if (!IsFile(dir + "/fleet")) {
    error = dir + ": no emulator state here (no fleet file); make one with 'tamsel-emu init'";
    return false;
  }
  std::string text;
  if (!ReadText(dir + "/fleet", text, error)) return false;
  auto lines = Lines(text);
  if (lines.empty() || lines[0] != kFleetHeader) {
    error = dir + "/fleet: not a state of this emulator (or of another version)";
    return false;
  }
  // A bad line goes into listError, not `error`, and ends the loop. The adapters listed before it
  // are still loaded, and a fault in one of them is reported first.
  for (size_t i = 1; i < lines.size() && listError.empty(); ++i) {
    std::string_view line = lines[i];
    if (line.empty()) continue;
    uint64_t k = 0;
    // ParseNumber also takes hexadecimal, so the search for non-digits refuses "0x10". The text is
    // used as a folder name as it stands, and digits alone cannot form a path.
    if (line.substr(0, 8) != "adapter " || !ParseNumber(line.substr(8), 9999, k) ||
        line.substr(8).find_first_not_of("0123456789") != std::string_view::npos) {
      listError = dir + "/fleet line " + std::to_string(i + 1) + ": bad entry";
    } else if (std::find(names.begin(), names.end(), line.substr(8)) != names.end()) {
      listError = dir + "/fleet line " + std::to_string(i + 1) + ": adapter listed twice";
    } else {
      names.emplace_back(line.substr(8));
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<Fleet> Fleet::read(const std::string& dir, bool keep, std::string& error,
                                   std::span<const std::string_view> readAhead) {
  if (dir.empty()) {
    error = "no state directory given";
    return nullptr;
  }
  std::vector<std::string> names;
  std::string listError;
  if (!ReadFleetList(dir, names, listError, error)) return nullptr;
  std::vector<std::unique_ptr<AdapterState>> adapters(names.size());
  std::vector<std::string> errors(names.size());
  LoadAdapters(dir, names, keep, readAhead, adapters, errors);
  // What is wrong is reported as a load one adapter after the other would find it first.
  auto fleet = std::make_unique<Fleet>();
  fleet->dir_ = dir;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!errors[i].empty()) {
      error = errors[i];
      return nullptr;
    }
    std::unique_ptr<AdapterState>& adapter = adapters[i];
    if (fleet->find(adapter->identity().node, adapter->identity().iocNumber)) {
      error = dir + "/adapters/" + names[i] + ": node and IOC number already taken";
      return nullptr;
    }
    fleet->append(std::move(adapter), names[i]);
  }
  if (!listError.empty()) {
    error = listError;
    return nullptr;
  }
  if (!fleet->readFaults(error)) return nullptr;
  return fleet;
}

bool Fleet::readFaults(std::string& error) {
  std::string text;
  // The faults file has to exist even when there are no faults; the first save of a new state
  // writes it.
  if (!ReadText(dir_ + "/faults", text, error)) return false;
  if (!faults_.parse(text, error)) {
    // parse starts its message with "faults", so putting the folder in front completes the path.
    error = dir_ + "/" + error;
    return false;
  }
  std::vector<int> faulted;
  for (const auto& f : faults_.ioctls)
    faulted.push_back(f.adapter);
  faulted.insert(faulted.end(), faults_.dead.begin(), faults_.dead.end());
  // Adapter numbers are positions in the fleet, so with 2 adapters 0 and 1 are valid. Negative
  // numbers have been refused by the parser.
  for (int adapter : faulted)
    if (adapter >= static_cast<int>(adapters_.size())) {
      error =
          dir_ + "/faults: fault for adapter " + std::to_string(adapter) + ", which does not exist";
      return false;
    }
  for (const auto& f : faults_.opens)
    if (!KnownNode(f.node)) {
      error = dir_ + "/faults: fault for " + f.node + ", which is no control node";
      return false;
    }
  return true;
}

bool Fleet::dirty() const {
  return manifestDirty_ || faultsDirty_ || adapterChanged_;
}

bool Fleet::save(std::string& error, bool force) {
  if (!force && !dirty()) return true;
  if (!MakeDir(dir_ + "/adapters", error)) return false;
  for (size_t i = 0; i < adapters_.size(); ++i) {
    if (!force && !adapters_[i]->dirty()) continue;
    if (!adapters_[i]->save(dir_ + "/adapters/" + adapterDirs_[i], force, error)) return false;
  }
  // Lowered only when all adapters are written. After a failure it stays up, and the next save
  // visits just those still marked.
  adapterChanged_ = false;
  if (faultsDirty_ || force) {
    if (!WriteText(dir_ + "/faults", faults_.serialize(), error)) return false;
    faultsDirty_ = false;
  }
  // The manifest goes last: a new adapter is listed only once its files are complete.
  if (manifestDirty_ || force) {
    std::string out(kFleetHeader);
    out += '\n';
    for (const auto& d : adapterDirs_)
      out += "adapter " + d + '\n';
    if (!WriteText(dir_ + "/fleet", out, error)) return false;
    manifestDirty_ = false;
  }
  return true;
}

constexpr size_t kIocSlots = 256;

int Fleet::slotOf(std::string_view node, uint32_t iocNumber) {
  if (iocNumber >= kIocSlots) return -1;
  for (size_t n = 0; n < std::size(kNodes); ++n)
    if (kNodes[n] == node) return static_cast<int>(n * kIocSlots + iocNumber);
  return -1;
}

void Fleet::append(std::unique_ptr<AdapterState> adapter, std::string dirName) {
  adapter->setTranscriptSink([this](std::string_view l) { transcript(l); }, &transcribing_);
  adapter->setChangeFlag(&adapterChanged_);
  adapter->fleetIndex_ = static_cast<int>(adapters_.size());
  if (bySlot_.empty()) bySlot_.assign(std::size(kNodes) * kIocSlots, -1);
  const int slot = slotOf(adapter->identity().node, adapter->identity().iocNumber);
  if (slot >= 0) {
    bySlot_[static_cast<size_t>(slot)] = adapter->fleetIndex_;
    ++perNode_[static_cast<size_t>(slot) / kIocSlots];
  }
  adapters_.push_back(std::move(adapter));
  adapterDirs_.push_back(std::move(dirName));
}

AdapterState* Fleet::find(std::string_view node, uint32_t iocNumber) {
  const int slot = slotOf(node, iocNumber);
  if (slot < 0 || bySlot_.empty()) return nullptr;
  const int index = bySlot_[static_cast<size_t>(slot)];
  return index >= 0 ? adapters_[static_cast<size_t>(index)].get() : nullptr;
}

int Fleet::indexOf(const AdapterState* adapter) const {
  if (adapter == nullptr || adapter->fleetIndex_ < 0 ||
      static_cast<size_t>(adapter->fleetIndex_) >= adapters_.size() ||
      adapters_[static_cast<size_t>(adapter->fleetIndex_)].get() != adapter)
    return -1;
  return adapter->fleetIndex_;
}

bool Fleet::usesNode(std::string_view node) const {
  const int slot = slotOf(node, 0);
  return slot >= 0 && perNode_[static_cast<size_t>(slot) / kIocSlots] > 0;
}

AdapterState* Fleet::add(const AdapterIdentity& id, std::string& error) {
  if (!KnownNode(id.node)) {
    error = "unknown control node '" + id.node +
            "' (one of /dev/vorn2ctl_fd, /dev/vorn2ctl, /dev/hpvsactl, /dev/vorn3ctl)";
    return nullptr;
  }
  if (id.iocNumber > 254) {
    error = "IOC number " + std::to_string(id.iocNumber) + " out of range (0 to 254)";
    return nullptr;
  }
  if (find(id.node, id.iocNumber)) {
    error = "an adapter with IOC number " + std::to_string(id.iocNumber) + " already sits behind " +
            id.node;
    return nullptr;
  }
  if (id.driverVersion.size() > 31) {
    error = "driver version text longer than 31 characters";
    return nullptr;
  }
  // A directory name not used before (also not by a half-added adapter left on disk).
  size_t k = 0;
  for (;; ++k) {
    std::string name = std::to_string(k);
    bool taken = false;
    for (const auto& d : adapterDirs_)
      taken = taken || d == name;
    std::error_code ec;
    if (!taken && !fs::exists(dir_ + "/adapters/" + name, ec)) break;
  }
  append(std::make_unique<AdapterState>(id), std::to_string(k));
  manifestDirty_ = true;
  return adapters_.back().get();
}

void Fleet::setTranscriptFile(std::string path) {
  transcriptFile_ = std::move(path);
  // The adapters were given the address of transcribing_, so it has to change together with the
  // path.
  transcribing_ = !transcriptFile_.empty();
}

void Fleet::transcript(std::string_view line) {
  if (!transcriptFile_.empty()) AppendLine(transcriptFile_, line);
}

// Failures are dropped without a word, so a transcript that cannot be written does not disturb the
// run.
void AppendLine(const std::string& path, std::string_view line) {
  int fd = OpenHigh(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  std::string text(line);
  // Joined to the line so that both normally go out in one write, which O_APPEND places at the end
  // of the file even when several processes append.
  text.push_back('\n');
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
}

// ---- the lock ---------------------------------------------------------------------------------

StateLock::~StateLock() {
  release();
}

// A flock lock belongs to the open file, which a forked child shares, so LOCK_UN gives it up for
// every process that holds a copy of the descriptor.
void StateLock::release() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}

// Closes this copy without unlocking. After a fork, the other process keeps the lock through its
// own copy.
void StateLock::forget() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool StateLock::acquire(const std::string& dir, int timeoutMs, std::string& error) {
  // An old lock is dropped first: a second open of the same file would conflict with this object's
  // own lock.
  release();
  busy_ = false;
  // Checked before the open, whose O_CREAT would otherwise leave a lock file in a directory that
  // is no state.
  if (!IsFile(dir + "/fleet")) {
    error = dir + ": no emulator state here (no fleet file); make one with 'tamsel-emu init'";
    return false;
  }
  int fd = OpenHigh((dir + "/lock").c_str(), O_RDWR | O_CREAT, 0644);
  if (fd < 0) {
    error = dir + "/lock: " + ErrText(errno);
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Tried without blocking and repeated every 5 ms, because a blocking flock has no time limit
    // of its own. A timeout of 0 makes one attempt.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      error = dir + "/lock: " + ErrText(errno);
      ::close(fd);
      return false;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed >= std::chrono::milliseconds(timeoutMs)) {
      // Tells a caller that the lock was held by someone else, as opposed to the other failures,
      // which leave it false.
      busy_ = true;
      error = dir + ": the state is in use by another run (waited " +
              std::to_string(timeoutMs / 1000) + " s for its lock)";
      ::close(fd);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Returns -1 with a message for a bad value. An unset or empty variable gives the default of 30
// seconds, that is 30000.
int LockTimeoutMs(std::string& error) {
  const char* env = std::getenv(kLockTimeoutEnv);
  uint64_t seconds = 30;
  if (env && *env) {
    uint64_t v = 0;
    // The second test refuses "0x10", which ParseNumber alone would read as 16.
    if (!ParseNumber(env, 86400, v) ||
        std::string_view(env).find_first_not_of("0123456789") != std::string_view::npos) {
      error = std::string(kLockTimeoutEnv) + "='" + EscapeText(env) +
              "': not a number of seconds from 0 to 86400";
      return -1;
    }
    seconds = v;
  }
  // At the limit of 86400 seconds this is 86400000, well within an int.
  return static_cast<int>(seconds * 1000);
}

}  // namespace emu
