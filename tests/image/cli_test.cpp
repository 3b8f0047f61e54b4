// The tamsel-image command line, run as a program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "firmware_spoils.h"
#include "image.h"
#include "process.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

// Runs the tool as a child process and judges it by two things: the exit status and the text it
// prints. Most tests build a file with one subcommand in the fixture's scratch directory and then
// have "inspect" read it back, so builder and reader are checked against each other through Exec.
// The statuses expected are 0 for success, 1 for a file that cannot be opened or written, 2 for
// wrong usage and 3 for an inspected file with problems. Later steps in a test often read files
// written by earlier ones, so the order of the commands matters.
struct Outcome {
  int status;
  std::string out;  // standard output and error together
};

// GoogleTest makes a new fixture object for each test, so a name such as "fw.bin" used by two
// tests refers to two different directories.
class ImageCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty dir_, Path would yield bare names relative to the working directory. A fatal
    // failure in SetUp keeps the test body from running at all.
    dir_ = scratch_.path();
    ASSERT_FALSE(dir_.empty());
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The arguments are test literals and temporary paths separated by single spaces (none holds
  // a space); the tool runs without a shell, standard error merged into standard output.
  Outcome Exec(const std::string& args) const {
    testsupport::Process p({TAMSEL_IMAGE_BIN});
    // The condition is <= so that empty args still make one pass. For "inspect f" (9 characters)
    // the first space is at 7 and "inspect" is pushed; at becomes 8, no space is left, end becomes
    // 9 and "f" is pushed; at becomes 10 and the loop ends.
    for (size_t at = 0; at <= args.size();) {
      size_t end = args.find(' ', at);
      if (end == std::string::npos) end = args.size();
      // Empty pieces are dropped, so args of "" run the tool with no arguments, which the first
      // row of the bad-use table relies on. It also means that an empty argument cannot be passed
      // this way.
      if (end > at) p.argv.push_back(args.substr(at, end - at));
      at = end + 1;
    }
    p.inputFromNull = true;
    p.mergeStderr = true;
    testsupport::ProcessResult r = testsupport::RunProcess(p);
    // A tool that did not start or ran out of time gives -1, which equals none of the statuses the
    // tests expect.
    return Outcome{r.started && !r.timedOut ? r.status : -1, r.out};
  }

  testsupport::TempDir scratch_{"tamsel-image-test"};
  fs::path dir_;
};

// Input and report use different notations: revisions 2-5 come back as 0x02-0x05, and a device
// without a range as 0x00-0xFF. For "any" as the NVDATA device, the wildcard is vendor 0xFFFF,
// while the device number in the record still reads 0x0070.
TEST_F(ImageCli, FirmwareOptionsShowInTheReport) {
  const std::string f = Path("fw.bin");
  ASSERT_EQ(
      Exec("firmware --out " + f +
           " --ir --fw-version 1.2.3.4 --nvdata-version 0a.0b.0c.0d --device 0x0070:2-5 --device "
           "0x0072"
           " --nvdata 0x0070:2-4,ssvid=0x1590,ssid=0x3090 --nvdata any:any,version=0a.0c.00.00")
          .status,
      0);
  const Outcome r = Exec("inspect " + f);
  EXPECT_EQ(r.status, 0) << r.out;
  // Each text is searched for on its own, so the order of the lines in the report is not checked.
  for (const char* line :
       {"  Firmware version    : 01.02.03.04", "  NVDATA version      : 0a.0b.0c.0d",
        "  Product ID          : 0x2713 (IR)", "    device 0x0070 revisions 0x02-0x05",
        "    device 0x0072 revisions 0x00-0xFF", "    revisions 0x02-0x04, sub-OEM 0x00",
        "    PCI vendor 0x1000 device 0x0070 subsystem 0x1590:0x3090",
        "    PCI vendor 0xFFFF (any) device 0x0070", "    version 0a.0c.00.00", "Verdict: valid"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// Several --spoil options add up in one file, and "@1" picks the core image by its zero-based
// index, here the EFI image after the x86 one.
TEST_F(ImageCli, SpoiledFilesInspectWithStatus3) {
  const struct {
    std::string build;
    std::string expect;
  } cases[] = {
      {"firmware --spoil checksum", "checksum failed"},
      {"firmware --spoil no-nvdata --spoil no-init", "no initialization extended image"},
      {"boot --x86 1.0.0.0 --efi 1.0.0.0 --spoil pci-signature@1",
       "image 1: PCI structure signature"},
      {"flash --spoil region-overlap", "overlaps"},
  };
  for (const auto& c : cases) {
    const std::string f = Path("spoiled");
    // Making a spoiled file is a success for the builder, hence 0; status 3 comes from the
    // inspector alone. The path is the same for each case, so each build replaces the file before
    // it.
    ASSERT_EQ(Exec(c.build + " --out " + f).status, 0) << c.build;
    const Outcome r = Exec("inspect " + f);
    EXPECT_EQ(r.status, 3) << c.build;
    EXPECT_NE(r.out.find(c.expect), std::string::npos) << r.out;
  }
  // A boot image whose first ROM signature is spoiled is read when its kind is named.
  const std::string f = Path("boot");
  ASSERT_EQ(Exec("boot --x86 1.0.0.0 --spoil rom-signature --out " + f).status, 0);
  // Without --as the kind is detected from the content, and the changed signature defeats that.
  // The standard option ROM signature is 0xAA55, so 0xAA56 is that value plus one. Naming the kind
  // skips detection and lets the reader report the field itself.
  EXPECT_NE(Exec("inspect " + f).out.find("Unknown file"), std::string::npos);
  EXPECT_NE(Exec("inspect --as boot " + f).out.find("ROM signature is 0xAA56"), std::string::npos);
}

// Every firmware spoil the tool can make, inspected as the shared table says: the validation
// tests hold the utility to the same rows.
TEST_F(ImageCli, EveryFirmwareSpoilInspectsAsTheSharedTable) {
  // Collects the names in table order for the comparison after the loop.
  std::vector<std::string_view> names;
  for (const testsupport::FirmwareSpoilRow& row : testsupport::FirmwareSpoilTable()) {
    SCOPED_TRACE(std::string(row.name));
    names.push_back(row.name);
    // Ties the command-line name to the enum value in the same row, since this test spoils by name
    // and others spoil by value.
    EXPECT_EQ(tamsel::image::FirmwareSpoilFromName(row.name), row.spoil);
    // The two readers agree: a fault of the file is one for both; only a controller mismatch is
    // the validation's alone.
    if (row.aboutController) {
      // The inspector is given a file and no controller, so it has nothing to hold such a file
      // against and must find it valid.
      EXPECT_TRUE(row.inspectProblem.empty());
      EXPECT_FALSE(row.validationError.empty());
    } else {
      // Compares whether each text is empty, not the texts, because the two readers word the same
      // fault differently.
      EXPECT_EQ(row.inspectProblem.empty(), row.validationError.empty());
    }
    const std::string f = Path("spoiled.fw");
    ASSERT_EQ(Exec("firmware --spoil " + std::string(row.name) + " --out " + f).status, 0);
    const Outcome r = Exec("inspect " + f);
    if (row.inspectProblem.empty()) {
      EXPECT_EQ(r.status, 0) << r.out;
      // The newlines on both sides make this a match of the whole line.
      EXPECT_NE(r.out.find("\nVerdict: valid\n"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.status, 3) << r.out;
      const size_t first = r.out.find("  problem: ");
      // The first problem listed is the one compared; more may follow it. The assertion must come
      // before the arithmetic below, as npos + 11 would wrap round to 10.
      ASSERT_NE(first, std::string::npos) << r.out;
      // "  problem: " is 11 characters long, so the comparison starts at the message. It covers
      // the length of the expected text, so the line may go on after it.
      EXPECT_EQ(r.out.compare(first + 11, row.inspectProblem.size(), row.inspectProblem), 0)
          << r.out;
    }
  }
  // Comparing whole vectors catches a missing row, a repeated row and a row out of order, so a new
  // spoil needs its row at the same position in the shared table.
  EXPECT_EQ(names, tamsel::image::FirmwareSpoilNames()) << "every spoil has one row, in order";
}

TEST_F(ImageCli, TextFilesAndFlashFromFiles) {
  const std::string vpd = Path("vpd.txt"), img = Path("vpd.img"), eth = Path("eth.txt"),
                    fw = Path("fw"), boot = Path("boot"), flash = Path("flash");
  // One command writes two files, the text description and the binary image. The text is inspected
  // below, while the image is checked for its size alone.
  ASSERT_EQ(Exec("vpd --out " + vpd + " --image-out " + img +
                 " --serial SN000042 --keyword PN=XY-1 --style equals")
                .status,
            0);
  const Outcome rv = Exec("inspect " + vpd);
  EXPECT_EQ(rv.status, 0) << rv.out;
  EXPECT_NE(rv.out.find("    SN : SN000042"), std::string::npos) << rv.out;
  EXPECT_NE(rv.out.find("    PN : XY-1"), std::string::npos) << rv.out;
  EXPECT_GT(fs::file_size(img), 20u);

  ASSERT_EQ(
      Exec("eth --out " + eth + " --host h1 --mac 00:11:22:33:44:55 --ipv6 --ip fe80:0:0:0:0:0:0:1")
          .status,
      0);
  const Outcome re = Exec("inspect " + eth);
  EXPECT_EQ(re.status, 0) << re.out;
  // The address was given as 00:11:22:33:44:55; the report shows the stored bytes, which run the
  // other way.
  EXPECT_NE(re.out.find("MacAddress bytes 55 44 33 22 11 00"), std::string::npos) << re.out;

  ASSERT_EQ(Exec("firmware --out " + fw).status, 0);
  ASSERT_EQ(Exec("boot --out " + boot + " --x86 7.21.0.0 --fcode 1.0.7.0").status, 0);
  // Reads the firmware and boot files made by the two commands above, so they must have succeeded
  // first.
  ASSERT_EQ(Exec("flash --out " + flash + " --firmware " + fw + " --boot " + boot).status, 0);
  const Outcome rf = Exec("inspect " + flash);
  EXPECT_EQ(rf.status, 0) << rf.out;
  // An FCODE line in the report of the flash file shows that the inspector went down into the boot
  // image within it.
  EXPECT_NE(rf.out.find("core FCODE   version 01.00.07.00"), std::string::npos) << rf.out;
}

// A usage error exits 2; a file that cannot be read or written exits 1.
TEST_F(ImageCli, BadUseExits2AndFailuresExit1WithAMessage) {
  const std::string f = Path("x");
  // Messages are fragments looked for in the merged output. Some rows sit just past a limit:
  // 0x10000 is one more than 16 bits hold. The row with two files expects 2 although f does not
  // exist, so the count must be checked before a file is opened.
  const struct {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"", 2, "usage: tamsel-image"},
      {"frobnicate", 2, "unknown command"},
      {"--frobnicate", 2, "unknown option"},
      {"firmware", 2, "--out FILE is required"},
      {"firmware --out " + f + " --fw-version 1.2.3", 2, "is not a version"},
      {"firmware --out " + f + " --product-id 0x10000", 2, "is not a number"},
      {"firmware --out " + f + " --spoil bogus", 2, "unknown firmware spoil"},
      {"firmware --out " + f + " --device", 2, "option --device needs a value"},
      {"firmware --out " + f + " --devices 0x72", 2, "firmware: unknown option --devices"},
      {"firmware --out=" + f + " --ir=1", 2, "firmware: unknown option --ir"},
      {"firmware --out " + f + " stray", 2, "firmware: unexpected argument stray"},
      {"boot --out " + f, 2, "at least one core image"},
      {"boot --out " + f + " --efi 8.0.0.0", 2, "EFI version"},
      {"boot --out " + f + " --fcode 1.100.0.0", 2, "FCODE version"},
      {"flash --out " + f + " --firmware " + Path("missing"), 1, "cannot open"},
      {"vpd --out " + f + " --id a\"b", 2, "double quote"},
      {"eth --out " + f + " --ip 300.1.1.1", 2, "not a dotted IPv4 address"},
      {"eth --out " + f + " --mac 1:2:3", 2, "six hexadecimal octets"},
      {"inspect", 2, "name the file"},
      {"inspect " + f + " " + f, 2, "one file at a time"},
      {"inspect " + Path("missing"), 1, "cannot open"},
      {"firmware --out " + Path("no/such/dir/f"), 1, "cannot write"},
  };
  for (const auto& c : cases) {
    const Outcome r = Exec(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
  // Nearly all rows name f as the output or input, so this one check shows that none of the
  // refused commands left a file there.
  EXPECT_FALSE(fs::exists(f));
}

// --out names a link, a FIFO or an existing file: the link is followed and stays, the FIFO's
// reader gets the image and the FIFO stays, the file keeps its mode; nothing is left beside them.
TEST_F(ImageCli, OutputNodesAreKept) {
  // The same arguments must give the same bytes each time, so the plain file serves as the
  // reference for the link and the FIFO.
  const std::string build = "boot --x86 1.0.0.0 --efi 2.0.0.0 --out ";
  ASSERT_EQ(Exec(build + Path("plain.bin")).status, 0);
  std::ifstream plainIn(Path("plain.bin"), std::ios::binary);
  const std::string expected(std::istreambuf_iterator<char>(plainIn), {});
  // slurp returns an empty string for a file it cannot open, so an empty reference would let the
  // later comparisons pass with nothing written.
  ASSERT_FALSE(expected.empty());
  auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  fs::create_directory(dir_ / "real");
  std::ofstream(Path("real/target.bin")) << "old";
  ::chmod(Path("real/target.bin").c_str(), 0604);
  // The link target is relative and is resolved from the link's own directory, whatever the
  // working directory is.
  fs::create_symlink("real/target.bin", dir_ / "link");
  ASSERT_EQ(Exec(build + Path("link")).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(slurp(Path("real/target.bin")), expected);
  struct stat info {};
  ASSERT_EQ(::stat(Path("real/target.bin").c_str(), &info), 0);
  // The mask drops the file type bits from st_mode. Mode 0604 is unlike what a newly created file
  // usually gets, so a target replaced by a new file would show.
  EXPECT_EQ(info.st_mode & 07777, 0604u);

  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for reading blocks until a writer opens it, so the reader needs a thread of its
  // own while Exec waits for the tool.
  std::thread reader([&] { received = slurp(Path("pipe")); });
  // EXPECT and not ASSERT: leaving the test here would destroy a thread not yet joined, which ends
  // the whole program.
  EXPECT_EQ(Exec(build + Path("pipe")).status, 0);
  // The join must come before received is read, because the thread writes it until the end of the
  // data.
  reader.join();
  EXPECT_EQ(received, expected);
  EXPECT_EQ(fs::status(Path("pipe")).type(), fs::file_type::fifo);

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_))
    names.push_back(e.path().filename());
  // A directory is listed in no set order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link", "pipe", "plain.bin", "real"}));
  EXPECT_EQ(fs::directory_iterator(dir_ / "real")->path().filename(), "target.bin");
}

// Both option forms, --help at every level and --version.
TEST_F(ImageCli, ConventionalOptions) {
  const std::string fw = Path("fw.bin");
  ASSERT_EQ(Exec("firmware --out=" + fw + " --fw-version=1.2.3.4 --device 0x0072").status, 0);
  const Outcome r = Exec("inspect --as=firmware " + fw);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("  Firmware version    : 01.02.03.04"), std::string::npos) << r.out;
  const struct {
    std::string args;
    std::string line;  // a line the output holds
  } cases[] = {
      {"--version", "tamsel-image (Tamsel) 1.0.0"},
      {"--help", "  inspect  [--as KIND] [--json] FILE"},
      {"help boot", "usage: tamsel-image boot --out FILE [options]"},
      {"firmware --help", "  --fw-version A.B.C.D"},
      {"inspect --help",
       "usage: tamsel-image inspect [--as firmware|boot|flash|vpd|eth] [--json] FILE"},
      {"eth --out " + Path("e") + " --help", "  --ipv6"},
  };
  for (const auto& c : cases) {
    const Outcome h = Exec(c.args);
    EXPECT_EQ(h.status, 0) << c.args;
    // The newline put in front lets a line match even when it is the first of the output, as with
    // --version; the one behind rules out a longer line.
    EXPECT_NE(("\n" + h.out).find("\n" + c.line + "\n"), std::string::npos) << c.args << "\n"
                                                                            << h.out;
  }
  // --help wins over --out: the command exits 0 and writes nothing.
  EXPECT_FALSE(fs::exists(Path("e")));
}

}  // namespace
