// Running library scenarios against the emulated driver: each scenario runs in a child process
// that attaches to its own emulator state directory, so every test sees a fresh fleet.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tempdir.h"

// A state directory in a scratch folder of its own, made by the emulator tool.
class EmuFleet {
 public:
  // `init` with or without --empty.
  explicit EmuFleet(bool empty);
  EmuFleet(const EmuFleet&) = delete;
  EmuFleet& operator=(const EmuFleet&) = delete;

  // Runs the emulator tool on this directory with the given arguments; true on exit 0.
  bool Tool(const std::string& subcommand, const std::vector<std::string>& args) const;
  const std::string& Dir() const { return dir_; }
  const std::string& TranscriptPath() const { return transcript_; }

  // Runs body in a child process attached to this fleet (transcript switched on unless
  // transcript is false). Returns true when the child finished without a test failure.
  bool RunAttached(const std::function<void()>& body, bool transcript = true) const;

  // The transcript lines written so far.
  std::vector<std::string> Transcript() const;

 private:
  testsupport::TempDir scratch_{"tamsel-lib-test"};
  std::string root_;
  std::string dir_;
  std::string transcript_;
};

// Number of lines that contain every one of the given fragments.
size_t CountLines(const std::vector<std::string>& lines, const std::vector<std::string>& fragments);
