// Progress of long transfers, on standard error and only for someone at a terminal: never on
// standard output, never in the log file, never in silent mode. A transfer that ends within a
// moment shows nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/basetypes.h"

// The chunked upload: "Uploading: DONE of TOTAL bytes", once the upload has run for a second,
// updated after every piece; the line is erased when the upload ends.
class UploadProgress {
 public:
  UploadProgress();
  ~UploadProgress();
  UploadProgress(const UploadProgress&) = delete;
  UploadProgress& operator=(const UploadProgress&) = delete;

  void Piece(U32 done, U32 total);

 private:
  bool asked_ = false;
  bool wanted_ = false;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

// A single long request (the firmware download): "Downloading: N s" every second while it runs,
// from a helper thread, since the request itself blocks; the line is erased when it returns.
class ElapsedProgress {
 public:
  ElapsedProgress();
  ~ElapsedProgress();
  ElapsedProgress(const ElapsedProgress&) = delete;
  ElapsedProgress& operator=(const ElapsedProgress&) = delete;

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool shown_ = false;
  std::thread thread_;
};
