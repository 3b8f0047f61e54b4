// tamsel-metrics run on emulated fleets: the file it writes passes promtool's checks, and its
// values are the run report's (and, for the PHYs, the emulator's).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "process.h"
#include "tempdir.h"

namespace {

using nlohmann::json;
using testsupport::ReadFile;

// One sample: its labels and value, keyed by name and label text as written.
struct Sample {
  // Sorted by label name, so the order in which labels are written on the line has no effect on a
  // comparison.
  std::map<std::string, std::string> labels;
  // Kept as the text written, so the tests compare spelling too: 750000000 written as 7.5e+08
  // would not be equal.
  std::string value;
};
using Samples = std::map<std::string, std::vector<Sample>>;

// The samples of an exposition text (the test's own reading: label values without escapes).
Samples ParseSamples(const std::string& text) {
  Samples out;
  // Group 1 is the name, group 3 the text between the braces and group 4 the value. The value has
  // to reach the end of the line, so a sample followed by a timestamp would not match.
  static const std::regex line(R"(^([a-z_]+)(\{(.*)\})? (\S+)$)");
  static const std::regex label(R"re(([a-z_]+)="([^"]*)")re");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without its line feed is still read.
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string l = text.substr(start, end - start);
    start = end + 1;
    if (l.empty() || l[0] == '#') {
      continue;
    }
    std::smatch m;
    // The check is non-fatal because gtest's fatal assertions need a function returning void. A
    // line that does not match leaves m empty and is skipped below, after its failure is recorded.
    EXPECT_TRUE(std::regex_match(l, m, line)) << l;
    if (m.empty()) {
      continue;
    }
    Sample s;
    s.value = m[4];
    // The iterator below keeps pointers into this string, so it must be a named copy that outlives
    // the loop. For a sample without labels the group is unmatched, the copy is empty and the loop
    // does not run.
    const std::string labels = m[3];
    for (auto it = std::sregex_iterator(labels.begin(), labels.end(), label);
         it != std::sregex_iterator(); ++it) {
      s.labels[(*it)[1]] = (*it)[2];
    }
    out[m[1]].push_back(s);
  }
  return out;
}

// The value of the family's sample whose labels include all of want; "" when there is none.
std::string Value(const Samples& samples, const std::string& family,
                  const std::map<std::string, std::string>& want) {
  // Labels beyond those wanted are ignored and the first match wins, so an empty want gives the
  // family's first sample. An empty result cannot be mistaken for a value, since ParseSamples only
  // stores values of at least one character.
  auto it = samples.find(family);
  if (it == samples.end()) {
    return "";
  }
  for (const Sample& s : it->second) {
    bool match = true;
    for (const auto& [k, v] : want) {
      auto l = s.labels.find(k);
      match = match && l != s.labels.end() && l->second == v;
    }
    if (match) {
      return s.value;
    }
  }
  return "";
}

// Turns a null fact of the report into the empty label value that MatchesReport expects for it.
// The label itself must still be written, because Value does not match a sample that lacks a
// wanted label.
std::string Text(const json& v) {
  return v.is_string() ? v.get<std::string>() : "";
}

// Each test works on an emulated fleet in state_ and an output folder out_. A test creates the
// fleet with Emu's init before it calls Metrics or Report, which both run against that same state,
// so their results can be compared.
class MetricsTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    state_ = tmp_.Path("state");
    out_ = tmp_.Path("out");
    // Only the output folder is made here; state_ is left for the emulator's init to create.
    std::filesystem::create_directory(out_);
  }

  testsupport::ProcessResult Run(std::vector<std::string> argv) {
    testsupport::Process p{std::move(argv)};
    p.inputFromNull = true;
    p.dir = tmp_.path();
    p.env = {testsupport::PreloadAsanOptions()};
    p.timeoutSeconds = 50;
    return testsupport::RunProcess(p);
  }

  void Emu(std::vector<std::string> args) {
    // Callers pass the subcommand and its arguments; the program goes in front.
    args.insert(args.begin(), TAMSEL_EMU_BIN);
    const auto r = Run(args);
    // A failure here is fatal only to this helper: it returns and the calling test goes on.
    ASSERT_EQ(r.status, 0) << r.Describe();
  }

  // tamsel-metrics under the emulator, into out_ (or to standard output with toStdout).
  testsupport::ProcessResult Metrics(std::vector<std::string> extra = {}, bool toStdout = false) {
    // What follows "--" is the command the emulator runs. The extra options go before the folder,
    // which is the last argument.
    std::vector<std::string> argv = {TAMSEL_EMU_BIN,     "run",      state_,    "--",
                                     TAMSEL_METRICS_BIN, "--tamsel", TAMSEL_BIN};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!toStdout) {
      argv.push_back(out_);
    }
    return Run(argv);
  }

  json Report() {
    const std::string path = tmp_.Path("report.json");
    // A separate run from the one that wrote the metrics, made with a command that only has to
    // succeed so that the report gets written.
    const auto r = Run({TAMSEL_EMU_BIN, "run", state_, "--", TAMSEL_BIN, "--report", path, "-ver"});
    EXPECT_EQ(r.status, 0) << r.Describe();
    // With exceptions off, a missing or broken report gives a discarded value instead of a throw,
    // and the is_object check in MatchesReport then fails.
    return json::parse(ReadFile(path), nullptr, false);
  }

  void PromtoolClean(const std::string& file) {
    // The path ends in NOTFOUND when CMake's search for the program found nothing. The skip
    // returns only from this helper, so Written still parses the file and the test's remaining
    // checks still run and can fail.
    if (std::string(PROMTOOL_BIN).empty() || std::string(PROMTOOL_BIN).ends_with("NOTFOUND")) {
      GTEST_SKIP() << "promtool is not installed";
    }
    testsupport::Process p{{PROMTOOL_BIN, "check", "metrics"}};
    p.input = ReadFile(file);
    const auto r = testsupport::RunProcess(p);
    EXPECT_EQ(r.status, 0) << r.Describe();
    // Anything printed is a failure, not just a nonzero status.
    EXPECT_EQ(r.out + r.err, "") << r.Describe();
  }

  // The written file read back, its folder holding nothing else.
  Samples Written() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out_)) {
      names.push_back(e.path().filename().string());
    }
    // An exact comparison, so a temporary file left beside the result fails the test as much as a
    // missing result does.
    EXPECT_EQ(names, std::vector<std::string>{"tamsel.prom"});
    PromtoolClean(out_ + "/tamsel.prom");
    return ParseSamples(ReadFile(out_ + "/tamsel.prom"));
  }

  // Every adapter of the report is in the metrics with the report's values.
  void MatchesReport(const Samples& m, const json& report) {
    ASSERT_TRUE(report.is_object());
    const json& adapters = report["adapters"];
    EXPECT_EQ(Value(m, "tamsel_metrics_adapters", {}), std::to_string(adapters.size()));
    EXPECT_EQ(Value(m, "tamsel_metrics_success", {}), "1");
    // The family is absent when there are no adapters, and at() would throw then, hence the count
    // first. Equal sizes together with the lookups below also rule out samples for adapters the
    // report does not have.
    ASSERT_EQ(m.count("tamsel_adapter_info") ? m.at("tamsel_adapter_info").size() : 0,
              adapters.size());
    for (const json& a : adapters) {
      // These two labels identify an adapter in its other families as well; the info sample
      // carries them plus the descriptive ones.
      const std::map<std::string, std::string> id = {
          {"adapter", std::to_string(a["number"].get<int>())}, {"pci_address", a["pciAddress"]}};
      std::map<std::string, std::string> info = id;
      info["chip"] = a["chip"];
      info["sas_address"] = Text(a["sasAddress"]);
      info["firmware_version"] = Text(a["firmwareVersion"]);
      info["nvdata_version"] = Text(a["nvdataVersion"]);
      info["bios_version"] = Text(a["biosVersion"]);
      info["board_name"] = Text(a["boardName"]);
      EXPECT_EQ(Value(m, "tamsel_adapter_info", info), "1") << a.dump();
      const std::string fw = Text(a["firmwareVersion"]);
      if (!fw.empty()) {
        std::string digits;
        for (char c : fw) {
          if (c != '.') {
            digits += c;
          }
        }
        EXPECT_EQ(Value(m, "tamsel_adapter_firmware_version", id),
                  std::to_string(std::stol(digits)));
      } else {
        EXPECT_EQ(Value(m, "tamsel_adapter_firmware_version", id), "");
      }
    }
  }

  std::string state_;
  std::string out_;
};

using Id = std::map<std::string, std::string>;
// Where the emulator's default fleet has its two adapters. The tests look samples up by both
// labels, so a change to that fleet's addresses has to be followed here.
const Id kAdapter0 = {{"adapter", "0"}, {"pci_address", "00:03:00:00"}};
const Id kAdapter1 = {{"adapter", "1"}, {"pci_address", "00:84:00:00"}};

// Adds the PHY's number to a copy of the adapter's labels, as the PHY families have all three.
Id Phy(const Id& adapter, int phy) {
  Id id = adapter;
  id["phy"] = std::to_string(phy);
  return id;
}

TEST_F(MetricsTest, DefaultFleetAsTheReportAndTheEmulatorHaveIt) {
  Emu({"init", state_});
  // PHY 2 of adapter 1 comes up at 1.5 Gbit/s; PHY 3 has a rate code of no known speed.
  Emu({"set", state_, "--adapter", "1", "phy.2.rate", "0x88"});
  Emu({"set", state_, "--adapter", "1", "phy.3.rate", "0xB0"});
  const auto r = Metrics();
  ASSERT_EQ(r.status, 0) << r.Describe();
  // A successful run that writes to a folder prints nothing on either stream.
  EXPECT_EQ(r.out + r.err, "");
  const Samples m = Written();
  MatchesReport(m, Report());
  for (const Id& a : {kAdapter0, kAdapter1}) {
    EXPECT_EQ(Value(m, "tamsel_adapter_operational", a), "1");
    EXPECT_EQ(Value(m, "tamsel_adapter_read_ok", a), "1");
    // The rates are the line rate divided by eight: 6 Gbit/s is 750000000 bytes per second, 3
    // Gbit/s is 375000000 and 1.5 Gbit/s is 187500000.
    EXPECT_EQ(Value(m, "tamsel_phy_link_rate_bytes_per_second", Phy(a, 0)), "750000000");
    EXPECT_EQ(Value(m, "tamsel_phy_link_rate_bytes_per_second", Phy(a, 1)), "375000000");
    EXPECT_EQ(Value(m, "tamsel_phy_link_up", Phy(a, 7)), "0");
    // A PHY that is down has a rate sample of 0, unlike one whose speed is unknown, which has
    // none.
    EXPECT_EQ(Value(m, "tamsel_phy_link_rate_bytes_per_second", Phy(a, 7)), "0");
    // The family holds the PHYs of both adapters, so the same total is expected in either pass.
    EXPECT_EQ(m.at("tamsel_phy_link_up").size(), 16u);
  }
  EXPECT_EQ(Value(m, "tamsel_phy_link_rate_bytes_per_second", Phy(kAdapter1, 2)), "187500000");
  EXPECT_EQ(Value(m, "tamsel_phy_link_up", Phy(kAdapter1, 2)), "1");
  EXPECT_EQ(Value(m, "tamsel_phy_link_up", Phy(kAdapter1, 3)), "1");
  // The link is up but its code maps to no speed, so the rate sample is left out instead of giving
  // a false number.
  EXPECT_EQ(Value(m, "tamsel_phy_link_rate_bytes_per_second", Phy(kAdapter1, 3)), "");
  // The settings above were made on adapter 1 only; the same PHY of adapter 0 stays down.
  EXPECT_EQ(Value(m, "tamsel_phy_link_up", Phy(kAdapter0, 2)), "0");
}

// Fleets with a fault: the metrics are still whole and valid, and the adapter's state says what
// could not be read.
TEST_F(MetricsTest, FaultyFleetsStillGiveValidMetrics) {
  struct Case {
    const char* name;
    // "{state}" in a command stands for the state folder and is replaced just before the command
    // runs.
    std::vector<std::vector<std::string>> setup;  // tamsel-emu commands after init
    bool empty;                                   // init --empty
    Id broken;                                    // the adapter that cannot be read whole
    const char* operational;                      // its operational value
    bool phys;                                    // whether its PHYs are listed
  };
  // The cases separate three outcomes: an adapter that does not answer is not operational and
  // lists no PHYs, one whose SAS IO unit page fails is operational without PHYs, and one whose
  // manufacturing page fails keeps its PHYs. In all three read_ok is 0.
  const Case cases[] = {
      {"dead adapter",
       {{"fault", "{state}", "--adapter", "1", "--dead"}},
       false,
       kAdapter1,
       "0",
       false},
      {"unreadable SAS IO unit page",
       {{"set", "{state}", "--adapter", "0", "fault.config.0f.10.00.status", "0x0022"}},
       false,
       kAdapter0,
       "1",
       false},
      {"unreadable manufacturing page",
       {{"set", "{state}", "--adapter", "1", "fault.config.09.00.status", "0x0022"}},
       false,
       kAdapter1,
       "1",
       true},
      {"no adapter", {}, true, {}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders start afresh for each case. A tamsel.prom left by the case before would let
    // Written succeed even if this run wrote nothing.
    std::filesystem::remove_all(state_);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directory(out_);
    if (c.empty) {
      Emu({"init", "--empty", state_});
    } else {
      Emu({"init", state_});
    }
    // Copied, because the table is const and the placeholder is replaced in place.
    for (auto args : c.setup) {
      for (auto& a : args) {
        a = testsupport::ReplaceAll(a, "{state}", state_);
      }
      Emu(args);
    }
    const auto r = Metrics();
    // An adapter that cannot be read is told by its own samples; the collection as a whole still
    // succeeds.
    EXPECT_EQ(r.status, 0) << r.Describe();
    const Samples m = Written();
    MatchesReport(m, Report());
    // With no adapter the per-adapter families are absent, and there is no broken or good adapter
    // for the checks below.
    if (c.empty) {
      EXPECT_EQ(m.count("tamsel_adapter_info"), 0u);
      EXPECT_EQ(m.count("tamsel_phy_link_up"), 0u);
      continue;
    }
    // The fault must stay confined to its adapter, so the other one is checked to be whole.
    const Id& good = c.broken == kAdapter0 ? kAdapter1 : kAdapter0;
    EXPECT_EQ(Value(m, "tamsel_adapter_read_ok", good), "1");
    EXPECT_EQ(Value(m, "tamsel_adapter_operational", good), "1");
    EXPECT_EQ(Value(m, "tamsel_phy_link_up", Phy(good, 0)), "1");
    EXPECT_EQ(Value(m, "tamsel_adapter_read_ok", c.broken), "0");
    EXPECT_EQ(Value(m, "tamsel_adapter_operational", c.broken), c.operational);
    // Unlisted PHYs give no sample, which differs from the 0 of a link that is down.
    EXPECT_EQ(Value(m, "tamsel_phy_link_up", Phy(c.broken, 0)), c.phys ? "1" : "");
  }
}

TEST_F(MetricsTest, ATamselThatCannotRunGivesAFailedCollectionInAWholeFile) {
  Emu({"init", state_});
  const std::string file = out_ + "/tamsel.prom";
  // An earlier result is in place, so the test shows that a failed collection replaces it and does
  // not leave stale values to be read.
  ASSERT_TRUE(testsupport::WriteFile(file, "old\n"));
  // No tamsel at all, and one too old for --report (a program that refuses the option).
  for (const std::string& program : {std::string("/nonexistent/tamsel"), std::string("false")}) {
    SCOPED_TRACE(program);
    const auto r =
        Run({TAMSEL_EMU_BIN, "run", state_, "--", TAMSEL_METRICS_BIN, "--tamsel", program, out_});
    // The run fails and yet writes a complete file: the status tells the caller, the success
    // sample tells whoever reads the metrics.
    EXPECT_EQ(r.status, 1) << r.Describe();
    EXPECT_NE(r.err.find("tamsel-metrics: "), std::string::npos) << r.err;
    const Samples m = Written();
    EXPECT_EQ(Value(m, "tamsel_metrics_success", {}), "0");
    EXPECT_EQ(Value(m, "tamsel_metrics_adapters", {}), "0");
    EXPECT_EQ(m.count("tamsel_adapter_info"), 0u);
  }
  EXPECT_NE(ReadFile(file), "old\n");
}

TEST_F(MetricsTest, StandardOutputHoldsWhatTheFileHolds) {
  Emu({"init", state_});
  const auto toFile = Metrics();
  ASSERT_EQ(toFile.status, 0) << toFile.Describe();
  const auto toOut = Metrics({}, true);
  ASSERT_EQ(toOut.status, 0) << toOut.Describe();
  // The two outputs come from separate runs whose durations may differ, so that value is taken out
  // of both before they are compared.
  const std::regex duration("tamsel_metrics_duration_seconds \\S+\n");
  EXPECT_EQ(std::regex_replace(toOut.out, duration, ""),
            std::regex_replace(ReadFile(out_ + "/tamsel.prom"), duration, ""));
}

TEST_F(MetricsTest, RefusesBadArgumentsAndFoldersBeforeRunningAnything) {
  Emu({"init", state_});
  struct Case {
    std::vector<std::string> args;
    int status;
    // Looked for anywhere in standard error, so a row may give just part of the message.
    const char* message;
  };
  // Misuse of the command line ends with status 2, a folder that is not there with status 1.
  const Case cases[] = {
      {{"--bogus"}, 2, "tamsel-metrics: unknown option --bogus\n"},
      {{"--timeout", "0", out_}, 2, "tamsel-metrics: --timeout takes whole seconds"},
      {{out_, out_}, 2, "tamsel-metrics: one folder at most\n"},
      {{tmp_.Path("missing")}, 1, "is not a folder\n"},
  };
  for (const Case& c : cases) {
    // Built here and not with Metrics, which would append out_ and so turn the missing-folder row
    // into one with two folders.
    std::vector<std::string> argv = {TAMSEL_EMU_BIN, "run", state_, "--", TAMSEL_METRICS_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = Run(argv);
    EXPECT_EQ(r.status, c.status) << r.Describe();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.Describe();
  }
  EXPECT_TRUE(std::filesystem::is_empty(out_));
}

// docs/metrics.md shows the default fleet's metrics as the program writes them, and its alert
// rules pass promtool's rule check.
TEST_F(MetricsTest, TheDocumentedSampleAndRulesAreWhatTheProgramAndPromtoolSee) {
  const std::string doc = ReadFile(METRICS_DOC);
  ASSERT_FALSE(doc.empty());
  // Gives the text of the first fenced block after the marker. The rest of the opening fence's
  // line, such as a language name, is skipped, and the final line feed is kept so that the block
  // compares equal to program output.
  auto block = [&](const std::string& marker) {
    const size_t at = doc.find("<!-- " + marker + " -->");
    EXPECT_NE(at, std::string::npos) << marker;
    const size_t open = doc.find("```", at);
    const size_t body = doc.find('\n', open) + 1;
    const size_t close = doc.find("```", body);
    return doc.substr(body, close - body);
  };
  Emu({"init", state_});
  const auto r = Metrics({}, true);
  ASSERT_EQ(r.status, 0) << r.Describe();
  const std::regex duration("tamsel_metrics_duration_seconds \\S+\n");
  EXPECT_EQ(std::regex_replace(block("sample: default fleet"), duration, ""),
            std::regex_replace(r.out, duration, ""));
  // Placed after the sample's comparison, so that part is checked even where promtool is not
  // installed.
  if (std::string(PROMTOOL_BIN).empty() || std::string(PROMTOOL_BIN).ends_with("NOTFOUND")) {
    GTEST_SKIP() << "promtool is not installed";
  }
  const std::string rules = tmp_.Write("rules.yml", block("alert rules"));
  const auto check = Run({PROMTOOL_BIN, "check", "rules", rules});
  EXPECT_EQ(check.status, 0) << check.Describe();
}

}  // namespace
