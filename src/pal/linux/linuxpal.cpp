// Platform start and exit.
#include "pal/linux/linuxpal.h"

#include <cstdio>

#include "VornLib2.h"

BOOLEAN PalInit() {
  PalInitFileTable();
  PalClearIocStateTable();
  BOOLEAN started = FALSE;
  if (VornLib2Init() == ZANDRI_STATUS_SUCCESS) {
    VORNLIB2_LIBFACTS_REPLY facts{};
    facts.Size = 8;
    started = VornLib2Facts(&facts) == ZANDRI_STATUS_SUCCESS ? TRUE : FALSE;
  }
  loggingEnabled = FALSE;
  return started;
}

void PalExit() {
  VornLib2Debug_CheckMemoryLeaks();
  std::fflush(stdout);
}

BOOLEAN PalOutputWasWritten() {
  if (std::fflush(stdout) != 0) {
    return FALSE;
  }
  return std::ferror(stdout) == 0 ? TRUE : FALSE;
}
