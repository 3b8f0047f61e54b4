// Text measurement and number conversion.
#include "util/strops.h"

#include <cstring>

#include "pal/linux/linuxpal_chars.h"
#include "pal/linux/linuxpal_output.h"

namespace {
constexpr size_t kMaxHexText = 16;  // longest accepted hexadecimal text, prefix included
constexpr size_t kWordDigits = 8;   // hexadecimal digits per 32-bit word

void ReportInvalidNumber(const CHAR* text) {
  PrintMessage(OUTPUT_SILENT, "\tERROR: String %s is not a valid number\n", text);
}

// Converts count hexadecimal digits; FALSE at the first character that is not one.
bool HexDigits(const CHAR* digits, size_t count, U32* value) {
  // The digits build up in a local, so *value is written only when every one was accepted. A count
  // of 0 gives 0 and true, which is how a bare "0x" converts to 0.
  U32 result = 0;
  for (size_t i = 0; i < count; ++i) {
    U8 digit = CharToInt(digits[i], 16);
    if (digit > 15) {
      return false;
    }
    result = (result << 4) | digit;
  }
  *value = result;
  return true;
}
}  // namespace

// The terminating NUL is counted, so "abc" gives 4. A null text gives 1, the same as an empty one,
// and never reaches strlen.
U32 stringLength(const CHAR* text) {
  if (text == nullptr) {
    return 1;
  }
  return static_cast<U32>(std::strlen(text)) + 1;
}

BOOLEAN ConvertDec(const CHAR* text, U32* value) {
  U32 result = 0;
  if (text == nullptr || text[0] == '\0') {
    if (value != nullptr) {
      *value = 0;
    }
    return FALSE;
  }
  for (const CHAR* p = text; *p != '\0'; ++p) {
    U8 digit = CharToInt(*p, 10);
    // The limit is 15 rather than 9, which lets the letters through as digits worth 10 to 15: "1a"
    // becomes 1 * 10 + 10 = 20.
    if (digit > 15) {
      if (value != nullptr) {
        *value = result;
      }
      return FALSE;
    }
    result = result * 10u + digit;  // modulo 2^32
  }
  if (value != nullptr) {
    *value = result;
  }
  return TRUE;
}

BOOLEAN ConvertHex(const CHAR* text, U32* low, U32* high) {
  if (text == nullptr || low == nullptr || high == nullptr) {
    return FALSE;
  }
  size_t length = std::strlen(text);  // the prefix counts
  if (length == 0) {
    *low = 0;
    return TRUE;
  }
  if (length > kMaxHexText) {
    ReportInvalidNumber(text);
    return FALSE;
  }
  const CHAR* digits = text;
  // The text is not empty here, so digits[1] is at worst the NUL.
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits += 2;
  }
  size_t digitCount = std::strlen(digits);
  U32 value = 0;
  if (length <= kWordDigits) {
    if (!HexDigits(digits, digitCount, &value)) {
      ReportInvalidNumber(text);
      return FALSE;
    }
    *low = value;
    return TRUE;
  }
  // 9 to 16 characters: the leading eight digits are the high word, the rest the low word.
  size_t highCount = digitCount < kWordDigits ? digitCount : kWordDigits;
  // For "0123456789abcdef" this pass takes 01234567 as the high word and the next one 89abcdef as
  // the low word.
  if (!HexDigits(digits, highCount, &value)) {
    ReportInvalidNumber(text);
    return FALSE;
  }
  *high = value;
  if (!HexDigits(digits + highCount, digitCount - highCount, &value)) {
    ReportInvalidNumber(text);
    return FALSE;
  }
  *low = value;
  return TRUE;
}

namespace {
VERSION_TEXT VersionText(U32 version, bool hex) {
  VERSION_TEXT out;
  const unsigned major = (version >> 24) & 0xFF;
  const unsigned minor = (version >> 16) & 0xFF;
  const unsigned unit = (version >> 8) & 0xFF;
  const unsigned dev = version & 0xFF;
  if (hex) {
    PalPrintToBuffer(out.text, "%02x.%02x.%02x.%02x", major, minor, unit, dev);
  } else {
    PalPrintToBuffer(out.text, "%02u.%02u.%02u.%02u", major, minor, unit, dev);
  }
  return out;
}
}  // namespace

VERSION_TEXT DecimalVersionText(U32 version) {
  return VersionText(version, false);
}

VERSION_TEXT HexVersionText(U32 version) {
  return VersionText(version, true);
}
