#include "driver/usercopy.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "state/counters.h"

namespace emu {
namespace {

// ---- the process's own ID, for process_vm_readv/writev ----------------------------------------

// Asked of the system once and again only in a forked child (a request copies several times; a
// system call for the same answer each time is wasted).
std::atomic<pid_t> gSelfPid{0};

void ForgetSelfPid() {
  gSelfPid.store(0, std::memory_order_relaxed);
}

pid_t SelfPid() {
  static const bool registered = ::pthread_atfork(nullptr, nullptr, ForgetSelfPid) == 0;
  pid_t pid = gSelfPid.load(std::memory_order_relaxed);
  if (pid == 0 || !registered) {
    pid = ::getpid();
    gSelfPid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// ---- the main stack ---------------------------------------------------------------------------

// The process's main stack as /proc/self/maps showed it when first asked for. The system only
// ever grows it downwards, so [low, top) stays mapped and writable; {0, 0} when it was not found.
struct StackSpan {
  uintptr_t low = 0;
  uintptr_t top = 0;
};

bool ParseHex(std::string_view text, uintptr_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

StackSpan ReadMainStack() {
  StackSpan span;
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return span;
  std::string maps;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || maps.size() > (size_t{4} << 20)) break;
    maps.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // "LOW-TOP rw-p OFFSET DEV INODE   [stack]"
  std::string_view rest = maps;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.size() < 7 || line.substr(line.size() - 7) != "[stack]") continue;
    const size_t dash = line.find('-');
    const size_t space = line.find(' ');
    uintptr_t low = 0, top = 0;
    if (dash == std::string_view::npos || space == std::string_view::npos || space < dash ||
        !ParseHex(line.substr(0, dash), low) ||
        !ParseHex(line.substr(dash + 1, space - dash - 1), top) || low >= top ||
        line.substr(space + 1, 2) != "rw")
      break;
    span = {low, top};
    break;
  }
  return span;
}

// Whether [user, user + n) lies on the stack the calling thread runs on, between this frame
// and the top of the process's main stack: the frames of whoever called, which are mapped and
// writable. A thread of its own, or a signal handler on a stack of its own, is never there.
__attribute__((noinline)) bool OnOwnStack(uint64_t user, size_t n) {
  static const StackSpan stack = ReadMainStack();
  // A byte of this frame: every frame of the callers lies above it. (Where a sanitizer keeps
  // locals elsewhere, it is off the stack and nothing is copied directly.)
  volatile char probe = 0;
  const uintptr_t here = reinterpret_cast<uintptr_t>(&probe);
  return stack.top != 0 && here >= stack.low && here < stack.top && user >= here &&
         user < stack.top && n <= stack.top - user;
}

// ---- the bounce file --------------------------------------------------------------------------

// Copies up to this size go through the bounce file; a larger copy is made by process_vm_*,
// whose fixed cost is small beside the bytes and which copies them once instead of twice.
constexpr size_t kBounceBytes = 4096;
constexpr int kBounceSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW;
// The bounce file's descriptor stays clear of the numbers a program opens for itself.
constexpr int kHighDescriptor = 64;

// A memory file of the driver's and a shared mapping of it: the system copies the caller's
// bytes into the file (pwrite) or the file's bytes to the caller (preadv), checking the caller's
// addresses, and the driver reads and writes the bytes through the mapping. One per process,
// taken by one copy at a time (busy); a copy that finds it busy (another thread, a signal
// handler in the middle of a copy) or not to be had uses process_vm_* instead. Trivially
// destructible: copies may still be made while the process exits.
struct Bounce {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  bool unusable = false;  // the system gives no sealed memory file: never tried again
  int fd = -1;
  uint8_t* bytes = nullptr;
  pid_t owner = 0;  // the process that made it (a forked child shares it with its parent)
};
Bounce gBounce;

void DropBounce(bool close) {
  if (gBounce.bytes) ::munmap(gBounce.bytes, kBounceBytes);
  if (close && gBounce.fd >= 0) ::close(gBounce.fd);
  gBounce.bytes = nullptr;
  gBounce.fd = -1;
}

bool MakeBounce() {
  int fd = ::memfd_create("tamsel-emu-copy", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return false;
  if (::ftruncate(fd, kBounceBytes) != 0 || ::fcntl(fd, F_ADD_SEALS, kBounceSeals) != 0) {
    ::close(fd);
    return false;
  }
  if (const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, kHighDescriptor); high >= 0) {
    ::close(fd);
    fd = high;
  } else if (fd <= STDERR_FILENO) {
    ::close(fd);
    return false;
  }
  void* map = ::mmap(nullptr, kBounceBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  gBounce.fd = fd;
  gBounce.bytes = static_cast<uint8_t*>(map);
  gBounce.owner = SelfPid();
  return true;
}

// The bounce file for one copy (release with ReleaseBounce), or null.
Bounce* TakeBounce() {
  if (gBounce.busy.test_and_set(std::memory_order_acquire)) return nullptr;
  if (!gBounce.unusable && gBounce.fd >= 0) {
    // Its descriptor may have been closed behind the driver's back (close_range, dup2) and its
    // number taken by a file of the program's, which must never receive the caller's bytes:
    // only the driver's own file carries exactly these seals.
    const bool ours = ::fcntl(gBounce.fd, F_GET_SEALS) == kBounceSeals;
    if (!ours) {
      DropBounce(false);
    } else if (gBounce.owner != SelfPid()) {
      DropBounce(true);  // the parent's: the child makes its own
    }
  }
  if (!gBounce.unusable && gBounce.fd < 0 && !MakeBounce()) gBounce.unusable = true;
  if (gBounce.unusable) {
    gBounce.busy.clear(std::memory_order_release);
    return nullptr;
  }
  return &gBounce;
}

void ReleaseBounce() {
  gBounce.busy.clear(std::memory_order_release);
}

// pwrite(fd, remote, n, 0) made as a system call of its own (see FromCaller).
ssize_t PwriteFromCaller(int fd, const void* remote, size_t n) {
#if defined(__LP64__)
  return ::syscall(SYS_pwrite64, fd, remote, n, 0L);
#else
  return ::syscall(SYS_pwrite64, fd, remote, n, 0L, 0L);  // the offset in two words
#endif
}

// Whether the system lets the process use process_vm_readv/writev on itself; plain copies
// where it does not.
std::atomic<bool> gVmCopyUsable{true};

bool VmRefused(ssize_t done) {
  if (done >= 0 || (errno != ENOSYS && errno != EPERM)) return false;
  gVmCopyUsable.store(false, std::memory_order_relaxed);
  return true;
}

}  // namespace

int FromCaller(void* local, uint64_t user, size_t n, bool speculative) {
  if (n == 0) return 0;
  if (user == 0) return EFAULT;
  Count(Counters().fromCaller, n);
  const void* remote = reinterpret_cast<const void*>(static_cast<uintptr_t>(user));
  if (!speculative && OnOwnStack(user, n)) {
    std::memcpy(local, remote, n);
    return 0;
  }
  if (n <= kBounceBytes) {
    if (Bounce* b = TakeBounce()) {
      // A system call of its own, not the C library's pwrite: a sanitizer's interceptor would
      // check the caller's range against its own idea of the caller's objects, which a
      // speculative copy runs past on purpose (where the system finds no memory, the copy ends).
      const ssize_t done = PwriteFromCaller(b->fd, remote, n);
      if (done == static_cast<ssize_t>(n)) std::memcpy(local, b->bytes, n);
      ReleaseBounce();
      if (done >= 0 || errno == EFAULT) return done == static_cast<ssize_t>(n) ? 0 : EFAULT;
    }
  }
  if (gVmCopyUsable.load(std::memory_order_relaxed)) {
    struct iovec l {
      local, n
    };
    struct iovec r {
      const_cast<void*>(remote), n
    };
    const ssize_t done = ::process_vm_readv(SelfPid(), &l, 1, &r, 1, 0);
    if (done == static_cast<ssize_t>(n)) return 0;
    if (!VmRefused(done)) return EFAULT;
  }
  if (speculative) return EFAULT;
  std::memcpy(local, remote, n);
  return 0;
}

int ToCaller(std::initializer_list<CallerPiece> pieces) {
  struct iovec local[4];
  struct iovec remote[4];
  size_t count = 0;
  size_t total = 0;
  for (const CallerPiece& p : pieces) {
    if (p.size == 0) continue;
    if (p.user == 0 || count == std::size(local)) return EFAULT;
    Count(Counters().toCaller, p.size);
    void* to = reinterpret_cast<void*>(static_cast<uintptr_t>(p.user));
    if (OnOwnStack(p.user, p.size)) {
      std::memcpy(to, p.local, p.size);
      continue;
    }
    local[count] = {const_cast<void*>(p.local), p.size};
    remote[count] = {to, p.size};
    ++count;
    total += p.size;
  }
  if (count == 0) return 0;
  if (total <= kBounceBytes) {
    if (Bounce* b = TakeBounce()) {
      size_t at = 0;
      for (size_t i = 0; i < count; ++i) {
        std::memcpy(b->bytes + at, local[i].iov_base, local[i].iov_len);
        at += local[i].iov_len;
      }
      const ssize_t done = ::preadv(b->fd, remote, static_cast<int>(count), 0);
      ReleaseBounce();
      if (done >= 0 || errno == EFAULT) return done == static_cast<ssize_t>(total) ? 0 : EFAULT;
    }
  }
  if (gVmCopyUsable.load(std::memory_order_relaxed)) {
    const ssize_t done =
        ::process_vm_writev(SelfPid(), local, count, remote, static_cast<unsigned long>(count), 0);
    if (done == static_cast<ssize_t>(total)) return 0;
    if (!VmRefused(done)) return EFAULT;
  }
  for (size_t i = 0; i < count; ++i)
    std::memcpy(remote[i].iov_base, local[i].iov_base, local[i].iov_len);
  return 0;
}

}  // namespace emu
