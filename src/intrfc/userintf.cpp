// Front-end entry and response files.
#include "intrfc/userintf.h"

#include <cstring>

#include "intrfc/comline.h"
#include "manager/adapters.h"
#include "manager/memtrack.h"
#include "manager/report.h"
#include "manager/resmngr.h"
#include "pal/linux/linuxpal_files.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"

// Turns a command line, or the response file it names, into an argument vector and runs it through
// CommandLineEntry, between the start-up checks and the clean-up of the run. A response file
// passes from its raw content through NextString into parseList, and gTokenVector then presents
// the slots as an argv. The tokenizer functions share the file-level content pointer, length and
// read position: TokenizeCommandFile sets them, GetNextCommString and ClearWhiteSpace advance
// them, and they are cleared again before the content is released.
CHAR parseList[COMMAND_FILE_STR_CNT_MAX][COMMAND_FILE_STR_SIZE];
CHAR NextString[COMMAND_FILE_STR_SIZE];
U16 argCount = 0;

// The loaded response file: content, its length, the read position.
static const CHAR* gCommandData = nullptr;
static U32 gCommandLength = 0;
static U32 commandData = 0;
// Set by GetNextCommString when a token did not fit NextString.
static BOOLEAN gTokenTooLong = FALSE;

// Tabs and '#' are absent here although ClearWhiteSpace skips them, so they separate nothing
// inside a token: "a#b" stays one token, while "#a" gives "a".
static bool IsTokenEnd(CHAR c) {
  return c == ' ' || c == '\r' || c == '\n' || c == '\0';
}

void ClearWhiteSpace() {
  while (commandData < gCommandLength) {
    CHAR c = gCommandData[commandData];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != COMMAND_FILE_COMM_CHAR) {
      break;
    }
    commandData++;
  }
}

BOOLEAN GetNextCommString() {
  gTokenTooLong = FALSE;
  NextString[0] = '\0';
  ClearWhiteSpace();
  // A NUL ends the content even when bytes follow it; the position stays on it, so a repeated call
  // also returns FALSE.
  if (commandData >= gCommandLength || gCommandData[commandData] == '\0') {
    return FALSE;
  }
  U32 start = commandData;
  while (commandData < gCommandLength && !IsTokenEnd(gCommandData[commandData])) {
    commandData++;
  }
  U32 len = commandData - start;
  // 255 characters still fit with the NUL in the 256 bytes of NextString; the flag lets the caller
  // tell this FALSE from the end of the content.
  if (len > MAX_COMMAND_FILE_TOKEN) {
    gTokenTooLong = TRUE;
    return FALSE;
  }
  memcpy(NextString, gCommandData + start, len);
  NextString[len] = '\0';
  return TRUE;
}

BOOLEAN TokenizeCommandFile(const CHAR* content, U32 length, const CHAR* fname,
                            CHAR (*tokens)[COMMAND_FILE_STR_SIZE], U16* tokenCount) {
  gCommandData = content;
  gCommandLength = length;
  commandData = 0;
  *tokenCount = 0;
  tokens[0][0] = '\0';

  BOOLEAN ok = TRUE;
  U32 count = 0;
  while (GetNextCommString()) {
    // Tested once a further token has been cut: 48 tokens fill slots 1 to 48, and a 49th is
    // refused before it is copied.
    if (count >= COMMAND_FILE_MAX_TOKENS) {
      PrintMessage(OUTPUT_ERROR, "\tERROR: Response file %s holds more than %u arguments\n", fname,
                   COMMAND_FILE_MAX_TOKENS);
      ok = FALSE;
      break;
    }
    count++;
    memcpy(tokens[count], NextString, strlen(NextString) + 1);
  }
  if (ok && gTokenTooLong) {
    PrintMessage(OUTPUT_ERROR,
                 "\tERROR: Response file %s holds an argument longer than %u characters\n", fname,
                 MAX_COMMAND_FILE_TOKEN);
    ok = FALSE;
  }
  gCommandData = nullptr;
  gCommandLength = 0;
  commandData = 0;
  if (!ok) {
    return FALSE;
  }
  *tokenCount = static_cast<U16>(count);
  return TRUE;
}

BOOLEAN ParseCommArg(const CHAR* fname) {
  if (strnlen(fname, MAX_COMMAND_FILE_NAME + 1) > MAX_COMMAND_FILE_NAME) {
    PrintMessage(OUTPUT_ERROR, "\tERROR: Response file name longer than %u characters: %.40s...\n",
                 MAX_COMMAND_FILE_NAME, fname);
    return FALSE;
  }
  U32 size = 0;
  U32 handle = FileOpen(fname, "r", &size);
  if (handle == INVALID_FILE) {
    PrintMessage(OUTPUT_ERROR, "ERROR: Could not open file %s\n", fname);
    return FALSE;
  }
  // Read to the end whatever size the file system reported (a pipe or a /proc file reports 0),
  // but no further than the largest response file.
  MemBlock bytes;
  U8 readResult =
      size > MAX_COMMAND_FILE_SIZE ? FILE_TOO_LARGE : ReceiveBlock(&bytes, [&](U8** raw) {
        return FileReadToEnd(handle, MAX_COMMAND_FILE_SIZE, raw, &size);
      });
  FileClose(handle);
  if (readResult == FILE_TOO_LARGE) {
    PrintMessage(OUTPUT_ERROR, "\tERROR: File %s is too large: at most %u bytes are supported\n",
                 fname, MAX_COMMAND_FILE_SIZE);
    return FALSE;
  }
  if (readResult != FILE_SUCCESS) {
    PrintMessage(OUTPUT_ERROR, "ERROR: Could not read file %s\n", fname);
    return FALSE;
  }
  CHAR* content = reinterpret_cast<CHAR*>(bytes.get());

  U16 tokens = 0;
  BOOLEAN ok = TokenizeCommandFile(content, size, fname, parseList, &tokens);
  bytes.reset();
  if (!ok) {
    return FALSE;
  }
  argCount = static_cast<U16>(tokens + 1);
  return TRUE;
}

// The argument vector over the response-file tokens: entry k points to slot k of parseList.
static CHAR* gTokenVector[COMMAND_FILE_STR_CNT_MAX];

// The branches are tried in order: without adapters the vector is passed on as it stands, so '@'
// and "-o" get no special treatment there. With adapters, a bare program name (argc 1) runs
// nothing and returns FALSE.
BOOLEAN UserInterfaceEntry(U16 argc, CHAR** argv, BOOLEAN wasInit, BOOLEAN adapFound) {
  InitManager();

  BOOLEAN result = FALSE;
  if (!wasInit) {
    PrintMessage(OUTPUT_ERROR, "\tERROR: Failed to initialize PAL.  Exiting Program.\n");
  } else if (!adapFound) {
    PrintMessage(OUTPUT_SILENT, "\tNo Zandri SAS adapters found! Limited Command Set Available!\n");
    SetNoAdap(TRUE);
    result = CommandLineEntry(argc, argv);
  } else if (argc > 2) {
    result = CommandLineEntry(argc, argv);
  } else if (argc == 2 && argv[1] != nullptr && strncmp(argv[1], "-o", 2) == 0) {
    // A lone "-o" (or any single word beginning with it) does nothing.
    result = FALSE;
  } else if (argc == 2 && argv[1] != nullptr && argv[1][0] == COMMAND_FILE_CHAR) {
    if (ParseCommArg(argv[1] + 1)) {
      // Entry 0 is the program-name position and holds no argument.
      parseList[0][0] = '\0';
      for (U32 k = 0; k < COMMAND_FILE_STR_CNT_MAX; k++) {
        gTokenVector[k] = parseList[k];
      }
      result = CommandLineEntry(argCount, gTokenVector);
    }
  } else if (argc == 2) {
    result = CommandLineEntry(argc, argv);
  }

  // Every branch above falls through to this clean-up, a failed start included.
  ReportGatherAdapters();
  CleanMemory();
  // The adapter records and the commands were tracked memory: nothing may point at them now.
  ClearAdapterList();
  InitManager();
  return result;
}
