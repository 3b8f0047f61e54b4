// Character conversion, used by every parser of hexadecimal or decimal text.
#pragma once

#include "common/basetypes.h"

constexpr U8 ILLEGAL_CHAR_TO_NUM = 0xFF;  // pal_axtoi / CharToInt: not a hexadecimal digit

// '0'-'9' -> 0-9, 'a'-'f' and 'A'-'F' -> 10-15, anything else ILLEGAL_CHAR_TO_NUM.
U8 pal_axtoi(CHAR input);
// pal_axtoi of num; base is not consulted.
U8 CharToInt(CHAR num, U8 base);
