// "-f" of a 16 MiB firmware image: the real tamsel binary under the emulator, against copying the
// same file with cat. Beside the time ratio it reports tamsel's own peak memory: the peak
// resident set of the flash run less that of a "-ver" run on the same state (the emulator's
// copies of the regions live in the same process), with the aim of at most three times the
// image plus 10 MiB.
#include <benchmark/benchmark.h>

#include <string>

#include "images.h"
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
  size_t imageSize() const { return image_.size(); }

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
    // One flash first, so that every measured run finds the same regions and writes the same.
    if (Spawn({TAMSEL_EMU_TOOL, "run", state_, "--", TAMSEL_BIN, "-f", imagePath_}) != 0)
      return "the first flash failed";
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

void BM_FirmwareFlash(benchmark::State& state) {
  FlashSetup& setup = Setup();
  if (!setup.error().empty()) {
    state.SkipWithError(setup.error().c_str());
    return;
  }
  long flashPeakKiB = 0;
  RunPaired(
      state,
      [&] {
        long peak = 0;
        const bool ok = Spawn({TAMSEL_EMU_TOOL, "run", setup.state(), "--", TAMSEL_BIN, "-f",
                               setup.imagePath()},
                              "/dev/null", &peak) == 0;
        if (peak > flashPeakKiB) flashPeakKiB = peak;
        return ok;
      },
      [&] {
        return Spawn({setup.cat(), setup.imagePath()}) == 0;
      },
      "vs cat of the same file to /dev/null");

  // The same start-up and state handling without the flash, for the peak and, as a counter, the
  // time: most of a run's time is the emulator loading and saving the 16 MiB regions.
  long versionPeakKiB = 0;
  bool versionOk = false;
  const double versionSeconds = Seconds(
      [&] {
        return Spawn({TAMSEL_EMU_TOOL, "run", setup.state(), "--", TAMSEL_BIN, "-ver"}, "/dev/null",
                     &versionPeakKiB) == 0;
      },
      &versionOk);
  if (!versionOk) {
    state.SkipWithError("the -ver run failed");
    return;
  }
  state.counters["ver_ms"] = benchmark::Counter(versionSeconds * 1e3);
  const double image = static_cast<double>(setup.imageSize()) / kMiB;
  const double own = static_cast<double>(flashPeakKiB - versionPeakKiB) / 1024.0;
  const double aim = 3 * image + 10;
  state.counters["MiB"] = benchmark::Counter(image);
  state.counters["peak_MiB"] = benchmark::Counter(static_cast<double>(flashPeakKiB) / 1024.0);
  state.counters["ver_peak_MiB"] = benchmark::Counter(static_cast<double>(versionPeakKiB) / 1024.0);
  state.counters["own_MiB"] = benchmark::Counter(own);
  state.counters["own_to_aim"] = benchmark::Counter(own / aim);
}
BENCHMARK(BM_FirmwareFlash)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamsel::bench
#endif
