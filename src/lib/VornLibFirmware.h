// Firmware download, upload and toolbox clean: the inner functions behind the public entry
// points VornLib2FirmwareDownload, VornLib2FirmwareUpload and VornLib2ToolBoxClean.
#pragma once

#include "VornLibInternal.h"
#include "tesk2/tesk2_fw.h"

// These functions take the state record as an argument, while the public entry points supply the
// global one. The two general transfer functions look up the adapter and pass the call on to their
// TESK25 counterpart when it uses that layout. In the transfers pReplySize is the reply buffer's
// capacity on entry and the copied count on return; a call refused by the checks leaves it
// unchanged.
ZANDRI_STATUS DoFirmwareDownload(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                 void* pBuffer, U32 length, U32 offset, U8 imageType,
                                 U32 lastSegment, void* pReply, U32* pReplySize,
                                 VORNLIB2_IOC_STATUS* pIocStatus);
ZANDRI_STATUS DoTESK25FirmwareDownload(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                       void* pBuffer, U32 length, U32 offset, U8 imageType,
                                       U32 lastSegment, void* pReply, U32* pReplySize,
                                       VORNLIB2_IOC_STATUS* pIocStatus);

ZANDRI_STATUS DoFirmwareUpload(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                               void* pBuffer, U32 length, U32 offset, U8 imageType, void* pReply,
                               U32* pReplySize, VORNLIB2_IOC_STATUS* pIocStatus);
// Builds the 2.5 layout whatever the adapter's revision; DoFirmwareUpload is the call that
// chooses.
ZANDRI_STATUS DoTESK25FirmwareUpload(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                     void* pBuffer, U32 length, U32 offset, U8 imageType,
                                     void* pReply, U32* pReplySize,
                                     VORNLIB2_IOC_STATUS* pIocStatus);

ZANDRI_STATUS DoToolBoxClean(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle, U32 flags,
                             void* pReply, VORNLIB2_IOC_STATUS* pIocStatus);
