// The file-handle table and the output files written whole or not at all.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pal/linux/linuxpal_files.h"
#include "pal/linux/linuxpal_memory.h"
#include "util/safefile.h"

PAL_FILE_HANDLE gFileHandles[MAX_OPEN_FILES] = {};

namespace {

// Output files reserved per slot (same index as gFileHandles): the name, empty when none. A slot
// is in use while it holds a stream or a reserved name.
std::string gOutputNames[MAX_OPEN_FILES];

PAL_FILE_HANDLE* FirstFreeSlot() {
  for (U32 i = 0; i < MAX_OPEN_FILES; ++i) {
    if (gFileHandles[i].FilePtr == nullptr && gOutputNames[i].empty()) {
      return &gFileHandles[i];
    }
  }
  return nullptr;
}

U32 SlotIndex(const PAL_FILE_HANDLE* slot) {
  return static_cast<U32>(slot - gFileHandles);
}

}  // namespace

void PalInitFileTable() {
  for (U32 i = 0; i < MAX_OPEN_FILES; ++i) {
    if (gFileHandles[i].FilePtr != nullptr) {
      std::fclose(gFileHandles[i].FilePtr);
    }
    gFileHandles[i].Handle = i + 1;
    gFileHandles[i].FilePtr = nullptr;
    gOutputNames[i].clear();
  }
}

PAL_FILE_HANDLE* getFileHandle(U32 handle) {
  if (handle == 0 || handle == INVALID_FILE) {
    return nullptr;  // valid handles are 1 to MAX_OPEN_FILES
  }
  for (PAL_FILE_HANDLE& slot : gFileHandles) {
    if (slot.Handle == handle) {
      return &slot;
    }
  }
  return nullptr;
}

U32 FileOpen(const CHAR* fileName, const CHAR* mode, U32* size) {
  if (fileName == nullptr || mode == nullptr || size == nullptr) {
    return INVALID_FILE;
  }
  PAL_FILE_HANDLE* slot = FirstFreeSlot();
  if (slot == nullptr) {
    return INVALID_FILE;
  }
  FILE* fp = std::fopen(fileName, mode);
  if (fp == nullptr) {
    return INVALID_FILE;
  }
  // The size is taken after the open, so a file opened for writing reports 0. A directory opens
  // as a stream on Linux but has no content to read or write: refuse it here.
  struct stat info {};
  if (fstat(fileno(fp), &info) != 0 || S_ISDIR(info.st_mode) || info.st_size < 0) {
    std::fclose(fp);
    return INVALID_FILE;
  }
  slot->FilePtr = fp;
  // A file too large for the 32-bit sizes stays open: the caller reports why it is refused.
  *size = static_cast<unsigned long long>(info.st_size) > MAX_FILE_CONTENT
              ? FILE_SIZE_TOO_LARGE
              : static_cast<U32>(info.st_size);
  return slot->Handle;
}

U8 FileRead(U32 handle, U32 length, U8* buffer) {
  PAL_FILE_HANDLE* slot = getFileHandle(handle);
  if (slot == nullptr || slot->FilePtr == nullptr) {
    return FILE_INVALID_HANDLE;
  }
  if (std::fseek(slot->FilePtr, 0, SEEK_SET) != 0) {
    return FILE_INVALID_LENGTH;
  }
  if (length == 0) {
    return FILE_SUCCESS;
  }
  if (buffer == nullptr) {
    return FILE_INVALID_LENGTH;
  }
  size_t got = std::fread(buffer, 1, length, slot->FilePtr);
  return got == length ? FILE_SUCCESS : FILE_INVALID_LENGTH;
}

U8 FileReadToEnd(U32 handle, U32 limit, U8** content, U32* length) {
  if (content == nullptr || length == nullptr) {
    return FILE_INVALID_LENGTH;
  }
  *content = nullptr;
  *length = 0;
  PAL_FILE_HANDLE* slot = getFileHandle(handle);
  if (slot == nullptr || slot->FilePtr == nullptr) {
    return FILE_INVALID_HANDLE;
  }
  if (limit > MAX_FILE_CONTENT) {
    limit = MAX_FILE_CONTENT;
  }
  // The buffer never grows past the limit, one byte to see that the file goes on, and the NUL.
  const size_t wide = limit;  // (a comparison of the U32 itself is always true in 64 bits)
  const size_t most = wide < SIZE_MAX - 2 ? wide + 2 : SIZE_MAX;
  // The reported size is only a first guess for the buffer; the read goes on to the end.
  struct stat info {};
  size_t capacity = 4096;
  if (fstat(fileno(slot->FilePtr), &info) == 0 && info.st_size > 0 &&
      static_cast<unsigned long long>(info.st_size) <= MAX_FILE_CONTENT) {
    capacity = static_cast<size_t>(info.st_size) + 1;
  }
  capacity = capacity < most ? capacity : most;
  U8* buffer = nullptr;
  size_t used = 0;
  U8 result = FILE_SUCCESS;
  for (;;) {
    if (buffer == nullptr || used + 1 >= capacity) {
      if (buffer != nullptr) {
        capacity = capacity > most / 2 ? most : capacity * 2;
      }
      const bool first = buffer == nullptr;
      void* grown = std::realloc(buffer, capacity);
      if (grown == nullptr) {
        result = FILE_INVALID_LENGTH;
        break;
      }
      buffer = static_cast<U8*>(grown);
      if (first) {
        MemAdviseLarge(buffer, capacity);
      }
    }
    size_t want = capacity - 1 - used;
    size_t got = std::fread(buffer + used, 1, want, slot->FilePtr);
    used += got;
    if (used > limit) {
      result = FILE_TOO_LARGE;
      break;
    }
    if (got < want) {
      if (std::ferror(slot->FilePtr) != 0) {
        result = FILE_INVALID_LENGTH;
      }
      break;
    }
  }
  if (result != FILE_SUCCESS) {
    std::free(buffer);
    return result;
  }
  buffer[used] = 0;
  *content = buffer;
  *length = static_cast<U32>(used);
  return FILE_SUCCESS;
}

BOOLEAN FileWrite(U32 handle, U32 length, const U8* buffer) {
  PAL_FILE_HANDLE* slot = getFileHandle(handle);
  if (slot == nullptr || slot->FilePtr == nullptr) {
    return FALSE;
  }
  if (length == 0) {
    return TRUE;
  }
  if (buffer == nullptr) {
    return FALSE;
  }
  size_t put = std::fwrite(buffer, 1, length, slot->FilePtr);
  // Push the bytes to the file now, so a full disk is reported by this write.
  if (put != length || std::fflush(slot->FilePtr) != 0) {
    return FALSE;
  }
  return TRUE;
}

void FileClose(U32 handle) {
  PAL_FILE_HANDLE* slot = getFileHandle(handle);
  if (slot == nullptr) {
    return;
  }
  gOutputNames[SlotIndex(slot)].clear();
  if (slot->FilePtr == nullptr) {
    return;
  }
  std::fclose(slot->FilePtr);
  slot->FilePtr = nullptr;
}

U32 FileReserveOutput(const CHAR* fileName, U32* size) {
  if (fileName == nullptr || size == nullptr || fileName[0] == '\0') {
    return INVALID_FILE;
  }
  PAL_FILE_HANDLE* slot = FirstFreeSlot();
  if (slot == nullptr || tamsel::CheckOutputPath(fileName) != 0) {
    return INVALID_FILE;
  }
  gOutputNames[SlotIndex(slot)] = fileName;
  *size = 0;
  return slot->Handle;
}

BOOLEAN FileWriteOutput(U32 handle, U32 length, const U8* buffer, int* error) {
  int dummy = 0;
  int& result = error != nullptr ? *error : dummy;
  const CHAR* name = FileOutputName(handle);
  if (name == nullptr || (buffer == nullptr && length != 0)) {
    result = EBADF;
    return FALSE;
  }
  result = tamsel::WriteOutputFile(name, buffer, length);
  return result == 0 ? TRUE : FALSE;
}

const CHAR* FileOutputName(U32 handle) {
  PAL_FILE_HANDLE* slot = getFileHandle(handle);
  if (slot == nullptr || gOutputNames[SlotIndex(slot)].empty()) {
    return nullptr;
  }
  return gOutputNames[SlotIndex(slot)].c_str();
}
