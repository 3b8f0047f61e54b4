// The adapters discovery could not report, kept so that a program choosing adapters by number
// can tell that the numbers after them have moved.
#include <cstring>

#include "VornLibInternal.h"

void NoteSkippedAdapter(VORNLIB2_LIBRARY_EXTENSION* pExt, const char* path, U32 iocNumber,
                        const VORNLIB2_ADAPTER_ENTRY* pAdapter, S32 err, ZANDRI_STATUS status) {
  if (pExt == nullptr || path == nullptr) {
    return;
  }
  for (U32 i = 0; i < pExt->SkippedCount; ++i) {
    const VORNLIB2_SKIPPED_ADAPTER& known = pExt->Skipped[i];
    if (known.IocNumber == iocNumber &&
        std::strncmp(known.DevicePath, path, sizeof(known.DevicePath)) == 0) {
      return;
    }
  }
  if (pExt->SkippedCount >= VORNLIB2_MAX_SKIPPED_ADAPTERS) {
    return;
  }
  VORNLIB2_SKIPPED_ADAPTER& note = pExt->Skipped[pExt->SkippedCount++];
  std::memset(&note, 0, sizeof(note));
  const std::size_t length = strnlen(path, sizeof(note.DevicePath) - 1);
  std::memcpy(note.DevicePath, path, length);
  note.IocNumber = iocNumber;
  note.Errno = err;
  note.Status = status;
  if (pAdapter != nullptr) {
    note.PciAddressKnown = 1;
    note.PciAddress.u.AsDWORD = pAdapter->PciLocation;
  }
}

ZANDRI_STATUS VornLib2GetSkippedAdapter(U32 index, VORNLIB2_SKIPPED_ADAPTER* pSkipped) {
  VORNLIB2_LIBRARY_EXTENSION* pExt = gPtrLibraryExtension;
  if (pExt == nullptr || pSkipped == nullptr) {
    return ZANDRI_STATUS_FAILED;
  }
  if (index >= pExt->SkippedCount) {
    return ZANDRI_STATUS_NO_MORE_ITEMS;
  }
  *pSkipped = pExt->Skipped[index];
  return ZANDRI_STATUS_SUCCESS;
}
