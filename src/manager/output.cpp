// Output classes against the output mode, console line input, and the pager.
#include "manager/output.h"

#include "pal/linux/linuxpal_console.h"
#include "pal/linux/linuxpal_output.h"

CHAR inputBuffer[MAX_INPUT_STRING] = {};

void GetInputString(CHAR* buffer) {
  if (buffer == nullptr) {
    return;
  }
  ConsoleReadLine(buffer, MAX_INPUT_STRING);
}

BOOLEAN ContinuePrompt() {
  PrintMessage(OUTPUT_SILENT, "\nPress ENTER To Continue. Q to quit... ");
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
