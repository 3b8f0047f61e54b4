// The running command's arguments, read through the getters the command manager handed down.
#include "primitiv/cmdargs.h"

#include <initializer_list>

namespace {
// Handlers reach the command manager's arguments through one process-wide table of function
// pointers, which starts out empty. The public readers test a pointer before calling it, directly
// or through FileHandle, FileWithContent and IntWord, so an unset getter reads like a missing
// argument. SetCommandArgumentGetters therefore has to run before a handler that needs arguments.
// Values are not cached here; a read goes back to the getter.
COMMAND_ARGUMENT_GETTERS gGetters = {};

BOOLEAN FileHandle(BOOLEAN (*getter)(U32*), U32* file) {
  U32 handle = 0;
  if (getter == nullptr || !getter(&handle)) {
    return FALSE;
  }
  *file = handle;
  return TRUE;
}

// The three outputs are written together after every step succeeded, so on FALSE the caller's
// variables keep their values. Null content is a failure, but a size of 0 with a non-null pointer
// is a valid empty file.
BOOLEAN FileWithContent(BOOLEAN (*getter)(U32*), U32* file, const U8** buf, U32* size) {
  U32 handle = 0;
  const U8* content = nullptr;
  U32 length = 0;
  if (!FileHandle(getter, &handle) || gGetters.getFileContent == nullptr ||
      !gGetters.getFileContent(handle, &content, &length) || content == nullptr) {
    return FALSE;
  }
  *file = handle;
  *buf = content;
  *size = length;
  return TRUE;
}

// A missing value and a real 0 look the same to the caller.
U32 Word(BOOLEAN (*getter)(U32*)) {
  U32 value = 0;
  if (getter == nullptr || !getter(&value)) {
    return 0;
  }
  return value;
}

// Integer argument which (1, 2 or 3), its high or its low word; 0 for any other which.
U32 IntWord(U32 which, BOOLEAN high) {
  // Checked before the subtraction below, since which is unsigned and 0 - 1 would wrap to a huge
  // index.
  if (which < 1 || which > 3) {
    return 0;
  }
  BOOLEAN(*const words[3][2])
  (U32*) = {
      {gGetters.getIntOneHigh, gGetters.getIntOneLow},
      {gGetters.getIntTwoHigh, gGetters.getIntTwoLow},
      {gGetters.getIntThreeHigh, gGetters.getIntThreeLow},
  };
  // For which 2 and the low word this picks words[1][1], getIntTwoLow.
  return Word(words[which - 1][high ? 0 : 1]);
}
}  // namespace

void SetCommandArgumentGetters(const COMMAND_ARGUMENT_GETTERS* getters) {
  gGetters = getters != nullptr ? *getters : COMMAND_ARGUMENT_GETTERS{};
}

BOOLEAN CommandFileOne(U32* file, const U8** buf, U32* size) {
  return FileWithContent(gGetters.getFileOne, file, buf, size);
}
BOOLEAN CommandFileTwo(U32* file, const U8** buf, U32* size) {
  return FileWithContent(gGetters.getFileTwo, file, buf, size);
}
BOOLEAN CommandSetFileOne(const CHAR* fname, const CHAR* mode) {
  return gGetters.setFileOne != nullptr ? gGetters.setFileOne(fname, mode) : FALSE;
}
void CommandReadLine(CHAR* buffer) {
  if (buffer == nullptr) {
    return;
  }
  // Emptied first, so the caller gets a terminated line even when no reader is set.
  buffer[0] = '\0';
  if (gGetters.getInputString != nullptr) {
    gGetters.getInputString(buffer);
  }
}
BOOLEAN CommandFileOneHandle(U32* file) {
  return FileHandle(gGetters.getFileOne, file);
}
BOOLEAN CommandFileTwoHandle(U32* file) {
  return FileHandle(gGetters.getFileTwo, file);
}
BOOLEAN CommandFileThreeHandle(U32* file) {
  return FileHandle(gGetters.getFileThree, file);
}

U32 CommandFileSize(U32 fileHandle) {
  U32 handle = 0;
  BOOLEAN known = FALSE;
  for (BOOLEAN (*getter)(U32*) :
       {gGetters.getFileOne, gGetters.getFileTwo, gGetters.getFileThree}) {
    if (FileHandle(getter, &handle) && handle == fileHandle) known = TRUE;
  }
  // A handle that is not one of the command's three files gives 0 and is not passed on to
  // getFileSize.
  return known && gGetters.getFileSize != nullptr ? gGetters.getFileSize(fileHandle) : 0;
}

CHAR* CommandString() {
  static CHAR empty[1] = {'\0'};
  CHAR* text = nullptr;
  if (gGetters.getString == nullptr || !gGetters.getString(&text) || text == nullptr) {
    // The buffer is shared and handed out as writable, so its terminator is restored on each use
    // in case an earlier caller wrote to it.
    empty[0] = '\0';
    return empty;
  }
  return text;
}

U32 CommandIntHigh(U32 which) {
  return IntWord(which, TRUE);
}
U32 CommandIntLow(U32 which) {
  return IntWord(which, FALSE);
}

void ClearCommandOutputs(U16* status, U32* logInfo) {
  if (status != nullptr) *status = 0;
  if (logInfo != nullptr) *logInfo = 0;
}

// flag must not be null, while the two outputs may be.
BOOLEAN SetCommandSwitch(BOOLEAN* flag, U16* status, U32* logInfo) {
  *flag = TRUE;
  ClearCommandOutputs(status, logInfo);
  return TRUE;
}
