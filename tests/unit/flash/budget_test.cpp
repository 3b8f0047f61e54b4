// The per-adapter host-boot budget: rows are claimed lowest first, counted per handle, and a full
// table records nothing.
#include <gtest/gtest.h>

#include "init/tamselmain.h"
#include "primitiv/flash.h"

namespace {

// Checks the table that counts host boots per adapter handle, through its find, get and increment
// calls and by looking at its rows directly. The table is global, so the fixture resets it on both
// sides of a test. That way counts left by one test cannot reach another in the same process.
class HostBootBudget : public ::testing::Test {
 protected:
  void SetUp() override { InitializeHostBootLimitData(); }
  void TearDown() override { InitializeHostBootLimitData(); }
};

TEST_F(HostBootBudget, CountsPerAdapterInTheLowestFreeRow) {
  constexpr U32 kFirst = 0x01000001;
  constexpr U32 kSecond = 0x01000002;
  U32 index = 99;
  EXPECT_FALSE(HostBootLimitFind(kFirst, &index));
  EXPECT_EQ(HostBootLimitGet(kFirst), 0);

  HostBootLimitInc(kSecond);
  HostBootLimitInc(kFirst);
  HostBootLimitInc(kFirst);

  // kSecond was counted first, so it holds row 0 although its handle is larger; both kFirst calls
  // share row 1.
  ASSERT_TRUE(HostBootLimitFind(kSecond, &index));
  EXPECT_EQ(index, 0u);
  ASSERT_TRUE(HostBootLimitFind(kFirst, &index));
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(HostBootLimitGet(kFirst), 2);
  EXPECT_EQ(HostBootLimitGet(kSecond), 1);

  // A row freed in the middle is the next one claimed.
  HostBootLimitData[0] = {HOST_BOOT_LIMIT_HANDLE_INVALID, 0};
  HostBootLimitInc(0x01000003);
  ASSERT_TRUE(HostBootLimitFind(0x01000003, &index));
  EXPECT_EQ(index, 0u);
}

TEST_F(HostBootBudget, FreeRowsAreNeverFoundAndAFullTableRecordsNothing) {
  U32 index = 0;
  // This handle value marks a free row, so looking it up must fail even while the rows hold it.
  EXPECT_FALSE(HostBootLimitFind(HOST_BOOT_LIMIT_HANDLE_INVALID, &index));
  HostBootLimitInc(HOST_BOOT_LIMIT_HANDLE_INVALID);
  for (const HOST_BOOT_LIMIT_DATA& row : HostBootLimitData) {
    EXPECT_EQ(row.Handle, HOST_BOOT_LIMIT_HANDLE_INVALID);
  }

  for (U32 i = 0; i < HOST_BOOT_LIMIT_MAX_HANDLES; ++i) {
    HostBootLimitInc(0x01000001 + i);
  }
  ASSERT_TRUE(HostBootLimitFind(0x01000001 + HOST_BOOT_LIMIT_MAX_HANDLES - 1, &index));
  EXPECT_EQ(index, HOST_BOOT_LIMIT_MAX_HANDLES - 1);
  // The loop gave each row one handle, so this extra one finds no room: its count reads 0 and the
  // first handle keeps its 1.
  HostBootLimitInc(0x01000001 + HOST_BOOT_LIMIT_MAX_HANDLES);
  EXPECT_EQ(HostBootLimitGet(0x01000001 + HOST_BOOT_LIMIT_MAX_HANDLES), 0);
  EXPECT_EQ(HostBootLimitGet(0x01000001), 1);
}

}  // namespace
