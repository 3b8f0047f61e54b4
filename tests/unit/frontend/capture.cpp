#include "capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "intrfc/userintf.h"
#include "manager/adapters.h"
#include "output_capture.h"
#include "pal/linux/linuxpal.h"
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_output.h"
#include "scratch.h"

std::vector<TestAdapter> DefaultAdapters() {
  return {
      {0x01000001, 0x0072, 2, 0x1000, 0x3020, 0x03, 0x00, 0x0, true},
      {0x01000002, 0x0081, 3, 0x1000, 0x3050, 0x84, 0x00, 0x0, true},
  };
}

// The fleet of the running test: the front end forgets its adapter list at the end of a run
// (the records are released with the run's memory), so each run gets it again.
static std::vector<TestAdapter> gFleet;

// Restores only the adapter list; IOC states stay as the previous run left them.
static void BuildAdapterList() {
  ClearAdapterList();
  U32 index = 0;
  for (const TestAdapter& a : gFleet) {
    // The address goes in as device, function, bus, while TestAdapter holds bus first.
    CreateAdapter(a.handle, index, 0x1000, a.deviceID, a.ssvID, a.ssID, a.revID, a.dev, a.func,
                  a.bus, 0);
    index++;
  }
}

void SetUpPlatform(const std::vector<TestAdapter>& adapters) {
  PalInit();
  ClearAdapterList();
  gFleet = adapters;
  U32 index = 0;
  for (const TestAdapter& a : adapters) {
    CreateAdapter(a.handle, index, 0x1000, a.deviceID, a.ssvID, a.ssID, a.revID, a.dev, a.func,
                  a.bus, 0);
    // The index counts every adapter, listed or not, so a skipped entry does not shift the numbers
    // of later ones.
    if (a.inIocTable) {
      PalAddIocStateEntry(index, a.handle);
    }
    index++;
  }
}

static std::unique_ptr<testsupport::StdoutCapture> gCapture;

void BeginCapture() {
  gCapture = std::make_unique<testsupport::StdoutCapture>();
}

std::string EndCapture() {
  // Without a BeginCapture the result is an empty string. The text must be taken before the
  // capture object is destroyed.
  std::string text = gCapture != nullptr ? gCapture->Take() : std::string();
  gCapture.reset();
  return text;
}

void SetStdin(const std::string& text) {
  std::string path = ScratchDir() + "/stdin.txt";
  {
    // The inner block closes the stream, so the text is on disk before freopen opens the file.
    std::ofstream f(path, std::ios::binary);
    f << text;
  }
  ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
}

RunResult RunFrontEnd(const std::vector<std::string>& args, const std::string& input,
                      bool adaptersFound) {
  std::vector<std::string> words = {"tamsel"};
  words.insert(words.end(), args.begin(), args.end());
  // These pointers lead into the strings of words, which must not grow or change from here on.
  std::vector<CHAR*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  // The closing null is not counted: {"-c", "1"} gives a count of 3 and a null at argv[3].
  argv.push_back(nullptr);
  SetStdin(input);
  if (adapterList == nullptr) BuildAdapterList();
  PalSetLogArguments(static_cast<U16>(words.size()), argv.data());
  RunResult r{FALSE, ""};
  r.out = CaptureStdout([&] {
    r.result = UserInterfaceEntry(static_cast<U16>(words.size()), argv.data(), TRUE,
                                  adaptersFound ? TRUE : FALSE);
  });
  return r;
}

// The scratch folder of this test program, removed when it ends. A program that cannot make one
// has nowhere to put its files, so it stops.
static const testsupport::TempDir& ProgramScratch() {
  static const testsupport::TempDir dir("tfe");
  if (dir.path().empty()) {
    std::fprintf(stderr, "no scratch folder under /tmp\n");
    std::abort();
  }
  return dir;
}

std::string ScratchDir() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                     : std::string("global");
  // Parameterised tests have slashes in their names, which would otherwise make nested folders.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::string dir = ProgramScratch().Path(name);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string WriteFile(const std::string& name, const std::string& content) {
  std::string path = ScratchDir() + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f << content;
  return path;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Lies directly in the program's folder, so tests using the same name share the file.
std::string ShortPath(const std::string& name) {
  return ProgramScratch().Path(name);
}

void WriteFileAt(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary);
  f << content;
}
