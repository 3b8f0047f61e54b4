// The manager's half of output: output classes against the output mode, the output commands
// ("-s", "-debug", "-l"), console questions and the pager.
#pragma once

#include "common/basetypes.h"

// Output classes (given with every flush) and output modes (outputFlags).
constexpr U8 OUTPUT_NORMAL = 0;  // shown unless the mode is OUTPUT_SILENT
constexpr U8 OUTPUT_ERROR = 1;   // always shown
constexpr U8 OUTPUT_SILENT = 2;  // always shown
constexpr U8 OUTPUT_DEBUG = 4;   // shown only in mode OUTPUT_DEBUG

constexpr U8 SCREEN_HEIGHT = 22;       // pager: lines per page
constexpr U32 MAX_INPUT_STRING = 256;  // a console answer: 255 characters and the NUL
#define QUIT_PROGRAM "quit"

// The output mode; InitManager sets OUTPUT_NORMAL.
extern U8 outputFlags;
// Keyboard line buffer for the firmware file questions.
extern CHAR inputBuffer[MAX_INPUT_STRING];

// Flushes (PrintBuffer TRUE) or discards the buffered message by its class and the mode.
void SignalOutput(U8 flags, U16 errorCode);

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
