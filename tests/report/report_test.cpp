// tamsel --report under the adapter emulator: the console output is the same byte for byte with
// and without the report, and the document, read with a JSON parser, says what the console says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "intrfc/comline.h"
#include "manager/optable.h"
#include "manager/resmngr.h"
#include "process.h"
#include "tempdir.h"

namespace {

using nlohmann::json;

using testsupport::ReadFile;
using testsupport::WriteFile;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class ReportTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
    state_ = dir_ + "/s";
    ASSERT_EQ(Run({TAMSEL_EMU_BIN, "init", state_}).status, 0);
  }

  // Runs argv (no shell) in the scratch folder; standard input is empty. A sanitized tamsel
  // runs under the emulator's preload object, which follows the sanitizer's runtime.
  Outcome Run(const std::vector<std::string>& argv) {
    testsupport::Process p;
    p.argv = argv;
    p.dir = dir_;
    p.inputFromNull = true;
    p.env = {testsupport::PreloadAsanOptions()};
    testsupport::ProcessResult r = testsupport::RunProcess(p);
    return Outcome{r.status, r.out, r.err};
  }

  // tamsel with these arguments under the emulator.
  Outcome Tamsel(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TAMSEL_EMU_BIN, "run", state_, "--", TAMSEL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
  }

  // The same run with "--report FILE" in front; the document parsed.
  json Reported(const std::vector<std::string>& args, Outcome* outcome) {
    std::string path = dir_ + "/report.json";
    std::vector<std::string> withReport = {"--report=" + path};
    withReport.insert(withReport.end(), args.begin(), args.end());
    *outcome = Tamsel(withReport);
    return json::parse(ReadFile(path));
  }

  // The console lines of a run, as the report keeps them: the text split at each line feed.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  // Every line of the document in the order printed: banner, commands, closing lines.
  static std::vector<std::string> AllLines(const json& doc) {
    std::vector<std::string> lines;
    auto add = [&](const json& list) {
      for (const json& l : list)
        lines.push_back(l.get<std::string>());
    };
    const json& run = doc["lines"];
    // The run's own lines: those printed before the first command (the banner, start-up and
    // parse messages), then, after the commands' lines, the closing lines.
    const size_t before = doc["linesBeforeCommands"].get<size_t>();
    EXPECT_LE(before, run.size());
    for (size_t i = 0; i < before && i < run.size(); i++)
      lines.push_back(run[i]);
    for (const json& c : doc["commands"])
      add(c["lines"]);
    for (size_t i = before; i < run.size(); i++)
      lines.push_back(run[i]);
    return lines;
  }

  testsupport::TempDir tmp_{"trep"};
  std::string dir_;
  std::string state_;
};

// The console is the same byte for byte with and without the report, and the document's lines,
// result and exit status are those of the console run.
TEST_F(ReportTest, ConsoleUnchangedAndDocumentAgrees) {
  const std::vector<std::vector<std::string>> runs = {
      {"-listall"},
      {"-c", "1", "-list"},
      {"-o", "-listsasadd"},
      {"-c", "7", "-list"},
      {"-reset"},
      {"-bogus"},
      {"-listallboards"},
      {"-ver"},
      {"-o", "-testls", "5", "2"},
      {"-ufirmware", "fw.bin"},
      {"-o", "-showvpd"},
      {"-f", "it.fw", "-noreset"},
      // A line printed while the command line is read, before any command runs.
      {"-fwall", "it.fw", "-noreset"},
      {"-fwall", "it.fw", "-bogus"},
  };
  WriteFile(dir_ + "/it.fw", ReadFile(state_ + "/adapters/0/blobs/flash.firmware"));
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    Outcome plain = Tamsel(args);
    Outcome reported;
    json doc = Reported(args, &reported);
    EXPECT_EQ(reported.out, plain.out);
    EXPECT_EQ(reported.status, plain.status);
    EXPECT_EQ(doc["exitStatus"], plain.status);
    EXPECT_EQ(doc["result"], plain.status == 0 ? "ok" : "failed");
    EXPECT_EQ(doc["format"], "tamsel-report");
    EXPECT_EQ(doc["formatVersion"], 1);
    EXPECT_EQ(AllLines(doc), Lines(plain.out));
    std::vector<std::string> arguments = doc["arguments"];
    EXPECT_EQ(arguments, args);
  }
}

// Without adapters the notice that says so comes before the commands, in the document as on the
// console.
TEST_F(ReportTest, NoAdapterNoticeComesBeforeTheCommands) {
  ASSERT_EQ(Run({TAMSEL_EMU_BIN, "init", "--empty", dir_ + "/none"}).status, 0);
  state_ = dir_ + "/none";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-h"}, {"-ver"}, {"-ver", "-list"}, {}}) {
    SCOPED_TRACE(args.empty() ? "nothing" : args[0]);
    Outcome plain = Tamsel(args);
    Outcome reported;
    json doc = Reported(args, &reported);
    EXPECT_EQ(reported.out, plain.out);
    ASSERT_NE(plain.out.find("\tNo Zandri SAS adapters found!"), std::string::npos);
    EXPECT_EQ(AllLines(doc), Lines(plain.out));
    const std::vector<std::string> run = doc["lines"];
    const size_t notice =
        std::find(run.begin(), run.end(),
                  "\tNo Zandri SAS adapters found! Limited Command Set Available!") -
        run.begin();
    EXPECT_LT(notice, doc["linesBeforeCommands"].get<size_t>());
  }
}

// A run whose every command succeeded but whose console output could not be written fails, and
// the document says why.
TEST_F(ReportTest, ConsoleThatCannotBeWrittenIsTheReason) {
  testsupport::Process p;
  p.argv = {TAMSEL_EMU_BIN, "run", state_, "--", TAMSEL_BIN, "--report=" + dir_ + "/r.json",
            "-listall"};
  p.dir = dir_;
  p.inputFromNull = true;
  p.outputFile = "/dev/full";
  p.env = {"ASAN_OPTIONS=verify_asan_link_order=0"};
  testsupport::ProcessResult r = testsupport::RunProcess(p);
  EXPECT_EQ(r.status, 1) << r.Describe();
  json doc = json::parse(ReadFile(dir_ + "/r.json"));
  EXPECT_EQ(doc["result"], "failed");
  EXPECT_EQ(doc["exitStatus"], 1);
  EXPECT_EQ(doc["reason"], "the console output could not be written");
  for (const json& c : doc["commands"])
    EXPECT_EQ(c["result"], "ok") << c["keyword"];
  // Written, it has no reason.
  Outcome o;
  EXPECT_TRUE(Reported({"-listall"}, &o)["reason"].is_null());
  // A failed command is its own reason: the run's stays null.
  EXPECT_TRUE(Reported({"-c", "7", "-list"}, &o)["reason"].is_null());
  EXPECT_EQ(o.status, 1);
}

// The adapters of the document are the rows of "-listall": number, chip, versions, PCI address.
TEST_F(ReportTest, AdaptersAreTheListingsRows) {
  Outcome o;
  json doc = Reported({"-listall"}, &o);
  ASSERT_EQ(o.status, 0);
  const json& adapters = doc["adapters"];
  ASSERT_EQ(adapters.size(), 2u);
  for (const json& a : adapters) {
    std::ostringstream row;
    row << a["number"].get<int>() << "  " << a["chip"].get<std::string>();
    size_t at = o.out.find(row.str());
    ASSERT_NE(at, std::string::npos) << row.str();
    std::string line = o.out.substr(at, o.out.find('\n', at) - at);
    for (const char* field : {"firmwareVersion", "nvdataVersion", "biosVersion", "pciAddress"}) {
      EXPECT_NE(line.find(a[field].get<std::string>()), std::string::npos) << field << ": " << line;
    }
    EXPECT_EQ(a["operational"], true);
  }
  // The SAS address is a string of sixteen digits: it does not fit a JSON number exactly.
  EXPECT_EQ(adapters[1]["sasAddress"], "5a6b7c8d4fa3d5a1");
  EXPECT_EQ(adapters[0]["boardName"], "ZN-8i IT");
  EXPECT_EQ(adapters[0]["serialNumber"], "SN0114030");
}

// Commands in the order they ran with their outcome; the adapter choice the manager made itself
// is marked; a failure leaves the rest skipped; a missing handler is "not found".
TEST_F(ReportTest, CommandOutcomes) {
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> keywords;
    std::vector<std::string> results;
  } rows[] = {
      {{"-list"}, {"-c", "-list"}, {"ok", "ok"}},
      {{"-list", "-c", "7"}, {"-c", "-list"}, {"failed", "skipped"}},
      {{"-reset"}, {"-c", "-reset"}, {"ok", "not found"}},
      {{"-o", "-testls", "5", "4"}, {"-o", "-c", "-testls"}, {"ok", "ok", "failed"}},
      {{"-bogus"}, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    Outcome o;
    json doc = Reported(row.args, &o);
    std::vector<std::string> keywords, results;
    for (const json& c : doc["commands"]) {
      keywords.push_back(c["keyword"]);
      results.push_back(c["result"]);
    }
    EXPECT_EQ(keywords, row.keywords);
    EXPECT_EQ(results, row.results);
  }
  Outcome o;
  json doc = Reported({"-list"}, &o);
  EXPECT_EQ(doc["commands"][0]["implicit"], true);
  EXPECT_EQ(doc["commands"][0]["opcode"], "0x02000005");
  EXPECT_TRUE(doc["commands"][0]["adapter"].is_null());
  EXPECT_EQ(doc["commands"][1]["implicit"], false);
  EXPECT_EQ(doc["commands"][1]["adapter"], 0);
}

// An all-adapter command has one entry per adapter, in order, each with its own lines; the
// command fails when one adapter failed. Adapter 0's IT firmware suits adapter 0 only.
TEST_F(ReportTest, AllAdapterCommandsReportEachAdapter) {
  std::string image = dir_ + "/it.fw";
  WriteFile(image, ReadFile(state_ + "/adapters/0/blobs/flash.firmware"));
  Outcome plain = Tamsel({"-fwall", image, "-noreset"});
  Outcome o;
  json doc = Reported({"-fwall", image, "-noreset"}, &o);
  EXPECT_EQ(o.out, plain.out);
  EXPECT_EQ(o.status, 1);
  const json& command = doc["commands"].back();
  EXPECT_EQ(command["keyword"], "-fwall");
  EXPECT_EQ(command["result"], "failed");
  ASSERT_EQ(command["adapters"].size(), 2u);
  EXPECT_EQ(command["adapters"][0]["adapter"], 0);
  EXPECT_EQ(command["adapters"][0]["result"], "ok");
  EXPECT_EQ(command["adapters"][1]["adapter"], 1);
  EXPECT_EQ(command["adapters"][1]["result"], "failed");
  // The adapters' lines are the command's lines.
  std::vector<std::string> lines;
  for (const json& step : command["adapters"]) {
    for (const json& l : step["lines"])
      lines.push_back(l);
  }
  std::vector<std::string> all = command["lines"];
  EXPECT_EQ(lines, all);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1].find("\tAttempting to flash firmware"), 0u);

  json reset = Reported({"-o", "-resetall"}, &o);
  EXPECT_EQ(o.status, 0);
  const json& resetAll = reset["commands"].back();
  ASSERT_EQ(resetAll["adapters"].size(), 2u);
  EXPECT_EQ(resetAll["adapters"][0]["result"], "ok");
  EXPECT_EQ(resetAll["adapters"][1]["result"], "ok");
}

// A controller's status reaches the command's entry.
TEST_F(ReportTest, IocStatusOfAFailedCommand) {
  ASSERT_EQ(
      Run({TAMSEL_EMU_BIN, "set", state_, "--adapter", "0", "fault.config.09.05.status", "0x0022"})
          .status,
      0);
  Outcome o;
  json doc = Reported({"-o", "-listsasadd"}, &o);
  EXPECT_EQ(o.status, 1);
  const json& command = doc["commands"].back();
  EXPECT_EQ(command["keyword"], "-listsasadd");
  EXPECT_EQ(command["result"], "failed");
  EXPECT_TRUE(doc["adapters"][0]["sasAddress"].is_null());
  EXPECT_EQ(doc["adapters"][1]["sasAddress"], "5a6b7c8d4fa3d5a1");
}

// What a controller cannot give is null where the listing shows dashes or no image, and the other
// adapter is reported in full: an erased firmware region has no firmware or NVDATA version and
// an erased boot region no x86 version; an adapter that answers nothing has no fact but its
// chip and PCI address.
TEST_F(ReportTest, FactsTheControllerCannotGiveAreNull) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> setup;  // tamsel-emu commands, the state added
    std::vector<const char*> nullFields;
    bool operational;
    json reason;
  } cases[] = {
      // Regions that hold no image were read: nothing failed.
      {"erased regions",
       {{"blob", "--adapter", "1", "flash.firmware", "--erase"},
        {"blob", "--adapter", "1", "flash.boot", "--erase"}},
       {"firmwareVersion", "nvdataVersion", "biosVersion"},
       true,
       nullptr},
      // The controller stopped answering after start-up: it is not operational, and says why.
      {"an adapter that answers nothing",
       {{"fault", "--adapter", "1", "--dead"}},
       {"sasAddress", "firmwareVersion", "nvdataVersion", "biosVersion", "boardName",
        "boardAssembly", "boardTracer", "serialNumber"},
       false,
       "not answering: the driver request failed with errno 110 (Connection timed out)"},
      // One page refused: only its values are missing, and the reason names it.
      {"a page the controller refuses",
       {{"set", "--adapter", "1", "fault.config.09.00.a6.status", "0x0022"},
        {"set", "--adapter", "1", "fault.config.09.00.a6.loginfo", "0x00010203"}},
       {"boardName", "boardAssembly", "boardTracer"},
       true,
       "manufacturing page 0 could not be read: IOC status 0x0022, log info 0x00010203"},
      // Every request failing at the driver while the controller is taken for operational.
      {"the driver failing every command",
       {{"fault", "--adapter", "1", "--ioctl", "command", "--errno", "EIO", "--from", "1"}},
       {"sasAddress", "firmwareVersion", "biosVersion", "boardName", "serialNumber"},
       false,
       "not answering: the driver request failed with errno 5 (Input/output error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(state_);
    ASSERT_EQ(Run({TAMSEL_EMU_BIN, "init", state_}).status, 0);
    for (const auto& step : c.setup) {
      std::vector<std::string> argv = {TAMSEL_EMU_BIN, step[0], state_};
      argv.insert(argv.end(), step.begin() + 1, step.end());
      ASSERT_EQ(Run(argv).status, 0) << step[0];
    }
    Outcome o;
    json doc = Reported({"-listall"}, &o);
    ASSERT_EQ(o.status, 0) << o.out;
    const json& missing = doc["adapters"][1];
    for (const char* field : c.nullFields) {
      EXPECT_TRUE(missing[field].is_null()) << field << ": " << missing[field];
    }
    EXPECT_EQ(missing["operational"], c.operational);
    EXPECT_EQ(missing["reason"], c.reason);
    EXPECT_TRUE(doc["adapters"][0]["reason"].is_null());
    EXPECT_EQ(missing["chip"], "Darro_2(C1)");
    EXPECT_EQ(missing["pciAddress"], "00:84:00:00");
    const json& whole = doc["adapters"][0];
    EXPECT_EQ(whole["firmwareVersion"], "20.00.07.00");
    EXPECT_EQ(whole["nvdataVersion"], "0b.00.0a.05");
    EXPECT_EQ(whole["biosVersion"], "07.21.00.00");
    EXPECT_EQ(whole["serialNumber"], "SN0114030");
  }
}

// A command failed by a refused page write carries the controller's status and log info, though
// the page wrappers hand the command 0; a driver request that failed gives its errno; both name
// the library's status of the call that failed. The console is the same as without the report.
TEST_F(ReportTest, FailedExchangesOfACommand) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> setup;
    std::vector<std::string> args;
    unsigned status;
    unsigned logInfo;
    json driverErrno;
    json libraryStatus;
  } cases[] = {
      {"refused assembly write",
       {{"set", "--adapter", "0", "fault.config.09.00.a4.status", "0x0022"},
        {"set", "--adapter", "0", "fault.config.09.00.a4.loginfo", "0x00010203"}},
       {"-o", "-assem", "A1"},
       0x22,
       0x00010203,
       nullptr,
       "ZANDRI_STATUS_CONFIG_INVALID_PAGE"},
      {"refused VPD write",
       {{"set", "--adapter", "0", "fault.config.09.01.a4.status", "0x0022"}},
       {"-o", "-vpd", "vpd.txt"},
       0x22,
       0,
       nullptr,
       "ZANDRI_STATUS_CONFIG_INVALID_PAGE"},
      {"driver failing the page write",
       {{"fault", "--adapter", "0", "--ioctl", "command", "--errno", "EIO", "--nth", "7"}},
       {"-o", "-assem", "A1"},
       0,
       0,
       5,
       "ZANDRI_STATUS_IOCTL_ERROR"},
      {"driver failing the reset",
       {{"fault", "--adapter", "0", "--ioctl", "reset", "--errno", "EIO"}},
       {"-o", "-reset"},
       0,
       0,
       5,
       "ZANDRI_STATUS_IOCTL_ERROR"},
  };
  WriteFile(dir_ + "/vpd.txt", ReadFile(SAMPLES_DIR "/board.vpd"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(state_);
    ASSERT_EQ(Run({TAMSEL_EMU_BIN, "init", state_}).status, 0);
    for (const auto& step : c.setup) {
      std::vector<std::string> argv = {TAMSEL_EMU_BIN, step[0], state_};
      argv.insert(argv.end(), step.begin() + 1, step.end());
      ASSERT_EQ(Run(argv).status, 0) << step[0];
    }
    Outcome o;
    json doc = Reported(c.args, &o);
    EXPECT_EQ(o.status, 1);
    const json& command = doc["commands"].back();
    EXPECT_EQ(command["keyword"], c.args[1]);
    EXPECT_EQ(command["result"], "failed");
    EXPECT_EQ(command["iocStatus"], c.status);
    EXPECT_EQ(command["iocLogInfo"], c.logInfo);
    EXPECT_EQ(command["driverErrno"], c.driverErrno);
    EXPECT_EQ(command["libraryStatus"], c.libraryStatus);
    EXPECT_EQ(AllLines(doc), Lines(o.out));
    // The commands before it did not fail.
    EXPECT_TRUE(doc["commands"][0]["driverErrno"].is_null());
    EXPECT_TRUE(doc["commands"][0]["libraryStatus"].is_null());
  }
}

// A command that resets an adapter leaves it READY; the report brings it up as before any
// command and reads it, so a flash that ended with a reset is reported with what now runs.
TEST_F(ReportTest, ResetAdaptersAreReadAfterTheRun) {
  WriteFile(dir_ + "/it.fw", ReadFile(state_ + "/adapters/0/blobs/flash.firmware"));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-o", "-resetall"}, {"-f", "it.fw"}, {"-o", "-reset"}}) {
    SCOPED_TRACE(args[1]);
    Outcome o;
    json doc = Reported(args, &o);
    EXPECT_EQ(o.status, 0) << o.out;
    const json& a = doc["adapters"][0];
    EXPECT_EQ(a["operational"], true);
    EXPECT_TRUE(a["reason"].is_null()) << a["reason"];
    EXPECT_EQ(a["firmwareVersion"], "20.00.07.00");
    EXPECT_EQ(a["serialNumber"], "SN0114030");
  }
}

// Bytes a controller holds in a board name (controls, quotes, invalid UTF-8) give valid JSON.
TEST_F(ReportTest, ArbitraryBoardNameBytes) {
  // Board name field of manufacturing page 0: 16 bytes at offset 28.
  for (const char* copy : {"current", "default", "persistent"}) {
    ASSERT_EQ(
        Run({TAMSEL_EMU_BIN, "blob", state_, "--adapter", "0", std::string("page.09.00.") + copy,
             "--hex", "22ff5c0a01c3e2828241427f08090d2e", "--at", "28"})
            .status,
        0);
  }
  Outcome o;
  json doc = Reported({"-listall"}, &o);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(doc["adapters"][0]["boardName"],
            "\"\xef\xbf\xbd\\\n\x01\xef\xbf\xbd\xe2\x82\x82"
            "AB\x7f\b\t\r.");
}

// A file name with a quote, a control byte and invalid UTF-8 reaches the arguments intact.
TEST_F(ReportTest, ArbitraryFileNameBytes) {
  Outcome o;
  json doc = Reported({"-f", "no\"such\x01\xff.fw"}, &o);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(doc["arguments"][1], "no\"such\x01\xef\xbf\xbd.fw");
}

// The report goes to standard error with "-"; standard output stays as without it.
TEST_F(ReportTest, DashIsStandardError) {
  Outcome plain = Tamsel({"-listall"});
  Outcome o = Tamsel({"--report", "-", "-listall"});
  EXPECT_EQ(o.out, plain.out);
  json doc = json::parse(o.err);
  EXPECT_EQ(doc["exitStatus"], 0);
}

// A report that cannot be written: the commands still ran with the same console output, the
// reason is on standard error and the run fails.
TEST_F(ReportTest, UnwritableReportFailsTheRunAfterTheCommands) {
  Outcome plain = Tamsel({"-listall"});
  Outcome o = Tamsel({"--report", dir_ + "/missing/r.json", "-listall"});
  EXPECT_EQ(o.out, plain.out);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("the report could not be written to " + dir_ + "/missing/r.json"),
            std::string::npos)
      << o.err;
}

// An existing report file is replaced whole; a run that cannot start leaves it as it was.
TEST_F(ReportTest, OptionWithoutFileNameRunsNothing) {
  WriteFile(dir_ + "/keep.json", "old");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-listall", "--report"},
                                             {"--report=", "-listall"},
                                             {"--report=a", "--report=b", "-listall"}}) {
    Outcome o = Tamsel(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("--report"), std::string::npos) << o.err;
  }
  EXPECT_EQ(ReadFile(dir_ + "/keep.json"), "old");
}

// The document lists the commands the binary takes: every keyword of the keyword table once, in
// the table's order, with its opcode, its execution class and whether it needs "-o"; the same
// list whatever the run did (adapters or none, commands that ran, failed or were refused).
TEST_F(ReportTest, SupportedCommandsAreTheKeywordTable) {
  // The execution classes by an opcode's top byte.
  const std::vector<std::string> classes = {
      "",           "OP_UNARY", "OP_BINARY",    "OP_TERTIARY",     "OP_QUATERNARY",
      "OP_QUINARY", "OP_LAST",  "OP_FLASH_ALL", "OP_NOADAP_NEEDED"};
  json expected = json::array();
  for (const STRING_OPCODE_MAP& row : OpCodeStrMap) {
    if (row.opcode == OP_CODE_INVALID) continue;
    char opcode[16];
    snprintf(opcode, sizeof opcode, "0x%08X", static_cast<unsigned>(row.opcode));
    const size_t top = row.opcode >> 24;
    ASSERT_LT(top, classes.size()) << row.opString;
    expected.push_back({{"keyword", row.opString},
                        {"opcode", opcode},
                        {"class", classes[top]},
                        {"advanced", !InHandlerTable(row.opcode, IN_BASIC)}});
  }
  ASSERT_EQ(expected.size(), OP_CODE_STR_MAP_ROWS - 1);

  ASSERT_EQ(Run({TAMSEL_EMU_BIN, "init", "--empty", dir_ + "/none"}).status, 0);
  struct Case {
    const char* what;
    bool adapters;
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : std::vector<Case>{{"a listing", true, {"-listall"}, 0},
                                         {"an advanced command without -o", true, {"-reset"}, 1},
                                         {"a word that is no keyword", true, {"-nokeyword"}, 1},
                                         {"no adapter", false, {"-ver"}, 0}}) {
    SCOPED_TRACE(c.what);
    state_ = c.adapters ? dir_ + "/s" : dir_ + "/none";
    Outcome o;
    const json doc = Reported(c.args, &o);
    EXPECT_EQ(o.status, c.status) << o.out;
    EXPECT_EQ(doc["supportedCommands"], expected) << doc["supportedCommands"].dump(1);
  }

  // A few rows spelled out, as the keyword table gives them.
  Outcome o;
  const json doc = Reported({"-ver"}, &o);
  std::map<std::string, json> byKeyword;
  for (const json& entry : doc["supportedCommands"])
    byKeyword[entry["keyword"].get<std::string>()] = entry;
  EXPECT_EQ(byKeyword["-o"], json({{"keyword", "-o"},
                                   {"opcode", "0x01000001"},
                                   {"class", "OP_UNARY"},
                                   {"advanced", false}}));
  EXPECT_EQ(byKeyword["-resetall"], json({{"keyword", "-resetall"},
                                          {"opcode", "0x07000029"},
                                          {"class", "OP_FLASH_ALL"},
                                          {"advanced", true}}));
  EXPECT_EQ(byKeyword["-help"]["opcode"], byKeyword["-?"]["opcode"]);
  EXPECT_EQ(byKeyword["-sbr"]["advanced"], false);
  EXPECT_EQ(byKeyword["-listsasadd"]["class"], "OP_LAST");
  EXPECT_EQ(byKeyword.count("INVALID"), 0u);
}

// The example blocks of the documentation: a line "..." (indented or not) stands for any run of
// lines (long lists are shortened there); every other line must be the program's. Returns where they differ first,
// empty when they agree.
std::string ExampleMismatch(const std::string& example, const std::string& written) {
  auto split = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  };
  const std::vector<std::string> shown = split(example);
  const std::vector<std::string> actual = split(written);
  size_t a = 0;
  for (size_t s = 0; s < shown.size(); s++) {
    if (shown[s].find_first_not_of(' ') != std::string::npos &&
        shown[s].substr(shown[s].find_first_not_of(' ')) == "...") {
      // The lines left out end where the example's next line is the program's.
      if (s + 1 == shown.size()) return "";
      while (a < actual.size() && actual[a] != shown[s + 1])
        a++;
      continue;
    }
    if (a >= actual.size()) return "the program's document ends before: " + shown[s];
    if (shown[s] != actual[a]) return "shown: " + shown[s] + "\nwritten: " + actual[a];
    a++;
  }
  if (a != actual.size()) return "the program's document goes on with: " + actual[a];
  return "";
}

// docs/report.md shows the document of "tamsel --report r.json -listall" on the emulator's
// default fleet; the page must show what the program writes.
TEST_F(ReportTest, DocumentationExampleIsCurrent) {
  Outcome o;
  json doc = Reported({"-listall"}, &o);
  std::string page = ReadFile(REPORT_DOC);
  const std::string begin = "<!-- example: -listall -->\n```json\n";
  size_t at = page.find(begin);
  ASSERT_NE(at, std::string::npos) << "docs/report.md has no example block";
  at += begin.size();
  size_t end = page.find("```", at);
  ASSERT_NE(end, std::string::npos);
  std::string example = page.substr(at, end - at);
  std::string written = ReadFile(dir_ + "/report.json");
  EXPECT_EQ(ExampleMismatch(example, written), "") << "docs/report.md's example should read:\n"
                                                   << written;
  // The example is a whole document: it ends with the document's last line.
  EXPECT_EQ(example.substr(example.size() < 2 ? 0 : example.size() - 2), "}\n");
}

}  // namespace
