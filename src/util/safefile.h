// Writing a file over a path the user named, so that the path only ever holds its old content
// or the whole new content.
//
// What the path leads to decides how it is written (symbolic links are followed to the node they
// name; the links themselves stay):
// - a new file, or an existing regular file with one link, in a folder that may be written: the
//   content goes to a temporary file beside the target in the same folder, which is flushed to
//   the disk and renamed over the target. An existing file keeps its permission bits, and its
//   owner and group where the process may give them (otherwise it is written in place, below).
// - a descriptor of this process reached by its path (/dev/stdout, /dev/stderr, /dev/fd/N,
//   /proc/self/fd/N, a shell's process substitution): written through that descriptor, at its
//   own position, whatever it leads to (a pipe, a socket, a terminal, a file the shell opened).
// - anything else is written in place and never replaced: a FIFO or a device, a regular file with
//   more than one link (its inode and links are kept), one whose owner could not be kept, and a
//   writable file in a folder that may not be written.
// Content written in place is held until the commit, so nothing reaches such a target before the
// whole content is there. After a failure before the commit the target is as it was and no
// temporary file is left.
//
// The routine is standalone: it depends on nothing but the C++ standard library and Linux, so
// every program of the project can link it.
#pragma once

#include <cstddef>
#include <string>

namespace tamsel {

// Checks, without creating or changing anything, that an OutputFile could be opened on path and
// committed: a new file needs a writable folder, an existing node (file, FIFO, device) must be
// writable, a descriptor path needs a descriptor open for writing; a folder is refused. 0 when
// it could, else the errno value that tells why not.
int CheckOutputPath(const char* path);

// One new content for a path, written piece by piece and made the path's content at Commit.
// Every call returns 0 or an errno value; after a failure the later calls fail with the same
// value. Destroying an OutputFile that was not committed abandons its content.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the content for path. Nothing visible changes yet but the temporary file beside the
  // target (when the target is replaced).
  int Open(const char* path);
  // Starts the content for a descriptor the process holds (standard output for the name "-").
  int OpenDescriptor(int fd);
  // Adds size bytes to the content.
  int Write(const void* data, size_t size);
  // Makes the content the target's: renames the temporary file over it, or writes the held
  // content in place.
  int Commit();
  // Drops the content; the target stays as it was.
  void Abandon();

 private:
  enum class Mode { kClosed, kReplace, kInPlace, kDescriptor };
  int Fail(int error);

  Mode mode_ = Mode::kClosed;
  int error_ = 0;
  int fd_ = -1;            // the temporary file (replace) or the descriptor (descriptor)
  std::string path_;       // the node written in place, or the target renamed over
  std::string temporary_;  // the temporary file's name (replace)
  std::string held_;       // the content, for a target written in place or through a descriptor
  bool regular_ = false;   // an in-place target that is a regular file (cut to the new size)
};

// The whole content at once: Open, Write, Commit.
int WriteOutputFile(const char* path, const void* data, size_t size);

}  // namespace tamsel
