// One writer per adapter: fcntl record locks on one file per adapter in the lock folder.
#include "pal/linux/linuxpal_lock.h"
#include "pal/linux/linuxpal_signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

U32 gLockWaitSeconds = PAL_LOCK_WAIT_DEFAULT_SECONDS;

// The descriptors of the lock files held, by PCI location. A record lock lives as long as its
// descriptor: closing it (or ending the process) releases the lock.
std::map<U32, int>& HeldLocks() {
  static std::map<U32, int> held;
  return held;
}

constexpr long kPollNanoseconds = 50L * 1000L * 1000L;

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

const char* LockFolder() {
  struct stat st {};
  if (stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode)) {
    return "/run/lock";
  }
  return "/var/lock";
}

flock WholeFileWriteLock() {
  flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace

void PalSetLockWait(U32 seconds) {
  gLockWaitSeconds = seconds;
}

U32 PalLockWait() {
  return gLockWaitSeconds;
}

std::string PalAdapterLockPath(U32 pciLocation) {
  char name[64];
  std::snprintf(name, sizeof(name), "/tamsel-0000:%02x:%02x.%x.lock", (pciLocation >> 8) & 0xFF,
                pciLocation & 0x1F, (pciLocation >> 5) & 0x7);
  return std::string(LockFolder()) + name;
}

BOOLEAN PalLockAdapter(U32 pciLocation, std::string* failure) {
  if (HeldLocks().count(pciLocation) != 0) {
    return TRUE;
  }
  const std::string path = PalAdapterLockPath(pciLocation);
  // The folder may be written by anyone: a link planted under the lock's name is not followed,
  // and nothing is ever written into the file.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    const int err = errno;
    if (failure != nullptr) {
      *failure = "Could not open the adapter's lock file " + path + ": " + std::strerror(err);
    }
    return FALSE;
  }
  const double deadline = Now() + static_cast<double>(gLockWaitSeconds);
  bool told = false;
  for (;;) {
    flock lock = WholeFileWriteLock();
    if (fcntl(fd, F_SETLK, &lock) == 0) {
      HeldLocks()[pciLocation] = fd;
      return TRUE;
    }
    const int err = errno;
    if (err != EACCES && err != EAGAIN && err != EINTR) {
      close(fd);
      if (failure != nullptr) {
        *failure = "Could not lock the adapter's lock file " + path + ": " + std::strerror(err);
      }
      return FALSE;
    }
    PalCheckInterrupt();  // a signal ends the wait
    if (Now() >= deadline) {
      break;
    }
    if (!told) {
      // Once, so a wait is never a silent pause; standard error, as the console text is the
      // command's.
      told = true;
      flock holder = WholeFileWriteLock();
      const bool known =
          fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK && holder.l_pid > 0;
      char who[48] = "another process";
      if (known) {
        std::snprintf(who, sizeof(who), "process %ld", static_cast<long>(holder.l_pid));
      }
      std::fprintf(stderr,
                   "\tWaiting up to %u %s for %s to finish changing adapter 00:%02x:%02x:%02x.\n",
                   gLockWaitSeconds, gLockWaitSeconds == 1 ? "second" : "seconds", who,
                   (pciLocation >> 8) & 0xFF, pciLocation & 0x1F, (pciLocation >> 5) & 0x7);
    }
    timespec pause{0, kPollNanoseconds};
    nanosleep(&pause, nullptr);
  }
  flock holder = WholeFileWriteLock();
  const bool known =
      fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK && holder.l_pid > 0;
  close(fd);
  if (failure != nullptr) {
    char text[160];
    const char* unit = gLockWaitSeconds == 1 ? "second" : "seconds";
    if (known) {
      std::snprintf(
          text, sizeof(text),
          "The adapter is being changed by another process (PID %ld); gave up after %u %s",
          static_cast<long>(holder.l_pid), gLockWaitSeconds, unit);
    } else {
      std::snprintf(text, sizeof(text),
                    "The adapter is being changed by another process; gave up after %u %s",
                    gLockWaitSeconds, unit);
    }
    *failure = text;
  }
  return FALSE;
}

void PalUnlockAdapters() {
  for (const auto& [location, fd] : HeldLocks()) {
    (void)location;
    close(fd);
  }
  HeldLocks().clear();
}
