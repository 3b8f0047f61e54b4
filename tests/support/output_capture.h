// Test helpers: what code in this process writes to standard output, captured into a string,
// and console input fed from a string. Both swap the process's descriptors (the C streams are
// flushed first), so output of any kind is caught: printf, fwrite, write(1, ...).
//
//   testsupport::StdoutCapture capture;
//   RunSomething();
//   EXPECT_EQ(capture.Take(), "expected text");
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

// Captures standard output from construction until Take() (or destruction).
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Ends the capture and returns what was written; later calls return "".
  std::string Take();

 private:
  void Restore();
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// Standard input reads the given bytes, then end of input, from construction until destruction.
class StdinFeed {
 public:
  explicit StdinFeed(const std::string& bytes);
  ~StdinFeed();
  StdinFeed(const StdinFeed&) = delete;
  StdinFeed& operator=(const StdinFeed&) = delete;

 private:
  int saved_ = -1;
};

// Runs fn with standard output captured and returns what it wrote.
template <typename Fn>
std::string CaptureStdout(Fn&& fn) {
  StdoutCapture capture;
  fn();
  return capture.Take();
}

}  // namespace testsupport
