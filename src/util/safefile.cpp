// Whole-or-nothing writing of an output file; see safefile.h.
#include "safefile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace tamsel {
namespace {

// Links followed before a path is taken as a loop (the kernel's own limit).
constexpr int kMaxLinkHops = 40;
// Longest part of the target's name that goes into the temporary name, so that the temporary
// name stays within the file system's name limit.
constexpr size_t kMaxTempBase = 160;
// Attempts at a free temporary name.
constexpr int kMaxTempAttempts = 100;
// The file system type of /proc.
constexpr long kProcSuperMagic = 0x9fa0;

enum class Kind {
  kMissing,     // no node yet: a new file
  kRegular,     // an existing regular file
  kOther,       // an existing FIFO, device or socket, written in place
  kFolder,      // never written
  kDescriptor,  // a descriptor of this process
};

struct Target {
  std::string path;  // the node to write, after every symbolic link was followed
  std::string dir;   // its folder
  std::string base;  // its name inside the folder
  Kind kind = Kind::kMissing;
  int fd = -1;  // kDescriptor
  struct stat info {};
};

// a, sep and b one after another (appended in place: g++ 12 misreads chains of operator+).
std::string Joined(const std::string& a, const char* sep, const std::string& b) {
  std::string joined;
  joined.reserve(a.size() + std::strlen(sep) + b.size());
  joined.append(a).append(sep).append(b);
  return joined;
}

void SplitPath(const std::string& path, std::string& dir, std::string& base) {
  const size_t slash = path.rfind('/');
  std::string folder(slash == std::string::npos ? std::string_view(".")
                     : slash == 0               ? std::string_view("/")
                                                : std::string_view(path).substr(0, slash));
  std::string name(slash == std::string::npos ? std::string_view(path)
                                              : std::string_view(path).substr(slash + 1));
  dir.swap(folder);
  base.swap(name);
}

bool SameNode(const struct stat& a, const char* path) {
  struct stat b {};
  return ::stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The descriptor number when path names one of this process's descriptors in /proc (however the
// folder is spelled: /proc/self/fd, /dev/fd, /proc/PID/fd, /proc/thread-self/fd), else -1.
int OwnDescriptor(const std::string& dir, const std::string& base) {
  if (base.empty() || base.size() > 9 ||
      base.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  struct stat folder {};
  if (::stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    return -1;
  }
  if (!SameNode(folder, "/proc/self/fd") && !SameNode(folder, "/proc/thread-self/fd")) {
    return -1;
  }
  int fd = 0;
  for (const char digit : base)
    fd = fd * 10 + (digit - '0');
  return fd;
}

bool OnProc(const std::string& dir) {
  struct statfs fs {};
  return ::statfs(dir.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kProcSuperMagic;
}

int Classify(Target& target, const std::string& current, const struct stat& info) {
  target.path = current;
  target.info = info;
  SplitPath(current, target.dir, target.base);
  target.kind = S_ISREG(info.st_mode)   ? Kind::kRegular
                : S_ISDIR(info.st_mode) ? Kind::kFolder
                                        : Kind::kOther;
  return 0;
}

// Follows symbolic links from path to the node that is written. 0, or an errno value.
int Resolve(const char* path, Target& target) {
  if (path == nullptr || path[0] == '\0') {
    return ENOENT;
  }
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    if (current.back() == '/') {
      return EISDIR;  // names a folder, never a file
    }
    std::string dir, base;
    SplitPath(current, dir, base);
    const int fd = OwnDescriptor(dir, base);
    if (fd >= 0) {
      target.path = current;
      target.kind = Kind::kDescriptor;
      target.fd = fd;
      return 0;
    }
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        return errno;
      }
      target.path = current;
      target.kind = Kind::kMissing;
      target.dir = dir;
      target.base = base;
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      return Classify(target, current, info);
    }
    std::string link(static_cast<size_t>(info.st_size) + 1, '\0');
    for (;;) {
      const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
      if (n < 0) {
        return errno;
      }
      if (static_cast<size_t>(n) < link.size()) {
        link.resize(static_cast<size_t>(n));
        break;
      }
      link.resize(link.size() * 2);  // the link changed since lstat: try a larger buffer
    }
    if (link.empty()) {
      return ENOENT;
    }
    if (link[0] != '/' && OnProc(dir)) {
      // Another process's descriptor: its text ("pipe:[N]") names no file; the node is what the
      // kernel opens through it.
      if (::stat(current.c_str(), &info) != 0) {
        return errno;
      }
      return Classify(target, current, info);
    }
    current = link[0] == '/' ? link : Joined(dir, "/", link);
  }
  return ELOOP;
}

int CheckFolder(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) {
    return errno;
  }
  if (!S_ISDIR(info.st_mode)) {
    return ENOTDIR;
  }
  return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int CheckDescriptor(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) {
    return errno;
  }
  return (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
}

int CheckTarget(const Target& target) {
  switch (target.kind) {
    case Kind::kMissing:
      return CheckFolder(target.dir);
    case Kind::kFolder:
      return EISDIR;
    case Kind::kDescriptor:
      return CheckDescriptor(target.fd);
    case Kind::kRegular:
    case Kind::kOther:
      break;
  }
  return ::access(target.path.c_str(), W_OK) == 0 ? 0 : errno;
}

// Whether a regular file may be replaced by a new one renamed over it: one link, and a folder
// that may be written. Its owner is checked once the temporary file exists.
bool Replaceable(const Target& target) {
  return target.kind == Kind::kMissing ||
         (target.kind == Kind::kRegular && target.info.st_nlink == 1 &&
          CheckFolder(target.dir) == 0);
}

// Ignores a signal while it is alive, so that a write past a file-size limit (SIGXFSZ) or into a
// pipe without a reader (SIGPIPE) fails with its errno instead of ending the process, and the
// caller can clean up and say why.
class SignalIgnored {
 public:
  explicit SignalIgnored(int signal) : signal_(signal) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    swapped_ = ::sigaction(signal_, &ignore, &previous_) == 0;
  }
  ~SignalIgnored() {
    if (swapped_) ::sigaction(signal_, &previous_, nullptr);
  }
  SignalIgnored(const SignalIgnored&) = delete;
  SignalIgnored& operator=(const SignalIgnored&) = delete;

 private:
  int signal_;
  bool swapped_ = false;
  struct sigaction previous_ {};
};

int WriteAll(int fd, const void* data, size_t size) {
  const SignalIgnored fileSize(SIGXFSZ);
  const SignalIgnored pipe(SIGPIPE);
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return n < 0 ? errno : EIO;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Creates a new temporary file in the target's folder: fd and name on success.
int CreateTemporary(const Target& target, int& fd, std::string& name) {
  static unsigned counter = 0;
  const std::string base = target.base.substr(0, kMaxTempBase);
  for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof(suffix), ".tmp.%ld.%u", static_cast<long>(::getpid()), counter++);
    name = Joined(target.dir, "/.", base);
    name.append(suffix);
    // 0666 and the process's umask for a new file; an existing file's bits are copied later.
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      return 0;
    }
    if (errno != EEXIST) {
      return errno;
    }
  }
  return EEXIST;
}

// Gives the temporary file the existing file's owner, group and permission bits. False when the
// owner or group cannot be given (the file is then written in place instead).
bool TakeOver(int fd, const struct stat& old, int& error) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) {
    error = errno;
    return true;
  }
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  // After the owner: a change of owner clears the set-user and set-group bits.
  if (::fchmod(fd, old.st_mode & 07777) != 0) {
    error = errno;
  }
  return true;
}

}  // namespace

int CheckOutputPath(const char* path) {
  Target target;
  const int result = Resolve(path, target);
  return result != 0 ? result : CheckTarget(target);
}

OutputFile::~OutputFile() {
  Abandon();
}

int OutputFile::Fail(int error) {
  if (error_ == 0) error_ = error;
  Abandon();
  held_.shrink_to_fit();
  return error_;
}

int OutputFile::Open(const char* path) {
  if (mode_ != Mode::kClosed || error_ != 0) {
    return error_ != 0 ? error_ : EBUSY;
  }
  Target target;
  int result = Resolve(path, target);
  if (result == 0) result = CheckTarget(target);
  if (result != 0) return Fail(result);
  if (target.kind == Kind::kDescriptor) {
    return OpenDescriptor(target.fd);
  }
  path_ = target.path;
  if (Replaceable(target)) {
    int fd = -1;
    result = CreateTemporary(target, fd, temporary_);
    if (result != 0) return Fail(result);
    if (target.kind == Kind::kMissing || TakeOver(fd, target.info, result)) {
      fd_ = fd;
      mode_ = Mode::kReplace;
      return result != 0 ? Fail(result) : 0;
    }
    ::close(fd);
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  mode_ = Mode::kInPlace;
  regular_ = target.kind == Kind::kRegular;
  return 0;
}

int OutputFile::OpenDescriptor(int fd) {
  if (mode_ != Mode::kClosed || error_ != 0) {
    return error_ != 0 ? error_ : EBUSY;
  }
  const int result = CheckDescriptor(fd);
  if (result != 0) return Fail(result);
  fd_ = fd;
  mode_ = Mode::kDescriptor;
  return 0;
}

int OutputFile::Write(const void* data, size_t size) {
  if (mode_ == Mode::kClosed) {
    return error_ != 0 ? error_ : EBADF;
  }
  if (size == 0) return 0;
  if (data == nullptr) return Fail(EINVAL);
  if (mode_ == Mode::kReplace) {
    const int result = WriteAll(fd_, data, size);
    return result != 0 ? Fail(result) : 0;
  }
  held_.append(static_cast<const char*>(data), size);
  return 0;
}

int OutputFile::Commit() {
  int result = 0;
  switch (mode_) {
    case Mode::kClosed:
      return error_ != 0 ? error_ : EBADF;
    case Mode::kReplace:
      if (::fsync(fd_) != 0) return Fail(errno);
      result = ::close(fd_) != 0 ? errno : 0;
      fd_ = -1;
      if (result == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) result = errno;
      if (result != 0) {
        ::unlink(temporary_.c_str());
        mode_ = Mode::kClosed;
        return Fail(result);
      }
      break;
    case Mode::kDescriptor:
      // What the process printed through its own streams comes first.
      std::fflush(stdout);
      std::fflush(stderr);
      result = WriteAll(fd_, held_.data(), held_.size());
      break;
    case Mode::kInPlace: {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) return Fail(errno);
      result = WriteAll(fd, held_.data(), held_.size());
      if (result == 0 && regular_) {
        // The old content may be longer: it ends where the new one does.
        if (::ftruncate(fd, static_cast<off_t>(held_.size())) != 0 || ::fsync(fd) != 0) {
          result = errno;
        }
      }
      if (::close(fd) != 0 && result == 0) result = errno;
      break;
    }
  }
  mode_ = Mode::kClosed;
  fd_ = -1;
  held_.clear();
  held_.shrink_to_fit();
  return result != 0 ? Fail(result) : 0;
}

void OutputFile::Abandon() {
  if (mode_ == Mode::kReplace) {
    ::close(fd_);
    ::unlink(temporary_.c_str());
  }
  mode_ = Mode::kClosed;
  fd_ = -1;
  held_.clear();
}

int WriteOutputFile(const char* path, const void* data, size_t size) {
  if (data == nullptr && size != 0) {
    return EINVAL;
  }
  OutputFile out;
  int result = out.Open(path);
  if (result == 0) result = out.Write(data, size);
  if (result == 0) result = out.Commit();
  return result;
}

}  // namespace tamsel
