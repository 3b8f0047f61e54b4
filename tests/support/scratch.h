// A scratch folder that lives as long as its owner (testsupport::TempDir). It needs nothing
// beyond the standard library, so the benchmarks use it as well as the tests; tempdir.h adds a
// GoogleTest fixture that gives every test one.
//
// The folder is <parent>/<prefix>-XXXXXX (by default under /tmp, short, so a path inside it
// fits a fixed-size argument) and is removed with everything in it, unless TAMSEL_KEEP_TMP is
// set in the environment.
#pragma once

#include <string>

namespace testsupport {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "tamsel-test", const std::string& parent = "/tmp");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder ("" when it could not be made).
  const std::string& path() const { return path_; }
  // A path inside the folder.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file inside the folder and returns its path.
  std::string Write(const std::string& name, const std::string& content) const;
  // Removes the folder now (the destructor then leaves it be); path() stays as it was.
  void Remove();

 private:
  std::string path_;
  bool removed_ = false;
};

}  // namespace testsupport
