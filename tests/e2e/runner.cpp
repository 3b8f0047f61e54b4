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

#include "process.h"
#include "programs.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

using e2e::kCasesDir;
using e2e::kDocsDir;
using e2e::kEmu;
using e2e::kImage;
using e2e::kTamsel;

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

struct ExpectedFile {
  std::string path;
  std::string content;
};

// Bytes expected in a file after the run: from offset `at` on (the whole file when wholeFile).
struct ExpectedBytes {
  std::string path;
  size_t at = 0;
  bool wholeFile = true;
  std::string bytes;
};

struct Case {
  std::vector<std::string> args;
  std::string input;
  std::vector<std::vector<std::string>> setup;
  bool emulator = false;
  std::vector<std::string> emulatorOptions;  // given to "{emu} run {state}" before "--"
  std::string replayFile;                    // "{emu} replay FILE -- {tamsel} ..." when set
  std::string recordFile;  // "{emu} run --record FILE -- {tamsel} ..." (no state) when set
  bool hasStderr = false;
  std::string stderrText;
  int exitStatus = 0;
  bool hasStdout = false;
  std::string stdoutText;
  std::vector<ExpectedFile> files;
  std::vector<ExpectedFile> writes;                // files created before the setup steps
  std::vector<std::pair<int, std::string>> pipes;  // descriptor, content of a filled pipe
  std::vector<ExpectedBytes> byteChecks;
  std::vector<ExpectedFile> entries;  // folders whose exact list of names is expected
  std::vector<std::vector<std::string>> background;     // started before tamsel, awaited after it
  std::vector<std::vector<std::string>> checks;         // run after tamsel, each must exit 0
  std::vector<std::pair<std::string, unsigned>> modes;  // permission bits expected afterwards
  // Programs run after tamsel whose exact standard output is expected (each must exit 0).
  std::vector<std::pair<std::vector<std::string>, std::string>> outputs;
  int terminal = -1;  // STDOUT_FILENO or STDERR_FILENO: that descriptor is a pseudo-terminal
};

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Splits a directive's words at spaces and tabs. A word may be written in double quotes to hold
// spaces ("two words"; inside quotes \" is a quote and \\ a backslash; "" is an empty word).
// An unclosed quote sets *unclosed.
std::vector<std::string> SplitWords(const std::string& s, bool* unclosed = nullptr) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '\t') {
      i++;
      continue;
    }
    std::string w;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') {
      if (s[i] != '"') {
        w += s[i++];
        continue;
      }
      i++;  // opening quote
      bool closed = false;
      while (i < s.size()) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) {
          w += s[i + 1];
          i += 2;
        } else if (s[i] == '"') {
          i++;
          closed = true;
          break;
        } else {
          w += s[i++];
        }
      }
      if (!closed && unclosed != nullptr) *unclosed = true;
    }
    words.push_back(w);
  }
  return words;
}

// An exit status as a case gives it: a decimal number from 0 to 255.
bool ParseExitStatus(const std::string& text, int* status) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *status = std::stoi(text);
  return *status <= 255;
}

// Parses a case file (or one part of a table file) into c, adding to what c holds; on a format
// error returns false with the reason. With requireAll an exit status and a stdout: section must
// be given; *exitGiven (when given) tells whether this text named an exit status.
bool ParseCase(const std::string& text, Case* c, std::string* error, bool requireAll = true,
               bool* exitGivenOut = nullptr) {
  size_t pos = 0;
  int lineNo = 0;
  auto nextLine = [&](std::string* line) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    *line = text.substr(pos, end - pos);
    pos = end + 1;
    lineNo++;
    return true;
  };
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  bool exitGiven = false;
  bool unclosed = false;
  auto splitWords = [&unclosed](const std::string& part) { return SplitWords(part, &unclosed); };
  std::string line;
  while (nextLine(&line)) {
    if (unclosed) return fail("a quoted word without its closing quote");
    if (line.empty() || line[0] == '#') continue;
    if (line == "stdout:") {
      c->hasStdout = true;
      c->stdoutText = pos < text.size() ? text.substr(pos) : "";
      break;
    }
    if (line == "arg") {
      c->args.emplace_back();
    } else if (StartsWith(line, "arg ")) {
      c->args.push_back(line.substr(4));
    } else if (line == "input") {
      c->input += "\n";
    } else if (StartsWith(line, "input ")) {
      c->input += line.substr(6) + "\n";
    } else if (StartsWith(line, "input-raw ")) {
      c->input += line.substr(10);
    } else if (StartsWith(line, "setup ")) {
      std::vector<std::string> words = splitWords(line.substr(6));
      if (words.empty()) return fail("setup without a program");
      c->setup.push_back(words);
    } else if (StartsWith(line, "background ") || StartsWith(line, "check ")) {
      const bool isCheck = StartsWith(line, "check ");
      std::vector<std::string> words = splitWords(line.substr(isCheck ? 6 : 11));
      if (words.empty()) return fail("a program is needed");
      (isCheck ? c->checks : c->background).push_back(words);
    } else if (StartsWith(line, "output ")) {
      // output PROG ARG... <<MARKER, then the program's expected standard output.
      std::vector<std::string> words = splitWords(line.substr(7));
      if (words.size() < 2 || !StartsWith(words.back(), "<<") || words.back().size() < 3) {
        return fail("expected: output PROG ARG... <<MARKER");
      }
      const std::string marker = words.back().substr(2);
      words.pop_back();
      std::string expected;
      bool closed = false;
      std::string body;
      while (nextLine(&body)) {
        if (body == marker) {
          closed = true;
          break;
        }
        expected += body + "\n";
      }
      if (!closed) return fail("output block without its end marker " + marker);
      c->outputs.emplace_back(words, expected);
    } else if (StartsWith(line, "mode ")) {
      std::vector<std::string> words = splitWords(line.substr(5));
      if (words.size() != 2) return fail("expected: mode PATH OCTAL");
      c->modes.emplace_back(words[0], static_cast<unsigned>(std::stoul(words[1], nullptr, 8)));
    } else if (StartsWith(line, "entries ")) {
      std::vector<std::string> words = splitWords(line.substr(8));
      if (words.size() != 2 || !StartsWith(words[1], "<<") || words[1].size() < 3) {
        return fail("expected: entries DIR <<MARKER");
      }
      const std::string marker = words[1].substr(2);
      ExpectedFile f{words[0], ""};
      bool closed = false;
      std::string body;
      while (nextLine(&body)) {
        if (body == marker) {
          closed = true;
          break;
        }
        f.content += body + "\n";
      }
      if (!closed) return fail("entries block without its end marker " + marker);
      c->entries.push_back(f);
    } else if (line == "terminal" || line == "terminal stderr") {
      c->terminal = line == "terminal" ? STDOUT_FILENO : STDERR_FILENO;
    } else if (StartsWith(line, "replay ") || StartsWith(line, "record ")) {
      std::vector<std::string> words = splitWords(line.substr(7));
      if (words.size() != 1) return fail("expected: " + line.substr(0, 6) + " FILE");
      (line[2] == 'p' ? c->replayFile : c->recordFile) = words[0];
    } else if (StartsWith(line, "stderr <<") && line.size() > 9) {
      const std::string marker = line.substr(9);
      bool closed = false;
      std::string body;
      while (nextLine(&body)) {
        if (body == marker) {
          closed = true;
          break;
        }
        c->stderrText += body + "\n";
      }
      if (!closed) return fail("stderr block without its end marker " + marker);
      c->hasStderr = true;
    } else if (line == "emulator" || StartsWith(line, "emulator ")) {
      c->emulator = true;
      for (const std::string& w : splitWords(line.substr(8)))
        c->emulatorOptions.push_back(w);
    } else if (StartsWith(line, "exit ")) {
      if (!ParseExitStatus(line.substr(5), &c->exitStatus)) {
        return fail("exit N needs a decimal status from 0 to 255: " + line);
      }
      exitGiven = true;
    } else if (StartsWith(line, "bytes ")) {
      // bytes PATH [at OFFSET] <<MARKER, then lines of hexadecimal byte pairs.
      std::vector<std::string> words = splitWords(line.substr(6));
      ExpectedBytes b;
      if (words.size() == 4 && words[1] == "at") {
        b.wholeFile = false;
        b.at = std::stoul(words[2], nullptr, 0);
      } else if (words.size() != 2) {
        return fail("expected: bytes PATH [at OFFSET] <<MARKER");
      }
      const std::string& end = words.back();
      if (!StartsWith(end, "<<") || end.size() < 3) return fail("bytes block without <<MARKER");
      b.path = words[0];
      std::string marker = end.substr(2);
      bool closed = false;
      std::string body;
      while (nextLine(&body)) {
        if (body == marker) {
          closed = true;
          break;
        }
        std::string digits;
        for (char ch : body) {
          if (std::isxdigit(static_cast<unsigned char>(ch))) {
            digits += ch;
          } else if (ch != ' ' && ch != '\t') {
            return fail("bytes block line holds more than hexadecimal pairs: " + body);
          }
        }
        if (digits.size() % 2 != 0) return fail("odd number of hexadecimal digits: " + body);
        for (size_t i = 0; i < digits.size(); i += 2)
          b.bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
      }
      if (!closed) return fail("bytes block without its end marker " + marker);
      c->byteChecks.push_back(b);
    } else if (StartsWith(line, "file ") || StartsWith(line, "write ") ||
               StartsWith(line, "pipe ")) {
      bool isWrite = StartsWith(line, "write ");
      bool isPipe = StartsWith(line, "pipe ");
      std::vector<std::string> words = splitWords(line.substr(isWrite ? 6 : 5));
      if (words.size() != 2 || !StartsWith(words[1], "<<") || words[1].size() < 3) {
        return fail(std::string("expected: ") +
                    (isWrite  ? "write PATH"
                     : isPipe ? "pipe FD"
                              : "file PATH") +
                    " <<MARKER");
      }
      int fd = isPipe ? std::atoi(words[0].c_str()) : -1;
      if (isPipe && (words[0].find_first_not_of("0123456789") != std::string::npos ||
                     fd == STDOUT_FILENO || fd == STDERR_FILENO || fd > 9)) {
        return fail("pipe FD: descriptor 0 or 3 to 9");
      }
      std::string marker = words[1].substr(2);
      ExpectedFile f{words[0], ""};
      bool closed = false;
      std::string body;
      while (nextLine(&body)) {
        if (body == marker) {
          closed = true;
          break;
        }
        f.content += body + "\n";
      }
      if (!closed) return fail("file block without its end marker " + marker);
      if (isPipe) {
        c->pipes.emplace_back(fd, f.content);
      } else {
        (isWrite ? c->writes : c->files).push_back(f);
      }
    } else {
      return fail("unknown directive: " + line);
    }
  }
  if (unclosed) return fail("a quoted word without its closing quote");
  if (exitGivenOut != nullptr) *exitGivenOut = exitGiven;
  if (!requireAll) return true;
  if (!exitGiven) return fail("no exit status given (exit N)");
  if (!c->hasStdout) return fail("no stdout: section");
  return true;
}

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

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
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
    ASSERT_TRUE(LoadCases(ReadAll(path_), &runs, &error)) << path_ << ": " << error;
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
        {"{banner}", kBanner},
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
    run.input = ReadAll(inputPath);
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
          << ReadAll(base + ".out") << ReadAll(base + ".err");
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
      EXPECT_EQ(ReadAll(path), Substitute(f.content, vars)) << path;
    }
    for (const ExpectedBytes& b : c.byteChecks) {
      std::string path = Substitute(b.path, vars);
      EXPECT_TRUE(fs::exists(path)) << path;
      std::string actual = ReadAll(path);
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
  if (LoadCases(ReadAll(path), &runs, &error)) {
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
