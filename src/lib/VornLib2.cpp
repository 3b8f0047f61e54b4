// Public entry points of the controller access library and the library start.
#include <cstring>

#include "VornLibInternal.h"

// Holds the library's single state record and passes public calls on to the code that does the
// work. VornLib2Init creates the record, replacing an earlier one, and has to come before the
// calls that use it. While the pointer is null those calls return ZANDRI_STATUS_FAILED, except
// VornLib2GetLastError, which reports success and leaves its output alone. Discovery runs from
// VornLib2GetAdapterCount and stores its result in the record.
VORNLIB2_LIBRARY_EXTENSION* gPtrLibraryExtension = nullptr;

namespace {
constexpr U8 kLibraryVersionMajor = 20;
constexpr U8 kLibraryVersionMinor = 1;
constexpr U8 kLibraryVersionBuild = 5;
}  // namespace

// *ppExt must be null or point to a record made by an earlier call, since a non-null value is
// released. If the allocation fails, *ppExt stays null and later calls see a library that was not
// started.
ZANDRI_STATUS InitializeLibrary(VORNLIB2_LIBRARY_EXTENSION** ppExt) {
  if (ppExt == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  if (*ppExt != nullptr) {
    // The old record goes with its lists; their handles name nothing from now on.
    VornLib2ReleaseAllLists(*ppExt);
    // The lists hang from the record, so they have to be released before it.
    Portable_VornLib2Free(*ppExt, *ppExt);
    *ppExt = nullptr;
  }
  // No record exists yet at this point, so the allocator gets null in its place.
  auto* pExt = static_cast<VORNLIB2_LIBRARY_EXTENSION*>(
      Portable_VornLib2Alloc(nullptr, 1, sizeof(VORNLIB2_LIBRARY_EXTENSION)));
  if (pExt == nullptr) {
    return ZANDRI_STATUS_NO_MEMORY;
  }
  pExt->NextHandleSerial = 1;
  *ppExt = pExt;
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS ExitLibrary(VORNLIB2_LIBRARY_EXTENSION* pExt) {
  (void)pExt;
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2Init(void) {
  return InitializeLibrary(&gPtrLibraryExtension);
}

ZANDRI_STATUS VornLib2Exit(void) {
  return ExitLibrary(gPtrLibraryExtension);
}

// Works without VornLib2Init. The caller sets Size beforehand; if it is too small, no version is
// written and the call still succeeds.
ZANDRI_STATUS VornLib2Facts(VORNLIB2_LIBFACTS_REPLY* pFacts) {
  if (pFacts == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  if (pFacts->Size >= sizeof(VORNLIB2_LIBFACTS_REPLY)) {
    pFacts->LibraryVersionMajor = kLibraryVersionMajor;
    pFacts->LibraryVersionMinor = kLibraryVersionMinor;
    pFacts->LibraryVersionBuild = kLibraryVersionBuild;
  }
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2GetAdapterCount(U32* pAdapterCount, U32 discoveryFlags) {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  if (pExt == nullptr || pAdapterCount == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  // Stored first because DiscoverAdapters receives nothing but the record.
  pExt->DiscoveryFlags = discoveryFlags;
  // The count is written even when discovery fails, so callers must check the status before
  // relying on it.
  ZANDRI_STATUS status = DiscoverAdapters(pExt);
  *pAdapterCount = pExt->AdapterCount;
  return status;
}

ZANDRI_STATUS VornLib2GetAdapterInfo(U32 adapterIndex, VORNLIB2_HANDLE* pHandle,
                                     VORNLIB2_ADAPTER_INFO* pInfo, U32* pInfoSize) {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  if (pExt == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  // The size says how many bytes the caller's record holds; without it nothing is copied.
  U32 size = (pInfoSize != nullptr) ? *pInfoSize : 0;
  // The size is passed by value, so *pInfoSize is never updated with the size needed.
  return GetAdapterInfo(pExt, adapterIndex, pHandle, pInfo, size);
}

// Gives the controller status left by the latest StartIoctlRequest, which is all zero if that
// request recorded none. Success is returned even when nothing was copied, so the caller should
// clear its record first.
ZANDRI_STATUS VornLib2GetLastError(VORNLIB2_IOC_STATUS* pIocStatus) {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  if (pExt != nullptr && pIocStatus != nullptr) {
    *pIocStatus = pExt->LastIocStatus;
  }
  return ZANDRI_STATUS_SUCCESS;
}

// A new adapter request resets this value, so it has to be read before the next one; 0 means that
// no open or ioctl error was recorded.
ZANDRI_STATUS VornLib2GetLastErrno(S32* pErrno) {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  if (pExt == nullptr || pErrno == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  *pErrno = pExt->LastErrno;
  return ZANDRI_STATUS_SUCCESS;
}

ZANDRI_STATUS VornLib2GetIocFacts(VORNLIB2_HANDLE* pHandle, void* pReply, U32* pReplySize,
                                  VORNLIB2_IOC_STATUS* pIocStatus) {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  if (pExt == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  return GetIocFacts(pExt, pHandle, pReply, pReplySize, pIocStatus);
}

ZANDRI_STATUS VornLib2GetPortFacts(VORNLIB2_HANDLE* pHandle, U8 portNumber, void* pReply,
                                   U32* pReplySize, VORNLIB2_IOC_STATUS* pIocStatus) {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  if (pExt == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  return GetPortFacts(pExt, pHandle, portNumber, pReply, pReplySize, pIocStatus);
}

ZANDRI_STATUS VornLib2ResetAdapter(VORNLIB2_HANDLE* pHandle) {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  if (pExt == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  return LinuxResetAdapter(pExt, pHandle);
}

S32 VornLib2SendAndReceiveDiagResetIoctl(VORNLIB2_HANDLE* pHandle) {
  return VornLib2ResetAdapter(pHandle) == ZANDRI_STATUS_SUCCESS ? 0 : -1;
}

void VornLib2Debug_CheckMemoryLeaks(void) {}
