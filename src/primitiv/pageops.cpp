// Typed configuration page operations over the platform-layer wrappers.
#include "primitiv/pageops.h"

#include <cstring>

#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"

namespace {

// The pages of fixed length and how each is read.
struct FIXED_PAGE {
  U8 pageType;
  U8 pageNumber;
  U16 size;
  U8 action;
};
constexpr FIXED_PAGE kManPage0 = {TESK2_CONFIG_PAGETYPE_MANUFACTURING, 0, MAN_PAGE0_SIZE,
                                  TESK2_CONFIG_ACTION_PAGE_READ_NVRAM};
constexpr FIXED_PAGE kManPage1 = {TESK2_CONFIG_PAGETYPE_MANUFACTURING, 1, MAN_PAGE1_SIZE,
                                  TESK2_CONFIG_ACTION_PAGE_READ_NVRAM};
constexpr FIXED_PAGE kBiosPage3 = {TESK2_CONFIG_PAGETYPE_BIOS, 3, BIOS_PAGE3_SIZE,
                                   TESK2_CONFIG_ACTION_PAGE_READ_NVRAM};
constexpr FIXED_PAGE kIoUnitPage0 = {TESK2_CONFIG_PAGETYPE_IO_UNIT, 0, IO_UNIT_PAGE0_SIZE,
                                     TESK2_CONFIG_ACTION_PAGE_READ_CURRENT};

// Reads a page of fixed length into the caller's buffer.
BOOLEAN ReadFixed(U32 handle, const FIXED_PAGE& fixed, void* buffer, U16* iocStatus,
                  U32* iocLogInfo) {
  if (buffer == nullptr) {
    PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
    return FALSE;
  }
  return ConfigReadPage(handle, fixed.pageType, fixed.pageNumber, 0, 0, fixed.size, fixed.action,
                        buffer, 0, iocStatus, iocLogInfo);
}

// Bytes a page needs for the entries its count field announces.
struct VariableLayout {
  U32 countOffset;  // offset of the U8 NumPhys
  U32 fixedSize;    // bytes before the first entry
  U32 entrySize;    // bytes per entry
};

constexpr VariableLayout kMan5Layout = {offsetof(TESK2_CONFIG_PAGE_MAN_5, NumPhys),
                                        TESK2_MAN5_FIXED_SIZE, TESK2_MAN5_ENTRY_SIZE};
constexpr VariableLayout kSasIoUnit0Layout = {offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_0, NumPhys),
                                              TESK2_SASIOUNIT0_FIXED_SIZE,
                                              TESK2_SASIOUNIT0_PHY_SIZE};
constexpr VariableLayout kSasIoUnit1Layout = {offsetof(TESK2_CONFIG_PAGE_SASIOUNIT_1, NumPhys),
                                              TESK2_SASIOUNIT1_FIXED_SIZE,
                                              TESK2_SASIOUNIT1_PHY_SIZE};

// TRUE when a page read into a block of length bytes is whole: it is the page asked for, no
// reading of its own header (with or without the attribute bits of its type byte) claims more
// than the block, and the entries its count announces lie inside the block. A page handed out
// can thus be written back with the length of its header.
BOOLEAN PageFitsBlock(const U8* page, U32 length, U8 pageType, const VariableLayout& layout) {
  if (length < layout.fixedSize) {
    return FALSE;
  }
  const U8 typeByte = page[offsetof(TESK2_CONFIG_PAGE_HEADER, PageType)];
  if ((typeByte & TESK2_CONFIG_PAGETYPE_MASK) != pageType) {
    return FALSE;
  }
  if (4u * page[offsetof(TESK2_CONFIG_PAGE_HEADER, PageLength)] > length) {
    return FALSE;
  }
  if (pageType == TESK2_CONFIG_PAGETYPE_EXTENDED &&
      4u * tesk2::GetLe16(&page[offsetof(TESK2_CONFIG_EXTENDED_PAGE_HEADER, ExtPageLength)]) >
          length) {
    return FALSE;
  }
  const U32 needed = layout.fixedSize + layout.entrySize * page[layout.countOffset];
  return needed <= length ? TRUE : FALSE;
}

// Header, block of the reported length, page read; the block is handed back only on success.
BOOLEAN ReadVariable(U32 handle, U8 pageType, U8 pageNumber, U8 extPageType, U8 action,
                     const VariableLayout& layout, U8** page, U16* iocStatus, U32* iocLogInfo) {
  if (page == nullptr) {
    PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
    return FALSE;
  }
  *page = nullptr;

  U8 version = 0;
  U16 length = 0;
  if (!ConfigReadHeader(handle, pageType, pageNumber, &version, extPageType, 0, &length, iocStatus,
                        iocLogInfo)) {
    return FALSE;
  }
  if (length == 0) {
    return FALSE;
  }
  MemBlock block(static_cast<U8*>(MemAlloc(length)));
  if (block == nullptr) {
    return FALSE;
  }
  if (!ConfigReadPage(handle, pageType, pageNumber, version, extPageType, length, action,
                      block.get(), 0, iocStatus, iocLogInfo) ||
      !PageFitsBlock(block.get(), length, pageType, layout)) {
    return FALSE;
  }
  *page = block.release();
  return TRUE;
}

// Writes the page in the buffer to the persistent copy; bound 0 means the header decides.
BOOLEAN WritePersistent(U32 handle, void* buffer, U32 bound, U16* iocStatus, U32* iocLogInfo) {
  if (bound == 0) {
    return ConfigWritePage(handle, TESK2_CONFIG_ACTION_PAGE_WRITE_NVRAM, 0, buffer, iocStatus,
                           iocLogInfo);
  }
  return ConfigWritePageBounded(handle, TESK2_CONFIG_ACTION_PAGE_WRITE_NVRAM, 0, buffer, bound,
                                iocStatus, iocLogInfo);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------------------------

BOOLEAN readManPage0(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo) {
  return ReadFixed(handle, kManPage0, buffer, iocStatus, iocLogInfo);
}

BOOLEAN readManPage1(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo) {
  return ReadFixed(handle, kManPage1, buffer, iocStatus, iocLogInfo);
}

BOOLEAN readBiosPage3(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo) {
  return ReadFixed(handle, kBiosPage3, buffer, iocStatus, iocLogInfo);
}

BOOLEAN readIoUnitPage0(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo) {
  return ReadFixed(handle, kIoUnitPage0, buffer, iocStatus, iocLogInfo);
}

BOOLEAN ReadVariablePage(U32 handle, VariablePage which, void** page, U16* iocStatus,
                         U32* iocLogInfo) {
  struct Source {
    U8 pageType;
    U8 pageNumber;
    U8 extPageType;
    U8 action;
    const VariableLayout* layout;
  };
  static constexpr Source kSources[] = {
      {TESK2_CONFIG_PAGETYPE_MANUFACTURING, 5, 0, TESK2_CONFIG_ACTION_PAGE_READ_NVRAM,
       &kMan5Layout},
      {TESK2_CONFIG_PAGETYPE_EXTENDED, 0, TESK2_CONFIG_EXTPAGETYPE_SAS_IO_UNIT,
       TESK2_CONFIG_ACTION_PAGE_READ_CURRENT, &kSasIoUnit0Layout},
      {TESK2_CONFIG_PAGETYPE_EXTENDED, 1, TESK2_CONFIG_EXTPAGETYPE_SAS_IO_UNIT,
       TESK2_CONFIG_ACTION_PAGE_READ_CURRENT, &kSasIoUnit1Layout},
  };
  static_assert(sizeof(kSources) / sizeof(kSources[0]) ==
                static_cast<size_t>(VariablePage::SasIoUnit1) + 1);
  const Source& source = kSources[static_cast<size_t>(which)];
  U8* block = nullptr;
  const BOOLEAN result =
      ReadVariable(handle, source.pageType, source.pageNumber, source.extPageType, source.action,
                   *source.layout, page != nullptr ? &block : nullptr, iocStatus, iocLogInfo);
  if (page != nullptr) {
    *page = block;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------------------------

BOOLEAN writeManPage0(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo) {
  return WritePersistent(handle, buffer, MAN_PAGE0_SIZE, iocStatus, iocLogInfo);
}

BOOLEAN writeManPage1(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo) {
  return WritePersistent(handle, buffer, MAN_PAGE1_SIZE, iocStatus, iocLogInfo);
}

BOOLEAN writeManPage5(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo) {
  return WritePersistent(handle, buffer, 0, iocStatus, iocLogInfo);
}

BOOLEAN writeBiosPage3(U32 handle, void* buffer, U16* iocStatus, U32* iocLogInfo) {
  return WritePersistent(handle, buffer, BIOS_PAGE3_SIZE, iocStatus, iocLogInfo);
}

BOOLEAN ComparePageData(const void* first, const void* second, U32 length) {
  if (length == 0) {
    return TRUE;
  }
  if (first == nullptr || second == nullptr) {
    return FALSE;
  }
  return memcmp(first, second, length) == 0 ? TRUE : FALSE;
}
