// The chunked upload of a 4 MiB firmware region through the emulated driver and controller,
// against copying the same bytes with cat; the whole "-uflash" command of the tamsel program on
// a 16 MiB flash against cat into a file; and "-ufirmware" of a 16 MiB firmware region into a
// file against dd writing the same bytes into a file and flushing them to the disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "images.h"
#include "support.h"

#if defined(TAMSEL_BENCH_EMULATOR)
#include "VornLib2.h"
#include "init/getadapters.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_wrap.h"

namespace tamsel::bench {
namespace {

constexpr size_t kRegionSize = size_t{4} << 20;
constexpr U8 kFirmwareRegion = 0x01;

// A state whose adapter 0 holds a 4 MiB firmware region, the library started against it (as
// the utility's start-up does), and the region's bytes in a file for cat. Made once: the
// emulator attaches a state to a process at its first control-node open and keeps it.
class UploadSetup {
 public:
  UploadSetup() : dir_("upload") { error_ = Start(); }
  const std::string& error() const { return error_; }
  U32 handle() const { return handle_; }
  const std::string& imagePath() const { return imagePath_; }
  const std::string& cat() const { return cat_; }
  std::span<const uint8_t> image() const { return image_; }

 private:
  std::string Start() {
    if (std::getenv(kAttachedVar) == nullptr)
      return "the emulator's preload object is not attached";
    if (!dir_.ok()) return "no scratch directory";
    cat_ = FindProgram("cat");
    if (cat_.empty()) return "no cat program";
    image_ = ChainImage(kRegionSize, 64);
    if (image_.empty()) return "could not build the image";
    imagePath_ = dir_.path() + "/firmware.bin";
    if (!WriteFile(imagePath_, image_)) return "could not write the image file";
    const std::string state = dir_.path() + "/state";
    if (Spawn({TAMSEL_EMU_TOOL, "init", state}) != 0) return "tamsel-emu init failed";
    if (Spawn({TAMSEL_EMU_TOOL, "blob", state, "--adapter", "0", "flash.firmware", "--file",
               imagePath_}) != 0)
      return "tamsel-emu blob failed";

    setenv("TAMSEL_EMU_STATE", state.c_str(), 1);
    U32 count = 0;
    VORNLIB2_ADAPTER_INFO info;
    std::memset(&info, 0, sizeof info);
    U32 infoSize = sizeof info;
    if (VornLib2Init() != ZANDRI_STATUS_SUCCESS) return "the library did not start";
    if (VornLib2GetAdapterCount(&count, TAMSEL_DISCOVERY_FLAGS) != ZANDRI_STATUS_SUCCESS ||
        count == 0)
      return "the library found no adapter";
    if (VornLib2GetAdapterInfo(0, nullptr, &info, &infoSize) != ZANDRI_STATUS_SUCCESS)
      return "no information on adapter 0";
    handle_ = info.Handle;

    // The region comes back whole and unchanged.
    U8* data = nullptr;
    U32 length = 0;
    U16 status = 0;
    U32 logInfo = 0;
    const bool same =
        HandleFirmwareUpload(handle_, kFirmwareRegion, &data, &length, 0, &status, &logInfo) &&
        length == image_.size() && std::memcmp(data, image_.data(), length) == 0;
    MemFree(data);
    return same ? "" : "the uploaded region differs from the stored one";
  }

  ScratchDir dir_;
  std::string error_;
  std::string imagePath_;
  std::string cat_;
  std::span<const uint8_t> image_;
  U32 handle_ = 0;
};

UploadSetup& Setup() {
  static UploadSetup setup;
  return setup;
}

void BM_FirmwareUpload(benchmark::State& state) {
  UploadSetup& setup = Setup();
  if (!setup.error().empty()) {
    state.SkipWithError(setup.error().c_str());
    return;
  }
  const U32 handle = setup.handle();
  const size_t expected = setup.image().size();
  RunPaired(
      state,
      [&] {
        U8* data = nullptr;
        U32 length = 0;
        U16 status = 0;
        U32 logInfo = 0;
        const bool ok =
            HandleFirmwareUpload(handle, kFirmwareRegion, &data, &length, 0, &status, &logInfo) &&
            length == expected;
        MemFree(data);
        return ok;
      },
      [&] {
        return Spawn({setup.cat(), setup.imagePath()}) == 0;
      },
      "vs cat of the same bytes to /dev/null");
  state.counters["MiB"] = benchmark::Counter(static_cast<double>(expected) / (1 << 20));
}
BENCHMARK(BM_FirmwareUpload)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// "-uflash" of a 16 MiB emulated flash by the tamsel program (start-up, discovery, the upload in
// 64 KiB pieces and the whole-file write beside the target, flushed and renamed), against cat
// of a file of the same bytes into a file.
constexpr size_t kFlashFirmwareSize = (size_t{16} << 20) - (size_t{64} << 10);

class FlashCommandSetup {
 public:
  FlashCommandSetup() : dir_("uflash") { error_ = Start(); }
  const std::string& error() const { return error_; }
  const std::string& state() const { return state_; }
  const std::string& output() const { return output_; }
  const std::string& reference() const { return reference_; }
  const std::string& cat() const { return cat_; }
  size_t size() const { return size_; }

 private:
  std::string Start() {
    if (!dir_.ok()) return "no scratch directory";
    cat_ = FindProgram("cat");
    if (cat_.empty()) return "no cat program";
    const std::span<const uint8_t> image = ChainImage(kFlashFirmwareSize, 64);
    if (image.empty()) return "could not build the image";
    const std::string imagePath = dir_.path() + "/firmware.bin";
    if (!WriteFile(imagePath, image)) return "could not write the image file";
    state_ = dir_.path() + "/state";
    if (Spawn({TAMSEL_EMU_TOOL, "init", state_}) != 0) return "tamsel-emu init failed";
    if (Spawn({TAMSEL_EMU_TOOL, "blob", state_, "--adapter", "0", "flash.firmware", "--file",
               imagePath}) != 0)
      return "tamsel-emu blob failed";
    // One run makes the reference file cat copies: the same bytes as every upload.
    reference_ = dir_.path() + "/reference.bin";
    output_ = dir_.path() + "/flash.bin";
    if (Spawn({TAMSEL_EMU_TOOL, "run", state_, "--", TAMSEL_BIN, "-o", "-uflash", reference_}) != 0)
      return "tamsel -uflash failed";
    std::error_code ec;
    size_ = static_cast<size_t>(std::filesystem::file_size(reference_, ec));
    if (ec || size_ < kFlashFirmwareSize) return "the uploaded flash is too short";
    return "";
  }

  ScratchDir dir_;
  std::string error_;
  std::string state_;
  std::string output_;
  std::string reference_;
  std::string cat_;
  size_t size_ = 0;
};

void BM_UploadFlashCommand(benchmark::State& state) {
  static FlashCommandSetup setup;
  if (!setup.error().empty()) {
    state.SkipWithError(setup.error().c_str());
    return;
  }
  const std::string catOutput = setup.output() + ".cat";
  RunPaired(
      state,
      [&] {
        return Spawn({TAMSEL_EMU_TOOL, "run", setup.state(), "--", TAMSEL_BIN, "-o", "-uflash",
                      setup.output()}) == 0;
      },
      [&] {
        return Spawn({setup.cat(), setup.reference()}, catOutput.c_str()) == 0;
      },
      "vs cat of the same bytes into a file");
  state.counters["MiB"] = benchmark::Counter(static_cast<double>(setup.size()) / (1 << 20));
}
BENCHMARK(BM_UploadFlashCommand)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// "-ufirmware" of a 16 MiB firmware region (start-up, discovery, the upload in 64 KiB pieces,
// the output file written beside the target, flushed and renamed) against "dd bs=1M
// conv=fsync" of a file of the same bytes into a file (goal: 1.5).
class FirmwareCommandSetup {
 public:
  FirmwareCommandSetup() : dir_("ufirmware") { error_ = Start(); }
  const std::string& error() const { return error_; }
  const std::string& state() const { return state_; }
  const std::string& dd() const { return dd_; }
  const std::string& imagePath() const { return imagePath_; }
  std::string scratch(const char* name) const { return dir_.path() + "/" + name; }

 private:
  std::string Start() {
    if (!dir_.ok()) return "no scratch directory";
    dd_ = FindProgram("dd");
    if (dd_.empty()) return "no dd program";
    const std::span<const uint8_t> image = ChainImage(size_t{16} << 20, 64);
    if (image.empty()) return "could not build the image";
    imagePath_ = dir_.path() + "/firmware.bin";
    if (!WriteFile(imagePath_, image)) return "could not write the image file";
    state_ = dir_.path() + "/state";
    if (Spawn({TAMSEL_EMU_TOOL, "init", state_}) != 0) return "tamsel-emu init failed";
    if (Spawn({TAMSEL_EMU_TOOL, "blob", state_, "--adapter", "0", "flash.firmware", "--file",
               imagePath_}) != 0)
      return "tamsel-emu blob failed";
    return "";
  }

  ScratchDir dir_;
  std::string error_;
  std::string state_;
  std::string dd_;
  std::string imagePath_;
};

void BM_UploadFirmwareCommand(benchmark::State& state) {
  static FirmwareCommandSetup setup;
  if (!setup.error().empty()) {
    state.SkipWithError(setup.error().c_str());
    return;
  }
  const std::string output = setup.scratch("uploaded.bin");
  const std::string ddOutput = setup.scratch("dd.bin");
  RunPaired(
      state,
      [&] {
        return Spawn({TAMSEL_EMU_TOOL, "run", setup.state(), "--", TAMSEL_BIN, "-ufirmware",
                      output}) == 0;
      },
      [&] {
        return Spawn({setup.dd(), "if=" + setup.imagePath(), "of=" + ddOutput, "bs=1M",
                      "conv=fsync", "status=none"}) == 0;
      },
      "vs dd bs=1M conv=fsync of the same bytes into a file", 1.5);
  std::error_code ec;
  if (std::filesystem::file_size(output, ec) != std::filesystem::file_size(setup.imagePath(), ec))
    state.SkipWithError("the uploaded region is not the image");
}
BENCHMARK(BM_UploadFirmwareCommand)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamsel::bench
#endif
