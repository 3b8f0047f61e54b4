// The run context and the running command's arguments, as the command handlers read them.
#include "primitiv/runcontext.h"

#include <cstring>

#include "pal/linux/linuxpal_console.h"
#include "pal/linux/linuxpal_files.h"
#include "pal/linux/linuxpal_result.h"

namespace {

RUN_CONTEXT* gRun = nullptr;

const RUN_CONTEXT& Run() {
  static const RUN_CONTEXT none{};
  return gRun != nullptr ? *gRun : none;
}

COMMAND_NODE* Command() {
  return Run().command;
}

BOOLEAN FileOf(U32 handle, U32* file) {
  if (handle == INVALID_FILE) {
    return FALSE;
  }
  *file = handle;
  return TRUE;
}

BOOLEAN Word(U32 COMMAND_NODE::*field, U32* val) {
  *val = Command() != nullptr ? Command()->*field : 0;
  return TRUE;
}

BOOLEAN FileWithContent(BOOLEAN (*getter)(U32*), U32* file, const U8** buf, U32* size) {
  U32 handle = 0;
  const U8* content = nullptr;
  U32 length = 0;
  if (!getter(&handle) || !GetFileContent(handle, &content, &length)) {
    return FALSE;
  }
  *file = handle;
  *buf = content;
  *size = length;
  return TRUE;
}

}  // namespace

void SetRunContext(RUN_CONTEXT* context) {
  gRun = context;
}

const RUN_CONTEXT& CurrentRun() {
  return Run();
}

RUN_SWITCHES& RunSwitches() {
  static RUN_SWITCHES scratch{};
  if (gRun != nullptr) {
    return gRun->switches;
  }
  scratch = RUN_SWITCHES{};
  return scratch;
}

// ---- The manager's getters ---------------------------------------------------------------------

BOOLEAN GetFileOne(U32* file) {
  return Command() != nullptr ? FileOf(Command()->fileOne, file) : FALSE;
}
BOOLEAN GetFileTwo(U32* file) {
  return Command() != nullptr ? FileOf(Command()->fileTwo, file) : FALSE;
}
BOOLEAN GetFileThree(U32* file) {
  return Command() != nullptr ? FileOf(Command()->fileThree, file) : FALSE;
}

BOOLEAN GetIntOneHigh(U32* val) {
  return Word(&COMMAND_NODE::intOneHigh, val);
}
BOOLEAN GetIntOneLow(U32* val) {
  return Word(&COMMAND_NODE::intOneLow, val);
}
BOOLEAN GetIntTwoHigh(U32* val) {
  return Word(&COMMAND_NODE::intTwoHigh, val);
}
BOOLEAN GetIntTwoLow(U32* val) {
  return Word(&COMMAND_NODE::intTwoLow, val);
}
BOOLEAN GetIntThreeHigh(U32* val) {
  return Word(&COMMAND_NODE::intThreeHigh, val);
}
BOOLEAN GetIntThreeLow(U32* val) {
  return Word(&COMMAND_NODE::intthreeLow, val);
}

BOOLEAN GetString(CHAR** strVal) {
  static CHAR empty[1] = {'\0'};
  empty[0] = '\0';
  *strVal = Command() != nullptr ? Command()->stringOne : empty;
  return TRUE;
}

BOOLEAN GetFileContent(U32 fileHandle, const U8** buf, U32* size) {
  const COMMAND_NODE* cmd = Command();
  if (cmd == nullptr || fileHandle == INVALID_FILE) {
    return FALSE;
  }
  if (cmd->fileOne == fileHandle && cmd->fileOneBuf != nullptr) {
    *buf = cmd->fileOneBuf;
    *size = cmd->fileOneSize;
    return TRUE;
  }
  if (cmd->fileTwo == fileHandle && cmd->fileTwoBuf != nullptr) {
    *buf = cmd->fileTwoBuf;
    *size = cmd->fileTwoSize;
    return TRUE;
  }
  return FALSE;
}

U32 GetFileSize(U32 fileHandle) {
  const COMMAND_NODE* cmd = Command();
  if (cmd != nullptr && fileHandle != INVALID_FILE) {
    if (cmd->fileOne == fileHandle) return cmd->fileOneSize;
    if (cmd->fileTwo == fileHandle) return cmd->fileTwoSize;
    if (cmd->fileThree == fileHandle) return cmd->fileThreeSize;
  }
  return 2;
}

U8 GetFileBuf(U32 fileHandle, U8* fileBuf) {
  const COMMAND_NODE* cmd = Command();
  if (cmd == nullptr || fileHandle == INVALID_FILE || fileBuf == nullptr) {
    return 2;
  }
  const U8* content = nullptr;
  U32 size = 0;
  if (GetFileContent(fileHandle, &content, &size)) {
    std::memcpy(fileBuf, content, size);
    return 0;
  }
  // A file of the command without buffered content (opened for writing, or the third file).
  if (cmd->fileOne == fileHandle || cmd->fileTwo == fileHandle || cmd->fileThree == fileHandle) {
    return 0;
  }
  return 2;
}

// ---- The handlers' forms -----------------------------------------------------------------------

BOOLEAN CommandFileOne(U32* file, const U8** buf, U32* size) {
  return FileWithContent(GetFileOne, file, buf, size);
}
BOOLEAN CommandFileTwo(U32* file, const U8** buf, U32* size) {
  return FileWithContent(GetFileTwo, file, buf, size);
}
BOOLEAN CommandFileOneHandle(U32* file) {
  return GetFileOne(file);
}
BOOLEAN CommandFileTwoHandle(U32* file) {
  return GetFileTwo(file);
}
BOOLEAN CommandFileThreeHandle(U32* file) {
  return GetFileThree(file);
}

U32 CommandFileSize(U32 fileHandle) {
  const COMMAND_NODE* cmd = Command();
  if (cmd == nullptr || fileHandle == INVALID_FILE) {
    return 0;
  }
  if (cmd->fileOne != fileHandle && cmd->fileTwo != fileHandle && cmd->fileThree != fileHandle) {
    return 0;
  }
  return GetFileSize(fileHandle);
}

BOOLEAN CommandSetFileOne(const CHAR* fname, const CHAR* mode) {
  const RUN_CONTEXT& run = Run();
  if (run.command == nullptr || run.openFileOne == nullptr) {
    return FALSE;
  }
  return run.openFileOne(run.command, fname, mode);
}

void CommandReadLine(CHAR* buffer) {
  if (buffer == nullptr) {
    return;
  }
  buffer[0] = '\0';
  ConsoleReadLine(buffer, COMMAND_INPUT_SIZE);
}

CHAR* CommandString() {
  CHAR* text = nullptr;
  GetString(&text);
  return text;
}

U32 CommandIntHigh(U32 which) {
  constexpr U32 COMMAND_NODE::*highs[] = {&COMMAND_NODE::intOneHigh, &COMMAND_NODE::intTwoHigh,
                                          &COMMAND_NODE::intThreeHigh};
  U32 value = 0;
  return which >= 1 && which <= 3 && Word(highs[which - 1], &value) ? value : 0;
}

U32 CommandIntLow(U32 which) {
  constexpr U32 COMMAND_NODE::*lows[] = {&COMMAND_NODE::intOneLow, &COMMAND_NODE::intTwoLow,
                                         &COMMAND_NODE::intthreeLow};
  U32 value = 0;
  return which >= 1 && which <= 3 && Word(lows[which - 1], &value) ? value : 0;
}

BOOLEAN RunEnsureIOCOperational(BOOLEAN requestFirmwareImage) {
  const RUN_CONTEXT& run = Run();
  return run.ensureIOCOperational != nullptr ? run.ensureIOCOperational(requestFirmwareImage)
                                             : FALSE;
}

BOOLEAN GetDeviceRevID(U16* devID, U8* revID) {
  const RUN_ADAPTER& adapter = Run().adapter;
  if (!adapter.selected || adapter.deviceID == 0) {
    return FALSE;
  }
  *devID = adapter.deviceID;
  *revID = adapter.revID;
  return TRUE;
}

BOOLEAN GetSubSysID(U16* ssvID, U16* ssID) {
  const RUN_ADAPTER& adapter = Run().adapter;
  if (!adapter.selected || adapter.ssvID == 0 || adapter.ssID == 0) {
    return FALSE;
  }
  *ssvID = adapter.ssvID;
  *ssID = adapter.ssID;
  return TRUE;
}

// ---- Handler helpers -----------------------------------------------------------------------

BOOLEAN SetCommandSwitch(BOOLEAN* flag, U16* status, U32* logInfo) {
  *flag = TRUE;
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  return TRUE;
}
