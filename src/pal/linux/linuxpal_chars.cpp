// Single-character conversion.
#include "pal/linux/linuxpal_chars.h"

U8 pal_axtoi(CHAR input) {
  if (input >= '0' && input <= '9') {
    return static_cast<U8>(input - '0');
  }
  if (input >= 'a' && input <= 'f') {
    return static_cast<U8>(input - 'a' + 10);
  }
  if (input >= 'A' && input <= 'F') {
    return static_cast<U8>(input - 'A' + 10);
  }
  return ILLEGAL_CHAR_TO_NUM;
}

U8 CharToInt(CHAR num, U8 base) {
  (void)base;
  return pal_axtoi(num);
}
