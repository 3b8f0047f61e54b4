// Byte-order reversal of 32- and 64-bit values.
#include "VornLibInternal.h"

U32 SWAB4(U32 value) {
  // For example, 0x11223344 becomes 0x44332211.
  return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) |
         ((value & 0x00FF0000u) >> 8) | ((value & 0xFF000000u) >> 24);
}

U64 SWAB8(U64 value) {
  U64 result;
  // The halves trade places too; otherwise bytes would be reversed only within each word.
  result.Low = SWAB4(value.High);
  result.High = SWAB4(value.Low);
  return result;
}
