// End-to-end runner: each case file describes one run of the real tamsel binary (arguments,
// console input, setup programs, optionally the adapter emulator) and the exact standard output,
// exit status and files expected afterwards. The format is described in README.md.
//
//   e2e_runner CASE...   runs the given case files
//   e2e_runner           runs every case under the source tree's cases/ directory
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "casefile.h"
#include "process.h"
#include "programs.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

using e2e::Case;
using e2e::ExpectedBytes;
using e2e::ExpectedFile;
using e2e::kCasesDir;
using e2e::kDocsDir;
using e2e::kEmu;
using e2e::kImage;
using e2e::kTamsel;
using e2e::ParseCase;
using e2e::StartsWith;

constexpr int kTimeoutSeconds = 30;

// The banner every run of tamsel starts with: {banner} in a case.
#if defined(TAMSEL_VER_STRING) && defined(TAMSEL_VER_DATE)
const char* const kBanner =
    "Tamsel SAS Host Bus Adapter Maintenance Utility\n"
    "Version " TAMSEL_VER_STRING " (" TAMSEL_VER_DATE
    ") \n"
    "Copyright (c) 2026 The Tamsel Developers. All rights reserved.\n\n";
#else
const char* const kBanner = "{banner}";
#endif
// The project's version as "--version" prints it: {version} in a case.
#if defined(TAMSEL_VERSION)
const char* const kVersion = TAMSEL_VERSION;
#else
const char* const kVersion = "{version}";
#endif

// One run of a case file: its name ("" for a plain case file) and what it is made of.
struct NamedCase {
  std::string name;
  Case c;
};

// Parses a whole case file. A plain file is one run. A table file holds lines "=== NAME": the
// text before the first of them is shared by every run (any directives, and optionally a
// stdout: template in which {lines} stands for a run's own lines), and each "=== NAME" section
// adds its own directives (arguments are appended to the shared ones) and ends with "lines:"
// and the run's expected lines, verbatim up to the next "=== " line or the end of the file.
// Without a template a run's lines are its whole standard output. Every run needs an exit
// status, from the shared part or its own section.
bool LoadCases(const std::string& text, std::vector<NamedCase>* runs, std::string* error) {
  const std::string marker = "=== ";
  std::vector<size_t> starts;  // offsets of the "=== " lines
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, marker.size(), marker) == 0) starts.push_back(at);
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (starts.empty()) {
    NamedCase run;
    if (!ParseCase(text, &run.c, error)) return false;
    runs->push_back(run);
    return true;
  }
  Case shared;
  bool sharedExit = false;
  if (!ParseCase(text.substr(0, starts[0]), &shared, error, false, &sharedExit)) {
    *error = "shared part: " + *error;
    return false;
  }
  for (size_t i = 0; i < starts.size(); i++) {
    size_t headerEnd = text.find('\n', starts[i]);
    size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    if (headerEnd == std::string::npos) headerEnd = text.size();
    NamedCase run{text.substr(starts[i] + marker.size(), headerEnd - starts[i] - marker.size()),
                  shared};
    if (run.name.empty() || run.name.find_first_of(" /\t") != std::string::npos) {
      *error = "a run needs a name without spaces or slashes: " + text.substr(starts[i], 40);
      return false;
    }
    std::string section = headerEnd < end ? text.substr(headerEnd + 1, end - headerEnd - 1) : "";
    // "lines:" plays the part of "stdout:" in a run's section.
    size_t lines = std::string::npos;
    for (size_t at = 0; at < section.size();) {
      size_t eol = section.find('\n', at);
      if (eol == std::string::npos) eol = section.size();
      if (section.compare(at, eol - at, "lines:") == 0) {
        lines = at;
        break;
      }
      at = eol + 1;
    }
    if (lines == std::string::npos) {
      *error = "run " + run.name + ": no lines: section";
      return false;
    }
    section.replace(lines, 6, "stdout:");
    Case own = shared;
    bool ownExit = false;
    own.hasStdout = false;
    if (!ParseCase(section, &own, error, false, &ownExit)) {
      *error = "run " + run.name + ": " + *error;
      return false;
    }
    if (!sharedExit && !ownExit) {
      *error = "run " + run.name + ": no exit status given (exit N)";
      return false;
    }
    const std::string template_ = shared.hasStdout ? shared.stdoutText : "{lines}";
    const size_t slot = template_.find("{lines}");
    if (slot == std::string::npos) {
      *error = "the shared stdout: template has no {lines}";
      return false;
    }
    own.stdoutText = template_.substr(0, slot) + own.stdoutText + template_.substr(slot + 7);
    own.hasStdout = true;
    run.c = own;
    runs->push_back(run);
  }
  return true;
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// Bytes as lines of 16 hexadecimal pairs, for a readable difference.
std::string HexLines(const std::string& bytes) {
  std::string out;
  char pair[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[i]));
    out += pair;
    out += (i % 16 == 15 || i + 1 == bytes.size()) ? "\n" : " ";
  }
  return out;
}

std::string Substitute(std::string s, const std::map<std::string, std::string>& vars) {
  for (const auto& [key, value] : vars)
    s = testsupport::ReplaceAll(std::move(s), key, value);
  return s;
}

// Every program of a case runs without a shell in the case's folder, with ASAN_OPTIONS extended
// by verify_asan_link_order=0, so a sanitized tamsel works under the emulator's preload object.
testsupport::Process CaseProgram(const std::vector<std::string>& argv, const std::string& dir) {
  testsupport::Process p;
  p.argv = argv;
  p.dir = dir;
  p.timeoutSeconds = kTimeoutSeconds;
  const char* asan = getenv("ASAN_OPTIONS");
  std::string options = asan != nullptr ? asan : "";
  if (options.find("verify_asan_link_order") == std::string::npos) {
    options += options.empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
  }
  p.env = {"ASAN_OPTIONS=" + options};
  return p;
}

// A helper program of a case (setup, check, output): standard input /dev/null.
testsupport::ProcessResult RunHelper(const std::vector<std::string>& argv, const std::string& dir) {
  testsupport::Process p = CaseProgram(argv, dir);
  p.inputFromNull = true;
  return testsupport::RunProcess(p);
}

// The names in a folder, sorted, each followed by a line feed.
std::string Entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& n : names)
    text += n + "\n";
  return text;
}

bool UsesPlaceholder(const std::vector<std::string>& words, const std::string& key) {
  for (const std::string& w : words) {
    if (w.find(key) != std::string::npos) return true;
  }
  return false;
}

class CaseTest : public testing::Test {
 public:
  CaseTest(std::string path, std::string run) : path_(std::move(path)), run_(std::move(run)) {}

  void TestBody() override {
    std::vector<NamedCase> runs;
    std::string error;
    ASSERT_TRUE(LoadCases(testsupport::ReadFile(path_), &runs, &error)) << path_ << ": " << error;
    const NamedCase* found = nullptr;
    for (const NamedCase& r : runs)
      if (r.name == run_) found = &r;
    ASSERT_NE(found, nullptr) << path_ << ": no run " << run_;
    const Case& c = found->c;
    ASSERT_TRUE(*kTamsel != '\0') << "the runner was built without the tamsel path";

    bool needsEmu = c.emulator || !c.replayFile.empty() || !c.recordFile.empty();
    bool needsImage = false;
    for (const auto* steps : {&c.setup, &c.background, &c.checks}) {
      for (const auto& step : *steps) {
        needsEmu = needsEmu || UsesPlaceholder(step, "{emu}");
        needsImage = needsImage || UsesPlaceholder(step, "{image}");
      }
    }
    if (needsEmu && *kEmu == '\0') GTEST_SKIP() << "tamsel-emu is not part of this build";
    if (needsImage && *kImage == '\0') GTEST_SKIP() << "tamsel-image is not part of this build";

    scratch_.emplace("te2e");
    root_ = scratch_->path();
    ASSERT_FALSE(root_.empty());
    const std::string tmp = root_ + "/t";
    const std::string state = root_ + "/s";
    fs::create_directories(tmp);
    fs::create_directories(state);
    const std::map<std::string, std::string> vars = {
        {"{tamsel}", kTamsel}, {"{emu}", kEmu},
        {"{image}", kImage},   {"{state}", state},
        {"{tmp}", tmp},        {"{docs}", kDocsDir},
        {"{esc}", "\x1b"},     {"{terminal}", root_ + "/terminal"},
        {"{banner}", kBanner}, {"{version}", kVersion},
    };

    for (const ExpectedFile& w : c.writes) {
      WriteAll(Substitute(w.path, vars), Substitute(w.content, vars));
    }
    for (const auto& step : c.setup) {
      std::vector<std::string> argv;
      for (const std::string& w : step)
        argv.push_back(Substitute(w, vars));
      testsupport::ProcessResult r = RunHelper(argv, tmp);
      ASSERT_TRUE(r.started);
      ASSERT_FALSE(r.timedOut) << "setup step timed out: " << argv[0];
      ASSERT_EQ(r.status, 0) << "setup step failed: " << step[0] << "\n" << r.out << r.err;
    }

    std::vector<std::string> argv;
    if (c.emulator) {
      argv = {kEmu, "run", state};
      for (const std::string& o : c.emulatorOptions)
        argv.push_back(Substitute(o, vars));
      argv.push_back("--");
    } else if (!c.replayFile.empty()) {
      argv = {kEmu, "replay", Substitute(c.replayFile, vars), "--"};
    } else if (!c.recordFile.empty()) {
      argv = {kEmu, "run", "--record", Substitute(c.recordFile, vars), "--"};
    }
    argv.push_back(kTamsel);
    for (const std::string& a : c.args)
      argv.push_back(Substitute(a, vars));
    const std::string inputPath = root_ + "/stdin";
    WriteAll(inputPath, Substitute(c.input, vars));
    std::vector<std::pair<int, std::string>> pipes;
    for (const auto& [fd, content] : c.pipes)
      pipes.emplace_back(fd, Substitute(content, vars));
    std::vector<pid_t> background;
    for (size_t i = 0; i < c.background.size(); i++) {
      std::vector<std::string> words;
      for (const std::string& w : c.background[i])
        words.push_back(Substitute(w, vars));
      const std::string base = root_ + "/background" + std::to_string(i);
      background.push_back(
          testsupport::StartProcess(CaseProgram(words, tmp), base + ".out", base + ".err"));
    }
    testsupport::Process run = CaseProgram(argv, tmp);
    run.input = testsupport::ReadFile(inputPath);
    run.pipes = pipes;
    run.terminal = c.terminal;
    testsupport::ProcessResult r = testsupport::RunProcess(run);
    WriteAll(root_ + "/stdout", r.out);
    WriteAll(root_ + "/stderr", r.err);
    if (c.terminal == STDERR_FILENO) WriteAll(root_ + "/terminal", r.err);
    for (size_t i = 0; i < background.size(); i++) {
      const std::string base = root_ + "/background" + std::to_string(i);
      EXPECT_EQ(testsupport::AwaitProcess(background[i], kTimeoutSeconds), 0)
          << "background program failed: " << c.background[i][0] << "\n"
          << testsupport::ReadFile(base + ".out") << testsupport::ReadFile(base + ".err");
    }
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut) << "tamsel did not finish within " << kTimeoutSeconds << " s";

    EXPECT_EQ(r.out, Substitute(c.stdoutText, vars)) << "standard error:\n" << r.err;
    EXPECT_EQ(r.status, c.exitStatus) << "standard error:\n" << r.err;
    if (c.hasStderr) {
      EXPECT_EQ(r.err, Substitute(c.stderrText, vars)) << "standard error";
    }
    for (const ExpectedFile& f : c.files) {
      std::string path = Substitute(f.path, vars);
      EXPECT_TRUE(fs::exists(path)) << path;
      EXPECT_EQ(testsupport::ReadFile(path), Substitute(f.content, vars)) << path;
    }
    for (const ExpectedBytes& b : c.byteChecks) {
      std::string path = Substitute(b.path, vars);
      EXPECT_TRUE(fs::exists(path)) << path;
      std::string actual = testsupport::ReadFile(path);
      if (!b.wholeFile) actual = b.at < actual.size() ? actual.substr(b.at, b.bytes.size()) : "";
      EXPECT_EQ(HexLines(actual), HexLines(b.bytes)) << path << " from byte " << b.at;
    }
    for (const ExpectedFile& f : c.entries) {
      const std::string path = Substitute(f.path, vars);
      EXPECT_EQ(Entries(path), Substitute(f.content, vars)) << path;
    }
    for (const auto& [modePath, bits] : c.modes) {
      const std::string path = Substitute(modePath, vars);
      struct stat info {};
      EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
      EXPECT_EQ(info.st_mode & 07777, bits) << path;
    }
    for (const auto& step : c.checks) {
      std::vector<std::string> words;
      for (const std::string& w : step)
        words.push_back(Substitute(w, vars));
      testsupport::ProcessResult k = RunHelper(words, tmp);
      EXPECT_TRUE(k.started && !k.timedOut && k.status == 0)
          << "check failed: " << words[0] << (words.size() > 1 ? " " + words[1] : "") << "\n"
          << k.out << k.err;
    }
    for (const auto& [step, expected] : c.outputs) {
      std::vector<std::string> words;
      for (const std::string& w : step)
        words.push_back(Substitute(w, vars));
      testsupport::ProcessResult k = RunHelper(words, tmp);
      EXPECT_TRUE(k.started && !k.timedOut) << "output program failed: " << words[0] << "\n"
                                            << k.err;
      EXPECT_EQ(k.out, Substitute(expected, vars)) << words[0];
    }
  }

 private:
  std::string path_;
  std::string run_;
  std::optional<testsupport::TempDir> scratch_;  // made once the case is known to run
  std::string root_;
};

// Registers the runs of a case file: "e2e.<group>.<name>", and "e2e.<group>.<name>/<run>" for
// each run of a table file. A file that does not parse is one test that fails with the reason.
void Register(const fs::path& file, const fs::path& base) {
  std::string name = fs::relative(file, base).replace_extension().generic_string();
  for (char& ch : name) {
    if (ch == '/') ch = '.';
  }
  std::string path = file.string();
  std::vector<NamedCase> runs;
  std::string error;
  std::vector<std::string> names;
  if (LoadCases(testsupport::ReadFile(path), &runs, &error)) {
    for (const NamedCase& r : runs)
      names.push_back(r.name);
  } else {
    names.push_back("");
  }
  for (const std::string& run : names) {
    std::string full = run.empty() ? name : name + "/" + run;
    testing::RegisterTest("e2e", full.c_str(), nullptr, nullptr, path.c_str(), 0,
                          [path, run]() -> testing::Test* { return new CaseTest(path, run); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc > 1) {
    for (int i = 1; i < argc; i++) {
      fs::path file(argv[i]);
      Register(file, file.parent_path().parent_path());
    }
  } else if (*kCasesDir != '\0' && fs::is_directory(kCasesDir)) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(kCasesDir)) {
      if (entry.is_regular_file() && entry.path().extension() == ".case") {
        files.push_back(entry.path());
      }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files)
      Register(f, kCasesDir);
  }
  return RUN_ALL_TESTS();
}
