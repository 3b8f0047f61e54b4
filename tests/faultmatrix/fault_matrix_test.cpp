// The fault matrix. Each row names an end-to-end case that runs a command changing a
// controller, writing a file or testing, and succeeds. The case's set-up is made once; the
// command runs once to find its controller exchanges in the emulator's transcript (those after
// start-up), then once per exchange with that exchange failing: a driver error (--nth of the
// adapter's requests of that kind), and for a message also a controller status for the same
// message. Every such run must fail cleanly: a failing exit status, no success line, no
// sanitizer report, no file left behind, and, when the failure came before the command's first
// write, the emulator's regions and pages byte for byte as before. The listings instead keep
// their rule: the rows of the adapters that did not fail are listed as without the fault; the
// detailed report of one adapter shows each piece it could not read in that piece's own
// words, everything else as without the fault, and fails the run exactly when it lacks the
// firmware, its NVDATA image or the boot region. A command that cannot succeed on this
// platform runs too: it must fail without a fault as well, and leave every region as it was.
//
// Repeated pieces of one transfer (the same message with the same sizes, one after the other)
// are tried at the first, the second and the last piece, so a 16 MiB upload costs a few runs
// and not two hundred.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "casefile.h"
#include "process.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

// What kind of command a row runs, which decides what a failing run must look like.
enum class Rule {
  Fails,    // the command must fail
  Listing,  // the other adapters' rows stay as they were
  Report,   // the detailed report: each line as before or in its documented fallback form
  Refused,  // fails even without a fault; nothing may change
};

struct Row {
  const char* e2eCase;  // under tests/e2e/cases, or the row's own name when caseText is given
  Rule rule;
  // The command words when they are not the case's own (a case that goes on with a listing
  // after the command); words split at spaces.
  const char* args = nullptr;
  // A case of the row's own (in the end-to-end case format) for a command no successful
  // end-to-end case runs yet.
  const char* caseText = nullptr;
};

// Two adapters that the fleet's own IT firmware fits, so "-fwall" succeeds on both.
constexpr const char* kFlashAllCase =
    "setup {emu} init --empty {state}\n"
    "setup {emu} add {state} --node /dev/vorn2ctl --ioc 0 --device-id 0x0072 --revision 2 "
    "--subsystem 0x1000:0x3020 --pci 03:00.0\n"
    "setup {emu} add {state} --node /dev/vorn2ctl --ioc 1 --device-id 0x0072 --revision 2 "
    "--subsystem 0x1000:0x3020 --pci 84:00.0\n"
    "setup {image} firmware --out {tmp}/it.fw\n"
    "emulator\n"
    "arg -fwall\n"
    "arg {tmp}/it.fw\n"
    "stdout:\n";

// The rows: one successful run per command of the end-to-end suite that changes a
// controller, writes a file or tests.
const Row kRows[] = {
    {"flash/own_firmware", Rule::Fails},
    {"flash/own_firmware_noreset", Rule::Fails},
    {"flash/reset_noreset", Rule::Fails, "-o -reset"},
    {"fwall_two_it_adapters", Rule::Fails, nullptr, kFlashAllCase},
    {"flash/force_clean_succeeds", Rule::Fails},
    {"flash/b_equal_version_written", Rule::Fails},
    {"flash/biosall_equal_versions", Rule::Fails},
    {"flash/resetall_noreset", Rule::Fails},
    {"upload/ufirmware_five_pieces", Rule::Fails},
    {"upload/ubios", Rule::Fails},
    {"upload/unvdata", Rule::Fails},
    {"upload/ufwbackup", Rule::Fails},
    {"upload/umpb", Rule::Fails},
    {"upload/uflash", Rule::Fails},
    {"erase/option_3_persistent_pages", Rule::Fails},
    {"sasaddr/sasadd_lower_case", Rule::Fails},
    {"sasaddr/sasaddhi_typed", Rule::Fails},
    {"vpd/program_sample", Rule::Fails, "-o -vpd {docs}/samples/board.vpd"},
    {"eth/program_sample_ipv4", Rule::Fails, "-o -eth {docs}/samples/eth-ipv4.txt"},
    {"boarddata/assem_16_chars", Rule::Fails},
    {"boarddata/tracer_15_chars", Rule::Fails},
    {"boarddata/sbr_hwsettings_byte_differs", Rule::Fails},
    {"versions/testfw_passes", Rule::Fails},
    {"versions/testbios_passes", Rule::Fails},
    {"passfail/testls_3g_passes", Rule::Fails},
    {"passfail/testlsall_rates", Rule::Fails},
    {"passfail/testprodid_flash_id", Rule::Fails},
    {"listing/default_fleet_listall", Rule::Listing},
    {"listing/default_fleet_listallboards", Rule::Listing},
    {"listing/default_fleet_list_it", Rule::Report},
    {"dflash/host_boot_not_supported", Rule::Refused},
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.e2eCase;
  if (row.args != nullptr) *os << " with " << row.args;
}

size_t gRunsTotal = 0;

// ---- the case file -------------------------------------------------------------------------

// A case of the end-to-end suite, read by the suite's own parser. Of its directives the matrix
// uses the arguments, the console input, the set-up steps, the written files and whether it runs
// under the emulator; what the case expects, the matrix judges by its own rules.
bool ReadMatrixCase(const std::string& text, e2e::Case* c, std::string* error) {
  if (!e2e::ParseCase(text, c, error, /*requireAll=*/false)) return false;
  if (!c->hasStdout) {
    *error = "no stdout: section";
    return false;
  }
  if (!c->pipes.empty()) {
    *error = "pipes are not supported here";
    return false;
  }
  return true;
}

// ---- processes ----------------------------------------------------------------------------------

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs argv (no shell) in dir with the input on standard input, sanitizer runtimes told not to
// mind the emulator's preload object coming first; killed after 60 seconds.
Outcome RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                   const std::string& input) {
  testsupport::Process p(argv);
  p.dir = dir;
  p.input = input;
  p.env = {testsupport::PreloadAsanOptions()};
  p.timeoutSeconds = 60;
  const testsupport::ProcessResult r = testsupport::RunProcess(p);
  Outcome o;
  if (!r.started) return o;
  o.status = r.status;
  o.out = r.out;
  o.err = (r.timedOut ? "(killed after 60 seconds)\n" : "") + r.err;
  return o;
}

// ---- the transcript ---------------------------------------------------------------------------

// One request the driver saw: "/dev/vorn2ctl command ioc=0 function=0x12 ... -> ok ...".
struct Exchange {
  std::string node;
  std::string kind;  // info, command, reset, map
  int ioc = -1;
  std::string shape;   // the request without its outcome, to find repeated pieces
  bool write = false;  // changes the controller's flash or pages
};

std::vector<Exchange> ReadExchanges(const std::string& path) {
  std::vector<Exchange> exchanges;
  std::ifstream in(path);
  std::string line;
  std::string notes;  // the controller's lines about the message that follows them
  while (std::getline(in, line)) {
    if (e2e::StartsWith(line, "controller:")) {
      notes += line + "\n";
      continue;
    }
    if (line.empty() || line[0] != '/') continue;
    std::istringstream words(line);
    Exchange e;
    words >> e.node >> e.kind;
    size_t ioc = line.find(" ioc=");
    if (ioc != std::string::npos) e.ioc = std::atoi(line.c_str() + ioc + 5);
    e.shape = line.substr(0, line.find(" -> "));
    e.write =
        e.kind == "reset" || notes.find("download") != std::string::npos ||
        notes.find(" write ") != std::string::npos || notes.find("toolbox") != std::string::npos ||
        notes.find("clean") != std::string::npos || notes.find("restore") != std::string::npos;
    notes.clear();
    if (e.kind == "info" || e.kind == "command" || e.kind == "reset" || e.kind == "map")
      exchanges.push_back(e);
  }
  return exchanges;
}

// ---- the state -----------------------------------------------------------------------------------

// The bytes of every blob (flash regions, page copies) of every adapter.
std::map<std::string, std::string> Blobs(const std::string& state) {
  std::map<std::string, std::string> blobs;
  std::error_code ec;
  for (const auto& adapter : fs::directory_iterator(state + "/adapters", ec)) {
    for (const auto& blob : fs::directory_iterator(adapter.path() / "blobs", ec)) {
      std::string name = blob.path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      blobs[adapter.path().filename().string() + "/" + name] =
          testsupport::ReadFile(blob.path().string());
    }
  }
  return blobs;
}

std::set<std::string> Files(const std::string& dir) {
  std::set<std::string> files;
  std::error_code ec;
  for (const auto& f : fs::recursive_directory_iterator(dir, ec))
    if (f.is_regular_file() || f.is_symlink()) files.insert(fs::relative(f.path(), dir).string());
  return files;
}

std::string Changed(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
  std::string changed;
  for (const auto& [name, bytes] : after) {
    auto it = before.find(name);
    if (it == before.end() || it->second != bytes) changed += " " + name;
  }
  for (const auto& entry : before)
    if (!after.count(entry.first)) changed += " " + entry.first + "(gone)";
  return changed;
}

// The blobs of one adapter (by its directory, the adapter's index in the fleet).
std::map<std::string, std::string> OfAdapter(const std::map<std::string, std::string>& blobs,
                                             const std::string& index) {
  std::map<std::string, std::string> of;
  for (const auto& [name, bytes] : blobs)
    if (name.compare(0, index.size() + 1, index + "/") == 0) of[name] = bytes;
  return of;
}

bool HasSanitizerReport(const std::string& err) {
  return err.find("AddressSanitizer") != std::string::npos ||
         err.find("LeakSanitizer") != std::string::npos ||
         err.find("runtime error:") != std::string::npos ||
         err.find("UndefinedBehaviorSanitizer") != std::string::npos;
}

// The rows of a listing (lines that start with an adapter number, after optional spaces), by
// adapter number.
std::map<int, std::string> ListingRows(const std::string& out) {
  std::map<int, std::string> rows;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[i]))) continue;
    size_t j = line.find_first_not_of("0123456789", i);
    if (j == std::string::npos || line.compare(j, 2, "  ") != 0) continue;
    rows[std::atoi(line.c_str() + i)] = line;
  }
  return rows;
}

// The lines of the detailed report ("\tLabel      : value"), by label, and its two lines for a
// region that could not be uploaded.
struct Report {
  std::map<std::string, std::string> values;
  std::vector<std::string> labels;  // in the order printed
  bool firmwareMissing = false;
  bool biosMissing = false;
};

Report ReadReport(const std::string& out) {
  Report report;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "\tFirmware information could not be retrieved") report.firmwareMissing = true;
    if (line == "\tBIOS information could not be retrieved") report.biosMissing = true;
    size_t colon = line.find(" : ");
    if (line.empty() || line[0] != '\t' || colon == std::string::npos) continue;
    size_t end = line.find_last_not_of(' ', colon);
    std::string label = line.substr(1, end);
    report.labels.push_back(label);
    report.values[label] = line.substr(colon + 3);
  }
  return report;
}

// What the report of a run with one failing exchange may show instead of the value of the run
// without it; an empty text is a problem.
std::string ReportProblems(const Report& baseline, const Report& r, bool succeeded) {
  static const std::set<std::string> kFirmware = {"Firmware Product ID", "Firmware Version",
                                                  "NVDATA Vendor", "NVDATA Product ID"};
  static const std::set<std::string> kBios = {"BIOS Version", "UEFI BSD Version", "FCODE Version"};
  static const std::set<std::string> kBoard = {"Board Name", "Board Assembly",
                                               "Board Tracer Number"};
  static const std::set<std::string> kUndetermined = {"SAS Address", "NVDATA Version (Default)",
                                                      "NVDATA Version (Persistent)",
                                                      "NVDATA Vendor", "NVDATA Product ID"};
  std::string problems;
  size_t boardLines = 0;
  for (const std::string& label : baseline.labels) {
    auto it = r.values.find(label);
    if (it == r.values.end()) {
      const bool groupGone = (kFirmware.count(label) && r.firmwareMissing) ||
                             (kBios.count(label) && r.biosMissing) || kBoard.count(label);
      if (!groupGone) problems += "  \"" + label + "\" is missing\n";
      continue;
    }
    if (kBoard.count(label)) ++boardLines;
    if (it->second == baseline.values.at(label)) continue;
    if (kUndetermined.count(label) && it->second == "Undetermined") continue;
    problems += "  \"" + label + "\" shows \"" + it->second + "\"\n";
  }
  if (boardLines != 0 && boardLines != kBoard.size()) problems += "  part of the board lines\n";
  if (r.labels.size() > baseline.labels.size()) problems += "  lines the report never shows\n";
  auto shows = [&](const char* label) {
    auto it = r.values.find(label);
    return it != r.values.end() && it->second != "Undetermined";
  };
  const bool complete = !r.firmwareMissing && !r.biosMissing && shows("NVDATA Vendor");
  if (complete != succeeded)
    problems += complete ? "  a complete report, but the run failed\n"
                         : "  an incomplete report, but the run succeeded\n";
  return problems;
}

// ---- one row of the matrix --------------------------------------------------------------------

class FaultMatrix : public testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<testsupport::TempDir>("tfm");
    ASSERT_FALSE(scratch_->path().empty());
    root_ = scratch_->path();
    tmp_ = root_ + "/t";
    state_ = root_ + "/s";
    pristine_ = root_ + "/p";
    transcript_ = root_ + "/transcript.txt";
  }
  // The scratch folder goes with the fixture (TAMSEL_KEEP_TMP keeps it).
  void TearDown() override { scratch_.reset(); }

  std::string Substitute(std::string s) const {
    const std::pair<const char*, std::string> vars[] = {
        {"{tamsel}", TAMSEL_BIN},
        {"{emu}", TAMSEL_EMU_TOOL},
        {"{image}", TAMSEL_IMAGE_TOOL},
        {"{state}", state_},
        {"{tmp}", tmp_},
        {"{docs}", TAMSEL_DOCS_DIR},
    };
    for (const auto& [key, value] : vars)
      s = testsupport::ReplaceAll(std::move(s), key, value);
    return s;
  }

  // The set-up of the case, made once; every run starts from a copy of it.
  void MakePristine(const e2e::Case& c) {
    fs::create_directories(tmp_);
    fs::create_directories(state_);
    for (const e2e::ExpectedFile& f : c.writes)
      std::ofstream(Substitute(f.path), std::ios::binary | std::ios::trunc)
          << Substitute(f.content);
    for (const auto& step : c.setup) {
      std::vector<std::string> argv;
      for (const std::string& w : step)
        argv.push_back(Substitute(w));
      Outcome r = RunProgram(argv, tmp_, "");
      ASSERT_EQ(r.status, 0) << "set-up step " << step[0] << " failed:\n" << r.out << r.err;
    }
    fs::create_directories(pristine_);
    fs::copy(tmp_, pristine_ + "/t", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::copy(state_, pristine_ + "/s",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  void Restore() {
    fs::remove_all(tmp_);
    fs::remove_all(state_);
    fs::copy(pristine_ + "/t", tmp_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::copy(pristine_ + "/s", state_,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove(transcript_);
  }

  bool Emu(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TAMSEL_EMU_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome r = RunProgram(argv, tmp_, "");
    EXPECT_EQ(r.status, 0) << "tamsel-emu " << args[0] << " failed:\n" << r.err;
    return r.status == 0;
  }

  Outcome RunTamsel(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv = {TAMSEL_EMU_TOOL, "run", state_,    "--transcript",
                                     transcript_,     "--",  TAMSEL_BIN};
    for (const std::string& a : args)
      argv.push_back(Substitute(a));
    return RunProgram(argv, tmp_, Substitute(input));
  }

  // Adapter index (as tamsel-emu --adapter takes it) of each node and IOC number.
  std::map<std::pair<std::string, int>, int> AdapterIndexes() {
    std::vector<std::string> argv = {TAMSEL_EMU_TOOL, "show", state_};
    Outcome r = RunProgram(argv, tmp_, "");
    std::map<std::pair<std::string, int>, int> indexes;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
      int index = 0, ioc = 0;
      char node[64] = {};
      if (std::sscanf(line.c_str(), "adapter %d: %63s IOC %d", &index, node, &ioc) == 3)
        indexes[{node, ioc}] = index;
    }
    return indexes;
  }

  // The row's case, read from PATH (or the row's own text), with the row's arguments in place of
  // the case's when it has some.
  static void ReadRow(const Row& row, const std::string& path, e2e::Case* c) {
    std::string error;
    ASSERT_TRUE(ReadMatrixCase(row.caseText != nullptr ? row.caseText : testsupport::ReadFile(path),
                               c, &error))
        << path << ": " << error;
    if (row.args != nullptr) {
      c->args.clear();
      std::istringstream words(row.args);
      for (std::string w; words >> w;)
        c->args.push_back(w);
    }
  }

  // The exchanges of start-up alone, from the restored state: the same discovery, then a word
  // that is no command.
  size_t StartupExchanges() {
    Restore();
    RunTamsel({"-no-such-command"}, "");
    return ReadExchanges(transcript_).size();
  }

  std::unique_ptr<testsupport::TempDir> scratch_;
  std::string root_, tmp_, state_, pristine_, transcript_;
};

TEST_P(FaultMatrix, EveryFailingExchangeFailsCleanly) {
  const Row& row = GetParam();
  const std::string path = std::string(TAMSEL_E2E_CASES) + "/" + row.e2eCase + ".case";
  e2e::Case c;
  ReadRow(row, path, &c);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(c.emulator) << path << ": the matrix runs cases under the emulator";
  MakePristine(c);
  if (HasFatalFailure()) return;
  const auto pristineBlobs = Blobs(state_);
  const auto pristineFiles = Files(tmp_);
  const auto adapters = AdapterIndexes();

  const size_t startup = StartupExchanges();

  // The command as the case runs it.
  Restore();
  Outcome baseline = RunTamsel(c.args, c.input);
  ASSERT_FALSE(HasSanitizerReport(baseline.err)) << baseline.err;
  const std::vector<Exchange> exchanges = ReadExchanges(transcript_);
  if (row.rule == Rule::Refused) {
    // Nothing to compare a fault with: the command itself must fail and change nothing. Each
    // exchange it makes after start-up (none, while its host boot is refused before the first)
    // is failed in turn below.
    ASSERT_NE(baseline.status, 0) << baseline.out;
    ASSERT_EQ(baseline.out.find("Finished Processing Commands Successfully"), std::string::npos)
        << baseline.out;
    ASSERT_EQ(Changed(pristineBlobs, Blobs(state_)), "") << "regions or pages changed";
    ASSERT_GE(exchanges.size(), startup) << "fewer exchanges than start-up makes";
  } else {
    ASSERT_EQ(baseline.status, 0) << "the case must succeed without faults:\n"
                                  << baseline.out << baseline.err;
    ASSERT_GT(exchanges.size(), startup) << "the command made no exchange";
  }
  // Each adapter's first write: a failure before it must leave that adapter's regions and pages
  // as they were (an all-adapter command goes on with the other adapters).
  std::map<std::pair<std::string, int>, size_t> firstWrite;
  for (size_t k = startup; k < exchanges.size(); ++k) {
    if (exchanges[k].write) firstWrite.try_emplace({exchanges[k].node, exchanges[k].ioc}, k);
  }
  const auto baselineRows = ListingRows(baseline.out);
  const Report baselineReport = ReadReport(baseline.out);
  if (row.rule == Rule::Report) {
    ASSERT_FALSE(baselineReport.labels.empty()) << "no report lines:\n" << baseline.out;
    ASSERT_EQ(ReportProblems(baselineReport, baselineReport, true), "") << baseline.out;
  }

  size_t runs = 0;
  for (size_t k = startup; k < exchanges.size(); ++k) {
    const Exchange& e = exchanges[k];
    // Repeated pieces: the first two and the last of a series are enough.
    const bool sameAsPrevious = k > startup && exchanges[k - 1].shape == e.shape;
    const bool sameAsTwoBefore = k > startup + 1 && exchanges[k - 2].shape == e.shape;
    const bool sameAsNext = k + 1 < exchanges.size() && exchanges[k + 1].shape == e.shape;
    if (sameAsPrevious && sameAsTwoBefore && sameAsNext) continue;

    auto adapter = adapters.find({e.node, e.ioc});
    ASSERT_NE(adapter, adapters.end()) << "no adapter for " << e.shape;
    const std::string index = std::to_string(adapter->second);
    size_t nth = 0;         // among this adapter's requests of this kind
    size_t nthMessage = 0;  // among this adapter's messages
    for (size_t j = 0; j <= k; ++j) {
      if (exchanges[j].node != e.node || exchanges[j].ioc != e.ioc) continue;
      if (exchanges[j].kind == e.kind) ++nth;
      if (exchanges[j].kind == "command") ++nthMessage;
    }
    struct Variant {
      const char* what;
      std::vector<std::vector<std::string>> faults;
    };
    std::vector<Variant> variants = {
        {"driver error",
         {{"fault", state_, "--adapter", index, "--ioctl", e.kind, "--errno", "EIO", "--nth",
           std::to_string(nth)}}},
    };
    if (e.kind == "command") {
      variants.push_back(
          {"controller status 0x0004",
           {{"set", state_, "--adapter", index, "fault.message.status", "0x0004"},
            {"set", state_, "--adapter", index, "fault.message.nth", std::to_string(nthMessage)}}});
    }
    for (const Variant& v : variants) {
      SCOPED_TRACE(testing::Message()
                   << row.e2eCase << ": exchange " << (k - startup + 1) << " of "
                   << (exchanges.size() - startup) << " (" << e.shape << "), " << v.what);
      Restore();
      bool set = true;
      for (const auto& f : v.faults)
        set = Emu(f) && set;
      if (!set) continue;
      Outcome r = RunTamsel(c.args, c.input);
      ++runs;
      EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
      const std::string transcript = testsupport::ReadFile(transcript_);
      EXPECT_TRUE(transcript.find("(fault)") != std::string::npos ||
                  transcript.find("fault message answers") != std::string::npos)
          << "the fault never fired";
      if (row.rule == Rule::Report || row.rule == Rule::Listing) {
        // A report reads; it never writes.
        EXPECT_EQ(Changed(pristineBlobs, Blobs(state_)), "") << "a listing changed the state";
      }
      if (row.rule == Rule::Report) {
        const bool succeeded = r.status == 0;
        EXPECT_EQ(succeeded,
                  r.out.find("Finished Processing Commands Successfully") != std::string::npos)
            << r.out;
        EXPECT_EQ(ReportProblems(baselineReport, ReadReport(r.out), succeeded), "") << r.out;
        continue;
      }
      if (row.rule == Rule::Listing) {
        const auto rows = ListingRows(r.out);
        for (const auto& [number, text] : baselineRows) {
          if (number == adapter->second) continue;
          auto it = rows.find(number);
          EXPECT_TRUE(it != rows.end() && it->second == text)
              << "adapter " << number << " is listed differently:\n"
              << r.out;
        }
        continue;
      }
      EXPECT_NE(r.status, 0) << r.out;
      EXPECT_EQ(r.out.find("Finished Processing Commands Successfully"), std::string::npos)
          << r.out;
      std::string leftBehind;
      for (const std::string& f : Files(tmp_))
        if (!pristineFiles.count(f)) leftBehind += " " + f;
      EXPECT_EQ(leftBehind, "") << "files written by a failed run";
      auto written = firstWrite.find({e.node, e.ioc});
      if (written == firstWrite.end() || k < written->second) {
        EXPECT_EQ(Changed(OfAdapter(pristineBlobs, index), OfAdapter(Blobs(state_), index)), "")
            << "regions or pages changed, though the failure came before any write";
      }
    }
  }
  gRunsTotal += runs;
  std::printf("fault matrix: %s: %zu exchanges after start-up, %zu failing runs\n", row.e2eCase,
              exchanges.size() - startup, runs);
}

// The signal column: for the commands that write to one adapter ("-f", "-b", "-e", "-vpd",
// "-eth", "-sasadd"), SIGTERM arrives just before each of the command's requests in turn (the
// emulator sends it to the process). A signal before the command's first write ends the run with
// every region and page as before; one at or after it is held until the command is done, which
// leaves every region and page as the run without a signal does. Nothing in between, and the
// run's one line about the signal says which of the two it is.
class SignalColumn : public FaultMatrix {};

size_t gSignalRunsTotal = 0;

TEST_P(SignalColumn, SignalBeforeEachRequestLeavesTheOldOrTheNewState) {
  const Row& row = GetParam();
  const std::string path = std::string(TAMSEL_E2E_CASES) + "/" + row.e2eCase + ".case";
  e2e::Case c;
  ReadRow(row, path, &c);
  if (HasFatalFailure()) return;
  MakePristine(c);
  if (HasFatalFailure()) return;
  const auto oldState = Blobs(state_);
  const auto pristineFiles = Files(tmp_);
  const auto adapters = AdapterIndexes();

  const size_t startup = StartupExchanges();
  Restore();
  const Outcome baseline = RunTamsel(c.args, c.input);
  ASSERT_EQ(baseline.status, 0) << baseline.out << baseline.err;
  const auto newState = Blobs(state_);
  ASSERT_NE(Changed(oldState, newState), "") << "the command changed nothing";
  const std::vector<Exchange> exchanges = ReadExchanges(transcript_);
  size_t firstWrite = exchanges.size();
  for (size_t k = startup; k < exchanges.size() && firstWrite == exchanges.size(); ++k)
    if (exchanges[k].write) firstWrite = k;
  ASSERT_LT(firstWrite, exchanges.size()) << "no write among the command's requests";

  const std::string kHeld =
      "\tInterrupted by SIGTERM: held until the command had finished; its "
      "change is complete. Remaining commands will not be executed.\n";
  const std::string kEnded =
      "\tInterrupted by SIGTERM: no change to an adapter was under way. "
      "Remaining commands will not be executed.\n";
  size_t runs = 0, held = 0;
  for (size_t k = startup; k < exchanges.size(); ++k) {
    const Exchange& e = exchanges[k];
    const bool sameAsPrevious = k > startup && exchanges[k - 1].shape == e.shape;
    const bool sameAsTwoBefore = k > startup + 1 && exchanges[k - 2].shape == e.shape;
    const bool sameAsNext = k + 1 < exchanges.size() && exchanges[k + 1].shape == e.shape;
    if (sameAsPrevious && sameAsTwoBefore && sameAsNext) continue;
    auto adapter = adapters.find({e.node, e.ioc});
    ASSERT_NE(adapter, adapters.end()) << "no adapter for " << e.shape;
    size_t nth = 0;
    for (size_t j = 0; j <= k; ++j)
      if (exchanges[j].node == e.node && exchanges[j].ioc == e.ioc && exchanges[j].kind == e.kind)
        ++nth;
    SCOPED_TRACE(testing::Message()
                 << row.e2eCase << ": SIGTERM before request " << (k - startup + 1) << " of "
                 << (exchanges.size() - startup) << " (" << e.shape << ")");
    Restore();
    if (!Emu({"fault", state_, "--adapter", std::to_string(adapter->second), "--ioctl", e.kind,
              "--signal", "SIGTERM", "--nth", std::to_string(nth)}))
      continue;
    const Outcome r = RunTamsel(c.args, c.input);
    ++runs;
    EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
    EXPECT_NE(testsupport::ReadFile(transcript_).find("signal SIGTERM to the process (fault)"),
              std::string::npos)
        << "the signal was never sent";
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out.find("Finished Processing Commands Successfully"), std::string::npos) << r.out;
    const bool saysHeld = r.out.find(kHeld) != std::string::npos;
    const bool saysEnded = r.out.find(kEnded) != std::string::npos;
    EXPECT_NE(saysHeld, saysEnded) << "the run must say which state it left:\n" << r.out;
    const auto after = Blobs(state_);
    // Before the first write request the signal may still be held (the write's own header read
    // already counts as the change); from the first write on it must be.
    if (k >= firstWrite) {
      EXPECT_TRUE(saysHeld) << "a signal during the writes is held:\n" << r.out;
    }
    if (saysHeld) {
      EXPECT_EQ(Changed(newState, after) + Changed(after, newState), "")
          << "says the change is complete, but the state is not the new one";
      ++held;
    } else {
      EXPECT_EQ(Changed(oldState, after), "")
          << "says no change was under way, but the state is not the old one";
    }
    std::string leftBehind;
    for (const std::string& f : Files(tmp_))
      if (!pristineFiles.count(f)) leftBehind += " " + f;
    EXPECT_EQ(leftBehind, "") << "files written by an interrupted run";
  }
  gSignalRunsTotal += runs;
  std::printf("signal column: %s: %zu runs, %zu held to the new state, %zu ended in the old\n",
              row.e2eCase, runs, held, runs - held);
}

// A boot image that differs from the one in the region, so "-b" changes it.
constexpr const char* kNewBootCase =
    "setup {emu} init {state}\n"
    "setup {image} boot --out {tmp}/x86.rom --x86 7.22.0.0\n"
    "emulator\n"
    "arg -b\n"
    "arg {tmp}/x86.rom\n"
    "stdout:\n";

// The rows of the commands that write to one adapter, each run alone (a listing after it would
// be interrupted with the change already made).
const Row kSignalRows[] = {
    {"flash/own_firmware", Rule::Fails},
    {"b_newer_boot_image", Rule::Fails, nullptr, kNewBootCase},
    {"erase/option_3_persistent_pages", Rule::Fails},
    {"vpd/program_sample", Rule::Fails, "-o -vpd {docs}/samples/board.vpd"},
    {"eth/program_sample_ipv4", Rule::Fails, "-o -eth {docs}/samples/eth-ipv4.txt"},
    {"sasaddr/sasadd_lower_case", Rule::Fails, "-o -sasadd 5abcdef012345670"},
};

std::string RowName(const testing::TestParamInfo<Row>& info) {
  std::string name = info.param.e2eCase;
  if (info.param.args != nullptr) name += std::string("_") + info.param.args;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultMatrix, testing::ValuesIn(kRows), RowName);
INSTANTIATE_TEST_SUITE_P(Commands, SignalColumn, testing::ValuesIn(kSignalRows), RowName);

class Total : public testing::Environment {
 public:
  void TearDown() override {
    std::printf("fault matrix: %zu failing runs in all\n", gRunsTotal);
    std::printf("signal column: %zu runs in all\n", gSignalRunsTotal);
  }
};
const testing::Environment* const kTotal = testing::AddGlobalTestEnvironment(new Total);

}  // namespace
