// The scratch folder of a test or a benchmark.
#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "process.h"
#include "scratch.h"

namespace testsupport {

// Creates a uniquely named folder with mkdtemp, which fills in the six X's in place and so needs a
// writable, null-ended buffer. If that fails, path_ stays empty and Remove has nothing to do.
TempDir::TempDir(const std::string& prefix, const std::string& parent) {
  std::string pattern = parent + "/" + prefix + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) != nullptr) path_ = name.data();
}

TempDir::~TempDir() {
  Remove();
}

void TempDir::Remove() {
  if (path_.empty() || removed_ || getenv("TAMSEL_KEEP_TMP") != nullptr) return;
  // Set before the removal, so the destructor makes no second attempt.
  removed_ = true;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
  std::string path = Path(name);
  WriteFile(path, content);
  return path;
}

}  // namespace testsupport
