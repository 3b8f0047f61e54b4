// Firmware download, upload and toolbox clean. Each builds one message in the layout of the
// adapter's message generation and hands it to the transport in one request record.
#include "VornLibFirmware.h"

#include <cstring>

namespace {

// Moves firmware images to and from an adapter and sends the toolbox clean. A public entry point
// adds the global state record and calls its inner function, which fills a zeroed byte array field
// by field. Downloads and uploads first choose between the 2.0 and 2.5 layouts, then share
// RunImageTransfer, which checks the arguments and decides whether the buffer is outgoing or
// incoming data. The clean makes its own checks. Both routes end in RunTransfer, the one place
// where a request record is filled and sent. The adapter must be resolved before that, because
// RunTransfer reads the handle unchecked.
constexpr U32 kDownload20Size = sizeof(TESK2_FW_DOWNLOAD_REQUEST);
constexpr U32 kDownload25Size = sizeof(TESK25_FW_DOWNLOAD_REQUEST);
constexpr U32 kUpload20Size = sizeof(TESK2_FW_UPLOAD_REQUEST);
constexpr U32 kUpload25Size = sizeof(TESK25_FW_UPLOAD_REQUEST);
constexpr U32 kCleanSize = sizeof(TESK2_TOOLBOX_CLEAN_REQUEST);
// Capacity of the message buffer in RunTransfer. The copy there has no length check, so a message
// handed to it must not be longer than this.
constexpr U32 kLargestRequest = kDownload20Size > kUpload20Size ? kDownload20Size : kUpload20Size;

// The adapter entry behind the handle, checked for a message interface this library speaks.
ZANDRI_STATUS ResolveAdapter(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                             VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  // The state record is null until the library is initialised, so a call made too early ends here
  // with a plain failure and no list is searched.
  if (pExt == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  ZANDRI_STATUS status = GetAdapterEntry(pExt, pHandle, ppAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // The entry pointer is read only after the lookup has succeeded. The version comes from the IOC
  // facts stored in the entry, so no message is sent for this check.
  if ((*ppAdapter)->IocFacts.MsgVersion < TESK2_VERSION_02_00) {
    return ZANDRI_STATUS_TESK_VERSION_TOO_OLD;
  }
  return ZANDRI_STATUS_SUCCESS;
}

// One transfer exchange: the message, at most one data buffer, a zeroed reply of replyBytes.
struct TransferExchange {
  // The exchange borrows its pointers, so message and buffers must stay valid until RunTransfer
  // returns. It is filled by position, and neighbouring fields share types, so a change of field
  // order must be matched at both places that build one.
  const U8* message;
  U32 messageSize;
  void* dataOut;
  U32 dataOutSize;
  void* dataIn;
  U32 dataInSize;
  // Must not exceed the size of the upload reply, which is what RunTransfer reserves for
  // receiving.
  U32 replyBytes;  // 20 or 24
  U32 timeout;
};

// Sends the exchange; on success copies min(*pReplySize, replyBytes) reply bytes to pReply and
// stores that count, then the request's status record to pIocStatus. On a transport error the
// reply size becomes 0 and the error is returned.
ZANDRI_STATUS RunTransfer(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                          const TransferExchange& exchange, void* pReply, U32* pReplySize,
                          VORNLIB2_IOC_STATUS* pIocStatus) {
  // The request record takes a non-const message pointer while the exchange holds a const one, so
  // the message is sent from a local copy and the caller's bytes stay untouched.
  U8 message[kLargestRequest] = {};
  memcpy(message, exchange.message, exchange.messageSize);
  U8 reply[sizeof(TESK2_FW_UPLOAD_REPLY)] = {};

  VORNLIB2_IOCTL_REQUEST request;
  // This call zeroes the whole record, so the data pointers, sizes and time-out have to be set
  // after it; set earlier, they would be lost.
  PrepareIoctlRequest(&request, *pHandle, message, exchange.messageSize, reply,
                      exchange.replyBytes);
  request.DataOut = exchange.dataOut;
  request.DataOutSize = exchange.dataOutSize;
  request.DataIn = exchange.dataIn;
  request.DataInSize = exchange.dataInSize;
  request.Timeout = exchange.timeout;

  ZANDRI_STATUS status = StartIoctlRequest(pExt, &request);
  if (status != ZANDRI_STATUS_SUCCESS) {
    // The caller may read the size without looking at the status, so it must not keep the capacity
    // passed in. The reply buffer and the status record are left as they were.
    if (pReplySize != nullptr) {
      *pReplySize = 0;
    }
    return status;
  }
  // With a 24-byte reply, a caller capacity of 16 gets 16 bytes and the count 16, and a capacity
  // of 64 gets 24 and the count 24. Without a size pointer nothing is copied, even if a reply
  // buffer was given.
  CopyOutReply(reply, exchange.replyBytes, pReply, pReplySize);
  // RunTransfer does not judge the controller's status itself. A caller that wants it has to pass
  // pIocStatus and look there as well as at the return value.
  if (pIocStatus != nullptr) {
    *pIocStatus = request.IocStatus;
  }
  return ZANDRI_STATUS_SUCCESS;
}

// True when the handle names an adapter of the 2.5 message layouts; any other adapter, and a
// handle that names none, takes the 2.0 path (whose checks report a bad handle).
bool SpeaksTesk25(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  // The order matters: pAdapter is still null when the lookup fails, and the short-circuit keeps
  // it from being read. The error itself is dropped here and found again by CheckImageTransfer.
  return ResolveAdapter(pExt, pHandle, &pAdapter) == ZANDRI_STATUS_SUCCESS &&
         pAdapter->IsTesk25 != 0;
}

// Which way an image moves, with the reply and time-out of its message.
struct IMAGE_DIRECTION {
  // True sends the caller's buffer as outgoing data; false has it filled with incoming data.
  bool ToController;
  U32 ReplyBytes;
  U32 Timeout;
};
constexpr IMAGE_DIRECTION kDownload = {true, sizeof(TESK2_FW_DOWNLOAD_REPLY),
                                       TESK2_FW_DOWNLOAD_TIMEOUT_SECONDS};
constexpr IMAGE_DIRECTION kUpload = {false, sizeof(TESK2_FW_UPLOAD_REPLY),
                                     TESK2_FW_UPLOAD_TIMEOUT_SECONDS};

// The checks of a download or upload before its message is built: an adapter this library
// speaks to, and a buffer wherever there are bytes to move.
ZANDRI_STATUS CheckImageTransfer(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                 const void* pBuffer, U32 length,
                                 VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  ZANDRI_STATUS status = ResolveAdapter(pExt, pHandle, ppAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // A null buffer passes only with length 0. Null with 512 bytes is refused, while a valid buffer
  // with length 0 goes on as an exchange without data bytes.
  if (pBuffer == nullptr && length != 0) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  return ZANDRI_STATUS_SUCCESS;
}

// Sends a download or upload message with the image bytes as its data, once the checks have
// passed.
ZANDRI_STATUS RunImageTransfer(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                               const U8* message, U32 messageSize, const IMAGE_DIRECTION& direction,
                               void* pBuffer, U32 length, void* pReply, U32* pReplySize,
                               VORNLIB2_IOC_STATUS* pIocStatus) {
  // Needed only as the output of the check. The request is addressed through the handle, not
  // through this entry.
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = CheckImageTransfer(pExt, pHandle, pBuffer, length, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // Just one side of the exchange gets the buffer. An upload of 4096 bytes leaves DataOut null
  // with size 0 and sets DataIn to pBuffer with size 4096; a download is the reverse.
  const bool out = direction.ToController;
  const TransferExchange exchange = {message,
                                     messageSize,
                                     out ? pBuffer : nullptr,
                                     out ? length : 0,
                                     out ? nullptr : pBuffer,
                                     out ? 0 : length,
                                     direction.ReplyBytes,
                                     direction.Timeout};
  return RunTransfer(pExt, pHandle, exchange, pReply, pReplySize, pIocStatus);
}

// Only the value 1 marks the last segment. Any other value, 2 included, gives no flag.
U8 LastSegmentFlags(U32 lastSegment) {
  return lastSegment == 1 ? TESK2_FW_DOWNLOAD_MSGFLGS_LAST_SEGMENT : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Download
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS DoFirmwareDownload(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                 void* pBuffer, U32 length, U32 offset, U8 imageType,
                                 U32 lastSegment, void* pReply, U32* pReplySize,
                                 VORNLIB2_IOC_STATUS* pIocStatus) {
  // A failed lookup also lands on the 2.0 path below, where RunImageTransfer returns the real
  // error before anything is sent.
  if (SpeaksTesk25(pExt, pHandle)) {
    return DoTESK25FirmwareDownload(pExt, pHandle, pBuffer, length, offset, imageType, lastSegment,
                                    pReply, pReplySize, pIocStatus);
  }

  // Starting from zero keeps every field that is not set below at 0. Multi-byte fields go through
  // PutLe32, so their byte order does not depend on the host.
  U8 message[kDownload20Size] = {};
  message[offsetof(TESK2_FW_DOWNLOAD_REQUEST, ImageType)] = imageType;
  message[offsetof(TESK2_FW_DOWNLOAD_REQUEST, Function)] = TESK2_FUNCTION_FW_DOWNLOAD;
  message[offsetof(TESK2_FW_DOWNLOAD_REQUEST, MsgFlags)] = LastSegmentFlags(lastSegment);
  tesk2::PutLe32(&message[offsetof(TESK2_FW_DOWNLOAD_REQUEST, TotalImageSize)], length);
  // In the 2.0 layout the offset and size of the image part sit in an element nested in the
  // request, so their positions are the element's offset plus the field's own.
  const size_t tc = offsetof(TESK2_FW_DOWNLOAD_REQUEST, TCSGE);
  message[tc + offsetof(TESK2_FW_DOWNLOAD_TCSGE, DetailsLength)] = TESK2_FW_TCSGE_DETAILS_LENGTH;
  tesk2::PutLe32(&message[tc + offsetof(TESK2_FW_DOWNLOAD_TCSGE, ImageOffset)], offset);
  tesk2::PutLe32(&message[tc + offsetof(TESK2_FW_DOWNLOAD_TCSGE, ImageSize)], length);

  return RunImageTransfer(pExt, pHandle, message, sizeof(message), kDownload, pBuffer, length,
                          pReply, pReplySize, pIocStatus);
}

ZANDRI_STATUS DoTESK25FirmwareDownload(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                       void* pBuffer, U32 length, U32 offset, U8 imageType,
                                       U32 lastSegment, void* pReply, U32* pReplySize,
                                       VORNLIB2_IOC_STATUS* pIocStatus) {
  // The adapter's revision is not tested here, so a direct caller must already know that it takes
  // the 2.5 layout.
  U8 message[kDownload25Size] = {};
  message[offsetof(TESK25_FW_DOWNLOAD_REQUEST, ImageType)] = imageType;
  message[offsetof(TESK25_FW_DOWNLOAD_REQUEST, Function)] = TESK2_FUNCTION_FW_DOWNLOAD;
  message[offsetof(TESK25_FW_DOWNLOAD_REQUEST, MsgFlags)] = LastSegmentFlags(lastSegment);
  tesk2::PutLe32(&message[offsetof(TESK25_FW_DOWNLOAD_REQUEST, TotalImageSize)], length);
  // Offset and size are fields of the request itself in this layout; there is no nested element
  // and no details length to set.
  tesk2::PutLe32(&message[offsetof(TESK25_FW_DOWNLOAD_REQUEST, ImageOffset)], offset);
  tesk2::PutLe32(&message[offsetof(TESK25_FW_DOWNLOAD_REQUEST, ImageSize)], length);

  return RunImageTransfer(pExt, pHandle, message, sizeof(message), kDownload, pBuffer, length,
                          pReply, pReplySize, pIocStatus);
}

// ---------------------------------------------------------------------------------------------
// Upload
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS DoFirmwareUpload(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                               void* pBuffer, U32 length, U32 offset, U8 imageType, void* pReply,
                               U32* pReplySize, VORNLIB2_IOC_STATUS* pIocStatus) {
  // Same choice as for a download: an unusable handle falls through and is reported by the checks
  // of the 2.0 path.
  if (SpeaksTesk25(pExt, pHandle)) {
    return DoTESK25FirmwareUpload(pExt, pHandle, pBuffer, length, offset, imageType, pReply,
                                  pReplySize, pIocStatus);
  }

  U8 message[kUpload20Size] = {};
  message[offsetof(TESK2_FW_UPLOAD_REQUEST, ImageType)] = imageType;
  message[offsetof(TESK2_FW_UPLOAD_REQUEST, Function)] = TESK2_FUNCTION_FW_UPLOAD;
  // The nested element again carries offset and size, but through the upload's own structure, so
  // the download offsets must not be reused here.
  const size_t tc = offsetof(TESK2_FW_UPLOAD_REQUEST, TCSGE);
  message[tc + offsetof(TESK2_FW_UPLOAD_TCSGE, DetailsLength)] = TESK2_FW_TCSGE_DETAILS_LENGTH;
  tesk2::PutLe32(&message[tc + offsetof(TESK2_FW_UPLOAD_TCSGE, ImageOffset)], offset);
  tesk2::PutLe32(&message[tc + offsetof(TESK2_FW_UPLOAD_TCSGE, ImageSize)], length);

  return RunImageTransfer(pExt, pHandle, message, sizeof(message), kUpload, pBuffer, length, pReply,
                          pReplySize, pIocStatus);
}

ZANDRI_STATUS DoTESK25FirmwareUpload(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                     void* pBuffer, U32 length, U32 offset, U8 imageType,
                                     void* pReply, U32* pReplySize,
                                     VORNLIB2_IOC_STATUS* pIocStatus) {
  // An upload has no last-segment argument, so MsgFlags is not set and stays 0 from the
  // initialiser.
  U8 message[kUpload25Size] = {};
  message[offsetof(TESK25_FW_UPLOAD_REQUEST, ImageType)] = imageType;
  message[offsetof(TESK25_FW_UPLOAD_REQUEST, Function)] = TESK2_FUNCTION_FW_UPLOAD;
  tesk2::PutLe32(&message[offsetof(TESK25_FW_UPLOAD_REQUEST, ImageOffset)], offset);
  tesk2::PutLe32(&message[offsetof(TESK25_FW_UPLOAD_REQUEST, ImageSize)], length);

  return RunImageTransfer(pExt, pHandle, message, sizeof(message), kUpload, pBuffer, length, pReply,
                          pReplySize, pIocStatus);
}

// ---------------------------------------------------------------------------------------------
// Toolbox clean
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS DoToolBoxClean(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle, U32 flags,
                             void* pReply, VORNLIB2_IOC_STATUS* pIocStatus) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  // The handle is checked before the flags, so a bad handle is reported even when the flags are
  // unsupported too.
  ZANDRI_STATUS status = ResolveAdapter(pExt, pHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // Only the persistent configuration pages may be erased from this platform.
  if (flags != TESK2_TOOLBOX_CLEAN_OTHER_PERSIST_PAGES) {
    return ZANDRI_STATUS_TESK_OP_NOT_SUPPORTED;
  }

  U8 message[kCleanSize] = {};
  message[offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, Tool)] = TESK2_TOOLBOX_CLEAN_TOOL;
  message[offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, Function)] = TESK2_FUNCTION_TOOLBOX;
  tesk2::PutLe32(&message[offsetof(TESK2_TOOLBOX_CLEAN_REQUEST, Flags)], flags);

  const TransferExchange exchange = {message,
                                     sizeof(message),
                                     nullptr,
                                     0,
                                     nullptr,
                                     0,
                                     sizeof(TESK2_TOOLBOX_REPLY),
                                     TESK2_TOOLBOX_CLEAN_TIMEOUT_SECONDS};
  // There is no size argument, so a non-null pReply must have room for a whole
  // TESK2_TOOLBOX_REPLY. The count written back here is not passed on.
  U32 replySize = sizeof(TESK2_TOOLBOX_REPLY);
  return RunTransfer(pExt, pHandle, exchange, pReply, pReply != nullptr ? &replySize : nullptr,
                     pIocStatus);
}

// ---------------------------------------------------------------------------------------------
// Public entry points
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS VornLib2FirmwareDownload(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32 length,
                                       U32 offset, U8 imageType, U32 lastSegment, void* pReply,
                                       U32* pReplySize, VORNLIB2_IOC_STATUS* pIocStatus) {
  // Before initialisation the global is null; the layout choice then falls to 2.0 and the call
  // returns ZANDRI_STATUS_FAILED.
  return DoFirmwareDownload(gPtrLibraryExtension, pHandle, pBuffer, length, offset, imageType,
                            lastSegment, pReply, pReplySize, pIocStatus);
}

ZANDRI_STATUS VornLib2FirmwareUpload(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32 length,
                                     U32 offset, U8 imageType, void* pReply, U32* pReplySize,
                                     VORNLIB2_IOC_STATUS* pIocStatus) {
  return DoFirmwareUpload(gPtrLibraryExtension, pHandle, pBuffer, length, offset, imageType, pReply,
                          pReplySize, pIocStatus);
}

ZANDRI_STATUS VornLib2ToolBoxClean(VORNLIB2_HANDLE* pHandle, U32 flags, void* pReply,
                                   VORNLIB2_IOC_STATUS* pIocStatus) {
  return DoToolBoxClean(gPtrLibraryExtension, pHandle, flags, pReply, pIocStatus);
}

ZANDRI_STATUS VornLib2FirmwareDownloadBoot(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32 length) {
  (void)pHandle;
  (void)pBuffer;
  (void)length;
  return ZANDRI_STATUS_FAILED;
}
