// The parsers behind device identification, over answers built in code: the device identifier
// of VPD page 0x83, sense keys, READ CAPACITY, the supported-pages list, and the RAID page
// counts, each bounded by the bytes received.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornLibScsi.h"

namespace {

// A designation descriptor: code set, association, designator type, designator bytes.
struct Designator {
  U8 codeSet;
  U8 association;
  U8 type;
  std::vector<U8> body;
};

std::vector<U8> Page83(const std::vector<Designator>& designators) {
  std::vector<U8> page = {0x00, 0x83, 0x00, 0x00};
  for (const Designator& d : designators) {
    page.push_back(d.codeSet);
    page.push_back(static_cast<U8>((d.association << 4) | d.type));
    page.push_back(0);
    page.push_back(static_cast<U8>(d.body.size()));
    page.insert(page.end(), d.body.begin(), d.body.end());
  }
  const size_t length = page.size() - 4;
  page[2] = static_cast<U8>(length >> 8);
  page[3] = static_cast<U8>(length);
  return page;
}

const Designator kNaa = {1, 0, 3, {0x5A, 1, 2, 3, 4, 5, 6, 7}};
const Designator kEui = {1, 0, 2, {0xEE, 1, 2, 3, 4, 5, 6, 7}};
const Designator kT10 = {2, 0, 1, {'Z', 'A', 'N', 'D', 'R', 'I', ' ', ' ', 'X'}};
const Designator kPortNaa = {1, 1, 3, {0x50, 9, 9, 9, 9, 9, 9, 9}};  // of the target port
const Designator kOther = {1, 0, 8, {'n', 'a', 'm', 'e'}};           // SCSI name: not taken
const Designator kLongNaa = {1, 0, 3, std::vector<U8>(40, 0x61)};

struct Page83Case {
  const char* name;
  std::vector<U8> page;
  std::vector<U8> expected;  // empty: no identifier
  U8 codeSet;
};

TEST(EncodeScsiPage83, ChoosesOneLogicalUnitDesignator) {
  std::vector<U8> truncated = Page83({kT10, kNaa});
  truncated.resize(truncated.size() - 1);  // the page length runs past the bytes received
  std::vector<U8> overlong = Page83({kT10});
  overlong[3] = static_cast<U8>(overlong[3] + 4);  // the last descriptor runs past the page
  overlong.resize(overlong.size() + 4, 0);
  overlong[overlong.size() - 4 + 3] = 200;  // a descriptor header whose body would not fit
  const Page83Case cases[] = {
      {"NAA over EUI-64 over T10", Page83({kT10, kEui, kNaa}), kNaa.body, 1},
      {"NAA first", Page83({kNaa, kT10, kEui}), kNaa.body, 1},
      {"EUI-64 over T10", Page83({kT10, kEui}), kEui.body, 1},
      {"T10 alone", Page83({kT10}), kT10.body, 2},
      {"the last of a type",
       Page83({kEui, kT10, {1, 0, 2, {7, 7, 7, 7, 7, 7, 7, 7}}}),
       {7, 7, 7, 7, 7, 7, 7, 7},
       1},
      {"only the logical unit's designators", Page83({kPortNaa, kT10}), kT10.body, 2},
      {"a type not taken", Page83({kOther}), {}, 0},
      {"a 40-byte designator", Page83({kLongNaa}), {}, 1},
      {"a 40-byte NAA hides the T10 one", Page83({kT10, kLongNaa}), {}, 1},
      {"page longer than the bytes received", truncated, {}, 0},
      {"a descriptor past the page ends the walk", overlong, kT10.body, 2},
      {"only a header", {0x00, 0x83, 0x00}, {}, 0},
      {"empty", {}, {}, 0},
  };
  for (const Page83Case& c : cases) {
    U8* pId = reinterpret_cast<U8*>(1);
    U32 length = 99;
    U8 codeSet = 99;
    EXPECT_EQ(EncodeScsiPage83(nullptr, c.page.empty() ? nullptr : c.page.data(),
                               static_cast<U32>(c.page.size()), &pId, &length, &codeSet),
              ZANDRI_STATUS_SUCCESS)
        << c.name;
    if (c.expected.empty()) {
      EXPECT_EQ(pId, nullptr) << c.name;
      EXPECT_EQ(length, 0u) << c.name;
    } else {
      ASSERT_NE(pId, nullptr) << c.name;
      EXPECT_EQ(std::vector<U8>(pId, pId + length), c.expected) << c.name;
    }
    EXPECT_EQ(codeSet, c.codeSet) << c.name;
    Portable_VornLib2Free(nullptr, pId);
  }
}

TEST(ScsiAnswers, SenseKeyOfBothFormats) {
  const struct {
    std::vector<U8> sense;
    int key;
  } cases[] = {
      {{0x70, 0x00, 0x06}, 6}, {{0xF1, 0x00, 0x23}, 3},  // fixed, valid bit set
      {{0x72, 0x06}, 6},       {{0x73, 0x35}, 5},        // descriptor
      {{0x70, 0x00}, -1},      {{0x7F, 0x06, 0x06}, -1}, {{}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        ScsiSenseKey(c.sense.empty() ? nullptr : c.sense.data(), static_cast<U32>(c.sense.size())),
        c.key);
  }
}

TEST(ScsiAnswers, ReadCapacityBothSizes) {
  ZANDRI_UINT64 lba = 0;
  U32 block = 0;
  const U8 ten[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00};
  ASSERT_TRUE(ParseReadCapacity(ten, sizeof(ten), false, &lba, &block));
  EXPECT_EQ(lba, 0xFFFFFFFFull);
  EXPECT_EQ(block, 4096u);
  const U8 sixteen[12] = {0x00, 0x00, 0x00, 0x03, 0xA3, 0x81, 0x2A, 0xAF, 0, 0, 0x02, 0x00};
  ASSERT_TRUE(ParseReadCapacity(sixteen, sizeof(sixteen), true, &lba, &block));
  EXPECT_EQ(lba, 0x3A3812AAFull);
  EXPECT_EQ(block, 512u);
  EXPECT_FALSE(ParseReadCapacity(sixteen, 11, true, &lba, &block));
  EXPECT_FALSE(ParseReadCapacity(ten, 7, false, &lba, &block));
}

TEST(ScsiAnswers, SupportedPagesAreBoundedByTheBytesReceived) {
  const std::vector<U8> list = {0x00, 0x00, 0x00, 0x04, 0x00, 0x80, 0x83, 0xB1};
  EXPECT_TRUE(VpdPageListHas(list.data(), static_cast<U32>(list.size()), 0xB1));
  EXPECT_FALSE(VpdPageListHas(list.data(), 7, 0xB1));  // the code is past what was received
  std::vector<U8> lying = {0x00, 0x00, 0x00, 0xFF, 0x00, 0x80};
  EXPECT_FALSE(VpdPageListHas(lying.data(), static_cast<U32>(lying.size()), 0xB1));
}

TEST(RaidPages, CountsAreClampedToTheBytesReceived) {
  std::vector<U8> volume(48, 0);
  volume[36] = 200;  // members stated; two fit in 48 bytes
  EXPECT_EQ(RaidVolumeMemberCount(volume.data(), 48), 2u);
  volume[36] = 1;
  EXPECT_EQ(RaidVolumeMemberCount(volume.data(), 48), 1u);
  EXPECT_EQ(RaidVolumeMemberCount(volume.data(), 36), 0u);

  std::vector<U8> paths(60, 0);
  paths[4] = 9;  // paths stated; two 24-byte entries fit after offset 12
  EXPECT_EQ(RaidPhysDiskPathCount(paths.data(), 60), 2u);
  EXPECT_EQ(RaidPhysDiskPathCount(paths.data(), 35), 0u);

  std::vector<U8> config(72, 0);
  config[44] = 255;  // elements stated; three 8-byte elements fit after offset 48
  EXPECT_EQ(RaidConfigElementCount(config.data(), 72), 3u);
  EXPECT_EQ(RaidConfigElementCount(config.data(), 44), 0u);
}

}  // namespace
