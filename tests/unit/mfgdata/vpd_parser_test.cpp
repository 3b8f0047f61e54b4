// The description-file tokenizer and the VPD image the parser builds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pal/linux/linuxpal_memory.h"
#include "primitiv/parsvpd.h"

namespace {

// Tokens returned before the end or a refusal, and which of the two ended the run.
struct Tokens {
  std::vector<std::string> tokens;
  bool refused = false;
};

// The tokenizer works on shared state: StartVPDText sets the text and each successful GetVPDString
// leaves its token in vpdString, so the token is copied before the next call. A false return means
// either end of text or a refusal; VPDTextRefused tells them apart.
Tokens Tokenize(const std::string& text) {
  Tokens t;
  testing::internal::CaptureStdout();
  if (StartVPDText(text.data(), static_cast<U32>(text.size()))) {
    while (GetVPDString()) {
      t.tokens.emplace_back(vpdString);
    }
  }
  t.refused = VPDTextRefused();
  (void)testing::internal::GetCapturedStdout();
  return t;
}

struct TokenCase {
  const char* name;
  std::string text;
  std::vector<std::string> tokens;
  bool refused;
};

TEST(VpdTokenizer, SplitsTextIntoTokens) {
  const std::string max49(49, 'x');
  const TokenCase cases[] = {
      {"spaces, equals and line ends",
       "A=B  C = D\r\nE\n\nF",
       {"A", "B", "C", "D", "E", "F"},
       false},
      {"tabs before a token", "\t\tA \tB", {"A", "B"}, false},
      {"a tab or semicolon inside a token", "A\tB C;D", {"A\tB", "C;D"}, false},
      {"comment lines", "; note\nA ; rest of line\n;last", {"A"}, false},
      {"quoted section", "X \"a b=;c\"d", {"X", "a b=;cd"}, false},
      {"two quotes give an empty token", "\"\" B", {"", "B"}, false},
      {"quoted line end", "\"a\nb\"", {"a\nb"}, false},
      {"longest token", max49 + " B", {max49, "B"}, false},
      {"token one too long", max49 + "y B", {}, true},
      {"unclosed quote", "A \"bc", {"A"}, true},
      // The text ends at its first zero byte: what follows is never read, not even refused.
      {"zero byte ends the text", std::string("A\0B\x01", 4), {"A"}, false},
      {"zero byte after the last line", std::string("A B\n\0", 6), {"A", "B"}, false},
      {"zero byte first", std::string("\0A", 2), {}, false},
      {"control byte before a zero byte", std::string("A\x01\0", 3), {}, true},
      {"control byte", "A\x01", {}, true},
      {"byte above ASCII", "A \xC3\xA9", {}, true},
      {"empty text", "", {}, false},
  };
  for (const TokenCase& c : cases) {
    Tokens t = Tokenize(c.text);
    EXPECT_EQ(t.tokens, c.tokens) << c.name;
    EXPECT_EQ(t.refused, c.refused) << c.name;
  }
}

// Runs the parser and hands back a copy of the image, with the printed text if asked for. Each
// refused text is also checked to leave a null image and a size of 0.
std::vector<U8> Parse(const std::string& text, bool* ok, std::string* output = nullptr) {
  U8* image = nullptr;
  U32 size = 0;
  testing::internal::CaptureStdout();
  *ok = parseVpd(text.data(), static_cast<U32>(text.size()), &image, &size) != FALSE;
  std::string out = testing::internal::GetCapturedStdout();
  if (output != nullptr) *output = out;
  std::vector<U8> bytes(image, image + size);
  if (!*ok) {
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(size, 0u);
  }
  // The parser allocates the image and the caller has to free it, so the bytes are copied out
  // first.
  MemFree(image);
  return bytes;
}

// Identifier block put ahead of the test bodies; it becomes the four bytes 82 01 00 74, the length
// stored low byte first.
constexpr const char* kId = "LR_ID_STRING_TAG 0x82 LR_ID_STRING_LENGTH 0x0001 LR_ID_STRING t\n";

TEST(VpdParser, ChecksumMakesTheImageAddUpToZero) {
  bool ok = false;
  // 82 01 00 74 90 04 00 52 56 01 add up to 0x34 modulo 256: the checksum is 0xCC.
  std::vector<U8> image = Parse(std::string(kId) +
                                    "LR_VPD_TAG 0x90 LR_VPD_LENGTH 0x0004\n"
                                    "VPD_KEYWORD RV VPD_LENGTH 0x01 VPD_DATA CHECKSUM SR_END_TAG",
                                &ok);
  ASSERT_TRUE(ok);
  // The length 4 covers the keyword's three header bytes and the one checksum byte. The end tag
  // 0x78 comes after the checksum and is not part of the sum.
  const std::vector<U8> expected = {0x82, 0x01, 0x00, 't',  0x90, 0x04,
                                    0x00, 'R',  'V',  0x01, 0xCC, 0x78};
  EXPECT_EQ(image, expected);
  // An empty range sums to 0, and its null pointer is accepted.
  EXPECT_EQ(calcVPDChecksum(nullptr, 0), 0);
}

TEST(VpdParser, ReservedFillsTheStatedLength) {
  bool ok = false;
  // A stated length of 0 adds no filler, so the resource length 3 is just the keyword's header:
  // two letters and the length byte.
  std::vector<U8> none = Parse(std::string(kId) +
                                   "LR_VPD_TAG 0x91 LR_VPD_LENGTH 0x0003 "
                                   "VPD_KEYWORD RW VPD_LENGTH 0x00 VPD_DATA RESERVED SR_END_TAG",
                               &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(none, (std::vector<U8>{0x82, 0x01, 0x00, 't', 0x91, 0x03, 0x00, 'R', 'W', 0x00, 0x78}));
  // No LR_VPD_TAG here, so the keyword follows the identifier directly; the three reserved bytes
  // are zeros.
  std::vector<U8> three =
      Parse(std::string(kId) + "VPD_KEYWORD RW VPD_LENGTH 0x03 VPD_DATA RESERVED SR_END_TAG", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(three, (std::vector<U8>{0x82, 0x01, 0x00, 't', 'R', 'W', 0x03, 0, 0, 0, 0x78}));
}

// Each area's stated length covers exactly its keyword records, up to the next area or the end
// tag; one that disagrees refuses the file, in whichever area it is.
TEST(VpdParser, AreaLengthsMustMatchTheirRecords) {
  const std::string areas =
      "LR_VPD_TAG 0x90 LR_VPD_LENGTH 0x0005 VPD_KEYWORD PN VPD_LENGTH 0x02 VPD_DATA ab "
      "LR_VPD_TAG 0x91 LR_VPD_LENGTH ";
  bool ok = false;
  std::vector<U8> image = Parse(std::string(kId) + areas +
                                    "0x0004 VPD_KEYWORD RW VPD_LENGTH 0x01 VPD_DATA RESERVED "
                                    "SR_END_TAG",
                                &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(image.size(), 4u + 3 + 5 + 3 + 4 + 1);
  for (const char* wrong : {"0x0003", "0x0005", "0x0000"}) {
    std::string output;
    Parse(std::string(kId) + areas + wrong +
              " VPD_KEYWORD RW VPD_LENGTH 0x01 VPD_DATA RESERVED SR_END_TAG",
          &ok, &output);
    EXPECT_FALSE(ok) << wrong;
    EXPECT_NE(output.find("LR_VPD_LENGTH " + std::string("0x") + std::string(wrong + 2) +
                          " of area LR_VPD_TAG 0x91"),
              std::string::npos)
        << output;
  }
}

TEST(VpdParser, ImageFillsItsFieldExactly) {
  // 4 identifier bytes, 3 + 248 reserved bytes and the end tag: exactly 256.
  bool ok = false;
  std::string text =
      std::string(kId) + "VPD_KEYWORD RW VPD_LENGTH 0xF8 VPD_DATA RESERVED SR_END_TAG";
  std::vector<U8> image = Parse(text, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(image.size(), MAX_VPD_LENGTH);
  EXPECT_EQ(image.back(), 0x78);
  std::string output;
  // One reserved byte more, 0xF9 or 249, makes 4 + 3 + 249 + 1 = 257, which is over the limit.
  Parse(std::string(kId) + "VPD_KEYWORD RW VPD_LENGTH 0xF9 VPD_DATA RESERVED SR_END_TAG", &ok,
        &output);
  EXPECT_FALSE(ok);
  EXPECT_NE(output.find("\t\tERROR: The VPD image would be longer than 256 bytes.\n"),
            std::string::npos);
}

TEST(VpdParser, RefusesMalformedValues) {
  // Each body breaks one rule, and the message is matched as well, so a refusal for some other
  // reason does not pass. For example, 0x190 is 400 and does not fit the one-byte tag, and the
  // message for 0x00X0 quotes the digits without their prefix.
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"VPD_KEYWORD PNX VPD_LENGTH 0x01 VPD_DATA a SR_END_TAG",
       "\t\tERROR: VPD keyword \"PNX\" is not two characters.\n"},
      {"LR_VPD_TAG 0x190 LR_VPD_LENGTH 0x0000 SR_END_TAG",
       "\t\tERROR: LR_VPD_TAG value 0x190 is larger than 0xFF.\n"},
      {"LR_VPD_TAG 0x90 LR_VPD_LENGTH 0x10000 SR_END_TAG",
       "\t\tERROR: LR_VPD_LENGTH value 0x10000 is larger than 0xFFFF.\n"},
      {"LR_VPD_TAG 0x90 LR_VPD_LENGTH 0x00X0 SR_END_TAG",
       "\tERROR: String 00X0 is not a valid number\n"},
      {"LR_VPD_TAG 0x90 SR_END_TAG", "\t\tFailed to match String 1.\n"},
      {"VPD_KEYWORD PN VPD_LENGTH 0x01 VPD_DATA \"\" SR_END_TAG",
       "\t\tExpected Length 1 Actual Length 0.\n"},
      {"VPD_KEYWORD", "\t\tERROR: Invalid VPD_KEYWORD - Value pair.\n\n"},
      {"VPD_KEYWORD PN VPD_LENGTH", "\t\tERROR: Invalid VPD_LENGTH - Value pair.\n\n"},
  };
  for (const auto& c : cases) {
    bool ok = true;
    std::string output;
    Parse(std::string(kId) + c.body, &ok, &output);
    EXPECT_FALSE(ok) << c.body;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.body << "\n" << output;
  }
}

// The display reads only the 256 bytes of the field, whatever the lengths inside claim.
TEST(VpdDisplay, StaysInsideTheField) {
  auto page = std::make_unique<TESK2_CONFIG_PAGE_MAN_1>();
  std::memset(page.get(), 0, sizeof(*page));
  // Both lengths overrun the field. The resource claims 255 bytes from offset 7, and the keyword
  // PN claims 255 from offset 10, where only 246 of the 256 remain.
  const U8 head[] = {0x82, 0x01, 0x00, 'X', 0x90, 0xFF, 0x00, 'P', 'N', 0xFF};
  std::memcpy(page->VPD, head, sizeof(head));
  std::memset(page->VPD + sizeof(head), 'a', sizeof(page->VPD) - sizeof(head));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(PrintVpd(page.get()));
  std::string out = testing::internal::GetCapturedStdout();
  // The value is cut at the field's end, 256 - 10 = 246 characters, and the display then reports
  // the data as incomplete.
  EXPECT_NE(out.find("\n PN             : " + std::string(246, 'a') + "\n"), std::string::npos);
  EXPECT_NE(out.find("\n VPD information incomplete \n"), std::string::npos);

  // An identifier length that runs past the field.
  const U8 longId[] = {0x82, 0xFF, 0xFF};
  std::memcpy(page->VPD, longId, sizeof(longId));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(PrintVpd(page.get()));
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\n VPD information incomplete \n"), std::string::npos);
}

}  // namespace

namespace {

// Lines of megabytes: a comment or blank run of any length is skipped, a token of that length
// is refused after its 49th character.
TEST(VpdParser, LinesOfMegabytes) {
  // An identifier and an end tag already make a valid image, so a failure with the comment or the
  // blanks can only come from the long run.
  const std::string body = " SR_END_TAG";
  bool ok = false;
  // 4 << 20 is 4 MiB. The newline after the run ends the comment, so the identifier behind it is
  // still read.
  std::string longComment = ";" + std::string(4 << 20, 'c') + "\n" + kId + body;
  Parse(longComment, &ok);
  EXPECT_TRUE(ok);
  std::string longBlank = std::string(kId) + std::string(4 << 20, ' ') + body;
  Parse(longBlank, &ok);
  EXPECT_TRUE(ok);
  std::string output;
  // The message quotes just the first 49 of the 4 MiB characters, so the output stays short
  // however long the token is.
  std::string longToken = std::string(kId) + std::string(4 << 20, 't') + body;
  Parse(longToken, &ok, &output);
  EXPECT_FALSE(ok);
  EXPECT_NE(
      output.find("\t\tERROR: Token longer than 49 characters: " + std::string(49, 't') + "...\n"),
      std::string::npos);
}

}  // namespace
