// A whole "tamsel -listall" run against the emulator's default fleet, against running true
// under the same emulator run: the ratio is what the utility itself costs.
#include <benchmark/benchmark.h>

#include <string>

#include "support.h"

#if defined(TAMSEL_BENCH_EMULATOR)
namespace tamsel::bench {
namespace {

class ListallSetup {
 public:
  ListallSetup() : dir_("listall") { error_ = Start(); }
  const std::string& error() const { return error_; }
  const std::string& state() const { return state_; }
  const std::string& trueProgram() const { return true_; }

 private:
  std::string Start() {
    if (!dir_.ok()) return "no scratch directory";
    true_ = FindProgram("true");
    if (true_.empty()) return "no true program";
    state_ = dir_.path() + "/state";
    if (Spawn({TAMSEL_EMU_TOOL, "init", state_}) != 0) return "tamsel-emu init failed";
    if (Spawn({TAMSEL_EMU_TOOL, "run", state_, "--", TAMSEL_BIN, "-listall"}) != 0)
      return "tamsel -listall failed against the default fleet";
    return "";
  }

  ScratchDir dir_;
  std::string error_;
  std::string state_;
  std::string true_;
};

void BM_ListAll(benchmark::State& state) {
  static ListallSetup setup;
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

}  // namespace
}  // namespace tamsel::bench
#endif
