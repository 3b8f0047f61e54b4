// A tiny program that talks to the control nodes the way a client of the driver does, for the
// emulator tests. It prints one line per step.
//   emu_probe info NODE IOC...        IOC information for each IOC number
//   emu_probe opens NODE              opens the node through every libc entry, then closes
//   emu_probe facts NODE IOC          one IOC facts message
//   emu_probe reset NODE IOC          hard reset
//   emu_probe setenv DIR NODE IOC     names the state with setenv, then IOC information
//   emu_probe leave-open NODE IOC     hard reset, and exit with the node still open
//   emu_probe getenv NAME             the variable's value ("(unset)" when there is none)
//   emu_probe exit STATUS             exits with that status
//   emu_probe close-all NODE FILE     opens the node, closes every descriptor above 2, opens
//                                     FILE 16 times and the node again, and reads from all
//   emu_probe close-range NODE FILE   the same, closing with close_range
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/abi.h"

extern "C" int __open_2(const char*, int);
extern "C" int __open64_2(const char*, int);
extern "C" int __openat_2(int, const char*, int);
extern "C" int __openat64_2(int, const char*, int);

namespace {

const char* Err(int e) {
  switch (e) {
    case ENOENT:
      return "ENOENT";
    case ENODEV:
      return "ENODEV";
    case EINVAL:
      return "EINVAL";
    case EFAULT:
      return "EFAULT";
    case EBUSY:
      return "EBUSY";
    case EIO:
      return "EIO";
    case EACCES:
      return "EACCES";
    case ETIMEDOUT:
      return "ETIMEDOUT";
    default:
      return "other";
  }
}

int OpenNode(const char* node) {
  int fd = open(node, O_RDWR);
  if (fd < 0) std::printf("open %s: %s\n", node, Err(errno));
  return fd;
}

int Info(const char* node, int argc, char** argv) {
  int fd = OpenNode(node);
  if (fd < 0) return 1;
  for (int i = 0; i < argc; ++i) {
    emu::abi::IocInfo info;
    std::memset(&info, 0, sizeof info);
    info.hdr.iocNumber = static_cast<uint32_t>(std::atoi(argv[i]));
    info.hdr.maxDataSize = sizeof info;
    if (ioctl(fd, emu::abi::kCodeIocInfo, &info) != 0) {
      std::printf("ioc %s: %s\n", argv[i], Err(errno));
      continue;
    }
    info.driverVersion[sizeof info.driverVersion - 1] = '\0';
    std::printf(
        "ioc %s: device=0x%04X rev=%u subsystem=0x%04X:0x%04X location=0x%08X segment=%u "
        "driver=%s\n",
        argv[i], info.pciId, info.hwRev, info.subSystemVendor, info.subSystemDevice,
        info.pciLocation, info.segment, info.driverVersion);
  }
  close(fd);
  return 0;
}

int Opens(const char* node) {
  int fds[] = {open(node, O_RDWR),
               open64(node, O_RDWR),
               openat(AT_FDCWD, node, O_RDWR),
               openat64(AT_FDCWD, node, O_RDWR),
               __open_2(node, O_RDWR),
               __open64_2(node, O_RDWR),
               __openat_2(AT_FDCWD, node, O_RDWR),
               __openat64_2(AT_FDCWD, node, O_RDWR)};
  int good = 0;
  for (int fd : fds) {
    if (fd < 0) continue;
    emu::abi::IocInfo info;
    std::memset(&info, 0, sizeof info);
    info.hdr.maxDataSize = sizeof info;
    if (ioctl(fd, emu::abi::kCodeIocInfo, &info) == 0) ++good;
  }
  int closed = 0;
  for (int fd : fds)
    if (fd >= 0 && close(fd) == 0) ++closed;
  std::printf("answered %d closed %d\n", good, closed);
  return 0;
}

int Facts(const char* node, uint32_t ioc) {
  int fd = OpenNode(node);
  if (fd < 0) return 1;
  const uint32_t msgBytes = 12;
  std::vector<uint8_t> block(sizeof(emu::abi::CommandNative) + msgBytes, 0);
  emu::abi::CommandNative cmd;
  std::memset(&cmd, 0, sizeof cmd);
  std::vector<uint8_t> reply(64, 0);
  cmd.hdr.iocNumber = ioc;
  cmd.hdr.maxDataSize = sizeof cmd;
  cmd.timeout = 10;
  cmd.replyFrameBufPtr = reinterpret_cast<uintptr_t>(reply.data());
  cmd.maxReplyBytes = 64;
  cmd.dataSgeOffset = msgBytes / 4;
  std::memcpy(block.data(), &cmd, offsetof(emu::abi::CommandNative, frame));
  block[offsetof(emu::abi::CommandNative, frame) + 3] = 0x03;  // IOC facts
  if (ioctl(fd, emu::abi::kCodeCommand, block.data()) != 0) {
    std::printf("facts: %s\n", Err(errno));
  } else {
    std::printf("facts: function=0x%02X status=0x%04X\n", reply[3], reply[14] | (reply[15] << 8));
  }
  close(fd);
  return 0;
}

int Reset(const char* node, uint32_t ioc) {
  int fd = OpenNode(node);
  if (fd < 0) return 1;
  emu::abi::HardReset r;
  std::memset(&r, 0, sizeof r);
  r.hdr.iocNumber = ioc;
  if (ioctl(fd, emu::abi::kCodeHardReset, &r) != 0) {
    std::printf("reset: %s\n", Err(errno));
  } else {
    std::printf("reset: ok\n");
  }
  close(fd);
  return 0;
}

// A program that closes every descriptor it did not open itself (as a daemon does, one by one
// or with close_range) and then opens a file 16 times: what it gets for the node afterwards
// is still none of its files.
int CloseAll(const char* node, const char* file, bool range) {
  int fd = OpenNode(node);
  if (fd < 0) return 1;
  close(fd);
  if (range) {
    ::close_range(3, ~0U, 0);
  } else {
    for (int i = 3; i < 1024; ++i)
      close(i);
  }
  int own[16];
  for (int& f : own)
    f = open(file, O_RDONLY);
  fd = OpenNode(node);
  if (fd < 0) return 1;
  char buf[16];
  const ssize_t nodeBytes = read(fd, buf, sizeof buf);  // first: a file shares its offset
  bool distinct = true;
  ssize_t fileBytes = 0;
  for (int f : own) {
    distinct = distinct && f >= 0 && f != fd;
    if (f >= 0) fileBytes += read(f, buf, sizeof buf);
  }
  std::printf("files read %zd, node reads %zd, %s\n", fileBytes, nodeBytes,
              distinct ? "distinct" : "the same");
  close(fd);
  for (int f : own)
    close(f);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1];
  if (mode == "info") return Info(argv[2], argc - 3, argv + 3);
  if (mode == "opens") return Opens(argv[2]);
  if (mode == "facts" && argc == 4)
    return Facts(argv[2], static_cast<uint32_t>(std::atoi(argv[3])));
  if (mode == "setenv" && argc == 5) {
    ::setenv("TAMSEL_EMU_STATE", argv[2], 1);
    return Info(argv[3], 1, argv + 4);
  }
  if (mode == "leave-open" && argc == 4) {
    int fd = OpenNode(argv[2]);
    emu::abi::HardReset r;
    std::memset(&r, 0, sizeof r);
    r.hdr.iocNumber = static_cast<uint32_t>(std::atoi(argv[3]));
    std::printf("reset: %s\n",
                fd >= 0 && ioctl(fd, emu::abi::kCodeHardReset, &r) == 0 ? "ok" : "failed");
    return 0;
  }
  if (mode == "close-all" && argc == 4) return CloseAll(argv[2], argv[3], false);
  if (mode == "close-range" && argc == 4) return CloseAll(argv[2], argv[3], true);
  if (mode == "reset" && argc == 4)
    return Reset(argv[2], static_cast<uint32_t>(std::atoi(argv[3])));
  if (mode == "getenv" && argc == 3) {
    const char* value = std::getenv(argv[2]);
    std::printf("%s\n", value != nullptr ? value : "(unset)");
    return 0;
  }
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  return 2;
}
