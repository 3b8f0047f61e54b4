// Manufacturing-data commands with each of their page exchanges failing in turn.
//
// Each row is run once without a fault under the emulator's transcript, which names every
// configuration request the command made to adapter 0. Then, for each of those requests (page
// and action), a fresh emulator state answers exactly that one with a refusal, and the run must
// fail cleanly: exit status 1, the row's message for that page, no success line, and the
// persistent copies of the pages the command writes exactly as they were.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "process.h"
#include "programs.h"
#include "tempdir.h"

namespace fs = std::filesystem;
namespace {

using e2e::kDocsDir;
using e2e::kEmu;
using e2e::kTamsel;

struct FaultRow {
  const char* name;
  std::vector<std::string> args;  // after "-o"; {docs} is the docs folder
  std::string input;              // console input
  // The line each page's failure must print, by page id as the emulator names it.
  std::map<std::string, std::string> messages;
  // The IOC status the controller refuses each request with.
  const char* refusal = "0x0022";
};

// A failure names the row, not the row's bytes.
void PrintTo(const FaultRow& row, std::ostream* os) {
  *os << row.name;
}

const std::string kVpdFailed = "\t\tERROR:  VPD programming failed!\n";
const std::string kEthFailed = "\t\tERROR: Unable to program the ethernet page.\n";
const std::string kSasFailed = "\tERROR:  Programming SAS Address Failed!\n";

const FaultRow kRows[] = {
    {"vpd", {"-vpd", "{docs}/samples/board.vpd"}, "", {{"09.01", kVpdFailed}}},
    {"showvpd", {"-showvpd"}, "", {{"09.01", "\tUnable to Process Commands.\n"}}},
    {"eth", {"-eth", "{docs}/samples/eth-ipv4.txt"}, "", {{"0f.19.01", kEthFailed}}},
    // A controller answering that Ethernet page 0 does not exist has no interface to show, and
    // "-showeth" succeeds without a line; any other refusal fails it.
    {"showeth", {"-showeth"}, "", {{"0f.19.00", "\t\tERROR: Unable to read page 0.\n"}}, "0x0004"},
    {"sasadd", {"-sasadd", "5ABCDEF012345670"}, "", {{"09.05", kSasFailed}}},
    {"sasadd_port",
     {"-method", "port", "-sasadd", "5ABCDEF012345670"},
     "",
     {{"09.05", kSasFailed},
      {"0f.10.01", "\tError in getting port value from SAS IO Unit page!\n"}}},
    {"sasaddhi", {"-sasaddhi", "5ABCDEF"}, "012345670\n", {{"09.05", kSasFailed}}},
};

// Persistent copies a failing command must leave alone.
const char* const kPersistentPages[] = {"page.09.01.persistent", "page.09.05.persistent",
                                        "page.0f.19.01.persistent"};

// (A failed write of Ethernet page 1 is still followed by the reset, so its line may appear.)
const char* const kSuccessLines[] = {"Successfully Programmed", "Written Successfully",
                                     "Finished Processing Commands Successfully"};

std::string ReadAll(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// Runs argv (no shell) with standard input from inPath; the exit status, *out the output.
int RunProgram(const std::vector<std::string>& argv, const fs::path& inPath,
               const fs::path& outPath, std::string* out) {
  testsupport::Process p(argv);
  p.input = ReadAll(inPath);
  testsupport::ProcessResult r = testsupport::RunProcess(p);
  if (!r.started || r.timedOut) return -1;
  testsupport::WriteFile(outPath.string(), r.out);
  if (out != nullptr) *out = r.out;
  return r.status;
}

// The action codes of the emulator's transcript lines.
const std::map<std::string, int> kActions = {{"header", 0},        {"read current", 1},
                                             {"write current", 2}, {"write nvram", 4},
                                             {"read default", 5},  {"read nvram", 6}};

// (page id, action) of every configuration request sent to IOC 0, from a transcript: each
// "controller: config ACTION page ID ..." line is followed by the driver's line of the request.
std::set<std::pair<std::string, int>> ConfigRequests(const std::string& transcript) {
  std::set<std::pair<std::string, int>> requests;
  std::istringstream in(transcript);
  std::string line;
  std::string pending;
  while (std::getline(in, line)) {
    if (line.rfind("controller: config ", 0) == 0) {
      pending = line.substr(19);
      continue;
    }
    if (!pending.empty() && line.find(" ioc=0 ") != std::string::npos) {
      const size_t at = pending.find(" page ");
      auto action = kActions.find(pending.substr(0, at));
      if (at != std::string::npos && action != kActions.end()) {
        const std::string rest = pending.substr(at + 6);
        requests.insert({rest.substr(0, rest.find(' ')), action->second});
      }
    }
    pending.clear();
  }
  return requests;
}

class MfgFaults : public testing::TestWithParam<FaultRow> {
 protected:
  void SetUp() override {
    if (*kTamsel == '\0' || *kEmu == '\0') GTEST_SKIP() << "needs tamsel and tamsel-emu";
    scratch_.emplace("tmf");
    root_ = scratch_->path();
    ASSERT_FALSE(root_.empty());
  }

  // A fresh default fleet in a new state directory.
  fs::path NewState(const std::string& name) {
    fs::path state = root_ / name;
    EXPECT_EQ(RunProgram({kEmu, "init", state.string()}, "/dev/null", root_ / "setup.out", nullptr),
              0);
    return state;
  }

  std::vector<std::string> Command(const fs::path& state, const std::vector<std::string>& opts) {
    std::vector<std::string> argv = {kEmu, "run", state.string()};
    argv.insert(argv.end(), opts.begin(), opts.end());
    argv.insert(argv.end(), {"--", kTamsel, "-o"});
    for (std::string a : GetParam().args) {
      const size_t at = a.find("{docs}");
      if (at != std::string::npos) a.replace(at, 6, kDocsDir);
      argv.push_back(a);
    }
    return argv;
  }

  std::optional<testsupport::TempDir> scratch_;  // made once the test is known to run
  fs::path root_;
};

TEST_P(MfgFaults, EachPageRequestFailingFailsCleanly) {
  const FaultRow& row = GetParam();
  const fs::path input = root_ / "input";
  WriteAll(input, row.input);

  const fs::path clean = NewState("clean");
  const fs::path transcript = root_ / "transcript";
  std::string out;
  ASSERT_EQ(
      RunProgram(Command(clean, {"--transcript", transcript.string()}), input, root_ / "out", &out),
      0)
      << out;
  std::set<std::pair<std::string, int>> requests;
  for (const auto& request : ConfigRequests(ReadAll(transcript))) {
    if (row.messages.count(request.first) != 0) requests.insert(request);
  }
  ASSERT_FALSE(requests.empty()) << "no request to the row's pages";
  // A programming command reads its page before it writes it: both requests are in the list.
  const bool shows = row.args[0].rfind("-show", 0) == 0;
  bool writes = false;
  for (const auto& request : requests)
    writes = writes || request.second == 4;
  EXPECT_EQ(writes, !shows);

  int n = 0;
  for (const auto& [page, action] : requests) {
    const std::string what = page + " action " + std::to_string(action);
    const fs::path state = NewState("s" + std::to_string(n++));
    const std::string key = "fault.config." + page + ".a" + std::to_string(action) + ".status";
    ASSERT_EQ(RunProgram({kEmu, "set", state.string(), "--adapter", "0", key, row.refusal},
                         "/dev/null", root_ / "setup.out", nullptr),
              0)
        << key;
    std::map<std::string, std::string> before;
    for (const char* blob : kPersistentPages) {
      before[blob] = ReadAll(state / "adapters" / "0" / "blobs" / blob);
    }

    EXPECT_EQ(RunProgram(Command(state, {}), input, root_ / "out", &out), 1) << what << "\n" << out;
    EXPECT_NE(out.find(row.messages.at(page)), std::string::npos) << what << "\n" << out;
    for (const char* success : kSuccessLines) {
      EXPECT_EQ(out.find(success), std::string::npos) << what << ": " << success << "\n" << out;
    }
    for (const char* blob : kPersistentPages) {
      EXPECT_EQ(ReadAll(state / "adapters" / "0" / "blobs" / blob), before[blob])
          << what << ": " << blob;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, MfgFaults, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<FaultRow>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
