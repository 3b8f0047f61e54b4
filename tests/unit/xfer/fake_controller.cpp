#include "fake_controller.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "manager/output.h"
#include "pal/linux/linuxpal_ioc.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"

namespace fake {
namespace {
State gState;
VORNLIB2_LIBRARY_EXTENSION gExtension;
std::string gPrintBuffer;
std::vector<std::string> gFailures;

std::string Hex(unsigned value) {
  char text[16];
  snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The expected exchanges that never came are failures; nothing is expected afterwards.
void FailLeftovers() {
  for (const Expected& e : gState.script) {
    gFailures.push_back("expected exchange never came: " + e.what + " (function " +
                        Hex(e.function) + ")");
  }
  gState.script.clear();
}

// The answer to an exchange: the test's controller, or the next expected exchange when it is of
// the same function; anything else is a failure, answered as a failed driver call.
Answer AnswerOf(const Exchange& ex) {
  if (gState.controller) {
    return gState.controller(ex);
  }
  const unsigned function = ex.message.size() > 3 ? ex.message[3] : 0x100;
  if (gState.script.empty() || gState.script.front().function != function) {
    gFailures.push_back("unexpected exchange: function " + Hex(function) +
                        (gState.script.empty() ? std::string(", none expected")
                                               : ", expected " + gState.script.front().what));
    Answer refused;
    refused.transport = ZANDRI_STATUS_IOCTL_ERROR;
    return refused;
  }
  Answer answer = gState.script.front().answer;
  gState.script.pop_front();
  return answer;
}
}  // namespace

void Expect(uint8_t function, Answer answer, std::string what) {
  gState.script.push_back(Expected{function, std::move(answer), std::move(what)});
}

void Expect(uint8_t function, std::string what) {
  Answer answer;
  answer.reply = Reply(32);  // a status-0 reply; the transport copies what the buffer holds
  Expect(function, std::move(answer), std::move(what));
}

std::vector<std::string> TakeFailures() {
  FailLeftovers();
  std::vector<std::string> failures;
  failures.swap(gFailures);
  return failures;
}

State& Get() {
  return gState;
}

State& Reset() {
  FailLeftovers();
  gState.controller = nullptr;
  gState.exchanges.clear();
  memset(&gState.adapter, 0, sizeof gState.adapter);
  gState.adapter.Header.Handle = kAdapterHandle;
  gState.adapter.Header.HandleCopy = kAdapterHandle;
  gState.adapter.IocFacts.MsgVersion = 0x0200;
  memset(&gState.volume, 0, sizeof gState.volume);
  gState.volume.Header.Handle = kVolumeHandle;
  gState.volume.VolDevHandle = 0x0044;
  memset(&gState.disk, 0, sizeof gState.disk);
  gState.disk.Header.Handle = kDiskHandle;
  gState.disk.PhysDiskInfo.Config.DevHandle = 0x0055;
  gState.failLibraryAlloc = false;
  gState.failMemAlloc = false;
  gState.memAllocLimit = 0xFFFFFFFFu;
  gState.memAllocCalls = 0;
  gState.resetResult = ZANDRI_STATUS_SUCCESS;
  gState.resets.clear();
  gState.iocStateWrites.clear();
  gState.output.clear();
  memset(&gExtension, 0, sizeof gExtension);
  gExtension.NextHandleSerial = 4;
  gPtrLibraryExtension = &gExtension;
  return gState;
}

// Status goes little-endian into bytes 14-15 and log info into 16-19. Reply(20, 0x8004,
// 0x12345678) ends in 04 80 78 56 34 12. A frame too short for a field leaves that field out.
std::vector<uint8_t> Reply(size_t size, uint16_t iocStatus, uint32_t logInfo) {
  std::vector<uint8_t> r(size, 0);
  if (size >= 16) {
    r[14] = static_cast<uint8_t>(iocStatus);
    r[15] = static_cast<uint8_t>(iocStatus >> 8);
  }
  if (size >= 20) {
    for (int i = 0; i < 4; ++i)
      r[16 + i] = static_cast<uint8_t>(logInfo >> (8 * i));
  }
  return r;
}

std::vector<uint8_t> ConfigReply(uint8_t version, uint8_t length, uint8_t number, uint8_t type,
                                 uint16_t extLength, uint16_t iocStatus, uint32_t logInfo) {
  // 24 bytes leave room for the four page header bytes at 20-23, after the status and log info.
  std::vector<uint8_t> r = Reply(24, iocStatus, logInfo);
  r[3] = 0x04;
  r[4] = static_cast<uint8_t>(extLength);
  r[5] = static_cast<uint8_t>(extLength >> 8);
  r[20] = version;
  r[21] = length;
  r[22] = number;
  r[23] = type;
  return r;
}

// at() throws when the frame is too short, so a malformed message fails the test instead of
// reading past the vector.
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // Each byte is widened before its shift, since a byte of 0x80 or more moved up 24 bits would not
  // fit a signed int.
  return static_cast<uint32_t>(b.at(at)) | (static_cast<uint32_t>(b.at(at + 1)) << 8) |
         (static_cast<uint32_t>(b.at(at + 2)) << 16) | (static_cast<uint32_t>(b.at(at + 3)) << 24);
}

}  // namespace fake

// ---------------------------------------------------------------------------------------------
// Library collaborators
// ---------------------------------------------------------------------------------------------

VORNLIB2_LIBRARY_EXTENSION* gPtrLibraryExtension = nullptr;

// Transport: records the exchange, lets the scripted controller answer, and extracts the
// controller's status the way the real transport does.
ZANDRI_STATUS StartIoctlRequest(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_IOCTL_REQUEST* pReq) {
  fake::Exchange ex;
  ex.record = *pReq;
  const U8* msg = static_cast<const U8*>(pReq->Request);
  ex.message.assign(msg, msg + pReq->RequestSize);
  if (pReq->DataOutSize != 0) {
    const U8* out = static_cast<const U8*>(pReq->DataOut);
    ex.dataOut.assign(out, out + pReq->DataOutSize);
  }
  fake::State& s = fake::Get();
  s.exchanges.push_back(ex);
  fake::Answer a = fake::AnswerOf(ex);

  pReq->IocStatus = VORNLIB2_IOC_STATUS{16, 0, 0, 0};
  memset(&pExt->LastIocStatus, 0, sizeof pExt->LastIocStatus);
  if (a.transport != ZANDRI_STATUS_SUCCESS) {
    return a.transport;
  }
  const size_t replyBytes = std::min<size_t>(a.reply.size(), pReq->ReplySize);
  if (pReq->Reply != nullptr && replyBytes != 0) {
    memcpy(pReq->Reply, a.reply.data(), replyBytes);
  }
  const size_t inBytes = std::min<size_t>(a.dataIn.size(), pReq->DataInSize);
  if (pReq->DataIn != nullptr && inBytes != 0) {
    memcpy(pReq->DataIn, a.dataIn.data(), inBytes);
  }
  if (pReq->Signature != VORNLIB2_IOCTL_REQUEST_SIGNATURE || pReq->ReplySize < 20 ||
      pReq->Reply == nullptr) {
    return ZANDRI_STATUS_SUCCESS;
  }
  const U8* reply = static_cast<const U8*>(pReq->Reply);
  const U16 status = static_cast<U16>(reply[14] | (reply[15] << 8));
  if (status == 0) {
    return ZANDRI_STATUS_SUCCESS;
  }
  pReq->IocStatus.Flags = VORNLIB2_IS_FLAGS_VI_IOC_STATUS_VALID;
  pReq->IocStatus.IocStatus = status & 0x7FFF;
  if (status & 0x8000) {
    pReq->IocStatus.Flags |= VORNLIB2_IS_FLAGS_VI_IOC_LOG_INFO_VALID;
    pReq->IocStatus.IocLogInfo = static_cast<U32>(reply[16]) | (static_cast<U32>(reply[17]) << 8) |
                                 (static_cast<U32>(reply[18]) << 16) |
                                 (static_cast<U32>(reply[19]) << 24);
  }
  pExt->LastIocStatus = pReq->IocStatus;
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS GetAdapterEntry(VORNLIB2_LIBRARY_EXTENSION*, VORNLIB2_HANDLE* pHandle,
                              VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  if (pHandle == nullptr) return ZANDRI_STATUS_ADAPTER_NOT_FOUND;
  // The type is checked before the value: 0x02000001 is an invalid handle, while 0x01000009 has
  // the adapter type but is not found.
  if ((*pHandle & VORNLIB2_HANDLE_TYPE_MASK) != VORNLIB2_HANDLE_TYPE_ADAPTER)
    return ZANDRI_STATUS_INVALID_HANDLE;
  if (*pHandle != fake::kAdapterHandle) return ZANDRI_STATUS_ADAPTER_NOT_FOUND;
  *ppAdapter = &fake::Get().adapter;
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS GetRaidVolumeEntry(VORNLIB2_LIBRARY_EXTENSION*, VORNLIB2_HANDLE* pHandle,
                                 VORNLIB2_RAID_VOLUME_ENTRY** ppVolume,
                                 VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  if (pHandle == nullptr || *pHandle != fake::kVolumeHandle) return ZANDRI_STATUS_INVALID_HANDLE;
  *ppVolume = &fake::Get().volume;
  // The parent entry is optional here, unlike the volume pointer, which is written
  // unconditionally.
  if (ppAdapter) *ppAdapter = &fake::Get().adapter;
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS GetRaidPhysDiskEntry(VORNLIB2_LIBRARY_EXTENSION*, VORNLIB2_HANDLE* pHandle,
                                   VORNLIB2_RAID_PHYS_DISK_ENTRY** ppDisk,
                                   VORNLIB2_RAID_VOLUME_ENTRY** ppVolume,
                                   VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  if (pHandle == nullptr || *pHandle != fake::kDiskHandle) return ZANDRI_STATUS_INVALID_HANDLE;
  *ppDisk = &fake::Get().disk;
  if (ppVolume) *ppVolume = &fake::Get().volume;
  if (ppAdapter) *ppAdapter = &fake::Get().adapter;
  return ZANDRI_STATUS_SUCCESS;
}

void* Portable_VornLib2Alloc(VORNLIB2_LIBRARY_EXTENSION*, U32 zeroFill, U32 size) {
  if (fake::Get().failLibraryAlloc) return nullptr;
  // malloc(0) may return null, which a caller would take for a failed allocation, so an empty
  // request gets one byte.
  void* p = malloc(size != 0 ? size : 1);
  if (p != nullptr && zeroFill) memset(p, 0, size);
  return p;
}

void Portable_VornLib2Free(VORNLIB2_LIBRARY_EXTENSION*, void* pBlock) {
  free(pBlock);
}

ZANDRI_STATUS VornLib2GetLastError(VORNLIB2_IOC_STATUS* pIocStatus) {
  // Success is returned even when nothing could be copied; the caller's block then keeps its old
  // contents.
  if (gPtrLibraryExtension != nullptr && pIocStatus != nullptr) {
    *pIocStatus = gPtrLibraryExtension->LastIocStatus;
  }
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2GetLastErrno(S32* pErrno) {
  if (gPtrLibraryExtension == nullptr || pErrno == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  *pErrno = gPtrLibraryExtension->LastErrno;
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2ResetAdapter(VORNLIB2_HANDLE* pHandle) {
  fake::Get().resets.push_back(*pHandle);
  return fake::Get().resetResult;
}

// ---------------------------------------------------------------------------------------------
// Platform collaborators
// ---------------------------------------------------------------------------------------------

void* MemAlloc(U32 size) {
  fake::State& s = fake::Get();
  // Counted before the failure switches are looked at, so refused requests are included.
  ++s.memAllocCalls;
  if (s.failMemAlloc || size > s.memAllocLimit) return nullptr;
  return calloc(1, size != 0 ? size : 1);
}

void MemFree(void* mem) {
  free(mem);
}

BOOLEAN PalSetIocState(U32 handle, U32 state) {
  // The write is logged even for an unknown handle, for which the result is FALSE.
  fake::Get().iocStateWrites.emplace_back(handle, state);
  return handle == fake::kAdapterHandle ? TRUE : FALSE;
}

// The output mode the progress display asks for.
U8 outputFlags = OUTPUT_NORMAL;

void PrintOutput(const CHAR* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  // Text beyond 511 characters is cut off, and the buffer is still terminated.
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  fake::gPrintBuffer = buffer;
}

void SignalOutput(U8 flags, U16) {
  fake::Get().output.emplace_back(fake::gPrintBuffer, flags);
  fake::gPrintBuffer.clear();
}

void PrintMessage(U8 outputClass, const CHAR* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // Goes straight to the output list, and any text still pending from PrintOutput is then
  // discarded.
  fake::Get().output.emplace_back(buffer, outputClass);
  fake::gPrintBuffer.clear();
}
