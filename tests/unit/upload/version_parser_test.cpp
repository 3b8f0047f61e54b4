// The version text of "-testfw" and "-testbios": four parts of at most two characters.
#include <gtest/gtest.h>

#include <string>

#include "primitiv/versiontest.h"

namespace {

struct Case {
  std::string text;
  U32 value;
};

TEST(VersionParser, EveryFormOfTheText) {
  const Case cases[] = {
      {"07.15.08.00", 0x070F0800},     {"7.15.8.0", 0x070F0800},
      {"7.15.8.0.", 0x070F0800},   // a trailing '.' after four parts
      {"7.15.8.0.x", 0x070F0800},  // a bad part after the fourth ends the text
      {"1a.0.0.0", 0x14000000},    // 'a' counts as 10: 1 x 10 + 10
      {"ff.FF.0.0", 0xA5A50000},   // 15 x 10 + 15 = 165
      {"0.0.0.0", 0x00000000},         {"99.99.99.99", 0x63636363},
      {"7.15.8", INVALID_VERSION},      // three parts
      {"7.15.8.0.1", INVALID_VERSION},  // a fifth part
      {"7..8.0", INVALID_VERSION},      // an empty part
      {"7.x.8.0", INVALID_VERSION},     // a part that is not a number
      {".7.15.8.0", INVALID_VERSION},  {"7.15.8.", INVALID_VERSION},
      {"007.15.8.0", INVALID_VERSION},  // a part longer than two characters
      {"7.15.8.000", INVALID_VERSION}, {"7.15.8.0.123", INVALID_VERSION},
      {"7 .15.8.0", INVALID_VERSION},  {"-1.15.8.0", INVALID_VERSION},
      {"", INVALID_VERSION},           {".", INVALID_VERSION},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetVersionFromString(c.text.c_str()), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(GetVersionFromString(nullptr), INVALID_VERSION);
}

// Texts of hundreds of characters: refused at their first long part, never copied whole.
TEST(VersionParser, LongTextsAreRefused) {
  const std::string longPart(500, '1');
  const std::string longTail = "7.15.8.0." + std::string(400, '9');
  std::string manyParts;
  for (int i = 0; i < 150; i++)
    manyParts += "1.";
  for (const std::string& text : {longPart, longPart + ".1.1.1", "1.1.1." + longPart, longTail,
                                  manyParts, std::string(300, '.')}) {
    EXPECT_EQ(GetVersionFromString(text.c_str()), INVALID_VERSION) << text.substr(0, 20);
  }
}

}  // namespace
