// The running command's arguments, as the command handlers read them.
//
// The command manager owns the commands and their argument store; it sits above the handlers,
// so it hands its argument getters down once (InitManager) and the handlers read through the
// functions below. Until the getters are set there is no running command: every file getter
// reports no file and the string is empty.
#pragma once

#include "common/basetypes.h"

struct COMMAND_ARGUMENT_GETTERS {
  BOOLEAN (*getFileOne)(U32* file);
  BOOLEAN (*getFileTwo)(U32* file);
  BOOLEAN (*getFileThree)(U32* file);
  // The buffered content of the command's file with this handle (first or second file opened
  // for reading), without a copy.
  BOOLEAN (*getFileContent)(U32 fileHandle, const U8** buf, U32* size);
  U32 (*getFileSize)(U32 fileHandle);
  BOOLEAN (*getString)(CHAR** strVal);
  BOOLEAN (*getIntOneHigh)(U32* val);
  BOOLEAN (*getIntOneLow)(U32* val);
  BOOLEAN (*getIntTwoHigh)(U32* val);
  BOOLEAN (*getIntTwoLow)(U32* val);
  BOOLEAN (*getIntThreeHigh)(U32* val);
  BOOLEAN (*getIntThreeLow)(U32* val);
  // Opens a file as the command's first file (a file named at a console question), as the
  // command line does; it is closed with the command's other files.
  BOOLEAN (*setFileOne)(const CHAR* fname, const CHAR* mode);
  // Reads one console line into a buffer of COMMAND_INPUT_SIZE bytes (the console questions).
  void (*getInputString)(CHAR* buffer);
};

// Size of a console answer buffer: 255 characters and the NUL.
constexpr U32 COMMAND_INPUT_SIZE = 256;

// Sets the getters (copied); null clears them.
void SetCommandArgumentGetters(const COMMAND_ARGUMENT_GETTERS* getters);

// The running command's first or second file opened for reading: TRUE with its handle and its
// buffered content (size may be 0). FALSE when the command has no such file.
BOOLEAN CommandFileOne(U32* file, const U8** buf, U32* size);
BOOLEAN CommandFileTwo(U32* file, const U8** buf, U32* size);
// The command's file handles (any mode): FALSE when the command has no such file.
BOOLEAN CommandFileOneHandle(U32* file);
BOOLEAN CommandFileTwoHandle(U32* file);
BOOLEAN CommandFileThreeHandle(U32* file);
// The size recorded when the command's file with this handle was opened; 0 for none.
U32 CommandFileSize(U32 fileHandle);
// Opens fname with mode as the command's first file; FALSE (with the open error printed) when it
// cannot be opened or read.
BOOLEAN CommandSetFileOne(const CHAR* fname, const CHAR* mode);
// Reads one line of console input into buffer (COMMAND_INPUT_SIZE bytes; the line end is not
// stored, a longer line is cut). Without a console reader the line is empty.
void CommandReadLine(CHAR* buffer);
// The command's string argument (an empty string when it has none); never null.
CHAR* CommandString();
// The command's integer argument words (0 when there is none). which: 1, 2 or 3.
U32 CommandIntHigh(U32 which);
U32 CommandIntLow(U32 which);

// Sets a handler's IOC status and log info outputs to 0 (no controller exchange yet); a null
// output is left alone.
void ClearCommandOutputs(U16* status, U32* logInfo);
// The handler of a switch keyword: sets the process-wide switch (no controller exchange, so
// the outputs are cleared) and succeeds.
BOOLEAN SetCommandSwitch(BOOLEAN* flag, U16* status, U32* logInfo);
