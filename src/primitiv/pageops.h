// Typed configuration page operations: each knows its page, the copy it reads or writes and
// the length, and goes through the platform-layer wrappers. Page address 0 throughout.
//
// Readers of fixed length fill the caller's buffer (of the record's size). Readers of variable
// length read the header first, allocate a MemAlloc block of the length it reports, hand it
// back through the pointer (the caller holds it in a MemHolder, through ReceiveBlock) and hand
// back nothing on failure. Writers send the page in the buffer to the persistent copy with the
// length in the buffer's own header; the buffer is expected to have been read from the same
// page first.
#pragma once

#include <type_traits>

#include "common/basetypes.h"
#include "tesk2/tesk2_cnfg.h"

// Bytes the fixed-length operations move.
constexpr U16 MAN_PAGE0_SIZE = sizeof(TESK2_CONFIG_PAGE_MAN_0);          // 76
constexpr U16 MAN_PAGE1_SIZE = sizeof(TESK2_CONFIG_PAGE_MAN_1);          // 260
constexpr U16 BIOS_PAGE3_SIZE = sizeof(TESK2_CONFIG_PAGE_BIOS_3);        // 32
constexpr U16 IO_UNIT_PAGE0_SIZE = sizeof(TESK2_CONFIG_PAGE_IO_UNIT_0);  // 20

// Manufacturing page 0, persistent copy, 76 bytes.
BOOLEAN readManPage0(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo);
// Manufacturing page 1, persistent copy, 260 bytes.
BOOLEAN readManPage1(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo);
// BIOS page 3, persistent copy, 32 bytes.
BOOLEAN readBiosPage3(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo);
// IO unit page 0, current copy, 20 bytes.
BOOLEAN readIoUnitPage0(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo);
// Pages of variable length, read into a block of the length the header reports, in which the
// NumPhys entries the page announces fit: manufacturing page 5 (persistent copy) and SAS IO unit
// pages 0 and 1 (current copy).
enum class VariablePage { Man5, SasIoUnit0, SasIoUnit1 };
BOOLEAN ReadVariablePage(U32 handle, VariablePage which, void** page, U16* iocStatus,
                         U32* iocLogInfo);

// The block is handed back as the page's record, as bytes or untyped, as the caller keeps it.
template <typename Block>
concept PageBlock = std::is_same_v<Block, void> || std::is_same_v<Block, U8> ||
    std::is_same_v<Block, TESK2_CONFIG_PAGE_MAN_5> ||
    std::is_same_v<Block, TESK2_CONFIG_PAGE_SASIOUNIT_0> ||
    std::is_same_v<Block, TESK2_CONFIG_PAGE_SASIOUNIT_1>;

template <PageBlock Block>
BOOLEAN ReadVariablePageAs(U32 handle, VariablePage which, Block** page, U16* iocStatus,
                           U32* iocLogInfo) {
  void* block = nullptr;
  const BOOLEAN result =
      ReadVariablePage(handle, which, page != nullptr ? &block : nullptr, iocStatus, iocLogInfo);
  if (page != nullptr) {
    *page = static_cast<Block*>(block);
  }
  return result;
}

template <PageBlock Block>
requires(!std::is_same_v<Block, TESK2_CONFIG_PAGE_SASIOUNIT_0> &&
         !std::is_same_v<Block, TESK2_CONFIG_PAGE_SASIOUNIT_1>) BOOLEAN
    readManPage5(U32 handle, Block** page, U16* iocStatus, U32* iocLogInfo) {
  return ReadVariablePageAs(handle, VariablePage::Man5, page, iocStatus, iocLogInfo);
}

template <PageBlock Block>
requires(!std::is_same_v<Block, TESK2_CONFIG_PAGE_MAN_5> &&
         !std::is_same_v<Block, TESK2_CONFIG_PAGE_SASIOUNIT_1>) BOOLEAN
    readSasIoUnit0(U32 handle, Block** page, U16* iocStatus, U32* iocLogInfo) {
  return ReadVariablePageAs(handle, VariablePage::SasIoUnit0, page, iocStatus, iocLogInfo);
}

template <PageBlock Block>
requires(!std::is_same_v<Block, TESK2_CONFIG_PAGE_MAN_5> &&
         !std::is_same_v<Block, TESK2_CONFIG_PAGE_SASIOUNIT_0>) BOOLEAN
    readSasIoUnit1(U32 handle, Block** page, U16* iocStatus, U32* iocLogInfo) {
  return ReadVariablePageAs(handle, VariablePage::SasIoUnit1, page, iocStatus, iocLogInfo);
}

// Persistent-copy writers. The fixed-size pages refuse a header that claims more bytes than
// their record holds; manufacturing page 5 sends what its header says (read it with
// readManPage5, whose block always holds that much).
BOOLEAN writeManPage0(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo);
BOOLEAN writeManPage1(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo);
BOOLEAN writeManPage5(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo);
BOOLEAN writeBiosPage3(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo);

// 1 when the two byte ranges are equal (a length of 0 compares equal), else 0.
BOOLEAN ComparePageData(const void* first, const void* second, U32 length);
