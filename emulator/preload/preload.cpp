// The preload object: attaches the emulated driver to any process through LD_PRELOAD.
//
// It interposes the libc entries by which a program opens, controls and closes a file. Calls
// on the four control-node paths, and on the descriptors they return, go to the emulated
// driver; everything else goes to libc unchanged. The state directory comes from
// TAMSEL_EMU_STATE, read when a control node is opened while none is open. Without that
// variable the preload object stands aside completely.
//
// A process that opens a control node takes the state directory's lock and keeps it, with
// the loaded state, until it exits; what changed is saved whenever the last control-node
// descriptor is closed, and at exit.
#include <dlfcn.h>
#include <pthread.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "driver/driver.h"
#include "state/state.h"

namespace {

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using Open2Fn = int (*)(const char*, int);
using OpenAt2Fn = int (*)(int, const char*, int);
using CloseFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

OpenFn RealOpen() {
  static OpenFn fn = Next<OpenFn>("open");
  return fn;
}
OpenFn RealOpen64() {
  static OpenFn fn = Next<OpenFn>("open64");
  return fn ? fn : RealOpen();
}
OpenAtFn RealOpenAt() {
  static OpenAtFn fn = Next<OpenAtFn>("openat");
  return fn;
}
OpenAtFn RealOpenAt64() {
  static OpenAtFn fn = Next<OpenAtFn>("openat64");
  return fn ? fn : RealOpenAt();
}
CloseFn RealClose() {
  static CloseFn fn = Next<CloseFn>("close");
  return fn;
}
IoctlFn RealIoctl() {
  static IoctlFn fn = Next<IoctlFn>("ioctl");
  return fn;
}

void Complain(const std::string& text) {
  std::string line = "tamsel-emu: " + text + "\n";
  ssize_t ignored = ::write(2, line.data(), line.size());
  (void)ignored;
}

// Counts the forks this process has been the child of: a session loaded before the latest one
// belongs to the parent. Kept by a fork handler, so no request has to ask for the process ID.
std::atomic<unsigned> gForkGeneration{0};

void CountFork() {
  gForkGeneration.fetch_add(1, std::memory_order_relaxed);
}

__attribute__((constructor)) void WatchForks() {
  ::pthread_atfork(nullptr, nullptr, CountFork);
}

// The loaded state of one process.
struct Session {
  emu::StateLock lock;
  std::unique_ptr<emu::Fleet> fleet;
  unsigned generation = 0;

  bool ours() const { return generation == gForkGeneration.load(std::memory_order_relaxed); }

  void save() {
    if (!fleet || !ours() || !fleet->dirty()) return;
    std::string error;
    if (!fleet->save(error)) Complain("cannot save the emulator state: " + error);
  }
};

// Everything lives until the process has gone: close() and ioctl() may still be called while
// the process exits, after static objects have been destroyed, so none of this is one.
struct Globals {
  std::recursive_mutex mutex;
  std::map<int, std::string> nodeFds;  // control-node descriptor -> node path
  std::unique_ptr<Session> session;
};

Globals& G() {
  static Globals* globals = new Globals;
  return *globals;
}

std::atomic<int> gNodeFdCount{0};

// Loads the state when needed. Returns 0, or the errno the open fails with.
int EnsureSession() {
  Globals& g = G();
  if (g.session && g.session->ours()) return 0;
  if (g.session) {
    // A forked child: the parent owns the loaded state and its lock; the child starts its own.
    g.session->lock.forget();
    g.session.reset();
    g.nodeFds.clear();
    gNodeFdCount = 0;
  }
  const char* dir = std::getenv(emu::kStateEnv);
  if (!dir || !*dir) return ENOENT;
  auto session = std::make_unique<Session>();
  std::string error;
  int timeoutMs = emu::LockTimeoutMs(error);
  if (timeoutMs < 0) {
    Complain(error);
    return EINVAL;
  }
  if (!session->lock.acquire(dir, timeoutMs, error)) {
    if (session->lock.busy()) {
      Complain(error);
      return EBUSY;
    }
    return ENOENT;  // no state: as on a host without the driver
  }
  session->fleet = emu::Fleet::load(dir, error);
  if (!session->fleet) {
    // The program sees no node; the transcript, when there is one, says why.
    if (const char* t = std::getenv(emu::kTranscriptEnv); t && *t)
      emu::AppendLine(t, "tamsel-emu: no control nodes: " + error);
    return ENOENT;
  }
  if (const char* t = std::getenv(emu::kTranscriptEnv); t && *t)
    session->fleet->setTranscriptFile(t);
  session->generation = gForkGeneration.load(std::memory_order_relaxed);
  g.session = std::move(session);
  return 0;
}

// Saves what changed when the process exits (the lock goes with the process).
__attribute__((destructor)) void SaveAtExit() {
  Globals& g = G();
  std::lock_guard<std::recursive_mutex> guard(g.mutex);
  if (g.session) g.session->save();
}

bool Active() {
  const char* dir = std::getenv(emu::kStateEnv);
  return (dir && *dir) || gNodeFdCount.load() > 0;
}

int OpenNode(const char* path, int flags) {
  Globals& g = G();
  std::lock_guard<std::recursive_mutex> guard(g.mutex);
  int err = EnsureSession();
  if (err == 0) err = emu::DriverOpen(*g.session->fleet, path);
  if (err != 0) {
    errno = err;
    return -1;
  }
  // A real descriptor nobody else gets, so close() and dup() behave.
  int fd = RealOpen()("/dev/null", O_RDWR | (flags & O_CLOEXEC));
  if (fd < 0) return -1;
  g.nodeFds[fd] = path;
  gNodeFdCount = static_cast<int>(g.nodeFds.size());
  return fd;
}

bool IsNodePath(const char* path) {
  return path && emu::IsControlNode(path) && Active();
}

bool NeedsMode(int flags) {
#ifdef O_TMPFILE
  if ((flags & O_TMPFILE) == O_TMPFILE) return true;
#endif
  return (flags & O_CREAT) != 0;
}

}  // namespace

#define EMU_EXPORT __attribute__((visibility("default")))

extern "C" {

EMU_EXPORT int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (NeedsMode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (IsNodePath(path)) return OpenNode(path, flags);
  return RealOpen()(path, flags, mode);
}

EMU_EXPORT int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (NeedsMode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (IsNodePath(path)) return OpenNode(path, flags);
  return RealOpen64()(path, flags, mode);
}

EMU_EXPORT int openat(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (NeedsMode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (IsNodePath(path)) return OpenNode(path, flags);  // absolute: dirfd does not matter
  return RealOpenAt()(dirfd, path, flags, mode);
}

EMU_EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (NeedsMode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (IsNodePath(path)) return OpenNode(path, flags);
  return RealOpenAt64()(dirfd, path, flags, mode);
}

// The fortified entries (used by programs built with _FORTIFY_SOURCE) never take a mode.
EMU_EXPORT int __open_2(const char* path, int flags) {
  if (IsNodePath(path)) return OpenNode(path, flags);
  static Open2Fn fn = Next<Open2Fn>("__open_2");
  return fn ? fn(path, flags) : RealOpen()(path, flags);
}

EMU_EXPORT int __open64_2(const char* path, int flags) {
  if (IsNodePath(path)) return OpenNode(path, flags);
  static Open2Fn fn = Next<Open2Fn>("__open64_2");
  return fn ? fn(path, flags) : RealOpen64()(path, flags);
}

EMU_EXPORT int __openat_2(int dirfd, const char* path, int flags) {
  if (IsNodePath(path)) return OpenNode(path, flags);
  static OpenAt2Fn fn = Next<OpenAt2Fn>("__openat_2");
  return fn ? fn(dirfd, path, flags) : RealOpenAt()(dirfd, path, flags);
}

EMU_EXPORT int __openat64_2(int dirfd, const char* path, int flags) {
  if (IsNodePath(path)) return OpenNode(path, flags);
  static OpenAt2Fn fn = Next<OpenAt2Fn>("__openat64_2");
  return fn ? fn(dirfd, path, flags) : RealOpenAt64()(dirfd, path, flags);
}

EMU_EXPORT int close(int fd) {
  if (gNodeFdCount.load() > 0) {
    Globals& g = G();
    std::lock_guard<std::recursive_mutex> guard(g.mutex);
    auto it = g.nodeFds.find(fd);
    if (it != g.nodeFds.end()) {
      g.nodeFds.erase(it);
      gNodeFdCount = static_cast<int>(g.nodeFds.size());
      if (g.nodeFds.empty() && g.session) g.session->save();
    }
  }
  return RealClose()(fd);
}

EMU_EXPORT int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (gNodeFdCount.load() > 0) {
    Globals& g = G();
    std::lock_guard<std::recursive_mutex> guard(g.mutex);
    auto it = g.nodeFds.find(fd);
    if (it != g.nodeFds.end() && g.session && g.session->fleet) {
      int err = emu::DriverIoctl(*g.session->fleet, it->second, request, arg);
      if (err != 0) {
        errno = err;
        return -1;
      }
      return 0;
    }
  }
  return RealIoctl()(fd, request, arg);
}

}  // extern "C"
