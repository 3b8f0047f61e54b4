// Configuration page service against a scripted controller: the exact requests, the copy and
// length rules, the status mapping, and the platform wrappers and typed page operations above.
#include <gtest/gtest.h>

#include <cstring>

#include "VornLibConfig.h"
#include "fake_controller.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/pageops.h"

namespace {

using fake::ConfigReply;
using fake::Exchange;
using fake::Le16;
using fake::Le32;

// A controller that knows one page: its header reply, its extended length and its bytes.
struct PageController {
  // A non-zero default, so a request that carries version 3 must have taken it from the header
  // reply.
  uint8_t version = 3;
  // Counted in 4-byte words, like the extended length below: 19 stands for a page of 76 bytes.
  // Being one byte wide, it tops out at 255 words, or 1,020 bytes.
  uint8_t lengthWords = 0;
  // Used by pages of type 0x0F, whose size comes from here while lengthWords stays 0. With 16 bits
  // it can describe pages far beyond what the one-byte length can.
  uint16_t extLengthWords = 0;
  uint8_t number = 0;
  uint8_t type = 0;
  std::vector<uint8_t> page;  // returned by reads
  uint16_t pageStatus = 0;    // status of the page exchange
  uint32_t pageLogInfo = 0;

  // Answers from the fields without comparing the request with them, so a test that asks for page
  // 3 while number is 0 still gets a successful reply. Checking what was asked is left to the
  // expectations on the recorded exchanges.
  fake::Answer operator()(const Exchange& ex) const {
    fake::Answer a;
    const uint8_t action = ex.message[0];
    // Action 0 asks for the header. Its reply leaves out pageStatus and pageLogInfo, so a test can
    // let the header exchange succeed and the page exchange after it fail.
    if (action == 0) {
      a.reply = ConfigReply(version, lengthWords, number, type, extLengthWords);
    } else {
      // Reads and writes both end up here. The reply repeats the header fields and adds the
      // scripted status, and the page bytes are attached whatever the non-zero action is.
      a.reply =
          ConfigReply(version, lengthWords, number, type, extLengthWords, pageStatus, pageLogInfo);
      a.dataIn = page;
    }
    return a;
  }
};

// Consecutive byte values from the seed, wrapping at 256. Pattern(300, 0x20) reaches 0xFF at index
// 223 and restarts at 0x00 at index 224. Neighbouring bytes differ, so a copy that is shifted or
// cut short shows up in a comparison.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>(seed + i);
  return v;
}

// Fixture for the tests that talk to the scripted controller. Tests set S().controller, make a
// call and then inspect S().exchanges, which lists the requests in the order they were sent.
class ConfigTest : public ::testing::Test {
 protected:
  // Exchange indexes and allocation counters are read as absolute values, so a test must start
  // from a reset state. Tests that loop over cases call fake::Reset() again for the same reason,
  // then install their controller anew where the case needs its own.
  void SetUp() override { fake::Reset(); }
  fake::State& S() { return fake::Get(); }
  // Not const, because the library calls take the handle by address while the platform wrappers
  // take it by value.
  VORNLIB2_HANDLE handle = fake::kAdapterHandle;
};

// ---------------------------------------------------------------------------------------------
// Library: requests

TEST_F(ConfigTest, ReadSendsHeaderRequestThenPageRequestWithTheReturnedHeader) {
  PageController pc;
  // 19 words x 4 = 76 bytes, exactly the size of the caller's buffer, so neither truncation nor a
  // short page plays a part here.
  pc.lengthWords = 19;
  pc.number = 0;
  pc.type = 0x09;
  pc.page = Pattern(76, 1);
  S().controller = pc;
  std::vector<uint8_t> buf(76, 0);
  U32 length = 76;
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
            VornLib2ConfigGetPage(&handle, 0, 0x09, 0, 0, VornLib2ConfigActionNVRAM, buf.data(),
                                  &length));
  // ASSERT rather than EXPECT: the code below indexes both exchanges and must not run when one is
  // absent.
  ASSERT_EQ(2u, S().exchanges.size());

  const Exchange& hdr = S().exchanges[0];
  EXPECT_EQ(sizeof(VORNLIB2_IOCTL_REQUEST), hdr.record.Size);
  EXPECT_EQ(fake::kAdapterHandle, hdr.record.Handle);
  EXPECT_EQ(VORNLIB2_IOCTL_REQUEST_SIGNATURE, hdr.record.Signature);
  EXPECT_EQ(28u, hdr.record.RequestSize);
  EXPECT_EQ(24u, hdr.record.ReplySize);
  EXPECT_EQ(0u, hdr.record.Timeout);
  EXPECT_EQ(0u, hdr.record.DataInSize);
  EXPECT_EQ(0u, hdr.record.DataOutSize);
  // Whole-message comparison: apart from the bytes set here, the header request must be zero. That
  // includes version and length at offsets 20 and 21, which the library cannot know before the
  // controller has answered.
  std::vector<uint8_t> expectHdr(28, 0);
  expectHdr[3] = 0x04;
  expectHdr[22] = 0;     // page number
  expectHdr[23] = 0x09;  // page type
  EXPECT_EQ(expectHdr, hdr.message);

  const Exchange& page = S().exchanges[1];
  EXPECT_EQ(0x06, page.message[0]);
  EXPECT_EQ(0x04, page.message[3]);
  EXPECT_EQ(3, page.message[20]);   // version from the header reply
  EXPECT_EQ(19, page.message[21]);  // length from the header reply
  EXPECT_EQ(0x09, page.message[23]);
  EXPECT_EQ(76u, page.record.DataInSize);
  // Checked for being non-null and not compared with buf.data(), because the library may have the
  // page delivered to a block of its own and copy it afterwards.
  EXPECT_NE(nullptr, page.record.DataIn);
  EXPECT_EQ(0u, page.record.DataOutSize);
  EXPECT_EQ(pc.page, buf);
  EXPECT_EQ(76u, length);
}

// The library's action values are not the codes on the wire. For reads, current becomes 0x01,
// default 0x05 and NVRAM 0x06; writes have a separate set, tested further down.
TEST_F(ConfigTest, ReadActionsMapToTheirCodes) {
  const struct {
    VORNLIB2_CONFIG_ACTION action;
    uint8_t code;
  } cases[] = {{VornLib2ConfigActionCurrent, 0x01},
               {VornLib2ConfigActionDefault, 0x05},
               {VornLib2ConfigActionNVRAM, 0x06}};
  for (const auto& c : cases) {
    fake::Reset();
    PageController pc;
    pc.lengthWords = 5;
    pc.type = 0x00;
    pc.page = Pattern(20, 7);
    S().controller = pc;
    uint8_t buf[20] = {};
    U32 length = sizeof buf;
    ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
              VornLib2ConfigGetPage(&handle, 0, 0x00, 0, 0, c.action, buf, &length));
    ASSERT_EQ(2u, S().exchanges.size());
    EXPECT_EQ(c.code, S().exchanges[1].message[0]);
  }
}

// When the page is shorter than the buffer, the length is lowered to the page's size and the rest
// of the buffer keeps what it held. With 64 bytes in a 76-byte buffer, bytes 64 to 75 must still
// be 0xEE.
TEST_F(ConfigTest, ShortPageFillsOnlyItsBytesOfALongerBuffer) {
  PageController pc;
  pc.lengthWords = 16;  // 64 bytes
  pc.type = 0x09;
  pc.page = Pattern(64, 0x10);
  S().controller = pc;
  std::vector<uint8_t> buf(76, 0xEE);
  U32 length = 76;
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
            VornLib2ConfigGetPage(&handle, 0, 0x09, 0, 0, VornLib2ConfigActionNVRAM, buf.data(),
                                  &length));
  EXPECT_EQ(64u, length);
  EXPECT_EQ(64u, S().exchanges[1].record.DataInSize);
  EXPECT_TRUE(std::equal(pc.page.begin(), pc.page.end(), buf.begin()));
  for (size_t i = 64; i < 76; ++i)
    EXPECT_EQ(0xEE, buf[i]) << i;
}

// A buffer that is too short is not an error once it has some room: the call succeeds with the
// first 260 bytes. The caller detects the cut by comparing the returned length, 300, with the size
// it passed in.
TEST_F(ConfigTest, LongPageFillsTheShorterBufferAndReportsItsFullLength) {
  PageController pc;
  pc.lengthWords = 75;  // 300 bytes
  pc.number = 1;
  pc.type = 0x09;
  pc.page = Pattern(300, 0x20);
  S().controller = pc;
  // One guard byte past the caller's 260 shows nothing is written beyond the length given.
  std::vector<uint8_t> buf(261, 0xEE);
  U32 length = 260;
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
            VornLib2ConfigGetPage(&handle, 0, 0x09, 1, 0, VornLib2ConfigActionNVRAM, buf.data(),
                                  &length));
  EXPECT_EQ(300u, length);
  EXPECT_EQ(300u, S().exchanges[1].record.DataInSize);  // into the library's own block
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 260, pc.page.begin()));
  EXPECT_EQ(0xEE, buf[260]);
}

// The header action stops after the first exchange even when a usable buffer is supplied. The
// length becomes 8 x 4 = 32 and the buffer keeps its 0xAB filler.
TEST_F(ConfigTest, HeaderActionWithABufferOnlyReportsTheLength) {
  PageController pc;
  pc.lengthWords = 8;
  pc.type = 0x02;
  pc.number = 3;
  S().controller = pc;
  std::vector<uint8_t> buf(32, 0xAB);
  U32 length = 32;
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
            VornLib2ConfigGetPage(&handle, 0, 0x02, 3, 0, VornLib2ConfigActionHeader, buf.data(),
                                  &length));
  EXPECT_EQ(32u, length);
  EXPECT_EQ(1u, S().exchanges.size());
  EXPECT_EQ(std::vector<uint8_t>(32, 0xAB), buf);
}

// Two ways of having no buffer are covered: a length of 0 with a valid pointer, and a null pointer
// with a length of 4. A read action fails in both cases, yet after the first the length already
// holds the 32 bytes needed, so a caller can allocate and try again.
TEST_F(ConfigTest, NoBufferReportsTheLengthAndOnlyTheHeaderActionSucceeds) {
  PageController pc;
  pc.lengthWords = 8;
  pc.type = 0x02;
  S().controller = pc;
  U32 length = 0;
  EXPECT_EQ(
      ZANDRI_STATUS_SUCCESS,
      VornLib2ConfigGetPage(&handle, 0, 0x02, 3, 0, VornLib2ConfigActionHeader, nullptr, &length));
  EXPECT_EQ(32u, length);
  uint8_t buf[4];
  length = 0;
  EXPECT_EQ(
      ZANDRI_STATUS_INSUFFICIENT_BUFFER,
      VornLib2ConfigGetPage(&handle, 0, 0x02, 3, 0, VornLib2ConfigActionCurrent, buf, &length));
  EXPECT_EQ(32u, length);
  length = 4;
  EXPECT_EQ(
      ZANDRI_STATUS_INSUFFICIENT_BUFFER,
      VornLib2ConfigGetPage(&handle, 0, 0x02, 3, 0, VornLib2ConfigActionCurrent, nullptr, &length));
  EXPECT_EQ(3u, S().exchanges.size());  // header exchanges only
}

// For page type 0x0F the one-byte length is 0 and the size comes from the 16-bit extended length,
// 11 words x 4 = 44 bytes. The extended type and the page address must go out with the header
// request too, not just with the page request.
TEST_F(ConfigTest, ExtendedPageSizeComesFromTheExtendedLength) {
  PageController pc;
  pc.lengthWords = 0;
  pc.extLengthWords = 11;  // 44 bytes
  pc.number = 1;
  pc.type = 0x0F;
  pc.page = Pattern(44, 0x30);
  S().controller = pc;
  std::vector<uint8_t> buf(44, 0);
  U32 length = 44;
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
            VornLib2ConfigGetPage(&handle, 0x1234, 0x0F, 1, 0x10, VornLib2ConfigActionCurrent,
                                  buf.data(), &length));
  EXPECT_EQ(44u, length);
  ASSERT_EQ(2u, S().exchanges.size());
  for (const Exchange& ex : S().exchanges) {
    EXPECT_EQ(0x10, ex.message[6]);            // extended type in both requests
    EXPECT_EQ(0x1234u, Le32(ex.message, 24));  // page address in both requests
  }
  // Bytes 4 and 5 carry the extended length, low byte first. The header request sends 0 because
  // the length is still unknown; the page request repeats the 11 words from the reply.
  EXPECT_EQ(0u, Le16(S().exchanges[0].message, 4));
  EXPECT_EQ(11u, Le16(S().exchanges[1].message, 4));
  EXPECT_EQ(44u, S().exchanges[1].record.DataInSize);
  EXPECT_EQ(pc.page, buf);
}

// Type 0x0F needs an extended type to say which page is meant. Reads and writes are both refused
// before anything reaches the controller, so not even a header exchange is recorded.
TEST_F(ConfigTest, ExtendedTypeWithoutExtendedPageTypeSendsNothing) {
  uint8_t buf[8];
  U32 length = sizeof buf;
  EXPECT_EQ(
      ZANDRI_STATUS_ILLEGAL_REQUEST,
      VornLib2ConfigGetPage(&handle, 0, 0x0F, 0, 0, VornLib2ConfigActionCurrent, buf, &length));
  EXPECT_EQ(
      ZANDRI_STATUS_ILLEGAL_REQUEST,
      VornLib2ConfigSetPage(&handle, 0, 0x0F, 0, 0, VornLib2ConfigActionCurrent, buf, &length));
  EXPECT_TRUE(S().exchanges.empty());
}

// A header that reports 0 words leaves nothing to transfer, so no page request follows and the
// call does not succeed. The length is still set to 0, replacing the 8 passed in. The exact status
// is left open by EXPECT_NE.
TEST_F(ConfigTest, EmptyPageIsNotRead) {
  PageController pc;
  pc.lengthWords = 0;
  pc.type = 0x09;
  S().controller = pc;
  uint8_t buf[8] = {};
  U32 length = sizeof buf;
  EXPECT_NE(ZANDRI_STATUS_SUCCESS,
            VornLib2ConfigGetPage(&handle, 0, 0x09, 5, 0, VornLib2ConfigActionNVRAM, buf, &length));
  EXPECT_EQ(0u, length);
  EXPECT_EQ(1u, S().exchanges.size());
}

// The top bit of the controller status does not change the result: 0x8022 maps like 0x0022 and
// 0x8001 like 0x0001. Statuses without a mapping of their own, such as 0x0023 and 0x0004, become
// the general failure.
TEST_F(ConfigTest, ControllerStatusesMapToLibraryStatuses) {
  const struct {
    uint16_t status;
    ZANDRI_STATUS expected;
  } cases[] = {
      {0x0020, ZANDRI_STATUS_CONFIG_INVALID_ACTION},
      {0x0021, ZANDRI_STATUS_CONFIG_INVALID_TYPE},
      {0x0022, ZANDRI_STATUS_CONFIG_INVALID_PAGE},
      {0x8022, ZANDRI_STATUS_CONFIG_INVALID_PAGE},
      {0x0001, ZANDRI_STATUS_CONFIG_INVALID_PAGE},
      {0x8001, ZANDRI_STATUS_CONFIG_INVALID_PAGE},
      {0x0023, ZANDRI_STATUS_FAILED},
      {0x0004, ZANDRI_STATUS_FAILED},
  };
  for (const auto& c : cases) {
    fake::Reset();
    // Each request gets the failing status, the header request included, so the read ends before a
    // page request is built.
    S().controller = [&](const Exchange&) {
      fake::Answer a;
      a.reply = ConfigReply(1, 2, 3, 4, 0, c.status, 0x31140000);
      return a;
    };
    uint8_t buf[8];
    U32 length = sizeof buf;
    EXPECT_EQ(c.expected, VornLib2ConfigGetPage(&handle, 0, 0x09, 0, 0, VornLib2ConfigActionCurrent,
                                                buf, &length))
        << std::hex << c.status;
    EXPECT_EQ(1u, S().exchanges.size());  // the failed header exchange ends it
    // A failed header exchange leaves the caller's length as it was, unlike an empty page, which
    // sets it to 0.
    EXPECT_EQ(sizeof buf, length);
  }
}

// header and extLength are both input and output of PerformConfigAction. The reply carries 9s and
// 99 next to its failing status, so any of those values turning up here would mean fields were
// copied before the status was checked.
TEST_F(ConfigTest, FailedExchangeLeavesTheCallersHeaderAlone) {
  S().controller = [](const Exchange&) {
    fake::Answer a;
    a.reply = ConfigReply(9, 9, 9, 9, 99, 0x0022);
    return a;
  };
  TESK2_CONFIG_PAGE_HEADER header = {1, 2, 3, 4};
  U16 extLength = 7;
  // Action 0 needs no data block, hence the null buffer and size 0. The function is called
  // directly because VornLib2ConfigGetPage does not hand the header back to its caller.
  EXPECT_EQ(
      ZANDRI_STATUS_CONFIG_INVALID_PAGE,
      PerformConfigAction(gPtrLibraryExtension, &handle, 0, &header, 0, 0, &extLength, nullptr, 0));
  EXPECT_EQ(1, header.PageVersion);
  EXPECT_EQ(2, header.PageLength);
  EXPECT_EQ(3, header.PageNumber);
  EXPECT_EQ(4, header.PageType);
  EXPECT_EQ(7, extLength);
}

TEST_F(ConfigTest, WriteActionsPutTheBufferInDataOut) {
  uint8_t buf[8] = {};
  TESK2_CONFIG_PAGE_HEADER header = {0, 2, 0, 9};
  U16 extLength = 0;
  for (uint8_t code : {0x02, 0x03, 0x04}) {
    fake::Reset();
    fake::Answer written;
    written.reply = ConfigReply(1, 2, 3, 4, 0);
    fake::Expect(TESK2_FUNCTION_CONFIG, written, "the page write");
    ASSERT_EQ(ZANDRI_STATUS_SUCCESS, PerformConfigAction(gPtrLibraryExtension, &handle, code,
                                                         &header, 0, 0, &extLength, buf, 8));
    EXPECT_EQ(8u, S().exchanges[0].record.DataOutSize);
    EXPECT_EQ(0u, S().exchanges[0].record.DataInSize);
  }
}

// The page is 2 x 4 = 8 bytes and would fit the caller's buffer exactly, yet the read still needs
// the library's own block and fails without it. The header exchange comes first because it
// supplies the size to allocate.
TEST_F(ConfigTest, ScratchBlockNotAvailable) {
  PageController pc;
  pc.lengthWords = 2;
  pc.type = 0x09;
  S().controller = pc;
  S().failLibraryAlloc = true;
  uint8_t buf[8];
  U32 length = sizeof buf;
  EXPECT_EQ(ZANDRI_STATUS_NO_MEMORY,
            VornLib2ConfigGetPage(&handle, 0, 0x09, 0, 0, VornLib2ConfigActionNVRAM, buf, &length));
  EXPECT_EQ(1u, S().exchanges.size());
}

// An error from the transport is passed on unchanged. The status mapping applies to replies from
// the controller, and here there is none to judge.
TEST_F(ConfigTest, TransportFailureIsReturned) {
  S().controller = [](const Exchange&) {
    fake::Answer a;
    a.transport = ZANDRI_STATUS_IOCTL_ERROR;
    return a;
  };
  uint8_t buf[8];
  U32 length = sizeof buf;
  EXPECT_EQ(ZANDRI_STATUS_IOCTL_ERROR,
            VornLib2ConfigGetPage(&handle, 0, 0x09, 0, 0, VornLib2ConfigActionNVRAM, buf, &length));
}

// The action is checked when the page request is due, not on entry, so a refused call still costs
// one header exchange. That holds for 7, which has no mapping, and for the header action given to
// the setter, which has nothing to write.
TEST_F(ConfigTest, UnmappedActionIsRefusedAfterTheHeader) {
  PageController pc;
  pc.lengthWords = 2;
  pc.type = 0x09;
  S().controller = pc;
  uint8_t buf[8] = {};
  U32 length = sizeof buf;
  EXPECT_EQ(ZANDRI_STATUS_ILLEGAL_REQUEST,
            VornLib2ConfigGetPage(&handle, 0, 0x09, 0, 0, static_cast<VORNLIB2_CONFIG_ACTION>(7),
                                  buf, &length));
  EXPECT_EQ(
      ZANDRI_STATUS_ILLEGAL_REQUEST,
      VornLib2ConfigSetPage(&handle, 0, 0x09, 0, 0, VornLib2ConfigActionHeader, buf, &length));
  EXPECT_EQ(2u, S().exchanges.size());  // two header exchanges, no page exchange
}

// A write also begins with a header exchange, and the request's header fields are taken from that
// reply. The buffer claims version 0x77, but the request must say 0x05.
TEST_F(ConfigTest, WriteCarriesTheControllersHeaderNotTheBuffersOwn) {
  PageController pc;
  pc.version = 0x05;
  pc.lengthWords = 19;
  pc.type = 0x09;
  S().controller = pc;
  std::vector<uint8_t> buf = Pattern(76, 0x40);
  buf[0] = 0x77;  // version and length the buffer claims
  buf[1] = 0x13;
  U32 length = 76;
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
            VornLib2ConfigSetPage(&handle, 0, 0x09, 0, 0, VornLib2ConfigActionNVRAM, buf.data(),
                                  &length));
  ASSERT_EQ(2u, S().exchanges.size());
  EXPECT_EQ(0x00, S().exchanges[0].message[0]);
  EXPECT_EQ(0u, Le16(S().exchanges[0].message, 4));
  const Exchange& write = S().exchanges[1];
  EXPECT_EQ(0x04, write.message[0]);
  EXPECT_EQ(0x05, write.message[20]);
  EXPECT_EQ(19, write.message[21]);
  EXPECT_EQ(0x00, write.message[22]);
  EXPECT_EQ(0x09, write.message[23]);
  // The data itself is sent untouched: its first byte is still 0x77 although the request header
  // says 0x05. The library does not patch the header inside the buffer.
  EXPECT_EQ(buf, write.dataOut);
  EXPECT_EQ(76u, length);  // not written back
}

// Write codes differ from read codes for the same action: current is 0x02, default 0x03 and NVRAM
// 0x04. Page 2 is requested while the reply says page 0, and the write goes ahead all the same.
TEST_F(ConfigTest, WriteActionsMapToTheirCodes) {
  const struct {
    VORNLIB2_CONFIG_ACTION action;
    uint8_t code;
  } cases[] = {{VornLib2ConfigActionCurrent, 0x02},
               {VornLib2ConfigActionDefault, 0x03},
               {VornLib2ConfigActionNVRAM, 0x04}};
  for (const auto& c : cases) {
    fake::Reset();
    PageController pc;
    pc.lengthWords = 2;
    pc.type = 0x09;
    S().controller = pc;
    uint8_t buf[8] = {};
    U32 length = sizeof buf;
    ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
              VornLib2ConfigSetPage(&handle, 0, 0x09, 2, 0, c.action, buf, &length));
    EXPECT_EQ(c.code, S().exchanges.at(1).message[0]);
  }
}

// ---------------------------------------------------------------------------------------------
// Library: typed getters' addressing

struct GetterCase {
  // Added to each failed expectation, since the cases share one loop and a bare line number would
  // not tell which getter failed.
  const char* name;
  // Gives getters with different parameter lists one signature. The lambdas fix the action, the
  // address form and the form's value.
  std::function<ZANDRI_STATUS(VORNLIB2_HANDLE*, void*, U32*)> call;
  // Expected bytes 23, 22 and 6 of the page request; ext stays 0 for pages that are not of type
  // 0x0F.
  uint8_t type, number, ext;
  // Expected 32-bit value at offset 24. For addressed pages the top digit holds the form and the
  // lower bits hold the handle, number or start value.
  uint32_t address;
};

// The same form constant does not give the same top digit for every page kind. FORM_BY_HANDLE
// becomes 0x1 for volumes and enclosures but 0x2 for expanders and devices, so the encoding cannot
// be shared between the getters without regard to the page.
TEST_F(ConfigTest, TypedGettersAddressTheirPages) {
  const auto C = VornLib2ConfigActionCurrent;
  const GetterCase cases[] = {
      {"IoUnit7", [&](auto h, auto b, auto l) { return VornLib2ConfigGetIoUnitPage7(h, b, l, C); },
       0x00, 7, 0, 0},
      {"Ioc8", [&](auto h, auto b, auto l) { return VornLib2ConfigGetIocPage8(h, b, l, C); }, 0x01,
       8, 0, 0},
      {"Bios3", [&](auto h, auto b, auto l) { return VornLib2ConfigGetBiosPage3(h, b, l, C); },
       0x02, 3, 0, 0},
      {"Man7",
       [&](auto h, auto b, auto l) { return VornLib2ConfigGetManufacturingPage7(h, b, l, C); },
       0x09, 7, 0, 0},
      {"ManPS",
       [&](auto h, auto b, auto l) {
         // The page number comes from the caller, so 0x0B must arrive unchanged in the number
         // byte.
         return VornLib2ConfigGetManufacturingPagePS(h, b, l, 0x0B, C);
       },
       0x09, 0x0B, 0, 0},
      {"SasIoUnit5",
       [&](auto h, auto b, auto l) { return VornLib2ConfigGetSasIOUnitPage5(h, b, l, C); }, 0x0F, 5,
       0x10, 0},
      {"Log0", [&](auto h, auto b, auto l) { return VornLib2ConfigGetLogPage0(h, b, l, C); }, 0x0F,
       0, 0x14, 0},
      {"RaidConfig0",
       [&](auto h, auto b, auto l) {
         // The address is passed through as given, with its form already in the top digit.
         return VornLib2ConfigGetRaidConfigPage0(h, b, l, 0x20000000, C);
       },
       0x0F, 0, 0x16, 0x20000000},
      {"Volume0Next",
       [&](auto h, auto b, auto l) {
         // NEXT has top digit 0, so the address is the bare start value 0xFFFF.
         return VornLib2ConfigGetRaidVolumePage0(h, b, l, C, VORNLIB2_CONFIG_FORM_NEXT, 0xFFFF);
       },
       0x08, 0, 0, 0xFFFF},
      {"Volume1ByHandle",
       [&](auto h, auto b, auto l) {
         // 0x10000000 combined with handle 0x0021 gives 0x10000021.
         return VornLib2ConfigGetRaidVolumePage1(h, b, l, C, VORNLIB2_CONFIG_FORM_BY_HANDLE,
                                                 0x0021);
       },
       0x08, 1, 0, 0x10000021},
      {"Volume0ByEntry",
       [&](auto h, auto b, auto l) {
         return VornLib2ConfigGetRaidVolumePage0(h, b, l, C, VORNLIB2_CONFIG_FORM_BY_HANDLE,
                                                 fake::kVolumeHandle);
       },
       0x08, 0, 0, 0x10000044},
      {"Disk0Next",
       [&](auto h, auto b, auto l) {
         return VornLib2ConfigGetRaidPhysDiskPage0(h, b, l, C, VORNLIB2_CONFIG_FORM_NEXT, 0xFF);
       },
       0x0A, 0, 0, 0xFF},
      {"Disk1ByNumber",
       [&](auto h, auto b, auto l) {
         return VornLib2ConfigGetRaidPhysDiskPage1(h, b, l, C, VORNLIB2_CONFIG_FORM_BY_NUMBER, 3);
       },
       0x0A, 1, 0, 0x10000003},
      {"Disk0ByEntry",
       [&](auto h, auto b, auto l) {
         // The form passed is NEXT, yet the address has 0x2 as its top digit, unlike the 0xFF case
         // above. For this handle the form argument alone does not decide the address.
         return VornLib2ConfigGetRaidPhysDiskPage0(h, b, l, C, VORNLIB2_CONFIG_FORM_NEXT,
                                                   fake::kDiskHandle);
       },
       0x0A, 0, 0, 0x20000055},
      {"Expander0Next",
       [&](auto h, auto b, auto l) {
         return VornLib2ConfigGetSasExpanderPage0(h, b, l, C, VORNLIB2_CONFIG_FORM_NEXT, 0xFFFF);
       },
       0x0F, 0, 0x11, 0xFFFF},
      {"Expander0ByHandle",
       [&](auto h, auto b, auto l) {
         return VornLib2ConfigGetSasExpanderPage0(h, b, l, C, VORNLIB2_CONFIG_FORM_BY_HANDLE,
                                                  0x0009);
       },
       0x0F, 0, 0x11, 0x20000009},
      {"Expander1",
       [&](auto h, auto b, auto l) {
         // Two values share one address: 5 goes into bits 16 to 23 and 0x0011 into the low word,
         // giving 0x10050011 with the form digit 0x1.
         return VornLib2ConfigGetSasExpanderPage1(h, b, l, C, 5, 0x0011);
       },
       0x0F, 1, 0x11, 0x10050011},
      {"Device0Next",
       [&](auto h, auto b, auto l) {
         return VornLib2ConfigGetSasDevicePage0(h, b, l, C, VORNLIB2_CONFIG_FORM_NEXT, 0xFFFF);
       },
       0x0F, 0, 0x12, 0xFFFF},
      {"Device1ByHandle",
       [&](auto h, auto b, auto l) {
         return VornLib2ConfigGetSasDevicePage1(h, b, l, C, VORNLIB2_CONFIG_FORM_BY_HANDLE, 0x1234);
       },
       0x0F, 1, 0x12, 0x20001234},
      {"Phy0Number",
       [&](auto h, auto b, auto l) {
         // Just the low byte survives in this form: 0x0107 becomes 0x07.
         return VornLib2ConfigGetSasPhyPage0(h, b, l, C, VORNLIB2_CONFIG_FORM_NEXT, 0x0107);
       },
       0x0F, 0, 0x13, 0x07},
      {"Phy1Index",
       [&](auto h, auto b, auto l) {
         // This form keeps 16 bits, so 0x10107 loses its highest digit and becomes 0x0107 before
         // 0x10000000 is added.
         return VornLib2ConfigGetSasPhyPage1(h, b, l, C, VORNLIB2_CONFIG_FORM_BY_NUMBER, 0x10107);
       },
       0x0F, 1, 0x13, 0x10000107},
      {"Enclosure0Next",
       [&](auto h, auto b, auto l) {
         return VornLib2ConfigGetSasEnclosurePage0(h, b, l, C, VORNLIB2_CONFIG_FORM_NEXT, 0xFFFF);
       },
       0x0F, 0, 0x15, 0xFFFF},
      {"Enclosure0ByHandle",
       [&](auto h, auto b, auto l) {
         return VornLib2ConfigGetSasEnclosurePage0(h, b, l, C, VORNLIB2_CONFIG_FORM_BY_HANDLE,
                                                   0x0002);
       },
       0x0F, 0, 0x15, 0x10000002},
  };
  for (const GetterCase& c : cases) {
    fake::Reset();
    PageController pc;
    // Both lengths are set to 2 words, so the same controller serves plain and extended pages and
    // either kind fits the 8-byte buffer.
    pc.lengthWords = 2;
    pc.extLengthWords = 2;
    pc.type = c.type;
    pc.number = c.number;
    S().controller = pc;
    uint8_t buf[8] = {};
    U32 length = sizeof buf;
    ASSERT_EQ(ZANDRI_STATUS_SUCCESS, c.call(&handle, buf, &length)) << c.name;
    ASSERT_EQ(2u, S().exchanges.size()) << c.name;
    const Exchange& ex = S().exchanges[1];
    EXPECT_EQ(c.type, ex.message[23]) << c.name;
    EXPECT_EQ(c.number, ex.message[22]) << c.name;
    EXPECT_EQ(c.ext, ex.message[6]) << c.name;
    EXPECT_EQ(c.address, Le32(ex.message, 24)) << c.name;
  }
}

// Devices can be addressed by NEXT or by handle, as the cases above show; BY_NUMBER is refused
// before any exchange.
TEST_F(ConfigTest, SasDevicePageRefusesOtherAddressForms) {
  uint8_t buf[8];
  U32 length = sizeof buf;
  EXPECT_EQ(ZANDRI_STATUS_CONFIG_INVALID_ADDRESS_FORM,
            VornLib2ConfigGetSasDevicePage0(&handle, buf, &length, VornLib2ConfigActionCurrent,
                                            VORNLIB2_CONFIG_FORM_BY_NUMBER, 1));
  EXPECT_TRUE(S().exchanges.empty());
}

TEST_F(ConfigTest, SasIoUnitPage1SetterWrites) {
  PageController pc;
  // 8 words x 4 = 32 bytes, the size of the buffer written below.
  pc.extLengthWords = 8;
  pc.type = 0x0F;
  pc.number = 1;
  S().controller = pc;
  uint8_t buf[32] = {};
  U32 length = sizeof buf;
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
            VornLib2ConfigSetSasIOUnitPage1(&handle, buf, &length, VornLib2ConfigActionCurrent));
  ASSERT_EQ(2u, S().exchanges.size());
  EXPECT_EQ(0x02, S().exchanges[1].message[0]);
  EXPECT_EQ(0x10, S().exchanges[1].message[6]);
  EXPECT_EQ(32u, S().exchanges[1].record.DataOutSize);
}

// ---------------------------------------------------------------------------------------------
// Platform wrappers

TEST_F(ConfigTest, ReadHeaderReportsBytesAndVersionZero) {
  PageController pc;
  // Non-zero so that the 0 expected below cannot have come from the controller.
  pc.version = 9;
  pc.extLengthWords = 11;
  pc.type = 0x0F;
  S().controller = pc;
  // The outputs start with filler, so the zeros checked after the call prove that the wrapper sets
  // them itself.
  U8 version = 0xAA;
  U16 length = 0;
  U16 status = 0xAAAA;
  U32 logInfo = 0xAAAAAAAA;
  ASSERT_TRUE(
      ConfigReadHeader(handle, 0x0F, 1, &version, 0x10, 0x5555, &length, &status, &logInfo));
  EXPECT_EQ(0, version);
  // The wrapper reports bytes where the controller reports words: 11 x 4 = 44.
  EXPECT_EQ(44, length);
  EXPECT_EQ(0, status);
  EXPECT_EQ(0u, logInfo);
  EXPECT_EQ(0u, Le32(S().exchanges[0].message, 24));  // the address argument is not used
}

// 0x4000 words x 4 = 0x10000, one more than a U16 can hold, and truncation would turn it into 0.
// The wrapper fails instead. The largest length it can report is 0x3FFF words, or 65,532 bytes.
TEST_F(ConfigTest, ReadHeaderRefusesAPageItsLengthCannotCarry) {
  PageController pc;
  pc.extLengthWords = 0x4000;  // 65,536 bytes
  pc.type = 0x0F;
  S().controller = pc;
  U8 version = 0;
  U16 length = 0;
  U16 status = 0;
  U32 logInfo = 0;
  EXPECT_FALSE(ConfigReadHeader(handle, 0x0F, 0, &version, 0x10, 0, &length, &status, &logInfo));
  EXPECT_EQ(0, length);
}

// The wrappers check the code before sending anything. Reads take 1, 5 and 6; writes take 2 and 4.
// Code 3 is refused here although the library itself can send it.
TEST_F(ConfigTest, WrappersRefuseActionCodesOfTheOtherDirection) {
  // A valid header of 19 words for type 0x09, so the action code is the one thing wrong with the
  // write calls.
  uint8_t buf[76] = {0, 19, 0, 0x09};
  U16 status = 0xAAAA;
  U32 logInfo = 0xAAAAAAAA;
  for (U8 code : {0x00, 0x02, 0x03, 0x04, 0x07}) {
    EXPECT_FALSE(
        ConfigReadPage(handle, 0x09, 0, 0, 0, sizeof buf, code, buf, 0, &status, &logInfo));
    // The outputs are cleared on refusal too, so a caller does not read stale values after a false
    // return.
    EXPECT_EQ(0, status);
    EXPECT_EQ(0u, logInfo);
  }
  for (U8 code : {0x00, 0x01, 0x03, 0x05, 0x06}) {
    EXPECT_FALSE(ConfigWritePage(handle, code, 0, buf, &status, &logInfo));
  }
  EXPECT_TRUE(S().exchanges.empty());
}

// The wrapper takes the raw code and turns it into a library action, which the library turns back
// into a code. This checks that the round trip ends where it began.
TEST_F(ConfigTest, ReadPageWrapperSelectsTheCopy) {
  const struct {
    U8 code;
    uint8_t sent;
  } cases[] = {{1, 0x01}, {5, 0x05}, {6, 0x06}};
  for (const auto& c : cases) {
    fake::Reset();
    PageController pc;
    pc.lengthWords = 8;
    pc.type = 0x02;
    pc.number = 3;
    pc.page = Pattern(32, 1);
    S().controller = pc;
    uint8_t buf[32] = {};
    U16 status = 1;
    U32 logInfo = 1;
    ASSERT_TRUE(
        ConfigReadPage(handle, 0x02, 3, 0x55, 0, sizeof buf, c.code, buf, 0, &status, &logInfo));
    EXPECT_EQ(c.sent, S().exchanges.at(1).message[0]);
    EXPECT_EQ(0, memcmp(buf, pc.page.data(), sizeof buf));
  }
}

// ConfigWritePage takes no size, so it trusts the header at the start of the buffer, and the
// caller must own at least that many bytes. Type 0x0F is measured by the extended length, other
// types by the length byte.
TEST_F(ConfigTest, WritePageLengthComesFromTheBuffersHeader) {
  // SAS IO unit page 1 with an extended length of 11 words, written current.
  {
    PageController pc;
    pc.extLengthWords = 11;
    pc.type = 0x0F;
    pc.number = 1;
    S().controller = pc;
    std::vector<uint8_t> page(44, 0);
    page[2] = 1;
    page[3] = 0x0F;
    // Low byte of the extended length in bytes 4 and 5: 11 x 4 = 44, the size of the vector. Byte
    // 6 holds the extended type.
    page[4] = 11;
    page[6] = 0x10;
    U16 status = 0;
    U32 logInfo = 0;
    ASSERT_TRUE(ConfigWritePage(handle, 2, 0, page.data(), &status, &logInfo));
    ASSERT_EQ(2u, S().exchanges.size());
    EXPECT_EQ(0x10, S().exchanges[0].message[6]);
    EXPECT_EQ(0x0F, S().exchanges[0].message[23]);
    EXPECT_EQ(0x02, S().exchanges[1].message[0]);
    EXPECT_EQ(44u, S().exchanges[1].record.DataOutSize);
  }
  // Manufacturing page 0 with a page length of 19 words, written persistent.
  {
    fake::Reset();
    PageController pc;
    pc.lengthWords = 19;
    pc.type = 0x09;
    S().controller = pc;
    std::vector<uint8_t> page(76, 0);
    // For a plain page the length sits in byte 1: 19 x 4 = 76. The extended type stays 0.
    page[1] = 19;
    page[3] = 0x09;
    U16 status = 0;
    U32 logInfo = 0;
    ASSERT_TRUE(ConfigWritePage(handle, 4, 0, page.data(), &status, &logInfo));
    ASSERT_EQ(2u, S().exchanges.size());
    EXPECT_EQ(0x04, S().exchanges[1].message[0]);
    EXPECT_EQ(0, S().exchanges[1].message[6]);
    EXPECT_EQ(76u, S().exchanges[1].record.DataOutSize);
  }
}

// Each call is turned down before any exchange. A length of 0 leaves nothing to write, and a null
// page has no header to read. writeManPage0 takes no size argument but still holds the page to its
// fixed 76 bytes.
TEST_F(ConfigTest, WritePageRefusesAHeaderOfNoLengthOrLongerThanTheBuffer) {
  std::vector<uint8_t> page(76, 0);
  page[3] = 0x09;  // length 0
  U16 status = 0;
  U32 logInfo = 0;
  EXPECT_FALSE(ConfigWritePage(handle, 4, 0, page.data(), &status, &logInfo));
  page[1] = 20;  // 80 bytes claimed of a 76-byte buffer
  EXPECT_FALSE(ConfigWritePageBounded(handle, 4, 0, page.data(), 76, &status, &logInfo));
  EXPECT_FALSE(writeManPage0(handle, page.data(), &status, &logInfo));
  EXPECT_FALSE(ConfigWritePage(handle, 4, 0, nullptr, &status, &logInfo));
  EXPECT_TRUE(S().exchanges.empty());
}

// The wrapper signals a rejected request through its return value alone. Neither status 0x0022 nor
// log info 0x11223344 gets through; both outputs read 0, so a caller must test the result and not
// the status.
TEST_F(ConfigTest, RejectedRequestReachesTheUtilityAsFailureWithoutStatus) {
  for (uint16_t st : {0x0022, 0x8022}) {
    fake::Reset();
    S().controller = [&](const Exchange&) {
      fake::Answer a;
      a.reply = ConfigReply(0, 0, 0, 0, 0, st, 0x11223344);
      return a;
    };
    uint8_t buf[76] = {};
    U16 status = 0xAAAA;
    U32 logInfo = 0xAAAAAAAA;
    EXPECT_FALSE(readManPage0(handle, buf, &status, &logInfo));
    EXPECT_EQ(0, status);
    EXPECT_EQ(0u, logInfo);
  }
}

// ---------------------------------------------------------------------------------------------
// Typed page operations

TEST_F(ConfigTest, FixedReadersUseTheirCopyAndLength) {
  // These readers know the size of their page in advance, so the caller supplies the buffer. IO
  // unit page 0 is read from the current copy, code 0x01, while the other three use the persistent
  // one, code 0x06.
  const struct {
    const char* name;
    std::function<BOOLEAN(void*, U16*, U32*)> call;
    uint8_t type, number, code;
    U32 bytes;
  } cases[] = {
      {"man0", [&](void* b, U16* s, U32* l) { return readManPage0(handle, b, s, l); }, 0x09, 0,
       0x06, 76},
      {"man1", [&](void* b, U16* s, U32* l) { return readManPage1(handle, b, s, l); }, 0x09, 1,
       0x06, 260},
      {"bios3", [&](void* b, U16* s, U32* l) { return readBiosPage3(handle, b, s, l); }, 0x02, 3,
       0x06, 32},
      {"iounit0", [&](void* b, U16* s, U32* l) { return readIoUnitPage0(handle, b, s, l); }, 0x00,
       0, 0x01, 20},
  };
  for (const auto& c : cases) {
    fake::Reset();
    PageController pc;
    // The largest entry, 260 bytes, is 65 words and fits the one-byte length.
    pc.lengthWords = static_cast<uint8_t>(c.bytes / 4);
    pc.type = c.type;
    pc.number = c.number;
    pc.page = Pattern(c.bytes, 3);
    S().controller = pc;
    std::vector<uint8_t> buf(c.bytes, 0);
    U16 status = 0;
    U32 logInfo = 0;
    ASSERT_TRUE(c.call(buf.data(), &status, &logInfo)) << c.name;
    ASSERT_EQ(2u, S().exchanges.size()) << c.name;
    EXPECT_EQ(c.type, S().exchanges[1].message[23]) << c.name;
    EXPECT_EQ(c.number, S().exchanges[1].message[22]) << c.name;
    EXPECT_EQ(c.code, S().exchanges[1].message[0]) << c.name;
    EXPECT_EQ(pc.page, buf) << c.name;
  }
}

TEST_F(ConfigTest, VariableReaderAllocatesTheReportedLength) {
  PageController pc;
  pc.lengthWords = 12;  // 48 bytes: 16 + 2 PHY entries
  pc.type = 0x09;
  pc.number = 5;
  pc.page = Pattern(48, 0);
  // The page must describe itself the way the header reply does: the reader checks its bytes
  // against the reported length, and the later write takes its size from them.
  pc.page[1] = 12;
  pc.page[3] = 0x09;
  pc.page[4] = 2;  // NumPhys
  S().controller = pc;
  TESK2_CONFIG_PAGE_MAN_5* page = nullptr;
  U16 status = 0;
  U32 logInfo = 0;
  ASSERT_TRUE(readManPage5(handle, &page, &status, &logInfo));
  ASSERT_NE(nullptr, page);
  // Three exchanges: the utility's header read, then the library's header and page.
  ASSERT_EQ(3u, S().exchanges.size());
  EXPECT_EQ(0x06, S().exchanges[2].message[0]);
  EXPECT_EQ(48u, S().exchanges[2].record.DataInSize);
  EXPECT_EQ(0, memcmp(page, pc.page.data(), 48));
  // The page goes back with the length of its own header.
  fake::Reset();
  S().controller = pc;
  ASSERT_TRUE(writeManPage5(handle, page, &status, &logInfo));
  EXPECT_EQ(48u, S().exchanges.at(1).record.DataOutSize);
  EXPECT_EQ(0x04, S().exchanges.at(1).message[0]);
  // The reader hands ownership of the block to the caller. It is released here, after the write
  // that still needed it.
  MemFree(page);
  // An untyped pointer gets the same block.
  fake::Reset();
  S().controller = pc;
  void* untyped = nullptr;
  ASSERT_TRUE(readManPage5(handle, &untyped, &status, &logInfo));
  EXPECT_EQ(0, memcmp(untyped, pc.page.data(), 48));
  MemFree(untyped);
}

// A length of 0 ends the read before allocation and before the page request: no MemAlloc call and
// a single exchange. The output pointer is set to null even though the caller passed in something
// else.
TEST_F(ConfigTest, VariableReaderFailsWithoutAllocatingForALengthOfZero) {
  PageController pc;
  pc.extLengthWords = 0;
  pc.type = 0x0F;
  S().controller = pc;
  U8* page = reinterpret_cast<U8*>(&pc);  // not null before the call
  U16 status = 0;
  U32 logInfo = 0;
  EXPECT_FALSE(readSasIoUnit0(handle, &page, &status, &logInfo));
  EXPECT_EQ(nullptr, page);
  EXPECT_EQ(0, S().memAllocCalls);
  EXPECT_EQ(1u, S().exchanges.size());
}

TEST_F(ConfigTest, VariableReaderRefusesAPageWhoseEntriesDoNotFit) {
  // SAS IO unit page 1 of 32 bytes (one PHY) that claims three PHYs.
  PageController pc;
  pc.extLengthWords = 8;
  pc.type = 0x0F;
  pc.number = 1;
  pc.page.assign(32, 0);
  pc.page[3] = 0x0F;
  pc.page[4] = 8;
  pc.page[6] = 0x10;
  // Byte 16 is NumPhys, as the accepted read below confirms. A caller loops over that count, so a
  // count that does not fit the 32 bytes must not get out.
  pc.page[16] = 3;
  S().controller = pc;
  TESK2_CONFIG_PAGE_SASIOUNIT_1* page = nullptr;
  U16 status = 0;
  U32 logInfo = 0;
  EXPECT_FALSE(readSasIoUnit1(handle, &page, &status, &logInfo));
  EXPECT_EQ(nullptr, page);
  // The same page with one PHY is whole.
  fake::Reset();
  pc.page[16] = 1;
  S().controller = pc;
  ASSERT_TRUE(readSasIoUnit1(handle, &page, &status, &logInfo));
  EXPECT_EQ(1, page->NumPhys);
  MemFree(page);
  // A page whose own header claims more than the header exchange reported is refused too,
  // whichever way its type byte is read, and so is a page of another type.
  const struct {
    // Offset of the byte to overwrite. A value of 9 words claims 36 bytes against the 32 reported
    // by the header exchange.
    size_t at;
    uint8_t value;
  } spoiled[] = {{4, 9}, {1, 9}, {3, 0x09}};
  for (const auto& k : spoiled) {
    fake::Reset();
    // Works on a copy, so each pass has exactly one wrong byte and pc stays valid for the check
    // after the loop.
    PageController bad = pc;
    bad.page[k.at] = k.value;
    S().controller = bad;
    EXPECT_FALSE(readSasIoUnit1(handle, &page, &status, &logInfo)) << k.at;
    // On the first pass the pointer still held the address freed above, so null shows that a
    // failed read overwrites it.
    EXPECT_EQ(nullptr, page);
  }
  // Attribute bits in the type byte are the controller's own and are accepted.
  fake::Reset();
  // 0x2F keeps 0x0F in its low four bits, so the page still counts as an extended one and its type
  // matches.
  pc.page[3] = 0x2F;
  S().controller = pc;
  ASSERT_TRUE(readSasIoUnit1(handle, &page, &status, &logInfo));
  MemFree(page);
}

TEST_F(ConfigTest, VariableReaderReleasesItsBlockWhenThePageReadFails) {
  PageController pc;
  pc.extLengthWords = 9;
  pc.type = 0x0F;
  // Fails the page exchange but not the header exchange, so the reader has already allocated its 9
  // x 4 = 36 bytes when the error arrives.
  pc.pageStatus = 0x0022;
  S().controller = pc;
  U8* page = nullptr;
  U16 status = 0;
  U32 logInfo = 0;
  EXPECT_FALSE(readSasIoUnit0(handle, &page, &status, &logInfo));
  EXPECT_EQ(nullptr, page);
  EXPECT_EQ(1, S().memAllocCalls);
  // The same call again, now failing one step earlier: the header is read but no block can be had.
  // The caller sees the same result, false and a null pointer.
  S().failMemAlloc = true;
  EXPECT_FALSE(readSasIoUnit0(handle, &page, &status, &logInfo));
  EXPECT_EQ(nullptr, page);
}

TEST_F(ConfigTest, FixedWritersSendThePersistentCopy) {
  PageController pc;
  pc.lengthWords = 8;
  pc.type = 0x02;
  pc.number = 3;
  S().controller = pc;
  std::vector<uint8_t> page(32, 0);
  page[1] = 8;
  page[2] = 3;
  // The low four bits give type 2. A page that was read can therefore be written back without
  // clearing the upper bits first.
  page[3] = 0x22;  // attribute bits as the controller returns them
  U16 status = 0;
  U32 logInfo = 0;
  ASSERT_TRUE(writeBiosPage3(handle, page.data(), &status, &logInfo));
  EXPECT_EQ(0x04, S().exchanges.at(1).message[0]);
  EXPECT_EQ(32u, S().exchanges.at(1).record.DataOutSize);
}

// The result is 1 for equal and 0 for different, the reverse of memcmp. The arrays differ at index
// 3, so a length of 3 still matches and 4 does not; a length of 0 counts as equal.
TEST(ComparePageDataTest, ComparesByteRanges) {
  const uint8_t a[4] = {1, 2, 3, 4};
  const uint8_t b[4] = {1, 2, 3, 5};
  EXPECT_EQ(1, ComparePageData(a, b, 0));
  EXPECT_EQ(1, ComparePageData(a, b, 3));
  EXPECT_EQ(0, ComparePageData(a, b, 4));
  EXPECT_EQ(1, ComparePageData(a, a, 4));
}

}  // namespace
