// Every keyword of the command line reaches its handler: each is run, with the arguments it
// needs, through the real tamsel binary under the adapter emulator, once after "-o" and once
// without it. After "-o" every keyword's handler runs (the first line it prints is checked); without
// "-o" the keywords of the basic table run the same way and exactly the advanced-only ones end
// with "Operation not found" for their opcode.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "intrfc/comline.h"
#include "manager/resmngr.h"
#include "process.h"
#include "programs.h"
#include "tempdir.h"

namespace {

using e2e::kEmu;
using e2e::kTamsel;

namespace fs = std::filesystem;

struct KeywordRow {
  const char* keyword;
  std::vector<std::string> args;  // "{tmp}" stands for the run's scratch directory
  bool basic;                     // in the basic table too (every keyword is in the advanced one)
  const char* opcode;             // as the operation-not-found line prints it
  const char* first;              // the start of the first line its handler prints
};

void PrintTo(const KeywordRow& row, std::ostream* os) {
  *os << row.keyword;
}

constexpr const char* kSelected = "\tAdapter Selected is a Zandri SAS: Mosk(B1)      ";
constexpr const char* kFinished = "\tFinished Processing Commands Successfully.";

// One row per keyword of the keyword table, in its order.
const std::vector<KeywordRow> kKeywords = {
    // A lone "-o" does nothing: it runs together with "-s", which prints nothing of its own.
    {"-o", {"-s"}, true, "01000001", "\tAdvanced Mode Set"},
    {"-l", {"{tmp}/log.txt"}, true, "01000002", kFinished},
    {"-f", {"{tmp}/fw.bin"}, true, "03000003", "\tExecuting Operation: Flash Firmware Image"},
    {"-sbr",
     {},
     true,
     "05000044",
     "\t\tCurrent and NVDATA MFG Page 2 are matching.  Hence no SBR update required."},
    {"-force", {}, true, "01000040", kFinished},
    {"-b", {"{tmp}/boot.bin"}, true, "0400000A", "\tExecuting Operation: Flash BIOS Image"},
    {"-c", {"0"}, true, "02000005", kSelected},
    {"-cpci", {"03:00:00"}, true, "02000006", kSelected},
    {"-testssid",
     {"1000:3020"},
     false,
     "06000018",
     "\tCurrent adapter verified for SSVID:SSDID (1000:3020)"},
    {"-s", {}, true, "01000008", kFinished},
    {"-debug", {}, true, "01000021", kFinished},
    {"-fwall",
     {"{tmp}/fw.bin"},
     true,
     "07000009",
     "\tAttempting to flash firmware to Zandri SAS Mosk(B1)      :"},
    {"-biosall",
     {"{tmp}/boot.bin"},
     true,
     "0700000B",
     "\tAttempting to flash Boot Service to Zandri SAS Mosk(B1)      :"},
    {"-vpd", {"{tmp}/vpd.txt"}, false, "0500000D", "\tExecuting Operation: Parse VPD"},
    {"-showvpd",
     {},
     false,
     "0500000E",
     "==============================================================================="},
    {"-eth",
     {"{tmp}/eth.txt"},
     false,
     "05000038",
     "\tExecuting Operation: Program Ethernet Interface"},
    {"-showeth", {}, false, "05000039", "\tHostName                           : "},
    {"-sasadd",
     {"5a6b7c8d47d3c5a1"},
     false,
     "0500000F",
     "\tExecuting Operation: Program SAS Address"},
    {"-devicename", {}, false, "01000043", kFinished},
    {"-scanchar", {":"}, false, "05000010", kFinished},
    {"-sasaddhi",
     {"5a0b1c2"},
     false,
     "05000011",
     "\tEnter the remaining 9 digits for the SAS address: "},
    {"-assem", {"ASSEMBLY-1"}, false, "05000012", "\tExecuting Operation: Program Assembly Number"},
    {"-tracer", {"TRACER-1"}, false, "05000013", "\tExecuting Operation: Program Tracer Number"},
    {"-e", {"3"}, false, "04000014", "\tExecuting Operation: Erase Flash"},
    {"-?", {}, true, "01000020", "\t-h / -help / -?:   Display the help"},
    {"-h", {}, true, "01000020", "\t-h / -help / -?:   Display the help"},
    {"-help", {}, true, "01000020", "\t-h / -help / -?:   Display the help"},
    {"-list", {}, true, "06000016", "\tController Number              : 0"},
    {"-listall",
     {},
     true,
     "06000015",
     "Num   Ctlr            FW Ver        NVDATA        x86-BIOS         PCI Addr"},
    {"-listsasadd",
     {},
     false,
     "06000017",
     "\tThe SAS Address for the controller is: 5a6b7c8-d-47d3-c5a1"},
    {"-ver", {}, true, "08000019", "\tTamsel Version is: 01.00.00.00 (2026.12.20) "},
    {"-ufirmware", {"{tmp}/up.bin"}, true, "05000022", "\tExecuting Operation: Upload Firmware"},
    {"-umpb", {"{tmp}/up.bin"}, false, "05000027", "\tExecuting Operation: Upload MPB Region"},
    {"-ubios", {"{tmp}/up.bin"}, true, "05000023", "\tExecuting Operation: Upload BIOS"},
    {"-unvdata", {"{tmp}/up.bin"}, false, "05000024", "\tExecuting Operation: Upload NVDATA"},
    {"-ufwbackup",
     {"{tmp}/up.bin"},
     false,
     "05000025",
     "\tExecuting Operation: Upload Backup Firmware Area"},
    {"-uflash", {"{tmp}/up.bin"}, false, "05000026", "\tExecuting Operation: Upload Full Flash"},
    {"-reset", {}, false, "03000028", "\tExecuting Operation: Reset Adapter"},
    {"-resetall",
     {},
     false,
     "07000029",
     "\tAttempting to Reset adapter Zandri SAS Mosk(B1)      :"},
    {"-testfw", {"20.00.07.00"}, false, "04000031", "\tExecuting Operation: Test Firmware Version"},
    {"-testbios", {"07.21.00.00"}, false, "04000032", "\tExecuting Operation: Test BIOS Version"},
    {"-testls", {"0", "3"}, false, "04000033", "\tExecuting Operation: Test Link State"},
    {"-testlsall", {}, false, "04000034", "\tExecuting Operation: Test Link State ALL"},
    {"-testprodid", {"2213"}, false, "04000035", "\tExecuting Operation: Test Product ID"},
    {"-testnvram",
     {"400"},
     false,
     "04000036",
     "\t\tNVRAM Test Command not Supported on this platform."},
    {"-dflash",
     {"{tmp}/flash.bin", "{tmp}/fw.bin"},
     false,
     "03000037",
     "\tExecuting Operation: Download complete flash image"},
    {"-method", {"port"}, false, "04000041", kFinished},
    {"-noreset", {}, true, "01000042", kFinished},
    {"-listallboards",
     {},
     true,
     "06000045",
     " Num   Ctlr       Board Name   Serial Number        "},
};

void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string Substitute(const std::string& s, const std::string& tmp) {
  return testsupport::ReplaceAll(s, "{tmp}", tmp);
}

// Runs argv (no shell) with standard input from /dev/null; returns the exit status and fills
// *out with standard output.
int RunProgram(const std::vector<std::string>& argv, const fs::path& outPath, std::string* out) {
  testsupport::Process p(argv);
  p.inputFromNull = true;
  testsupport::ProcessResult r = testsupport::RunProcess(p);
  if (!r.started || r.timedOut) return -1;
  WriteAll(outPath, r.out);
  if (out != nullptr) *out = r.out;
  return r.status;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The first line after the banner, skipping empty lines and the lines printed before the
// handler runs (the flash-all notice, the "-o" line, the implicit choice of adapter 0), unless
// the row's handler is the one that prints it.
std::string FirstHandlerLine(const std::string& out, const KeywordRow& row) {
  static const std::set<std::string> kBefore = {
      "\tIgnoring All other commands except for output flags", "\tAdvanced Mode Set", kSelected};
  const std::vector<std::string> lines = Lines(out);
  size_t i = 0;
  while (i < lines.size() && !lines[i].empty())
    i++;  // the banner
  for (; i < lines.size(); i++) {
    const std::string& line = lines[i];
    if (line.empty() || (kBefore.count(line) != 0 && line != row.first)) continue;
    return line;
  }
  return "(nothing after the banner)";
}

class KeywordWalk : public testing::TestWithParam<KeywordRow> {
 protected:
  void SetUp() override {
    if (*kTamsel == '\0' || *kEmu == '\0') GTEST_SKIP() << "needs tamsel and tamsel-emu";
    scratch_.emplace("tkw");
    root_ = scratch_->path();
    ASSERT_FALSE(root_.empty());
    tmp_ = root_ / "t";
    fs::create_directories(tmp_);
    WriteAll(tmp_ / "fw.bin", "FW\n");
    WriteAll(tmp_ / "boot.bin", "BOOT\n");
    WriteAll(tmp_ / "flash.bin", "FLASH\n");
    WriteAll(tmp_ / "vpd.txt", "\n");
    WriteAll(tmp_ / "eth.txt", "\n");
  }

  // Runs tamsel under a fresh default fleet; returns its standard output.
  std::string RunKeyword(const KeywordRow& row, bool advanced, int* status) {
    const fs::path state = root_ / (advanced ? "s-o" : "s");
    std::string ignored;
    EXPECT_EQ(RunProgram({kEmu, "init", state.string()}, root_ / "init.out", &ignored), 0);
    std::vector<std::string> argv = {kEmu, "run", state.string(), "--", kTamsel};
    if (advanced && std::string(row.keyword) != "-o") argv.push_back("-o");
    argv.push_back(row.keyword);
    for (const std::string& a : row.args)
      argv.push_back(Substitute(a, tmp_.string()));
    std::string out;
    *status = RunProgram(argv, root_ / "out.txt", &out);
    return out;
  }

  std::optional<testsupport::TempDir> scratch_;  // made once the test is known to run
  fs::path root_;
  fs::path tmp_;
};

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

TEST_P(KeywordWalk, ReachesItsHandler) {
  const KeywordRow& row = GetParam();
  const std::string notFound = std::string("\tOperation not found: ") + row.opcode + ".";

  for (const bool advanced : {true, false}) {
    SCOPED_TRACE(advanced ? "after -o" : "without -o");
    int status = -1;
    const std::string out = RunKeyword(row, advanced, &status);
    ASSERT_GE(status, 0) << "tamsel could not be run";
    EXPECT_LE(status, 1);
    const std::string first = FirstHandlerLine(out, row);
    if (!advanced && !row.basic) {
      EXPECT_EQ(first, notFound) << out;
      continue;
    }
    EXPECT_TRUE(StartsWith(first, row.first)) << "expected: " << row.first << "\n" << out;
    EXPECT_EQ(out.find("Operation not found"), std::string::npos) << out;
  }
}

std::string RowName(const testing::TestParamInfo<KeywordRow>& info) {
  std::string name;
  for (const char* p = info.param.keyword; *p != '\0'; p++) {
    if (*p == '-') continue;
    name += (*p == '?') ? std::string("question") : std::string(1, *p);
  }
  return name;
}

// The walk covers the keyword table: one row per keyword, in the table's order, with its opcode.
TEST(KeywordWalkRows, OneRowPerKeywordOfTheTable) {
  std::vector<std::string> table;
  for (const STRING_OPCODE_MAP& entry : OpCodeStrMap) {
    if (entry.opcode == OP_CODE_INVALID) continue;
    char opcode[9];
    snprintf(opcode, sizeof opcode, "%08X", static_cast<unsigned>(entry.opcode));
    table.push_back(std::string(entry.opString) + " " + opcode);
  }
  std::vector<std::string> walked;
  for (const KeywordRow& row : kKeywords)
    walked.push_back(std::string(row.keyword) + " " + row.opcode);
  EXPECT_EQ(walked, table);
}

INSTANTIATE_TEST_SUITE_P(Keywords, KeywordWalk, testing::ValuesIn(kKeywords), RowName);

}  // namespace
