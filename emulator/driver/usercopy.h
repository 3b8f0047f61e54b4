// Copies between the calling process's memory and the driver's own, as a driver makes them: an
// address range the process cannot read (or write) whole fails the request with EFAULT instead
// of crashing the process.
//
// A copy is made the cheapest way that keeps that promise:
//   - bytes on the calling thread's own stack, between the copy's frame and the top of the
//     process's main stack, are live frames of the caller and are copied directly;
//   - other small copies go through a memory file of the driver's, which the system fills from
//     the caller's memory (or the caller's memory from it) and checks the addresses as it does;
//   - large ones with process_vm_readv/writev, which check them as well and copy once.
// Where the system refuses the last two, plain copies are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace emu {

// Copies n bytes from the caller's address user into local: 0, or EFAULT. A speculative copy
// (bytes the caller may not have, as far as its memory goes on) is made only where the system
// checks the addresses, never directly: a direct copy could run past the caller's memory.
int FromCaller(void* local, uint64_t user, size_t n, bool speculative = false);

// One piece of a copy to the caller: local bytes and the caller's address they go to.
struct CallerPiece {
  const void* local;
  uint64_t user;
  size_t size;
};

// Copies the pieces (at most four; those of size 0 are skipped) to the caller: 0, or EFAULT
// when a piece cannot be written whole (the others may have been).
int ToCaller(std::initializer_list<CallerPiece> pieces);

}  // namespace emu
