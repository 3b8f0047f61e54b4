// IOC facts, port facts, the RAID-firmware test, adapter information with its refresh, the
// power and PCIe state, and the boot-image version read from flash.
#include <cstring>

#include "VornLibConfig.h"
#include "VornLibDriver.h"
#include "VornLibFirmware.h"
#include "VornLibInternal.h"

namespace {

constexpr U32 kIoUnitPage1Size = 8;
constexpr U32 kIoUnitPage1FlagsOffset = 4;
constexpr U32 TESK2_IOUNITPAGE1_DISABLE_IR = 0x00000040u;

// IO unit page 7 fields copied into the adapter information.
constexpr U32 kIoUnitPage7PcieWidth = 6;
constexpr U32 kIoUnitPage7PcieSpeed = 7;
constexpr U32 kIoUnitPage7ProcessorState = 8;
constexpr U32 kIoUnitPage7Temperature = 16;
constexpr U32 kIoUnitPage7TemperatureUnits = 18;
constexpr U32 kIoUnitPage7IocSpeed = 19;
constexpr U32 kIoUnitPage7Covered = 20;

// Boot image: PCI expansion ROM header and PCI data structure.
constexpr U16 TESK2_PCI_ROM_HDR_SIGNATURE = 0xAA55;
constexpr U32 kRomPciStructOffset = 0x18;
constexpr U32 kPcirStructRevision = 0x0C;
constexpr U32 kPcirRevision = 0x12;
constexpr U32 kPcirCodeType = 0x14;
constexpr U32 kPcirVersionOld = 24;  // structure revision 2 or less
constexpr U32 kPcirVersionNew = 28;

constexpr U32 kUploadChunk = 0x10000;
constexpr U32 kUploadReplySize = 24;
constexpr U32 kUploadActualSizeOffset = 20;
// Largest boot region accepted from a controller's size answer.
constexpr U32 kMaxBootRegionSize = 0x01000000;

// True when the controller reported a non-zero IOC status for the exchange.
bool ControllerRefused(const VORNLIB2_IOC_STATUS& status) {
  return (status.Flags & VORNLIB2_IS_FLAGS_VI_IOC_STATUS_VALID) != 0 && status.IocStatus != 0;
}

// One facts-style exchange: a 12-byte request, a reply of replyCapacity bytes.
ZANDRI_STATUS FactsExchange(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                            void* pRequest, U32 replyCapacity, void* pReply, U32* pReplySize,
                            VORNLIB2_IOC_STATUS* pIocStatus) {
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetAdapterEntry(pExt, pHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  if (pReplySize == nullptr || (pReply == nullptr && *pReplySize != 0)) {
    return ZANDRI_STATUS_FAILED;
  }
  U8 reply[sizeof(TESK2_IOC_FACTS_REPLY)];
  std::memset(reply, 0, sizeof(reply));

  VORNLIB2_IOCTL_REQUEST req;
  PrepareIoctlRequest(&req, *pHandle, pRequest, sizeof(TESK2_IOC_FACTS_REQUEST), reply,
                      replyCapacity);

  status = StartIoctlRequest(pExt, &req);
  if (status != ZANDRI_STATUS_SUCCESS) {
    *pReplySize = 0;
    return status;
  }
  CopyOutReply(reply, replyCapacity, pReply, pReplySize);
  if (pIocStatus != nullptr) {
    *pIocStatus = req.IocStatus;
  }
  return ZANDRI_STATUS_SUCCESS;
}

// One firmware-upload exchange of the boot region; a controller refusal counts as failure.
ZANDRI_STATUS UploadBootRegion(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                               void* pBuffer, U32 length, U32 offset, U8* pReply) {
  U32 replySize = kUploadReplySize;
  VORNLIB2_IOC_STATUS iocStatus;
  std::memset(&iocStatus, 0, sizeof(iocStatus));
  std::memset(pReply, 0, kUploadReplySize);
  ZANDRI_STATUS status =
      DoFirmwareUpload(pExt, pHandle, pBuffer, length, offset, TESK2_FW_UPLOAD_ITYPE_BIOS_FLASH,
                       pReply, &replySize, &iocStatus);
  if (status != ZANDRI_STATUS_SUCCESS || ControllerRefused(iocStatus) ||
      replySize < kUploadReplySize) {
    return ZANDRI_STATUS_FAILED;
  }
  return ZANDRI_STATUS_SUCCESS;
}

}  // namespace

ZANDRI_STATUS GetIocFacts(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle, void* pReply,
                          U32* pReplySize, VORNLIB2_IOC_STATUS* pIocStatus) {
  TESK2_IOC_FACTS_REQUEST request;
  std::memset(&request, 0, sizeof(request));
  request.Function = TESK2_FUNCTION_IOC_FACTS;
  return FactsExchange(pExt, pHandle, &request, sizeof(TESK2_IOC_FACTS_REPLY), pReply, pReplySize,
                       pIocStatus);
}

ZANDRI_STATUS GetPortFacts(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                           U8 portNumber, void* pReply, U32* pReplySize,
                           VORNLIB2_IOC_STATUS* pIocStatus) {
  TESK2_PORT_FACTS_REQUEST request;
  std::memset(&request, 0, sizeof(request));
  request.Function = TESK2_FUNCTION_PORT_FACTS;
  request.PortNumber = portNumber;
  return FactsExchange(pExt, pHandle, &request, sizeof(TESK2_PORT_FACTS_REPLY), pReply, pReplySize,
                       pIocStatus);
}

ZANDRI_STATUS IsRaidFirmware(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                             U32* pIsRaid) {
  if (pIsRaid == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  *pIsRaid = 0;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  ZANDRI_STATUS status = GetAdapterEntry(pExt, pHandle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  if (pAdapter->IocFacts.MsgVersion < TESK2_VERSION_02_00) {
    return ZANDRI_STATUS_TESK_VERSION_TOO_OLD;
  }
  if ((pAdapter->IocFacts.IOCCapabilities & TESK2_IOCFACTS_CAPABILITY_INTEGRATED_RAID) == 0) {
    return ZANDRI_STATUS_SUCCESS;
  }
  U8 page[kIoUnitPage1Size];
  std::memset(page, 0, sizeof(page));
  U32 length = sizeof(page);
  VORNLIB2_HANDLE handle = pAdapter->Header.Handle;
  status = VornLib2ConfigGetIoUnitPage1(&handle, page, &length, VornLib2ConfigActionCurrent);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  if (length < kIoUnitPage1Size) {
    return ZANDRI_STATUS_FAILED;  // a page without its flags word says nothing
  }
  if ((tesk2::GetLe32(page + kIoUnitPage1FlagsOffset) & TESK2_IOUNITPAGE1_DISABLE_IR) == 0) {
    *pIsRaid = 1;
  }
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS GetAdapterPMInfo(VORNLIB2_ADAPTER_ENTRY* pAdapter) {
  if (pAdapter == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  VORNLIB2_HANDLE handle = pAdapter->Header.Handle;
  U32 pageSize = 0;
  ZANDRI_STATUS status =
      VornLib2ConfigGetIoUnitPage7(&handle, nullptr, &pageSize, VornLib2ConfigActionHeader);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  if (pageSize == 0) {
    return ZANDRI_STATUS_FAILED;
  }
  // The block covers every field read, so a short page reads as zeros there.
  const U32 blockSize = pageSize > kIoUnitPage7Covered ? pageSize : kIoUnitPage7Covered;
  const LibBlock page = LibAllocHolder(nullptr, 1, blockSize);
  const U8* pPage = page.get();
  if (pPage == nullptr) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  U32 length = pageSize;
  status = VornLib2ConfigGetIoUnitPage7(&handle, page.get(), &length, VornLib2ConfigActionCurrent);
  if (status == ZANDRI_STATUS_SUCCESS) {
    VORNLIB2_DRIVER_ADAPTER_INFO& di = pAdapter->AdapterInfo.DriverAdapterInfo;
    di.PCIeWidth = pPage[kIoUnitPage7PcieWidth];
    di.PCIeSpeed = pPage[kIoUnitPage7PcieSpeed];
    di.ProcessorState = tesk2::GetLe32(pPage + kIoUnitPage7ProcessorState);
    di.IOCTemperature = tesk2::GetLe16(pPage + kIoUnitPage7Temperature);
    di.IOCTemperatureUnits = pPage[kIoUnitPage7TemperatureUnits];
    di.IOCSpeed = pPage[kIoUnitPage7IocSpeed];
  }
  return status;
}

U32 ExtractBiosVersion(const U8* pImage, U32 size) {
  if (pImage == nullptr || size < kRomPciStructOffset + 2) {
    return 0;
  }
  if (tesk2::GetLe16(pImage) != TESK2_PCI_ROM_HDR_SIGNATURE) {
    return 0;
  }
  const U32 pcir = tesk2::GetLe16(pImage + kRomPciStructOffset);
  // Every byte read below lies inside the image, or there is no version.
  if (static_cast<uint64_t>(pcir) + kPcirCodeType + 1 > size) {
    return 0;
  }
  if (pImage[pcir + kPcirCodeType] != 0) {
    return 0;
  }
  const U32 revision = tesk2::GetLe16(pImage + pcir + kPcirRevision);
  const U32 versionOffset =
      pcir + ((pImage[pcir + kPcirStructRevision] <= 2) ? kPcirVersionOld : kPcirVersionNew);
  if (static_cast<uint64_t>(versionOffset) + 2 > size) {
    return 0;
  }
  return revision * 65536u + pImage[versionOffset] * 256u + pImage[versionOffset + 1];
}

ZANDRI_STATUS GetFlashBiosVersion(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                  U32* pVersion) {
  if (pHandle == nullptr || pVersion == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  U8 reply[kUploadReplySize];
  if (UploadBootRegion(pExt, pHandle, nullptr, 0, 0, reply) != ZANDRI_STATUS_SUCCESS) {
    return ZANDRI_STATUS_FAILED;
  }
  const U32 regionSize = tesk2::GetLe32(reply + kUploadActualSizeOffset);
  if (regionSize == 0 || regionSize > kMaxBootRegionSize) {
    return ZANDRI_STATUS_FAILED;
  }
  const LibBlock region = LibAllocHolder(pExt, 1, regionSize);
  U8* pRegion = region.get();
  if (pRegion == nullptr) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  for (U32 offset = 0; offset < regionSize; offset += kUploadChunk) {
    const U32 remaining = regionSize - offset;
    const U32 chunk = remaining < kUploadChunk ? remaining : kUploadChunk;
    if (UploadBootRegion(pExt, pHandle, pRegion + offset, chunk, offset, reply) !=
        ZANDRI_STATUS_SUCCESS) {
      return ZANDRI_STATUS_FAILED;
    }
  }
  *pVersion = ExtractBiosVersion(pRegion, regionSize);
  return ZANDRI_STATUS_SUCCESS;
}

namespace {

// The handle of the adapter a caller names: *pHandle, or with a null pointer the adapter at
// adapterIndex in discovery order.
ZANDRI_STATUS NamedAdapterHandle(VORNLIB2_LIBRARY_EXTENSION* pExt, U32 adapterIndex,
                                 const VORNLIB2_HANDLE* pHandle, VORNLIB2_HANDLE* pNamed) {
  if (pHandle != nullptr) {
    *pNamed = *pHandle;
    return ZANDRI_STATUS_SUCCESS;
  }
  if (adapterIndex >= pExt->AdapterCount) {
    return ZANDRI_STATUS_ADAPTER_OUT_OF_RANGE;
  }
  VORNLIB2_ADAPTER_ENTRY* p = pExt->AdapterList;
  for (U32 i = 0; i < adapterIndex && p != nullptr; ++i) {
    p = p->Next;
  }
  if (p == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  *pNamed = p->Header.Handle;
  return ZANDRI_STATUS_SUCCESS;
}

// The first request for an adapter's information: the driver's IOC information, the facts and
// the RAID-firmware flag, then the power-management information.
ZANDRI_STATUS FillAdapterInfo(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_ADAPTER_ENTRY* pAdapter,
                              VORNLIB2_HANDLE* pHandle) {
  VORNLIB2_ADAPTER_INFO& ai = pAdapter->AdapterInfo;
  ai.Handle = *pHandle;
  VORN_DRV_IOC_INFO info;
  std::memset(&info, 0, sizeof(info));
  info.Header = DriverHeader(pAdapter->Header.IocNumber, sizeof(info));
  const ZANDRI_STATUS infoStatus =
      SendAndReceiveDriverIoctl(pExt, pHandle, 0, &info, sizeof(info), VORN_DRV_IOCTL_IOC_INFO);
  if (infoStatus == ZANDRI_STATUS_SUCCESS) {
    VORNLIB2_DRIVER_ADAPTER_INFO& di = ai.DriverAdapterInfo;
    std::memset(di.DriverVersion, 0, sizeof(di.DriverVersion));
    CopyDriverIocInfo(&di, &info);
    // The facts that discovery could not read, read now: without them every firmware transfer
    // and the RAID-firmware test would refuse the adapter as too old. Without them the entry
    // stays unfinished and a later call tries again.
    (void)CompleteAdapterEntry(pExt, pAdapter);
  }
  const S32 infoErrno = pExt->LastErrno;
  (void)GetAdapterPMInfo(pAdapter);
  if (infoStatus != ZANDRI_STATUS_SUCCESS) {
    // An adapter whose information cannot be had is not reported: noted as skipped.
    NoteSkippedAdapter(pExt, pAdapter->DevicePath, pAdapter->Header.IocNumber, pAdapter, infoErrno,
                       infoStatus);
  }
  return infoStatus;
}

}  // namespace

ZANDRI_STATUS GetAdapterInfo(VORNLIB2_LIBRARY_EXTENSION* pExt, U32 adapterIndex,
                             VORNLIB2_HANDLE* pHandle, VORNLIB2_ADAPTER_INFO* pInfo, U32 size) {
  if (pExt == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  VORNLIB2_HANDLE handle = 0;
  ZANDRI_STATUS status = NamedAdapterHandle(pExt, adapterIndex, pHandle, &handle);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  status = GetAdapterEntry(pExt, &handle, &pAdapter);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  // The whole record goes to the caller, so the caller's record must hold all of it: a
  // smaller one is refused before anything is sent or written.
  if (pInfo != nullptr && size < sizeof(VORNLIB2_ADAPTER_INFO)) {
    return ZANDRI_STATUS_INSUFFICIENT_BUFFER;
  }
  if (pAdapter->InfoValid == 0) {
    status = FillAdapterInfo(pExt, pAdapter, &handle);
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
  }
  U32 biosVersion = 0;
  if (GetFlashBiosVersion(pExt, &handle, &biosVersion) == ZANDRI_STATUS_SUCCESS) {
    pAdapter->AdapterInfo.DriverAdapterInfo.BiosVersion = biosVersion;
  }
  if (pInfo != nullptr) {
    *pInfo = pAdapter->AdapterInfo;
  }
  return ZANDRI_STATUS_SUCCESS;
}
