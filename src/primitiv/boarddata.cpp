// Board data on the manufacturing pages.
#include "primitiv/boarddata.h"

#include "pal/linux/linuxpal.h"
#include "pal/linux/palwrap.h"
#include "primitiv/pageops.h"
#include "tesk2/tesk2_cnfg.h"

namespace {
constexpr U8 MFG_PAGE2_NUMBER = 2;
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
  if (pageLength == 0) {
    return TRUE;
  }

  U8* current = static_cast<U8*>(MemAlloc(pageLength));
  if (current == nullptr) {
    PrintMessage(OUTPUT_SILENT, "\t\tFailed Malloc for Mfg Page2!\n");
    return FALSE;
  }
  if (!ConfigReadPage(handle, TESK2_CONFIG_PAGETYPE_MANUFACTURING, MFG_PAGE2_NUMBER, pageVersion, 0,
                      pageLength, TESK2_CONFIG_ACTION_PAGE_READ_CURRENT, current, 0, status,
                      logInfo)) {
    PrintMessage(OUTPUT_SILENT, "\t\tFailed Reading Current Mfg Page2 Settings!\n");
    MemFree(current);
    return FALSE;
  }

  U8* persistent = static_cast<U8*>(MemAlloc(pageLength));
  if (persistent == nullptr) {
    MemFree(current);
    return FALSE;
  }
  if (ConfigReadPage(handle, TESK2_CONFIG_PAGETYPE_MANUFACTURING, MFG_PAGE2_NUMBER, pageVersion, 0,
                     pageLength, TESK2_CONFIG_ACTION_PAGE_READ_NVRAM, persistent, 0, status,
                     logInfo)) {
    if (ComparePageData(current, persistent, pageLength)) {
      MemFree(persistent);
      MemFree(current);
      return TRUE;
    }
    PrintMessage(OUTPUT_SILENT, "\t\tMfg Page 2 Mismatch Detected.\n");
  }
  MemFree(persistent);

  PrintMessage(OUTPUT_SILENT, "\t\tWriting Current Mfg Page 2 Settings to NVRAM.\n");
  *pageChanged = TRUE;
  BOOLEAN written = ConfigWritePageBounded(handle, TESK2_CONFIG_ACTION_PAGE_WRITE_NVRAM, 0, current,
                                           pageLength, status, logInfo);
  MemFree(current);
  return written;
}
