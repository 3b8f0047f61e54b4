// Fuzzes the number texts: hexadecimal into two words, decimal, lengths and single characters,
// checking each result against a plain model of the conversion.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pal/linux/linuxpal_chars.h"
#include "util/strops.h"

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

U32 HexValue(const std::string& digits) {
  U32 value = 0;
  for (char c : digits)
    value = (value << 4) | pal_axtoi(c);
  return value;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The conversion's error message goes to standard output; keep the fuzzer's console clean.
  int devnull = open("/dev/null", O_WRONLY);
  if (devnull >= 0) {
    dup2(devnull, STDOUT_FILENO);
    close(devnull);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));  // the converters see NUL-terminated text
  const char* c = text.c_str();

  for (char ch : text) {
    U8 digit = pal_axtoi(ch);
    Check(IsHexDigit(ch) ? digit < 16 : digit == ILLEGAL_CHAR_TO_NUM);
    Check(CharToInt(ch, 10) == digit && CharToInt(ch, 16) == digit);
  }
  Check(stringLength(c) == text.size() + 1);

  // Decimal: hexadecimal letters count as digits 10 to 15, modulo 2^32.
  U32 dec = 0xA5A5A5A5;
  BOOLEAN decOk = ConvertDec(c, &dec);
  U32 expectDec = 0;
  bool expectDecOk = !text.empty();
  for (char ch : text) {
    if (!IsHexDigit(ch)) {
      expectDecOk = false;
      break;
    }
    expectDec = expectDec * 10u + pal_axtoi(ch);
  }
  Check((decOk == TRUE) == expectDecOk && dec == expectDec);

  // Hexadecimal: the length counts the prefix; up to 8 -> low word only, 9 to 16 -> the leading
  // eight digits are the high word.
  constexpr U32 kMark = 0x5A5A5A5A;
  U32 low = kMark;
  U32 high = kMark;
  BOOLEAN hexOk = ConvertHex(c, &low, &high);
  std::string digits = text;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
  bool allHex = true;
  for (char ch : digits)
    allHex = allHex && IsHexDigit(ch);
  if (text.empty()) {
    Check(hexOk == TRUE && low == 0 && high == kMark);
  } else if (text.size() > 16 || !allHex) {
    Check(hexOk == FALSE);
  } else if (text.size() <= 8) {
    Check(hexOk == TRUE && low == HexValue(digits) && high == kMark);
  } else {
    std::string head = digits.substr(0, 8);
    std::string tail = digits.size() > 8 ? digits.substr(8) : std::string();
    Check(hexOk == TRUE && high == HexValue(head) && low == HexValue(tail));
  }
  return 0;
}
