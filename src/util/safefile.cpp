// Whole-or-nothing writing of an output file; see safefile.h.
#include "safefile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

struct Target {
  std::string path;  // the file to write, after every symbolic link was followed
  std::string dir;   // its folder
  std::string base;  // its name inside the folder
  bool exists = false;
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
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        return errno;
      }
      target.path = current;
      target.exists = false;
      SplitPath(current, target.dir, target.base);
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      target.path = current;
      target.exists = true;
      target.info = info;
      SplitPath(current, target.dir, target.base);
      return 0;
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
    if (link[0] == '/') {
      current = link;
    } else {
      std::string dir, base;
      SplitPath(current, dir, base);
      current = Joined(dir, "/", link);
    }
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

int CheckTarget(const Target& target) {
  if (!target.exists) {
    return CheckFolder(target.dir);
  }
  if (S_ISDIR(target.info.st_mode)) {
    return EISDIR;
  }
  if (::access(target.path.c_str(), W_OK) != 0) {
    return errno;
  }
  return S_ISREG(target.info.st_mode) ? CheckFolder(target.dir) : 0;
}

// Writes all bytes. A file-size limit makes the write fail with EFBIG instead of ending the
// process, so the caller can clean up.
int WriteAll(int fd, const void* data, size_t size) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  const bool swapped = ::sigaction(SIGXFSZ, &ignore, &previous) == 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  int result = 0;
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      result = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (swapped) {
    ::sigaction(SIGXFSZ, &previous, nullptr);
  }
  return result;
}

// A node that is not a regular file is written as it stands: it is never replaced.
int WriteInPlace(const Target& target, const void* data, size_t size) {
  const int fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return errno;
  }
  int result = WriteAll(fd, data, size);
  if (::close(fd) != 0 && result == 0) {
    result = errno;
  }
  return result;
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
    // 0666 and the process's umask for a new file; an existing file's bits are copied below.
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

int WriteReplacing(const Target& target, const void* data, size_t size) {
  int fd = -1;
  std::string temporary;
  int result = CreateTemporary(target, fd, temporary);
  if (result != 0) {
    return result;
  }
  if (target.exists && ::fchmod(fd, target.info.st_mode & 07777) != 0) {
    result = errno;
  }
  if (result == 0) {
    result = WriteAll(fd, data, size);
  }
  if (result == 0 && ::fsync(fd) != 0) {
    result = errno;
  }
  if (::close(fd) != 0 && result == 0) {
    result = errno;
  }
  if (result == 0 && ::rename(temporary.c_str(), target.path.c_str()) != 0) {
    result = errno;
  }
  if (result != 0) {
    ::unlink(temporary.c_str());
  }
  return result;
}

}  // namespace

int CheckOutputPath(const char* path) {
  Target target;
  const int result = Resolve(path, target);
  return result != 0 ? result : CheckTarget(target);
}

int WriteOutputFile(const char* path, const void* data, size_t size) {
  if (data == nullptr && size != 0) {
    return EINVAL;
  }
  Target target;
  int result = Resolve(path, target);
  if (result == 0) {
    result = CheckTarget(target);
  }
  if (result != 0) {
    return result;
  }
  if (target.exists && !S_ISREG(target.info.st_mode)) {
    return WriteInPlace(target, data, size);
  }
  return WriteReplacing(target, data, size);
}

}  // namespace tamsel
