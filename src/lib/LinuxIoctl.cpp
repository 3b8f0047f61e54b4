// Transport to the adapter driver's control nodes: every message, driver query and reset goes
// through one open, one ioctl and one close of the adapter's node.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "VornLibDriver.h"
#include "VornLibInternal.h"

namespace {

// Builds the argument blocks the driver expects and turns the outcome of each call into a library
// status. Requests look the adapter up through BeginAdapterRequest, then do their driver call in
// IoctlToAdapterEntry; OpenAdapterHandle stops after the open and hands the descriptor out. The
// extension record is the shared state: it keeps the errno of a failed open or ioctl and the last
// controller status. StartIoctlRequest adds a second layer to LinuxDoIoctlRequest by decoding that
// status from the reply. Buffer addresses go to the driver as integers, so the buffers must stay
// valid until the ioctl returns.
VORN_DRV_ADDRESS UserAddress(const void* p) {
  return static_cast<VORN_DRV_ADDRESS>(reinterpret_cast<uintptr_t>(p));
}

// All ones marks a bus, target or device handle as not given; GetBusTargetDevHandle reads from
// these marks which side the caller wants filled in.
constexpr U32 kNoBusTarget = 0xFFFFFFFFu;
constexpr U16 kNoDevHandle = 0xFFFFu;

// Opens the control node of an adapter already looked up; keeps the errno when it fails.
ZANDRI_STATUS OpenAdapterNode(VORNLIB2_LIBRARY_EXTENSION* pExt,
                              const VORNLIB2_ADAPTER_ENTRY* pAdapter, int* pFd) {
  // O_CLOEXEC keeps the descriptor from being inherited by a program the process executes
  // meanwhile.
  int fd = open(pAdapter->DevicePath, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    pExt->LastErrno = errno;
    return ZANDRI_STATUS_DISCOVERY_FAILURE;
  }
  *pFd = fd;
  return ZANDRI_STATUS_SUCCESS;
}

// One open, ioctl and close of an adapter already looked up. The driver call's result is
// returned in *pResult (when not null); its errno is kept in the state record.
ZANDRI_STATUS IoctlToAdapterEntry(VORNLIB2_LIBRARY_EXTENSION* pExt,
                                  const VORNLIB2_ADAPTER_ENTRY* pAdapter, void* pArgument,
                                  unsigned long requestCode, int* pResult) {
  int fd = -1;
  ZANDRI_STATUS status = OpenAdapterNode(pExt, pAdapter, &fd);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  const int result = ioctl(fd, requestCode, pArgument);
  if (result < 0) {
    // The errno has to be saved before close, which may overwrite it.
    pExt->LastErrno = errno;
    status = ZANDRI_STATUS_IOCTL_ERROR;
  }
  close(fd);
  // Reached only when the node was opened; after a failed open *pResult keeps the value the caller
  // gave it.
  if (pResult != nullptr) {
    *pResult = result;
  }
  return status;
}

// Looks the adapter up for a new request and forgets the errno of the one before.
ZANDRI_STATUS BeginAdapterRequest(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                  VORNLIB2_ADAPTER_ENTRY** ppAdapter) {
  if (pExt == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  pExt->LastErrno = 0;
  return GetAdapterEntry(pExt, pHandle, ppAdapter);
}

}  // namespace

// On success the caller owns the descriptor in *pFd and must close it. The look-up comes before
// the check of pFd, so a bad handle is reported first.
ZANDRI_STATUS OpenAdapterHandle(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                int* pFd) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = BeginAdapterRequest(pExt, pHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  if (pFd == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  return OpenAdapterNode(pExt, pAdapter, pFd);
}

// The size plays no part here: pArgument goes to the driver as it stands, so the caller must have
// filled in any header it needs. The ioctl's own result is dropped and only the status comes back.
ZANDRI_STATUS DoIoctlToAdapter(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                               void* pArgument, U32 size, unsigned long requestCode) {
  (void)size;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = BeginAdapterRequest(pExt, pHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  return IoctlToAdapterEntry(pExt, pAdapter, pArgument, requestCode, nullptr);
}

ZANDRI_STATUS SendAndReceiveDriverIoctl(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                        U32 unused, void* pArgument, U32 size,
                                        unsigned long requestCode) {
  (void)unused;
  return DoIoctlToAdapter(pExt, pHandle, pArgument, size, requestCode);
}

// Packs the fixed command and a copy of the message into one block for the driver. Reply, data and
// sense buffers are not copied but passed by address. Success means that the driver call went
// through; what the controller answered is in the reply.
ZANDRI_STATUS LinuxDoIoctlRequest(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_IOCTL_REQUEST* pReq) {
  if (pReq == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = BeginAdapterRequest(pExt, &pReq->Handle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // Only the handle has been used so far. The other fields are read once Size shows that the
  // caller's record is at least as large as this one.
  if (pReq->Size < sizeof(VORNLIB2_IOCTL_REQUEST)) {
    return ZANDRI_STATUS_INSUFFICIENT_BUFFER;
  }
  if (pReq->RequestSize != 0 && pReq->Request == nullptr) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  constexpr U32 kFrameOffset = offsetof(VORN_DRV_COMMAND, MessageFrame);
  constexpr U32 kBlockBase = sizeof(VORN_DRV_COMMAND);
  // Keeps the 32-bit sum below from wrapping: a RequestSize of 0xFFFFFFFF would give kBlockBase -
  // 1, a block smaller than the command itself.
  if (pReq->RequestSize > 0xFFFFFFFFu - kBlockBase) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  // The base is the whole struct although the message starts at kFrameOffset within it, so the
  // copy below always fits.
  const U32 blockSize = pReq->RequestSize + kBlockBase;
  const LibBlock block = LibAllocHolder(pExt, 1, blockSize);
  U8* pBlock = block.get();
  if (pBlock == nullptr) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  auto* pCmd = reinterpret_cast<VORN_DRV_COMMAND*>(pBlock);

  // An empty message may come with a null Request, which must not reach memcpy.
  if (pReq->RequestSize != 0) {
    std::memcpy(pBlock + kFrameOffset, pReq->Request, pReq->RequestSize);
  }
  pCmd->Header = DriverHeader(pAdapter->Header.IocNumber, sizeof(VORN_DRV_COMMAND));
  // Counted in units of four bytes: a 128-byte message gives 32, the position just past its end.
  pCmd->DataSgeOffset = pReq->RequestSize / 4;
  if (pReq->Reply != nullptr && pReq->ReplySize != 0) {
    pCmd->ReplyFrameBuffer = UserAddress(pReq->Reply);
    pCmd->MaxReplyBytes = pReq->ReplySize;
  }
  pCmd->Timeout = (pReq->Timeout != 0) ? pReq->Timeout : VORNLIB2_DEFAULT_TIMEOUT_SECONDS;
  // Data and sense buffers are chosen by size alone, so a non-zero size must come with a valid
  // pointer.
  if (pReq->DataOutSize != 0) {
    pCmd->DataOutBuffer = UserAddress(pReq->DataOut);
    pCmd->DataOutSize = pReq->DataOutSize;
  }
  if (pReq->DataInSize != 0) {
    pCmd->DataInBuffer = UserAddress(pReq->DataIn);
    pCmd->DataInSize = pReq->DataInSize;
  }
  if (pReq->SenseSize != 0) {
    pCmd->SenseBuffer = UserAddress(pReq->Sense);
    pCmd->MaxSenseBytes = pReq->SenseSize;
  }

  return IoctlToAdapterEntry(pExt, pAdapter, pBlock, VORN_DRV_IOCTL_COMMAND, nullptr);
}

ZANDRI_STATUS StartIoctlRequest(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_IOCTL_REQUEST* pReq) {
  if (pExt == nullptr || pReq == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  ZANDRI_STATUS status = LinuxDoIoctlRequest(pExt, pReq);

  // Both status records are cleared before the early returns, so a status from an earlier request
  // cannot be taken for this one's.
  std::memset(&pReq->IocStatus, 0, sizeof(pReq->IocStatus));
  pReq->IocStatus.Size = sizeof(VORNLIB2_IOC_STATUS);
  std::memset(&pExt->LastIocStatus, 0, sizeof(pExt->LastIocStatus));

  // The reply is decoded only after a successful driver call and when the caller's buffer can hold
  // a whole reply header; otherwise the transport status stands alone.
  if (status != ZANDRI_STATUS_SUCCESS || pReq->Signature != VORNLIB2_IOCTL_REQUEST_SIGNATURE ||
      pReq->ReplySize < TESK2_REPLY_HEADER_SIZE || pReq->Reply == nullptr) {
    return status;
  }
  const auto* pReply = static_cast<const U8*>(pReq->Reply);
  U16 iocStatus = 0;
  // Copied bytewise because the caller's reply buffer need not be aligned for a U16.
  std::memcpy(&iocStatus, pReply + TESK2_REPLY_OFFSET_IOC_STATUS, sizeof(iocStatus));
  if (iocStatus == 0) {
    return status;
  }
  pReq->IocStatus.Flags = VORNLIB2_IS_FLAGS_VI_IOC_STATUS_VALID;
  pReq->IocStatus.IocStatus = static_cast<U16>(iocStatus & TESK2_IOCSTATUS_MASK);
  // The flag is tested on the raw word, not on the masked value stored above.
  if ((iocStatus & TESK2_IOCSTATUS_FLAG_LOG_INFO_AVAILABLE) != 0) {
    U32 logInfo = 0;
    std::memcpy(&logInfo, pReply + TESK2_REPLY_OFFSET_IOC_LOG_INFO, sizeof(logInfo));
    pReq->IocStatus.Flags |= VORNLIB2_IS_FLAGS_VI_IOC_LOG_INFO_VALID;
    pReq->IocStatus.IocLogInfo = logInfo;
  }
  pExt->LastIocStatus = pReq->IocStatus;
  // A controller error still returns success here; callers must look at IocStatus.Flags and
  // IocStatus to see it.
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS LinuxResetAdapter(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  const ZANDRI_STATUS status = BeginAdapterRequest(pExt, pHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  VORN_DRV_HEADER header = DriverHeader(pAdapter->Header.IocNumber, 0);
  return IoctlToAdapterEntry(pExt, pAdapter, &header, VORN_DRV_IOCTL_HARD_RESET, nullptr);
}

// Translates in either direction. Bus 0, target 5 and handle 0xFFFF ask for the handle; bus and
// target 0xFFFFFFFF with handle 0x000B ask for the bus and target. Any other mix, such as a bus
// without a target, is rejected before the adapter is looked up.
ZANDRI_STATUS GetBusTargetDevHandle(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                    U32* pBus, U32* pTarget, U16* pDevHandle) {
  if (pBus == nullptr || pTarget == nullptr || pDevHandle == nullptr) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  const bool haveBusTarget = (*pBus != kNoBusTarget && *pTarget != kNoBusTarget);
  const bool noBusTarget = (*pBus == kNoBusTarget && *pTarget == kNoBusTarget);
  bool findDevHandle;
  if (haveBusTarget && *pDevHandle == kNoDevHandle) {
    findDevHandle = true;
  } else if (noBusTarget && *pDevHandle != kNoDevHandle) {
    findDevHandle = false;
  } else {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }

  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = BeginAdapterRequest(pExt, pHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  VORN_DRV_BTDH_MAPPING mapping;
  std::memset(&mapping, 0, sizeof(mapping));
  mapping.Header = DriverHeader(pAdapter->Header.IocNumber, sizeof(VORN_DRV_BTDH_MAPPING));
  mapping.TargetId = *pTarget;
  mapping.Bus = *pBus;
  mapping.DevHandle = *pDevHandle;
  status = IoctlToAdapterEntry(pExt, pAdapter, &mapping, VORN_DRV_IOCTL_BTDH_MAPPING, nullptr);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // Only the side asked for is written; on failure the caller's values stay as they were.
  if (findDevHandle) {
    *pDevHandle = mapping.DevHandle;
  } else {
    *pBus = mapping.Bus;
    *pTarget = mapping.TargetId;
  }
  return ZANDRI_STATUS_SUCCESS;
}
