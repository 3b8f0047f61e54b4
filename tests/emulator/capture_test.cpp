// A capture of the emulated default fleet, made as if it were real (the capturing tamsel-emu
// runs under one state and writes another), answers tamsel as the original does, and the
// capture sends no request that writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "process.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

const std::string kTool = EMU_TOOL;
const std::string kTamsel = TAMSEL_BIN;

testsupport::ProcessResult RunTool(std::vector<std::string> argv) {
  testsupport::Process p(std::move(argv));
  p.env = {"ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  return testsupport::RunProcess(p);
}

testsupport::ProcessResult Tamsel(const std::string& state, std::vector<std::string> args) {
  std::vector<std::string> argv = {kTool, "run", state, "--", kTamsel};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv);
}

class EmuCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = tmp_.Path("original");
    copy_ = tmp_.Path("copy");
    transcript_ = tmp_.Path("transcript.txt");
    ASSERT_EQ(RunTool({kTool, "init", original_}).status, 0);
    // Link rates that differ from PHY to PHY and between the adapters, so a copy that lost or
    // moved one shows it.
    for (const std::vector<std::string>& rate :
         {std::vector<std::string>{"0", "phy.1.rate", "0x88"},
          {"0", "phy.4.rate", "0xaa"},
          {"1", "phy.2.rate", "0x99"}}) {
      ASSERT_EQ(RunTool({kTool, "set", original_, "--adapter", rate[0], rate[1], rate[2]}).status,
                0);
    }
    testsupport::ProcessResult r = RunTool(
        {kTool, "run", original_, "--transcript", transcript_, "--", kTool, "capture", copy_});
    ASSERT_EQ(r.status, 0) << r.Describe();
    EXPECT_EQ(r.out,
              "adapter 0: IOC 0, device ID 0x0072, PCI 0000:03:00.0: 0 missing\n"
              "adapter 1: IOC 1, device ID 0x0081, PCI 0000:84:00.0: 0 missing\n"
              "captured 2 adapters into " +
                  copy_ + "\nnothing missing\n");
  }

  testsupport::TempDir tmp_{"emu-cap"};
  std::string original_, copy_, transcript_;
};

TEST_F(EmuCapture, CopyAnswersEveryListingAsTheOriginal) {
  const std::vector<std::vector<std::string>> commands = {
      {"-listall"},
      {"-listallboards"},
      {"-c", "0", "-list"},
      {"-c", "1", "-list"},
      {"-o", "-listsasadd"},
      {"-o", "-c", "0", "-showvpd"},
      {"-o", "-c", "1", "-showvpd"},
      {"-o", "-c", "0", "-showeth"},
      {"-o", "-c", "1", "-showeth"},
      {"-ver"},
  };
  for (const auto& args : commands) {
    testsupport::ProcessResult a = Tamsel(original_, args);
    testsupport::ProcessResult b = Tamsel(copy_, args);
    EXPECT_EQ(b.out, a.out) << args.back();
    EXPECT_EQ(b.status, a.status) << args.back();
  }
}

TEST_F(EmuCapture, CopyUploadsTheSameBytes) {
  for (const char* adapter : {"0", "1"}) {
    for (const char* upload :
         {"-ubios", "-ufirmware", "-ufwbackup", "-umpb", "-unvdata", "-uflash"}) {
      const std::string a = tmp_.Path(std::string("a") + adapter + upload);
      const std::string b = tmp_.Path(std::string("b") + adapter + upload);
      testsupport::ProcessResult ra = Tamsel(original_, {"-o", "-c", adapter, upload, a});
      testsupport::ProcessResult rb = Tamsel(copy_, {"-o", "-c", adapter, upload, b});
      EXPECT_EQ(ra.status, 0) << ra.Describe();
      EXPECT_EQ(rb.out, ra.out) << upload;
      const std::string bytes = testsupport::ReadFile(a);
      EXPECT_FALSE(bytes.empty()) << upload;
      EXPECT_EQ(testsupport::ReadFile(b), bytes) << adapter << " " << upload;
    }
  }
}

// Every flash region, page copy and other blob of each adapter is in the copy, byte for byte,
// and the copy holds nothing the original does not.
TEST_F(EmuCapture, CopyHoldsEveryBlobByteForByte) {
  namespace fs = std::filesystem;
  for (const char* adapter : {"0", "1"}) {
    const fs::path from = fs::path(original_) / "adapters" / adapter / "blobs";
    const fs::path to = fs::path(copy_) / "adapters" / adapter / "blobs";
    std::set<std::string> names, copied;
    for (const auto& e : fs::directory_iterator(from))
      names.insert(e.path().filename().string());
    for (const auto& e : fs::directory_iterator(to))
      copied.insert(e.path().filename().string());
    EXPECT_EQ(copied, names) << adapter;
    EXPECT_GT(names.size(), 20u);
    size_t pages = 0;
    for (const std::string& name : names) {
      SCOPED_TRACE(std::string(adapter) + " " + name);
      if (name.rfind("page.", 0) == 0) ++pages;
      const std::string bytes = testsupport::ReadFile((from / name).string());
      EXPECT_EQ(testsupport::ReadFile((to / name).string()), bytes);
    }
    EXPECT_GT(pages, 10u) << "every page copy is compared";
  }
}

// The PHYs' link rates read back from the copy as set on the original.
TEST_F(EmuCapture, CopyShowsThePhyLinkRates) {
  const std::string head = "\tAdvanced Mode Set\n\n\tAdapter Selected is a Zandri SAS: ";
  const std::string tail =
      "\n\tTest Link State All PASSED!\n\n"
      "\tFinished Processing Commands Successfully.\n\tExiting Tamsel.\n";
  const struct {
    const char* adapter;
    std::string rates;
  } cases[] = {
      {"0",
       "Mosk(B1)      \n\n\tExecuting Operation: Test Link State ALL\n\n"
       "\tPhy 0: 6.0 Gbps\n\tPhy 1: 1.5 Gbps\n\tPhy 2: Link Down\n\tPhy 3: Link Down\n"
       "\tPhy 4: 6.0 Gbps\n\tPhy 5: Link Down\n\tPhy 6: Link Down\n\tPhy 7: Link Down\n"},
      {"1",
       "Darro_2(C1)   \n\n\tExecuting Operation: Test Link State ALL\n\n"
       "\tPhy 0: 6.0 Gbps\n\tPhy 1: 3.0 Gbps\n\tPhy 2: 3.0 Gbps\n\tPhy 3: Link Down\n"
       "\tPhy 4: Link Down\n\tPhy 5: Link Down\n\tPhy 6: Link Down\n\tPhy 7: Link Down\n"},
  };
  for (const auto& c : cases) {
    testsupport::ProcessResult copy = Tamsel(copy_, {"-o", "-c", c.adapter, "-testlsall"});
    EXPECT_EQ(copy.status, 0) << copy.Describe();
    const size_t start = copy.out.find(head);
    ASSERT_NE(start, std::string::npos) << copy.out;
    EXPECT_EQ(copy.out.substr(start), head + c.rates + tail);
    EXPECT_EQ(copy.out, Tamsel(original_, {"-o", "-c", c.adapter, "-testlsall"}).out);
  }
}

TEST_F(EmuCapture, CaptureSendsOnlyReads) {
  const std::string t = testsupport::ReadFile(transcript_);
  ASSERT_NE(t.find("controller: upload type 0x01"), std::string::npos);
  ASSERT_NE(t.find("controller: config read nvram page 09.05"), std::string::npos);
  for (const char* write : {"controller: download", "clean", "config write", "config default",
                            "hard reset", " reset ioc="}) {
    EXPECT_EQ(t.find(write), std::string::npos) << write;
  }
  // The original is left as it was: nothing of it was saved.
  testsupport::ProcessResult show = RunTool({kTool, "show", original_});
  EXPECT_EQ(show.status, 0);
}

TEST_F(EmuCapture, CaptureRecordedAndReplayedGivesTheSameCopy) {
  // The device inquiries are SCSI requests: their frames hold the program's own sense address,
  // which a replay must not take for a different request.
  const std::string rec = tmp_.Path("capture.rec");
  testsupport::ProcessResult r =
      RunTool({kTool, "run", original_, "--record", rec, "--", kTool, "capture", tmp_.Path("c1")});
  ASSERT_EQ(r.status, 0) << r.Describe();
  testsupport::ProcessResult again =
      RunTool({kTool, "replay", rec, "--", kTool, "capture", tmp_.Path("c2")});
  EXPECT_EQ(again.status, 0) << again.Describe();
  EXPECT_EQ(Tamsel(tmp_.Path("c2"), {"-c", "1", "-list"}).out,
            Tamsel(original_, {"-c", "1", "-list"}).out);
}

TEST(EmuCaptureOptions, OneAdapterBehindAChosenNode) {
  testsupport::TempDir tmp("emu-cap");
  const std::string original = tmp.Path("original");
  ASSERT_EQ(RunTool({kTool, "init", original}).status, 0);
  const std::string copy = tmp.Path("copy");
  testsupport::ProcessResult r = RunTool({kTool, "run", original, "--", kTool, "capture", copy,
                                          "--ioc", "1", "--node=/dev/vorn2ctl_fd"});
  ASSERT_EQ(r.status, 0) << r.Describe();
  EXPECT_EQ(r.out,
            "adapter 0: IOC 1, device ID 0x0081, PCI 0000:84:00.0: 0 missing\n"
            "captured 1 adapter into " +
                copy + "\nnothing missing\n");
  testsupport::ProcessResult show = RunTool({kTool, "show", copy});
  EXPECT_NE(show.out.find("adapter 0: /dev/vorn2ctl_fd IOC 1\n"), std::string::npos) << show.out;
  EXPECT_EQ(show.out.find("adapter 1:"), std::string::npos) << show.out;
  // The same adapter answers the same way behind the other node (it is the first one now).
  std::string listed = Tamsel(original, {"-c", "1", "-list"}).out;
  const std::string number = "Controller Number              : ";
  ASSERT_NE(listed.find(number + "1\n"), std::string::npos) << listed;
  listed.replace(listed.find(number + "1\n") + number.size(), 1, "0");
  EXPECT_EQ(Tamsel(copy, {"-c", "0", "-list"}).out, listed);

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--ioc", "255"}, {"--node", "/dev/sda"}, {}}) {
    std::vector<std::string> argv = {kTool, "capture"};
    if (!bad.empty()) argv.push_back(tmp.Path("x"));
    argv.insert(argv.end(), bad.begin(), bad.end());
    EXPECT_EQ(RunTool(argv).status, 2) << bad.size();
  }
}

TEST(EmuCaptureFaults, MissingPartsAreListedAndOnlyNothingFails) {
  testsupport::TempDir tmp("emu-cap");
  const std::string original = tmp.Path("original");
  ASSERT_EQ(RunTool({kTool, "init", original}).status, 0);
  ASSERT_EQ(RunTool({kTool, "set", original, "--adapter", "0", "fault.upload.02.status", "0x0004"})
                .status,
            0);
  ASSERT_EQ(
      RunTool({kTool, "set", original, "--adapter", "1", "fault.config.09.05.a6.status", "0x0004"})
          .status,
      0);
  const std::string copy = tmp.Path("copy");
  testsupport::ProcessResult r = RunTool({kTool, "run", original, "--", kTool, "capture", copy});
  EXPECT_EQ(r.status, 0) << r.Describe();
  EXPECT_EQ(r.out,
            "adapter 0: IOC 0, device ID 0x0072, PCI 0000:03:00.0: 1 missing\n"
            "adapter 1: IOC 1, device ID 0x0081, PCI 0000:84:00.0: 1 missing\n"
            "captured 2 adapters into " +
                copy +
                "\nmissing (2):\n"
                "  adapter 0: flash region boot (the size query failed)\n"
                "  adapter 1: page 09.05 persistent copy\n");
  // What was read answers as before; what is missing is missing on the copy too.
  EXPECT_NE(Tamsel(copy, {"-c", "0", "-list"}).out.find("BIOS Version                   : N/A\n"),
            std::string::npos);
  EXPECT_EQ(Tamsel(copy, {"-o", "-c", "1", "-showvpd"}).out,
            Tamsel(original, {"-o", "-c", "1", "-showvpd"}).out);

  // Nothing behind the nodes: nothing read, a failing status, and the folder as it was (a new
  // one not made, an existing one holding only what it held), so the same command runs again.
  const std::string empty = tmp.Path("empty");
  ASSERT_EQ(RunTool({kTool, "init", "--empty", empty}).status, 0);
  const std::string kept = tmp.Path("kept");
  fs::create_directory(kept);
  ASSERT_TRUE(testsupport::WriteFile(kept + "/notes.txt", "mine\n"));
  for (const std::string& target : {tmp.Path("none"), kept}) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      r = RunTool({kTool, "run", empty, "--", kTool, "capture", target});
      EXPECT_EQ(r.status, 1) << target;
      EXPECT_EQ(r.out, "no adapter answered behind the control nodes\n");
      EXPECT_EQ(r.err,
                "tamsel-emu: capture: nothing could be read; " + target + " is left as it was\n");
    }
  }
  EXPECT_FALSE(fs::exists(tmp.Path("none")));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kept))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"notes.txt"});
  // A directory that already holds a state is not overwritten.
  r = RunTool({kTool, "run", original, "--", kTool, "capture", copy});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tamsel-emu: capture: "), std::string::npos) << r.err;
}

// A shell that runs the rest of its arguments with files limited to 4 KiB, writes past that
// failing (as on a full file system) instead of ending the program.
std::vector<std::string> WithSmallFiles(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 4; exec \"$@\"", "sh"});
  return argv;
}

// A capture that fails part-way leaves no partial state: a folder it made is gone, an existing
// folder keeps only what it held.
TEST(EmuOwnFiles, CaptureThatCannotBeWrittenLeavesNoState) {
  namespace fs = std::filesystem;
  testsupport::TempDir tmp("emu-cap");
  const std::string original = tmp.Path("original");
  ASSERT_EQ(RunTool({kTool, "init", original}).status, 0);
  const std::string made = tmp.Path("made");
  testsupport::ProcessResult r =
      RunTool(WithSmallFiles({kTool, "run", original, "--", kTool, "capture", made}));
  EXPECT_EQ(r.status, 1) << r.Describe();
  EXPECT_NE(r.err.find("tamsel-emu: capture: cannot write the state: "), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(made));

  const std::string existing = tmp.Path("existing");
  fs::create_directory(existing);
  std::ofstream(existing + "/notes.txt") << "kept\n";
  r = RunTool(WithSmallFiles({kTool, "run", original, "--", kTool, "capture", existing}));
  EXPECT_EQ(r.status, 1) << r.Describe();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(existing))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(testsupport::ReadFile(existing + "/notes.txt"), "kept\n");
  // With room to write, the same capture succeeds into the same folder.
  r = RunTool({kTool, "run", original, "--", kTool, "capture", existing});
  EXPECT_EQ(r.status, 0) << r.Describe();
}

// A recording that cannot be written when the run ends fails the run, says so once, and leaves
// the file that was there as it was, with nothing beside it.
TEST(EmuOwnFiles, RecordingThatCannotBeWrittenFailsTheRun) {
  namespace fs = std::filesystem;
  testsupport::TempDir tmp("emu-rec");
  const std::string state = tmp.Path("state");
  ASSERT_EQ(RunTool({kTool, "init", state}).status, 0);
  const std::string rec = tmp.Path("run.rec");
  std::ofstream(rec) << "old\n";
  testsupport::ProcessResult r =
      RunTool(WithSmallFiles({kTool, "run", state, "--record", rec, "--", kTamsel, "-listall"}));
  EXPECT_EQ(r.status, 1) << r.Describe();
  EXPECT_EQ(r.err, "tamsel-emu: cannot write the recording: " + rec + ": File too large\n");
  EXPECT_EQ(testsupport::ReadFile(rec), "old\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tmp.Path("")))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"run.rec", "state"}));
}

// A recording into a descriptor (standard output here, a pipe) is written through it once, at the
// end of the run, after what the program printed.
TEST(EmuOwnFiles, RecordingIntoADescriptorComesOnce) {
  testsupport::TempDir tmp("emu-rec");
  const std::string state = tmp.Path("state");
  ASSERT_EQ(RunTool({kTool, "init", state}).status, 0);
  testsupport::ProcessResult r =
      RunTool({kTool, "run", state, "--record", "/dev/stdout", "--", kTamsel, "-listall"});
  ASSERT_EQ(r.status, 0) << r.Describe();
  const size_t header = r.out.find("tamsel-emu-recording ");
  ASSERT_NE(header, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("tamsel-emu-recording ", header + 1), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("\tExiting Tamsel.\n", header), header - 17) << r.out;
  const std::string rec = tmp.Path("copy.rec");
  std::ofstream(rec) << r.out.substr(header);
  testsupport::ProcessResult again = RunTool({kTool, "replay", rec, "--", kTamsel, "-listall"});
  EXPECT_EQ(again.status, 0) << again.Describe();
  EXPECT_EQ(again.out, r.out.substr(0, header));
}

}  // namespace
