// Test helpers: a scratch folder that lives as long as its owner, and a GoogleTest fixture that
// gives every test one.
//
//   class MyTest : public testsupport::TempDirTest {};
//   TEST_F(MyTest, Writes) { std::string path = tmp_.Path("out.bin"); ... }
//
// The folder is /tmp/<prefix>-XXXXXX (short, so a path inside it fits a fixed-size argument)
// and is removed with everything in it, unless TAMSEL_KEEP_TMP is set in the environment.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "tamsel-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder ("" when it could not be made).
  const std::string& path() const { return path_; }
  // A path inside the folder.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file inside the folder and returns its path.
  std::string Write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

class TempDirTest : public testing::Test {
 protected:
  TempDir tmp_;
};

}  // namespace testsupport
