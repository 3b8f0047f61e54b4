// Platform-layer wrappers of the controller access library: configuration pages, firmware
// download, upload and toolbox clean, the diagnostic reset, and the chunked image upload.
//
// Each wrapper returns a BOOLEAN and first sets its IOC status output to 0 and its log
// information output to 0; the outputs then carry the controller's status of the exchange
// that decided the result (PalSetOutputs, linuxpal_result.h). A failed library call shows its
// errno or status name in debug output and reaches the run report whole. Action codes are the
// configuration request's own (0x01 read current, 0x02 write current, 0x04 write persistent,
// 0x05 read default, 0x06 read persistent).
#pragma once

#include <functional>

#include "common/basetypes.h"

// Chunk size of HandleFirmwareUpload: at most this many bytes per upload request.
constexpr U32 PAL_UPLOAD_CHUNK_SIZE = 0x10000;
// HandleFirmwareUploadPieces hands the pieces on in runs of at most this many bytes.
constexpr U32 PAL_UPLOAD_GATHER_SIZE = 0x100000;

// ---------------------------------------------------------------------------------------------
// Configuration pages
// ---------------------------------------------------------------------------------------------

// Asks for a page's header: *pageLength receives the page size in bytes, *pageVersion 0. A page
// larger than a U16 can describe is refused. pageAddress is not consulted (pages live at 0).
BOOLEAN ConfigReadHeader(U32 handle, U8 pageType, U8 pageNumber, U8* pageVersion, U8 extPageType,
                         U32 pageAddress, U16* pageLength, U16* iocStatus, U32* iocLogInfo);

// Reads a page (action 1, 5 or 6; any other code fails without a request) into buffer of
// bufferLength bytes: a longer page fills the buffer, a shorter one leaves the rest untouched.
// pageVersion is not consulted.
BOOLEAN ConfigReadPage(U32 handle, U8 pageType, U8 pageNumber, U8 pageVersion, U8 extPageType,
                       U16 bufferLength, U8 action, void* buffer, U32 pageAddress, U16* iocStatus,
                       U32* iocLogInfo);

// Writes the page held in buffer (action 2 or 4; any other code fails without a request). Page
// type, number, extended type and the length sent come from the page header at the start of
// the buffer, which must hold that many bytes; a header of length 0 is refused.
BOOLEAN ConfigWritePage(U32 handle, U8 action, U32 pageAddress, void* buffer, U16* iocStatus,
                        U32* iocLogInfo);

// ConfigWritePage for a buffer of known size: a header that claims more than bufferLength
// bytes is refused without a request.
BOOLEAN ConfigWritePageBounded(U32 handle, U8 action, U32 pageAddress, void* buffer,
                               U32 bufferLength, U16* iocStatus, U32* iocLogInfo);

// ---------------------------------------------------------------------------------------------
// Firmware transfer
// ---------------------------------------------------------------------------------------------

// One download request of length bytes at offset; lastSegment TRUE marks it the last.
BOOLEAN SendFirmwareDownload(U32 handle, U8 imageType, const void* address, U32 length, U32 offset,
                             BOOLEAN lastSegment, U16* iocStatus, U32* iocLogInfo);

// One upload request of length bytes at offset into address (no buffer and length 0: only the
// size). *replyLength (optional) receives the reply's ActualImageSize when the library call
// succeeded.
BOOLEAN SendFirmwareUpload(U32 handle, U8 imageType, void* address, U32 length, U32 offset,
                           U32* replyLength, U16* iocStatus, U32* iocLogInfo);

// Toolbox clean of the regions in flags. TRUE exactly when the library call succeeded; the
// controller's status is in the outputs whatever it is (callers test it themselves).
BOOLEAN SendToolBoxClean(U32 handle, U32 flags, U16* iocStatus, U32* iocLogInfo);

// Marks the adapter ready in the IOC state table (when it has an entry) and hard-resets it.
// waitForReady is accepted and not used on this platform.
BOOLEAN SendDiagReset(U32 handle, BOOLEAN waitForReady);
BOOLEAN SendOrmicReset(U32 handle);

// Uploads the whole image of imageType: a size query, then pieces of at most 64 KiB into one
// buffer. On success *address is a MemAlloc block the caller releases with MemFree and *length
// its size in bytes (0 for an empty image). On failure *address is null and *length 0.
BOOLEAN HandleFirmwareUpload(U32 handle, U8 imageType, U8** address, U32* length, U32 offset,
                             U16* iocStatus, U32* iocLogInfo);

// The same requests, the pieces handed on as they arrive instead of being kept: piece(data, size)
// gets the image's bytes in order, in runs of at most 1 MiB through one buffer (only bytes inside
// the image as the controller reports it). A FALSE from piece ends the upload with FALSE; so does
// an image reported smaller than what was already handed on. On success *length is the image's
// size in bytes.
BOOLEAN HandleFirmwareUploadPieces(U32 handle, U8 imageType, U32 offset,
                                   const std::function<BOOLEAN(const U8*, U32)>& piece, U32* length,
                                   U16* iocStatus, U32* iocLogInfo);
