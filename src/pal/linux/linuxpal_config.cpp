// Configuration page wrappers: the utility's action codes and boolean convention over the
// library's VornLib2ConfigGetPage / VornLib2ConfigSetPage.
#include "pal/linux/linuxpal_libresult.h"
#include "pal/linux/linuxpal_signals.h"
#include "pal/linux/linuxpal_wrap.h"
#include "tesk2/tesk2_cnfg.h"

namespace {

// Page type, number, extended type and length in bytes named by the header at the start of a
// page buffer. An extended header is 8 bytes, a standard one 4.
void ParsePageHeader(const U8* page, U8* pageType, U8* pageNumber, U8* extPageType, U32* length) {
  *pageType = page[offsetof(TESK2_CONFIG_PAGE_HEADER, PageType)];
  *pageNumber = page[offsetof(TESK2_CONFIG_PAGE_HEADER, PageNumber)];
  if (*pageType == TESK2_CONFIG_PAGETYPE_EXTENDED) {
    *extPageType = page[offsetof(TESK2_CONFIG_EXTENDED_PAGE_HEADER, ExtPageType)];
    *length =
        4u * tesk2::GetLe16(&page[offsetof(TESK2_CONFIG_EXTENDED_PAGE_HEADER, ExtPageLength)]);
  } else {
    *extPageType = 0;
    *length = 4u * page[offsetof(TESK2_CONFIG_PAGE_HEADER, PageLength)];
  }
}

BOOLEAN WritePage(U32 handle, U8 action, U32 pageAddress, void* buffer, const U32* bufferLength,
                  U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);

  VORNLIB2_CONFIG_ACTION libAction;
  if (action == TESK2_CONFIG_ACTION_PAGE_WRITE_CURRENT) {
    libAction = VornLib2ConfigActionCurrent;
  } else if (action == TESK2_CONFIG_ACTION_PAGE_WRITE_NVRAM) {
    libAction = VornLib2ConfigActionNVRAM;
  } else {
    return FALSE;
  }
  if (buffer == nullptr) {
    return FALSE;
  }
  // The extended header is read only when the buffer can hold it.
  const U8* page = static_cast<const U8*>(buffer);
  if (bufferLength != nullptr && *bufferLength < sizeof(TESK2_CONFIG_PAGE_HEADER)) {
    return FALSE;
  }
  if (bufferLength != nullptr &&
      page[offsetof(TESK2_CONFIG_PAGE_HEADER, PageType)] == TESK2_CONFIG_PAGETYPE_EXTENDED &&
      *bufferLength < sizeof(TESK2_CONFIG_EXTENDED_PAGE_HEADER)) {
    return FALSE;
  }
  U8 pageType = 0;
  U8 pageNumber = 0;
  U8 extPageType = 0;
  U32 length = 0;
  ParsePageHeader(page, &pageType, &pageNumber, &extPageType, &length);
  if (length == 0 || (bufferLength != nullptr && length > *bufferLength)) {
    return FALSE;
  }

  VORNLIB2_HANDLE libHandle = handle;
  const ZANDRI_STATUS status = VornLib2ConfigSetPage(&libHandle, pageAddress, pageType, pageNumber,
                                                     extPageType, libAction, buffer, &length);
  return PalFinishCall(PalResultOfCall(status), iocStatus, iocLogInfo);
}

}  // namespace

BOOLEAN ConfigReadHeader(U32 handle, U8 pageType, U8 pageNumber, U8* pageVersion, U8 extPageType,
                         U32 pageAddress, U16* pageLength, U16* iocStatus, U32* iocLogInfo) {
  PalCheckInterrupt();
  (void)pageAddress;  // every page the utility reads lives at address 0
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  if (pageVersion != nullptr) {
    *pageVersion = 0;
  }
  if (pageLength != nullptr) {
    *pageLength = 0;
  }

  VORNLIB2_HANDLE libHandle = handle;
  U32 length = 0;
  const ZANDRI_STATUS status =
      VornLib2ConfigGetPage(&libHandle, 0, pageType, pageNumber, extPageType,
                            VornLib2ConfigActionHeader, nullptr, &length);
  if (!PalFinishCall(PalResultOfCall(status), iocStatus, iocLogInfo)) {
    return FALSE;
  }
  if (length > 0xFFFFu) {
    return FALSE;  // larger than the length output can carry
  }
  if (pageLength != nullptr) {
    *pageLength = static_cast<U16>(length);
  }
  return TRUE;
}

BOOLEAN ConfigReadPage(U32 handle, U8 pageType, U8 pageNumber, U8 pageVersion, U8 extPageType,
                       U16 bufferLength, U8 action, void* buffer, U32 pageAddress, U16* iocStatus,
                       U32* iocLogInfo) {
  PalCheckInterrupt();
  (void)pageVersion;  // the request carries the version of the controller's header reply
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);

  VORNLIB2_CONFIG_ACTION libAction;
  switch (action) {
    case TESK2_CONFIG_ACTION_PAGE_READ_CURRENT:
      libAction = VornLib2ConfigActionCurrent;
      break;
    case TESK2_CONFIG_ACTION_PAGE_READ_DEFAULT:
      libAction = VornLib2ConfigActionDefault;
      break;
    case TESK2_CONFIG_ACTION_PAGE_READ_NVRAM:
      libAction = VornLib2ConfigActionNVRAM;
      break;
    default:
      return FALSE;
  }

  VORNLIB2_HANDLE libHandle = handle;
  U32 length = bufferLength;
  const ZANDRI_STATUS status = VornLib2ConfigGetPage(&libHandle, pageAddress, pageType, pageNumber,
                                                     extPageType, libAction, buffer, &length);
  return PalFinishCall(PalResultOfCall(status), iocStatus, iocLogInfo);
}

BOOLEAN ConfigWritePage(U32 handle, U8 action, U32 pageAddress, void* buffer, U16* iocStatus,
                        U32* iocLogInfo) {
  PalHoldInterruptions();
  return WritePage(handle, action, pageAddress, buffer, nullptr, iocStatus, iocLogInfo);
}

BOOLEAN ConfigWritePageBounded(U32 handle, U8 action, U32 pageAddress, void* buffer,
                               U32 bufferLength, U16* iocStatus, U32* iocLogInfo) {
  PalHoldInterruptions();
  return WritePage(handle, action, pageAddress, buffer, &bufferLength, iocStatus, iocLogInfo);
}
