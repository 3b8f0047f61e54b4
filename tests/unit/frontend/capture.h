// Test helpers: run the front end with a chosen adapter list and console input, capturing what
// it prints on standard output.
#pragma once

#include <string>
#include <vector>

#include "common/basetypes.h"

struct TestAdapter {
  U32 handle;
  U16 deviceID;
  U8 revID;
  U16 ssvID;
  U16 ssID;
  U8 bus;
  U8 dev;
  U8 func;
  bool inIocTable;  // false: the platform knows no state for it (reads as fault)
};

// The fleet most tests use: a Mosk B2 at 3:0:0 (1000:3020) and a Darro_2 C1 at 84:0:0.
std::vector<TestAdapter> DefaultAdapters();

// Starts the platform afresh and fills the adapter list and the IOC state table.
void SetUpPlatform(const std::vector<TestAdapter>& adapters);

struct RunResult {
  BOOLEAN result;
  std::string out;
};

// Runs UserInterfaceEntry over {"tamsel", args...} with the given console input.
RunResult RunFrontEnd(const std::vector<std::string>& args, const std::string& input = "",
                      bool adaptersFound = true);

// Captures standard output around fn.
template <typename Fn>
std::string CaptureStdout(Fn fn);

// A fresh scratch directory for the calling test, and a file written there.
std::string ScratchDir();
std::string WriteFile(const std::string& name, const std::string& content);
std::string ReadFile(const std::string& path);
// A short path for files whose name passes through a string argument (at most 49 characters).
std::string ShortPath(const std::string& name);
void WriteFileAt(const std::string& path, const std::string& content);

// Replaces standard input with the given text (end of input after it).
void SetStdin(const std::string& text);

// Standard output capture, as two halves for use around arbitrary code.
void BeginCapture();
std::string EndCapture();

template <typename Fn>
std::string CaptureStdout(Fn fn) {
  BeginCapture();
  fn();
  return EndCapture();
}
