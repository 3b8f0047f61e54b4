// Platform start and exit.
#include "pal/linux/linuxpal.h"
#include "pal/linux/linuxpal_files.h"
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "VornLib2.h"

// Set when the process started with its standard output closed: its report went nowhere.
static BOOLEAN gStandardOutputMissing = FALSE;

void PalGuardStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The lowest free descriptor is fd itself: the ones below it are open by now.
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      close(opened);
    }
    if (fd == STDOUT_FILENO) {
      gStandardOutputMissing = TRUE;
    }
  }
}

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
  if (gStandardOutputMissing) {
    return FALSE;
  }
  if (std::fflush(stdout) != 0) {
    return FALSE;
  }
  return std::ferror(stdout) == 0 ? TRUE : FALSE;
}
