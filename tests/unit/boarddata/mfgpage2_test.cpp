// CheckMfgPage2 against a scripted controller that keeps the current, default and persistent
// copies of manufacturing page 2: which copy is written, with what, the page-changed flag, and the
// lines printed, for each outcome of the header, the reads and the write.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fake_controller.h"
#include "primitiv/boarddata.h"

namespace {

using fake::ConfigReply;
using fake::Exchange;

constexpr uint8_t kAction = 0;         // request byte: the configuration action
constexpr uint8_t kLengthWords = 8;    // a 32-byte page: header, ChipId, six HwSettings words
constexpr uint16_t kRefused = 0x0022;  // the controller's answer to a refused action

// Manufacturing page 2 as the controller keeps it: three copies, and a status per action.
struct Page2Controller {
  Page2Controller(std::vector<uint8_t> currentCopy, std::vector<uint8_t> persistentCopy)
      : current(std::move(currentCopy)), persistent(std::move(persistentCopy)) {}

  std::vector<uint8_t> current;
  std::vector<uint8_t> persistent;
  uint8_t headerLength = kLengthWords;
  uint16_t status[8] = {};  // by action: 0 header, 1 current, 4 write persistent, 6 persistent
  std::vector<std::vector<uint8_t>> persistentWrites;

  fake::Answer operator()(const Exchange& ex) {
    fake::Answer a;
    const uint8_t action = ex.message[kAction];
    const uint16_t st = action < 8 ? status[action] : 0;
    a.reply = ConfigReply(0, headerLength, 2, 0x09, 0, st);
    if (st != 0) return a;
    if (action == 0x01) a.dataIn = current;
    if (action == 0x06) a.dataIn = persistent;
    if (action == 0x04) persistentWrites.push_back(ex.dataOut);
    return a;
  }
};

std::vector<uint8_t> Page2() {
  std::vector<uint8_t> page = {0x00, kLengthWords, 0x02, 0x09, 0x72, 0x00, 0x02, 0x00};
  for (uint8_t word = 1; word <= 6; word++) {
    const std::vector<uint8_t> hw = {0x5a, 0x00, word, 0x00};
    page.insert(page.end(), hw.begin(), hw.end());
  }
  return page;
}

struct Outcome {
  BOOLEAN result = FALSE;
  BOOLEAN changed = FALSE;
  std::string printed;
};

Outcome Check(Page2Controller* controller, bool failAlloc = false) {
  fake::State& s = fake::Reset();
  s.failMemAlloc = failAlloc;
  s.controller = [controller](const Exchange& ex) { return (*controller)(ex); };
  Outcome o;
  U16 status = 0xFFFF;
  U32 logInfo = 0xFFFFFFFF;
  o.changed = 0x55;
  o.result = CheckMfgPage2(fake::kAdapterHandle, &status, &o.changed, &logInfo);
  for (const auto& [text, cls] : s.output)
    o.printed += text;
  return o;
}

constexpr const char* kWriting = "\t\tWriting Current Mfg Page 2 Settings to NVRAM.\n";
constexpr const char* kMismatch = "\t\tMfg Page 2 Mismatch Detected.\n";

TEST(CheckMfgPage2, EqualCopiesWriteNothing) {
  Page2Controller c(Page2(), Page2());
  const Outcome o = Check(&c);
  EXPECT_TRUE(o.result);
  EXPECT_FALSE(o.changed);
  EXPECT_EQ(o.printed, "");
  EXPECT_TRUE(c.persistentWrites.empty());
}

TEST(CheckMfgPage2, DifferentCopiesPutTheCurrentCopyIntoThePersistentOne) {
  Page2Controller c(Page2(), Page2());
  c.persistent[20] ^= 0x01;  // one HwSettings byte
  const Outcome o = Check(&c);
  EXPECT_TRUE(o.result);
  EXPECT_TRUE(o.changed);
  EXPECT_EQ(o.printed, std::string(kMismatch) + kWriting);
  ASSERT_EQ(c.persistentWrites.size(), 1u);
  EXPECT_EQ(c.persistentWrites[0], Page2());
}

TEST(CheckMfgPage2, UnreadablePersistentCopyIsWrittenWithoutTheMismatchLine) {
  Page2Controller c(Page2(), {});
  c.status[0x06] = kRefused;
  const Outcome o = Check(&c);
  EXPECT_TRUE(o.result);
  EXPECT_TRUE(o.changed);
  EXPECT_EQ(o.printed, kWriting);
  ASSERT_EQ(c.persistentWrites.size(), 1u);
  EXPECT_EQ(c.persistentWrites[0], Page2());
}

TEST(CheckMfgPage2, RefusedWriteFailsWithTheFlagSet) {
  Page2Controller c(Page2(), {});
  c.status[0x06] = kRefused;
  c.status[0x04] = kRefused;
  const Outcome o = Check(&c);
  EXPECT_FALSE(o.result);
  EXPECT_TRUE(o.changed);
  EXPECT_EQ(o.printed, kWriting);
  EXPECT_TRUE(c.persistentWrites.empty());
}

// Failures before anything could be compared: nothing is written and the flag stays clear.
TEST(CheckMfgPage2, FailuresBeforeTheCompareWriteNothing) {
  struct {
    const char* name;
    uint8_t refusedAction;  // 0xFF: none
    uint8_t headerLength;
    bool failAlloc;
    BOOLEAN result;
    const char* printed;
  } cases[] = {
      {"header refused", 0x00, kLengthWords, false, FALSE,
       "\t\tFailed to Read Mfg Page2 Header!\n"},
      {"current copy refused", 0x01, kLengthWords, false, FALSE,
       "\t\tFailed Reading Current Mfg Page2 Settings!\n"},
      {"no memory for the current copy", 0xFF, kLengthWords, true, FALSE,
       "\t\tFailed Malloc for Mfg Page2!\n"},
      {"a page of length 0 has nothing to check", 0xFF, 0, false, TRUE, ""},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Page2Controller c(Page2(), Page2());
    c.persistent[8] ^= 0xFF;  // the copies differ: only the failure keeps them apart
    c.headerLength = tc.headerLength;
    if (tc.refusedAction != 0xFF) c.status[tc.refusedAction] = kRefused;
    const Outcome o = Check(&c, tc.failAlloc);
    EXPECT_EQ(o.result, tc.result);
    EXPECT_FALSE(o.changed);
    EXPECT_EQ(o.printed, tc.printed);
    EXPECT_TRUE(c.persistentWrites.empty());
  }
}

}  // namespace
