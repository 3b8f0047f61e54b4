// Configuration page service: every page transfer is a header exchange followed by the page
// exchange, each one configuration request handed to the transport.
#include "VornLibConfig.h"

#include <cstring>

namespace {

// Page address forms the controller understands.
constexpr U32 kAddrFormHandle1 = 0x10000000u;
constexpr U32 kAddrFormHandle2 = 0x20000000u;

// The action code a read of the given library action uses, or -1.
int ReadActionCode(VORNLIB2_CONFIG_ACTION action) {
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
    case VornLib2ConfigActionDefault:
      return TESK2_CONFIG_ACTION_PAGE_DEFAULT;
    case VornLib2ConfigActionNVRAM:
      return TESK2_CONFIG_ACTION_PAGE_WRITE_NVRAM;
    default:
      return -1;
  }
}

bool IsReadAction(U8 code) {
  return code == TESK2_CONFIG_ACTION_PAGE_READ_CURRENT ||
         code == TESK2_CONFIG_ACTION_PAGE_READ_DEFAULT ||
         code == TESK2_CONFIG_ACTION_PAGE_READ_NVRAM;
}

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

// Header exchange shared by reads and writes: fills *pHeader and *pExtLength from the reply.
ZANDRI_STATUS FetchPageHeader(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                              U32 pageAddress, U8 pageType, U8 pageNumber, U8 extPageType,
                              TESK2_CONFIG_PAGE_HEADER* pHeader, U16* pExtLength) {
  pHeader->PageVersion = 0;
  pHeader->PageLength = 0;
  pHeader->PageNumber = pageNumber;
  pHeader->PageType = pageType;
  *pExtLength = 0;
  return PerformConfigAction(pExt, pHandle, TESK2_CONFIG_ACTION_PAGE_HEADER, pHeader, pageAddress,
                             extPageType, pExtLength, nullptr, 0);
}

// Page size in bytes from the header exchange's answer.
U32 PageSizeBytes(U8 pageType, const TESK2_CONFIG_PAGE_HEADER& header, U16 extLength) {
  if (pageType == TESK2_CONFIG_PAGETYPE_EXTENDED) {
    return 4u * extLength;
  }
  return 4u * header.PageLength;
}

// Every typed getter reads through here with its fixed addressing values.
ZANDRI_STATUS TypedRead(VORNLIB2_HANDLE* pHandle, U8 pageType, U8 pageNumber, U8 extPageType,
                        U32 pageAddress, VORNLIB2_CONFIG_ACTION action, void* pBuffer,
                        U32* pLength) {
  if (gPtrLibraryExtension == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  return ReadConfigPage(gPtrLibraryExtension, pHandle, pageAddress, pageType, pageNumber,
                        extPageType, action, pBuffer, pLength);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Workers
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS PerformConfigAction(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                                  U8 action, TESK2_CONFIG_PAGE_HEADER* pHeader, U32 pageAddress,
                                  U8 extPageType, U16* pExtPageLength, void* pData,
                                  U32 dataLength) {
  if (pHandle == nullptr) {
    return ZANDRI_STATUS_ADAPTER_NOT_FOUND;
  }
  if (pHeader == nullptr || pExtPageLength == nullptr) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }

  U8 message[TESK2_CONFIG_REQUEST_MESSAGE_SIZE] = {};
  U8 reply[TESK2_CONFIG_REPLY_SIZE] = {};
  message[offsetof(TESK2_CONFIG_REQUEST, Action)] = action;
  message[offsetof(TESK2_CONFIG_REQUEST, Function)] = TESK2_FUNCTION_CONFIG;
  tesk2::PutLe16(&message[offsetof(TESK2_CONFIG_REQUEST, ExtPageLength)], *pExtPageLength);
  message[offsetof(TESK2_CONFIG_REQUEST, ExtPageType)] = extPageType;
  const size_t headerAt = offsetof(TESK2_CONFIG_REQUEST, Header);
  message[headerAt + 0] = pHeader->PageVersion;
  message[headerAt + 1] = pHeader->PageLength;
  message[headerAt + 2] = pHeader->PageNumber;
  message[headerAt + 3] = pHeader->PageType;
  tesk2::PutLe32(&message[offsetof(TESK2_CONFIG_REQUEST, PageAddress)], pageAddress);

  VORNLIB2_IOCTL_REQUEST request;
  memset(&request, 0, sizeof(request));
  request.Size = sizeof(VORNLIB2_IOCTL_REQUEST);
  request.Handle = *pHandle;
  request.Signature = VORNLIB2_IOCTL_REQUEST_SIGNATURE;
  request.RequestSize = sizeof(message);
  request.Request = message;
  request.ReplySize = sizeof(reply);
  request.Reply = reply;
  request.Timeout = 0;
  if (action == TESK2_CONFIG_ACTION_PAGE_HEADER) {
    // no data
  } else if (IsReadAction(action)) {
    request.DataIn = pData;
    request.DataInSize = dataLength;
  } else {
    request.DataOut = pData;
    request.DataOutSize = dataLength;
  }

  ZANDRI_STATUS status = StartIoctlRequest(pExt, &request);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }

  const U16 iocStatus = tesk2::GetLe16(&reply[offsetof(TESK2_CONFIG_REPLY, IOCStatus)]);
  if (iocStatus != 0) {
    return MapConfigIocStatus(iocStatus);
  }
  const size_t replyHeaderAt = offsetof(TESK2_CONFIG_REPLY, Header);
  pHeader->PageVersion = reply[replyHeaderAt + 0];
  pHeader->PageLength = reply[replyHeaderAt + 1];
  pHeader->PageNumber = reply[replyHeaderAt + 2];
  pHeader->PageType = reply[replyHeaderAt + 3];
  *pExtPageLength = tesk2::GetLe16(&reply[offsetof(TESK2_CONFIG_REPLY, ExtPageLength)]);
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS ReadConfigPage(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                             U32 pageAddress, U8 pageType, U8 pageNumber, U8 extPageType,
                             VORNLIB2_CONFIG_ACTION action, void* pBuffer, U32* pLength) {
  if (pageType == TESK2_CONFIG_PAGETYPE_EXTENDED && extPageType == 0) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  if (pLength == nullptr) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }

  TESK2_CONFIG_PAGE_HEADER header;
  U16 extLength = 0;
  ZANDRI_STATUS status = FetchPageHeader(pExt, pHandle, pageAddress, pageType, pageNumber,
                                         extPageType, &header, &extLength);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  const U32 pageSize = PageSizeBytes(pageType, header, extLength);

  if (pBuffer == nullptr || *pLength == 0) {
    *pLength = pageSize;
    return action == VornLib2ConfigActionHeader ? ZANDRI_STATUS_SUCCESS
                                                : ZANDRI_STATUS_INSUFFICIENT_BUFFER;
  }
  if (action == VornLib2ConfigActionHeader) {
    *pLength = pageSize;
    return ZANDRI_STATUS_SUCCESS;
  }
  if (pageSize == 0) {
    // The controller knows the page but reports it empty: there is nothing to read.
    *pLength = 0;
    return ZANDRI_STATUS_FAILED;
  }

  const int code = ReadActionCode(action);
  if (code < 0) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  void* pScratch = Portable_VornLib2Alloc(pExt, 1, pageSize);
  if (pScratch == nullptr) {
    return ZANDRI_STATUS_NO_MEMORY;
  }

  status = PerformConfigAction(pExt, pHandle, static_cast<U8>(code), &header, pageAddress,
                               extPageType, &extLength, pScratch, pageSize);
  if (status == ZANDRI_STATUS_SUCCESS) {
    const U32 copy = pageSize < *pLength ? pageSize : *pLength;
    memcpy(pBuffer, pScratch, copy);
    *pLength = pageSize;
  }
  Portable_VornLib2Free(pExt, pScratch);
  return status;
}

ZANDRI_STATUS WriteConfigPage(VORNLIB2_LIBRARY_EXTENSION* pExt, VORNLIB2_HANDLE* pHandle,
                              U32 pageAddress, U8 pageType, U8 pageNumber, U8 extPageType,
                              VORNLIB2_CONFIG_ACTION action, void* pBuffer, U32* pLength) {
  if (pageType == TESK2_CONFIG_PAGETYPE_EXTENDED && extPageType == 0) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  if (pLength == nullptr || (pBuffer == nullptr && *pLength != 0)) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }

  TESK2_CONFIG_PAGE_HEADER header;
  U16 extLength = 0;
  ZANDRI_STATUS status = FetchPageHeader(pExt, pHandle, pageAddress, pageType, pageNumber,
                                         extPageType, &header, &extLength);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }

  const int code = WriteActionCode(action);
  if (code < 0) {
    return ZANDRI_STATUS_ILLEGAL_REQUEST;
  }
  return PerformConfigAction(pExt, pHandle, static_cast<U8>(code), &header, pageAddress,
                             extPageType, &extLength, pBuffer, *pLength);
}

// ---------------------------------------------------------------------------------------------
// Public entry points
// ---------------------------------------------------------------------------------------------

ZANDRI_STATUS VornLib2ConfigGetPage(VORNLIB2_HANDLE* pHandle, U32 pageAddress, U8 pageType,
                                    U8 pageNumber, U8 extPageType, VORNLIB2_CONFIG_ACTION action,
                                    void* pBuffer, U32* pLength) {
  if (gPtrLibraryExtension == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  return ReadConfigPage(gPtrLibraryExtension, pHandle, pageAddress, pageType, pageNumber,
                        extPageType, action, pBuffer, pLength);
}

ZANDRI_STATUS VornLib2ConfigSetPage(VORNLIB2_HANDLE* pHandle, U32 pageAddress, U8 pageType,
                                    U8 pageNumber, U8 extPageType, VORNLIB2_CONFIG_ACTION action,
                                    void* pBuffer, U32* pLength) {
  if (gPtrLibraryExtension == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  return WriteConfigPage(gPtrLibraryExtension, pHandle, pageAddress, pageType, pageNumber,
                         extPageType, action, pBuffer, pLength);
}

// ---------------------------------------------------------------------------------------------
// Typed getters
// ---------------------------------------------------------------------------------------------

#define VORNLIB2_FIXED_GETTER(name, type, number, ext)                         \
  ZANDRI_STATUS name(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,    \
                     VORNLIB2_CONFIG_ACTION action) {                          \
    return TypedRead(pHandle, type, number, ext, 0, action, pBuffer, pLength); \
  }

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
  return TypedRead(pHandle, TESK2_CONFIG_PAGETYPE_MANUFACTURING, pageNumber, 0, 0, action, pBuffer,
                   pLength);
}

ZANDRI_STATUS VornLib2ConfigGetRaidConfigPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                               U32* pLength, U32 pageAddress,
                                               VORNLIB2_CONFIG_ACTION action) {
  return TypedRead(pHandle, TESK2_CONFIG_PAGETYPE_EXTENDED, 0, TESK2_CONFIG_EXTPAGETYPE_RAID_CONFIG,
                   pageAddress, action, pBuffer, pLength);
}

namespace {

ZANDRI_STATUS RaidVolumeAddress(U32 form, U32 value, U32* pAddress) {
  U32 devHandle = value & 0xFFFFu;
  if ((value & VORNLIB2_HANDLE_TYPE_MASK) == VORNLIB2_HANDLE_TYPE_RAID_VOLUME) {
    if (gPtrLibraryExtension == nullptr) {
      return ZANDRI_STATUS_FAILED;
    }
    VORNLIB2_HANDLE volumeHandle = value;
    VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
    VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
    ZANDRI_STATUS status =
        GetRaidVolumeEntry(gPtrLibraryExtension, &volumeHandle, &pVolume, &pAdapter);
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
    devHandle = pVolume->VolDevHandle;
  }
  *pAddress = form == VORNLIB2_CONFIG_FORM_NEXT ? devHandle : (kAddrFormHandle1 | devHandle);
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS RaidPhysDiskAddress(U32 form, U32 value, U32* pAddress) {
  if ((value & VORNLIB2_HANDLE_TYPE_MASK) == VORNLIB2_HANDLE_TYPE_RAID_PHYS_DISK) {
    if (gPtrLibraryExtension == nullptr) {
      return ZANDRI_STATUS_FAILED;
    }
    VORNLIB2_HANDLE diskHandle = value;
    VORNLIB2_RAID_PHYS_DISK_ENTRY* pDisk = nullptr;
    VORNLIB2_RAID_VOLUME_ENTRY* pVolume = nullptr;
    VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
    ZANDRI_STATUS status =
        GetRaidPhysDiskEntry(gPtrLibraryExtension, &diskHandle, &pDisk, &pVolume, &pAdapter);
    if (status != ZANDRI_STATUS_SUCCESS) {
      return status;
    }
    *pAddress = kAddrFormHandle2 | pDisk->PhysDiskInfo.Config.DevHandle;
    return ZANDRI_STATUS_SUCCESS;
  }
  const U32 number = value & 0xFFu;
  *pAddress = form == VORNLIB2_CONFIG_FORM_NEXT ? number : (kAddrFormHandle1 | number);
  return ZANDRI_STATUS_SUCCESS;
}

}  // namespace

namespace {

typedef ZANDRI_STATUS (*PAGE_ADDRESS_FN)(U32 form, U32 value, U32* pAddress);

// A typed read whose page address is made from the caller's form and value.
ZANDRI_STATUS AddressedRead(VORNLIB2_HANDLE* pHandle, PAGE_ADDRESS_FN makeAddress, U8 pageType,
                            U8 pageNumber, void* pBuffer, U32* pLength,
                            VORNLIB2_CONFIG_ACTION action, U32 form, U32 value) {
  U32 address = 0;
  ZANDRI_STATUS status = makeAddress(form, value, &address);
  if (status != ZANDRI_STATUS_SUCCESS) {
    return status;
  }
  return TypedRead(pHandle, pageType, pageNumber, 0, address, action, pBuffer, pLength);
}

}  // namespace

ZANDRI_STATUS VornLib2ConfigGetRaidVolumePage0(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                               U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                               U32 form, U32 value) {
  return AddressedRead(pHandle, RaidVolumeAddress, TESK2_CONFIG_PAGETYPE_RAID_VOLUME, 0, pBuffer,
                       pLength, action, form, value);
}

ZANDRI_STATUS VornLib2ConfigGetRaidVolumePage1(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                               U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                               U32 form, U32 value) {
  return AddressedRead(pHandle, RaidVolumeAddress, TESK2_CONFIG_PAGETYPE_RAID_VOLUME, 1, pBuffer,
                       pLength, action, form, value);
}

ZANDRI_STATUS VornLib2ConfigGetRaidPhysDiskPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                 U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                                 U32 form, U32 value) {
  return AddressedRead(pHandle, RaidPhysDiskAddress, TESK2_CONFIG_PAGETYPE_RAID_PHYSDISK, 0,
                       pBuffer, pLength, action, form, value);
}

ZANDRI_STATUS VornLib2ConfigGetRaidPhysDiskPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                 U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                                 U32 form, U32 value) {
  return AddressedRead(pHandle, RaidPhysDiskAddress, TESK2_CONFIG_PAGETYPE_RAID_PHYSDISK, 1,
                       pBuffer, pLength, action, form, value);
}

ZANDRI_STATUS VornLib2ConfigGetSasExpanderPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                                U32 form, U16 devHandle) {
  const U32 address =
      form == VORNLIB2_CONFIG_FORM_NEXT ? devHandle : (kAddrFormHandle2 | devHandle);
  return TypedRead(pHandle, TESK2_CONFIG_PAGETYPE_EXTENDED, 0,
                   TESK2_CONFIG_EXTPAGETYPE_SAS_EXPANDER, address, action, pBuffer, pLength);
}

ZANDRI_STATUS VornLib2ConfigGetSasExpanderPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                                U8 phyNumber, U16 devHandle) {
  const U32 address = kAddrFormHandle1 | (static_cast<U32>(phyNumber) << 16) | devHandle;
  return TypedRead(pHandle, TESK2_CONFIG_PAGETYPE_EXTENDED, 1,
                   TESK2_CONFIG_EXTPAGETYPE_SAS_EXPANDER, address, action, pBuffer, pLength);
}

namespace {

ZANDRI_STATUS SasDeviceRead(VORNLIB2_HANDLE* pHandle, U8 pageNumber, void* pBuffer, U32* pLength,
                            VORNLIB2_CONFIG_ACTION action, U32 form, U16 devHandle) {
  U32 address = 0;
  if (form == VORNLIB2_CONFIG_FORM_NEXT) {
    address = devHandle;
  } else if (form == VORNLIB2_CONFIG_FORM_BY_HANDLE) {
    address = kAddrFormHandle2 | devHandle;
  } else {
    return ZANDRI_STATUS_CONFIG_INVALID_ADDRESS_FORM;
  }
  return TypedRead(pHandle, TESK2_CONFIG_PAGETYPE_EXTENDED, pageNumber,
                   TESK2_CONFIG_EXTPAGETYPE_SAS_DEVICE, address, action, pBuffer, pLength);
}

ZANDRI_STATUS SasPhyRead(VORNLIB2_HANDLE* pHandle, U8 pageNumber, void* pBuffer, U32* pLength,
                         VORNLIB2_CONFIG_ACTION action, U32 form, U32 value) {
  const U32 address =
      form == VORNLIB2_CONFIG_FORM_NEXT ? (value & 0xFFu) : (kAddrFormHandle1 | (value & 0xFFFFu));
  return TypedRead(pHandle, TESK2_CONFIG_PAGETYPE_EXTENDED, pageNumber,
                   TESK2_CONFIG_EXTPAGETYPE_SAS_PHY, address, action, pBuffer, pLength);
}

}  // namespace

ZANDRI_STATUS VornLib2ConfigGetSasDevicePage0(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                              VORNLIB2_CONFIG_ACTION action, U32 form,
                                              U16 devHandle) {
  return SasDeviceRead(pHandle, 0, pBuffer, pLength, action, form, devHandle);
}

ZANDRI_STATUS VornLib2ConfigGetSasDevicePage1(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                              VORNLIB2_CONFIG_ACTION action, U32 form,
                                              U16 devHandle) {
  return SasDeviceRead(pHandle, 1, pBuffer, pLength, action, form, devHandle);
}

ZANDRI_STATUS VornLib2ConfigGetSasPhyPage0(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                           VORNLIB2_CONFIG_ACTION action, U32 form, U32 value) {
  return SasPhyRead(pHandle, 0, pBuffer, pLength, action, form, value);
}

ZANDRI_STATUS VornLib2ConfigGetSasPhyPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                           VORNLIB2_CONFIG_ACTION action, U32 form, U32 value) {
  return SasPhyRead(pHandle, 1, pBuffer, pLength, action, form, value);
}

ZANDRI_STATUS VornLib2ConfigGetSasEnclosurePage0(VORNLIB2_HANDLE* pHandle, void* pBuffer,
                                                 U32* pLength, VORNLIB2_CONFIG_ACTION action,
                                                 U32 form, U16 devHandle) {
  const U32 address =
      form == VORNLIB2_CONFIG_FORM_NEXT ? devHandle : (kAddrFormHandle1 | devHandle);
  return TypedRead(pHandle, TESK2_CONFIG_PAGETYPE_EXTENDED, 0, TESK2_CONFIG_EXTPAGETYPE_ENCLOSURE,
                   address, action, pBuffer, pLength);
}

ZANDRI_STATUS VornLib2ConfigSetSasIOUnitPage1(VORNLIB2_HANDLE* pHandle, void* pBuffer, U32* pLength,
                                              VORNLIB2_CONFIG_ACTION action) {
  if (gPtrLibraryExtension == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  return WriteConfigPage(gPtrLibraryExtension, pHandle, 0, TESK2_CONFIG_PAGETYPE_EXTENDED, 1,
                         TESK2_CONFIG_EXTPAGETYPE_SAS_IO_UNIT, action, pBuffer, pLength);
}
