// The end-to-end case format (README.md): what one run of tamsel is made of and what it must
// leave behind, parsed from a case file or one part of a table file. Shared by the runner and
// the fault matrix, which reruns cases with failing exchanges.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace e2e {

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

bool StartsWith(const std::string& s, const std::string& prefix);

// Splits a directive's words at spaces and tabs. A word may be written in double quotes to hold
// spaces ("two words"; inside quotes \" is a quote and \\ a backslash; "" is an empty word).
// An unclosed quote sets *unclosed.
std::vector<std::string> SplitWords(const std::string& s, bool* unclosed = nullptr);

// Parses a case file (or one part of a table file) into c, adding to what c holds; on a format
// error returns false with the reason. With requireAll an exit status and a stdout: section must
// be given; *exitGiven (when given) tells whether this text named an exit status.
bool ParseCase(const std::string& text, Case* c, std::string* error, bool requireAll = true,
               bool* exitGivenOut = nullptr);

}  // namespace e2e
