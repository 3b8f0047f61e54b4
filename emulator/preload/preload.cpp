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
//
// With TAMSEL_EMU_RECORD the exchanges on the control nodes are also recorded into that file;
// without a state they go to the real driver (the C library's open, ioctl and close) and are
// recorded all the same. With TAMSEL_EMU_REPLAY they are answered from a recording instead, with
// no state: a request the recording does not hold next ends the process with a message.
#include <dlfcn.h>
#include <pthread.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
#include "record/live.h"
#include "record/recording.h"
#include "state/counters.h"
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
// A descriptor the program got for a control node. Whether its requests are replayed is
// settled when it is opened, so a request asks the environment nothing.
struct NodeFd {
  std::string path;
  bool replayed = false;
};

struct Globals {
  std::recursive_mutex mutex;
  std::map<int, NodeFd> nodeFds;  // control-node descriptor -> node
  std::unique_ptr<Session> session;
  std::unique_ptr<emu::rec::Recorder> recorder;
  unsigned recorderGeneration = 0;
  std::unique_ptr<emu::rec::Replayer> replayer;
  bool diverged = false;
  std::string recordError;  // the last reason a write of the recording failed, told once
};

Globals& G() {
  static Globals* globals = new Globals;
  return *globals;
}

std::atomic<int> gNodeFdCount{0};
// A descriptor of /dev/null kept above the standard ones, copied for every stand-in (copying
// a descriptor costs far less than opening the device again); -1 until the first is needed,
// and again when the program closes it.
std::atomic<int> gSpareFd{-1};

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
  session->fleet = emu::Fleet::load(dir, error, emu::ControllerStartupBlobs());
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

// Saves what changed when the process exits (the lock goes with the process), writes the
// recording, and fails a replayed run that stopped before the recording's end.
__attribute__((destructor)) void SaveAtExit() {
  Globals& g = G();
  std::lock_guard<std::recursive_mutex> guard(g.mutex);
  if (g.session) g.session->save();
  if (const char* counters = std::getenv(emu::kCountersEnv); counters && *counters) {
    // One write with O_APPEND: what each process of a run moved, one block after the other.
    std::string text = emu::CountersText();
    text.pop_back();
    emu::AppendLine(counters, text);
  }
  if (g.recorder) {
    std::string error;
    if (g.recorderGeneration == gForkGeneration.load(std::memory_order_relaxed) &&
        !g.recorder->write(error, true)) {
      // The run asked for a recording and did not get it: it fails, whatever the program said.
      if (error != g.recordError) Complain("cannot write the recording: " + error);
      std::fflush(nullptr);
      ::_exit(1);
    }
  }
  if (g.replayer && !g.diverged) {
    const std::string why = g.replayer->unfinished();
    if (!why.empty()) {
      Complain(why);
      std::fflush(nullptr);
      ::_exit(emu::rec::kDivergedExit);
    }
  }
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The emulator's variables that decide how a node is opened, as the environment holds them at
// the open (null when unset or empty), found in one pass over it: a program may open a node for
// every request, and a look-up per variable walks the whole environment each time.
struct NodeEnvironment {
  const char* state = nullptr;
  const char* record = nullptr;
  const char* replay = nullptr;
};

NodeEnvironment ReadNodeEnvironment() {
  NodeEnvironment env;
  constexpr std::string_view kPrefix = "TAMSEL_EMU_";
  struct Wanted {
    std::string_view name;
    const char* NodeEnvironment::*field;
  };
  const Wanted wanted[] = {{emu::kStateEnv, &NodeEnvironment::state},
                           {emu::rec::kRecordEnv, &NodeEnvironment::record},
                           {emu::rec::kReplayEnv, &NodeEnvironment::replay}};
  bool seen[std::size(wanted)] = {};
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* text = *entry;
    if (std::strncmp(text, kPrefix.data(), kPrefix.size()) != 0) continue;
    for (size_t i = 0; i < std::size(wanted); ++i) {
      const std::string_view name = wanted[i].name;
      // The first entry of a name counts, as getenv takes it.
      if (seen[i] || std::strncmp(text, name.data(), name.size()) != 0 || text[name.size()] != '=')
        continue;
      seen[i] = true;
      const char* value = text + name.size() + 1;
      if (*value) env.*wanted[i].field = value;
    }
  }
  return env;
}

bool Active(const NodeEnvironment& env) {
  return env.state || env.record || env.replay || gNodeFdCount.load() > 0;
}

bool Replaying() {
  return EnvSet(emu::rec::kReplayEnv);
}

// The recorder of this process when it has one (a forked child records nothing of its parent's).
emu::rec::Recorder* ExistingRecorder() {
  Globals& g = G();
  return g.recorder && g.recorderGeneration == gForkGeneration.load(std::memory_order_relaxed)
             ? g.recorder.get()
             : nullptr;
}

// The recorder of this process, made at its first open of a control node when one is asked for
// (path: the recording's, null for none).
emu::rec::Recorder* Recorder(const char* path) {
  Globals& g = G();
  const unsigned generation = gForkGeneration.load(std::memory_order_relaxed);
  if (g.recorder && g.recorderGeneration == generation) return g.recorder.get();
  g.recorder.reset();  // a forked child records nothing of its parent's
  if (!path) return nullptr;
  g.recorder = std::make_unique<emu::rec::Recorder>(path, "tamsel-emu/" TAMSEL_VERSION);
  g.recorderGeneration = generation;
  return g.recorder.get();
}

void WriteRecording() {
  Globals& g = G();
  if (!g.recorder || g.recorderGeneration != gForkGeneration.load(std::memory_order_relaxed))
    return;
  // A write after a request may fail where the final one succeeds (space freed meanwhile); each
  // new reason is told once, not after every request.
  std::string error;
  if (!g.recorder->write(error, false) && error != g.recordError) {
    Complain("cannot write the recording: " + error);
    g.recordError = error;
  }
}

// The run left the recording: say where, and end it with the replay's failing status (what the
// program printed so far is flushed, so the output shows how far it got).
[[noreturn]] void Diverge(const std::string& why) {
  G().diverged = true;
  Complain(why);
  std::exit(emu::rec::kDivergedExit);
}

emu::rec::Replayer& Replayer() {
  Globals& g = G();
  if (!g.replayer) {
    emu::rec::Recording recording;
    std::string error;
    if (!emu::rec::ReadRecording(std::getenv(emu::rec::kReplayEnv), recording, error))
      Diverge("replay: " + error);
    g.replayer = std::make_unique<emu::rec::Replayer>(std::move(recording));
  }
  return *g.replayer;
}

int TrackNode(int fd, const char* path, bool replayed) {
  Globals& g = G();
  g.nodeFds[fd] = NodeFd{path, replayed};
  gNodeFdCount = static_cast<int>(g.nodeFds.size());
  return fd;
}

// The device /dev/null is, to tell a copy of the spare from a file of the program's that took
// the spare's number after the program closed it unseen (close_range, dup2).
dev_t gNullDevice = 0;

bool IsNullDevice(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == gNullDevice;
}

int OpenSpare() {
  const int fd = RealOpen()("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  const int spare = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int saved = errno;
  RealClose()(fd);
  struct stat st {};
  if (spare < 0 || ::fstat(spare, &st) != 0) {
    if (spare >= 0) RealClose()(spare);
    errno = saved;
    return -1;
  }
  gNullDevice = st.st_rdev;
  gSpareFd.store(spare);
  return spare;
}

// A real descriptor nobody else gets, so close() and dup() behave: a copy of the spare, the
// lowest one free, as open() would give.
int StandInDescriptor(int flags) {
  const int copy = (flags & O_CLOEXEC) != 0 ? F_DUPFD_CLOEXEC : F_DUPFD;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int spare = gSpareFd.load();
    if (spare < 0) spare = OpenSpare();
    if (spare < 0) return -1;
    const int fd = ::fcntl(spare, copy, 0);
    if (fd >= 0 && IsNullDevice(fd)) return fd;
    if (fd >= 0) RealClose()(fd);
    // The spare was closed behind the emulator's back; its number is no longer the emulator's.
    gSpareFd.store(-1);
  }
  return -1;
}

int OpenNode(const char* path, int flags, mode_t mode, const NodeEnvironment& env) {
  Globals& g = G();
  std::lock_guard<std::recursive_mutex> guard(g.mutex);
  emu::rec::Exchange made;
  made.kind = emu::rec::Kind::Open;
  made.node = path;
  if (env.replay) {
    std::string why;
    const emu::rec::Exchange* recorded = Replayer().next(made, why);
    if (!recorded) Diverge(why);
    if (recorded->err != 0) {
      errno = recorded->err;
      return -1;
    }
    int fd = StandInDescriptor(flags);
    return fd < 0 ? -1 : TrackNode(fd, path, true);
  }
  emu::rec::Recorder* recorder = Recorder(env.record);
  int fd = -1;
  int err = 0;
  if (env.state) {
    err = EnsureSession();
    if (err == 0) err = emu::DriverOpen(*g.session->fleet, path);
    if (err == 0) {
      fd = StandInDescriptor(flags);
      if (fd < 0) err = errno;
    }
  } else {
    // No state: the real driver answers.
    fd = RealOpen()(path, flags, mode);
    if (fd < 0) err = errno;
  }
  if (recorder) {
    made.err = err;
    recorder->add(std::move(made));
  }
  if (err != 0) {
    errno = err;
    return -1;
  }
  return TrackNode(fd, path, false);
}

// Whether an open of path is the emulator's; env is then what decides how.
bool IsNodePath(const char* path, NodeEnvironment& env) {
  if (!path || !emu::IsControlNode(path)) return false;
  env = ReadNodeEnvironment();
  return Active(env);
}

// The adapter locks tamsel keeps in the host's lock folder belong to the host the fleet stands
// for. Under a state they are files in the state directory's "hostlocks" folder, so runs on one
// state meet there and runs on different states (or on the real host) never do; a replayed run
// gets a lock file of its own that no other process sees. TAMSEL_EMU_HOSTLOCKS names another
// folder: runs on different states that share it meet at the same locks, as two programs on one
// host whose driver lets them write to one adapter at once.
constexpr const char* kHostLocksEnv = "TAMSEL_EMU_HOSTLOCKS";
constexpr const char* kHostLockFolders[] = {"/run/lock/", "/var/lock/"};
constexpr const char* kHostLockPrefix = "tamsel-";

const char* HostLockName(const char* path) {
  if (path == nullptr) return nullptr;
  for (const char* folder : kHostLockFolders) {
    const size_t n = std::strlen(folder);
    if (std::strncmp(path, folder, n) != 0) continue;
    const char* name = path + n;
    if (std::strncmp(name, kHostLockPrefix, std::strlen(kHostLockPrefix)) != 0) return nullptr;
    if (std::strchr(name, '/') != nullptr) return nullptr;
    // The path is a lock's; whether it is the emulator's, the environment says.
    if (!(EnvSet(emu::kStateEnv) || Replaying())) return nullptr;
    return name;
  }
  return nullptr;
}

int OpenHostLock(const char* name, int flags, mode_t mode) {
  if (EnvSet(kHostLocksEnv)) {
    return RealOpen()((std::string(std::getenv(kHostLocksEnv)) + "/" + name).c_str(), flags, mode);
  }
  if (!EnvSet(emu::kStateEnv)) {
    const int fd = ::memfd_create("tamsel-emu-hostlock", MFD_CLOEXEC);
    if (fd >= 0 && (flags & O_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, 0);
    return fd;
  }
  const std::string folder = std::string(std::getenv(emu::kStateEnv)) + "/hostlocks";
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  return RealOpen()((folder + "/" + name).c_str(), flags, mode);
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
  if (NodeEnvironment env; IsNodePath(path, env)) return OpenNode(path, flags, mode, env);
  if (const char* lock = HostLockName(path)) return OpenHostLock(lock, flags, mode);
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
  if (NodeEnvironment env; IsNodePath(path, env)) return OpenNode(path, flags, mode, env);
  if (const char* lock = HostLockName(path)) return OpenHostLock(lock, flags, mode);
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
  if (NodeEnvironment env; IsNodePath(path, env))
    return OpenNode(path, flags, mode, env);  // absolute: dirfd does not matter
  if (const char* lock = HostLockName(path)) return OpenHostLock(lock, flags, mode);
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
  if (NodeEnvironment env; IsNodePath(path, env)) return OpenNode(path, flags, mode, env);
  if (const char* lock = HostLockName(path)) return OpenHostLock(lock, flags, mode);
  return RealOpenAt64()(dirfd, path, flags, mode);
}

// The fortified entries (used by programs built with _FORTIFY_SOURCE) never take a mode.
EMU_EXPORT int __open_2(const char* path, int flags) {
  if (NodeEnvironment env; IsNodePath(path, env)) return OpenNode(path, flags, 0, env);
  static Open2Fn fn = Next<Open2Fn>("__open_2");
  return fn ? fn(path, flags) : RealOpen()(path, flags);
}

EMU_EXPORT int __open64_2(const char* path, int flags) {
  if (NodeEnvironment env; IsNodePath(path, env)) return OpenNode(path, flags, 0, env);
  static Open2Fn fn = Next<Open2Fn>("__open64_2");
  return fn ? fn(path, flags) : RealOpen64()(path, flags);
}

EMU_EXPORT int __openat_2(int dirfd, const char* path, int flags) {
  if (NodeEnvironment env; IsNodePath(path, env)) return OpenNode(path, flags, 0, env);
  static OpenAt2Fn fn = Next<OpenAt2Fn>("__openat_2");
  return fn ? fn(dirfd, path, flags) : RealOpenAt()(dirfd, path, flags);
}

EMU_EXPORT int __openat64_2(int dirfd, const char* path, int flags) {
  if (NodeEnvironment env; IsNodePath(path, env)) return OpenNode(path, flags, 0, env);
  static OpenAt2Fn fn = Next<OpenAt2Fn>("__openat64_2");
  return fn ? fn(dirfd, path, flags) : RealOpenAt64()(dirfd, path, flags);
}

EMU_EXPORT int close(int fd) {
  if (fd >= 0 && fd == gSpareFd.load()) {
    // The program closes what it does not know is the emulator's: the next stand-in opens a
    // new spare.
    int expected = fd;
    gSpareFd.compare_exchange_strong(expected, -1);
  }
  if (gNodeFdCount.load() > 0) {
    Globals& g = G();
    std::lock_guard<std::recursive_mutex> guard(g.mutex);
    auto it = g.nodeFds.find(fd);
    if (it != g.nodeFds.end()) {
      emu::rec::Exchange made;
      made.kind = emu::rec::Kind::Close;
      made.node = std::move(it->second.path);
      const bool replayed = it->second.replayed;
      g.nodeFds.erase(it);
      gNodeFdCount = static_cast<int>(g.nodeFds.size());
      if (replayed && g.replayer) {
        std::string why;
        if (!g.replayer->next(made, why)) Diverge(why);
      }
      const int rc = RealClose()(fd);
      const int err = rc < 0 ? errno : 0;
      if (emu::rec::Recorder* recorder = replayed ? nullptr : ExistingRecorder()) {
        made.err = err;
        recorder->add(std::move(made));
      }
      if (g.nodeFds.empty()) {
        if (g.session) g.session->save();
        WriteRecording();
      }
      if (err != 0) errno = err;
      return rc;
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
    if (it != g.nodeFds.end()) {
      const std::string& node = it->second.path;
      if (it->second.replayed) {
        emu::rec::Exchange made = emu::rec::CaptureRequest(node, request, arg);
        std::string why;
        const emu::rec::Exchange* recorded = Replayer().next(made, why);
        if (!recorded) Diverge(why);
        const int err = emu::rec::ApplyOutcome(made, *recorded, arg);
        if (err != 0) {
          errno = err;
          return -1;
        }
        return 0;
      }
      emu::rec::Recorder* recorder = ExistingRecorder();
      emu::rec::Exchange made;
      if (recorder) made = emu::rec::CaptureRequest(node, request, arg);
      int err = 0;
      int rc = 0;
      if (g.session && g.session->fleet) {
        err = emu::DriverIoctl(*g.session->fleet, node, request, arg);
        rc = err != 0 ? -1 : 0;
      } else {
        rc = RealIoctl()(fd, request, arg);  // the real driver
        err = rc < 0 ? errno : 0;
      }
      if (recorder) {
        emu::rec::CaptureOutcome(made, err, arg);
        recorder->add(std::move(made));
      }
      if (err != 0) errno = err;
      return rc;
    }
  }
  return RealIoctl()(fd, request, arg);
}

}  // extern "C"
