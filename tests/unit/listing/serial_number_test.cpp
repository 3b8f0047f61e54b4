// The serial-number walk over the VPD area of manufacturing page 1.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "manager/listing.h"

namespace {

constexpr size_t kVpdSize = 256;

// A VPD area: identifier string, then one large read-only resource with the given keywords.
std::vector<uint8_t> Vpd(const std::string& ident,
                         const std::vector<std::pair<std::string, std::string>>& keywords,
                         uint8_t resourceTag = 0x90) {
  std::vector<uint8_t> v;
  v.reserve(kVpdSize);
  v.push_back(0x82);
  v.push_back(static_cast<uint8_t>(ident.size()));
  v.push_back(0);
  v.insert(v.end(), ident.begin(), ident.end());
  std::vector<uint8_t> data;
  for (const auto& [name, value] : keywords) {
    data.push_back(static_cast<uint8_t>(name[0]));
    data.push_back(static_cast<uint8_t>(name[1]));
    data.push_back(static_cast<uint8_t>(value.size()));
    data.insert(data.end(), value.begin(), value.end());
  }
  v.push_back(resourceTag);
  v.push_back(static_cast<uint8_t>(data.size()));
  v.push_back(0);
  v.insert(v.end(), data.begin(), data.end());
  v.push_back(0x78);  // end tag
  v.resize(kVpdSize, 0);
  return v;
}

std::string Serial(const std::vector<uint8_t>& vpd, bool* found) {
  char serial[SERIAL_NUMBER_LENGTH + 1];
  std::memset(serial, ' ', sizeof(serial));
  *found = FindVpdSerialNumber(vpd.data(), static_cast<U32>(vpd.size()), serial) == TRUE;
  return *found ? std::string(serial, SERIAL_NUMBER_LENGTH) : std::string();
}

TEST(VpdSerialNumber, FindsTheFirstSnKeywordAfterOtherKeywords) {
  bool found = false;
  EXPECT_EQ(Serial(Vpd("ZN-8i", {{"PN", "L3-25413"}, {"SN", "SP12345678"}, {"SN", "XX"}}), &found),
            "SP1234567");
  EXPECT_TRUE(found);
}

TEST(VpdSerialNumber, ShortSnValueShowsTheBytesThatFollowIt) {
  bool found = false;
  // "SN" holds 3 bytes; the nine bytes taken run on into the next keyword "EC\x02" "A1".
  std::string s = Serial(Vpd("ZN", {{"SN", "ABC"}, {"EC", "A1"}}), &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(s, std::string("ABCEC\x02"
                           "A1\x78",
                           9));
}

TEST(VpdSerialNumber, MissingOrMalformedVpdGivesNothing) {
  bool found = true;
  Serial(Vpd("ZN", {{"PN", "L3-25413"}}), &found);
  EXPECT_FALSE(found);

  std::vector<uint8_t> noIdent = Vpd("ZN", {{"SN", "SP12345678"}});
  noIdent[0] = 0x90;
  Serial(noIdent, &found);
  EXPECT_FALSE(found);

  // A small resource tag (0x78 or below) ends the walk.
  Serial(Vpd("ZN", {{"SN", "SP12345678"}}, 0x10), &found);
  EXPECT_FALSE(found);

  // An identifier length that points past the area.
  std::vector<uint8_t> farIdent = Vpd("ZN", {{"SN", "SP12345678"}});
  farIdent[1] = 0xFF;
  farIdent[2] = 0x00;
  Serial(farIdent, &found);
  EXPECT_FALSE(found);
}

TEST(VpdSerialNumber, NeverReadsPastTheArea) {
  // An "SN" keyword whose value starts four bytes before the end of the area: only those four
  // bytes are taken, the rest of the field keeps its spaces.
  std::vector<uint8_t> vpd(kVpdSize, 0);
  vpd[0] = 0x82;
  vpd[1] = 0;
  vpd[2] = 0;
  size_t res = 3;
  size_t kw = kVpdSize - 7;
  vpd[res] = 0x90;
  vpd[res + 1] = static_cast<uint8_t>((kVpdSize - res - 3) & 0xFF);
  vpd[res + 2] = 0;
  // Filler keyword spanning up to kw.
  vpd[res + 3] = 'R';
  vpd[res + 4] = 'V';
  vpd[res + 5] = static_cast<uint8_t>(kw - (res + 6));
  vpd[kw] = 'S';
  vpd[kw + 1] = 'N';
  vpd[kw + 2] = 9;
  std::memcpy(&vpd[kw + 3], "WXYZ", 4);
  // A copy in a buffer exactly 256 bytes long, so a read past it is caught by the sanitizer.
  auto exact = std::make_unique<uint8_t[]>(kVpdSize);
  std::memcpy(exact.get(), vpd.data(), kVpdSize);
  char serial[SERIAL_NUMBER_LENGTH + 1];
  std::memset(serial, ' ', sizeof(serial));
  ASSERT_TRUE(FindVpdSerialNumber(exact.get(), kVpdSize, serial));
  EXPECT_EQ(std::string(serial, SERIAL_NUMBER_LENGTH), "WXYZ     ");
}

// Resources that run past the end of the area: the walk stops at the area's end, whatever their
// lengths say, and reads nothing beyond it (each area is an exact 256-byte block, so the
// sanitizer sees a read past it).
TEST(VpdSerialNumber, ResourcesRunningPastTheAreaEndAtIt) {
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, std::vector<uint8_t>>> bytes;  // at offset, these bytes
    const char* serial;                                          // nullptr: not found
  } cases[] = {
      {"a large resource's tag in the last two bytes",
       {{3, {0x90, 0xF8, 0x00, 'R', 'V', 0xF5}}, {254, {0x91, 0x10}}},
       nullptr},
      {"a length beyond the area, the keyword inside it",
       {{3, {0x90, 0xFF, 0x7F, 'S', 'N', 0x09, 'S', 'N', '0', '0', '4', '2', '1', '7', '3'}}},
       "SN0042173"},
      {"a length beyond the area, the keyword's header cut by its end",
       {{3, {0x90, 0xFF, 0x7F, 'R', 'V', 0xF5}}, {254, {'S', 'N'}}},
       nullptr},
  };
  for (const Case& c : cases) {
    auto vpd = std::make_unique<uint8_t[]>(kVpdSize);
    std::memset(vpd.get(), 0, kVpdSize);
    vpd[0] = 0x82;  // an empty identifier string
    for (const auto& [at, bytes] : c.bytes) {
      std::memcpy(vpd.get() + at, bytes.data(), bytes.size());
    }
    char serial[SERIAL_NUMBER_LENGTH + 1];
    std::memset(serial, ' ', sizeof(serial));
    const bool found = FindVpdSerialNumber(vpd.get(), kVpdSize, serial) == TRUE;
    EXPECT_EQ(found, c.serial != nullptr) << c.what;
    if (found && c.serial != nullptr) {
      EXPECT_EQ(std::string(serial, SERIAL_NUMBER_LENGTH), c.serial) << c.what;
    }
  }
}

}  // namespace
