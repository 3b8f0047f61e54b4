// The print buffer and the log file.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_signals.h"
#include "pal/linux/linuxpal_report.h"

// Each message is formatted into one shared buffer, then shown or dropped by PrintBuffer, which
// empties the buffer in both cases. SignalOutput makes that choice by comparing the message's
// class with outputFlags. A shown message goes to standard output, then to the log file when
// logging is on, then to the report hook. PalSetLogArguments has to run before EnableLogging for
// the arguments to appear on the log's first line. The state is plain globals without a lock.
CHAR gPrintBuffer[MAX_PRINT_BUFFER] = {};
U8 outputFlags = OUTPUT_NORMAL;
BOOLEAN loggingEnabled = FALSE;
CHAR logFileName[MAX_LOG_FILE_NAME] = {};

namespace {
// The argument vector shown as the log file's first line, and the process's program name.
U16 gLogArgCount = 0;
// Borrowed, not copied: the vector must stay valid until EnableLogging has walked it.
CHAR** gLogArgVector = nullptr;
CHAR gProgramName[MAX_LOG_FILE_NAME] = {};

// Closing the file after each message hands the text to the system at once, so a later crash of
// the process does not lose it.
void AppendToLog(const CHAR* text, size_t length) {
  FILE* log = std::fopen(logFileName, "a+");
  if (log == nullptr) {
    return;  // the message still reached the console
  }
  std::fwrite(text, 1, length, log);
  std::fclose(log);
}
}  // namespace

void PrintOutput(const CHAR* format, ...) {
  va_list args;
  va_start(args, format);
  PalVPrintToBuffer(gPrintBuffer, MAX_PRINT_BUFFER, format, args);
  va_end(args);
}

void PalVPrintToBuffer(CHAR* buffer, U32 bufferSize, const CHAR* fmt, va_list args) {
  if (buffer == nullptr || bufferSize == 0) {
    return;
  }
  if (fmt == nullptr) {
    buffer[0] = '\0';
    return;
  }
  // A result of bufferSize or more means the text was cut, which is accepted: with bufferSize 8,
  // "123456789" is stored as "1234567" and a NUL.
  int written = std::vsnprintf(buffer, bufferSize, fmt, args);
  if (written < 0) {
    buffer[0] = '\0';
  }
}

void PalPrintToBuffer(CHAR* buffer, U32 bufferSize, const CHAR* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  PalVPrintToBuffer(buffer, bufferSize, fmt, args);
  va_end(args);
}

void PrintBuffer(BOOLEAN DoPrint) {
  if (DoPrint && gPrintBuffer[0] != '\0' && !PalOutputMuted()) {
    size_t length = std::strlen(gPrintBuffer);
    std::fwrite(gPrintBuffer, 1, length, stdout);
    if (loggingEnabled) {
      AppendToLog(gPrintBuffer, length);
    }
    PalNoteShownOutput(gPrintBuffer, length);
  }
  gPrintBuffer[0] = '\0';
  PalCheckInterrupt();
}

void PalSetLogArguments(U16 argc, CHAR** argv) {
  gLogArgCount = argv != nullptr ? argc : 0;
  gLogArgVector = argv;
  // A vector with a program name (the process arguments) renews the remembered name; the
  // empty slot 0 of a response-file vector keeps it.
  if (gLogArgCount > 0 && argv[0] != nullptr && argv[0][0] != '\0') {
    PalPrintToBuffer(gProgramName, "%s", argv[0]);
  }
}

BOOLEAN EnableLogging(const CHAR* fname) {
  if (fname == nullptr || fname[0] == '\0' || std::strlen(fname) >= MAX_LOG_FILE_NAME) {
    return FALSE;
  }
  FILE* log = std::fopen(fname, "w");
  if (log == nullptr) {
    return FALSE;
  }
  for (U16 i = 0; i < gLogArgCount; ++i) {
    const CHAR* entry = gLogArgVector[i];
    if (i == 0 && (entry == nullptr || entry[0] == '\0')) {
      entry = gProgramName;  // a response file's vector holds no program name
    }
    std::fputs(entry != nullptr ? entry : "", log);
    std::fputc(' ', log);
  }
  std::fputc('\n', log);
  // The error flag is read before fclose because the stream is gone afterwards; fclose can still
  // fail by itself when it flushes.
  bool failed = std::ferror(log) != 0;
  if (std::fclose(log) != 0 || failed) {
    return FALSE;
  }
  // Name and switch change only after the first line was written, so a failed call leaves the
  // earlier logging state in force.
  std::memcpy(logFileName, fname, std::strlen(fname) + 1);
  loggingEnabled = TRUE;
  return TRUE;
}

void SignalOutput(U8 flags, U16 errorCode) {
  (void)errorCode;
  BOOLEAN show = FALSE;
  // The argument is the message's class, outputFlags the mode of the run. Errors and OUTPUT_SILENT
  // messages pass in every mode; an unknown class is discarded.
  switch (flags) {
    case OUTPUT_NORMAL:
      show = outputFlags != OUTPUT_SILENT ? TRUE : FALSE;
      break;
    case OUTPUT_ERROR:
    case OUTPUT_SILENT:
      show = TRUE;
      break;
    case OUTPUT_DEBUG:
      show = outputFlags == OUTPUT_DEBUG ? TRUE : FALSE;
      break;
    default:
      break;
  }
  PrintBuffer(show);
}

void PrintMessage(U8 outputClass, const CHAR* format, ...) {
  va_list args;
  va_start(args, format);
  PalVPrintToBuffer(gPrintBuffer, MAX_PRINT_BUFFER, format, args);
  va_end(args);
  SignalOutput(outputClass, 0);
}
