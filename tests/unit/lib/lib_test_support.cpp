/*
 * Ends and restarts the library around a test and hangs hand-built adapter entries on its list,
 * all through the global gPtrLibraryExtension.
 */
#include "lib_test_support.h"

#include <cstring>

void LibTestShutdown() {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  if (pExt == nullptr) {
    return;
  }
  // The lists go first because they are reached through the record freed next; clearing the global
  // then lets a repeated shutdown return early.
  VornLib2ReleaseAllLists(pExt);
  Portable_VornLib2Free(nullptr, pExt);
  gPtrLibraryExtension = nullptr;
}

void LibTestRestart() {
  LibTestShutdown();
  VornLib2Init();
}

VORNLIB2_ADAPTER_ENTRY* LibTestAddAdapter(const char* path, U32 iocNumber) {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  VORNLIB2_ADAPTER_ENTRY* pAdapter = nullptr;
  if (VornLib2DeviceListAddAdapterEntry(pExt, &pAdapter) != ZANDRI_STATUS_SUCCESS) {
    return nullptr;
  }
  VornLib2CreateEntryHeaderWithLun1(pExt, pAdapter, VORNLIB2_ENTRY_TYPE_ADAPTER, iocNumber, 0, 0,
                                    0);
  std::strncpy(pAdapter->DevicePath, path, sizeof(pAdapter->DevicePath) - 1);
  pAdapter->AdapterInfo.Handle = pAdapter->Header.Handle;
  pAdapter->InfoValid = 1;
  return pAdapter;
}
