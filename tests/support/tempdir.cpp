// The scratch folder of a test.
#include "tempdir.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "process.h"

namespace testsupport {

// Creates the folder from a template that mkdtemp rewrites in place, hence the mutable, null-ended
// vector. A failed call leaves path_ empty, which the destructor takes as nothing to remove.
TempDir::TempDir(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) != nullptr) path_ = name.data();
}

TempDir::~TempDir() {
  if (path_.empty() || getenv("TAMSEL_KEEP_TMP") != nullptr) return;
  std::error_code ec;
  // Filesystem errors land in ec instead of being thrown out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
  std::string path = Path(name);
  WriteFile(path, content);
  return path;
}

}  // namespace testsupport
