// Board data on the manufacturing pages.
#include "primitiv/boarddata.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <tuple>

#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/runcontext.h"
#include "primitiv/pageops.h"
#include "tesk2/tesk2_cnfg.h"
#include "pal/linux/linuxpal_reason.h"

namespace {
// Manufacturing pages are read from the controller, compared or patched in memory, and written to
// its persistent copy. CheckMfgPage2 and SetSbr both start with the header of page 2, whose length
// sizes their buffers, but the first writes the current copy and the second the default copy.
// ProgramAssembly and ProgramTracer differ only in the BOARD_FIELD they pass to ProgramBoardField,
// which stages the command's text and lets WriteBoardField read, patch and write back page 0.
constexpr U8 MFG_PAGE2_NUMBER = 2;

using Block = MemBlock;

// Reads one copy (action) of manufacturing page 2, of the version and length its header gave.
BOOLEAN ReadMfgPage2(U32 handle, U8 pageVersion, U16 pageLength, U8 action, U8* buffer, U16* status,
                     U32* logInfo) {
  return ConfigReadPage(handle, TESK2_CONFIG_PAGETYPE_MANUFACTURING, MFG_PAGE2_NUMBER, pageVersion,
                        0, pageLength, action, buffer, 0, status, logInfo);
}
}  // namespace

BOOLEAN CheckMfgPage2(U32 handle, U16* status, BOOLEAN* pageChanged, U32* logInfo) {
  *pageChanged = FALSE;
  U8 pageVersion = 0;
  U16 pageLength = 0;
  if (!ConfigReadHeader(handle, TESK2_CONFIG_PAGETYPE_MANUFACTURING, MFG_PAGE2_NUMBER, &pageVersion,
                        0, 0, &pageLength, status, logInfo)) {
    PrintMessage(OUTPUT_SILENT, "\t\tFailed to Read Mfg Page2 Header!\n");
    return FALSE;
  }
  // An empty page counts as success here, whereas SetSbr treats it as a failure because it has
  // nothing to stage.
  if (pageLength == 0) {
    return TRUE;
  }

  const Block current(static_cast<U8*>(MemAlloc(pageLength)));
  if (current == nullptr) {
    PrintMessage(OUTPUT_SILENT, "\t\tFailed Malloc for Mfg Page2!\n");
    return FALSE;
  }
  // The current copy is the source of a possible write, so failing to read it ends the check.
  if (!ReadMfgPage2(handle, pageVersion, pageLength, TESK2_CONFIG_ACTION_PAGE_READ_CURRENT,
                    current.get(), status, logInfo)) {
    PrintMessage(OUTPUT_SILENT, "\t\tFailed Reading Current Mfg Page2 Settings!\n");
    return FALSE;
  }

  const Block persistent(static_cast<U8*>(MemAlloc(pageLength)));
  if (persistent == nullptr) {
    return FALSE;
  }
  // A failed read of the persistent copy is not an error: control falls through to the write,
  // which rebuilds that copy from the current one. The outputs then describe the write, not the
  // failed read.
  if (ReadMfgPage2(handle, pageVersion, pageLength, TESK2_CONFIG_ACTION_PAGE_READ_NVRAM,
                   persistent.get(), status, logInfo)) {
    if (ComparePageData(current.get(), persistent.get(), pageLength)) {
      return TRUE;
    }
    PrintMessage(OUTPUT_SILENT, "\t\tMfg Page 2 Mismatch Detected.\n");
  }

  PrintMessage(OUTPUT_SILENT, "\t\tWriting Current Mfg Page 2 Settings to NVRAM.\n");
  *pageChanged = TRUE;
  // *pageChanged is already TRUE at this point and stays so when the write fails, so a caller has
  // to look at the return value as well. The bounded variant refuses a page whose own header
  // claims more than the pageLength bytes allocated.
  return ConfigWritePageBounded(handle, TESK2_CONFIG_ACTION_PAGE_WRITE_NVRAM, 0, current.get(),
                                pageLength, status, logInfo);
}

// ---------------------------------------------------------------------------------------------
// Assembly and tracer numbers

namespace {

// The 16 bytes a board text field receives: the text and zero bytes up to 16, or its first 16
// characters (no terminator) when it is longer; truncated tells which.
struct BoardText {
  // One byte more than the field, zeroed at the start. That supplies the padding for short text
  // and keeps a terminating zero in memory, though only the first 16 bytes go to the page.
  U8 bytes[ASSEM_STR_LEN_WITH_ESC_CHAR] = {};
  BOOLEAN truncated = FALSE;
};
// WriteBoardField copies BOARD_INFO_STR_LENGTH bytes out of the staged array, so the sizes are
// tied together at compile time.
static_assert(ASSEM_STR_LEN_WITH_ESC_CHAR == BOARD_INFO_STR_LENGTH + 1);
static_assert(TRACER_STR_LEN_WTIH_ESC_CHAR == BOARD_INFO_STR_LENGTH + 1);

BoardText StageBoardText(const CHAR* text) {
  BoardText staged;
  // Looking one character past the field is enough to tell "exactly full" from "too long". A text
  // of 20 characters measures 17, so it is marked truncated and 16 are copied; one of 16 is copied
  // whole and not marked; "ABC" copies 3 and leaves 13 zero bytes in the field.
  const size_t length = strnlen(text, BOARD_INFO_STR_LENGTH + 1);
  staged.truncated = length > BOARD_INFO_STR_LENGTH ? TRUE : FALSE;
  memcpy(staged.bytes, text, length > BOARD_INFO_STR_LENGTH ? BOARD_INFO_STR_LENGTH : length);
  return staged;
}

// Reads the persistent manufacturing page 0, puts the 16 staged bytes at fieldOffset and writes
// the page back. A page whose own length ends before the field is not written.
BOOLEAN WriteBoardField(U32 handle, U32 fieldOffset, const BoardText& staged, U16* status,
                        U32* logInfo) {
  const Block page(static_cast<U8*>(MemAlloc(MAN_PAGE0_SIZE)));
  // The whole page is read first because it is also written back whole; without the read, the
  // other fields would be overwritten with whatever the buffer held.
  if (page == nullptr || !readManPage0(handle, page.get(), status, logInfo)) {
    return FALSE;
  }
  // PageLength counts units of 4 bytes. A field at offset 60 ends at byte 76, so a PageLength of
  // 19 (76 bytes) is accepted and 18 (72 bytes) is refused.
  const U32 pageLength = 4u * page.get()[offsetof(TESK2_CONFIG_PAGE_HEADER, PageLength)];
  if (pageLength < fieldOffset + BOARD_INFO_STR_LENGTH) {
    return FALSE;
  }
  memcpy(page.get() + fieldOffset, staged.bytes, BOARD_INFO_STR_LENGTH);
  return writeManPage0(handle, page.get(), status, logInfo);
}

// A board text field of manufacturing page 0 and the lines of the command that programs it.
struct BOARD_FIELD {
  // Byte offset from the start of the page, header included, since WriteBoardField adds it to the
  // page's first byte.
  U32 offset;
  const CHAR* title;
  const CHAR* truncated;  // the command's text is longer than the field
  const CHAR* programmed;
  const CHAR* failed;
};

constexpr BOARD_FIELD kAssemblyField = {
    offsetof(TESK2_CONFIG_PAGE_MAN_0, BoardAssembly),
    "\tExecuting Operation: Program Assembly Number\n\n",
    "\tInput String is longer than 16 characters and will be truncated.\n",
    "\tAssembly Successfully Programmed!\n\n",
    "\tERROR: Programming Assembly Failed!\n\n",
};

constexpr BOARD_FIELD kTracerField = {
    offsetof(TESK2_CONFIG_PAGE_MAN_0, BoardTracerNumber),
    "\tExecuting Operation: Program Tracer Number\n\n",
    "\t\tInput String is longer than 16 characters and will be truncated.\n",
    "\tTracer Successfully Programmed!\n\n",
    "\tERROR: Programming Tracer Failed!\n\n",
};

// Writes the command's text into the field, after bringing the controller to operational.
BOOLEAN ProgramBoardField(const BOARD_FIELD& field, U32 handle, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  PrintMessage(OUTPUT_SILENT, "%s", field.title);
  (void)RunEnsureIOCOperational(TRUE);  // the page exchanges below decide
  const BoardText staged = StageBoardText(CommandString());
  if (staged.truncated) {
    PrintMessage(OUTPUT_ERROR, "%s", field.truncated);
  }
  if (WriteBoardField(handle, field.offset, staged, status, logInfo)) {
    PrintMessage(OUTPUT_SILENT, "%s", field.programmed);
    return TRUE;
  }
  PrintMessage(OUTPUT_ERROR, "%s", field.failed);
  return FALSE;
}

}  // namespace

BOOLEAN ProgramAssembly(U32 handle, U16* status, U32* logInfo) {
  return ProgramBoardField(kAssemblyField, handle, status, logInfo);
}

BOOLEAN ProgramTracer(U32 handle, U16* status, U32* logInfo) {
  return ProgramBoardField(kTracerField, handle, status, logInfo);
}

// ---------------------------------------------------------------------------------------------
// Boot record

BOOLEAN SetSbr(U32 pciChip, U16* status, U32* logInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, status, logInfo);
  U8 pageVersion = 0;
  U16 pageLength = 0;
  if (!ConfigReadHeader(pciChip, TESK2_CONFIG_PAGETYPE_MANUFACTURING, MFG_PAGE2_NUMBER,
                        &pageVersion, 0, 0, &pageLength, status, logInfo) ||
      pageLength == 0) {
    PrintMessage(OUTPUT_SILENT, "\t\tFailed to Read Mfg Page2 Header!\n");
    return FALSE;
  }

  Block current(static_cast<U8*>(MemAlloc(pageLength)));
  Block byDefault(static_cast<U8*>(MemAlloc(pageLength)));
  if (current == nullptr || byDefault == nullptr) {
    PrintMessage(OUTPUT_SILENT, "\t\tFailed to allocate memory for Mfg Page2!\n");
    return FALSE;
  }
  for (const auto& [action, buffer, copy] :
       {std::tuple{TESK2_CONFIG_ACTION_PAGE_READ_CURRENT, current.get(), "current"},
        std::tuple{TESK2_CONFIG_ACTION_PAGE_READ_DEFAULT, byDefault.get(), "default"}}) {
    if (!ReadMfgPage2(pciChip, pageVersion, pageLength, action, buffer, status, logInfo)) {
      PalPrintReason("The %s copy of manufacturing page 2 could not be read%s.\n", copy,
                     PalLastRequestFailureText().c_str());
      return FALSE;
    }
  }

  if (ComparePageData(current.get(), byDefault.get(), pageLength)) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tCurrent and NVDATA MFG Page 2 are matching.  Hence no SBR update "
                 "required.\n");
    return TRUE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tMismatch detected between Current and NVDATA MFG Page 2.\n");
  PrintMessage(OUTPUT_SILENT,
               "\t\tInitiating the SBR update by writing Default Mfg Page2 data to NVRAM.\n");
  if (ConfigWritePageBounded(pciChip, TESK2_CONFIG_ACTION_PAGE_WRITE_NVRAM, 0, byDefault.get(),
                             pageLength, status, logInfo)) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tSBR update has been staged successfully. Please reset the adapter to allow "
                 "the changes to take effect.\n");
    return TRUE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tFailed to update the SBR. Status = %#x, IOCLogInfo = %#x \n",
               *status, *logInfo);
  return FALSE;
}
