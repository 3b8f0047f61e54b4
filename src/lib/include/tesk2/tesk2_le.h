// Little-endian field access for every wire layout and file format: bytes are read and written
// one by one, so no alignment is assumed and no buffer is cast to a record.
#pragma once

#include "basetypes.h"

namespace tesk2 {
inline U16 GetLe16(const U8* p) {
  return (U16)(p[0] | (p[1] << 8));
}
inline U32 GetLe32(const U8* p) {
  return (U32)p[0] | ((U32)p[1] << 8) | ((U32)p[2] << 16) | ((U32)p[3] << 24);
}
inline void PutLe16(U8* p, U16 v) {
  p[0] = (U8)v;
  p[1] = (U8)(v >> 8);
}
inline void PutLe32(U8* p, U32 v) {
  p[0] = (U8)v;
  p[1] = (U8)(v >> 8);
  p[2] = (U8)(v >> 16);
  p[3] = (U8)(v >> 24);
}
}  // namespace tesk2
