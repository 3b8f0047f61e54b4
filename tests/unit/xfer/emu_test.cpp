// Configuration pages and firmware transfers against the emulated driver and controller.
//
// Each case makes its own state directory with tamsel-emu, sets controller faults in it, and
// runs the library in a forked child: the emulator attaches a state to a process at its first
// open of a control node and keeps it, so every case gets a fresh process. The child reports
// what it saw as "key=value" lines; the parent checks them and the emulator's transcript.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "VornLib2.h"
#include "manager/output.h"
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/pageops.h"
#include "process.h"
#include "tempdir.h"

namespace {

using Report = std::map<std::string, std::string>;

// Gathers the report of one forked case in memory. Run() sends the text through the pipe only
// after the body has returned, so a child that dies earlier delivers nothing, not even its
// "started" line. A value must not hold a newline, because the parent splits the text into lines.
class Child {
 public:
  // Flags and statuses arrive here as integers and are written in decimal, so a status of 0x22
  // must be compared with "34". That is why the checks go through std::to_string.
  void put(const std::string& key, unsigned long long value) {
    out_ << key << '=' << value << '\n';
  }
  void put(const std::string& key, const std::string& value) {
    out_ << key << '=' << value << '\n';
  }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

// Two lowercase digits a byte, high half first: twelve bytes of 0xEE give 24 times 'e'.
std::string Hex(const U8* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// One command-request line of the transcript, reduced to the fields the cases look at.
struct Command {
  unsigned function = 0;
  unsigned msg = 0;
  unsigned in = 0;
  unsigned out = 0;
  unsigned timeout = 0;
  std::string line;
};

// The space in front of the key keeps "in" from matching the end of a longer field name. strtoul
// stops at the first character that is no digit of the base, so the end of the value needs no
// search. A missing field gives ~0u, which no check expects.
unsigned Field(const std::string& line, const std::string& key, int base = 10) {
  const std::string needle = " " + key + "=";
  size_t at = line.find(needle);
  if (at == std::string::npos) return ~0u;
  return static_cast<unsigned>(std::strtoul(line.c_str() + at + needle.size(), nullptr, base));
}

class EmuTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so no case starts without an
  // initialised state directory.
  void SetUp() override {
    root_ = scratch_.path();
    ASSERT_FALSE(root_.empty());
    dir_ = root_ + "/state";
    transcript_ = root_ + "/transcript";
    ASSERT_EQ(0, Emu({"init", dir_}));
  }

  // Runs tamsel-emu with the arguments; its exit status (-1 when it did not run to its end).
  // What it wrote is passed on when it fails.
  int Emu(const std::vector<std::string>& args) {
    testsupport::Process p({TAMSEL_EMU_TOOL});
    p.argv.insert(p.argv.end(), args.begin(), args.end());
    const testsupport::ProcessResult r = testsupport::RunProcess(p);
    if (!r.started || r.timedOut || r.status != 0)
      std::fprintf(stderr, "%s\n", r.Describe().c_str());
    // A tool that ran but refused its arguments returns its own status; -1 stands for not started
    // or timed out, so a comparison with 0 covers all these failures.
    return r.started && !r.timedOut ? r.status : -1;
  }

  // Changes the state on disk, so it has to come before the Run() that should see it. A failed
  // ASSERT here leaves only this helper: the case is marked as failed but goes on.
  void Set(int adapter, const std::string& key, const std::string& value) {
    ASSERT_EQ(0, Emu({"set", dir_, "--adapter", std::to_string(adapter), key, value}));
  }

  // Replaces a flash region of adapter 0 with n bytes of a known pattern.
  void PutRegion(const std::string& name, size_t n) {
    std::ofstream f(dir_ + "/adapters/0/blobs/flash." + name, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < n; ++i)
      f.put(static_cast<char>(Pattern(i)));
  }
  // i * 13 alone repeats every 256 bytes, so all 64 KiB pieces would look alike. Adding i >> 16
  // shifts each piece by one: Pattern(0) is 0 and Pattern(65536) is 1, which exposes a piece
  // stored at the wrong offset.
  static U8 Pattern(size_t i) { return static_cast<U8>(i * 13 + (i >> 16)); }

  // Starts the library in a child (discovery with the given flags), forgets the transcript of
  // the start, runs body with the handle of adapter `index` and returns the child's report.
  Report Run(const std::function<void(U32 handle, Child&)>& body, U32 flags = 0x8200000F,
             U32 index = 0) {
    // Set before the fork so that the child inherits both paths. They are removed again once the
    // child has ended, which keeps them out of the parent's later work.
    setenv("TAMSEL_EMU_STATE", dir_.c_str(), 1);
    setenv("TAMSEL_EMU_TRANSCRIPT", transcript_.c_str(), 1);
    std::string stdoutFile = root_ + "/stdout";
    int pipefd[2];
    if (pipe(pipefd) != 0) return {};
    // Text still buffered here would be copied into the child by fork, and the child's own fflush
    // would then write it into the captured stdout file.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipefd[0]);
      // Standard output goes to a file while the report uses the pipe, so text printed by the
      // library cannot mix with the "key=value" lines.
      int fd = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      Child child;
      // count stays 0 when discovery fills in nothing, and the test count > index then fails. The
      // comma operator in the condition drops the status of the count call.
      U32 count = 0;
      VORNLIB2_ADAPTER_INFO info;
      memset(&info, 0, sizeof info);
      U32 size = sizeof info;
      // Discovery's own status is not the point here (device discovery may complain with
      // other flags); the adapter must be there.
      if (VornLib2Init() == ZANDRI_STATUS_SUCCESS &&
          (VornLib2GetAdapterCount(&count, flags), count > index) &&
          VornLib2GetAdapterInfo(index, nullptr, &info, &size) == ZANDRI_STATUS_SUCCESS) {
        child.put("started", 1);
        // Start-up sends commands of its own. Emptying the file between start and body lets the
        // cases count requests exactly.
        if (truncate(transcript_.c_str(), 0) != 0) child.put("truncate", 0);
        body(info.Handle, child);
      } else {
        child.put("started", 0);
      }
      // _exit does not flush stdio, so the captured output has to be pushed out by hand.
      fflush(stdout);
      std::string text = child.text();
      ssize_t ignored = write(pipefd[1], text.data(), text.size());
      (void)ignored;
      // Unlike exit or a return, _exit runs no destructors or exit handlers. The child holds a
      // copy of the fixture and of the test framework, and neither may be torn down twice; the
      // scratch directory still belongs to the parent.
      _exit(0);
    }
    // The parent has to give up its copy of the write end. While it stays open, read() never
    // reports the end of the data and the loop below would block forever.
    close(pipefd[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
      text.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    // Reaps the child and makes sure it is finished before its stdout file is read. The exit
    // status is not evaluated: a crash shows up as a missing "started" line.
    waitpid(pid, &status, 0);
    unsetenv("TAMSEL_EMU_STATE");
    unsetenv("TAMSEL_EMU_TRANSCRIPT");
    Report report;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      // Only the first '=' separates, so a value may contain further ones. Lines without any are
      // dropped, and a repeated key keeps its last value.
      size_t eq = line.find('=');
      if (eq != std::string::npos) report[line.substr(0, eq)] = line.substr(eq + 1);
    }
    std::ifstream so(stdoutFile);
    report["stdout"] = std::string(std::istreambuf_iterator<char>(so), {});
    // operator[] creates an empty string for a missing key, so an absent report fails here as well
    // as one that says 0. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    EXPECT_EQ("1", report["started"]) << "the library did not start against the emulator";
    return report;
  }

  // The command requests the transcript holds since the start of the body.
  std::vector<Command> Commands() {
    std::vector<Command> list;
    std::ifstream f(transcript_);
    std::string line;
    while (std::getline(f, line)) {
      if (line.find(" command ioc=") == std::string::npos) continue;
      Command c;
      c.line = line;
      // The function code is the one field read as hexadecimal; sizes and timeouts are decimal.
      c.function = Field(line, "function", 16);
      c.msg = Field(line, "msg");
      c.in = Field(line, "in");
      c.out = Field(line, "out");
      c.timeout = Field(line, "timeout");
      list.push_back(c);
    }
    return list;
  }
  // The cases select 0x04 for configuration pages, 0x09 for firmware download, 0x12 for firmware
  // upload and 0x17 for toolbox clean.
  std::vector<Command> Commands(unsigned function) {
    std::vector<Command> list;
    for (const Command& c : Commands())
      if (c.function == function) list.push_back(c);
    return list;
  }
  std::string TranscriptText() {
    std::ifstream f(transcript_);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  testsupport::TempDir scratch_{"tamsel-xfer"};
  std::string root_, dir_, transcript_;
};

// ---------------------------------------------------------------------------------------------
// Chunked upload

TEST_F(EmuTest, UploadOfTheBootRegionTakesTheSizeQueryAndThreePieces) {
  PutRegion("boot", 150000);
  Report r = Run([](U32 handle, Child& c) {
    U8* image = nullptr;
    U32 length = 0;
    U16 status = 0;
    U32 logInfo = 0;
    c.put("ok", HandleFirmwareUpload(handle, 0x02, &image, &length, 0, &status, &logInfo));
    c.put("length", length);
    // A missing image counts as different, and the loop stops at the first wrong byte.
    bool same = image != nullptr;
    for (U32 i = 0; same && i < length; ++i)
      same = image[i] == Pattern(i);
    c.put("same", same ? 1 : 0);
    MemFree(image);
  });
  EXPECT_EQ("1", r["ok"]);
  EXPECT_EQ("150000", r["length"]);
  EXPECT_EQ("1", r["same"]);
  std::vector<Command> uploads = Commands(0x12);
  ASSERT_EQ(4u, uploads.size()) << TranscriptText();
  // The first request carries no data and only asks for the size. The rest covers the region in
  // steps of at most 64 KiB: 65536 + 65536 + 18928 = 150000.
  const unsigned pieces[] = {0, 65536, 65536, 18928};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pieces[i], uploads[i].in) << uploads[i].line;
    EXPECT_EQ(36u, uploads[i].msg);
    EXPECT_EQ(60u, uploads[i].timeout);
  }
  EXPECT_EQ(4u, Commands().size());  // nothing else was sent
}

TEST_F(EmuTest, UploadOfAnErasedRegionIsEmpty) {
  Report r = Run([](U32 handle, Child& c) {
    U8* image = nullptr;
    // Preset to a value that cannot be the answer, so the 0 expected below proves that the call
    // wrote the length.
    U32 length = 77;
    U16 status = 0;
    U32 logInfo = 0;
    c.put("ok", HandleFirmwareUpload(handle, 0x09, &image, &length, 0, &status, &logInfo));
    c.put("length", length);
    c.put("buffer", image != nullptr ? 1 : 0);
    MemFree(image);
  });
  EXPECT_EQ("1", r["ok"]);
  EXPECT_EQ("0", r["length"]);
  // Even an empty region yields a buffer, which the caller has to free. The size query is the only
  // request, since there is nothing to fetch after it.
  EXPECT_EQ("1", r["buffer"]);
  EXPECT_EQ(1u, Commands(0x12).size());
}

TEST_F(EmuTest, RefusedUploadReportsTheControllersStatus) {
  Set(0, "fault.upload.status", "0x22");
  Set(0, "fault.upload.loginfo", "0x31170000");
  Report r = Run([](U32 handle, Child& c) {
    U8* image = nullptr;
    U32 length = 0;
    U16 status = 0;
    U32 logInfo = 0;
    c.put("ok", HandleFirmwareUpload(handle, 0x01, &image, &length, 0, &status, &logInfo));
    c.put("status", status);
    c.put("loginfo", logInfo);
  });
  EXPECT_EQ("0", r["ok"]);
  EXPECT_EQ(std::to_string(0x22), r["status"]);
  EXPECT_EQ(std::to_string(0x31170000), r["loginfo"]);
  // This line is printed by HandleFirmwareUpload itself and caught through the redirected stdout.
  // The download wrapper, by contrast, stays silent when it is refused.
  EXPECT_EQ("\tERROR: Failed to Upload Image!\n", r["stdout"]);
}

TEST_F(EmuTest, LogInfoOnlyWhenTheReplyFlagsIt) {
  Set(0, "fault.upload.status", "0x4");
  Report r = Run([](U32 handle, Child& c) {
    U32 size = 0;
    U16 status = 0;
    // No log info is configured for this fault, so the preset value has to be replaced by 0 and
    // must not survive as if the controller had sent it.
    U32 logInfo = 0xAAAA;
    c.put("ok", SendFirmwareUpload(handle, 1, nullptr, 0, 0, &size, &status, &logInfo));
    c.put("status", status);
    c.put("loginfo", logInfo);
  });
  EXPECT_EQ("0", r["ok"]);
  EXPECT_EQ("4", r["status"]);
  EXPECT_EQ("0", r["loginfo"]);
}

// ---------------------------------------------------------------------------------------------
// Download generations and toolbox clean

TEST_F(EmuTest, MessageGenerationFollowsTheChip) {
  ASSERT_EQ(0,
            Emu({"add", dir_, "--node", "/dev/vorn2ctl", "--ioc", "2", "--device-id", "0x0097"}));
  // Each pass starts a fresh child and empties the transcript, so the two commands counted below
  // belong to one adapter. Index 2 is the adapter added above with device id 0x0097.
  for (U32 index : {0u, 2u}) {
    Run(
        [](U32 handle, Child& c) {
          U32 size = 0;
          U16 status = 0;
          U32 logInfo = 0;
          c.put("query", SendFirmwareUpload(handle, 1, nullptr, 0, 0, &size, &status, &logInfo));
          U8 image[64] = {};
          SendFirmwareDownload(handle, 2, image, sizeof image, 0, TRUE, &status, &logInfo);
        },
        0, index);
    std::vector<Command> commands = Commands();
    ASSERT_EQ(2u, commands.size()) << TranscriptText();
    // Both directions use the same message size on a given chip: 32 bytes on the added adapter, 36
    // on the first one.
    const unsigned expected = index == 2 ? 32 : 36;
    EXPECT_EQ(0x12u, commands[0].function);
    EXPECT_EQ(expected, commands[0].msg) << commands[0].line;
    EXPECT_EQ(0x09u, commands[1].function);
    EXPECT_EQ(expected, commands[1].msg) << commands[1].line;
    EXPECT_EQ(64u, commands[1].out);
  }
}

TEST_F(EmuTest, RefusedDownloadReportsTheControllersStatusAndChangesNothing) {
  PutRegion("boot", 4096);
  Set(0, "fault.download.status", "0x7");
  Set(0, "fault.download.loginfo", "0x31170002");
  Report r = Run([](U32 handle, Child& c) {
    U8 image[512];
    // The region starts with Pattern(0) = 0, so even one byte of this image written by the refused
    // download would break the comparison further down.
    memset(image, 0xC3, sizeof image);
    U16 status = 0xAAAA;
    U32 logInfo = 0xAAAAAAAA;
    c.put("ok",
          SendFirmwareDownload(handle, 0x02, image, sizeof image, 0, TRUE, &status, &logInfo));
    // Reported at once, because the upload below writes into the same two variables.
    c.put("status", status);
    c.put("loginfo", logInfo);
    U8* region = nullptr;
    U32 length = 0;
    c.put("upload", HandleFirmwareUpload(handle, 0x02, &region, &length, 0, &status, &logInfo));
    c.put("length", length);
    bool same = region != nullptr;
    for (U32 i = 0; same && i < length; ++i)
      same = region[i] == Pattern(i);
    c.put("same", same ? 1 : 0);
    MemFree(region);
  });
  EXPECT_EQ("0", r["ok"]);
  EXPECT_EQ("7", r["status"]);
  EXPECT_EQ(std::to_string(0x31170002), r["loginfo"]);
  EXPECT_EQ("1", r["upload"]);
  EXPECT_EQ("4096", r["length"]);
  EXPECT_EQ("1", r["same"]);
  std::vector<Command> downloads = Commands(0x09);
  // Exactly one request shows that a refused download is not tried again.
  ASSERT_EQ(1u, downloads.size()) << TranscriptText();
  EXPECT_EQ(512u, downloads[0].out);
  EXPECT_EQ(60u, downloads[0].timeout);
  EXPECT_EQ("", r["stdout"]);  // the wrapper prints nothing of its own
}

TEST_F(EmuTest, CleanOfOtherRegionsNeverReachesTheController) {
  Report r = Run([](U32 handle, Child& c) {
    U16 status = 0;
    U32 logInfo = 0;
    // Of the three region values only 0x20000000 is let through. The other two return 0 before a
    // message is built, which is why the transcript holds a single clean.
    c.put("manufacturing", SendToolBoxClean(handle, 0x40000000, &status, &logInfo));
    c.put("flash", SendToolBoxClean(handle, 0x00000004, &status, &logInfo));
    c.put("pages", SendToolBoxClean(handle, 0x20000000, &status, &logInfo));
    c.put("status", status);
  });
  EXPECT_EQ("0", r["manufacturing"]);
  EXPECT_EQ("0", r["flash"]);
  EXPECT_EQ("1", r["pages"]);
  EXPECT_EQ("0", r["status"]);
  std::vector<Command> cleans = Commands(0x17);
  ASSERT_EQ(1u, cleans.size()) << TranscriptText();
  EXPECT_EQ(16u, cleans[0].msg);
  EXPECT_EQ(512u, cleans[0].timeout);
  EXPECT_EQ(1u, Commands().size());
}

TEST_F(EmuTest, CleanAnsweredWithAnErrorStillSucceedsWithTheStatus) {
  Set(0, "fault.clean.status", "0x1");
  Report r = Run([](U32 handle, Child& c) {
    U16 status = 0;
    U32 logInfo = 0;
    c.put("ok", SendToolBoxClean(handle, 0x20000000, &status, &logInfo));
    c.put("status", status);
  });
  // Success here means only that the controller answered. Unlike upload and download, which return
  // 0 on a bad status, a clean leaves it to the caller to look at the status.
  EXPECT_EQ("1", r["ok"]);
  EXPECT_EQ("1", r["status"]);
}

TEST_F(EmuTest, DiagResetMarksTheAdapterReadyAndResetsEvenWithoutAnEntry) {
  Report r = Run([](U32 handle, Child& c) {
    // Gives the handle an entry in the state table, so that the first reset has something to mark
    // as ready.
    PalAddIocStateEntry(0, handle);
    c.put("known", SendDiagReset(handle, TRUE));
    c.put("state", GetIOCState(handle));
    // Wipes the table, so the second reset finds no entry for the handle and still has to reach
    // the driver.
    memset(gFakeIocState, 0, sizeof gFakeIocState);
    c.put("unknown", SendDiagReset(handle, FALSE));
  });
  EXPECT_EQ("1", r["known"]);
  EXPECT_EQ(std::to_string(0x10000000), r["state"]);
  EXPECT_EQ("1", r["unknown"]);
  const std::string t = TranscriptText();
  size_t resets = 0;
  // Commands() keeps only command requests, so the resets are counted in the raw text. Each search
  // resumes one character after the last hit.
  for (size_t at = t.find(" reset ioc=0"); at != std::string::npos;
       at = t.find(" reset ioc=0", at + 1))
    ++resets;
  EXPECT_EQ(2u, resets) << t;
}

// ---------------------------------------------------------------------------------------------
// Configuration pages

TEST_F(EmuTest, ShortManufacturingPage0FillsItsBytesOfTheBuffer) {
  Set(0, "fault.config.09.00.length", "64");
  Report r = Run([](U32 handle, Child& c) {
    U8 page[76];
    memset(page, 0xEE, sizeof page);
    U16 status = 0;
    U32 logInfo = 0;
    c.put("ok", readManPage0(handle, page, &status, &logInfo));
    // Byte 1 of the header counts 4-byte words: 64 bytes are reported as 16. Bytes 64 to 75 of the
    // buffer lie beyond the page and must keep their 0xEE filling.
    c.put("length", page[1]);
    c.put("tail", Hex(page + 64, 12));
  });
  EXPECT_EQ("1", r["ok"]);
  EXPECT_EQ("16", r["length"]);
  EXPECT_EQ(std::string(24, 'e'), r["tail"]);
  std::vector<Command> config = Commands(0x04);
  ASSERT_EQ(2u, config.size());
  EXPECT_EQ(0u, config[0].in);
  EXPECT_EQ(64u, config[1].in);  // the library's block has the reported size
}

TEST_F(EmuTest, LongPageFillsTheShorterBuffer) {
  Set(0, "fault.config.09.01.length", "300");
  Report r = Run([](U32 handle, Child& c) {
    U8 page[260] = {};
    U16 status = 0;
    U32 logInfo = 0;
    c.put("ok", readManPage1(handle, page, &status, &logInfo));
    // Goes in as the size of the buffer and comes back as the size of the page. The call succeeds
    // although 300 is more than the 260 bytes available, so a caller has to compare the two to
    // notice that the page was cut.
    U32 length = 260;
    VORNLIB2_HANDLE h = handle;
    c.put("lib",
          VornLib2ConfigGetPage(&h, 0, 0x09, 1, 0, VornLib2ConfigActionNVRAM, page, &length));
    c.put("length", length);
  });
  EXPECT_EQ("1", r["ok"]);
  EXPECT_EQ("0", r["lib"]);
  EXPECT_EQ("300", r["length"]);
  // Entry 0 is the header request and entry 1 the page request, which asks for the full 300 bytes
  // although the caller's buffer is shorter.
  EXPECT_EQ(300u, Commands(0x04).at(1).in);
}

TEST_F(EmuTest, HeaderActionLeavesTheBufferAndExtendedTypeZeroSendsNothing) {
  Report r = Run([](U32 handle, Child& c) {
    VORNLIB2_HANDLE h = handle;
    U8 page[76];
    memset(page, 0x5A, sizeof page);
    U32 length = sizeof page;
    c.put("header",
          VornLib2ConfigGetPage(&h, 0, 0x09, 0, 0, VornLib2ConfigActionHeader, page, &length));
    c.put("length", length);
    bool same = true;
    for (U8 b : page)
      same = same && b == 0x5A;
    c.put("same", same ? 1 : 0);
    // The length is also an output of the call before, so it is set again for the next one.
    length = sizeof page;
    c.put("illegal",
          VornLib2ConfigGetPage(&h, 0, 0x0F, 0, 0, VornLib2ConfigActionCurrent, page, &length));
  });
  EXPECT_EQ("0", r["header"]);
  EXPECT_EQ("76", r["length"]);
  EXPECT_EQ("1", r["same"]);
  EXPECT_EQ(std::to_string(ZANDRI_STATUS_ILLEGAL_REQUEST), r["illegal"]);
  EXPECT_EQ(1u, Commands().size());  // the header request only
}

TEST_F(EmuTest, ReadWithoutABufferOnlyReportsTheSize) {
  Report r = Run([](U32 handle, Child& c) {
    VORNLIB2_HANDLE h = handle;
    U32 length = 0;
    c.put("nobuffer",
          VornLib2ConfigGetPage(&h, 0, 0x09, 1, 0, VornLib2ConfigActionNVRAM, nullptr, &length));
    c.put("length", length);
    U8 page[8];
    memset(page, 0x5A, sizeof page);
    // The first call has left 260 here. Without the reset the second call would claim 260 bytes
    // for an array of 8.
    length = 0;
    c.put("zero",
          VornLib2ConfigGetPage(&h, 0, 0x09, 1, 0, VornLib2ConfigActionCurrent, page, &length));
    c.put("length2", length);
    c.put("untouched", page[0] == 0x5A && page[7] == 0x5A ? 1 : 0);
  });
  EXPECT_EQ(std::to_string(ZANDRI_STATUS_INSUFFICIENT_BUFFER), r["nobuffer"]);
  EXPECT_EQ("260", r["length"]);
  EXPECT_EQ(std::to_string(ZANDRI_STATUS_INSUFFICIENT_BUFFER), r["zero"]);
  EXPECT_EQ("260", r["length2"]);
  EXPECT_EQ("1", r["untouched"]);
  std::vector<Command> config = Commands(0x04);
  ASSERT_EQ(2u, config.size());  // a header request each, no page request
  EXPECT_EQ(0u, config[0].in);
  EXPECT_EQ(0u, config[1].in);
}

TEST_F(EmuTest, RejectedPagesMapToLibraryStatusesAndReachTheUtilityWithoutStatus) {
  // Both 0x22 and 0x1 become the invalid page status, while 0x23 is only a general failure. The
  // expected flags are 3 when the reply brings log info and 1 when it does not.
  const struct {
    const char* status;
    const char* logInfo;
    ZANDRI_STATUS expected;
    U32 flags;
  } cases[] = {
      {"0x22", "0x31120000", ZANDRI_STATUS_CONFIG_INVALID_PAGE, 3},
      {"0x22", nullptr, ZANDRI_STATUS_CONFIG_INVALID_PAGE, 1},
      {"0x1", nullptr, ZANDRI_STATUS_CONFIG_INVALID_PAGE, 1},
      {"0x23", nullptr, ZANDRI_STATUS_FAILED, 1},
  };
  for (const auto& k : cases) {
    Set(0, "fault.config.09.00.status", k.status);
    if (k.logInfo != nullptr) {
      Set(0, "fault.config.09.00.loginfo", k.logInfo);
    } else {
      // The state directory lasts for the whole loop, so the log info set by the first entry would
      // otherwise still be there for the later ones.
      Emu({"unset", dir_, "--adapter", "0", "fault.config.09.00.loginfo"});
    }
    Report r = Run([](U32 handle, Child& c) {
      VORNLIB2_HANDLE h = handle;
      U8 page[76];
      U32 length = sizeof page;
      c.put("lib",
            VornLib2ConfigGetPage(&h, 0, 0x09, 0, 0, VornLib2ConfigActionNVRAM, page, &length));
      VORNLIB2_IOC_STATUS last = {};
      // Fetched straight after the library call it describes, before the wrapper makes further
      // calls.
      VornLib2GetLastError(&last);
      c.put("flags", last.Flags);
      c.put("loginfo", last.IocLogInfo);
      // Both outputs are preset so that the zeros expected below show a real write. The wrapper
      // reports a rejected page by its return value alone and hides the controller's status.
      U16 status = 0xAAAA;
      U32 logInfo = 0xAAAAAAAA;
      c.put("ok", readManPage0(handle, page, &status, &logInfo));
      c.put("status", status);
      c.put("wrapperLogInfo", logInfo);
    });
    EXPECT_EQ(std::to_string(k.expected), r["lib"]) << k.status;
    EXPECT_EQ(std::to_string(k.flags), r["flags"]) << k.status;
    EXPECT_EQ(k.logInfo ? std::to_string(std::strtoul(k.logInfo, nullptr, 16)) : "0", r["loginfo"]);
    EXPECT_EQ("0", r["ok"]);
    EXPECT_EQ("0", r["status"]);
    EXPECT_EQ("0", r["wrapperLogInfo"]);
  }
}

TEST_F(EmuTest, WrittenPageReachesThePersistentCopy) {
  Report r = Run([](U32 handle, Child& c) {
    TESK2_CONFIG_PAGE_MAN_0 page;
    U16 status = 0;
    U32 logInfo = 0;
    c.put("read", readManPage0(handle, &page, &status, &logInfo));
    // Copies exactly the width of the field; the terminating zero of the literal is left out. The
    // value is read back with the same explicit length for that reason.
    memcpy(page.BoardAssembly, "ASSY-0042-XFER!!", BOARD_INFO_STR_LENGTH);
    c.put("write", writeManPage0(handle, &page, &status, &logInfo));
    TESK2_CONFIG_PAGE_MAN_0 again;
    // Cleared so that a match with the written page can only come from the second read.
    memset(&again, 0, sizeof again);
    c.put("again", readManPage0(handle, &again, &status, &logInfo));
    c.put("assembly",
          std::string(reinterpret_cast<char*>(again.BoardAssembly), BOARD_INFO_STR_LENGTH));
    // Compares the 72 bytes from ChipName on; together with the 4 header bytes before them they
    // make up the 76 bytes of the page.
    c.put("same", ComparePageData(&page.ChipName, &again.ChipName, 72));
  });
  EXPECT_EQ("1", r["read"]);
  EXPECT_EQ("1", r["write"]);
  EXPECT_EQ("1", r["again"]);
  EXPECT_EQ("ASSY-0042-XFER!!", r["assembly"]);
  EXPECT_EQ("1", r["same"]);
  std::vector<Command> config = Commands(0x04);
  // Read, write and second read take two requests each, a header and then the page, so entries 2
  // and 3 belong to the write.
  ASSERT_EQ(6u, config.size());
  EXPECT_EQ(0u, config[2].out);   // the write's header request
  EXPECT_EQ(76u, config[3].out);  // the write itself
}

TEST_F(EmuTest, ExtendedPageIsWrittenBackWithTheLengthOfItsHeader) {
  Report r = Run([](U32 handle, Child& c) {
    U8* page = nullptr;
    U16 status = 0;
    U32 logInfo = 0;
    c.put("read", readSasIoUnit1(handle, &page, &status, &logInfo));
    if (page == nullptr) return;
    // An extended page keeps its length in bytes 4 and 5, low byte first, in 4-byte words. With
    // 0x20 and 0x01, for example, it is 0x0120 = 288 words, or 1152 bytes.
    c.put("words", page[4] | (page[5] << 8));
    page[3] &= 0x0F;  // attribute bits off before the page goes back
    c.put("write", ConfigWritePage(handle, 2, 0, page, &status, &logInfo));
    MemFree(page);
  });
  EXPECT_EQ("1", r["read"]);
  EXPECT_EQ("1", r["write"]);
  std::vector<Command> config = Commands(0x04);
  ASSERT_EQ(5u, config.size());
  // The last of the five requests is the write. Its size must follow from the length in the page's
  // own header, since ConfigWritePage is given no size.
  EXPECT_EQ(4u * std::stoul(r["words"]), config[4].out);
}

TEST_F(EmuTest, VariablePageOfLengthZeroIsNotRead) {
  Set(0, "fault.config.0f.10.00.length", "0");
  Report r = Run([](U32 handle, Child& c) {
    U8* page = nullptr;
    U16 status = 0;
    U32 logInfo = 0;
    c.put("ok", readSasIoUnit0(handle, &page, &status, &logInfo));
    c.put("page", page != nullptr ? 1 : 0);
  });
  EXPECT_EQ("0", r["ok"]);
  EXPECT_EQ("0", r["page"]);
  // The header request reveals the length of zero; no buffer is handed out and no page request
  // follows.
  EXPECT_EQ(1u, Commands(0x04).size());
}

TEST_F(EmuTest, WrappersRefuseForeignActionCodesWithoutARequest) {
  Report r = Run([](U32 handle, Child& c) {
    // The header bytes describe a plausible page of type 0x09 with 19 words, which is 76 bytes, so
    // that the action code is what gets the write refused. Action 2 is refused for a read only;
    // the extended page case writes with it.
    U8 page[76] = {0, 19, 0, 0x09};
    U16 status = 0;
    U32 logInfo = 0;
    c.put("read2",
          ConfigReadPage(handle, 0x09, 0, 0, 0, sizeof page, 2, page, 0, &status, &logInfo));
    c.put("write6", ConfigWritePage(handle, 6, 0, page, &status, &logInfo));
  });
  EXPECT_EQ("0", r["read2"]);
  EXPECT_EQ("0", r["write6"]);
  EXPECT_TRUE(Commands().empty()) << TranscriptText();
}

TEST_F(EmuTest, DriverFailureIsAFailureWithoutStatus) {
  // The fault is in place before the library starts, so discovery runs under it as well and must
  // still list the adapter, or Run() would fail the case.
  ASSERT_EQ(0, Emu({"fault", dir_, "--adapter", "0", "--ioctl", "command", "--errno", "EIO"}));
  Report r = Run([](U32 handle, Child& c) {
    VORNLIB2_HANDLE h = handle;
    U8 page[76];
    U32 length = sizeof page;
    c.put("lib",
          VornLib2ConfigGetPage(&h, 0, 0x09, 0, 0, VornLib2ConfigActionNVRAM, page, &length));
    U16 status = 0xAAAA;
    U32 logInfo = 0xAAAAAAAA;
    c.put("ok", readManPage0(handle, page, &status, &logInfo));
    c.put("status", status);
    c.put("loginfo", logInfo);
  });
  EXPECT_EQ(std::to_string(ZANDRI_STATUS_IOCTL_ERROR), r["lib"]);
  EXPECT_EQ("0", r["ok"]);
  EXPECT_EQ("0", r["status"]);
  EXPECT_EQ("0", r["loginfo"]);
}

TEST_F(EmuTest, AdapterWithoutFactsGetsNoTransfer) {
  // Every command fails, so the adapter is known without its facts and so without a message
  // interface version: no transfer message is built for it.
  ASSERT_EQ(0, Emu({"fault", dir_, "--adapter", "0", "--ioctl", "command", "--errno", "EIO"}));
  Report r = Run([](U32 handle, Child& c) {
    VORNLIB2_HANDLE h = handle;
    // The status, log info and size outputs are all null here. The version check must come first
    // and answer before a message is built.
    c.put("lib", VornLib2FirmwareUpload(&h, nullptr, 0, 0, 1, nullptr, nullptr, nullptr));
    U32 size = 0;
    U16 status = 0xAAAA;
    U32 logInfo = 0xAAAAAAAA;
    c.put("ok", SendFirmwareUpload(handle, 1, nullptr, 0, 0, &size, &status, &logInfo));
    c.put("status", status);
    c.put("loginfo", logInfo);
    c.put("clean", SendToolBoxClean(handle, 0x20000000, &status, &logInfo));
  });
  EXPECT_EQ(std::to_string(ZANDRI_STATUS_TESK_VERSION_TOO_OLD), r["lib"]);
  EXPECT_EQ("0", r["ok"]);
  EXPECT_EQ("0", r["status"]);
  EXPECT_EQ("0", r["loginfo"]);
  EXPECT_EQ("0", r["clean"]);
  EXPECT_TRUE(Commands().empty()) << TranscriptText();
}

TEST_F(EmuTest, UnknownHandlesSendNothing) {
  Report r = Run([](U32, Child& c) {
    // The body ignores the real handle. 0x01000042 is accepted in form but matches no adapter,
    // whereas 0x02000001 is rejected as the wrong sort of handle, hence the two different
    // statuses.
    VORNLIB2_HANDLE unknown = 0x01000042;
    VORNLIB2_HANDLE device = 0x02000001;
    U8 page[8];
    U32 length = sizeof page;
    c.put("config",
          VornLib2ConfigGetPage(&unknown, 0, 0x09, 0, 0, VornLib2ConfigActionNVRAM, page, &length));
    c.put("upload", VornLib2FirmwareUpload(&device, nullptr, 0, 0, 1, nullptr, nullptr, nullptr));
    c.put("clean", VornLib2ToolBoxClean(&unknown, 0x20000000, nullptr, nullptr));
  });
  EXPECT_EQ(std::to_string(ZANDRI_STATUS_ADAPTER_NOT_FOUND), r["config"]);
  EXPECT_EQ(std::to_string(ZANDRI_STATUS_INVALID_HANDLE), r["upload"]);
  EXPECT_EQ(std::to_string(ZANDRI_STATUS_ADAPTER_NOT_FOUND), r["clean"]);
  EXPECT_TRUE(Commands().empty()) << TranscriptText();
}

}  // namespace

// The preload object is attached by running this program again with it appended to LD_PRELOAD,
// so a sanitizer runtime already there stays first.
int main(int argc, char** argv) {
  // Marks the second start of the program. Without it every start would run the program again,
  // without end.
  constexpr const char* kAttached = "TAMSEL_XFER_TEST_ATTACHED";
  if (std::getenv(kAttached) == nullptr) {
    auto append = [](const char* name, const std::string& item) {
      const char* old = std::getenv(name);
      // An empty variable is treated like an unset one, so the list never begins with a stray
      // colon.
      const std::string value =
          old != nullptr && *old != '\0' ? std::string(old) + ":" + item : item;
      setenv(name, value.c_str(), 1);
    };
    append("LD_PRELOAD", TAMSEL_EMU_PRELOAD);
    // The sanitizer runtime checks at start that it comes first among the loaded libraries and
    // would otherwise stop over the preload object.
    append("ASAN_OPTIONS", "verify_asan_link_order=0");
    setenv(kAttached, "1", 1);
    // The loader reads LD_PRELOAD only at program start, so the process has to be replaced.
    // /proc/self/exe names this binary whatever argv[0] says, and passing argv on keeps options
    // such as test filters. execv returns only on failure, so the lines after it are the error
    // path.
    execv("/proc/self/exe", argv);
    std::perror("running the test program again with the emulator attached");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
