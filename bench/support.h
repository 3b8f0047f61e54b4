// Shared pieces of the benchmarks: scratch directories, child processes with the environment
// the benchmark program was started with, and the paired timing of a subject and its baseline.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scratch.h"

namespace tamsel::bench {

// Environment variables through which the program hands its original environment to the copy
// of itself that runs with the emulator's preload object attached (see main.cpp).
inline constexpr const char* kAttachedVar = "TAMSEL_BENCH_ATTACHED";
inline constexpr const char* kSavedPreloadVar = "TAMSEL_BENCH_SAVED_LD_PRELOAD";
inline constexpr const char* kSavedAsanVar = "TAMSEL_BENCH_SAVED_ASAN_OPTIONS";

// A scratch directory under $TMPDIR (or /tmp), removed with everything in it on destruction or
// by RemoveScratchDirs, whichever comes first.
class ScratchDir {
 public:
  explicit ScratchDir(const char* tag);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  bool ok() const { return !dir_.path().empty(); }
  const std::string& path() const { return dir_.path(); }

 private:
  friend void RemoveScratchDirs();
  testsupport::TempDir dir_;
};

// Removes every scratch directory still there. The program ends with this and _exit: a state
// the emulator's preload object has loaded would otherwise be saved again when the process
// exits, after static objects (and their directories) are gone.
void RemoveScratchDirs();

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes);

// Runs argv[0] (a path) with argv, standard input from /dev/null and standard output to
// stdoutPath (created or emptied; /dev/null by default), in the environment the benchmark
// program was started with (so neither the preload object this program carries nor its emulator
// settings reach the child). What the child writes on standard error is passed on, so a failing
// child says why. The child's exit status (128 + the signal number when a signal ended it), or
// -1 when it could not be started. *peakKiB (when given) receives the child's peak resident set
// in KiB (its rusage ru_maxrss), measured through PeakHelperMain so that this program's own size
// does not count (a child forked from this program starts with its resident set). extraEnv
// ("NAME=VALUE" entries) is added to the environment.
int Spawn(const std::vector<std::string>& argv, const char* stdoutPath = "/dev/null",
          long* peakKiB = nullptr, const std::vector<std::string>& extraEnv = {});

// This program run as "--peak-of FILE -- PROGRAM ARG...": a small process that starts the
// program (forked from itself, so the program's peak resident set starts from its own few pages)
// and writes the program's ru_maxrss in KiB to FILE. Its exit status is the program's, as Spawn
// gives it. True when argv asks for it (status then holds the exit status).
bool PeakHelperMain(int argc, char** argv, int& status);

// The first executable file called name in the directories of PATH (then /usr/bin and /bin);
// empty when there is none.
std::string FindProgram(const char* name);

#if defined(TAMSEL_BENCH_EMULATOR)
// An emulator state in a scratch directory: the default fleet, then adapters up to `adapters`
// behind the default node (IOC numbers from 2, in PCI segment 1, clear of the default fleet's
// locations), checked with one "tamsel -listall"; and the true program to run beside it.
// error() says what failed ("" when it is ready).
class EmulatedFleet {
 public:
  EmulatedFleet(const char* tag, int adapters);
  const std::string& error() const { return error_; }
  const std::string& state() const { return state_; }
  const std::string& trueProgram() const { return true_; }

 private:
  std::string Start(int adapters);

  ScratchDir dir_;
  std::string error_;
  std::string state_;
  std::string true_;
};
#endif

// The middle value (the mean of the two middle ones for an even count); 0 for none.
double Median(std::vector<double> values);

// Seconds a call takes on the monotonic clock; *ok receives what the call returned.
template <class F>
double Seconds(F&& f, bool* ok) {
  const auto start = std::chrono::steady_clock::now();
  *ok = f();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(stop - start).count();
}

// Times subject and baseline (callables returning bool: false is a failure that ends the
// benchmark) once per iteration, alternating which goes first so neither always meets warm
// caches. The benchmark's time is the subject's (register it with UseManualTime()); the
// counters are the baseline's mean time in microseconds ("baseline_us"), the median of the
// iterations' ratios of subject to baseline ("ratio": one slow iteration of either does not move
// it) and the ratio of the totals ("total_ratio"). A goal above 0 is the most the ratio should
// be, reported as the counter "goal". The label names the baseline. Returns the subject's total
// time in seconds (0 after a failure).
template <class S, class B>
double RunPaired(benchmark::State& state, S&& subject, B&& baseline, const char* baselineName,
                 double goal = 0) {
  double subjectTotal = 0;
  double baselineTotal = 0;
  std::vector<double> ratios;
  bool baselineFirst = false;
  for (auto _ : state) {
    bool subjectOk = true;
    bool baselineOk = true;
    double s = 0;
    double b = 0;
    if (baselineFirst) {
      b = Seconds(baseline, &baselineOk);
      s = Seconds(subject, &subjectOk);
    } else {
      s = Seconds(subject, &subjectOk);
      b = Seconds(baseline, &baselineOk);
    }
    baselineFirst = !baselineFirst;
    if (!subjectOk || !baselineOk) {
      state.SkipWithError(!subjectOk ? "the measured operation failed" : "the baseline failed");
      return 0;
    }
    state.SetIterationTime(s);
    subjectTotal += s;
    baselineTotal += b;
    if (b > 0) ratios.push_back(s / b);
  }
  if (baselineTotal > 0) {
    state.counters["baseline_us"] =
        benchmark::Counter(baselineTotal * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["total_ratio"] = benchmark::Counter(subjectTotal / baselineTotal);
    state.counters["ratio"] = benchmark::Counter(Median(ratios));
  }
  if (goal > 0) state.counters["goal"] = benchmark::Counter(goal);
  state.SetLabel(baselineName);
  return subjectTotal;
}

}  // namespace tamsel::bench
