// Writing an output file whole or not at all, over every kind of node a user can name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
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

// The process's own descriptors, however their path is spelled, are written through the
// descriptor itself: a pipe (its link text "pipe:[N]" names no file), and a file a shell opened,
// where the content lands at the descriptor's position after what was written there before.
TEST_F(SafeFile, DescriptorPathsAreWrittenThroughTheDescriptor) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string n = std::to_string(fds[1]);
  const std::string spellings[] = {"/proc/self/fd/" + n, "/dev/fd/" + n,
                                   "/proc/" + std::to_string(::getpid()) + "/fd/" + n};
  for (const std::string& path : spellings) {
    EXPECT_EQ(tamsel::CheckOutputPath(path.c_str()), 0) << path;
    EXPECT_EQ(Write(path, "through " + path + "\n"), 0) << path;
  }
  ::close(fds[1]);
  std::string received;
  char buffer[256];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof(buffer))) > 0;)
    received.append(buffer, static_cast<size_t>(got));
  ::close(fds[0]);
  EXPECT_EQ(received, "through " + spellings[0] + "\nthrough " + spellings[1] + "\nthrough " +
                          spellings[2] + "\n");

  // A file opened as a shell's "> out.txt" would be: the content follows the console text.
  const std::string out = Path("out.txt");
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "console\n", 8), 8);
  struct stat before {};
  ASSERT_EQ(::stat(out.c_str(), &before), 0);
  EXPECT_EQ(Write("/dev/fd/" + std::to_string(fd), "report\n"), 0);
  ::close(fd);
  EXPECT_EQ(Slurp(out), "console\nreport\n");
  struct stat after {};
  ASSERT_EQ(::stat(out.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.txt"});
}

// A descriptor that is not open, or open only for reading, is refused by the check already.
TEST_F(SafeFile, DescriptorThatCannotBeWrittenIsRefused) {
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::string readOnly = "/proc/self/fd/" + std::to_string(fd);
  EXPECT_EQ(tamsel::CheckOutputPath(readOnly.c_str()), EBADF);
  EXPECT_EQ(Write(readOnly, "x"), EBADF);
  ::close(fd);
  EXPECT_EQ(tamsel::CheckOutputPath(readOnly.c_str()), EBADF);
  EXPECT_EQ(Write("/dev/fd/987654", "x"), EBADF);
}

// A pipe without a reader fails the write with EPIPE; the process is not ended by SIGPIPE.
TEST_F(SafeFile, PipeWithoutReaderFailsCleanly) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  EXPECT_EQ(Write("/dev/fd/" + std::to_string(fds[1]), "lost"), EPIPE);
  ::close(fds[1]);
}

// A file with several hard links is written in place: every link still names the same inode,
// which holds the new content (shorter than the old one, so the rest is cut).
TEST_F(SafeFile, HardLinkedFileKeepsItsInodeAndLinks) {
  const std::string p = Make("first.bin", "an old content, longer", 0640);
  fs::create_hard_link(p, dir_ / "second.bin");
  struct stat before {};
  ASSERT_EQ(::stat(p.c_str(), &before), 0);
  EXPECT_EQ(Write(p, "new"), 0);
  struct stat after {};
  ASSERT_EQ(::stat(p.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(Slurp(Path("second.bin")), "new");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"first.bin", "second.bin"}));
}

// A file of another user and group keeps them: the superuser gives them to the new file, any
// other user writes the file in place.
TEST_F(SafeFile, FileOfAnotherOwnerKeepsItsOwner) {
  const std::string p = Make("theirs.bin", "old", 0666);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(p.c_str(), 02666), 0);  // a set-group bit survives the change of owner
  }
  struct stat before {};
  ASSERT_EQ(::stat(p.c_str(), &before), 0);
  if (before.st_uid == ::geteuid()) GTEST_SKIP() << "no second user to own the file";
  EXPECT_EQ(Write(p, "new content"), 0);
  struct stat after {};
  ASSERT_EQ(::stat(p.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(Slurp(p), "new content");
  EXPECT_EQ(Entries(), std::vector<std::string>{"theirs.bin"});
}

// Runs fn in a child process as an unprivileged user (the superuser's permissions would not
// show what a folder that may not be written does); its return value is the child's status.
int AsAnotherUser(const std::function<int()>& fn) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(100);
    }
    ::_exit(fn());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A writable file in a folder that may not be written is written in place; a new file there is
// refused, by the check and by the write, and nothing is created.
TEST_F(SafeFile, WritableFileInReadOnlyFolderIsWrittenInPlace) {
  fs::create_directory(dir_ / "ro");
  const std::string p = Make("ro/out.bin", "old content", 0666);
  ::chmod((dir_ / "ro").c_str(), 0555);
  ::chmod(dir_.c_str(), 0755);
  const std::string fresh = Path("ro/new.bin");
  const int result = AsAnotherUser([&] {
    if (tamsel::CheckOutputPath(p.c_str()) != 0) return 1;
    if (Write(p, "new") != 0) return 2;
    if (tamsel::CheckOutputPath(fresh.c_str()) != EACCES) return 3;
    if (Write(fresh, "x") != EACCES) return 4;
    return 0;
  });
  ::chmod((dir_ / "ro").c_str(), 0755);
  ASSERT_NE(result, 100) << "could not become another user";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Slurp(p), "new");
  EXPECT_EQ(fs::directory_iterator(dir_ / "ro")->path().filename(), "out.bin");
  EXPECT_FALSE(fs::exists(fresh));
}

// Written piece by piece: a replaced file shows nothing of the new content before the commit,
// and an abandoned content leaves the old file and no temporary beside it; a target written in
// place is not touched before the commit either.
TEST_F(SafeFile, PiecesReachTheTargetOnlyAtTheCommit) {
  const std::string p = Make("stream.bin", "old", 0644);
  fs::create_hard_link(p, dir_ / "link.bin");  // written in place
  const std::string fresh = Path("fresh.bin");
  for (const std::string& target : {p, fresh}) {
    SCOPED_TRACE(target);
    {
      tamsel::OutputFile out;
      ASSERT_EQ(out.Open(target.c_str()), 0);
      EXPECT_EQ(out.Write("piece one, ", 11), 0);
      EXPECT_EQ(out.Write("piece two", 9), 0);
      EXPECT_EQ(fs::exists(target) ? Slurp(target) : "", fs::exists(target) ? "old" : "");
      // Leaving the scope abandons it.
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.bin", "stream.bin"}));
    tamsel::OutputFile out;
    ASSERT_EQ(out.Open(target.c_str()), 0);
    EXPECT_EQ(out.Write("piece one, ", 11), 0);
    EXPECT_EQ(out.Write(nullptr, 0), 0);
    EXPECT_EQ(out.Write("piece two", 9), 0);
    EXPECT_EQ(out.Commit(), 0);
    EXPECT_EQ(Slurp(target), "piece one, piece two");
    EXPECT_EQ(out.Write("late", 4), EBADF);
    EXPECT_EQ(out.Commit(), EBADF);
  }
  EXPECT_EQ(Slurp(Path("link.bin")), "piece one, piece two");
  // A failed open is kept: the later calls give its reason.
  tamsel::OutputFile refused;
  EXPECT_EQ(refused.Open(Path("missing/x").c_str()), ENOENT);
  EXPECT_EQ(refused.Write("x", 1), ENOENT);
  EXPECT_EQ(refused.Commit(), ENOENT);
}

}  // namespace
