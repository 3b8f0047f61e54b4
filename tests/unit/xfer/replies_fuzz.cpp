// Fuzz target: every reply and every byte of page or image data comes from the input, for the
// typed page readers (and the write-back of what they read), the library's page read into a
// buffer of any size, and the chunked image upload, in either message generation.
// Nothing may be read or written outside the buffers, whatever the controller claims.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fake_controller.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/pageops.h"

namespace {

// Hands out the input piece by piece; zeros once it is used up.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  std::vector<uint8_t> take(size_t n) {
    std::vector<uint8_t> v(n, 0);
    const size_t have = at < size ? size - at : 0;
    const size_t k = n < have ? n : have;
    if (k != 0) memcpy(v.data(), data + at, k);
    at += k;
    return v;
  }
  uint8_t byte() { return take(1)[0]; }
  size_t left() const { return at < size ? size - at : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::State& s = fake::Reset();
  s.memAllocLimit = 1u << 20;
  Input in{data, size};
  int budget = 64;  // exchanges per input
  s.controller = [&](const fake::Exchange& ex) {
    fake::Answer a;
    if (--budget < 0) {
      a.transport = ZANDRI_STATUS_IOCTL_ERROR;
      return a;
    }
    a.reply = in.take(in.byte() & 0x1F);  // a reply of 0 to 31 bytes
    // As much data as asked: what is left of the input, then zeros. The zeros go straight into
    // the caller's buffer, so a page that claims hundreds of kilobytes costs no second buffer.
    if (ex.record.DataIn != nullptr && ex.record.DataInSize != 0)
      memset(ex.record.DataIn, 0, ex.record.DataInSize);
    a.dataIn = in.take(ex.record.DataInSize < in.left() ? ex.record.DataInSize : in.left());
    return a;
  };
  const U32 handle = fake::kAdapterHandle;
  U16 status = 0;
  U32 logInfo = 0;
  const uint8_t choice = in.byte();
  s.adapter.IsTesk25 = (choice & 0x80) != 0 ? 1 : 0;  // either message generation

  switch (choice % 8) {
    case 0: {
      TESK2_CONFIG_PAGE_MAN_0 page;
      memset(&page, 0, sizeof page);
      if (readManPage0(handle, &page, &status, &logInfo))
        writeManPage0(handle, &page, &status, &logInfo);
      break;
    }
    case 1: {
      TESK2_CONFIG_PAGE_MAN_5* page = nullptr;
      if (readManPage5(handle, &page, &status, &logInfo)) {
        for (U32 i = 0; i < page->NumPhys; ++i)
          page->Phy[i].WWID.Low ^= 1;
        writeManPage5(handle, page, &status, &logInfo);
        MemFree(page);
      }
      break;
    }
    case 2: {
      TESK2_CONFIG_PAGE_SASIOUNIT_0* page = nullptr;
      if (readSasIoUnit0(handle, &page, &status, &logInfo)) {
        U32 sum = 0;
        for (U32 i = 0; i < page->NumPhys; ++i)
          sum += page->PhyData[i].NegotiatedLinkRate;
        (void)sum;
        MemFree(page);
      }
      break;
    }
    case 3: {
      U8* page = nullptr;
      if (readSasIoUnit1(handle, &page, &status, &logInfo)) {
        page[3] &= 0x0F;
        ConfigWritePage(handle, 2, 0, page, &status, &logInfo);
        MemFree(page);
      }
      break;
    }
    case 4: {
      TESK2_CONFIG_PAGE_MAN_1 page;
      memset(&page, 0, sizeof page);
      if (readManPage1(handle, &page, &status, &logInfo))
        writeManPage1(handle, &page, &status, &logInfo);
      break;
    }
    case 5: {
      TESK2_CONFIG_PAGE_BIOS_3 page;
      memset(&page, 0, sizeof page);
      TESK2_CONFIG_PAGE_IO_UNIT_0 io;
      if (readBiosPage3(handle, &page, &status, &logInfo))
        writeBiosPage3(handle, &page, &status, &logInfo);
      readIoUnitPage0(handle, &io, &status, &logInfo);
      break;
    }
    case 6: {
      // The library itself with a caller's buffer of any size, for a page of any type.
      std::vector<uint8_t> buffer(in.byte());
      U32 length = static_cast<U32>(buffer.size());
      VORNLIB2_HANDLE h = handle;
      const U8 type = in.byte();
      const U8 ext = in.byte();
      VornLib2ConfigGetPage(&h, 0, type, 0, ext, VornLib2ConfigActionCurrent,
                            buffer.empty() ? nullptr : buffer.data(), &length);
      break;
    }
    default: {
      U8* image = nullptr;
      U32 length = 0;
      if (HandleFirmwareUpload(handle, 1, &image, &length, 0, &status, &logInfo)) {
        U32 sum = 0;
        for (U32 i = 0; i < length; ++i)
          sum += image[i];
        (void)sum;
        MemFree(image);
      }
      break;
    }
  }
  return 0;
}
