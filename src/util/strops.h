// Text measurement and number conversion used by every parser of command-line and file text.
#pragma once

#include "common/basetypes.h"

// Number of characters plus one (an empty text gives 1).
U32 stringLength(const CHAR* text);

// Decimal conversion, modulo 2^32. The letters a to f (either case) count as digits 10 to 15.
// An empty text gives 0 and FALSE; any other character stops with the value so far stored and
// FALSE.
BOOLEAN ConvertDec(const CHAR* text, U32* value);

// Hexadecimal conversion into two words, with an optional 0x/0X prefix. With a total length
// (prefix included) up to 8 the digits are the low word and *high is not written; from 9 to 16
// the first eight digits are the high word and the rest the low word. Longer text or a
// non-hexadecimal character prints "\tERROR: String %s is not a valid number\n" and gives FALSE
// (a word already stored stays stored). A null text gives FALSE without a message; an empty
// text gives low 0 and TRUE.
BOOLEAN ConvertHex(const CHAR* text, U32* low, U32* high);

// A version word as text, Major (the top byte) first, Dev last: firmware and boot-image versions
// in decimal fields ("%02d"), NVDATA versions in hexadecimal ones ("%02x").
struct VERSION_TEXT {
  CHAR text[16];  // "255.255.255.255" and its NUL
};
VERSION_TEXT DecimalVersionText(U32 version);
VERSION_TEXT HexVersionText(U32 version);
