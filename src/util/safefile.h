// Writing a file over a path the user named, so that the path only ever holds its old content
// or the whole new content.
//
// A regular file (or a path that does not exist yet) is written beside the target under a
// temporary name in the same folder, flushed to the disk and renamed over the target; an
// existing file keeps its permission bits. A symbolic link is followed to the file it names,
// which is then written the same way (the link itself stays). A target that exists and is not a
// regular file (a FIFO, a character device such as /dev/stdout) is written in place and never
// replaced. After a failure the target is as it was and no temporary file is left.
//
// The routine is standalone: it depends on nothing but the C++ standard library and Linux, so
// every program of the project can link it.
#pragma once

#include <cstddef>

namespace tamsel {

// Checks, without creating or changing anything, that WriteOutputFile could write path: an
// existing regular file must be writable and its folder writable; a new file needs a writable
// folder; any other existing node must be writable; a folder is refused. 0 when it could, else
// the errno value that tells why not.
int CheckOutputPath(const char* path);

// Writes size bytes from data to path as described above. 0 on success, else an errno value;
// on failure the target is untouched and nothing is left beside it.
int WriteOutputFile(const char* path, const void* data, size_t size);

}  // namespace tamsel
