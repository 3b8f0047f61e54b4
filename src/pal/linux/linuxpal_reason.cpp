// Reasons for failures on standard error.
#include "pal/linux/linuxpal_reason.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "VornLib2.h"

void PalPrintReason(const CHAR* format, ...) {
  std::fflush(stdout);
  CHAR text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  std::fputs("\tERROR: ", stderr);
  std::fputs(text, stderr);
  std::fflush(stderr);
}

std::string PalLastRequestFailureText() {
  char text[128];
  S32 error = 0;
  if (VornLib2GetLastErrno(&error) == ZANDRI_STATUS_SUCCESS && error != 0) {
    std::snprintf(text, sizeof(text), ": %s (errno %d)", std::strerror(error),
                  static_cast<int>(error));
    return text;
  }
  VORNLIB2_IOC_STATUS last = {};
  VornLib2GetLastError(&last);
  if ((last.Flags & VORNLIB2_IS_FLAGS_VI_IOC_STATUS_VALID) != 0 && last.IocStatus != 0) {
    std::snprintf(text, sizeof(text), ": the controller answered IOCStatus 0x%04x",
                  static_cast<unsigned>(last.IocStatus));
    return text;
  }
  return "";
}
