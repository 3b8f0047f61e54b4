// Transfer progress on standard error. These lines are not messages of the run: they bypass the
// print buffer (which would put them on standard output and into the log) and are erased again.
#include "pal/linux/linuxpal_progress.h"

#include <unistd.h>

#include <cstdio>

#include "pal/linux/linuxpal_output.h"

namespace {

constexpr std::chrono::seconds kMoment{1};

bool ProgressWanted() {
  return outputFlags != OUTPUT_SILENT && isatty(STDERR_FILENO) == 1;
}

// Returns the cursor to the start of the progress line and clears it.
void EraseLine() {
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

}  // namespace

UploadProgress::UploadProgress() : start_(std::chrono::steady_clock::now()) {}

UploadProgress::~UploadProgress() {
  if (shown_) EraseLine();
}

void UploadProgress::Piece(U32 done, U32 total) {
  // Whether the line is wanted is asked once the upload has taken a moment: most uploads are
  // over before that (a listing uploads from every adapter).
  if (!shown_ && std::chrono::steady_clock::now() - start_ < kMoment) return;
  if (!asked_) {
    wanted_ = ProgressWanted();
    asked_ = true;
  }
  if (!wanted_) return;
  shown_ = true;
  std::fprintf(stderr, "\r\tUploading: %u of %u bytes", done, total);
  std::fflush(stderr);
}

ElapsedProgress::ElapsedProgress() {
  if (ProgressWanted()) thread_ = std::thread([this] { Run(); });
}

ElapsedProgress::~ElapsedProgress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  wake_.notify_one();
  thread_.join();
  if (shown_) EraseLine();
}

void ElapsedProgress::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto start = std::chrono::steady_clock::now();
  auto next = start + kMoment;
  while (!wake_.wait_until(lock, next, [this] { return done_; })) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    std::fprintf(stderr, "\r\tDownloading: %lld s", static_cast<long long>(seconds.count()));
    std::fflush(stderr);
    shown_ = true;
    next += kMoment;
  }
}
