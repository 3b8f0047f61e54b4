#include "lib_test_support.h"

#include <cstring>

namespace {
template <typename Entry> void FreeChain(Entry *p)
{
    while (p != nullptr) {
        Entry *next = p->Next;
        Portable_VornLib2Free(nullptr, p);
        p = next;
    }
}
} // namespace

void LibTestShutdown()
{
    VORNLIB2_LIBRARY_EXTENSION *pExt = gPtrLibraryExtension;
    if (pExt == nullptr) {
        return;
    }
    VORNLIB2_ADAPTER_ENTRY *pA = pExt->AdapterList;
    while (pA != nullptr) {
        VORNLIB2_ADAPTER_ENTRY *next = pA->Next;
        for (VORNLIB2_DEVICE_ENTRY *pD = pA->DeviceList; pD != nullptr;) {
            VORNLIB2_DEVICE_ENTRY *nd = pD->Next;
            Portable_VornLib2Free(nullptr, pD->OwnedBuffer);
            Portable_VornLib2Free(nullptr, pD);
            pD = nd;
        }
        for (VORNLIB2_RAID_VOLUME_ENTRY *pV = pA->RaidVolumeList; pV != nullptr;) {
            VORNLIB2_RAID_VOLUME_ENTRY *nv = pV->Next;
            FreeChain(pV->PhysDiskList);
            Portable_VornLib2Free(nullptr, pV);
            pV = nv;
        }
        FreeChain(pA->HotSpareList);
        Portable_VornLib2Free(nullptr, pA);
        pA = next;
    }
    Portable_VornLib2Free(nullptr, pExt);
    gPtrLibraryExtension = nullptr;
}

void LibTestRestart()
{
    LibTestShutdown();
    VornLib2Init();
}

VORNLIB2_ADAPTER_ENTRY *LibTestAddAdapter(const char *path, U32 iocNumber)
{
    VORNLIB2_LIBRARY_EXTENSION *pExt = gPtrLibraryExtension;
    VORNLIB2_ADAPTER_ENTRY *pAdapter = nullptr;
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
