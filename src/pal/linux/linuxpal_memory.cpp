// Memory primitives.
#include "pal/linux/linuxpal_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

void MemAdviseLarge(void* block, size_t size) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (block == nullptr || size < 2 * kHuge) {
    return;
  }
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t from = (start + kHuge - 1) / kHuge * kHuge;
  const uintptr_t to = (start + size) / kHuge * kHuge;
  if (to > from) {
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
}

void* MemAlloc(U32 size) {
  // A zero-size request still yields a distinct block, so callers can tell it from exhaustion.
  void* block = std::calloc(size != 0 ? size : 1, 1);
  MemAdviseLarge(block, size);
  return block;
}

void MemFree(void* mem) {
  std::free(mem);
}

void MemCopy(const void* src, void* dest, U32 size) {
  if (size == 0 || src == nullptr || dest == nullptr) {
    return;
  }
  std::memmove(dest, src, size);
}

void MemSet(void* mem, U8 fillChar, U32 size) {
  if (size == 0 || mem == nullptr) {
    return;
  }
  std::memset(mem, fillChar, size);
}

BOOLEAN MemCompare(const void* first, const void* second, U32 size) {
  if (size == 0) {
    return TRUE;
  }
  if (first == nullptr || second == nullptr) {
    return first == second ? TRUE : FALSE;
  }
  return std::memcmp(first, second, size) == 0 ? TRUE : FALSE;
}

BOOLEAN StrCompare(const CHAR* first, const CHAR* second) {
  if (first == nullptr || second == nullptr) {
    return FALSE;
  }
  return std::strcmp(first, second) == 0 ? TRUE : FALSE;
}
