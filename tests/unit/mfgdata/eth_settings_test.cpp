// The Ethernet settings file applied to an Ethernet page 1 image.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "primitiv/programEth.h"

namespace {

using Page = std::vector<U8>;

// The page starts as all 0xEE, so a test can tell bytes the settings wrote from bytes they left
// alone. Standard output is captured only to keep the parser's messages out of the test log.
Page Apply(const std::string& text, bool* ok) {
  Page page(TESK2_ETHERNET_PAGE_SIZE, 0xEE);
  testing::internal::CaptureStdout();
  *ok = ApplyEthSettings(text.data(), static_cast<U32>(text.size()), page.data()) != FALSE;
  (void)testing::internal::GetCapturedStdout();
  return page;
}

// Builds the value low byte first, whatever the host's own order: page bytes 02 01 A8 C0 give
// 0xC0A80102.
U32 Le32(const Page& page, size_t offset) {
  return static_cast<U32>(page[offset]) | static_cast<U32>(page[offset + 1]) << 8 |
         static_cast<U32>(page[offset + 2]) << 16 | static_cast<U32>(page[offset + 3]) << 24;
}

constexpr size_t kFlags = offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, Flags);
constexpr size_t kIp = offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, StaticIpAddress);
constexpr size_t kHost = offsetof(TESK2_CONFIG_PAGE_ETHERNET_1, HostName);

// Digits count as hexadecimal with or without the prefix, so "125" is 0x125 and not decimal 125.
// Leading zeros do not make a number too large: twelve digits ending in 1 still give 1.
TEST(EthSettings, FlagsAreTheNumberWritten) {
  const struct {
    const char* value;
    U32 flags;
  } cases[] = {{"0x00000001", 1},
               {"0X125", 0x125},
               {"125", 0x125},
               {"FFFFFFFF", 0xFFFFFFFF},
               {"0x000000000001", 1}};
  for (const auto& c : cases) {
    bool ok = false;
    Page page = Apply(std::string("EP_FLAGS ") + c.value, &ok);
    ASSERT_TRUE(ok) << c.value;
    EXPECT_EQ(Le32(page, kFlags), c.flags) << c.value;
  }
}

TEST(EthSettings, LaterValueWinsAndTheAddressFormFollowsEpIpv6) {
  bool ok = false;
  Page page = Apply(
      "EP_STATIC_IP_ADDRESS 10.0.0.1 EP_IPV6 1 EP_IPV6 0\n"
      "EP_STATIC_IP_ADDRESS 192.168.1.2 ; the later one is stored\n",
      &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Le32(page, kIp), 0xC0A80102u);
  EXPECT_EQ(page[kIp + 4], 0xEE);  // the rest of the union keeps what the page held
}

TEST(EthSettings, HostNameFillsItsField) {
  bool ok = false;
  // 32 characters fill the field with no room for a terminator. The two-character name that
  // follows must clear the other 30 bytes to zero, not leave 0xEE there.
  const std::string name32(32, 'h');
  Page page = Apply("EP_HOST_NAME " + name32, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::string(page.begin() + kHost, page.begin() + kHost + 32), name32);
  page = Apply("EP_HOST_NAME ab", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::string(page.begin() + kHost, page.begin() + kHost + 32),
            std::string("ab") + std::string(30, '\0'));
}

TEST(EthSettings, RefusedFileLeavesThePageAlone) {
  const char* files[] = {
      "EP_HOST_NAME changed EP_FLAGS",
      "EP_HOST_NAME changed EP_MAC_ADDRESS 0:1:2:3:4:5:6",
      "EP_HOST_NAME changed EP_IPV6 yes",
      "EP_HOST_NAME changed EP_MAC_ADDRESS 00:11:22:33:44:",
      "EP_HOST_NAME changed EP_STATIC_IP_ADDRESS 1..2.3",
      "EP_HOST_NAME changed EP_STATIC_IP_ADDRESS 1.2.3.4x",
      "EP_HOST_NAME changed EP_IPV6 1 EP_STATIC_IP_ADDRESS 1:2:3:4:5:6:7:10000",
      "EP_HOST_NAME changed\nEP_FLAGS=0x1 OTHER",
  };
  for (const char* file : files) {
    bool ok = true;
    Page page = Apply(file, &ok);
    EXPECT_FALSE(ok) << file;
    EXPECT_EQ(page, Page(TESK2_ETHERNET_PAGE_SIZE, 0xEE)) << file;
  }
}

// A file that names no setting is applied as it stands: the page stays as it was read and is
// written back (the adapter is then reset).
TEST(EthSettings, FileNamingNoSettingKeepsThePageAsRead) {
  for (const char* file : {"", "\n\n", "; only a comment", "  ; two\n;comments\n"}) {
    bool ok = false;
    Page page = Apply(file, &ok);
    EXPECT_TRUE(ok) << file;
    EXPECT_EQ(page, Page(TESK2_ETHERNET_PAGE_SIZE, 0xEE)) << file;
  }
}

}  // namespace
