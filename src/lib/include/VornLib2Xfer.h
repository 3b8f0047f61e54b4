// Configuration-page and firmware-transfer entry points of the controller access library.
//
// Included at the end of VornLib2.h; everything it uses (ZANDRI_STATUS, VORNLIB2_HANDLE,
// VORNLIB2_CONFIG_ACTION, VORNLIB2_IOC_STATUS) is declared there. No entry point prints.
#pragma once

#include "VornLib2.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------------------------
// Configuration pages
// ---------------------------------------------------------------------------------------------

// Reads one page. *pLength: in, bytes pBuffer holds; out, the page's full length in bytes.
// The header is always fetched first. VornLib2ConfigActionHeader (or no buffer / length 0)
// only reports the length. A buffer shorter than the page receives the page's leading bytes.
ZANDRI_STATUS VornLib2ConfigGetPage(VORNLIB2_HANDLE* pHandle, U32 pageAddress, U8 pageType,
                                    U8 pageNumber, U8 extPageType, VORNLIB2_CONFIG_ACTION action,
                                    void* pBuffer, U32* pLength);

// Writes one page: *pLength bytes of pBuffer are sent. The request carries the page header the
// controller returned for the page, not the one inside the buffer.
ZANDRI_STATUS VornLib2ConfigSetPage(VORNLIB2_HANDLE* pHandle, U32 pageAddress, U8 pageType,
                                    U8 pageNumber, U8 extPageType, VORNLIB2_CONFIG_ACTION action,
                                    void* pBuffer, U32* pLength);

// Address forms of the typed getters whose pages are found by handle or number.
#define VORNLIB2_CONFIG_FORM_NEXT (0u)       // the next page after the given handle or number
#define VORNLIB2_CONFIG_FORM_BY_NUMBER (1u)  // by number or table index
#define VORNLIB2_CONFIG_FORM_BY_HANDLE (2u)  // by handle

// Typed getters: (handle, buffer, length in/out, action) with the page's fixed address.
ZANDRI_STATUS VornLib2ConfigGetIoUnitPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                           VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetIoUnitPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                           VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetIoUnitPage3(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                           VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetIoUnitPage7(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                           VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetIocPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                        VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetIocPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                        VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetIocPage6(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                        VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetIocPage7(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                        VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetIocPage8(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                        VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetBiosPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                         VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetBiosPage2(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                         VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetBiosPage3(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                         VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetBiosPage4(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                         VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetManufacturingPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                  U32* pLength, VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetManufacturingPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                  U32* pLength, VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetManufacturingPage2(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                  U32* pLength, VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetManufacturingPage3(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                  U32* pLength, VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetManufacturingPage4(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                  U32* pLength, VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetManufacturingPage5(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                  U32* pLength, VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetManufacturingPage6(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                  U32* pLength, VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetManufacturingPage7(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                  U32* pLength, VORNLIB2_CONFIG_ACTION action);
// Manufacturing page of any number: the number comes before the action.
ZANDRI_STATUS VornLib2ConfigGetManufacturingPagePS(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                   U32* pLength, U8 pageNumber,
                                                   VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetSasIOUnitPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                              VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetSasIOUnitPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                              VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetSasIOUnitPage4(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                              VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetSasIOUnitPage5(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                              VORNLIB2_CONFIG_ACTION action);
ZANDRI_STATUS VornLib2ConfigGetLogPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                        VORNLIB2_CONFIG_ACTION action);
// RAID configuration page 0: the page address comes before the action.
ZANDRI_STATUS VornLib2ConfigGetRaidConfigPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                               U32* pLength, U32 pageAddress,
                                               VORNLIB2_CONFIG_ACTION action);

// RAID volume pages. value: a RAID volume handle (its entry's device handle is used) or a
// volume device handle. FORM_NEXT: the page after that device handle; any other form: by handle.
ZANDRI_STATUS VornLib2ConfigGetRaidVolumePage0(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                               U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                               U32 form, U32 value);
ZANDRI_STATUS VornLib2ConfigGetRaidVolumePage1(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                               U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                               U32 form, U32 value);
// RAID physical disk pages. value: a physical disk handle (by its entry's device handle) or a
// physical disk number. FORM_NEXT: the disk after that number; any other form: by number.
ZANDRI_STATUS VornLib2ConfigGetRaidPhysDiskPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                 U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                                 U32 form, U32 value);
ZANDRI_STATUS VornLib2ConfigGetRaidPhysDiskPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                 U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                                 U32 form, U32 value);
// SAS expander page 0: FORM_NEXT, the expander after devHandle; any other form, by handle.
ZANDRI_STATUS VornLib2ConfigGetSasExpanderPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                                U32 form, U16 devHandle);
// SAS expander page 1: one PHY of the expander with devHandle.
ZANDRI_STATUS VornLib2ConfigGetSasExpanderPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                                U8 phyNumber, U16 devHandle);
// SAS device pages: FORM_NEXT, the device after devHandle; FORM_BY_HANDLE, by handle; any
// other form gives ZANDRI_STATUS_CONFIG_INVALID_ADDRESS_FORM without a request.
ZANDRI_STATUS VornLib2ConfigGetSasDevicePage0(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                              VORNLIB2_CONFIG_ACTION action, U32 form,
                                              U16 devHandle);
ZANDRI_STATUS VornLib2ConfigGetSasDevicePage1(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                              VORNLIB2_CONFIG_ACTION action, U32 form,
                                              U16 devHandle);
// SAS PHY pages: FORM_NEXT gives the PHY number (low 8 bits of value); any other form, the
// PHY table index (low 16 bits).
ZANDRI_STATUS VornLib2ConfigGetSasPhyPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                           VORNLIB2_CONFIG_ACTION action, U32 form, U32 value);
ZANDRI_STATUS VornLib2ConfigGetSasPhyPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                           VORNLIB2_CONFIG_ACTION action, U32 form, U32 value);
// Enclosure page 0: FORM_NEXT, the enclosure after devHandle; any other form, by handle.
ZANDRI_STATUS VornLib2ConfigGetSasEnclosurePage0(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                 U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                                 U32 form, U16 devHandle);

// Writes SAS IO unit page 1.
ZANDRI_STATUS VornLib2ConfigSetSasIOUnitPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                              VORNLIB2_CONFIG_ACTION action);

// ---------------------------------------------------------------------------------------------
// Firmware transfer
// ---------------------------------------------------------------------------------------------

// Sends length bytes of pBuffer as one download segment of imageType at offset; the segment is
// marked last when lastSegment is exactly 1. *pReplySize: in, bytes pReply holds; out, bytes
// copied. The reply is optional: with pReply or pReplySize null none is delivered (a null
// pReplySize is left alone). pIocStatus (optional) receives the controller's status of the
// exchange.
ZANDRI_STATUS VornLib2FirmwareDownload(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32 length,
                                       U32 offset, U8 imageType, U32 lastSegment, void* pReply,
                                       U32* pReplySize, VORNLIB2_IOC_STATUS* pIocStatus);

// Reads length bytes of the image of imageType from offset into pBuffer. With length 0 and no
// buffer it only asks for the image's size (the reply's ActualImageSize). pReply, pReplySize
// and pIocStatus as for VornLib2FirmwareDownload.
ZANDRI_STATUS VornLib2FirmwareUpload(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32 length,
                                     U32 offset, U8 imageType, void* pReply, U32* pReplySize,
                                     VORNLIB2_IOC_STATUS* pIocStatus);

// Erases the flash regions named by flags. Only TESK2_TOOLBOX_CLEAN_OTHER_PERSIST_PAGES is
// accepted on this platform; anything else gives ZANDRI_STATUS_TESK_OP_NOT_SUPPORTED without a
// request. pReply (optional) receives the 20-byte reply.
ZANDRI_STATUS VornLib2ToolBoxClean(VORNLIB2_HANDLE* pHandle, U32 flags, void* pReply,
                                   VORNLIB2_IOC_STATUS* pIocStatus);

// Boot-time download: not available on this platform, ZANDRI_STATUS_FAILED at once.
ZANDRI_STATUS VornLib2FirmwareDownloadBoot(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32 length);

#ifdef __cplusplus
}
#endif
