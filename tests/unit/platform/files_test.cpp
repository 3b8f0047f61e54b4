// The file-handle table: 64 numbered slots over open streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pal/linux/linuxpal_files.h"
#include "scratch.h"

namespace {

// Gives each test an empty handle table and its own scratch directory. The tests put files there,
// open them through the table and compare handles, result codes and file contents. Initialising
// the table before each test is what lets them expect exact handle numbers, counted from 1.
class FileTable : public ::testing::Test {
 protected:
  void SetUp() override {
    PalInitFileTable();
    dir_ = scratch_.path();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    PalInitFileTable();  // closes whatever a test left open
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  // The stream is a temporary that is closed at the end of its statement, so the content is on
  // file before the path is returned. A file of the same name is replaced, which lets a test reuse
  // one name for several contents.
  std::string Make(const std::string& name, const std::string& content) const {
    std::ofstream(PathOf(name), std::ios::binary) << content;
    return PathOf(name);
  }
  // Reads through a stream of its own, not through the table, so it shows what really reached the
  // file. A file that cannot be opened reads as an empty string.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  testsupport::TempDir scratch_{"tamsel-platform-files"};
  std::filesystem::path dir_;
};

TEST_F(FileTable, FirstHandleIsOneAndIsReusedAfterClose) {
  std::string path = Make("a.bin", "0123456789");
  U32 size = 0;
  U32 h = FileOpen(path.c_str(), "rb", &size);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(size, 10u);
  U32 h2 = FileOpen(path.c_str(), "rb", &size);
  EXPECT_EQ(h2, 2u);
  FileClose(h);
  // The lowest free slot is taken: closing 1 makes it the next handle, and since 2 is still open
  // the open after that gets 3.
  EXPECT_EQ(FileOpen(path.c_str(), "r", &size), 1u);
  EXPECT_EQ(FileOpen(path.c_str(), "r", &size), 3u);
}

TEST_F(FileTable, SixtyFifthOpenFailsAndAFreedSlotIsTakenAgain) {
  std::string path = Make("a.bin", "x");
  U32 size = 0;
  for (U32 expected = 1; expected <= MAX_OPEN_FILES; ++expected) {
    // Each open of the same path takes a slot of its own, so one small file is enough to fill the
    // table.
    ASSERT_EQ(FileOpen(path.c_str(), "rb", &size), expected);
  }
  EXPECT_EQ(FileOpen(path.c_str(), "rb", &size), INVALID_FILE);
  // Freeing a slot in the middle shows that the search finds a gap anywhere, and that filling it
  // makes the table full again.
  FileClose(40);
  EXPECT_EQ(FileOpen(path.c_str(), "rb", &size), 40u);
  EXPECT_EQ(FileOpen(path.c_str(), "rb", &size), INVALID_FILE);
}

TEST_F(FileTable, OpenFailuresLeaveTheSlotFree) {
  // The odd value is a marker: it must survive all four failures below, since a failed open leaves
  // the caller's size alone.
  U32 size = 1234;
  EXPECT_EQ(FileOpen(PathOf("missing").c_str(), "rb", &size), INVALID_FILE);
  // On Linux fopen succeeds on a directory in read mode, so this refusal needs a check beyond a
  // failed fopen.
  EXPECT_EQ(FileOpen(dir_.string().c_str(), "r", &size), INVALID_FILE);  // a directory
  EXPECT_EQ(FileOpen(PathOf("no/such/dir/f").c_str(), "wb", &size), INVALID_FILE);
  EXPECT_EQ(FileOpen(nullptr, "rb", &size), INVALID_FILE);
  EXPECT_EQ(size, 1234u);
  std::string path = Make("a.bin", "abc");
  // Handle 1 proves that none of the failed opens kept a slot.
  EXPECT_EQ(FileOpen(path.c_str(), "rb", &size), 1u);
}

TEST_F(FileTable, EveryReadStartsAtTheBeginning) {
  std::string path = Make("a.bin", "abcdefghijklmnop");
  U32 size = 0;
  U32 h = FileOpen(path.c_str(), "rb", &size);
  ASSERT_NE(h, INVALID_FILE);
  // If the position carried over, the second round would find only the six letters from k to p and
  // could not fill ten bytes.
  for (int round = 0; round < 2; ++round) {
    U8 buf[10] = {};
    EXPECT_EQ(FileRead(h, 10, buf), FILE_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), "abcdefghij");
  }
}

TEST_F(FileTable, ShortReadAndBadHandles) {
  std::string path = Make("a.bin", "0123456789");
  U32 size = 0;
  U32 h = FileOpen(path.c_str(), "rb", &size);
  std::vector<U8> buf(100);
  // A file of 10 bytes asked for 100 is an error, not a partial success. The handle stays usable,
  // as the next read shows.
  EXPECT_EQ(FileRead(h, 100, buf.data()), FILE_INVALID_LENGTH);
  EXPECT_EQ(FileRead(h, 10, buf.data()), FILE_SUCCESS);
  // Only handle 1 is open here. 2 and 64 are slots without a file, 0 and 65 lie outside the table,
  // and the answer is the same for both kinds.
  for (U32 bad : {0u, 2u, 64u, 65u, INVALID_FILE}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(FileRead(bad, 1, buf.data()), FILE_INVALID_HANDLE);
    EXPECT_EQ(FileWrite(bad, 1, buf.data()), FALSE);
    FileClose(bad);  // nothing happens
  }
  EXPECT_EQ(getFileHandle(0), nullptr);
  EXPECT_EQ(getFileHandle(65), nullptr);
  // The lookup checks the range only: slot 64 is returned although nothing is open in it, so a
  // non-null result does not mean an open file.
  ASSERT_NE(getFileHandle(64), nullptr);
  EXPECT_EQ(getFileHandle(64)->Handle, 64u);
  FileClose(h);
  EXPECT_EQ(FileRead(h, 1, buf.data()), FILE_INVALID_HANDLE);
}

// Reading to the end stops at the caller's limit: exactly the limit is read whole, one byte more
// is refused, whether the file states its size or not (a pipe, /dev/zero), and an endless
// source is read no further than the limit.
TEST_F(FileTable, ReadToEndStopsAtTheLimit) {
  const struct {
    std::string content;
    U32 limit;
    U8 result;
  } cases[] = {
      {"", 0, FILE_SUCCESS},
      {"x", 0, FILE_TOO_LARGE},
      {"abc", 3, FILE_SUCCESS},
      {"abcd", 3, FILE_TOO_LARGE},
      {std::string(10000, 'q'), 10000, FILE_SUCCESS},
      {std::string(10001, 'q'), 10000, FILE_TOO_LARGE},
  };
  for (const auto& c : cases) {
    // Each case runs from a regular file, whose size can be known beforehand, and from a pipe,
    // whose length shows only when its end is reached.
    for (bool piped : {false, true}) {
      SCOPED_TRACE(std::to_string(c.content.size()) + " bytes, limit " + std::to_string(c.limit) +
                   (piped ? ", piped" : ""));
      std::string path = Make("a.txt", c.content);
      FILE* source = piped ? popen(("cat " + path).c_str(), "r") : nullptr;
      U32 size = 0;
      U32 h = piped ? INVALID_FILE : FileOpen(path.c_str(), "r", &size);
      if (piped) {
        ASSERT_NE(source, nullptr);
        // This path opens the pipe's read end a second time, giving the table its own stream.
        // Nothing may be read through source, or its buffer would swallow bytes the table should
        // see.
        h = FileOpen(("/dev/fd/" + std::to_string(fileno(source))).c_str(), "r", &size);
      }
      ASSERT_NE(h, INVALID_FILE);
      // Both outputs start with junk, so the checks below prove that the call sets them on failure
      // too, to null and 0.
      U8* content = reinterpret_cast<U8*>(1);
      U32 length = 1234;
      EXPECT_EQ(FileReadToEnd(h, c.limit, &content, &length), c.result);
      if (c.result == FILE_SUCCESS) {
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(content), length), c.content);
        // A zero byte follows the content: for "abc" the length is 3 and content[3] is 0. An empty
        // file also yields a block, and the caller must free it.
        EXPECT_EQ(content[length], 0);
        std::free(content);
      } else {
        EXPECT_EQ(content, nullptr);
        EXPECT_EQ(length, 0u);
      }
      // Closed before pclose, which waits for the child: with no read end left open, a child that
      // still had data could not block on the pipe.
      FileClose(h);
      if (source != nullptr) pclose(source);
    }
  }
  // A source much longer than the limit is read no further than one byte past it: the rest is
  // still there to be read.
  FILE* source = popen("head -c 8388608 /dev/zero", "r");
  ASSERT_NE(source, nullptr);
  U32 size = 0;
  U32 h = FileOpen(("/dev/fd/" + std::to_string(fileno(source))).c_str(), "rb", &size);
  ASSERT_NE(h, INVALID_FILE);
  U8* content = nullptr;
  U32 length = 0;
  EXPECT_EQ(FileReadToEnd(h, 1u << 20, &content, &length), FILE_TOO_LARGE);
  EXPECT_EQ(content, nullptr);
  std::vector<U8> rest(1u << 16);
  size_t left = 0;
  // The rest is drained through the handle's own stream, because its buffer may already hold bytes
  // taken from the pipe.
  for (size_t n; (n = std::fread(rest.data(), 1, rest.size(), getFileHandle(h)->FilePtr)) > 0;)
    left += n;
  // 8388608 - 1048576 - 1 leaves 7340031 bytes; the extra one is the byte that showed the source
  // to be longer than the limit.
  EXPECT_EQ(left, (8u << 20) - (1u << 20) - 1);
  FileClose(h);
  pclose(source);
}

TEST_F(FileTable, WriteModeEmptiesAndSuccessiveWritesAppend) {
  std::string path = Make("out.bin", "old content that must go");
  U32 size = 99;
  U32 h = FileOpen(path.c_str(), "wb", &size);
  ASSERT_NE(h, INVALID_FILE);
  EXPECT_EQ(size, 0u);
  // The old content is gone as soon as the file is opened, before anything is written.
  EXPECT_EQ(Slurp(path), "");
  const U8 first[] = {'a', 'b', 'c'};
  const U8 second[] = {'d', 'e'};
  EXPECT_EQ(FileWrite(h, 3, first), TRUE);
  // Unlike reads, writes continue where the last one ended, so "abc" and "de" give "abcde".
  EXPECT_EQ(FileWrite(h, 2, second), TRUE);
  EXPECT_EQ(FileWrite(h, 0, nullptr), TRUE);
  FileClose(h);
  EXPECT_EQ(Slurp(path), "abcde");
  // A stream opened for reading refuses writes.
  h = FileOpen(path.c_str(), "rb", &size);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(FileWrite(h, 3, first), FALSE);
}

TEST_F(FileTable, WriteToAFullDeviceFails) {
  if (access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "no /dev/full";
  }
  U32 size = 0;
  U32 h = FileOpen("/dev/full", "wb", &size);
  ASSERT_NE(h, INVALID_FILE);
  const U8 byte[] = {1};
  // A single byte would fit in a stream buffer, so the failure can be returned here only if the
  // byte is pushed to the device before FileWrite returns.
  EXPECT_EQ(FileWrite(h, 1, byte), FALSE);
}

// An output file is checked and its slot reserved; the file is made only by the whole write.
TEST_F(FileTable, ReservedOutputIsWrittenWholeOnlyOnRequest) {
  const std::string path = Make("keep.bin", "old");
  U32 size = 99;
  const U32 h = FileReserveOutput(path.c_str(), &size);
  ASSERT_EQ(h, 1u);
  EXPECT_EQ(size, 0u);
  // Reserving reports size 0 but leaves the old content in place, so a run that stops before the
  // whole write loses nothing.
  EXPECT_EQ(Slurp(path), "old");
  EXPECT_STREQ(FileOutputName(h), path.c_str());
  // The reserved slot is in use: the next open takes the slot after it.
  U32 other = 0;
  EXPECT_EQ(FileOpen(path.c_str(), "rb", &other), 2u);
  FileClose(2);
  // A stream write does not reach a reserved file; the whole write does.
  const U8 bytes[] = {'n', 'e', 'w'};
  EXPECT_EQ(FileWrite(h, 3, bytes), FALSE);
  // Starts as neither success nor a system error, to show that a successful write sets it to 0.
  int error = -1;
  EXPECT_EQ(FileWriteOutput(h, 3, bytes, &error), TRUE);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Slurp(path), "new");
  FileClose(h);
  EXPECT_EQ(FileOutputName(h), nullptr);
  EXPECT_EQ(FileWriteOutput(h, 3, bytes, &error), FALSE);
  EXPECT_EQ(FileOpen(path.c_str(), "rb", &other), 1u);  // the slot is free again
}

TEST_F(FileTable, UnwritableOutputIsRefusedWithoutATrace) {
  U32 size = 0;
  EXPECT_EQ(FileReserveOutput(PathOf("no/such/dir/f").c_str(), &size), INVALID_FILE);
  EXPECT_EQ(FileReserveOutput(dir_.c_str(), &size), INVALID_FILE);
  EXPECT_EQ(FileReserveOutput("", &size), INVALID_FILE);
  // Checking whether an output can be written must not leave a probe file behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  // A write the device refuses reports the system's reason.
  const U32 h = FileReserveOutput("/dev/full", &size);
  // The device can be opened for writing, so the reservation passes and the failure comes only
  // with the write.
  ASSERT_NE(h, INVALID_FILE);
  const U8 byte[] = {1};
  int error = 0;
  EXPECT_EQ(FileWriteOutput(h, 1, byte, &error), FALSE);
  EXPECT_EQ(error, ENOSPC);
}

}  // namespace
