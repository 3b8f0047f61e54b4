// One writer per adapter, at the real binary under the emulator: while another process holds an
// adapter's lock, a command that changes the adapter waits the lock wait ("--lock-wait") and then
// fails naming the holder's process ID, with nothing sent to change the adapter; a command that
// only reads does not wait at all; once the lock is free the same command succeeds. Under the
// emulator the host's lock folder is the state's "hostlocks" folder, so the holder here is this
// test process locking that file as another tamsel would.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "banner.h"
#include "process.h"
#include "programs.h"
#include "scratch.h"

namespace {

using e2e::kBanner;

class AdapterLock : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(e2e::kEmu).empty() || std::string(e2e::kImage).empty()) {
      GTEST_SKIP() << "no emulator or image tool in this build";
    }
    ASSERT_FALSE(scratch_.path().empty());
    state_ = scratch_.path() + "/s";
    firmware_ = scratch_.path() + "/new.fw";
    ASSERT_EQ(Run({e2e::kEmu, "init", state_}).status, 0);
    ASSERT_EQ(Run({e2e::kImage, "firmware", "--out", firmware_, "--fw-version", "20.0.8.0"}).status,
              0);
  }
  void TearDown() override {
    if (holder_ >= 0) close(holder_);
  }

  testsupport::ProcessResult Run(std::vector<std::string> argv) {
    testsupport::Process p(std::move(argv));
    p.dir = scratch_.path();
    p.inputFromNull = true;
    p.env = {"ASAN_OPTIONS=verify_asan_link_order=0"};
    return testsupport::RunProcess(p);
  }
  testsupport::ProcessResult Tamsel(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {e2e::kEmu, "run", state_, "--", e2e::kTamsel};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
  }

  // Takes the lock of the first adapter of the default fleet (PCI 0000:03:00.0) as a writer.
  void HoldFirstAdapter() {
    const std::string folder = state_ + "/hostlocks";
    mkdir(folder.c_str(), 0755);
    holder_ =
        open((folder + "/tamsel-0000:03:00.0.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(holder_, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder_, F_SETLK, &lock), 0);
  }

  testsupport::TempDir scratch_{"tlock"};
  std::string state_, firmware_;
  int holder_ = -1;
};

TEST_F(AdapterLock, SecondWriterGivesUpNamingTheHolderAndReadersDoNotWait) {
  HoldFirstAdapter();
  const std::string before = testsupport::ReadFile(state_ + "/adapters/0/blobs/flash.firmware");

  const testsupport::ProcessResult writer = Tamsel({"--lock-wait", "1", "-f", firmware_});
  EXPECT_EQ(writer.status, 1) << writer.Describe();
  EXPECT_EQ(writer.out, std::string(kBanner) +
                            "\tAdapter Selected is a Zandri SAS: Mosk(B1)      \n\n"
                            "\tERROR: Adapter 00:03:00:00: The adapter is being changed by another "
                            "process (PID " +
                            std::to_string(getpid()) +
                            "); gave up after 1 second.\n"
                            "\tDue to error remaining commands will not be executed.\n"
                            "\tUnable to Process Commands.\n"
                            "\tExiting Tamsel.\n");
  EXPECT_EQ(testsupport::ReadFile(state_ + "/adapters/0/blobs/flash.firmware"), before);

  // The other adapter has a lock of its own; reading the locked one does not wait, even with
  // the default wait of a minute.
  const auto start = std::chrono::steady_clock::now();
  const testsupport::ProcessResult other = Tamsel({"-c", "1", "-o", "-assem", "A1-3050-04"});
  const testsupport::ProcessResult reader = Tamsel({"-list"});
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_EQ(other.status, 0) << other.Describe();
  EXPECT_EQ(reader.status, 0) << reader.Describe();
  EXPECT_NE(reader.out.find("\tFirmware Version               : 20.00.07.00\n"), std::string::npos)
      << reader.out;
  EXPECT_LT(seconds, 30) << "a command waited for a lock it does not need";

  close(holder_);
  holder_ = -1;
  const testsupport::ProcessResult again = Tamsel({"--lock-wait", "1", "-f", firmware_});
  EXPECT_EQ(again.status, 0) << again.Describe();
  EXPECT_EQ(testsupport::ReadFile(state_ + "/adapters/0/blobs/flash.firmware"),
            testsupport::ReadFile(firmware_));
}

TEST_F(AdapterLock, WaitsForTheHolderWithinTheWait) {
  HoldFirstAdapter();
  // The holder lets go after a second; a writer that may wait ten gets the adapter then.
  testsupport::Process p(
      {e2e::kEmu, "run", state_, "--", e2e::kTamsel, "--lock-wait", "10", "-f", firmware_});
  p.dir = scratch_.path();
  p.inputFromNull = true;
  p.env = {"ASAN_OPTIONS=verify_asan_link_order=0"};
  const std::string out = scratch_.path() + "/out.txt";
  const std::string err = scratch_.path() + "/err.txt";
  const pid_t writer = testsupport::StartProcess(p, out, err);
  ASSERT_GT(writer, 0);
  sleep(1);
  close(holder_);
  holder_ = -1;
  EXPECT_EQ(testsupport::AwaitProcess(writer), 0)
      << testsupport::ReadFile(out) << testsupport::ReadFile(err);
  // The wait is said once, on standard error, naming the holder.
  EXPECT_NE(testsupport::ReadFile(err).find("\tWaiting up to 10 seconds for process " +
                                            std::to_string(getpid()) +
                                            " to finish changing adapter 00:03:00:00.\n"),
            std::string::npos)
      << testsupport::ReadFile(err);
  EXPECT_EQ(testsupport::ReadFile(state_ + "/adapters/0/blobs/flash.firmware"),
            testsupport::ReadFile(firmware_));
}

// Two tamsel processes racing for one adapter. Under one state the emulator serialises whole
// runs, so each run here has a state of its own and the two share the host's lock folder
// (TAMSEL_EMU_HOSTLOCKS): they meet only at the adapter's lock, as on a host whose driver lets
// both write at once. The first one's download is slow; a second writer that may not wait gives
// up naming the first one's process ID, and one that may wait gets the adapter once the first
// is done.
TEST(AdapterLockRace, TwoWritersMeetAtTheAdaptersLock) {
  if (std::string(e2e::kEmu).empty() || std::string(e2e::kImage).empty()) {
    GTEST_SKIP() << "no emulator or image tool in this build";
  }
  testsupport::TempDir scratch("trace");
  ASSERT_FALSE(scratch.path().empty());
  const std::string locks = scratch.path() + "/locks";
  const std::string firmware = scratch.path() + "/new.fw";
  ASSERT_EQ(mkdir(locks.c_str(), 0755), 0);
  auto run = [&](std::vector<std::string> argv) {
    testsupport::Process p(std::move(argv));
    p.dir = scratch.path();
    p.inputFromNull = true;
    p.env = {"ASAN_OPTIONS=verify_asan_link_order=0", "TAMSEL_EMU_HOSTLOCKS=" + locks};
    return p;
  };
  const std::vector<std::string> states = {scratch.path() + "/first", scratch.path() + "/second",
                                           scratch.path() + "/third"};
  for (const std::string& state : states) {
    ASSERT_EQ(testsupport::RunProcess(run({e2e::kEmu, "init", state})).status, 0);
  }
  ASSERT_EQ(testsupport::RunProcess(run({e2e::kEmu, "set", states[0], "--adapter", "0",
                                         "fault.download.delay", "3000"}))
                .status,
            0);
  ASSERT_EQ(testsupport::RunProcess(
                run({e2e::kImage, "firmware", "--out", firmware, "--fw-version", "20.0.8.0"}))
                .status,
            0);
  auto tamsel = [&](const std::string& state, const std::string& wait) {
    return run({e2e::kEmu, "run", state, "--", e2e::kTamsel, "--lock-wait", wait, "-f", firmware});
  };

  const pid_t first = testsupport::StartProcess(tamsel(states[0], "0"), scratch.path() + "/1.out",
                                                scratch.path() + "/1.err");
  ASSERT_GT(first, 0);
  // The first writer holds the lock once the file names it as holder.
  const std::string lockFile = locks + "/tamsel-0000:03:00.0.lock";
  bool held = false;
  for (int i = 0; i < 400 && !held; ++i) {
    const int fd = open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      struct flock probe {};
      probe.l_type = F_WRLCK;
      probe.l_whence = SEEK_SET;
      held = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid == first;
      close(fd);
    }
    if (!held) usleep(10000);
  }
  ASSERT_TRUE(held) << "the first writer never took the lock";

  const testsupport::ProcessResult impatient = testsupport::RunProcess(tamsel(states[1], "0"));
  const pid_t patient = testsupport::StartProcess(
      tamsel(states[2], "30"), scratch.path() + "/3.out", scratch.path() + "/3.err");
  ASSERT_GT(patient, 0);
  EXPECT_EQ(testsupport::AwaitProcess(first), 0)
      << testsupport::ReadFile(scratch.path() + "/1.out");
  EXPECT_EQ(testsupport::AwaitProcess(patient), 0)
      << testsupport::ReadFile(scratch.path() + "/3.out");

  EXPECT_EQ(impatient.status, 1) << impatient.Describe();
  EXPECT_NE(impatient.out.find("\tERROR: Adapter 00:03:00:00: The adapter is being changed by "
                               "another process (PID " +
                               std::to_string(first) + "); gave up after 0 seconds.\n"),
            std::string::npos)
      << impatient.out;
  const std::string written = testsupport::ReadFile(firmware);
  EXPECT_EQ(testsupport::ReadFile(states[0] + "/adapters/0/blobs/flash.firmware"), written);
  EXPECT_NE(testsupport::ReadFile(states[1] + "/adapters/0/blobs/flash.firmware"), written);
  EXPECT_EQ(testsupport::ReadFile(states[2] + "/adapters/0/blobs/flash.firmware"), written);
}

}  // namespace
