// Conversions between the two-word 64-bit record and the native 64-bit integer.
#include "VornLibInternal.h"

ZANDRI_UINT64 U64ToZANDRI_UINT64(U64 value) {
  return (static_cast<ZANDRI_UINT64>(value.High) << 32) | value.Low;
}

U64 ZANDRI_U64ToU64(ZANDRI_UINT64 value) {
  U64 result;
  result.Low = static_cast<U32>(value & 0xFFFFFFFFu);
  result.High = static_cast<U32>(value >> 32);
  return result;
}
