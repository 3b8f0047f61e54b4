// Linux platform layer: the process-wide tables (file handles, print buffer and log file, IOC
// state table), memory and file primitives, console input and output, character conversion,
// and the controller operations this platform answers itself without a controller exchange.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <memory>

#include "common/basetypes.h"

// Host-interface constants shared with the controller access library; its definitions win.
#if __has_include("tesk2/tesk2_type.h")
#include "tesk2/tesk2_type.h"
#endif

// ---------------------------------------------------------------------------------------------
// Limits and result codes
// ---------------------------------------------------------------------------------------------
constexpr U32 MAX_CONTROLLERS = 128;       // IOC state table entries, adapter-related tables
constexpr U32 MAX_OPEN_FILES = 64;         // file-handle table slots (handles 1 to 64)
constexpr U32 INVALID_FILE = 0xFFFFFFFFu;  // "no file"
constexpr U32 MAX_PRINT_BUFFER = 512;      // one formatted message: 511 characters and the NUL
constexpr U32 MAX_LOG_FILE_NAME = 256;     // logFileName

constexpr U8 FILE_SUCCESS = 0;         // FileRead: all bytes read
constexpr U8 FILE_INVALID_LENGTH = 1;  // FileRead: fewer bytes than asked
constexpr U8 FILE_INVALID_HANDLE = 2;  // FileRead: no open stream for the handle
constexpr U8 FILE_TOO_LARGE = 3;       // FileReadToEnd: more than MAX_FILE_CONTENT bytes
// Sizes are 32-bit and a file's content is held with one byte more (its terminating NUL), so
// the largest file the utility takes is 0xFFFFFFFE bytes. FileOpen reports FILE_SIZE_TOO_LARGE
// as the size of any larger file.
constexpr U32 MAX_FILE_CONTENT = 0xFFFFFFFEu;
constexpr U32 FILE_SIZE_TOO_LARGE = 0xFFFFFFFFu;

constexpr U8 ILLEGAL_CHAR_TO_NUM = 0xFF;  // pal_axtoi / CharToInt: not a hexadecimal digit

// End of standard input as returned by GetChar.
constexpr CHAR PAL_END_OF_INPUT = static_cast<CHAR>(0xFF);

// IOC state word: bits 31-28 state, 26-24 who initialised, 15-0 fault code.
#ifndef TESK2_IOC_STATE_MASK
#define TESK2_IOC_STATE_MASK (0xF0000000)
#endif
#ifndef TESK2_IOC_STATE_RESET
#define TESK2_IOC_STATE_RESET (0x00000000)
#endif
#ifndef TESK2_IOC_STATE_READY
#define TESK2_IOC_STATE_READY (0x10000000)
#endif
#ifndef TESK2_IOC_STATE_OPERATIONAL
#define TESK2_IOC_STATE_OPERATIONAL (0x20000000)
#endif
#ifndef TESK2_IOC_STATE_FAULT
#define TESK2_IOC_STATE_FAULT (0x40000000)
#endif
#ifndef TESK2_IOC_STATE_SHIFT
#define TESK2_IOC_STATE_SHIFT (28)
#endif
#ifndef TESK2_DOORBELL_WHO_INIT_MASK
#define TESK2_DOORBELL_WHO_INIT_MASK (0x07000000)
#endif
#ifndef TESK2_DOORBELL_WHO_INIT_SHIFT
#define TESK2_DOORBELL_WHO_INIT_SHIFT (24)
#endif
#ifndef TESK2_WHOINIT_MANUFACTURER
#define TESK2_WHOINIT_MANUFACTURER (0x05)
#endif
#ifndef TESK2_DOORBELL_FAULT_CODE_MASK
#define TESK2_DOORBELL_FAULT_CODE_MASK (0x0000FFFF)
#endif
#ifndef TESK2_IOCSTATUS_SUCCESS
#define TESK2_IOCSTATUS_SUCCESS (0x0000)
#endif
#ifndef TESK2_IOCSTATUS_INVALID_FUNCTION
#define TESK2_IOCSTATUS_INVALID_FUNCTION (0x0001)
#endif

// ---------------------------------------------------------------------------------------------
// Process-wide platform state
// ---------------------------------------------------------------------------------------------
struct PAL_FILE_HANDLE {
  U32 Handle;     // the slot's handle number, i+1 for slot i, never changes
  FILE* FilePtr;  // the open stream, or nullptr when the slot is free
};
extern PAL_FILE_HANDLE gFileHandles[MAX_OPEN_FILES];

// IOC state table: entry i is {adapter handle, IOC state word} of the i-th reported adapter.
constexpr U32 PAL_IOC_ENTRY_HANDLE = 0;
constexpr U32 PAL_IOC_ENTRY_STATE = 1;
extern U32 gFakeIocState[MAX_CONTROLLERS][2];

extern CHAR gPrintBuffer[MAX_PRINT_BUFFER];
extern BOOLEAN loggingEnabled;
extern CHAR logFileName[MAX_LOG_FILE_NAME];

// ---------------------------------------------------------------------------------------------
// Platform life cycle
// ---------------------------------------------------------------------------------------------
// Opens /dev/null on each of descriptors 0 to 2 that is closed, so no file opened later becomes
// the standard input, output or error. Called first thing at process entry. A standard output
// that was closed still counts as output not written (PalOutputWasWritten).
void PalGuardStandardDescriptors();
// Fills the file-handle table, zeroes the IOC state table, starts the library (VornLib2Init, then
// VornLib2Facts) and switches logging off. TRUE only when both library calls succeed.
BOOLEAN PalInit();
// Platform shut-down: the library's leak check. Releases nothing else.
void PalExit();
// TRUE while everything flushed to standard output so far has been written (checked after the
// pending output is pushed out); FALSE after a write error such as a full disk or a closed pipe.
BOOLEAN PalOutputWasWritten();

// ---------------------------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------------------------
void* MemAlloc(U32 size);  // zero-filled; nullptr when memory is exhausted
void MemFree(void* mem);   // nullptr is ignored

// Releases a MemAlloc block; MemBlock owns one and releases it on every path when it goes.
struct MemFreeDeleter {
  void operator()(void* block) const { MemFree(block); }
};
// MemHolder<T> owns a MemAlloc block that holds one T (the block is at least sizeof(T) bytes);
// MemBlock is the holder of a plain byte block.
template <typename T>
using MemHolder = std::unique_ptr<T, MemFreeDeleter>;
using MemBlock = MemHolder<U8>;
// A zero-filled block of sizeof(T) bytes (or size, when larger) held as a T; empty when memory is
// exhausted.
template <typename T>
MemHolder<T> MemAllocHolder(U32 size = sizeof(T)) {
  return MemHolder<T>(static_cast<T*>(MemAlloc(size < sizeof(T) ? U32{sizeof(T)} : size)));
}
// Runs receive(&raw) for a routine that hands back a MemAlloc block through a T** out-parameter
// and puts whatever it handed back into *owner before returning the routine's result, so the
// block is held on every path (also one handed back by a call that failed):
//   if (!ReceiveBlock(&page, [&](U8** raw) { return ReadPage(handle, raw); })) ...
template <typename T, typename Receive>
auto ReceiveBlock(MemHolder<T>* owner, Receive&& receive) {
  T* raw = nullptr;
  const auto result = receive(&raw);
  owner->reset(raw);
  return result;
}
void MemCopy(const void* src, void* dest, U32 size);  // note the order: source first
void MemSet(void* mem, U8 fillChar, U32 size);
BOOLEAN MemCompare(const void* first, const void* second, U32 size);  // TRUE for size 0
BOOLEAN StrCompare(const CHAR* first, const CHAR* second);            // exact, case-sensitive

// ---------------------------------------------------------------------------------------------
// Files: handles 1 to 64 over gFileHandles, INVALID_FILE for none
// ---------------------------------------------------------------------------------------------
// Slot i gets handle i+1 and no stream; a stream still open is closed (platform start).
void PalInitFileTable();
// Opens fileName with the stdio mode text ("r", "rb", "w", "wb", "a+" ...) in the first free slot;
// *size receives the file's size after the open, FILE_SIZE_TOO_LARGE for a file of more than
// MAX_FILE_CONTENT bytes. INVALID_FILE on any failure (table full, open failure, size query
// failure, a directory).
U32 FileOpen(const CHAR* fileName, const CHAR* mode, U32* size);
// Reads length bytes from the start of the file: FILE_SUCCESS, FILE_INVALID_LENGTH (short) or
// FILE_INVALID_HANDLE (no open stream).
U8 FileRead(U32 handle, U32 length, U8* buffer);
// Reads from the current position to the end of the file, whatever size the file system reports
// (a pipe, a /proc file or a terminal report 0). On FILE_SUCCESS *content is a MemAlloc block
// holding the *length bytes read and a terminating NUL, to be released with MemFree. Otherwise
// nothing is handed back: FILE_TOO_LARGE past MAX_FILE_CONTENT bytes, FILE_INVALID_LENGTH for a
// read error or exhausted memory, FILE_INVALID_HANDLE for a handle without an open stream.
U8 FileReadToEnd(U32 handle, U8** content, U32* length);
// Writes length bytes at the current position (successive writes append). TRUE only when all
// bytes were written; FALSE for a handle without an open file.
BOOLEAN FileWrite(U32 handle, U32 length, const U8* buffer);
// Closes the file (or drops the output file reserved in the slot) and frees its slot; does
// nothing for a handle without an open or reserved file.
void FileClose(U32 handle);

// Output files that are written whole or not at all. FileReserveOutput checks that fileName
// could be written (an existing regular file and its folder writable, or a folder to create it
// in, or another writable node such as a FIFO) and reserves a slot for it, creating and changing
// nothing: nothing is written before FileWriteOutput. INVALID_FILE when the path cannot be
// written or the table is full; *size is 0.
U32 FileReserveOutput(const CHAR* fileName, U32* size);
// Writes the whole content to the reserved output file: a regular file is replaced through a
// temporary file beside it, keeping its permission bits; a symbolic link is followed; a FIFO or
// a device is written in place. TRUE when every byte reached the file. On failure the file is
// as it was and *error (when not null) receives the system's error number.
BOOLEAN FileWriteOutput(U32 handle, U32 length, const U8* buffer, int* error);
// The name of the output file reserved with handle; null for a handle without one.
const CHAR* FileOutputName(U32 handle);
// The slot holding the handle number, or nullptr.
PAL_FILE_HANDLE* getFileHandle(U32 handle);

// ---------------------------------------------------------------------------------------------
// Output: one print buffer, flushed to standard output and, when logging is on, the log file
// ---------------------------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------------------------
// Console
// ---------------------------------------------------------------------------------------------
// The next character of standard input; end of input (or a read error) reads as 0xFF.
CHAR GetChar();
// Reads one console line into buffer (bufferSize bytes, at least 1): up to a line feed, a
// carriage return (a CR LF pair is one line end) or the end of input, none of them stored. At
// most bufferSize - 1 characters are kept; the rest of a longer line is read and dropped. Always
// NUL-terminated. Standard output is flushed first, so the question is on the screen.
void PalReadLine(CHAR* buffer, U32 bufferSize);
// Clears the terminal when standard output is one (writes "\033[H\033[2J"); nothing otherwise.
void ClearScreen();
// Whether standard output is a terminal (someone is there to page for).
BOOLEAN ConsoleIsTerminal();

// ---------------------------------------------------------------------------------------------
// IOC state table and the controller operations answered by this platform
// ---------------------------------------------------------------------------------------------
// Zeroes every entry (platform start).
void PalClearIocStateTable();
// Enumeration: entry index gets {handle, TESK2_IOC_STATE_OPERATIONAL}. FALSE (nothing written)
// when index is beyond the table.
BOOLEAN PalAddIocStateEntry(U32 index, U32 handle);
// Sets the state word of the first entry holding handle; FALSE when no entry holds it.
BOOLEAN PalSetIocState(U32 handle, U32 state);

// The state word stored for the handle; TESK2_IOC_STATE_FAULT (fault code 0) without an entry.
U32 GetIOCState(U32 handle);
// *iocStatus = 0; the handle's entry becomes operational (TRUE), FALSE without an entry.
BOOLEAN SendIOCInit(U32 handle, U16* iocStatus, U32* iocLogInfo);
// *iocStatus = TESK2_IOCSTATUS_INVALID_FUNCTION, TRUE (not supported on this platform).
BOOLEAN SendPortEnable(U32 handle, U8 portNum, U16* iocStatus, U32* iocLogInfo);
BOOLEAN SendFirmwareHostBoot(U32 handle, const U8* ptrFwImage, U32 fwImageSize, U16* iocStatus,
                             U32* iocLogInfo);
BOOLEAN RunDiagNVRAMTest(U32 handle, U32 deviceID, U32 nvramSize, U16* iocStatus);
// TRUE.
BOOLEAN ReconnectController(U32 handle);
BOOLEAN DisconnectController(U32 handle);
BOOLEAN ResetBootDevSel(U32 handle);

// ---------------------------------------------------------------------------------------------
// Character conversion
// ---------------------------------------------------------------------------------------------
// '0'-'9' -> 0-9, 'a'-'f' and 'A'-'F' -> 10-15, anything else ILLEGAL_CHAR_TO_NUM.
U8 pal_axtoi(CHAR input);
// pal_axtoi of num; base is not consulted.
U8 CharToInt(CHAR num, U8 base);
