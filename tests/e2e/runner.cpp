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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

#ifdef TAMSEL_BIN
const char* const kTamsel = TAMSEL_BIN;
#else
const char* const kTamsel = "";
#endif
#ifdef TAMSEL_EMU_BIN
const char* const kEmu = TAMSEL_EMU_BIN;
#else
const char* const kEmu = "";
#endif
#ifdef TAMSEL_IMAGE_BIN
const char* const kImage = TAMSEL_IMAGE_BIN;
#else
const char* const kImage = "";
#endif
#ifdef E2E_CASES_DIR
const char* const kCasesDir = E2E_CASES_DIR;
#else
const char* const kCasesDir = "";
#endif
#ifdef E2E_DOCS_DIR
const char* const kDocsDir = E2E_DOCS_DIR;
#else
const char* const kDocsDir = "";
#endif

constexpr int kTimeoutSeconds = 30;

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

std::vector<std::string> SplitWords(const std::string& s) {
  std::vector<std::string> words;
  std::istringstream in(s);
  for (std::string w; in >> w;)
    words.push_back(w);
  return words;
}

// Parses a case file; on a format error returns false with the reason.
bool ParseCase(const std::string& text, Case* c, std::string* error) {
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
  std::string line;
  while (nextLine(&line)) {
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
      std::vector<std::string> words = SplitWords(line.substr(6));
      if (words.empty()) return fail("setup without a program");
      c->setup.push_back(words);
    } else if (StartsWith(line, "background ") || StartsWith(line, "check ")) {
      const bool isCheck = StartsWith(line, "check ");
      std::vector<std::string> words = SplitWords(line.substr(isCheck ? 6 : 11));
      if (words.empty()) return fail("a program is needed");
      (isCheck ? c->checks : c->background).push_back(words);
    } else if (StartsWith(line, "output ")) {
      // output PROG ARG... <<MARKER, then the program's expected standard output.
      std::vector<std::string> words = SplitWords(line.substr(7));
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
      std::vector<std::string> words = SplitWords(line.substr(5));
      if (words.size() != 2) return fail("expected: mode PATH OCTAL");
      c->modes.emplace_back(words[0], static_cast<unsigned>(std::stoul(words[1], nullptr, 8)));
    } else if (StartsWith(line, "entries ")) {
      std::vector<std::string> words = SplitWords(line.substr(8));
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
    } else if (line == "emulator" || StartsWith(line, "emulator ")) {
      c->emulator = true;
      for (const std::string& w : SplitWords(line.substr(8)))
        c->emulatorOptions.push_back(w);
    } else if (StartsWith(line, "exit ")) {
      c->exitStatus = std::atoi(line.substr(5).c_str());
      exitGiven = true;
    } else if (StartsWith(line, "bytes ")) {
      // bytes PATH [at OFFSET] <<MARKER, then lines of hexadecimal byte pairs.
      std::vector<std::string> words = SplitWords(line.substr(6));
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
      std::vector<std::string> words = SplitWords(line.substr(isWrite ? 6 : 5));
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
  if (!exitGiven) return fail("no exit status given (exit N)");
  if (!c->hasStdout) return fail("no stdout: section");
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
  for (const auto& [key, value] : vars) {
    for (size_t at = 0; (at = s.find(key, at)) != std::string::npos; at += value.size()) {
      s.replace(at, key.size(), value);
    }
  }
  return s;
}

struct RunOutcome {
  bool started = false;
  bool timedOut = false;
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program (no shell) in dir, standard input from inputPath, and collects its output.
// Each of pipes makes a descriptor of the program the read end of a pipe holding the content,
// its write end closed (standard input or a /dev/fd/N name, as a shell's pipe or process
// substitution gives).
// With terminal set to 1 or 2, that descriptor is the slave side of a new pseudo-terminal (the
// program's controlling terminal, output taken as written, without line-end translation) and
// what reaches it is collected in place of that file's content.
RunOutcome RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                      const std::string& inputPath, const std::string& outPath,
                      const std::string& errPath,
                      const std::vector<std::pair<int, std::string>>& pipes = {},
                      int terminal = -1) {
  RunOutcome r;
  int master = -1;
  std::string slaveName;
  if (terminal >= 0) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master)) {
      if (master >= 0) close(master);
      return r;
    }
    slaveName = ptsname(master);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  std::vector<char*> cargv;
  for (const std::string& a : argv)
    cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  std::vector<std::pair<int, int>> readEnds;  // target descriptor, read end
  for (const auto& [fd, content] : pipes) {
    int ends[2];
    if (pipe(ends) != 0) return r;
    // The content must fit the pipe's buffer: it is written before the program starts.
    bool written = content.size() <= 65536 && write(ends[1], content.data(), content.size()) ==
                                                  static_cast<ssize_t>(content.size());
    close(ends[1]);
    readEnds.emplace_back(fd, ends[0]);
    if (!written) {
      for (const auto& end : readEnds)
        close(end.second);
      return r;
    }
  }
  pid_t pid = fork();
  if (pid < 0) {
    for (const auto& end : readEnds)
      close(end.second);
    return r;
  }
  if (pid == 0) {
    int in = open(inputPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(in);
    close(out);
    close(err);
    if (terminal >= 0) {
      setsid();
      int slave = open(slaveName.c_str(), O_RDWR);
      if (slave < 0) _exit(126);
      termios mode{};
      if (tcgetattr(slave, &mode) == 0) {
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(slave, TCSANOW, &mode);
      }
      dup2(slave, terminal);
      close(slave);
    }
    // Lift the read ends clear of the targets first, so no target overwrites another's end.
    for (auto& end : readEnds) {
      end.second = fcntl(end.second, F_DUPFD, 100);
      if (end.second < 0) _exit(126);
    }
    for (const auto& end : readEnds) {
      if (dup2(end.second, end.first) < 0) _exit(126);
      close(end.second);
    }
    // A sanitized tamsel under the emulator's preload object: the object follows the runtime.
    const char* asan = getenv("ASAN_OPTIONS");
    std::string options = asan != nullptr ? asan : "";
    if (options.find("verify_asan_link_order") == std::string::npos) {
      options += options.empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
    }
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    execvp(cargv[0], cargv.data());  // a bare name is looked up in PATH
    _exit(127);
  }
  for (const auto& end : readEnds)
    close(end.second);
  r.started = true;
  std::string terminalText;
  auto drain = [&] {
    char buf[4096];
    ssize_t n;
    while (master >= 0 && (n = read(master, buf, sizeof buf)) > 0)
      terminalText.append(buf, static_cast<size_t>(n));
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
  int wstatus = 0;
  for (;;) {
    drain();
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      r.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  drain();
  r.out = ReadAll(outPath);
  r.err = ReadAll(errPath);
  if (master >= 0) {
    close(master);
    (terminal == STDOUT_FILENO ? r.out : r.err) = terminalText;
  }
  return r;
}

// Starts a program beside tamsel (no shell, in dir, standard input /dev/null, output into the
// two files): its process id, or -1.
pid_t StartBackground(const std::vector<std::string>& argv, const std::string& dir,
                      const std::string& outPath, const std::string& errPath) {
  std::vector<char*> cargv;
  for (const std::string& a : argv)
    cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int in = open("/dev/null", O_RDONLY);
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  execvp(cargv[0], cargv.data());
  _exit(127);
}

// Waits for a background program, killing it after the time limit: TRUE when it exited 0.
bool AwaitBackground(pid_t pid) {
  if (pid < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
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
  explicit CaseTest(std::string path) : path_(std::move(path)) {}

  void TestBody() override {
    Case c;
    std::string error;
    ASSERT_TRUE(ParseCase(ReadAll(path_), &c, &error)) << path_ << ": " << error;
    ASSERT_TRUE(*kTamsel != '\0') << "the runner was built without the tamsel path";

    bool needsEmu = c.emulator;
    bool needsImage = false;
    for (const auto* steps : {&c.setup, &c.background, &c.checks}) {
      for (const auto& step : *steps) {
        needsEmu = needsEmu || UsesPlaceholder(step, "{emu}");
        needsImage = needsImage || UsesPlaceholder(step, "{image}");
      }
    }
    if (needsEmu && *kEmu == '\0') GTEST_SKIP() << "tamsel-emu is not part of this build";
    if (needsImage && *kImage == '\0') GTEST_SKIP() << "tamsel-image is not part of this build";

    char root[] = "/tmp/te2e-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    root_ = root;
    const std::string tmp = root_ + "/t";
    const std::string state = root_ + "/s";
    fs::create_directories(tmp);
    fs::create_directories(state);
    const std::map<std::string, std::string> vars = {
        {"{tamsel}", kTamsel}, {"{emu}", kEmu},
        {"{image}", kImage},   {"{state}", state},
        {"{tmp}", tmp},        {"{docs}", kDocsDir},
        {"{esc}", "\x1b"},     {"{terminal}", root_ + "/terminal"},
    };
    const std::string devNull = "/dev/null";

    for (const ExpectedFile& w : c.writes) {
      WriteAll(Substitute(w.path, vars), Substitute(w.content, vars));
    }
    for (const auto& step : c.setup) {
      std::vector<std::string> argv;
      for (const std::string& w : step)
        argv.push_back(Substitute(w, vars));
      RunOutcome r = RunProgram(argv, tmp, devNull, root_ + "/setup.out", root_ + "/setup.err");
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
      background.push_back(StartBackground(words, tmp, base + ".out", base + ".err"));
    }
    RunOutcome r =
        RunProgram(argv, tmp, inputPath, root_ + "/stdout", root_ + "/stderr", pipes, c.terminal);
    if (c.terminal == STDERR_FILENO) WriteAll(root_ + "/terminal", r.err);
    for (size_t i = 0; i < background.size(); i++) {
      const std::string base = root_ + "/background" + std::to_string(i);
      EXPECT_TRUE(AwaitBackground(background[i]))
          << "background program failed: " << c.background[i][0] << "\n"
          << ReadAll(base + ".out") << ReadAll(base + ".err");
    }
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut) << "tamsel did not finish within " << kTimeoutSeconds << " s";

    EXPECT_EQ(r.out, Substitute(c.stdoutText, vars)) << "standard error:\n" << r.err;
    EXPECT_EQ(r.status, c.exitStatus) << "standard error:\n" << r.err;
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
      RunOutcome k = RunProgram(words, tmp, devNull, root_ + "/check.out", root_ + "/check.err");
      EXPECT_TRUE(k.started && !k.timedOut && k.status == 0)
          << "check failed: " << words[0] << (words.size() > 1 ? " " + words[1] : "") << "\n"
          << k.out << k.err;
    }
    for (const auto& [step, expected] : c.outputs) {
      std::vector<std::string> words;
      for (const std::string& w : step)
        words.push_back(Substitute(w, vars));
      RunOutcome k = RunProgram(words, tmp, devNull, root_ + "/output.out", root_ + "/output.err");
      EXPECT_TRUE(k.started && !k.timedOut) << "output program failed: " << words[0] << "\n"
                                            << k.err;
      EXPECT_EQ(k.out, Substitute(expected, vars)) << words[0];
    }
  }

  void TearDown() override {
    if (!root_.empty() && getenv("E2E_KEEP") == nullptr) {
      std::error_code ec;
      fs::remove_all(root_, ec);
    }
  }

 private:
  std::string path_;
  std::string root_;
};

void Register(const fs::path& file, const fs::path& base) {
  std::string name = fs::relative(file, base).replace_extension().generic_string();
  for (char& ch : name) {
    if (ch == '/') ch = '.';
  }
  std::string path = file.string();
  testing::RegisterTest("e2e", name.c_str(), nullptr, nullptr, path.c_str(), 0,
                        [path]() -> testing::Test* { return new CaseTest(path); });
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
