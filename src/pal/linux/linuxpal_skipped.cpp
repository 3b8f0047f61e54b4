// The adapters the library's discovery could not report.
#include "pal/linux/linuxpal_skipped.h"

#include <cstdio>
#include <cstring>

#include "VornLib2.h"

U32 PalSkippedAdapterCount() {
  U32 count = 0;
  VORNLIB2_SKIPPED_ADAPTER record{};
  while (count < VORNLIB2_MAX_SKIPPED_ADAPTERS &&
         VornLib2GetSkippedAdapter(count, &record) == ZANDRI_STATUS_SUCCESS) {
    ++count;
  }
  return count;
}

BOOLEAN PalGetSkippedAdapter(U32 index, PAL_SKIPPED_ADAPTER* skipped) {
  VORNLIB2_SKIPPED_ADAPTER record{};
  if (skipped == nullptr || VornLib2GetSkippedAdapter(index, &record) != ZANDRI_STATUS_SUCCESS) {
    return FALSE;
  }
  skipped->node.assign(record.DevicePath, strnlen(record.DevicePath, sizeof(record.DevicePath)));
  skipped->iocNumber = record.IocNumber;
  skipped->pciKnown = record.PciAddressKnown != 0 ? TRUE : FALSE;
  skipped->pciLocation = record.PciAddress.u.AsDWORD;
  skipped->err = record.Errno;
  skipped->status = static_cast<U32>(record.Status);
  return TRUE;
}

static_assert(PAL_SKIPPED_WHOLE_NODE == VORNLIB2_SKIPPED_WHOLE_NODE);

std::string PalSkippedAdapterName(const PAL_SKIPPED_ADAPTER& skipped) {
  char text[128];
  if (skipped.iocNumber == PAL_SKIPPED_WHOLE_NODE) {
    std::snprintf(text, sizeof(text), "every adapter behind %s (the node could not be opened)",
                  skipped.node.c_str());
  } else if (skipped.pciKnown) {
    // As the listings show a PCI address (segment 0 on this platform), which "-cpci" takes.
    const U32 location = skipped.pciLocation;
    std::snprintf(text, sizeof(text), "the adapter at PCI address 00:%02x:%02x:%02x (%s, IOC %u)",
                  (location >> 8) & 0xFF, location & 0x1F, (location >> 5) & 0x7,
                  skipped.node.c_str(), skipped.iocNumber);
  } else {
    std::snprintf(text, sizeof(text), "the adapter at IOC %u behind %s (PCI address unknown)",
                  skipped.iocNumber, skipped.node.c_str());
  }
  return text;
}

std::string PalSkippedAdapterReason(const PAL_SKIPPED_ADAPTER& skipped) {
  char text[128];
  if (skipped.err != 0) {
    std::snprintf(text, sizeof(text), "%s (errno %d)", std::strerror(skipped.err),
                  static_cast<int>(skipped.err));
  } else {
    std::snprintf(text, sizeof(text), "library status %u", skipped.status);
  }
  return text;
}

void PalWarnSkippedAdapters() {
  const U32 count = PalSkippedAdapterCount();
  for (U32 i = 0; i < count; ++i) {
    PAL_SKIPPED_ADAPTER skipped{};
    if (!PalGetSkippedAdapter(i, &skipped)) {
      break;
    }
    std::fprintf(stderr, "\tWARNING: Adapter discovery skipped %s: %s\n",
                 PalSkippedAdapterName(skipped).c_str(), PalSkippedAdapterReason(skipped).c_str());
  }
  std::fflush(stderr);
}
