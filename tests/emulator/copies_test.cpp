// How often a firmware flash moves the image: the real tamsel binary flashes a 16 MiB image
// onto an adapter of the emulated default fleet that already holds it, and the emulator's own
// counters (TAMSEL_EMU_COUNTERS) tell the bytes each part of the exchange moved. The bounds are
// what the exchange needs, so a copy that comes back shows here as a number.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "tempdir.h"

namespace {

const std::string kTool = EMU_TOOL;
const std::string kTamsel = TAMSEL_BIN;
const std::string kImageTool = TAMSEL_IMAGE_TOOL;

testsupport::ProcessResult RunProgram(std::vector<std::string> argv,
                                      std::vector<std::string> env = {}) {
  testsupport::Process p(std::move(argv));
  p.env = {"ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  p.env.insert(p.env.end(), env.begin(), env.end());
  p.timeoutSeconds = 120;
  return testsupport::RunProcess(p);
}

// The counters of one or more processes, added up by name.
std::map<std::string, double> ReadCounters(const std::string& path) {
  std::map<std::string, double> counts;
  std::istringstream in(testsupport::ReadFile(path));
  std::string name;
  double value = 0;
  while (in >> name >> value)
    counts[name] += value;
  return counts;
}

TEST(EmuCopies, FlashOfSixteenMiBMovesTheImageAsOftenAsTheExchangeNeeds) {
  testsupport::TempDir tmp("emu-copies");
  const std::string state = tmp.Path("state");
  const std::string image = tmp.Path("big.fw");
  const std::string counters = tmp.Path("counters.txt");
  ASSERT_EQ(RunProgram({kTool, "init", state}).status, 0);
  testsupport::ProcessResult built =
      RunProgram({kImageTool, "firmware", "--out", image, "--body-size", "16711680"});
  ASSERT_EQ(built.status, 0) << built.Describe();
  const double size = static_cast<double>(testsupport::ReadFile(image).size());
  ASSERT_GT(size, 16.7e6);

  // The first flash puts the image into the adapter; the second is the one measured.
  testsupport::ProcessResult first = RunProgram({kTool, "run", state, "--", kTamsel, "-f", image});
  ASSERT_EQ(first.status, 0) << first.Describe();
  testsupport::ProcessResult flash = RunProgram({kTool, "run", state, "--", kTamsel, "-f", image},
                                                {"TAMSEL_EMU_COUNTERS=" + counters});
  ASSERT_EQ(flash.status, 0) << flash.Describe();
  std::map<std::string, double> n = ReadCounters(counters);
  ASSERT_FALSE(n.empty()) << "the emulator wrote no counters";
  for (auto& [name, bytes] : n)
    bytes /= size;  // in units of the image
  const double tamselRead = n["process.read"] - n["state.read"];
  const double tamselWritten = n["process.written"] - n["state.written"];

  std::string all;
  for (const auto& [name, images] : n) {
    char line[96];
    std::snprintf(line, sizeof line, "  %-16s %6.3f\n", name.c_str(), images);
    all += line;
  }
  RecordProperty("image_moves", all);
  std::printf("image moves of one flash, in units of the image:\n%s", all.c_str());

  // tamsel reads its file once and writes nothing of the image.
  EXPECT_NEAR(tamselRead, 1.0, 0.05) << all;
  EXPECT_LT(tamselWritten, 0.05) << all;
  // The image crosses into the emulator once (the download) and back twice (the upload the
  // NVDATA check reads and the read-back after the download).
  EXPECT_NEAR(n["caller.in"], 1.0, 0.05) << all;
  EXPECT_NEAR(n["caller.out"], 2.0, 0.05) << all;
  // The state gives the flash region once (for the first upload) and, for the reset's
  // comparison, the running image. The new firmware and backup regions are each compared with
  // their file before it is written: the adapter already holds the image, so neither is written.
  EXPECT_LE(n["state.read"], 4.05) << all;
  EXPECT_LT(n["state.written"], 0.05) << all;
  // Inside the emulator nothing is copied: the downloaded image becomes the firmware region and
  // the backup region shares it. One checksum, the reset's comparison and the two before the
  // save.
  EXPECT_LT(n["inside"], 0.05) << all;
  EXPECT_LE(n["scanned"], 4.05) << all;
}

}  // namespace
