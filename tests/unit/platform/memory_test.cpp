// Memory primitives and tracked allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "manager/memtrack.h"
#include "pal/linux/linuxpal_memory.h"

namespace {

TEST(Memory, AllocIsZeroFilledAndCopyTakesSourceFirst) {
  auto* block = static_cast<U8*>(MemAlloc(64));
  ASSERT_NE(block, nullptr);
  for (U32 i = 0; i < 64; ++i)
    EXPECT_EQ(block[i], 0);
  const U8 src[4] = {1, 2, 3, 4};
  // The argument order is the reverse of memcpy.
  MemCopy(src, block, 4);
  EXPECT_EQ(std::memcmp(block, src, 4), 0);
  MemSet(block + 4, 0xAA, 3);
  // Three bytes from offset 4 are set, so 6 is the last one changed and 7 keeps its zero.
  EXPECT_EQ(block[6], 0xAA);
  EXPECT_EQ(block[7], 0);
  MemFree(block);
  // A request for no bytes still gives a pointer that must be freed, so null can be kept for
  // failure.
  void* empty = MemAlloc(0);
  EXPECT_NE(empty, nullptr);
  MemFree(empty);
  MemFree(nullptr);
}

TEST(Memory, CompareAndStringCompare) {
  // TRUE means equal, the opposite sense of memcmp's 0.
  EXPECT_EQ(MemCompare("abc", "abd", 2), TRUE);
  EXPECT_EQ(MemCompare("abc", "abd", 3), FALSE);
  EXPECT_EQ(MemCompare("x", "y", 0), TRUE);
  EXPECT_EQ(MemCompare(nullptr, "y", 0), TRUE);
  EXPECT_EQ(StrCompare("quit", "quit"), TRUE);
  EXPECT_EQ(StrCompare("quit", "Quit"), FALSE);
  EXPECT_EQ(StrCompare("quit", "quit "), FALSE);
  EXPECT_EQ(StrCompare("", ""), TRUE);
  // Null does not count as an empty string.
  EXPECT_EQ(StrCompare(nullptr, ""), FALSE);
}

TEST(TrackedMemory, KeepsAllocationOrderAndReleasesEverything) {
  // The list is shared by the process, so leftovers would upset the order and count checked below.
  CleanMemory();
  std::vector<void*> blocks;
  for (U32 size : {16u, 1u, 4096u, 0u, 100u}) {
    // Size 1 goes through RequestBuffer and the even sizes through TrackMem; both must zero the
    // block and join the same list.
    void* b = (size % 2 == 0) ? TrackMem(size) : RequestBuffer(size);
    ASSERT_NE(b, nullptr);
    for (U32 i = 0; i < size; ++i)
      ASSERT_EQ(static_cast<U8*>(b)[i], 0);
    blocks.push_back(b);
  }
  size_t index = 0;
  for (MEM_TRACKER* node = memList; node != nullptr; node = node->next, ++index) {
    ASSERT_LT(index, blocks.size());
    EXPECT_EQ(node->buffer, blocks[index]);
  }
  // The check in the loop catches a list that is too long, this one a list that is too short.
  EXPECT_EQ(index, blocks.size());
  CleanMemory();  // the leak checker of the sanitized build sees anything left over
  EXPECT_EQ(memList, nullptr);
  // The list is usable again after a sweep.
  void* again = TrackMem(8);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(memList, nullptr);
  EXPECT_EQ(memList->buffer, again);
  EXPECT_EQ(memList->next, nullptr);
  CleanMemory();
}

}  // namespace
