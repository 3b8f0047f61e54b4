// Standard output capture and console input feed by descriptor swaps.
#include "output_capture.h"

#include <stdio_ext.h>
#include <unistd.h>

namespace testsupport {

StdoutCapture::StdoutCapture() {
  // Text buffered before the capture still goes to the old output.
  std::fflush(stdout);
  file_ = std::tmpfile();
  if (file_ == nullptr) return;
  saved_ = dup(STDOUT_FILENO);
  dup2(fileno(file_), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
  Restore();
  if (file_ != nullptr) std::fclose(file_);
}

void StdoutCapture::Restore() {
  if (saved_ >= 0) {
    // Flushed before the swap back, so text still buffered lands in the file.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
}

std::string StdoutCapture::Take() {
  // Read first, since Restore() resets saved_.
  bool capturing = saved_ >= 0;
  Restore();
  std::string text;
  if (!capturing || file_ == nullptr) return text;
  // Descriptor 1 shared this file's offset, so the writes left it at the end.
  std::rewind(file_);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
    text.append(buf, n);
  return text;
}

StdinFeed::StdinFeed(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0) {
    std::rewind(file);
    __fpurge(stdin);
    clearerr(stdin);
    saved_ = dup(STDIN_FILENO);
    dup2(fileno(file), STDIN_FILENO);
  }
  // Descriptor 0 still refers to the temporary file, so the bytes stay readable after this close.
  std::fclose(file);
}

StdinFeed::~StdinFeed() {
  if (saved_ < 0) return;
  // Drops fed bytes that stdin had read ahead, so later reads start with the restored input.
  __fpurge(stdin);
  clearerr(stdin);
  dup2(saved_, STDIN_FILENO);
  close(saved_);
}

}  // namespace testsupport
