// VPD description files and Ethernet settings files: what is written reads back, and the
// reader follows the token rules the utility uses.
#include <gtest/gtest.h>

#include "image.h"

using namespace tamsel::image;

namespace {

// Checks the VPD and Ethernet text formats in both directions: parameters are written as text and
// read back, and handwritten texts probe the reader's rules. The two helpers pass a string's
// characters to the parsers as bytes, with the length taken from the view, so a zero byte inside
// the text does not shorten it. VPD results are compared as binary images, Ethernet results as
// ordered settings with their decoded meaning. Parameter checks are tested beside the readers,
// since both must refuse bad values.
VpdFileInfo ReadVpd(std::string_view text) {
  return ParseVpdFile(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
EthFileInfo ReadEth(std::string_view text) {
  return ParseEthFile(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(ImageVpd, EveryStyleBuildsTheSameImage) {
  for (VpdStyle style : {VpdStyle::OnePerLine, VpdStyle::EqualsSigns, VpdStyle::OneLine}) {
    for (bool comments : {true, false}) {
      VpdParams p;
      p.style = style;
      p.comments = comments;
      // Outside quotes, an equals sign or space separates tokens and a semicolon starts a comment;
      // here all three must survive as plain text.
      p.idString = "Quoted = text; with spaces";
      const std::string file = BuildVpdFile(p);
      const VpdFileInfo vi = ReadVpd(file);
      EXPECT_TRUE(vi.ok) << file << (vi.problems.empty() ? "" : vi.problems.front());
      // The image read from the text must equal the one built directly from the same parameters,
      // whatever the style or comments.
      EXPECT_EQ(vi.image, BuildVpdImage(p)) << file;
      EXPECT_TRUE(vi.notes.empty()) << vi.notes.front();
      EXPECT_FALSE(vi.stoppedAt.has_value());
    }
  }
}

TEST(ImageVpd, ImageLayoutAndChecksum) {
  VpdParams p;
  const Bytes img = BuildVpdImage(p);
  ASSERT_GE(img.size(), 3u);
  EXPECT_EQ(img[0], 0x82);
  // The length is stored low byte first, so 0x0102 would appear as 02 01.
  EXPECT_EQ(img[1] | (img[2] << 8), static_cast<int>(p.idString.size()));
  EXPECT_EQ(img.back(), 0x78);
  // Everything up to and including the RV checksum byte sums to 0 modulo 256.
  const std::string s(img.begin(), img.end());
  const size_t rv = s.find("RV\x01");
  ASSERT_NE(rv, std::string::npos);
  // The four bytes added to the offset are R, V, the length byte and the checksum itself.
  EXPECT_EQ(ByteSum(std::span<const uint8_t>(img).first(rv + 4)), 0);
  // The read-write area: RW with 0x0F reserved zero bytes, then the end tag.
  const size_t rw = s.find("RW\x0F");
  ASSERT_NE(rw, std::string::npos);
  // From the R of RW to the end there are 3 + 15 + 1 = 19 bytes, so nothing may follow the end
  // tag.
  EXPECT_EQ(img.size(), rw + 3 + 0x0F + 1);
}

TEST(ImageVpd, ReaderFollowsTheTokenRules) {
  const struct {
    const char* name;
    const char* text;
    bool ok;
    // The bytes expected even when reading fails: what was produced before the fault stays, as in
    // the wrong-length row, which ends with the keyword and its length 8. In the checksum row the
    // bytes before the checksum are 0x34, 0, 0 and the length 0x01, together 0x35, so 0xCB
    // completes 0x100.
    std::vector<uint8_t> image;
  } cases[] = {
      {"separators, tabs, blank lines and comments",
       "; a comment\n\n\tLR_ID_STRING_TAG = 0x82\r\nLR_ID_STRING_LENGTH=0x0002 LR_ID_STRING \"a "
       "b\"\n"
       "LR_VPD_TAG 0x90 LR_VPD_LENGTH 0x0004 ; comment = here\nVPD_KEYWORD PN VPD_LENGTH 0x01 "
       "VPD_DATA x\nSR_END_TAG\n",
       true,
       {0x82, 2, 0, 'a', ' ', 'b', 0x90, 4, 0, 'P', 'N', 1, 'x', 0x78}},
      {"checksum after bytes summing to 0x34",
       "LR_ID_STRING_TAG 0x34 LR_ID_STRING_LENGTH 0x0000 LR_ID_STRING \"\" VPD_KEYWORD \"\" "
       "VPD_LENGTH 0x01 VPD_DATA CHECKSUM",
       true,
       {0x34, 0, 0, 0x01, 0xCB}},
      {"reserved with length 0",
       "LR_ID_STRING_TAG 0x82 LR_ID_STRING_LENGTH 0x0000 LR_ID_STRING x VPD_KEYWORD RW VPD_LENGTH "
       "0x00 VPD_DATA RESERVED",
       true,
       {0x82, 0, 0, 'x', 'R', 'W', 0}},
      {"a token after the end tag ends the file",
       "LR_ID_STRING_TAG 0x82 LR_ID_STRING_LENGTH 0x0001 LR_ID_STRING x SR_END_TAG bogus "
       "VPD_KEYWORD ZZ",
       true,
       {0x82, 1, 0, 'x', 0x78}},
      {"text ends at the first zero byte",
       "LR_ID_STRING_TAG 0x82 LR_ID_STRING_LENGTH 0x0001 LR_ID_STRING x\0SR_END_TAG",
       true,
       {0x82, 1, 0, 'x'}},
      {"value of the wrong length",
       "LR_ID_STRING_TAG 0x82 LR_ID_STRING_LENGTH 0x0001 LR_ID_STRING x VPD_KEYWORD PN VPD_LENGTH "
       "0x08 VPD_DATA 1234567",
       false,
       {0x82, 1, 0, 'x', 'P', 'N', 8}},
      {"no identifier section", "VPD_KEYWORD PN VPD_LENGTH 0x01 VPD_DATA x", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Measuring the literal stops at its first zero byte. The row that tests this adds 11, the
    // zero byte and the ten characters of SR_END_TAG, so the reader really receives text it has to
    // ignore.
    const std::string_view text(
        c.text, std::char_traits<char>::length(c.text) +
                    (std::string_view(c.name) == "text ends at the first zero byte" ? 11 : 0));
    const VpdFileInfo vi = ReadVpd(text);
    EXPECT_EQ(vi.ok, c.ok) << (vi.problems.empty() ? "" : vi.problems.front());
    EXPECT_EQ(vi.image, c.image);
  }
}

TEST(ImageVpd, NumbersAreReadFromTheirThirdCharacter) {
  const VpdFileInfo vi =
      ReadVpd("LR_ID_STRING_TAG 82 LR_ID_STRING_LENGTH 0x0001 LR_ID_STRING x SR_END_TAG");
  EXPECT_TRUE(vi.ok);
  // Skipping two characters of "82" leaves no digits, so the tag becomes 0. The file is still
  // accepted, and the oddity appears only in the notes.
  EXPECT_EQ(vi.image, (Bytes{0x00, 1, 0, 'x', 0x78}));
  ASSERT_EQ(vi.notes.size(), 2u);
  EXPECT_NE(vi.notes[0].find("reads as 0"), std::string::npos);
  EXPECT_NE(vi.notes[1].find("not 0x82"), std::string::npos);
}

TEST(ImageVpd, LengthMismatchNamesBothLengths) {
  const VpdFileInfo vi = ReadVpd(
      "LR_ID_STRING_TAG 0x82 LR_ID_STRING_LENGTH 0x0001 LR_ID_STRING x VPD_KEYWORD PN VPD_LENGTH "
      "0x08 VPD_DATA 1234567");
  ASSERT_EQ(vi.problems.size(), 1u);
  EXPECT_EQ(vi.problems[0], "keyword PN: value \"1234567\" has length 0x7, expected 0x8");
}

TEST(ImageVpd, RefusesWhatTheImageCannotHold) {
  VpdParams p;
  p.areas = DefaultVpdAreas();
  // Each keyword takes 2 + 1 + 40 = 43 bytes, so these eight alone add 344 bytes, past the limit
  // of 256.
  for (int i = 0; i < 8; ++i)
    p.areas[0].keywords.push_back(
        {"V" + std::to_string(i), VpdData::Text, std::string(40, 'v'), {}});
  EXPECT_NE(CheckVpdParams(p).find("more than 256"), std::string::npos);
  // The file is written despite the failed check, which lets the reader's own limit be tested on
  // the same parameters.
  const VpdFileInfo vi = ReadVpd(BuildVpdFile(p));
  EXPECT_FALSE(vi.ok);
  EXPECT_NE(vi.problems.back().find("longer than 256 bytes"), std::string::npos);

  VpdParams q;
  q.idString = "has a \" quote";
  EXPECT_FALSE(CheckVpdParams(q).empty());
  // The stated length 0x32 is 50, which matches the string, so a length mismatch cannot be the
  // cause of this refusal.
  const VpdFileInfo longToken = ReadVpd(
      "LR_ID_STRING_TAG 0x82 LR_ID_STRING_LENGTH 0x0032 LR_ID_STRING " + std::string(50, 'x'));
  EXPECT_FALSE(longToken.ok);
}

TEST(ImageEth, SettingsReadBack) {
  EthParams p;
  p.hostName = "tamsel-host";
  p.flags = 0x1000021;  // seven digits: written without the 0x prefix
  p.mediaState = 0x83;
  p.mac = std::array<uint8_t, 6>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  p.ipAddress = "192.168.1.2";
  p.dns2 = "10.0.0.1";
  EXPECT_TRUE(CheckEthParams(p).empty());
  const EthFileInfo ei = ReadEth(BuildEthFile(p));
  EXPECT_TRUE(ei.problems.empty()) << ei.problems.front();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"EP_HOST_NAME", "HostName \"tamsel-host\""},
      {"EP_FLAGS", "Flags = 0x01000021"},
      {"EP_MEDIASTATE_FLAGS", "MediaState = 0x83"},
      {"EP_MAC_ADDRESS", "MacAddress bytes 55 44 33 22 11 00"},
      {"EP_STATIC_IP_ADDRESS", "StaticIpAddress IPv4Addr = 0xC0A80102"},
      {"EP_STATIC_DNS2_ADDRESS", "StaticDNS2IpAddress IPv4Addr = 0x0A000001"},
  };
  ASSERT_EQ(ei.settings.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ei.settings[i].name, expected[i].first);
    EXPECT_EQ(ei.settings[i].meaning, expected[i].second);
  }
}

TEST(ImageEth, Ipv6AppliesToTheAddressesAfterIt) {
  const EthFileInfo ei = ReadEth(
      "EP_STATIC_IP_ADDRESS 1.2.3.4\nEP_IPV6 1\nEP_STATIC_GATEWAY_ADDRESS "
      "fe80:0:0:0:0:0:0:1\nbogus EP_FLAGS 0x1\n");
  EXPECT_TRUE(ei.problems.empty());
  // The three are the first address, EP_IPV6 itself and the gateway. The unknown token ends the
  // reading without a problem, so the EP_FLAGS after it is not counted.
  ASSERT_EQ(ei.settings.size(), 3u);
  EXPECT_EQ(ei.settings[0].meaning, "StaticIpAddress IPv4Addr = 0x01020304");
  // Groups are joined in pairs into 32-bit words, highest first: fe80 and 0 give FE800000, and the
  // last 0 and 1 give 00000001.
  EXPECT_EQ(ei.settings[2].meaning,
            "StaticGatewayIpAddress IPv6Addr[3..0] = FE800000 00000000 00000000 00000001");
  EXPECT_EQ(ei.stoppedAt, "bogus");
}

TEST(ImageEth, MalformedValuesAreRefused) {
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"EP_FLAGS", "EP_FLAGS without a value"},
      {"EP_MEDIASTATE_FLAGS", "EP_MEDIASTATE_FLAGS without a value"},
      {"EP_FLAGS 0xZZ", "is not a hexadecimal number"},
      {"EP_FLAGS 0x00000001", "is too long"},
      {"EP_MAC_ADDRESS 00:11:22:33:44", "six hexadecimal octets"},
      {"EP_STATIC_IP_ADDRESS 1.2.3.256", "dotted IPv4"},
      {"EP_IPV6 1 EP_STATIC_DNS1_ADDRESS fe80::1", "eight colon-separated"},
  };
  for (const auto& c : cases) {
    const EthFileInfo ei = ReadEth(c.text);
    // Exactly one problem is expected, so a bad value must not cause follow-on reports.
    ASSERT_EQ(ei.problems.size(), 1u) << c.text;
    EXPECT_NE(ei.problems[0].find(c.problem), std::string::npos) << ei.problems[0];
  }
  EthParams p;
  p.ipv6 = true;
  p.ipAddress = "1.2.3.4";
  // With IPv6 selected, a dotted IPv4 address must be refused before any file is written.
  EXPECT_FALSE(CheckEthParams(p).empty());
}

// As the utility reads it: the text ends at its first zero byte, and a byte before it that is not
// text (a control byte, DEL, anything above 0x7E) refuses the whole file, named with its offset.
TEST(ImageEth, TextThatIsNotPlainIsRefused) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    const char* problem;  // nullptr: read
    size_t settings;
  } cases[] = {
      {"EP_HOST_NAME a\x01"s, "not plain text: byte 0x01 at offset 14", 0},
      {"EP_HOST_NAME \x1b[2J"s, "not plain text: byte 0x1B at offset 13", 0},
      {"EP_HOST_NAME a\x7f"s, "not plain text: byte 0x7F at offset 14", 0},
      {"EP_FLAGS 0x1\nEP_HOST_NAME \xc3\xa9"s, "not plain text: byte 0xC3 at offset 26", 0},
      {"\xff\xfe"s, "not plain text: byte 0xFF at offset 0", 0},
      {"EP_HOST_NAME a\tb\r\nEP_FLAGS 0x1\n"s, nullptr, 2},
      {"EP_HOST_NAME a\0\x01\xff"s, nullptr, 1},
      {"\0EP_FLAGS 0x1"s, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const EthFileInfo ei = ReadEth(c.text);
    if (c.problem == nullptr) {
      EXPECT_TRUE(ei.problems.empty()) << ei.problems.front();
    } else {
      ASSERT_EQ(ei.problems.size(), 1u);
      EXPECT_EQ(ei.problems[0], c.problem);
    }
    EXPECT_EQ(ei.settings.size(), c.settings);
  }
}

}  // namespace
