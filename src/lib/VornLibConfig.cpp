// Configuration page service: every page transfer is a header exchange followed by the page
// exchange, each one configuration request handed to the transport.
#include "VornLibConfig.h"

#include <cstring>

namespace {

// Page address forms the controller understands.
constexpr U32 kAddrFormHandle1 = 0x10000000u;
// The form sits in bits 28 and up, so it can be or'ed with a 16-bit handle without touching it:
// 0x20000000 | 0x0012 gives 0x20000012.
constexpr U32 kAddrFormHandle2 = 0x20000000u;

// The action code a read of the given library action uses, or -1.
int ReadActionCode(VORNLIB2_CONFIG_ACTION action) {
  // The result is an int so that -1 stays distinct from the one-byte action codes; callers test
  // for a negative value before narrowing to U8. The header action has no code here because
  // ReadConfigPage finishes it earlier.
  switch (action) {
    case VornLib2ConfigActionCurrent:
      return TESK2_CONFIG_ACTION_PAGE_READ_CURRENT;
    case VornLib2ConfigActionDefault:
      return TESK2_CONFIG_ACTION_PAGE_READ_DEFAULT;
    case VornLib2ConfigActionNVRAM:
      return TESK2_CONFIG_ACTION_PAGE_READ_NVRAM;
    default:
      return -1;
  }
}

// The action code a write of the given library action uses, or -1.
int WriteActionCode(VORNLIB2_CONFIG_ACTION action) {
  switch (action) {
    case VornLib2ConfigActionCurrent:
      return TESK2_CONFIG_ACTION_PAGE_WRITE_CURRENT;
    // The code for this case is missing from IsReadAction, so PerformConfigAction treats it as a
    // write and attaches the caller's bytes as outgoing data.
    case VornLib2ConfigActionDefault:
      return TESK2_CONFIG_ACTION_PAGE_DEFAULT;
    case VornLib2ConfigActionNVRAM:
      return TESK2_CONFIG_ACTION_PAGE_WRITE_NVRAM;
    default:
      return -1;
  }
}

// PerformConfigAction uses this to choose the data direction. Apart from the header action, a code
// not listed here counts as a write, so a new read action must be added or its buffer would be
// sent instead of filled.
bool IsReadAction(U8 code) {
  return code == TESK2_CONFIG_ACTION_PAGE_READ_CURRENT ||
         code == TESK2_CONFIG_ACTION_PAGE_READ_DEFAULT ||
         code == TESK2_CONFIG_ACTION_PAGE_READ_NVRAM;
}

// Translates the status word of a controller that answered but declined. The mask comes first so
// that bits outside the status field cannot stop a case from matching. An invalid function is
// reported like an invalid page, and a status without its own case becomes the general failure.
ZANDRI_STATUS MapConfigIocStatus(U16 iocStatus) {
  switch (iocStatus & TESK2_IOCSTATUS_MASK) {
    case TESK2_IOCSTATUS_CONFIG_INVALID_ACTION:
      return ZANDRI_STATUS_CONFIG_INVALID_ACTION;
    case TESK2_IOCSTATUS_CONFIG_INVALID_TYPE:
      return ZANDRI_STATUS_CONFIG_INVALID_TYPE;
    case TESK2_IOCSTATUS_CONFIG_INVALID_PAGE:
    case TESK2_IOCSTATUS_INVALID_FUNCTION:
      return ZANDRI_STATUS_CONFIG_INVALID_PAGE;
    default:
      return ZANDRI_STATUS_FAILED;
  }
}

// One page transfer: the page's addressing and, once the header exchange has answered, the
// header and extended length the controller gave for the page.
struct PAGE_TRANSFER {
  // Both pointers are borrowed from the worker's caller; the transfer itself is a local of the
  // worker and lasts for one read or write.
  VORNLIB2_LIBRARY_EXTENSION* pExt;
  VORNLIB2_HANDLE* pHandle;
  U32 PageAddress;
  U8 PageType;
  U8 PageNumber;
  U8 ExtPageType;
  // Serves as input and output: FetchPageHeader seeds it with type and number, the controller's
  // answer replaces all four bytes, and the page exchange sends that answer back.
  TESK2_CONFIG_PAGE_HEADER Header;
  // Counted in units of four bytes, and used for the size instead of Header.PageLength when the
  // page is extended.
  U16 ExtLength;
};

// One exchange of the transfer, sending and updating its header and extended length.
ZANDRI_STATUS ExchangePage(PAGE_TRANSFER* pTransfer, U8 code, void* pData, U32 dataLength) {
  // Header and ExtLength go by address, so a successful exchange leaves the controller's values in
  // the transfer for the next one. A failed exchange leaves them as they were.
  return PerformConfigAction(pTransfer->pExt, pTransfer->pHandle, code, &pTransfer->Header,
                             pTransfer->PageAddress, pTransfer->ExtPageType, &pTransfer->ExtLength,
                             pData, dataLength);
}

// Header exchange shared by reads and writes. A request the caller's arguments make invalid,
// or an extended page without its extended type, is refused before anything is sent.
ZANDRI_STATUS FetchPageHeader(PAGE_TRANSFER* pTransfer, bool argumentsValid) {
  // Each worker has its own rule for buffer and length and passes in only the verdict. An extended
  // type of 0 counts as missing, while ordinary pages are expected to pass 0.
  if (!argumentsValid ||
      (pTransfer->PageType == TESK2_CONFIG_PAGETYPE_EXTENDED && pTransfer->ExtPageType == 0)) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  // Only the type and number are known at this point. Version and both lengths start at zero and
  // are filled from the reply, which is why this exchange must come before PageSizeBytes or a page
  // exchange.
  pTransfer->Header.PageVersion = 0;
  pTransfer->Header.PageLength = 0;
  pTransfer->Header.PageNumber = pTransfer->PageNumber;
  pTransfer->Header.PageType = pTransfer->PageType;
  pTransfer->ExtLength = 0;
  return ExchangePage(pTransfer, TESK2_CONFIG_ACTION_PAGE_HEADER, nullptr, 0);
}

// Page size in bytes from the header exchange's answer.
U32 PageSizeBytes(const PAGE_TRANSFER& transfer) {
  // The requested type decides, not Header.PageType, which the reply has overwritten. Lengths
  // count four-byte words: a PageLength of 7 means 28 bytes. The one-byte length tops out at 1020
  // bytes, and the 16-bit extended length at 262140, well within U32.
  if (transfer.PageType == TESK2_CONFIG_PAGETYPE_EXTENDED) {
    return 4u * transfer.ExtLength;
  }
  return 4u * transfer.Header.PageLength;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Workers
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS PerformConfigAction(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                  U8 action, TESK2_CONFIG_PAGE_HEADER* pHeader, U32 pageAddress,
                                  U8 extPageType, U16* pExtPageLength, void* pData,
                                  U32 dataLength) {
  // The handle is dereferenced when the request is prepared, so a null one has to be turned away
  // here. It gets its own status, separate from the one for missing header or length pointers.
  if (pHandle == nullptr) {
    return ZANDRI_STATUS_ADAPTER_NOT_FOUND;
  }
  if (pHeader == nullptr || pExtPageLength == nullptr) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }

  // Both buffers start zeroed, so request fields not set below go out as zero. The message is
  // filled by field offset, with the wider fields written through the little-endian helpers, so
  // host byte order does not matter.
  U8 message[TESK2_CONFIG_REQUEST_MESSAGE_SIZE] = {};
  U8 reply[TESK2_CONFIG_REPLY_SIZE] = {};
  message[offsetof(TESK2_CONFIG_REQUEST, Action)] = action;
  message[offsetof(TESK2_CONFIG_REQUEST, Function)] = TESK2_FUNCTION_CONFIG;
  // Zero during the header exchange; in the page exchange it is the extended length that the
  // header exchange returned.
  tesk2::PutLe16(&message[offsetof(TESK2_CONFIG_REQUEST, ExtPageLength)], *pExtPageLength);
  message[offsetof(TESK2_CONFIG_REQUEST, ExtPageType)] = extPageType;
  const size_t headerAt = offsetof(TESK2_CONFIG_REQUEST, Header);
  message[headerAt + 0] = pHeader->PageVersion;
  message[headerAt + 1] = pHeader->PageLength;
  message[headerAt + 2] = pHeader->PageNumber;
  message[headerAt + 3] = pHeader->PageType;
  tesk2::PutLe32(&message[offsetof(TESK2_CONFIG_REQUEST, PageAddress)], pageAddress);

  VORNLIB2_IOCTL_REQUEST request;
  PrepareIoctlRequest(&request, *pHandle, message, sizeof(message), reply, sizeof(reply));
  // The action alone decides which way data moves. A header request carries none, so pData and
  // dataLength are ignored for it; a read fills the caller's buffer and a write sends it.
  if (action == TESK2_CONFIG_ACTION_PAGE_HEADER) {
    // no data
  } else if (IsReadAction(action)) {
    request.DataIn = pData;
    request.DataInSize = dataLength;
  } else {
    request.DataOut = pData;
    request.DataOutSize = dataLength;
  }

  // Success here speaks only for the transport. The controller's own verdict is in the reply and
  // is checked separately below.
  ZANDRI_STATUS status = StartIoctlRequest(pExt, &request);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }

  const U16 iocStatus = tesk2::GetLe16(&reply[offsetof(TESK2_CONFIG_REPLY, IOCStatus)]);
  if (iocStatus != 0) {
    return MapConfigIocStatus(iocStatus);
  }
  // The caller's header and extended length are overwritten only after both checks have passed, so
  // a failed action never leaves them half updated.
  const size_t replyHeaderAt = offsetof(TESK2_CONFIG_REPLY, Header);
  pHeader->PageVersion = reply[replyHeaderAt + 0];
  pHeader->PageLength = reply[replyHeaderAt + 1];
  pHeader->PageNumber = reply[replyHeaderAt + 2];
  pHeader->PageType = reply[replyHeaderAt + 3];
  *pExtPageLength = tesk2::GetLe16(&reply[offsetof(TESK2_CONFIG_REPLY, ExtPageLength)]);
  return ZANDRI_STATUS_SUCCESS;
}

// Reads in two steps: the header exchange yields the page size, then the page is read into a
// scratch block and copied out. On entry *pLength is the buffer's capacity; after a successful
// read it is the full page size, even if less was copied. A caller detects truncation by comparing
// the two.
ZANDRI_STATUS ReadConfigPage(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                             U32 pageAddress, U8 pageType, U8 pageNumber, U8 extPageType,
                             VORNLIB2_CONFIG_ACTION action, void* pBuffer, U32* pLength) {
  PAGE_TRANSFER transfer = {pExt, pHandle, pageAddress, pageType, pageNumber, extPageType, {}, 0};
  ZANDRI_STATUS status = FetchPageHeader(&transfer, pLength != nullptr);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  const U32 pageSize = PageSizeBytes(transfer);

  // A missing or zero-length buffer is a size query. The size is stored either way, but only the
  // header action calls that success; other actions report a short buffer so the caller can
  // allocate and call again. This runs before the empty-page test, so a header query on an empty
  // page succeeds with size 0.
  if (pBuffer == nullptr || *pLength == 0) {
    *pLength = pageSize;
    return action == VornLib2ConfigActionHeader ? ZANDRI_STATUS_SUCCESS
                                                : ZANDRI_STATUS_INSUFFICIENT_BUFFER;
  }
  // With a real buffer the header action still returns just the size; the buffer is left
  // untouched.
  if (action == VornLib2ConfigActionHeader) {
    *pLength = pageSize;
    return ZANDRI_STATUS_SUCCESS;
  }
  if (pageSize == 0) {
    // The controller knows the page but reports it empty: there is nothing to read.
    *pLength = 0;
    return ZANDRI_STATUS_FAILED;
  }

  // The action is checked only after the header exchange, so an unsupported one costs one exchange
  // and leaves *pLength unchanged.
  const int code = ReadActionCode(action);
  if (code < 0) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  // The controller is asked for the whole page, whatever the caller's capacity. Reading straight
  // into a smaller caller buffer would overrun it, so the transfer lands in a block of exactly
  // pageSize bytes.
  const LibBlock scratch = LibAllocHolder(pExt, 1, pageSize);
  U8* pScratch = scratch.get();
  if (pScratch == nullptr) {
    return ZANDRI_STATUS_NO_MEMORY;
  }

  status = ExchangePage(&transfer, static_cast<U8>(code), pScratch, pageSize);
  if (status == ZANDRI_STATUS_SUCCESS) {
    // The smaller of the two sizes is copied. For a 28-byte page and a 16-byte buffer, 16 bytes
    // are copied and *pLength becomes 28; with a 64-byte buffer, 28 bytes are copied and the rest
    // of the buffer is not touched.
    const U32 copy = pageSize < *pLength ? pageSize : *pLength;
    memcpy(pBuffer, pScratch, copy);
    *pLength = pageSize;
  }
  return status;
}

// Writes in two steps as well: the header exchange supplies the header and extended length that
// the write request must carry, then the caller's bytes follow. *pLength is input only and is not
// updated.
ZANDRI_STATUS WriteConfigPage(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                              U32 pageAddress, U8 pageType, U8 pageNumber, U8 extPageType,
                              VORNLIB2_CONFIG_ACTION action, void* pBuffer, U32* pLength) {
  // The bytes to send must be there.
  PAGE_TRANSFER transfer = {pExt, pHandle, pageAddress, pageType, pageNumber, extPageType, {}, 0};
  // pLength is tested first, so it is not dereferenced when null, and the later use of *pLength
  // relies on that. A null buffer is accepted only with a length of zero.
  ZANDRI_STATUS status =
      FetchPageHeader(&transfer, pLength != nullptr && (pBuffer != nullptr || *pLength == 0));
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }

  // The header action has no write code, so it ends here as an illegal request, after the header
  // exchange has already been sent.
  const int code = WriteActionCode(action);
  if (code < 0) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  return ExchangePage(&transfer, static_cast<U8>(code), pBuffer, *pLength);
}

// ---------------------------------------------------------------------------------------------
// Public entry points
// ---------------------------------------------------------------------------------------------

namespace {

// ReadConfigPage and WriteConfigPage share this signature, which lets RunPageWorker make the
// library-state check in one place for both.
typedef ZANDRI_STATUS (*PAGE_WORKER)(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                     U32 pageAddress, U8 pageType, U8 pageNumber, U8 extPageType,
                                     VORNLIB2_CONFIG_ACTION action, void* pBuffer, U32* pLength);

// Runs a worker on the library's state; the library must have been started.
ZANDRI_STATUS RunPageWorker(PAGE_WORKER worker, VORNLIB2_HANDLE* pHandle, U32 pageAddress,
                            U8 pageType, U8 pageNumber, U8 extPageType,
                            VORNLIB2_CONFIG_ACTION action, void* pBuffer, U32* pLength) {
  // The workers hand this pointer on without testing it, so the check has to come before the call.
  if (gPtrLibraryExtension == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  return worker(gPtrLibraryExtension, pHandle, pageAddress, pageType, pageNumber, extPageType,
                action, pBuffer, pLength);
}

}  // namespace

// The getters below end here. The page address is passed to the controller unchanged, so it must
// already include its form bits, and extPageType must be non-zero when pageType is the extended
// type.
ZANDRI_STATUS VornLib2ConfigGetPage(VORNLIB2_HANDLE* pHandle, U32 pageAddress, U8 pageType,
                                    U8 pageNumber, U8 extPageType, VORNLIB2_CONFIG_ACTION action,
                                    void* pBuffer, U32* pLength) {
  return RunPageWorker(ReadConfigPage, pHandle, pageAddress, pageType, pageNumber, extPageType,
                       action, pBuffer, pLength);
}

// Here pBuffer is the source of the data and *pLength the number of bytes to send.
ZANDRI_STATUS VornLib2ConfigSetPage(VORNLIB2_HANDLE* pHandle, U32 pageAddress, U8 pageType,
                                    U8 pageNumber, U8 extPageType, VORNLIB2_CONFIG_ACTION action,
                                    void* pBuffer, U32* pLength) {
  return RunPageWorker(WriteConfigPage, pHandle, pageAddress, pageType, pageNumber, extPageType,
                       action, pBuffer, pLength);
}

// ---------------------------------------------------------------------------------------------
// Typed getters
// ---------------------------------------------------------------------------------------------

#define VORNLIB2_FIXED_GETTER(name, type, number, ext)                                     \
  ZANDRI_STATUS name(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,                \
                     VORNLIB2_CONFIG_ACTION action) {                                      \
    return VornLib2ConfigGetPage(pHandle, 0, type, number, ext, action, pBuffer, pLength); \
  }

// These pages exist once per controller, so the page address is 0. Ordinary pages pass extended
// type 0; the extended ones must name theirs, or FetchPageHeader refuses them. Callers that do not
// know the size call twice, as GetAdapterPMInfo does: first with the header action and a null
// buffer, then with a buffer of the returned size.
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetIoUnitPage0, TESK2_CONFIG_PAGETYPE_IO_UNIT, 0, 0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetIoUnitPage1, TESK2_CONFIG_PAGETYPE_IO_UNIT, 1, 0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetIoUnitPage3, TESK2_CONFIG_PAGETYPE_IO_UNIT, 3, 0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetIoUnitPage7, TESK2_CONFIG_PAGETYPE_IO_UNIT, 7, 0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetIocPage0, TESK2_CONFIG_PAGETYPE_IOC, 0, 0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetIocPage1, TESK2_CONFIG_PAGETYPE_IOC, 1, 0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetIocPage6, TESK2_CONFIG_PAGETYPE_IOC, 6, 0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetIocPage7, TESK2_CONFIG_PAGETYPE_IOC, 7, 0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetIocPage8, TESK2_CONFIG_PAGETYPE_IOC, 8, 0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetBiosPage1, TESK2_CONFIG_PAGETYPE_BIOS, 1, 0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetBiosPage2, TESK2_CONFIG_PAGETYPE_BIOS, 2, 0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetBiosPage3, TESK2_CONFIG_PAGETYPE_BIOS, 3, 0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetBiosPage4, TESK2_CONFIG_PAGETYPE_BIOS, 4, 0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetManufacturingPage0, TESK2_CONFIG_PAGETYPE_MANUFACTURING, 0,
                      0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetManufacturingPage1, TESK2_CONFIG_PAGETYPE_MANUFACTURING, 1,
                      0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetManufacturingPage2, TESK2_CONFIG_PAGETYPE_MANUFACTURING, 2,
                      0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetManufacturingPage3, TESK2_CONFIG_PAGETYPE_MANUFACTURING, 3,
                      0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetManufacturingPage4, TESK2_CONFIG_PAGETYPE_MANUFACTURING, 4,
                      0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetManufacturingPage5, TESK2_CONFIG_PAGETYPE_MANUFACTURING, 5,
                      0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetManufacturingPage6, TESK2_CONFIG_PAGETYPE_MANUFACTURING, 6,
                      0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetManufacturingPage7, TESK2_CONFIG_PAGETYPE_MANUFACTURING, 7,
                      0)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetSasIOUnitPage0, TESK2_CONFIG_PAGETYPE_EXTENDED, 0,
                      TESK2_CONFIG_EXTPAGETYPE_SAS_IO_UNIT)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetSasIOUnitPage1, TESK2_CONFIG_PAGETYPE_EXTENDED, 1,
                      TESK2_CONFIG_EXTPAGETYPE_SAS_IO_UNIT)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetSasIOUnitPage4, TESK2_CONFIG_PAGETYPE_EXTENDED, 4,
                      TESK2_CONFIG_EXTPAGETYPE_SAS_IO_UNIT)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetSasIOUnitPage5, TESK2_CONFIG_PAGETYPE_EXTENDED, 5,
                      TESK2_CONFIG_EXTPAGETYPE_SAS_IO_UNIT)
VORNLIB2_FIXED_GETTER(VornLib2ConfigGetLogPage0, TESK2_CONFIG_PAGETYPE_EXTENDED, 0,
                      TESK2_CONFIG_EXTPAGETYPE_LOG)

#undef VORNLIB2_FIXED_GETTER

ZANDRI_STATUS VornLib2ConfigGetManufacturingPagePS(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                   U32* pLength, U8 pageNumber,
                                                   VORNLIB2_CONFIG_ACTION action) {
  // The page number comes from the caller and is not checked here; whether the page exists is left
  // to the controller's answer.
  return VornLib2ConfigGetPage(pHandle, 0, TESK2_CONFIG_PAGETYPE_MANUFACTURING, pageNumber, 0,
                               action, pBuffer, pLength);
}

ZANDRI_STATUS VornLib2ConfigGetRaidConfigPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                               U32* pLength, U32 pageAddress,
                                               VORNLIB2_CONFIG_ACTION action) {
  // Unlike the addressed getters further down, this one takes a finished page address: the caller
  // must have combined form and value already.
  return VornLib2ConfigGetPage(pHandle, pageAddress, TESK2_CONFIG_PAGETYPE_EXTENDED, 0,
                               TESK2_CONFIG_EXTPAGETYPE_RAID_CONFIG, action, pBuffer, pLength);
}

ZANDRI_STATUS VornLib2ConfigSetSasIOUnitPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                              VORNLIB2_CONFIG_ACTION action) {
  // Goes through WriteConfigPage, so the buffer must hold the page contents to send; the action
  // selects which copy of the page is written.
  return VornLib2ConfigSetPage(pHandle, 0, TESK2_CONFIG_PAGETYPE_EXTENDED, 1,
                               TESK2_CONFIG_EXTPAGETYPE_SAS_IO_UNIT, action, pBuffer, pLength);
}

// ---------------------------------------------------------------------------------------------
// Addressed getters: the page address comes from the caller's form and value
// ---------------------------------------------------------------------------------------------

namespace {

// The next-page form addresses by `nextValue` alone; every other form by `formBits` or'ed with
// `value`.
U32 NextOr(U32 form, U32 nextValue, U32 formBits, U32 value) {
  // For the value 0x0012 and form bits 0x10000000, the next-page form gives 0x00000012 and any
  // other form 0x10000012. No form is rejected here; a kind that allows only certain forms must
  // check before calling.
  return form == VORNLIB2_CONFIG_FORM_NEXT ? nextValue : (formBits | value);
}

// A library volume handle stands for the volume's device handle; any other value is the
// controller's device handle itself.
ZANDRI_STATUS RaidVolumeAddress(U32 form, U32 value, U32* pAddress) {
  // Right for a plain device handle. For a library handle the low bits are not a device handle, so
  // the value is replaced below from the volume's entry.
  U32 devHandle = value & 0xFFFFu;
  if ((value & VORNLIB2_HANDLE_TYPE_MASK) == VORNLIB2_HANDLE_TYPE_RAID_VOLUME) {
    // The address is built before RunPageWorker makes its own check, so the lookup needs this one.
    if (gPtrLibraryExtension == nullptr) {
      return ZANDRI_STATUS_FAILED;
    }
    VORNLIB2_HANDLE volumeHandle = value;
    VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
    ZANDRI_STATUS status =
        GetRaidVolumeEntry(gPtrLibraryExtension, &volumeHandle, &pVolume, nullptr);
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
    // The translated handle is used for both forms, so a next-page request also starts from the
    // volume's device handle.
    devHandle = pVolume->VolDevHandle;
  }
  *pAddress = NextOr(form, devHandle, kAddrFormHandle1, devHandle);
  return ZANDRI_STATUS_SUCCESS;
}

// A library disk handle addresses by the disk's device handle whatever the form; any other
// value is a physical disk number.
ZANDRI_STATUS RaidPhysDiskAddress(U32 form, U32 value, U32* pAddress) {
  // The type bits are tested on the full value, before it is cut to a disk number; cutting first
  // would make a library handle look like an ordinary number.
  if ((value & VORNLIB2_HANDLE_TYPE_MASK) == VORNLIB2_HANDLE_TYPE_RAID_PHYS_DISK) {
    if (gPtrLibraryExtension == nullptr) {
      return ZANDRI_STATUS_FAILED;
    }
    VORNLIB2_HANDLE diskHandle = value;
    VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk = nullptr;
    ZANDRI_STATUS status =
        GetRaidPhysDiskEntry(gPtrLibraryExtension, &diskHandle, &pDisk, nullptr, nullptr);
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
    *pAddress = kAddrFormHandle2 | pDisk->PhysDiskInfo.Config.DevHandle;
    return ZANDRI_STATUS_SUCCESS;
  }
  // Only the low eight bits count as a disk number. Number 3 becomes 0x00000003 in the next-page
  // form and 0x10000003 otherwise.
  const U32 number = value & 0xFFu;
  *pAddress = NextOr(form, number, kAddrFormHandle1, number);
  return ZANDRI_STATUS_SUCCESS;
}

// Every form except next-page is treated as by-handle: handle 0x0009 becomes 0x20000009. Success
// is returned regardless, to fit the shared function type.
ZANDRI_STATUS SasExpanderAddress(U32 form, U32 devHandle, U32* pAddress) {
  *pAddress = NextOr(form, devHandle, kAddrFormHandle2, devHandle);
  return ZANDRI_STATUS_SUCCESS;
}

// The value carries the PHY number in bits 16 to 23 and the expander's handle below; the form
// is always the PHY form.
ZANDRI_STATUS SasExpanderPhyAddress(U32 form, U32 value, U32* pAddress) {
  (void)form;
  *pAddress = kAddrFormHandle1 | value;
  return ZANDRI_STATUS_SUCCESS;
}

// Only the next-page and by-handle forms exist for end devices.
ZANDRI_STATUS SasDeviceAddress(U32 form, U32 devHandle, U32* pAddress) {
  // Any other form would be silently addressed as by-handle by NextOr, so it is refused here,
  // before anything is sent.
  if (form != VORNLIB2_CONFIG_FORM_NEXT && form != VORNLIB2_CONFIG_FORM_BY_HANDLE) {
    return ZANDRI_STATUS_CONFIG_INVALID_ADDRESS_FORM;
  }
  *pAddress = NextOr(form, devHandle, kAddrFormHandle2, devHandle);
  return ZANDRI_STATUS_SUCCESS;
}

// The next-page form takes the 8-bit PHY number, the others a 16-bit PHY table index.
ZANDRI_STATUS SasPhyAddress(U32 form, U32 value, U32* pAddress) {
  *pAddress = NextOr(form, value & 0xFFu, kAddrFormHandle1, value & 0xFFFFu);
  // For the value 0x0123 the next-page form gives 0x00000023, and the other forms 0x10000123.
  return ZANDRI_STATUS_SUCCESS;
}

// By-handle addressing uses the first form value here, where expanders and end devices use the
// second; handle 0x0002 becomes 0x10000002.
ZANDRI_STATUS SasEnclosureAddress(U32 form, U32 devHandle, U32* pAddress) {
  *pAddress = NextOr(form, devHandle, kAddrFormHandle1, devHandle);
  return ZANDRI_STATUS_SUCCESS;
}

// Turns a caller's form and value into a page address. The address counts only when success is
// returned; any other status makes AddressedRead stop.
typedef ZANDRI_STATUS (*PAGE_ADDRESS_FN)(U32 form, U32 value, U32* pAddress);

// One row of the table below: which page type to request and how to build its address. ExtPageType
// is 0 for the ordinary page types.
struct ADDRESSED_PAGE {
  U8 PageType;
  U8 ExtPageType;
  PAGE_ADDRESS_FN MakeAddress;
};

// The values index kAddressedPages, so their order must match its rows. kAddressedPageKinds must
// stay last, as it serves as the row count.
enum AddressedPageKind : U8 {
  kRaidVolumePage,
  kRaidPhysDiskPage,
  kSasExpanderPage,
  kSasExpanderPhyPage,
  kSasDevicePage,
  kSasPhyPage,
  kSasEnclosurePage,
  kAddressedPageKinds
};

// Rows follow the order of AddressedPageKind. The two expander rows name the same page type and
// differ only in the address function: one addresses by handle, the other by PHY number and
// handle.
constexpr ADDRESSED_PAGE kAddressedPages[] = {
    {TESK2_CONFIG_PAGETYPE_RAID_VOLUME, 0, RaidVolumeAddress},
    {TESK2_CONFIG_PAGETYPE_RAID_PHYSDISK, 0, RaidPhysDiskAddress},
    {TESK2_CONFIG_PAGETYPE_EXTENDED, TESK2_CONFIG_EXTPAGETYPE_SAS_EXPANDER, SasExpanderAddress},
    {TESK2_CONFIG_PAGETYPE_EXTENDED, TESK2_CONFIG_EXTPAGETYPE_SAS_EXPANDER, SasExpanderPhyAddress},
    {TESK2_CONFIG_PAGETYPE_EXTENDED, TESK2_CONFIG_EXTPAGETYPE_SAS_DEVICE, SasDeviceAddress},
    {TESK2_CONFIG_PAGETYPE_EXTENDED, TESK2_CONFIG_EXTPAGETYPE_SAS_PHY, SasPhyAddress},
    {TESK2_CONFIG_PAGETYPE_EXTENDED, TESK2_CONFIG_EXTPAGETYPE_ENCLOSURE, SasEnclosureAddress},
};
// Catches a kind added without a row, or the reverse. It compares counts only, so two swapped rows
// would still compile and address the wrong pages.
static_assert(sizeof(kAddressedPages) / sizeof(kAddressedPages[0]) == kAddressedPageKinds,
              "one row per kind of addressed page");

// A read of page `pageNumber` of the given kind; a value the kind cannot address sends nothing.
ZANDRI_STATUS AddressedRead(AddressedPageKind kind, U8 pageNumber, VORNLIB2_HANDLE* pHandle,
                            void* pBuffer, U32* pLength, VORNLIB2_CONFIG_ACTION action, U32 form,
                            U32 value) {
  // The index is not range-checked; callers must pass a real kind, not the count value.
  const ADDRESSED_PAGE& page = kAddressedPages[kind];
  U32 address = 0;
  // Address building comes first, so a failed volume or disk lookup is reported before pHandle is
  // examined.
  ZANDRI_STATUS status = page.MakeAddress(form, value, &address);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  return VornLib2ConfigGetPage(pHandle, address, page.PageType, pageNumber, page.ExtPageType,
                               action, pBuffer, pLength);
}

}  // namespace

// ValueType matters: the RAID kinds need the full U32 because its type bits tell a library handle
// from a plain number, while kinds addressed purely by device handle take U16, which keeps stray
// high bits out of the address.
#define VORNLIB2_ADDRESSED_GETTER(name, kind, number, ValueType)                        \
  ZANDRI_STATUS name(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,             \
                     VORNLIB2_CONFIG_ACTION action, U32 form, ValueType value) {        \
    return AddressedRead(kind, number, pHandle, pBuffer, pLength, action, form, value); \
  }

VORNLIB2_ADDRESSED_GETTER(VornLib2ConfigGetRaidVolumePage0, kRaidVolumePage, 0, U32)
VORNLIB2_ADDRESSED_GETTER(VornLib2ConfigGetRaidVolumePage1, kRaidVolumePage, 1, U32)
VORNLIB2_ADDRESSED_GETTER(VornLib2ConfigGetRaidPhysDiskPage0, kRaidPhysDiskPage, 0, U32)
VORNLIB2_ADDRESSED_GETTER(VornLib2ConfigGetRaidPhysDiskPage1, kRaidPhysDiskPage, 1, U32)
VORNLIB2_ADDRESSED_GETTER(VornLib2ConfigGetSasExpanderPage0, kSasExpanderPage, 0, U16)
VORNLIB2_ADDRESSED_GETTER(VornLib2ConfigGetSasDevicePage0, kSasDevicePage, 0, U16)
VORNLIB2_ADDRESSED_GETTER(VornLib2ConfigGetSasDevicePage1, kSasDevicePage, 1, U16)
VORNLIB2_ADDRESSED_GETTER(VornLib2ConfigGetSasPhyPage0, kSasPhyPage, 0, U32)
VORNLIB2_ADDRESSED_GETTER(VornLib2ConfigGetSasPhyPage1, kSasPhyPage, 1, U32)
VORNLIB2_ADDRESSED_GETTER(VornLib2ConfigGetSasEnclosurePage0, kSasEnclosurePage, 0, U16)

#undef VORNLIB2_ADDRESSED_GETTER

ZANDRI_STATUS VornLib2ConfigGetSasExpanderPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                                U8 phyNumber, U16 devHandle) {
  // PHY 5 on expander handle 0x0009 packs to 0x00050009, which SasExpanderPhyAddress turns into
  // 0x10050009. That function ignores the form, so the one passed here only fills the parameter.
  return AddressedRead(kSasExpanderPhyPage, 1, pHandle, pBuffer, pLength, action,
                       VORNLIB2_CONFIG_FORM_BY_NUMBER,
                       (static_cast<U32>(phyNumber) << 16) | devHandle);
}
