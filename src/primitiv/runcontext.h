// The run context: everything a command handler knows about the run it is part of, in one
// record. The command manager sits above the handlers; it owns the record, points the handlers
// at it once (SetRunContext) and fills in the running command and the selected adapter before
// each handler. A handler reads its arguments, its files, the run's switches and the selected
// adapter from here and from nowhere else; the switch handlers ("-force", "-noreset",
// "-devicename", "-method", "-scanchar") set their switch here.
//
// While no context is set there is no running command: every file getter reports no file, the
// string is empty, the switches are off and no adapter is selected.
#pragma once

#include "common/basetypes.h"

// ---- One parsed command --------------------------------------------------------------------

// The string argument: at most MAX_STR_SIZE - 1 characters; longer text is cut.
constexpr U32 MAX_STR_SIZE = 50;

struct COMMAND_NODE {
  U32 opcode;
  U32 fileOne;  // platform file handle, INVALID_FILE when none
  U32 fileOneSize;
  U8* fileOneBuf;  // whole content when opened for reading (tracked memory)
  U32 fileTwo;
  U32 fileTwoSize;
  U8* fileTwoBuf;
  U32 fileThree;  // its content is never read into a buffer
  U32 fileThreeSize;
  U8* fileThreeBuf;
  U32 intOneHigh;
  U32 intOneLow;
  U32 intTwoHigh;
  U32 intTwoLow;
  U32 intThreeHigh;
  U32 intthreeLow;
  U32 intFourLow;
  CHAR stringOne[MAX_STR_SIZE];
  COMMAND_NODE* next;
};

// ---- The run's switches ----------------------------------------------------------------------

constexpr int SAS_ADDRESS_PROGRAM_METHOD_DEFAULT = 0;  // PHY addresses follow the PHY index
constexpr int SAS_ADDRESS_PROGRAM_METHOD_PORT = 1;     // they follow the PHY's port number

// Set by the unary and setting commands, which run before the commands they shape, and kept for
// the rest of the run. All off at the start of a run.
struct RUN_SWITCHES {
  // "-force": a firmware flash erases the persistent configuration pages before the download,
  // and an NVDATA downgrade may go ahead.
  BOOLEAN gForceMode;
  // "-noreset": no reset after a firmware flash, a complete-flash download, most erase options
  // or "-sasadd", and "-reset" does nothing.
  BOOLEAN gNoResetMode;
  // "-devicename": SAS address programming also writes every PHY's device name.
  BOOLEAN gDevicename;
  // "-method": SAS_ADDRESS_PROGRAM_METHOD_DEFAULT or SAS_ADDRESS_PROGRAM_METHOD_PORT.
  int gSAS_ADDRESS_PROGRAM_METHOD;
  // "-scanchar": the character that introduces a SAS address in a scanned text, and its
  // terminating zero; empty while no "-scanchar" has run.
  CHAR GlobalSasAddrFilterChar[2];
};

// ---- The selected adapter ----------------------------------------------------------------------

// The identity of the adapter commands act on, as the handlers read it.
struct RUN_ADAPTER {
  BOOLEAN selected;  // FALSE until an adapter is chosen; the other fields are then 0
  U32 adapterNum;
  U32 adapterHandle;
  U16 deviceID;
  U8 revID;
  U16 ssvID;
  U16 ssID;
};

// ---- The record ------------------------------------------------------------------------------

// Size of a console answer buffer: 255 characters and the NUL.
constexpr U32 COMMAND_INPUT_SIZE = 256;

struct RUN_CONTEXT {
  // The command being executed; nullptr between commands.
  COMMAND_NODE* command;
  RUN_SWITCHES switches;
  RUN_ADAPTER adapter;
  // The manager's routine that makes the selected adapter's controller operational, or arranges
  // a firmware download (a command it files to run next). nullptr: nothing is done.
  BOOLEAN (*ensureIOCOperational)(BOOLEAN requestFirmwareImage);
  // The manager's routine that opens fname with mode as the first file of command (as the command
  // line does: the content is read and tracked, the file is closed with the command's other
  // files); FALSE, with the open error printed, when it cannot be opened or read.
  BOOLEAN (*openFileOne)(COMMAND_NODE* command, const CHAR* fname, const CHAR* mode);
};

// Points the handlers at the run's record (the manager's; a test's own); nullptr: no run.
void SetRunContext(RUN_CONTEXT* context);
// The record of the running handler (an empty one while none is set).
const RUN_CONTEXT& CurrentRun();
// The switches, for the handlers that set them (a scratch copy while no context is set).
RUN_SWITCHES& RunSwitches();

// ---- Arguments of the running command (the manager's getters, read from the context) ---------

// The handle of the command's first, second or third file: FALSE when it has none.
BOOLEAN GetFileOne(U32* file);
BOOLEAN GetFileTwo(U32* file);
BOOLEAN GetFileThree(U32* file);
// The integer argument words; always TRUE (0 without a command).
BOOLEAN GetIntOneHigh(U32* val);
BOOLEAN GetIntOneLow(U32* val);
BOOLEAN GetIntTwoHigh(U32* val);
BOOLEAN GetIntTwoLow(U32* val);
BOOLEAN GetIntThreeHigh(U32* val);
BOOLEAN GetIntThreeLow(U32* val);
// The command's own string (an empty text without a command); always TRUE.
BOOLEAN GetString(CHAR** strVal);
// The size recorded when the command's file with this handle was opened (first, second, third
// file in that order); 2 for a handle that is none of them.
U32 GetFileSize(U32 fileHandle);
// Copies the buffered content of the command's file with this handle (its recorded size) into
// fileBuf and returns 0; 2 (nothing copied) for a handle that is none of its files.
U8 GetFileBuf(U32 fileHandle, U8* fileBuf);
// The buffered content of the command's file with this handle without a copy: TRUE with *buf
// and *size set when the file was opened for reading as first or second file.
BOOLEAN GetFileContent(U32 fileHandle, const U8** buf, U32* size);

// ---- The same, in the forms the handlers use -----------------------------------------------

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
// Opens fname with mode as the running command's first file (a file named at a console
// question); FALSE (with the open error printed) when it cannot be opened or read.
BOOLEAN CommandSetFileOne(const CHAR* fname, const CHAR* mode);
// Reads one line of console input into buffer (COMMAND_INPUT_SIZE bytes; the line end is not
// stored, a longer line is cut).
void CommandReadLine(CHAR* buffer);
// The command's string argument (an empty string when it has none); never null.
CHAR* CommandString();
// The command's integer argument words (0 when there is none). which: 1, 2 or 3.
U32 CommandIntHigh(U32 which);
U32 CommandIntLow(U32 which);

// Runs the manager's operational check of the selected adapter; FALSE when none was handed down.
BOOLEAN RunEnsureIOCOperational(BOOLEAN requestFirmwareImage);

// The selected adapter's device ID and revision; FALSE with no selection or a device ID of 0.
BOOLEAN GetDeviceRevID(U16* devID, U8* revID);
// The selected adapter's subsystem vendor and subsystem ID; FALSE with no selection or either
// of them 0.
BOOLEAN GetSubSysID(U16* ssvID, U16* ssID);

// ---- Handler helpers ---------------------------------------------------------------------------

// The handler of a switch keyword: sets the switch (no controller exchange, so the outputs are
// cleared) and succeeds.
BOOLEAN SetCommandSwitch(BOOLEAN* flag, U16* status, U32* logInfo);
