// Number texts: hexadecimal into two words, decimal, lengths, version words and single
// characters.
#include <gtest/gtest.h>

#include <string>

#include "pal/linux/linuxpal_chars.h"
#include "pal/linux/linuxpal_output.h"
#include "stdio_redirect.h"
#include "util/strops.h"

namespace {

// Runs the number, length and version text helpers over tables of inputs and expected results.
// Output words start at kUntouched, so a word the conversion leaves alone can be told from one it
// sets to 0. ConvertHex reports a malformed text on standard output while ConvertDec fails
// silently, so their tests capture the output and compare it along with the values. The last test
// walks through the whole range of a signed character.
constexpr U32 kUntouched = 0xDEADBEEF;

struct HexCase {
  const char* text;
  BOOLEAN ok;
  U32 low;
  U32 high;
  bool message;
};

// Words that must stay unwritten are expected as kUntouched.
constexpr HexCase kHexCases[] = {
    {"", TRUE, 0, kUntouched, false},
    {"0", TRUE, 0, kUntouched, false},
    {"0x1F", TRUE, 0x1F, kUntouched, false},
    {"0X1f", TRUE, 0x1F, kUntouched, false},
    {"0x", TRUE, 0, kUntouched, false},
    {"FFFFFFFF", TRUE, 0xFFFFFFFF, kUntouched, false},
    {"0x123456", TRUE, 0x123456, kUntouched, false},
    {"123456789", TRUE, 9, 0x12345678, false},
    {"0x1234567", TRUE, 0, 0x1234567, false},
    {"0x12345678", TRUE, 0, 0x12345678, false},
    {"0123456789ABCDEF", TRUE, 0x89ABCDEF, 0x01234567, false},
    {"0x0123456789ABCD", TRUE, 0x89ABCD, 0x01234567, false},
    {"500605b0000272b0", TRUE, 0x000272b0, 0x500605b0, false},
    {"0x0123456789ABCDEF", FALSE, kUntouched, kUntouched, true},
    {"12345678901234567", FALSE, kUntouched, kUntouched, true},
    {"12G", FALSE, kUntouched, kUntouched, true},
    {"-1", FALSE, kUntouched, kUntouched, true},
    {"0x 1", FALSE, kUntouched, kUntouched, true},
    // A bad character in the low part: the high word is already stored.
    {"12345678Z", FALSE, kUntouched, 0x12345678, true},
    {"Z23456789", FALSE, kUntouched, kUntouched, true},
};

// The length of the text, "0x" included, decides where digits go. Up to 8 characters fill only the
// low word; with 9 to 16, the first eight digits after any prefix go to the high word and the rest
// to the low one. So "0x123456" sets low alone, "123456789" gives high 0x12345678 and low 9, and
// "0x12345678" leaves no digits for low, which becomes 0. More than 16 characters are refused.
TEST(ConvertHex, TableOfTexts) {
  for (const HexCase& c : kHexCases) {
    U32 low = kUntouched;
    U32 high = kUntouched;
    StdoutCapture out;
    BOOLEAN ok = ConvertHex(c.text, &low, &high);
    std::string printed = out.Take();
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
    if (c.message) {
      EXPECT_EQ(printed, "\tERROR: String " + std::string(c.text) + " is not a valid number\n");
    } else {
      EXPECT_EQ(printed, "");
    }
  }
}

TEST(ConvertHex, NullTextFailsWithoutMessage) {
  U32 low = kUntouched;
  U32 high = kUntouched;
  StdoutCapture out;
  EXPECT_EQ(ConvertHex(nullptr, &low, &high), FALSE);
  EXPECT_EQ(out.Take(), "");
  EXPECT_EQ(low, kUntouched);
  EXPECT_EQ(high, kUntouched);
}

TEST(ConvertHex, PercentInTextIsPrintedLiterally) {
  U32 low = 0;
  U32 high = 0;
  StdoutCapture out;
  // The refused text becomes part of the message, so using that message as a format would act on
  // its %n.
  EXPECT_EQ(ConvertHex("%s%n%x", &low, &high), FALSE);
  EXPECT_EQ(out.Take(), "\tERROR: String %s%n%x is not a valid number\n");
}

TEST(ConvertHex, VeryLongTextIsRefused) {
  std::string text(300, '1');
  U32 low = kUntouched;
  U32 high = kUntouched;
  StdoutCapture out;
  // Each character is a valid digit, so the length alone causes the refusal, and neither word is
  // stored.
  EXPECT_EQ(ConvertHex(text.c_str(), &low, &high), FALSE);
  std::string printed = out.Take();
  EXPECT_EQ(printed.rfind("\tERROR: String 111", 0), 0u);
  EXPECT_LE(printed.size(), MAX_PRINT_BUFFER - 1);
  EXPECT_EQ(low, kUntouched);
  EXPECT_EQ(high, kUntouched);
}

struct DecCase {
  const char* text;
  BOOLEAN ok;
  U32 value;
};

// The value is written on failure too: "12x" fails with 12, the digits before the bad character,
// and the empty text fails with 0. Only the return value tells the cases apart. "1A" gives 1 * 10
// + 10 = 20.
constexpr DecCase kDecCases[] = {
    {"", FALSE, 0},          {"0", TRUE, 0},
    {"42", TRUE, 42},        {"4294967295", TRUE, 4294967295u},
    {"4294967296", TRUE, 0},  // modulo 2^32
    {"1A", TRUE, 20},         // a to f count as digits 10 to 15
    {"f", TRUE, 15},         {"12x", FALSE, 12},
    {"x", FALSE, 0},         {"-5", FALSE, 0},
    {" 5", FALSE, 0},
};

TEST(ConvertDec, TableOfTexts) {
  for (const DecCase& c : kDecCases) {
    U32 value = kUntouched;
    StdoutCapture out;
    BOOLEAN ok = ConvertDec(c.text, &value);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(out.Take(), "");  // fails silently
  }
}

TEST(StringLength, CountsTheTerminator) {
  EXPECT_EQ(stringLength(""), 1u);
  EXPECT_EQ(stringLength("abc"), 4u);
  // 600 characters make sure that the count is not held in a single byte.
  EXPECT_EQ(stringLength(std::string(600, 'x').c_str()), 601u);
}

// Major is the top byte; firmware fields are decimal and NVDATA fields hexadecimal, each at least
// two digits, and the widest word fits the text whole.
TEST(VersionText, MajorFirstInEachBase) {
  struct VersionCase {
    U32 version;
    const char* decimal;
    const char* hex;
  };
  // Each byte becomes one field: 0xFF64090A splits into FF, 64, 09 and 0A, which read 255, 100, 09
  // and 10 in decimal. The widest decimal text takes 15 characters plus the terminator.
  constexpr VersionCase kCases[] = {
      {0x00000000, "00.00.00.00", "00.00.00.00"},     {0x0E000201, "14.00.02.01", "0e.00.02.01"},
      {0x01020304, "01.02.03.04", "01.02.03.04"},     {0xFF64090A, "255.100.09.10", "ff.64.09.0a"},
      {0xFFFFFFFF, "255.255.255.255", "ff.ff.ff.ff"},
  };
  for (const VersionCase& c : kCases) {
    SCOPED_TRACE(c.decimal);
    EXPECT_STREQ(DecimalVersionText(c.version).text, c.decimal);
    EXPECT_STREQ(HexVersionText(c.version).text, c.hex);
  }
}

TEST(CharConversion, EveryCharacter) {
  // The counter is an int because a signed 8-bit CHAR could never reach 128. Values below 0 stand
  // for the bytes 0x80 to 0xFF, which must come back as illegal.
  for (int c = -128; c < 128; ++c) {
    CHAR ch = static_cast<CHAR>(c);
    U8 expected = ILLEGAL_CHAR_TO_NUM;
    if (c >= '0' && c <= '9') expected = static_cast<U8>(c - '0');
    if (c >= 'a' && c <= 'f') expected = static_cast<U8>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') expected = static_cast<U8>(c - 'A' + 10);
    EXPECT_EQ(pal_axtoi(ch), expected) << c;
    EXPECT_EQ(CharToInt(ch, 16), expected) << c;
    EXPECT_EQ(CharToInt(ch, 10), expected) << c;  // the base is not consulted
  }
  // The loop compares with the illegal marker by name; this line fixes its number as well.
  EXPECT_EQ(CharToInt('G', 16), 0xFF);
  EXPECT_EQ(CharToInt('b', 10), 11);
}

}  // namespace
