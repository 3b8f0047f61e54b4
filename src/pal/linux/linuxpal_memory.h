// Memory: zero-filled blocks, copy, fill and compare, and the holders that release a block on
// every path.
#pragma once

#include <cstddef>
#include <memory>

#include "common/basetypes.h"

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
// A large block (an image) is memory the system zeroes when it is first written: asked for
// huge pages before that, filling it takes a few faults instead of one per 4 KiB page. Blocks
// under 4 MiB are left as they are.
void MemAdviseLarge(void* block, size_t size);
void MemCopy(const void* src, void* dest, U32 size);  // note the order: source first
void MemSet(void* mem, U8 fillChar, U32 size);
BOOLEAN MemCompare(const void* first, const void* second, U32 size);  // TRUE for size 0
BOOLEAN StrCompare(const CHAR* first, const CHAR* second);            // exact, case-sensitive
