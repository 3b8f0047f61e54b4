// Output classes against the output mode, console line input, and the pager.
#include "manager/output.h"

#include <cstdio>

#include "pal/linux/linuxpal.h"

CHAR inputBuffer[MAX_INPUT_STRING] = {};

void GetInputString(CHAR* buffer) {
  if (buffer == nullptr) {
    return;
  }
  std::fflush(stdout);  // the question is on the screen before the answer is awaited
  U32 used = 0;
  for (;;) {
    int c = std::getchar();
    if (c == EOF || c == '\n') {
      break;
    }
    if (c == '\r') {
      // A CR LF pair is one line end; a lone CR ends the line too.
      int next = std::getchar();
      if (next != '\n' && next != EOF) {
        std::ungetc(next, stdin);
      }
      break;
    }
    if (used < MAX_INPUT_STRING - 1) {
      buffer[used++] = static_cast<CHAR>(c);
    }
  }
  buffer[used] = '\0';
}

BOOLEAN ContinuePrompt() {
  PrintOutput("\nPress ENTER To Continue. Q to quit... ");
  SignalOutput(OUTPUT_SILENT, 0);
  CHAR answer = GetChar();
  // Only Q or q stops; any other character goes on, end of input (0xFF) included.
  if (answer == 'Q' || answer == 'q') {
    return FALSE;
  }
  ClearScreen();
  return TRUE;
}

BOOLEAN HandleLinesPrintedAndCheckForUserQuit(U8 LinesToPrint) {
  static U8 linesPrinted = 0;
  linesPrinted = static_cast<U8>(linesPrinted + LinesToPrint);
  if (linesPrinted <= SCREEN_HEIGHT) {
    return TRUE;
  }
  linesPrinted = LinesToPrint;
  return ContinuePrompt();
}
