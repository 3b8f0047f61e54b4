// Output: one print buffer, flushed by output class and mode to standard output and, when logging
// is on, to the log file.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "common/basetypes.h"

constexpr U32 MAX_PRINT_BUFFER = 512;   // one formatted message: 511 characters and the NUL
constexpr U32 MAX_LOG_FILE_NAME = 256;  // logFileName

extern CHAR gPrintBuffer[MAX_PRINT_BUFFER];
extern BOOLEAN loggingEnabled;
extern CHAR logFileName[MAX_LOG_FILE_NAME];

// Formats into the print buffer, replacing its content; longer text is cut at 511 characters.
void PrintOutput(const CHAR* format, ...) __attribute__((format(printf, 1, 2)));

// Formats into a caller's buffer of bufferSize bytes (always NUL-terminated, longer text is cut);
// does nothing when buffer is null or bufferSize is 0.
void PalPrintToBuffer(CHAR* buffer, U32 bufferSize, const CHAR* fmt, ...)
    __attribute__((format(printf, 3, 4)));
void PalVPrintToBuffer(CHAR* buffer, U32 bufferSize, const CHAR* fmt, va_list args)
    __attribute__((format(printf, 3, 0)));
// The same for a character array, whose size is taken from its type.
template <size_t N>
__attribute__((format(printf, 2, 3))) inline void PalPrintToBuffer(CHAR (&buffer)[N],
                                                                   const CHAR* fmt, ...) {
  static_assert(N > 0 && N <= 0xFFFFFFFFu);
  va_list args;
  va_start(args, fmt);
  PalVPrintToBuffer(buffer, static_cast<U32>(N), fmt, args);
  va_end(args);
}

// Output classes (given with every flush) and output modes (outputFlags).
constexpr U8 OUTPUT_NORMAL = 0;  // shown unless the mode is OUTPUT_SILENT
constexpr U8 OUTPUT_ERROR = 1;   // always shown
constexpr U8 OUTPUT_SILENT = 2;  // always shown
constexpr U8 OUTPUT_DEBUG = 4;   // shown only in mode OUTPUT_DEBUG

// The output mode; InitManager sets OUTPUT_NORMAL.
extern U8 outputFlags;

// Flushes (PrintBuffer TRUE) or discards the buffered message by its class and the mode.
void SignalOutput(U8 flags, U16 errorCode);

// Formats a message into the print buffer and signals its class in one call: PrintOutput then
// SignalOutput(outputClass, 0). Every handler prints through it.
void PrintMessage(U8 outputClass, const CHAR* format, ...) __attribute__((format(printf, 2, 3)));

// DoPrint TRUE and a non-empty buffer: the text is written unchanged to standard output and,
// when logging is on, appended to the log file. Otherwise the message is discarded. The buffer
// is empty afterwards either way.
void PrintBuffer(BOOLEAN DoPrint);

// The argument vector the log file's first line shows. TamselMain records the process arguments;
// the front end records the vector it actually parses (the tokens of a response file). An empty
// or missing entry 0 (the program-name position of a response-file vector) is shown as the
// program name of the process arguments. The vector is not copied: it must outlive the run.
void PalSetLogArguments(U16 argc, CHAR** argv);

// Creates or empties fname ("w"), writes the recorded argument vector as its first line (each
// entry followed by one space, then a line feed) and switches logging on. FALSE, with logging
// left off and nothing printed, when the file cannot be created or written, or the name does not
// fit logFileName.
BOOLEAN EnableLogging(const CHAR* fname);
