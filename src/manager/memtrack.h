// Tracked allocations: everything a run creates is released in one sweep at its end.
#pragma once

#include "common/basetypes.h"

struct MEM_TRACKER {
  void* buffer;       // the tracked block
  MEM_TRACKER* next;  // next node, in allocation order
};

extern MEM_TRACKER* memList;

// A zero-filled block recorded in the list; nullptr on exhaustion.
void* TrackMem(U32 size);
// The same service, under the name the file setters use.
void* RequestBuffer(U32 size);
// Releases every tracked block and every node, in list order; the list is empty afterwards.
void CleanMemory();
