// The emulator at 128 adapters, the most the utility handles: a "tamsel -listall" under this
// build's emulator against the same run under the emulator of an earlier build (the program
// named by TAMSEL_BENCH_BASELINE_EMU, which scripts/bench-emulator builds from the commit
// before the emulator kept blobs on disk until needed), and "tamsel-emu run STATE -- true"
// against "tamsel -listall" under this build's emulator: what checking and loading a large
// state costs next to using it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support.h"

#if defined(TAMSEL_BENCH_EMULATOR)
namespace tamsel::bench {
namespace {

constexpr int kAdapters = 128;

EmulatedFleet& Fleet() {
  static EmulatedFleet fleet("fleet128", kAdapters);
  return fleet;
}

bool Listall(const char* emu) {
  return Spawn({emu, "run", Fleet().state(), "--", TAMSEL_BIN, "-listall"}) == 0;
}

// Ratio: this build's emulator over the earlier build's, same fleet, same tamsel (goal: 1/3).
void BM_Listall128VsEarlierEmulator(benchmark::State& state) {
  const char* baseline = std::getenv("TAMSEL_BENCH_BASELINE_EMU");
  if (baseline == nullptr || *baseline == '\0') {
    state.SkipWithError(
        "TAMSEL_BENCH_BASELINE_EMU names no earlier tamsel-emu "
        "(scripts/bench-emulator builds one)");
    return;
  }
  if (!Fleet().error().empty()) {
    state.SkipWithError(Fleet().error().c_str());
    return;
  }
  if (!Listall(baseline)) {
    state.SkipWithError("the earlier emulator cannot run tamsel -listall on the fleet");
    return;
  }
  RunPaired(
      state, [] { return Listall(TAMSEL_EMU_TOOL); }, [&] { return Listall(baseline); },
      "vs the same -listall under the earlier emulator");
}
BENCHMARK(BM_Listall128VsEarlierEmulator)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// Ratio: an emulator run of true over an emulator run of tamsel -listall (goal: 1/4).
void BM_EmptyRun128VsListall(benchmark::State& state) {
  if (!Fleet().error().empty()) {
    state.SkipWithError(Fleet().error().c_str());
    return;
  }
  RunPaired(
      state,
      [] {
        return Spawn({TAMSEL_EMU_TOOL, "run", Fleet().state(), "--", Fleet().trueProgram()}) == 0;
      },
      [] { return Listall(TAMSEL_EMU_TOOL); }, "vs tamsel -listall under the same emulator");
}
BENCHMARK(BM_EmptyRun128VsListall)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Ratio: tamsel -listall under the emulator over true under the same emulator run, 128 adapters
// (goal: 3).
void BM_Listall128VsEmptyRun(benchmark::State& state) {
  if (!Fleet().error().empty()) {
    state.SkipWithError(Fleet().error().c_str());
    return;
  }
  RunPaired(
      state, [] { return Listall(TAMSEL_EMU_TOOL); },
      [] {
        return Spawn({TAMSEL_EMU_TOOL, "run", Fleet().state(), "--", Fleet().trueProgram()}) == 0;
      },
      "vs true under tamsel-emu run on the same state", 3);
}
BENCHMARK(BM_Listall128VsEmptyRun)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamsel::bench
#endif
