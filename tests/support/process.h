// Runs a program (never through a shell) with chosen arguments, environment, working folder
// and standard input, and hands back its exit status and what it wrote. Used by the tests and
// the benchmarks alike (library tamsel_process; it needs nothing beyond the standard library).
//
//   testsupport::Process p{{"/path/to/tamsel", "-listall"}};
//   p.env = {"ASAN_OPTIONS=detect_leaks=0"};
//   p.input = "quit\n";
//   testsupport::ProcessResult r = testsupport::RunProcess(p);
//   EXPECT_EQ(r.status, 0) << r.Describe();
//
// A bare program name is looked up in PATH. Standard output and standard error are collected
// through files, so a program that writes much cannot block on a full pipe.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct Process {
  Process() = default;
  explicit Process(std::vector<std::string> arguments) : argv(std::move(arguments)) {}

  std::vector<std::string> argv;  // argv[0] is the program
  // "NAME=value" entries added to (or replacing in) the test's own environment; "NAME" alone
  // removes NAME.
  std::vector<std::string> env;
  bool onlyEnv = false;  // env is the program's whole environment: nothing of the test's own
  std::string dir;       // working folder; empty: the test's own
  std::string input;  // standard input, then end of input (a regular file, as a redirection gives)
  bool inputFromNull = false;  // standard input is /dev/null instead
  // Each entry makes a descriptor of the program (0 or 3 to 9) the read end of a pipe that
  // holds the content, its write end closed (as a shell's pipe or process substitution gives).
  // The content must fit the pipe's buffer (64 KiB).
  std::vector<std::pair<int, std::string>> pipes;
  // STDOUT_FILENO or STDERR_FILENO: that descriptor is the slave side of a new pseudo-terminal
  // (the program's controlling terminal, output taken as written, without line-end
  // translation); what reaches it is collected in place of that stream.
  int terminal = -1;
  bool mergeStderr = false;  // standard error goes where standard output goes, in one stream
  // Standard output goes into this file (created or emptied) instead of being collected.
  std::string outputFile;
  // Descriptors the program starts with closed (as a shell's "n>&-" gives), e.g. 1 and 2.
  std::vector<int> closed;
  int timeoutSeconds = 30;  // the program is killed after this long; 0: no limit
};

struct ProcessResult {
  bool started = false;   // false: the program could not be started (see err)
  bool timedOut = false;  // killed after the time limit
  int status = -1;        // exit status; 128 + the signal number when a signal ended it
  long peakKiB = 0;       // the program's peak resident set in KiB (its rusage ru_maxrss)
  std::string out;
  std::string err;
  // The command line, status and both streams, for a failure message.
  std::string Describe() const;
  std::vector<std::string> argv;
};

// "ASAN_OPTIONS=..." for a program's environment: the test's own ASAN_OPTIONS with
// verify_asan_link_order=0 added, so a sanitized program runs under the emulator's preload object.
std::string PreloadAsanOptions();

// Runs the program to its end (or the time limit).
ProcessResult RunProcess(const Process& process);

// A program started beside the test (standard input /dev/null, output into the two files) and
// collected later with AwaitProcess. Of the process, its arguments, environment and working
// folder count.
pid_t StartProcess(const Process& process, const std::string& outPath, const std::string& errPath);
// Waits for a program of StartProcess, killing it after timeoutSeconds (0: never): its exit
// status as RunProcess gives it, or -1 when it was killed or never started.
int AwaitProcess(pid_t pid, int timeoutSeconds = 30);

// The whole content of a file ("" when it cannot be read), and a file written whole.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& content);

// s with every occurrence of key replaced by value (a value holding the key is not rescanned).
std::string ReplaceAll(std::string s, const std::string& key, const std::string& value);

}  // namespace testsupport
