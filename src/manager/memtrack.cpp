// Tracked allocations, released together at the end of the run.
#include "manager/memtrack.h"

#include "pal/linux/linuxpal_memory.h"

// TrackMem pairs a block with a node appended at the tail; CleanMemory walks from the head and
// frees both, so callers must not free or keep using a tracked block themselves.
MEM_TRACKER* memList = nullptr;

namespace {
MEM_TRACKER* memListTail = nullptr;  // appends stay constant-time however long the run
}

void* TrackMem(U32 size) {
  void* block = MemAlloc(size);
  if (block == nullptr) {
    return nullptr;
  }
  auto* node = static_cast<MEM_TRACKER*>(MemAlloc(sizeof(MEM_TRACKER)));
  if (node == nullptr) {
    // An unrecorded block would escape CleanMemory, so it is freed here.
    MemFree(block);
    return nullptr;
  }
  node->buffer = block;
  node->next = nullptr;
  if (memList == nullptr) {
    memList = node;
  } else {
    memListTail->next = node;
  }
  memListTail = node;
  return block;
}

void* RequestBuffer(U32 size) {
  return TrackMem(size);
}

void CleanMemory() {
  MEM_TRACKER* node = memList;
  while (node != nullptr) {
    // Read first, because freeing the node ends access to it.
    MEM_TRACKER* next = node->next;
    MemFree(node->buffer);
    MemFree(node);
    node = next;
  }
  memList = nullptr;
  memListTail = nullptr;
}
