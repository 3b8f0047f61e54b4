// "-f" of a 16 MiB firmware image: the real tamsel binary under the emulator, on an adapter that
// already holds the image, against copying the same file with cat into a file; the peak memory
// of the same run against the image's size; and the bytes the emulator and the run move, as the
// emulator counts them, in units of the image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "images.h"
#include "process.h"
#include "support.h"

#if defined(TAMSEL_BENCH_EMULATOR)

namespace tamsel::bench {
namespace {

constexpr size_t kImageSize = size_t{16} << 20;
constexpr double kMiB = 1 << 20;

class FlashSetup {
 public:
  FlashSetup() : dir_("flash") { error_ = Start(); }
  const std::string& error() const { return error_; }
  const std::string& state() const { return state_; }
  const std::string& imagePath() const { return imagePath_; }
  const std::string& cat() const { return cat_; }
  std::string scratch(const char* name) const { return dir_.path() + "/" + name; }
  size_t imageSize() const { return image_.size(); }

  std::vector<std::string> flash() const {
    return {TAMSEL_EMU_TOOL, "run", state_, "--", TAMSEL_BIN, "-f", imagePath_};
  }

 private:
  std::string Start() {
    if (!dir_.ok()) return "no scratch directory";
    cat_ = FindProgram("cat");
    if (cat_.empty()) return "no cat program";
    image_ = ChainImage(kImageSize, 64);
    if (image_.empty()) return "could not build the image";
    imagePath_ = dir_.path() + "/firmware.bin";
    if (!WriteFile(imagePath_, image_)) return "could not write the image file";
    state_ = dir_.path() + "/state";
    if (Spawn({TAMSEL_EMU_TOOL, "init", state_}) != 0) return "tamsel-emu init failed";
    // One flash first, so that every measured run finds the image in the adapter and writes the
    // same.
    if (Spawn(flash()) != 0) return "the first flash failed";
    return "";
  }

  ScratchDir dir_;
  std::string error_;
  std::string state_;
  std::string imagePath_;
  std::string cat_;
  std::span<const uint8_t> image_;
};

FlashSetup& Setup() {
  static FlashSetup setup;
  return setup;
}

// Ratio: the flash over cat of the image into a file (goal: 4).
void BM_FirmwareFlash(benchmark::State& state) {
  FlashSetup& setup = Setup();
  if (!setup.error().empty()) {
    state.SkipWithError(setup.error().c_str());
    return;
  }
  const std::string copy = setup.scratch("cat-copy.bin");
  RunPaired(
      state, [&] { return Spawn(setup.flash()) == 0; },
      [&] {
        return Spawn({setup.cat(), setup.imagePath()}, copy.c_str()) == 0;
      },
      "vs cat of the image into a file", 4);
  state.counters["MiB"] = benchmark::Counter(static_cast<double>(setup.imageSize()) / kMiB);
}
BENCHMARK(BM_FirmwareFlash)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// Ratio: the peak resident set of "tamsel-emu run STATE -- tamsel -f" (the emulator's buffers
// live in the same process) over the image's size, the median of the runs (goal: 3).
void BM_FirmwareFlashPeakMemory(benchmark::State& state) {
  FlashSetup& setup = Setup();
  if (!setup.error().empty()) {
    state.SkipWithError(setup.error().c_str());
    return;
  }
  std::vector<double> ratios;
  for (auto _ : state) {
    long peakKiB = 0;
    bool ok = false;
    const double seconds =
        Seconds([&] { return Spawn(setup.flash(), "/dev/null", &peakKiB) == 0; }, &ok);
    if (!ok) {
      state.SkipWithError("the flash failed");
      return;
    }
    state.SetIterationTime(seconds);
    ratios.push_back(static_cast<double>(peakKiB) * 1024.0 /
                     static_cast<double>(setup.imageSize()));
  }
  state.counters["ratio"] = benchmark::Counter(Median(ratios));
  state.counters["goal"] = benchmark::Counter(3);
  state.counters["peak_MiB"] =
      benchmark::Counter(Median(ratios) * static_cast<double>(setup.imageSize()) / kMiB);
  state.SetLabel("peak resident set vs the image's size");
}
BENCHMARK(BM_FirmwareFlashPeakMemory)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The bytes one flash moves, from the emulator's own counters (TAMSEL_EMU_COUNTERS), each in
// units of the image: what the emulator read from and wrote to the state, copied from and to
// tamsel, copied inside itself and scanned (checksums, comparisons), and tamsel's own reads and
// writes through the system (the process's totals less the state's). "copies" adds up every
// move of the image's bytes (all but the scans).
void BM_FirmwareFlashCopies(benchmark::State& state) {
  FlashSetup& setup = Setup();
  if (!setup.error().empty()) {
    state.SkipWithError(setup.error().c_str());
    return;
  }
  const std::string counters = setup.scratch("counters.txt");
  std::map<std::string, double> moved;
  for (auto _ : state) {
    testsupport::WriteFile(counters, "");
    bool ok = false;
    const double seconds = Seconds(
        [&] {
          return Spawn(setup.flash(), "/dev/null", nullptr,
                       {std::string("TAMSEL_EMU_COUNTERS=") + counters}) == 0;
        },
        &ok);
    if (!ok) {
      state.SkipWithError("the flash failed");
      return;
    }
    state.SetIterationTime(seconds);
    moved.clear();
    const std::string text = testsupport::ReadFile(counters);
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      const size_t sp = line.find(' ');
      if (sp != std::string::npos) moved[line.substr(0, sp)] += std::stod(line.substr(sp + 1));
      at = end + 1;
    }
  }
  if (moved.empty()) {
    state.SkipWithError("the emulator reported no counts");
    return;
  }
  const double image = static_cast<double>(setup.imageSize());
  const double programRead = moved["process.read"] - moved["state.read"];
  const double programWritten = moved["process.written"] - moved["state.written"];
  const double copies = moved["state.read"] + moved["state.written"] + moved["caller.in"] +
                        moved["caller.out"] + moved["inside"] + programRead + programWritten;
  for (const char* name :
       {"state.read", "state.written", "caller.in", "caller.out", "inside", "scanned"})
    state.counters[name] = benchmark::Counter(moved[name] / image);
  state.counters["tamsel.read"] = benchmark::Counter(programRead / image);
  state.counters["tamsel.written"] = benchmark::Counter(programWritten / image);
  state.counters["copies"] = benchmark::Counter(copies / image);
  state.SetLabel("image moves of one flash, as the emulator counts them");
}
BENCHMARK(BM_FirmwareFlashCopies)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamsel::bench
#endif
