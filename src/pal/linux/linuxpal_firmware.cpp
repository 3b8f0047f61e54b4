// Firmware transfer wrappers over the library (download, upload, toolbox clean, diagnostic
// reset) and the chunked upload of a whole image.
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_libresult.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_progress.h"
#include "pal/linux/linuxpal_signals.h"
#include "pal/linux/linuxpal_wrap.h"
#include "tesk2/tesk2_fw.h"

BOOLEAN SendFirmwareDownload(U32 handle, U8 imageType, const void* address, U32 length, U32 offset,
                             BOOLEAN lastSegment, U16* iocStatus, U32* iocLogInfo) {
  PalHoldInterruptions();
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  VORNLIB2_HANDLE libHandle = handle;
  U8 reply[sizeof(TESK2_FW_DOWNLOAD_REPLY)] = {};
  U32 replySize = sizeof(reply);
  VORNLIB2_IOC_STATUS status = {};
  ZANDRI_STATUS result;
  {
    const ElapsedProgress progress;  // the request can take a while
    // The library only reads the image.
    result = VornLib2FirmwareDownload(&libHandle, const_cast<void*>(address), length, offset,
                                      imageType, lastSegment ? 1u : 0u, reply, &replySize, &status);
  }
  return PalFinishCall(PalResultOfCall(result, status), iocStatus, iocLogInfo);
}

BOOLEAN SendFirmwareUpload(U32 handle, U8 imageType, void* address, U32 length, U32 offset,
                           U32* replyLength, U16* iocStatus, U32* iocLogInfo) {
  PalCheckInterrupt();
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  VORNLIB2_HANDLE libHandle = handle;
  U8 reply[sizeof(TESK2_FW_UPLOAD_REPLY)] = {};
  U32 replySize = sizeof(reply);
  VORNLIB2_IOC_STATUS status = {};
  const ZANDRI_STATUS result = VornLib2FirmwareUpload(&libHandle, address, length, offset,
                                                      imageType, reply, &replySize, &status);
  if (result == ZANDRI_STATUS_SUCCESS && replyLength != nullptr) {
    *replyLength = replySize >= sizeof(reply)
                       ? tesk2::GetLe32(&reply[offsetof(TESK2_FW_UPLOAD_REPLY, ActualImageSize)])
                       : 0;
  }
  return PalFinishCall(PalResultOfCall(result, status), iocStatus, iocLogInfo);
}

BOOLEAN SendToolBoxClean(U32 handle, U32 flags, U16* iocStatus, U32* iocLogInfo) {
  PalHoldInterruptions();
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  VORNLIB2_HANDLE libHandle = handle;
  VORNLIB2_IOC_STATUS status = {};
  const ZANDRI_STATUS result = VornLib2ToolBoxClean(&libHandle, flags, nullptr, &status);
  // The controller's status reaches the outputs whatever the library said; the caller judges it.
  PAL_RESULT outcome = PalResultOfCall(result, status);
  outcome.iocStatus = status.IocStatus;
  outcome.iocLogInfo = status.IocLogInfo;
  PalFinishCall(outcome, iocStatus, iocLogInfo);
  return result == ZANDRI_STATUS_SUCCESS ? TRUE : FALSE;
}

BOOLEAN SendDiagReset(U32 handle, BOOLEAN waitForReady) {
  PalHoldInterruptions();
  (void)waitForReady;
  // An adapter the table does not hold is reset all the same.
  PalSetIocState(handle, TESK2_IOC_STATE_READY);
  VORNLIB2_HANDLE libHandle = handle;
  // The reset exchanges no message, so no controller status comes with it.
  const VORNLIB2_IOC_STATUS noMessage = {};
  return PalFinishCall(PalResultOfCall(VornLib2ResetAdapter(&libHandle), noMessage), nullptr,
                       nullptr);
}

BOOLEAN SendOrmicReset(U32 handle) {
  return SendDiagReset(handle, TRUE);
}

BOOLEAN HandleFirmwareUpload(U32 handle, U8 imageType, U8** address, U32* length, U32 offset,
                             U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  if (address == nullptr || length == nullptr) {
    return FALSE;
  }
  *address = nullptr;
  *length = 0;

  UploadProgress progress;
  U32 imageSize = 0;
  if (!SendFirmwareUpload(handle, imageType, nullptr, 0, offset, &imageSize, iocStatus,
                          iocLogInfo)) {
    PrintMessage(OUTPUT_ERROR, "\tERROR: Failed to Upload Image!\n");
    return FALSE;
  }

  // One block for the whole image; an empty image still gets a (1-byte) block to hand back.
  MemBlock buffer(static_cast<U8*>(MemAlloc(imageSize != 0 ? imageSize : 1)));
  if (buffer == nullptr) {
    return FALSE;
  }
  const U32 allocated = imageSize;

  U32 position = offset;
  while (position < imageSize) {
    const U32 remaining = imageSize - position;
    const U32 chunk = remaining < PAL_UPLOAD_CHUNK_SIZE ? remaining : PAL_UPLOAD_CHUNK_SIZE;
    U32 reported = 0;
    if (!SendFirmwareUpload(handle, imageType, buffer.get() + position, chunk, position, &reported,
                            iocStatus, iocLogInfo)) {
      return FALSE;
    }
    // The image may be reported smaller as the pieces arrive, never larger than the block.
    if (reported > allocated) {
      return FALSE;
    }
    imageSize = reported;
    position += chunk;
    progress.Piece(position < imageSize ? position : imageSize, imageSize);
  }

  *address = buffer.release();
  *length = imageSize;
  return TRUE;
}

BOOLEAN HandleFirmwareUploadPieces(U32 handle, U8 imageType, U32 offset,
                                   const std::function<BOOLEAN(const U8*, U32)>& piece, U32* length,
                                   U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  if (length == nullptr) {
    return FALSE;
  }
  *length = 0;

  UploadProgress progress;
  U32 imageSize = 0;
  if (!SendFirmwareUpload(handle, imageType, nullptr, 0, offset, &imageSize, iocStatus,
                          iocLogInfo)) {
    PrintMessage(OUTPUT_ERROR, "\tERROR: Failed to Upload Image!\n");
    return FALSE;
  }

  // The pieces arrive one after the other in one buffer of up to 1 MiB, handed on whenever it is
  // full and at the end (fewer, larger hand-overs: a file takes them in fewer writes).
  const U32 first = imageSize;
  const U32 wanted = first > offset ? first - offset : 0;
  const U32 room = wanted < PAL_UPLOAD_GATHER_SIZE ? wanted : PAL_UPLOAD_GATHER_SIZE;
  MemBlock buffer(static_cast<U8*>(MemAlloc(room != 0 ? room : 1)));
  if (buffer == nullptr) {
    return FALSE;
  }
  U32 position = offset;  // where the next piece starts
  U32 handed = offset;    // where the bytes not handed on yet start
  // Hands on what the buffer holds inside the image as reported now.
  auto handOn = [&]() {
    const U32 end = position < imageSize ? position : imageSize;
    const U32 size = end > handed ? end - handed : 0;
    handed = position;
    return size == 0 || piece(buffer.get(), size);
  };
  while (position < imageSize) {
    const U32 remaining = imageSize - position;
    const U32 chunk = remaining < PAL_UPLOAD_CHUNK_SIZE ? remaining : PAL_UPLOAD_CHUNK_SIZE;
    if (position - handed + chunk > room && !handOn()) {
      return FALSE;
    }
    U32 reported = 0;
    if (!SendFirmwareUpload(handle, imageType, buffer.get() + (position - handed), chunk, position,
                            &reported, iocStatus, iocLogInfo)) {
      return FALSE;
    }
    // The image may be reported smaller as the pieces arrive, never larger than at first, and
    // never smaller than what was handed on.
    if (reported > first || reported < handed) {
      return FALSE;
    }
    imageSize = reported;
    position += chunk;
    progress.Piece(position < imageSize ? position : imageSize, imageSize);
  }
  if (!handOn()) {
    return FALSE;
  }
  *length = imageSize;
  return TRUE;
}
