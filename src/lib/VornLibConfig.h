// Configuration page service of the library: the workers behind VornLib2ConfigGetPage and
// VornLib2ConfigSetPage and the typed getters (declared publicly in VornLib2Xfer.h).
#pragma once

#include "VornLibInternal.h"
#include "tesk2/tesk2_cnfg.h"

// A 64-bit little-endian page field (SAS addresses, block addresses), beside tesk2::GetLe16 and
// tesk2::GetLe32.
inline ZANDRI_UINT64 GetLe64(const U8* p) {
  return static_cast<ZANDRI_UINT64>(tesk2::GetLe32(p)) |
         (static_cast<ZANDRI_UINT64>(tesk2::GetLe32(p + 4)) << 32);
}

// Header exchange, then the page into a scratch block of the page's size, then min(page size,
// *pLength) bytes to pBuffer; *pLength receives the page size.
ZANDRI_STATUS ReadConfigPage(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                             U32 pageAddress, U8 pageType, U8 pageNumber, U8 extPageType,
                             VORNLIB2_CONFIG_ACTION action, void* pBuffer, U32* pLength);

// Header exchange, then *pLength bytes of pBuffer sent with the header the controller returned.
ZANDRI_STATUS WriteConfigPage(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                              U32 pageAddress, U8 pageType, U8 pageNumber, U8 extPageType,
                              VORNLIB2_CONFIG_ACTION action, void* pBuffer, U32* pLength);

// One configuration request and reply. *pHeader and *pExtPageLength are sent and, when the
// controller answers with status 0, replaced by the reply's. pData/dataLength: data-in for
// the read actions (0x01, 0x05, 0x06), data-out for the write actions, none for 0x00.
ZANDRI_STATUS PerformConfigAction(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                  U8 action, TESK2_CONFIG_PAGE_HEADER* pHeader, U32 pageAddress,
                                  U8 extPageType, U16* pExtPageLength, void* pData, U32 dataLength);
