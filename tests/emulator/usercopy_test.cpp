// The driver's copies to and from the caller's memory: the bytes arrive whole whichever way the
// copy is made (directly on the caller's stack, through the bounce file, by process_vm_*), and an
// address range the process does not have fails with EFAULT instead of crashing it.
#include "driver/usercopy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

uint64_t Address(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// Memory of at least a given size that ends where the process's memory ends: the page after it
// can be neither read nor written (and, reserved so, is not handed out for a mapping meanwhile).
class EdgeOfMemory {
 public:
  explicit EdgeOfMemory(size_t size) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    size_ = (size + page - 1) / page * page;
    void* p =
        ::mmap(nullptr, size_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(p);
    ::mprotect(base_ + size_, page, PROT_NONE);
    page_ = page;
  }
  ~EdgeOfMemory() {
    if (base_) ::munmap(base_, size_ + page_);
  }
  EdgeOfMemory(const EdgeOfMemory&) = delete;
  EdgeOfMemory& operator=(const EdgeOfMemory&) = delete;
  bool ok() const { return base_ != nullptr; }
  // The last n bytes before the end.
  uint8_t* last(size_t n) { return base_ + size_ - n; }
  void readOnly() { ::mprotect(base_, size_, PROT_READ); }

 private:
  size_t size_ = 0;
  size_t page_ = 0;
  uint8_t* base_ = nullptr;
};

// The descriptor of this process's bounce file, or -1 before the first copy through it.
int BounceDescriptor() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.string().rfind("/memfd:tamsel-emu-copy", 0) == 0)
      return std::stoi(entry.path().filename().string());
  }
  return -1;
}

// Sizes that take each way: a small copy goes through the bounce file, a large one (above a
// page) by process_vm_*.
const size_t kSizes[] = {1, 92, 4096, 4097, 65536};

TEST(UserCopy, BytesArriveWholeFromTheHeapAndTheStack) {
  for (size_t n : kSizes) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> from = Pattern(n, 3);
    std::vector<uint8_t> got(n);
    ASSERT_EQ(emu::FromCaller(got.data(), Address(from.data()), n), 0);
    EXPECT_EQ(got, from);
    std::vector<uint8_t> to(n);
    ASSERT_EQ(emu::ToCaller({{from.data(), Address(to.data()), n}}), 0);
    EXPECT_EQ(to, from);
  }
  // On the caller's own stack: copied directly, the same bytes.
  uint8_t onStack[300];
  const std::vector<uint8_t> from = Pattern(sizeof onStack, 9);
  ASSERT_EQ(emu::ToCaller({{from.data(), Address(onStack), sizeof onStack}}), 0);
  uint8_t back[sizeof onStack];
  ASSERT_EQ(emu::FromCaller(back, Address(onStack), sizeof onStack), 0);
  EXPECT_EQ(std::memcmp(back, from.data(), sizeof back), 0);
}

TEST(UserCopy, PiecesForTheStackAndTheHeapAllArrive) {
  const std::vector<uint8_t> reply = Pattern(64, 1), data = Pattern(2620, 2),
                             sense = Pattern(18, 5);
  uint8_t replyOnStack[64];
  std::vector<uint8_t> dataOnHeap(2620), senseOnHeap(18);
  ASSERT_EQ(emu::ToCaller({{reply.data(), Address(replyOnStack), 64},
                           {data.data(), Address(dataOnHeap.data()), 2620},
                           {sense.data(), Address(senseOnHeap.data()), 18},
                           {nullptr, 0, 0}}),
            0);
  EXPECT_EQ(std::memcmp(replyOnStack, reply.data(), 64), 0);
  EXPECT_EQ(dataOnHeap, data);
  EXPECT_EQ(senseOnHeap, sense);
}

TEST(UserCopy, MemoryTheProcessDoesNotHaveIsAFault) {
  for (size_t n : kSizes) {
    SCOPED_TRACE(n);
    EdgeOfMemory edge(n + 1);
    ASSERT_TRUE(edge.ok());
    std::vector<uint8_t> buf(n + 1);
    // One byte past the end of the mapped memory, either way.
    EXPECT_EQ(emu::FromCaller(buf.data(), Address(edge.last(n)) + 1, n), EFAULT);
    EXPECT_EQ(emu::ToCaller({{buf.data(), Address(edge.last(n)) + 1, n}}), EFAULT);
    EXPECT_EQ(emu::FromCaller(buf.data(), 0, n), EFAULT);
    // A speculative copy that runs past the end fails where a plain one would crash, and the
    // bytes before the end can still be had.
    EXPECT_EQ(emu::FromCaller(buf.data(), Address(edge.last(n)) + 1, n, true), EFAULT);
    EXPECT_EQ(emu::FromCaller(buf.data(), Address(edge.last(n)), n, true), 0);
    edge.readOnly();
    EXPECT_EQ(emu::ToCaller({{buf.data(), Address(edge.last(n)), n}}), EFAULT);
  }
}

TEST(UserCopy, ABounceDescriptorTakenOverByTheProgramIsNeverWrittenTo) {
  const std::vector<uint8_t> from = Pattern(100, 4);
  std::vector<uint8_t> got(100);
  ASSERT_EQ(emu::FromCaller(got.data(), Address(from.data()), 100), 0);
  const int bounce = BounceDescriptor();
  ASSERT_GE(bounce, 0);
  // The program closes the number behind the driver's back and puts a file of its own there.
  char path[] = "/tmp/usercopy-XXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  ::unlink(path);
  ASSERT_EQ(::dup2(file, bounce), bounce);
  const std::vector<uint8_t> next = Pattern(100, 8);
  ASSERT_EQ(emu::FromCaller(got.data(), Address(next.data()), 100), 0);
  EXPECT_EQ(got, next);
  std::vector<uint8_t> back(100);
  ASSERT_EQ(emu::ToCaller({{from.data(), Address(back.data()), 100}}), 0);
  EXPECT_EQ(back, from);
  struct stat st {};
  ASSERT_EQ(::fstat(bounce, &st), 0);
  EXPECT_EQ(st.st_size, 0) << "the program's file received the caller's bytes";
  ::close(bounce);
  ::close(file);
}

TEST(UserCopy, AForkedChildMakesABounceFileOfItsOwn) {
  const std::vector<uint8_t> from = Pattern(200, 6);
  std::vector<uint8_t> got(200);
  ASSERT_EQ(emu::FromCaller(got.data(), Address(from.data()), 200), 0);
  struct stat parent {};
  ASSERT_EQ(::fstat(BounceDescriptor(), &parent), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<uint8_t> mine(200);
    const bool copied =
        emu::FromCaller(mine.data(), Address(from.data()), 200) == 0 && mine == from;
    struct stat own {};
    const bool separate = ::fstat(BounceDescriptor(), &own) == 0 && own.st_ino != parent.st_ino;
    ::_exit(copied && separate ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child copied through its parent's bounce file";
  ASSERT_EQ(emu::FromCaller(got.data(), Address(from.data()), 200), 0);
  EXPECT_EQ(got, from);
}

}  // namespace
