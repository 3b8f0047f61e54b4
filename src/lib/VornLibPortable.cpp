// Heap allocation for the library's records and buffers.
#include <cstdlib>
#include <cstring>

#include "VornLibInternal.h"

void* Portable_VornLib2Alloc(VORNLIB2_LIBRARY_EXTENSION* pExt, U32 zeroFill, U32 size) {
  (void)pExt;
  // A zero-byte request still yields a distinct block that can be released.
  void* pBlock = std::malloc(size != 0 ? size : 1);
  if (pBlock != nullptr && zeroFill != 0) {
    std::memset(pBlock, 0, size != 0 ? size : 1);
  }
  return pBlock;
}

void* Portable_VornLib2Realloc(VORNLIB2_LIBRARY_EXTENSION* pExt, void* pBlock, U32 zeroFill,
                               U32 size) {
  (void)pExt;
  void* pNew = std::realloc(pBlock, size != 0 ? size : 1);
  if (pNew != nullptr && zeroFill != 0) {
    std::memset(pNew, 0, size != 0 ? size : 1);
  }
  return pNew;
}

void Portable_VornLib2Free(VORNLIB2_LIBRARY_EXTENSION* pExt, void* pBlock) {
  (void)pExt;
  if (pBlock != nullptr) {
    std::free(pBlock);
  }
}
