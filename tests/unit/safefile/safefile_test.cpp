// Writing an output file whole or not at all, over every kind of node a user can name.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "safefile.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

class SafeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    ASSERT_FALSE(dir_.empty());
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Make(const std::string& name, const std::string& content, mode_t mode) const {
    const std::string p = Path(name);
    std::ofstream(p, std::ios::binary) << content;
    ::chmod(p.c_str(), mode);
    return p;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The folder's entries, so a test sees a temporary file left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static int Write(const std::string& path, const std::string& content) {
    return tamsel::WriteOutputFile(path.c_str(), content.data(), content.size());
  }

  testsupport::TempDir scratch_{"tamsel-safefile"};
  fs::path dir_;
};

TEST_F(SafeFile, NewFileGetsTheContentAndTheUmaskBits) {
  const mode_t old = ::umask(022);
  EXPECT_EQ(Write(Path("new.bin"), std::string("\0\1\2abc", 6)), 0);
  ::umask(old);
  EXPECT_EQ(Slurp(Path("new.bin")), std::string("\0\1\2abc", 6));
  struct stat info {};
  ASSERT_EQ(::stat(Path("new.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(Entries(), std::vector<std::string>{"new.bin"});
}

TEST_F(SafeFile, ExistingFileIsReplacedAndKeepsItsModeBits) {
  const std::string p = Make("keep.bin", "a much longer old content", 0640);
  struct stat before {};
  ASSERT_EQ(::stat(p.c_str(), &before), 0);
  EXPECT_EQ(Write(p, "new"), 0);
  EXPECT_EQ(Slurp(p), "new");
  struct stat after {};
  ASSERT_EQ(::stat(p.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(after.st_ino, before.st_ino) << "written beside and renamed over";
  EXPECT_EQ(Entries(), std::vector<std::string>{"keep.bin"});
}

TEST_F(SafeFile, EmptyContentMakesAnEmptyFile) {
  const std::string p = Make("old.bin", "old", 0644);
  EXPECT_EQ(tamsel::WriteOutputFile(p.c_str(), nullptr, 0), 0);
  EXPECT_EQ(Slurp(p), "");
}

TEST_F(SafeFile, SymbolicLinksAreFollowedAndStayLinks) {
  fs::create_directory(dir_ / "real");
  const std::string target = Make("real/image.bin", "old", 0600);
  // A relative link to a link in another folder: both stay, the file they name is written.
  fs::create_symlink("real/image.bin", dir_ / "hop");
  fs::create_symlink("hop", dir_ / "link");
  EXPECT_EQ(Write(Path("link"), "through"), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "hop"));
  EXPECT_EQ(Slurp(target), "through");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(fs::directory_iterator(dir_ / "real")->path().filename(), "image.bin");

  // A link to a file that does not exist yet creates that file, the link stays.
  fs::create_symlink("real/later.bin", dir_ / "dangling");
  EXPECT_EQ(Write(Path("dangling"), "created"), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
  EXPECT_EQ(Slurp(Path("real/later.bin")), "created");
}

TEST_F(SafeFile, LinkLoopIsRefused) {
  fs::create_symlink("b", dir_ / "a");
  fs::create_symlink("a", dir_ / "b");
  EXPECT_EQ(Write(Path("a"), "x"), ELOOP);
  EXPECT_EQ(tamsel::CheckOutputPath(Path("a").c_str()), ELOOP);
}

TEST_F(SafeFile, FifoIsWrittenInPlaceForItsReader) {
  const std::string fifo = Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = Slurp(fifo); });
  const std::string content(200000, 'z');  // more than a pipe holds at once
  EXPECT_EQ(Write(fifo, content), 0);
  reader.join();
  EXPECT_EQ(received, content);
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(Entries(), std::vector<std::string>{"pipe"});
}

TEST_F(SafeFile, CharacterDeviceIsWrittenAndNeverReplaced) {
  fs::create_symlink("/dev/null", dir_ / "null");
  EXPECT_EQ(tamsel::CheckOutputPath("/dev/null"), 0);
  EXPECT_EQ(Write(Path("null"), "discarded"), 0);
  struct stat info {};
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_TRUE(fs::is_symlink(dir_ / "null"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"null"});
}

// A socket is a node like a device, so it is opened in place and never replaced by a file; it
// cannot be opened for writing, and that is the write's error.
TEST_F(SafeFile, SocketIsRefusedAndNeverReplaced) {
  const std::string path = Path("sock");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  EXPECT_EQ(Write(path, "lost"), ENXIO);
  ::close(fd);
  EXPECT_TRUE(fs::is_socket(path));
  EXPECT_EQ(Entries(), std::vector<std::string>{"sock"});
}

// Content missing for a size that is not 0 is refused before the file is touched.
TEST_F(SafeFile, MissingContentIsRefusedAndTheFileKept) {
  const std::string path = Make("kept", "old", 0644);
  EXPECT_EQ(tamsel::WriteOutputFile(path.c_str(), nullptr, 3), EINVAL);
  EXPECT_EQ(Slurp(path), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"kept"});
  EXPECT_EQ(tamsel::WriteOutputFile(Path("empty").c_str(), nullptr, 0), 0);
  EXPECT_EQ(Slurp(Path("empty")), "");
}

// Paths that cannot be written: the check and the write give the same reason, and nothing is
// created anywhere.
TEST_F(SafeFile, UnwritablePathsAreRefusedAndLeaveNothing) {
  Make("plain", "x", 0644);
  fs::create_directory(dir_ / "folder");
  struct Case {
    std::string path;
    int error;
  } cases[] = {
      {Path("missing/out.bin"), ENOENT}, {Path("plain/out.bin"), ENOTDIR}, {Path("folder"), EISDIR},
      {Path("folder/"), EISDIR},         {Path("new/"), EISDIR},           {"", ENOENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tamsel::CheckOutputPath(c.path.c_str()), c.error) << c.path;
    EXPECT_EQ(Write(c.path, "x"), c.error) << c.path;
  }
  EXPECT_EQ(tamsel::CheckOutputPath(nullptr), ENOENT);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "plain"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

TEST_F(SafeFile, CheckChangesNothing) {
  const std::string p = Make("keep.bin", "old", 0644);
  EXPECT_EQ(tamsel::CheckOutputPath(p.c_str()), 0);
  EXPECT_EQ(tamsel::CheckOutputPath(Path("new.bin").c_str()), 0);
  EXPECT_EQ(Slurp(p), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"keep.bin"});
}

TEST_F(SafeFile, ReadOnlyFolderOrFileIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  fs::create_directory(dir_ / "ro");
  ::chmod((dir_ / "ro").c_str(), 0555);
  EXPECT_EQ(tamsel::CheckOutputPath(Path("ro/out.bin").c_str()), EACCES);
  EXPECT_EQ(Write(Path("ro/out.bin"), "x"), EACCES);
  ::chmod((dir_ / "ro").c_str(), 0755);
  const std::string p = Make("readonly.bin", "old", 0444);
  EXPECT_EQ(Write(p, "x"), EACCES);
  EXPECT_EQ(Slurp(p), "old");
}

// A file-size limit stands for a full file system: the write fails cleanly (the process is not
// ended by SIGXFSZ), the old file is kept byte for byte and no temporary file is left.
TEST_F(SafeFile, FullFileSystemKeepsTheOldFile) {
  const std::string p = Make("keep.bin", "the old content", 0644);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit {
      4096, 4096
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(100000, 'n');
    const int result = tamsel::WriteOutputFile(p.c_str(), big.data(), big.size());
    ::_exit(result == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Slurp(p), "the old content");
  EXPECT_EQ(Entries(), std::vector<std::string>{"keep.bin"});
}

TEST_F(SafeFile, LongNameStillGetsATemporaryBesideIt) {
  const std::string name(250, 'n');
  EXPECT_EQ(Write(Path(name), "x"), 0);
  EXPECT_EQ(Slurp(Path(name)), "x");
  EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

}  // namespace
