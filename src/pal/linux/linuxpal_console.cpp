// Console input and the terminal.
#include "pal/linux/linuxpal_console.h"
#include "pal/linux/linuxpal_signals.h"

#include <unistd.h>

#include <cstdio>

CHAR GetChar() {
  std::fflush(stdout);  // the question is on the screen before the answer is awaited
  PalCheckInterrupt();  // a signal that came before the wait ends the run before it
  int c = std::getchar();
  if (c == EOF) {
    PalCheckInterrupt();  // a signal ends the wait for an answer
    return PAL_END_OF_INPUT;
  }
  return static_cast<CHAR>(c);
}

BOOLEAN ConsoleIsTerminal() {
  return isatty(STDOUT_FILENO) == 1 ? TRUE : FALSE;
}

void ConsoleReadLine(CHAR* buffer, U32 bufferSize) {
  if (buffer == nullptr || bufferSize == 0) {
    return;
  }
  std::fflush(stdout);
  U32 used = 0;
  for (;;) {
    int c = std::getchar();
    if (c == EOF) {
      PalCheckInterrupt();  // a signal ends the wait for an answer
      break;
    }
    if (c == '\n') {
      break;
    }
    if (c == '\r') {
      int next = std::getchar();
      if (next != '\n' && next != EOF) {
        std::ungetc(next, stdin);
      }
      break;
    }
    if (used < bufferSize - 1) {
      buffer[used++] = static_cast<CHAR>(c);
    }
  }
  buffer[used] = '\0';
}

void ClearScreen() {
  std::fflush(stdout);
  if (isatty(STDOUT_FILENO) == 1) {
    static constexpr char kClear[] = "\033[H\033[2J";
    std::fwrite(kClear, 1, sizeof(kClear) - 1, stdout);
    std::fflush(stdout);
  }
}
