// Firmware image checks on large images: the checksum and the extended-image walk, each
// against a plain scan of the same bytes; and "tamsel-image inspect" of a 16 MiB image against
// cksum of the same file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <utility>

#include "images.h"
#include "primitiv/flashval.h"
#include "support.h"

namespace tamsel::bench {

namespace img = tamsel::image;

std::span<const uint8_t> ChainImage(size_t size, size_t extras) {
  static std::map<std::pair<size_t, size_t>, img::Bytes> built;
  auto found = built.find({size, extras});
  if (found != built.end()) return found->second;

  img::FirmwareParams params;
  const size_t base = img::BuildFirmware(params).size();
  const size_t perExtra = extras == 0 ? 0 : (size > base ? (size - base) / extras : 0);
  const uint32_t body = static_cast<uint32_t>(
      perExtra > img::kExtHeaderSize ? (perExtra - img::kExtHeaderSize) & ~size_t{3} : 4);
  for (size_t i = 0; i < extras; ++i) {
    img::ExtraExtImage extra;
    extra.type = i + 1 == extras ? kLastExtType : uint8_t{img::kExtFlashLayout};
    extra.bodySize = body;
    params.extra.push_back(extra);
  }
  img::Bytes image = img::BuildFirmware(params);
  // What is left over goes into the firmware proper.
  if (image.size() < size && (size - image.size()) % 4 == 0) {
    params.firmwareBodySize += static_cast<uint32_t>(size - image.size());
    image = img::BuildFirmware(params);
  }
  if (image.size() != size) image.clear();
  return built.emplace(std::make_pair(size, extras), std::move(image)).first->second;
}

[[gnu::noinline]] uint32_t ScanWords(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + i, 4);  // only the cost counts, not the value
    sum += word;
  }
  uint8_t last[4] = {0, 0, 0, 0};
  for (size_t j = 0; i + j < bytes.size(); ++j)
    last[j] = bytes[i + j];
  uint32_t word = 0;
  std::memcpy(&word, last, 4);
  return sum + word;
}

namespace {

constexpr size_t kMiB = size_t{1} << 20;

bool Scan(std::span<const uint8_t> image) {
  benchmark::DoNotOptimize(ScanWords(image));
  return true;
}

// FirmwareChecksum over the whole image (arg: image size in bytes).
void BM_FirmwareChecksum(benchmark::State& state) {
  std::span<const uint8_t> image = ChainImage(static_cast<size_t>(state.range(0)), 64);
  if (image.empty()) {
    state.SkipWithError("could not build the image");
    return;
  }
  const double seconds = RunPaired(
      state,
      [&] {
        U32 sum = FirmwareChecksum(image.data(), static_cast<U32>(image.size()));
        benchmark::DoNotOptimize(sum);
        return sum == 0;
      },
      [&] { return Scan(image); }, "vs summing the image as 32-bit words");
  if (seconds > 0) {
    state.counters["MiB_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) *
                           static_cast<double>(image.size()) / kMiB / seconds);
  }
}
BENCHMARK(BM_FirmwareChecksum)
    ->Arg(1 * kMiB)
    ->Arg(4 * kMiB)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// A look-up of the chain's last extended image in a 4 MiB image (arg: extended images after
// the standard ones). The walk visits only the headers: its cost grows with their number,
// "ns_per_image" stays flat, and the whole walk stays far below one scan of the image.
void BM_ExtendedImageWalk(benchmark::State& state) {
  const size_t extras = static_cast<size_t>(state.range(0));
  std::span<const uint8_t> image = ChainImage(4 * kMiB, extras);
  if (image.empty()) {
    state.SkipWithError("could not build the image");
    return;
  }
  const double seconds = RunPaired(
      state,
      [&] {
        const U8* ext = nullptr;
        U32 extSize = 0;
        BOOLEAN found = GetFirmwareExtendedImage(image.data(), static_cast<U32>(image.size()), &ext,
                                                 &extSize, kLastExtType);
        benchmark::DoNotOptimize(ext);
        return found == TRUE && ext != nullptr;
      },
      [&] { return Scan(image); }, "vs summing the image as 32-bit words");
  // Standard extended images (NVDATA, initialization, boot loader, supported devices) plus the extras.
  if (seconds > 0) {
    state.counters["ns_per_image"] = benchmark::Counter(
        seconds * 1e9 /
        (static_cast<double>(extras + 4) * static_cast<double>(state.iterations())));
  }
}
BENCHMARK(BM_ExtendedImageWalk)
    ->Arg(16)
    ->Arg(256)
    ->Arg(4096)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

#if defined(TAMSEL_IMAGE_TOOL)
// Ratio: "tamsel-image inspect" of a 16 MiB firmware image over cksum of the file (goal: 2.5).
void BM_ImageInspect(benchmark::State& state) {
  static ScratchDir dir("inspect");
  static const std::string cksum = FindProgram("cksum");
  const std::string path = dir.path() + "/firmware.bin";
  static bool written = false;
  if (!written) {
    std::span<const uint8_t> image = ChainImage(16 * kMiB, 64);
    written = !image.empty() && dir.ok() && WriteFile(path, image);
  }
  if (!written || cksum.empty()) {
    state.SkipWithError(!written ? "could not write the image" : "no cksum program");
    return;
  }
  RunPaired(
      state,
      [&] {
        return Spawn({TAMSEL_IMAGE_TOOL, "inspect", path}) == 0;
      },
      [&] {
        return Spawn({cksum, path}) == 0;
      },
      "vs cksum of the same file", 2.5);
}
BENCHMARK(BM_ImageInspect)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

}  // namespace tamsel::bench
