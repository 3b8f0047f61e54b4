// The recording format: what the writer makes reads back the same, and the reader refuses every
// recording that is not whole, in order, unchanged and of this format, saying where.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "record/recording.h"

namespace {

// Read in binary so that every byte, line ends included, reaches the reader unchanged: the tests
// compare whole texts and cut at exact offsets. A file that can't be opened gives an empty string,
// which then shows up as a failed parse or a failed search in the caller.
std::string Seed() {
  std::ifstream in(EMU_SEED_RECORDING, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The seed with the first `from` replaced by `to`.
std::string Edited(const std::string& from, const std::string& to) {
  std::string text = Seed();
  size_t at = text.find(from);
  // EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and this function
  // returns a string. If the seed no longer holds `from`, the failure is recorded here and the
  // unedited text goes back.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Exchanges are indexed from 0 and requests numbered from 1, so exchanges[5] is request 6, the
// command with both data-out and data-in. Comparing the serialized text with the input requires
// the seed file itself to be in the exact form the writer produces.
TEST(Recording, SeedReadsAndWritesBackTheSame) {
  const std::string text = Seed();
  emu::rec::Recording r;
  std::string error;
  ASSERT_TRUE(emu::rec::Parse(text, r, error)) << error;
  EXPECT_EQ(r.maker, "tamsel-emu/1.0.0");
  EXPECT_EQ(r.driver, "20.100.00.00");
  ASSERT_EQ(r.exchanges.size(), 11u);
  EXPECT_EQ(r.exchanges[5].summary(), "command ioc=0 function=0x03 on /dev/vorn2ctl");
  EXPECT_EQ(r.exchanges[5].dataIn, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(emu::rec::Serialize(r), text);
  EXPECT_EQ(emu::rec::DriverVersionOf(r.exchanges[2].block), "20.100.00.00");
}

// The versions hold what could break a header split at spaces and line ends: nothing at all, a
// space, a backslash, a line feed and a control byte. A recording without exchanges is enough, as
// the version stands in the header.
TEST(Recording, DriverVersionIsOneWordWhateverItHolds) {
  emu::rec::Recording r;
  r.maker = "tamsel-emu/1.0.0";
  const std::string versions[] = {"", "?", "a b\\c", "x\ny\x7f"};
  for (const std::string& version : versions) {
    r.driver = version;
    emu::rec::Recording back;
    std::string error;
    const std::string text = emu::rec::Serialize(r);
    ASSERT_TRUE(emu::rec::Parse(text, back, error)) << error << "\n" << text;
    EXPECT_EQ(back.driver, version);
    const std::string header = text.substr(0, text.find('\n'));
    // Four words make three spaces. A raw space in the version would add a fourth, and a raw line
    // feed would end the header early.
    EXPECT_EQ(std::count(header.begin(), header.end(), ' '), 3) << header;
  }
}

TEST(Recording, BadRecordingsAreRefusedWithWhereAndWhy) {
  const std::string seed = Seed();
  struct Row {
    const char* name;
    std::string text;
    std::string message;
  };
  const Row rows[] = {
      {"empty", "", "not a recording (the file is empty)"},
      {"no header line", "tamsel-emu-recording 1", "not a recording (no header line)"},
      {"foreign", "hello\n", "not a recording (the first line is not a recording header)"},
      {"newer format", Edited("recording 1 ", "recording 7 "),
       "recording format 7 is not supported (this tamsel-emu reads format 1)"},
      {"header field missing", Edited(" driver=20.100.00.00", ""), "line 1: malformed header"},
      {"truncated mid-line", seed.substr(0, seed.size() - 1),
       "line 13: the recording is truncated (its last line has no line end)"},
      {"no end line", seed.substr(0, seed.rfind("end ")),
       "the recording is truncated (no end line after request 11)"},
      {"text after the end", seed + "12 close /dev/vorn2ctl -> ok\n",
       "line 14: text after the end line"},
      {"wrong count", Edited("end 11 ", "end 12 "),
       "line 13: the end line counts 12 requests, the recording holds 11"},
      {"changed value", Edited("data-in=01020304", "data-in=01020305"),
       "the recording has been changed since it was made (its checksum does not match)"},
      {"renumbered", Edited("\n2 open", "\n3 open"), "line 3: request 3 out of order (expected 2)"},
      {"leading zero", Edited("\n2 open", "\n02 open"),
       "line 3: request 02 out of order (expected 2)"},
      {"unknown kind", Edited("2 open", "2 opened"),
       "line 3: request 2: unknown request kind 'opened'"},
      {"other node", Edited("2 open /dev/vorn2ctl ", "2 open /etc/passwd "),
       "line 3: request 2: '/etc/passwd' is not a control node"},
      {"code of another request",
       Edited("3 info /dev/vorn2ctl code=0xC05C4C11", "3 info /dev/vorn2ctl code=0xC00C4C18"),
       "line 4: request 3: request code 0xC00C4C18 is not that of info"},
      {"short block", Edited("-> ok block=00000000", "-> ok block=000000"),
       "line 4: request 3: the answered block is missing or not whole"},
      {"odd hex", Edited("data-out=abcd", "data-out=abc"),
       "line 7: request 6: a malformed message frame or data-out"},
      {"upper-case hex", Edited("data-out=abcd", "data-out=ABCD"),
       "line 7: request 6: a malformed message frame or data-out"},
      {"frame of another size", Edited("sgl=3 reply=16", "sgl=4 reply=16"),
       "line 7: request 6: the message frame does not have the size the command gives"},
      {"buffer of another size", Edited("reply=16 in=4", "reply=16 in=5"),
       "line 7: request 6: the answered buffers do not have the sizes the command gives"},
      {"unreadable answered", Edited("unreadable -> EFAULT", "unreadable -> ok"),
       "line 11: request 10: an unreadable request answered ok"},
      {"unknown errno", Edited("-> EIO", "-> EWHAT"), "line 9: request 8: unknown answer 'EWHAT'"},
      {"second spelling", Edited("ioc=1 port=0", "ioc=0x1 port=0"),
       "line 5: request 4: not in the recording's form"},
      {"two spaces", Edited("2 open /dev/vorn2ctl", "2 open  /dev/vorn2ctl"),
       "line 3: request 2: '' is not a control node"},
      {"extra field", Edited("-> EINVAL\n10", "-> EINVAL x=1\n10"),
       "line 10: request 9: unexpected text in the answer"},
  };
  // EXPECT lets the remaining rows run after one fails, and the row's name tells which it was.
  for (const Row& row : rows) {
    emu::rec::Recording r;
    std::string error;
    EXPECT_FALSE(emu::rec::Parse(row.text, r, error)) << row.name;
    EXPECT_EQ(error, row.message) << row.name;
  }
}

TEST(Recording, ReplayerFollowsTheRecordingAndNamesTheFirstDifference) {
  emu::rec::Recording r;
  std::string error;
  ASSERT_TRUE(emu::rec::Parse(Seed(), r, error)) << error;
  emu::rec::Replayer replayer(r);
  std::string why;
  // Five answered requests leave the replayer waiting for request 6, exchanges[5].
  for (size_t i = 0; i < 5; ++i)
    ASSERT_NE(replayer.next(r.exchanges[i], why), nullptr) << why;
  EXPECT_EQ(replayer.unfinished(),
            "replay: the run ended after request 5 of the 11 recorded; the next was command ioc=0 "
            "function=0x03 on /dev/vorn2ctl");
  // Each altered request starts from a fresh copy, so it differs in one place only. Byte positions
  // in the messages count from 0: frame[3] is "message byte 3".
  emu::rec::Exchange made = r.exchanges[5];
  made.frame[3] = 0x04;
  EXPECT_EQ(replayer.next(made, why), nullptr);
  EXPECT_EQ(why,
            "replay: request 6 differs from the recording: the run made command ioc=0 "
            "function=0x04 on /dev/vorn2ctl, the recording has command ioc=0 function=0x03 on "
            "/dev/vorn2ctl (first difference: message byte 3)");
  made = r.exchanges[5];
  // The recorded data-out is ab cd, so this changes its second byte.
  made.dataOut[1] = 0;
  EXPECT_EQ(replayer.next(made, why), nullptr);
  EXPECT_NE(why.find("(first difference: data-out byte 1)"), std::string::npos) << why;
  made = r.exchanges[5];
  made.ioc = 1;
  EXPECT_EQ(replayer.next(made, why), nullptr);
  EXPECT_NE(why.find("(first difference: IOC number)"), std::string::npos) << why;
  // Starting again at 5 shows that the three refused requests did not move the replayer on: it
  // still expects request 6.
  for (size_t i = 5; i < r.exchanges.size(); ++i)
    ASSERT_NE(replayer.next(r.exchanges[i], why), nullptr) << why;
  EXPECT_EQ(replayer.unfinished(), "");
  // With all 11 used up, even a request that was recorded is refused, and it is numbered 12 by its
  // place in the run.
  EXPECT_EQ(replayer.next(r.exchanges[0], why), nullptr);
  EXPECT_EQ(why,
            "replay: request 12 (open on /dev/vorn2ctl_fd) is not in the recording, which ends "
            "after request 11");
}

}  // namespace
