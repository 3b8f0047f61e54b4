// Files: numbered handles 1 to 64 over a fixed table of open streams (gFileHandles), INVALID_FILE
// for none, and the output files that are written whole or not at all.
#pragma once

#include <cstdio>

#include "common/basetypes.h"

constexpr U32 MAX_OPEN_FILES = 64;         // file-handle table slots (handles 1 to 64)
constexpr U32 INVALID_FILE = 0xFFFFFFFFu;  // "no file"

constexpr U8 FILE_SUCCESS = 0;         // FileRead: all bytes read
constexpr U8 FILE_INVALID_LENGTH = 1;  // FileRead: fewer bytes than asked
constexpr U8 FILE_INVALID_HANDLE = 2;  // FileRead: no open stream for the handle
constexpr U8 FILE_TOO_LARGE = 3;       // FileReadToEnd: more bytes than the caller's limit
// Sizes are 32-bit and a file's content is held with one byte more (its terminating NUL), so
// the largest file the utility takes is 0xFFFFFFFE bytes. FileOpen reports FILE_SIZE_TOO_LARGE
// as the size of any larger file.
constexpr U32 MAX_FILE_CONTENT = 0xFFFFFFFEu;
constexpr U32 FILE_SIZE_TOO_LARGE = 0xFFFFFFFFu;

struct PAL_FILE_HANDLE {
  U32 Handle;     // the slot's handle number, i+1 for slot i, never changes
  FILE* FilePtr;  // the open stream, or nullptr when the slot is free
};
extern PAL_FILE_HANDLE gFileHandles[MAX_OPEN_FILES];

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
// (a pipe, a /proc file or a terminal report 0), but never more than limit bytes (at most
// MAX_FILE_CONTENT): the read stops as soon as the file has shown one byte more, so an endless
// source such as /dev/zero costs no more than the limit. On FILE_SUCCESS *content is a block
// holding the *length bytes read and a terminating NUL, to be released with MemFree. Otherwise
// nothing is handed back: FILE_TOO_LARGE past limit bytes, FILE_INVALID_LENGTH for a read error
// or exhausted memory, FILE_INVALID_HANDLE for a handle without an open stream.
U8 FileReadToEnd(U32 handle, U32 limit, U8** content, U32* length);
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
