// The bytes the emulator moves, counted by kind, so that how often the data path handles a
// region shows as a number. The counts belong to the process the emulator serves; when
// TAMSEL_EMU_COUNTERS names a file, the preload object appends them to it as the process ends
// (see CountersText).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace emu {

struct CopyCounters {
  std::atomic<uint64_t> stateRead{0};     // read from the state directory's files
  std::atomic<uint64_t> stateWritten{0};  // written to the state directory's files
  std::atomic<uint64_t> fromCaller{0};    // copied out of the served program's memory
  std::atomic<uint64_t> toCaller{0};      // copied into it
  std::atomic<uint64_t> inside{0};        // copied from one buffer of the emulator to another
  std::atomic<uint64_t> scanned{0};       // read by checksums and comparisons
};

CopyCounters& Counters();

inline void Count(std::atomic<uint64_t>& counter, size_t bytes) {
  counter.fetch_add(bytes, std::memory_order_relaxed);
}

// The counts as "NAME VALUE" lines, then the process's own read and write totals through the
// system (rchar and wchar of /proc/self/io, which take in the state files' bytes as well) as
// "process.read" and "process.written".
std::string CountersText();

inline constexpr const char* kCountersEnv = "TAMSEL_EMU_COUNTERS";

}  // namespace emu
