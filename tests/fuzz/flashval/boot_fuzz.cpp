// Fuzz target: a boot image chain from the input: versions of every request code, core and
// application look-ups, validation and checksums.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

using namespace flashval_fuzz;

// Runs one input through the boot image readers with console output silenced. Each run selects a
// controller, copies the input, then passes that copy to the version, look-up, validation and
// checksum calls; a look-up that succeeds with a range outside the image traps.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The returned count is dropped, so the controller bytes also begin the image: an input starting
  // 0x55 0xAA gives device ID 0xAA55.
  SelectController(data, size);
  std::vector<U8> image = Copy(data, size);
  U8* p = image.empty() ? nullptr : image.data();
  U32 n = static_cast<U32>(image.size());

  const U8 requests[] = {TESK2_PCI_STRUCT_CD_TYPE_X86,
                         TESK2_PCI_STRUCT_CD_TYPE_OPEN_FW,
                         TESK2_PCI_STRUCT_CD_TYPE_HP_PA_RISC,
                         TESK2_PCI_STRUCT_CD_TYPE_EFI,
                         X86_CODE_TYPE_ALT,
                         FIRST_BIOS_IMAGE};
  for (U8 request : requests) {
    GetBiosVersion(p, n, request);
    U32 offset = 0, length = 0;
    if (GetCoreImage(p, n, &offset, &length, request)) {
      if (!FwRangeInside(n, offset, length)) __builtin_trap();
    }
  }
  const U8 classes[] = {X86_IMAGE_CLASS, FCODE_IMAGE_CLASS, EFI_IMAGE_CLASS};
  const U16 types[] = {TESK2_APP_FC_APP_TYPE_BIOS_STRINGS, TESK2_APP_FC_APP_TYPE_CU,
                       TESK2_APP_FC_APP_TYPE_CU_STRINGS, TESK2_APP_FC_APP_TYPE_CU_OPTIONS};
  for (U8 cls : classes) {
    for (U16 type : types) {
      U32 offset = 0, length = 0;
      // Offset and length are checked only on success; a refused look-up may leave anything there.
      if (GetExtendedImage(p, n, &offset, &length, cls, type)) {
        if (!FwRangeInside(n, offset, length)) __builtin_trap();
      }
    }
  }
  GetFcodeVersion(p, n);
  // This takes the address of p, so the checksum below uses whatever p holds afterwards.
  ValidateBios(&p, n, 0, nullptr, nullptr, FALSE);
  CalcBootServiceChecksum(p, n);
  return 0;
}
