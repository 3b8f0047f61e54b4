// A whole "tamsel -listall" run against the emulator's default fleet, against running true
// under the same emulator run: the ratio is what the utility itself costs. And "tamsel -ver"
// against true.
#include <benchmark/benchmark.h>

#include <string>

#include "support.h"

#if defined(TAMSEL_BENCH_EMULATOR)
namespace tamsel::bench {
namespace {

void BM_ListAll(benchmark::State& state) {
  static EmulatedFleet setup("listall", 2);  // the default fleet
  if (!setup.error().empty()) {
    state.SkipWithError(setup.error().c_str());
    return;
  }
  RunPaired(
      state,
      [&] {
        return Spawn({TAMSEL_EMU_TOOL, "run", setup.state(), "--", TAMSEL_BIN, "-listall"}) == 0;
      },
      [&] {
        return Spawn({TAMSEL_EMU_TOOL, "run", setup.state(), "--", setup.trueProgram()}) == 0;
      },
      "vs true under the same emulator run");
}
BENCHMARK(BM_ListAll)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// "tamsel -ver" on its own (no emulator: start-up, banner and version on a host without the
// driver) against true (goal: 2).
void BM_Version(benchmark::State& state) {
  static const std::string trueProgram = FindProgram("true");
  if (trueProgram.empty()) {
    state.SkipWithError("no true program");
    return;
  }
  RunPaired(
      state,
      [] {
        return Spawn({TAMSEL_BIN, "-ver"}) == 0;
      },
      [] { return Spawn({trueProgram}) == 0; }, "vs true", 2);
}
BENCHMARK(BM_Version)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamsel::bench
#endif
