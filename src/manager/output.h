// The manager's half of output: output classes against the output mode, the output commands
// ("-s", "-debug", "-l"), console questions and the pager.
#pragma once

#include "common/basetypes.h"

constexpr U8 SCREEN_HEIGHT = 22;       // pager: lines per page
constexpr U32 MAX_INPUT_STRING = 256;  // a console answer: 255 characters and the NUL
#define QUIT_PROGRAM "quit"

// Keyboard line buffer for the firmware file questions.
extern CHAR inputBuffer[MAX_INPUT_STRING];

// Handlers of "-s", "-debug" and "-l" (handler calling convention of the command manager).
BOOLEAN SetSilentOutput(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN SetDebugOutput(U32 pciChip, U16* status, U32* logInfo);
BOOLEAN SetLogging(U32 pciChip, U16* status, U32* logInfo);

// Reads standard input up to a line feed or carriage return (not stored) or the end of input,
// into buffer, which must hold MAX_INPUT_STRING bytes. At most 255 characters are kept; the rest
// of a longer line is read and dropped. Always NUL-terminated.
void GetInputString(CHAR* buffer);

// "\nPress ENTER To Continue. Q to quit... ", one character: Q, q or end of input -> FALSE;
// anything else clears the screen -> TRUE.
BOOLEAN ContinuePrompt();

// The pager: TRUE while the running count stays within SCREEN_HEIGHT; otherwise restarts the
// count at LinesToPrint and returns ContinuePrompt's answer.
BOOLEAN HandleLinesPrintedAndCheckForUserQuit(U8 LinesToPrint);
