// The JSON writer: whatever bytes reach a string, the document is valid JSON.
#include "util/jsonwriter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace {

std::string OneString(const std::string& text) {
  JsonWriter w;
  w.BeginObject();
  w.Member("s", text);
  w.EndObject();
  return w.Text();
}

TEST(JsonWriter, EscapesQuotesBackslashesAndControlBytes) {
  struct Row {
    std::string in;
    std::string escaped;  // what the writer puts between the quotes
  } rows[] = {
      {"plain", "plain"},
      {"a\"b", "a\\\"b"},
      {"back\\slash", "back\\\\slash"},
      {"\t\n\r", "\\t\\n\\r"},
      {std::string("nul\0byte", 8), "nul\\u0000byte"},
      {"\x01\x1f\x7f", "\\u0001\\u001f\\u007f"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},                            // valid UTF-8 kept
      {"\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd"},                  // invalid bytes become U+FFFD
      {"\xc3", "\xef\xbf\xbd"},                                  // a sequence cut short
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate is not UTF-8
      {"\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // nor is an overlong form
  };
  for (const Row& row : rows) {
    std::string out;
    JsonWriter::Escape(row.in, out);
    EXPECT_EQ(out, row.escaped);
    nlohmann::json parsed = nlohmann::json::parse(OneString(row.in));
    EXPECT_TRUE(parsed["s"].is_string());
  }
}

TEST(JsonWriter, NestedValuesParseBack) {
  JsonWriter w;
  w.BeginObject();
  w.MemberUnsigned("n", 4294967295u);
  w.MemberBool("b", true);
  w.MemberNull("z");
  w.Key("empty");
  w.BeginArray();
  w.EndArray();
  w.Key("list");
  w.BeginArray();
  w.String("x");
  w.BeginObject();
  w.Member("k", "v");
  w.EndObject();
  w.EndArray();
  w.EndObject();
  nlohmann::json j = nlohmann::json::parse(w.Text());
  EXPECT_EQ(j["n"], 4294967295u);
  EXPECT_EQ(j["b"], true);
  EXPECT_TRUE(j["z"].is_null());
  EXPECT_TRUE(j["empty"].empty());
  EXPECT_EQ(j["list"][1]["k"], "v");
}

// Arbitrary bytes, as a board name or a file name may hold: the document always parses, and text
// that was valid UTF-8 comes back unchanged.
TEST(JsonWriter, ArbitraryBytesAlwaysGiveValidJson) {
  std::mt19937 random(20261221);
  for (int round = 0; round < 3000; round++) {
    std::string text(random() % 40, '\0');
    for (char& c : text)
      c = static_cast<char>(random() & 0xFF);
    nlohmann::json parsed;
    ASSERT_NO_THROW(parsed = nlohmann::json::parse(OneString(text))) << round;
    bool ascii = true;
    for (char c : text)
      ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      EXPECT_EQ(parsed["s"].get<std::string>(), text);
    }
  }
}

}  // namespace
