// tamsel-bench: runs the benchmarks and ends with a summary of their ratios to the baselines.
//
// The emulator benchmarks need the emulator's preload object in this process from its start,
// so the program first runs itself again with the object appended to LD_PRELOAD (an existing
// list stays first). The original LD_PRELOAD and ASAN_OPTIONS are handed over, so the programs
// the benchmarks start (cat, tamsel-emu) get the environment this program was started with.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support.h"

namespace {

using benchmark::BenchmarkReporter;
using benchmark::ConsoleReporter;

// The console report, then one line per run with its ratio and the baseline it was measured
// against (names without the "/iterations:N" and "/manual_time" parts every run carries).
class RatioReporter : public ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failed_ = true;
        lines_.push_back({ShortName(run), -1.0, "failed: " + run.error_message, 0.0});
        continue;
      }
      auto ratio = run.counters.find("ratio");
      auto goal = run.counters.find("goal");
      if (ratio != run.counters.end())
        lines_.push_back({ShortName(run), ratio->second.value, run.report_label,
                          goal != run.counters.end() ? goal->second.value : 0.0});
    }
  }

  bool failed() const { return failed_; }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (lines_.empty()) return;
    size_t width = 0;
    for (const Line& l : lines_)
      width = std::max(width, l.name.size());
    std::printf(
        "\nRatios to the baselines measured in the same run (the median of the paired runs' "
        "ratios; the goal is the most it should be):\n");
    std::printf("  %-*s  %10s  %8s  %-8s  %s\n", static_cast<int>(width), "benchmark", "ratio",
                "goal", "", "against");
    for (const Line& l : lines_) {
      char goal[32] = "-";
      if (l.goal > 0) std::snprintf(goal, sizeof goal, "<= %.4g", l.goal);
      const char* verdict = l.ratio < 0 || l.goal <= 0 ? "" : l.ratio <= l.goal ? "met" : "MISSED";
      if (l.ratio < 0) {
        std::printf("  %-*s  %10s  %8s  %-8s  %s\n", static_cast<int>(width), l.name.c_str(), "-",
                    goal, verdict, l.note.c_str());
      } else {
        std::printf("  %-*s  %10.4f  %8s  %-8s  %s\n", static_cast<int>(width), l.name.c_str(),
                    l.ratio, goal, verdict, l.note.c_str());
      }
    }
    std::fflush(stdout);
  }

 private:
  static std::string ShortName(const Run& run) {
    std::string name = run.benchmark_name();
    for (const char* part : {"/manual_time", "/real_time"}) {
      size_t at = name.find(part);
      if (at != std::string::npos) name.erase(at, std::strlen(part));
    }
    size_t at = name.find("/iterations:");
    if (at != std::string::npos) {
      size_t end = name.find('/', at + 1);
      name.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return name;
  }

  struct Line {
    std::string name;
    double ratio;
    std::string note;
    double goal;  // 0: none
  };
  std::vector<Line> lines_;
  bool failed_ = false;
};

#if defined(TAMSEL_BENCH_EMULATOR)
// Runs the program again with the preload object attached; returns only when that failed.
void AttachEmulator(char** argv) {
  using namespace tamsel::bench;
  const char* preload = std::getenv("LD_PRELOAD");
  const char* asan = std::getenv("ASAN_OPTIONS");
  if (preload != nullptr) setenv(kSavedPreloadVar, preload, 1);
  if (asan != nullptr) setenv(kSavedAsanVar, asan, 1);
  auto append = [](const char* name, const char* old, const char* item) {
    std::string value =
        old != nullptr && *old != '\0' ? std::string(old) + ":" + item : std::string(item);
    setenv(name, value.c_str(), 1);
  };
  append("LD_PRELOAD", preload, TAMSEL_EMU_PRELOAD);
  append("ASAN_OPTIONS", asan, "verify_asan_link_order=0");
  setenv(kAttachedVar, "1", 1);
  execv("/proc/self/exe", argv);
  std::perror("tamsel-bench: running again with the emulator attached");
}
#endif

bool ConsoleFormat(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* opt = "--benchmark_format=";
    if (std::strncmp(argv[i], opt, std::strlen(opt)) == 0 &&
        std::strcmp(argv[i] + std::strlen(opt), "console") != 0)
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; tamsel::bench::PeakHelperMain(argc, argv, status)) return status;
#if defined(TAMSEL_BENCH_EMULATOR)
  if (std::getenv(tamsel::bench::kAttachedVar) == nullptr) {
    AttachEmulator(argv);
    return 1;
  }
#endif
  const bool console = ConsoleFormat(argc, argv);
  bool failed = false;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (console) {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    failed = reporter.failed();
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  tamsel::bench::RemoveScratchDirs();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(failed ? 1 : 0);
}
