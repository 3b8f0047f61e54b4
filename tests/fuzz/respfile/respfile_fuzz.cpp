// Fuzzes the response-file tokenizer with arbitrary content: no token may overrun its slot,
// no more tokens than the vector holds, every token is a separator-free run of the content in
// order, and a refused content is one that really breaks a limit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "intrfc/userintf.h"

namespace {

CHAR gSlots[COMMAND_FILE_STR_CNT_MAX][COMMAND_FILE_STR_SIZE];

bool IsSkipped(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#';
}
bool EndsToken(char c) {
  return c == ' ' || c == '\r' || c == '\n';
}

// The same cutting rule, written plainly over a std::string.
bool Model(const std::string& content, std::vector<std::string>* tokens) {
  size_t end = content.find('\0');
  std::string text = content.substr(0, end);
  size_t i = 0;
  for (;;) {
    while (i < text.size() && IsSkipped(text[i]))
      i++;
    if (i >= text.size()) return true;
    size_t start = i;
    while (i < text.size() && !EndsToken(text[i]))
      i++;
    if (i - start > MAX_COMMAND_FILE_TOKEN) return false;
    if (tokens->size() == COMMAND_FILE_MAX_TOKENS) return false;
    tokens->push_back(text.substr(start, i - start));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The refusal messages are not what is tested here.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  // An exact-size heap copy, so reading past the content is caught.
  CHAR* content = static_cast<CHAR*>(std::malloc(size == 0 ? 1 : size));
  if (size > 0) std::memcpy(content, data, size);
  U16 count = 0xFFFF;
  BOOLEAN ok = TokenizeCommandFile(content, static_cast<U32>(size), "fuzz", gSlots, &count);

  std::vector<std::string> expected;
  bool modelOk = Model(std::string(content, size), &expected);
  if ((ok != 0) != modelOk) std::abort();
  if (ok) {
    if (count != expected.size()) std::abort();
    for (U16 k = 1; k <= count; k++) {
      if (expected[k - 1] != gSlots[k]) std::abort();
    }
  } else if (count != 0) {
    std::abort();
  }
  std::free(content);
  return 0;
}
