// The lock wait option.
#include "init/lockopt.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "pal/linux/linuxpal_lock.h"

namespace {

constexpr std::string_view kOption = "--lock-wait";
constexpr std::string_view kOptionEquals = "--lock-wait=";

// Whole seconds, decimal, from 0 to the longest wait.
bool ParseSeconds(std::string_view text, U32* seconds) {
  if (text.empty() || text.size() > 5) {
    return false;
  }
  U32 value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + static_cast<U32>(c - '0');
  }
  if (value > PAL_LOCK_WAIT_MAX_SECONDS) {
    return false;
  }
  *seconds = value;
  return true;
}

}  // namespace

BOOLEAN LockWaitTakeOption(U16 argc, CHAR** argv, std::vector<CHAR*>* kept) {
  kept->clear();
  bool given = false;
  for (U16 i = 0; i < argc; i++) {
    CHAR* argument = argv[i];
    if (i == 0 || argument == nullptr) {
      kept->push_back(argument);
      continue;
    }
    std::string_view text(argument);
    std::string_view value;
    bool hasValue = false;
    if (text == kOption) {
      if (i + 1 < argc && argv[i + 1] != nullptr) {
        value = argv[++i];
        hasValue = true;
      }
    } else if (text.substr(0, kOptionEquals.size()) == kOptionEquals) {
      value = text.substr(kOptionEquals.size());
      hasValue = true;
    } else {
      kept->push_back(argument);
      continue;
    }
    U32 seconds = 0;
    if (!hasValue || !ParseSeconds(value, &seconds)) {
      std::fprintf(stderr, "tamsel: --lock-wait needs whole seconds from 0 to %u\n",
                   PAL_LOCK_WAIT_MAX_SECONDS);
      return FALSE;
    }
    if (given) {
      std::fputs("tamsel: --lock-wait given more than once\n", stderr);
      return FALSE;
    }
    given = true;
    PalSetLockWait(seconds);
  }
  kept->push_back(nullptr);
  return TRUE;
}
