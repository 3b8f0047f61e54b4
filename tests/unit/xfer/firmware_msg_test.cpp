// Firmware download, upload and toolbox clean against a scripted controller: the messages of
// both generations, the request records, the refusals, the wrappers and the chunked upload.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "VornLibFirmware.h"
#include "fake_controller.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_report.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"

namespace {

using fake::Exchange;
using fake::Le16;
using fake::Le32;

// SetUp runs before each test and resets the shared state, so scripts, adapter changes and
// recorded exchanges do not leak between tests. The handle is a plain member because the library
// calls take its address.
class FirmwareTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  fake::State& S() { return fake::Get(); }
  VORNLIB2_HANDLE handle = fake::kAdapterHandle;
};

// Expected frames start as zeros and are compared whole, so a stray value in a byte the test does
// not set also fails.
std::vector<uint8_t> Zeros(size_t n) {
  return std::vector<uint8_t>(n, 0);
}

// ---------------------------------------------------------------------------------------------
// Messages

TEST_F(FirmwareTest, DownloadGeneration20) {
  std::vector<uint8_t> image(0x1234, 0x5A);
  uint8_t reply[20];
  U32 replySize = sizeof reply;
  fake::Expect(TESK2_FUNCTION_FW_DOWNLOAD, "the download");
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS, VornLib2FirmwareDownload(&handle, image.data(), 0x1234, 0x100,
                                                            0x02, 1, reply, &replySize, nullptr));
  ASSERT_EQ(1u, S().exchanges.size());
  const Exchange& ex = S().exchanges[0];
  std::vector<uint8_t> expect = Zeros(36);
  expect[0] = 0x02;
  expect[3] = 0x09;
  expect[7] = 0x01;
  expect[12] = 0x34;
  expect[13] = 0x12;
  expect[22] = 12;
  expect[29] = 0x01;  // offset 0x100
  expect[32] = 0x34;
  expect[33] = 0x12;
  EXPECT_EQ(expect, ex.message);
  EXPECT_EQ(36u, ex.record.RequestSize);
  EXPECT_EQ(20u, ex.record.ReplySize);
  EXPECT_EQ(60u, ex.record.Timeout);
  EXPECT_EQ(0x1234u, ex.record.DataOutSize);
  EXPECT_EQ(image.data(), ex.record.DataOut);
  EXPECT_EQ(0u, ex.record.DataInSize);
  EXPECT_EQ(VORNLIB2_IOCTL_REQUEST_SIGNATURE, ex.record.Signature);
  EXPECT_EQ(sizeof(VORNLIB2_IOCTL_REQUEST), ex.record.Size);
  EXPECT_EQ(20u, replySize);
}

TEST_F(FirmwareTest, LastSegmentFlagOnlyForExactlyOne) {
  uint8_t data[4] = {};
  for (U32 last : {0u, 1u, 2u, 0xFFFFFFFFu}) {
    fake::Reset();
    fake::Expect(TESK2_FUNCTION_FW_DOWNLOAD, "the download");
    ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
              VornLib2FirmwareDownload(&handle, data, 4, 0, 1, last, nullptr, nullptr, nullptr));
    EXPECT_EQ(last == 1 ? 0x01 : 0x00, S().exchanges.at(0).message[7]) << last;
  }
}

TEST_F(FirmwareTest, DownloadGeneration25) {
  S().adapter.IsTesk25 = 1;
  std::vector<uint8_t> image(0x40, 1);
  fake::Expect(TESK2_FUNCTION_FW_DOWNLOAD, "the download");
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS, VornLib2FirmwareDownload(&handle, image.data(), 0x40, 0x80, 0x01,
                                                            1, nullptr, nullptr, nullptr));
  const Exchange& ex = S().exchanges.at(0);
  std::vector<uint8_t> expect = Zeros(32);
  expect[0] = 0x01;
  expect[3] = 0x09;
  expect[7] = 0x01;
  expect[12] = 0x40;
  expect[24] = 0x80;
  expect[28] = 0x40;
  EXPECT_EQ(expect, ex.message);
  EXPECT_EQ(32u, ex.record.RequestSize);
  EXPECT_EQ(60u, ex.record.Timeout);
}

TEST_F(FirmwareTest, UploadGeneration20And25) {
  std::vector<uint8_t> buf(0x200, 0);
  fake::Expect(TESK2_FUNCTION_FW_UPLOAD, "the 2.0 upload");
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS, VornLib2FirmwareUpload(&handle, buf.data(), 0x200, 0x10000, 0x05,
                                                          nullptr, nullptr, nullptr));
  std::vector<uint8_t> expect20 = Zeros(36);
  expect20[0] = 0x05;
  expect20[3] = 0x12;
  expect20[22] = 12;
  expect20[30] = 0x01;  // offset 0x10000
  expect20[33] = 0x02;  // size 0x200
  EXPECT_EQ(expect20, S().exchanges.at(0).message);
  EXPECT_EQ(24u, S().exchanges[0].record.ReplySize);
  EXPECT_EQ(60u, S().exchanges[0].record.Timeout);
  EXPECT_EQ(buf.data(), S().exchanges[0].record.DataIn);
  EXPECT_EQ(0x200u, S().exchanges[0].record.DataInSize);
  EXPECT_EQ(0u, S().exchanges[0].record.DataOutSize);

  fake::Reset();
  S().adapter.IsTesk25 = 1;
  fake::Expect(TESK2_FUNCTION_FW_UPLOAD, "the 2.5 upload");
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS, VornLib2FirmwareUpload(&handle, buf.data(), 0x200, 0x10000, 0x05,
                                                          nullptr, nullptr, nullptr));
  std::vector<uint8_t> expect25 = Zeros(32);
  expect25[0] = 0x05;
  expect25[3] = 0x12;
  expect25[26] = 0x01;
  expect25[29] = 0x02;
  EXPECT_EQ(expect25, S().exchanges.at(0).message);
}

TEST_F(FirmwareTest, SizeQueryCarriesNoData) {
  uint8_t reply[24];
  U32 replySize = sizeof reply;
  fake::Expect(TESK2_FUNCTION_FW_UPLOAD, "the size query");
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
            VornLib2FirmwareUpload(&handle, nullptr, 0, 0, 0x02, reply, &replySize, nullptr));
  EXPECT_EQ(0u, S().exchanges.at(0).record.DataInSize);
  EXPECT_EQ(24u, replySize);
  EXPECT_EQ(ZANDRI_STATUS_ILLEGAL_REQUEST,
            VornLib2FirmwareUpload(&handle, nullptr, 16, 0, 0x02, nullptr, nullptr, nullptr));
  EXPECT_EQ(1u, S().exchanges.size());
}

TEST_F(FirmwareTest, ToolBoxCleanMessage) {
  uint8_t reply[20];
  memset(reply, 0xEE, sizeof reply);
  fake::Expect(TESK2_FUNCTION_TOOLBOX, "the 2.0 clean");
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS, VornLib2ToolBoxClean(&handle, 0x20000000, reply, nullptr));
  const Exchange& ex = S().exchanges.at(0);
  std::vector<uint8_t> expect = Zeros(16);
  expect[3] = 0x17;
  expect[15] = 0x20;
  EXPECT_EQ(expect, ex.message);
  EXPECT_EQ(20u, ex.record.ReplySize);
  EXPECT_EQ(512u, ex.record.Timeout);
  EXPECT_EQ(0u, ex.record.DataInSize + ex.record.DataOutSize);
  EXPECT_EQ(0, reply[0]);  // the whole 20-byte reply was copied
  EXPECT_EQ(0, reply[19]);
  // The generation does not change the clean.
  fake::Reset();
  S().adapter.IsTesk25 = 1;
  fake::Expect(TESK2_FUNCTION_TOOLBOX, "the 2.5 clean");
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS, VornLib2ToolBoxClean(&handle, 0x20000000, nullptr, nullptr));
  EXPECT_EQ(16u, S().exchanges.at(0).record.RequestSize);
}

// The fake controller is strict: an exchange nobody expected, or of another function than the
// next expected one, is refused as a failed driver call, and an expected exchange that never
// came is a failure too (here taken by the test itself instead of failing it).
TEST_F(FirmwareTest, FakeControllerRefusesWhatItDidNotExpect) {
  EXPECT_EQ(ZANDRI_STATUS_IOCTL_ERROR, VornLib2ToolBoxClean(&handle, 0x20000000, nullptr, nullptr));
  fake::Expect(TESK2_FUNCTION_FW_UPLOAD, "an upload");
  fake::Expect(TESK2_FUNCTION_FW_DOWNLOAD, "a download");
  EXPECT_EQ(ZANDRI_STATUS_IOCTL_ERROR, VornLib2ToolBoxClean(&handle, 0x20000000, nullptr, nullptr));
  EXPECT_EQ(std::vector<std::string>({
                "unexpected exchange: function 0x17, none expected",
                "unexpected exchange: function 0x17, expected an upload",
                "expected exchange never came: an upload (function 0x12)",
                "expected exchange never came: a download (function 0x09)",
            }),
            fake::TakeFailures());
  EXPECT_TRUE(fake::TakeFailures().empty());
}

TEST_F(FirmwareTest, ToolBoxCleanRefusesEveryOtherRegionWithoutAMessage) {
  // 0x20000001 and 0x60000000 contain the accepted bit plus another one, so the flags have to
  // match exactly; testing the single bit would let both through.
  for (U32 flags : {0x00000000u, 0x40000000u, 0x80000000u, 0x20000001u, 0x10000000u, 0x60000000u,
                    0xFFFFFFFFu}) {
    EXPECT_EQ(ZANDRI_STATUS_TESK_OP_NOT_SUPPORTED,
              VornLib2ToolBoxClean(&handle, flags, nullptr, nullptr))
        << std::hex << flags;
  }
  EXPECT_TRUE(S().exchanges.empty());
}

TEST_F(FirmwareTest, OldMessageInterfaceIsRefusedWithoutAMessage) {
  // 0x0105 is below the 0x0200 that Reset sets. The calls are otherwise well formed, so the
  // version is the reason for each refusal.
  S().adapter.IocFacts.MsgVersion = 0x0105;
  uint8_t data[4] = {};
  EXPECT_EQ(ZANDRI_STATUS_TESK_VERSION_TOO_OLD,
            VornLib2FirmwareDownload(&handle, data, 4, 0, 1, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(ZANDRI_STATUS_TESK_VERSION_TOO_OLD,
            VornLib2FirmwareUpload(&handle, data, 4, 0, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(ZANDRI_STATUS_TESK_VERSION_TOO_OLD,
            VornLib2ToolBoxClean(&handle, 0x20000000, nullptr, nullptr));
  EXPECT_TRUE(S().exchanges.empty());
}

TEST_F(FirmwareTest, AdapterLookUpErrorsAreReturned) {
  // The type bits differ from an adapter's, while the next handle has the right type and an
  // unknown number; the two give different errors.
  VORNLIB2_HANDLE device = 0x02000001;
  VORNLIB2_HANDLE unknown = 0x01000009;
  EXPECT_EQ(ZANDRI_STATUS_INVALID_HANDLE,
            VornLib2FirmwareUpload(&device, nullptr, 0, 0, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(ZANDRI_STATUS_ADAPTER_NOT_FOUND,
            VornLib2FirmwareUpload(&unknown, nullptr, 0, 0, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(ZANDRI_STATUS_ADAPTER_NOT_FOUND,
            VornLib2ToolBoxClean(nullptr, 0x20000000, nullptr, nullptr));
  EXPECT_TRUE(S().exchanges.empty());
  EXPECT_EQ(ZANDRI_STATUS_FAILED, VornLib2FirmwareDownloadBoot(&handle, nullptr, 0));
}

TEST_F(FirmwareTest, ReplyCopyIsBoundedByBothSizes) {
  // Each reply byte carries its own index, 0xA0 + i, so the last byte copied can be recognised.
  S().controller = [](const Exchange& ex) {
    fake::Answer a;
    a.reply = fake::Reply(ex.record.ReplySize);
    for (size_t i = 0; i < a.reply.size(); ++i)
      a.reply[i] = static_cast<uint8_t>(0xA0 + i);
    // The pattern would otherwise put 0xAE and 0xAF here and be decoded as an error status with
    // log info.
    a.reply[14] = a.reply[15] = 0;
    return a;
  };
  uint8_t reply[32];
  memset(reply, 0, sizeof reply);
  // The caller's capacity is the smaller bound: bytes 0-7 arrive, ending in 0xA7, and byte 8 keeps
  // its zero.
  U32 replySize = 8;
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
            VornLib2FirmwareUpload(&handle, nullptr, 0, 0, 1, reply, &replySize, nullptr));
  EXPECT_EQ(8u, replySize);
  EXPECT_EQ(0xA7, reply[7]);
  EXPECT_EQ(0, reply[8]);
  // Now the library's reply size is the smaller bound: 24 of the 32 bytes are written and byte 24
  // stays zero.
  replySize = sizeof reply;
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
            VornLib2FirmwareUpload(&handle, nullptr, 0, 0, 1, reply, &replySize, nullptr));
  EXPECT_EQ(24u, replySize);
  EXPECT_EQ(0, reply[24]);
  replySize = sizeof reply;
  uint8_t one[1] = {};
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
            VornLib2FirmwareDownload(&handle, one, 1, 0, 1, 1, reply, &replySize, nullptr));
  EXPECT_EQ(20u, replySize);
}

TEST_F(FirmwareTest, TransportErrorEmptiesTheReply) {
  S().controller = [](const Exchange&) {
    fake::Answer a;
    a.transport = ZANDRI_STATUS_IOCTL_ERROR;
    return a;
  };
  uint8_t reply[24];
  U32 replySize = sizeof reply;
  // The 99s are markers, so a status block written in spite of the error would be noticed.
  VORNLIB2_IOC_STATUS status = {99, 99, 99, 99};
  EXPECT_EQ(ZANDRI_STATUS_IOCTL_ERROR,
            VornLib2FirmwareUpload(&handle, nullptr, 0, 0, 1, reply, &replySize, &status));
  EXPECT_EQ(0u, replySize);
  EXPECT_EQ(99u, status.Size);  // not copied on a transport error
}

TEST_F(FirmwareTest, StatusBlockIsHandedBack) {
  S().controller = [](const Exchange& ex) {
    fake::Answer a;
    // 0x8004 splits into the log info bit and status 4, so both valid flags are set, which makes
    // Flags 3.
    a.reply = fake::Reply(ex.record.ReplySize, 0x8004, 0x12345678);
    return a;
  };
  VORNLIB2_IOC_STATUS status = {};
  uint8_t one[1] = {};
  ASSERT_EQ(ZANDRI_STATUS_SUCCESS,
            VornLib2FirmwareDownload(&handle, one, 1, 0, 1, 1, nullptr, nullptr, &status));
  EXPECT_EQ(16u, status.Size);
  EXPECT_EQ(3u, status.Flags);
  EXPECT_EQ(4, status.IocStatus);
  EXPECT_EQ(0x12345678u, status.IocLogInfo);
}

// ---------------------------------------------------------------------------------------------
// Platform wrappers

TEST_F(FirmwareTest, DownloadWrapperVerdicts) {
  // The frame carries the same log info in each case, but just the last one sets the 0x8000 bit,
  // so the middle case has to report 0. The wrapper returns TRUE for status 0 alone.
  const struct {
    uint16_t replyStatus;
    BOOLEAN result;
    U16 status;
    U32 logInfo;
  } cases[] = {
      {0x0000, TRUE, 0, 0},
      {0x0004, FALSE, 4, 0},
      {0x8004, FALSE, 4, 0xCAFEF00D},
  };
  uint8_t image[8] = {};
  for (const auto& c : cases) {
    fake::Reset();
    // Capturing c by reference is fine here because the script is used within this round and the
    // next Reset replaces it.
    S().controller = [&](const Exchange& ex) {
      fake::Answer a;
      a.reply = fake::Reply(ex.record.ReplySize, c.replyStatus, 0xCAFEF00D);
      return a;
    };
    // The filler values show that the wrapper writes both outputs, even when the result is zero.
    U16 status = 0xAAAA;
    U32 logInfo = 0xAAAAAAAA;
    EXPECT_EQ(c.result,
              SendFirmwareDownload(handle, 1, image, sizeof image, 0, TRUE, &status, &logInfo));
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.logInfo, logInfo);
    EXPECT_EQ(0x01, S().exchanges.at(0).message[7]);
  }
}

TEST_F(FirmwareTest, LibraryErrorLeavesTheWrapperOutputsZero) {
  // The library refuses this version before sending anything, so there is no controller status to
  // report and the wrapper has to zero its outputs itself.
  S().adapter.IocFacts.MsgVersion = 0x0100;
  U16 status = 0xAAAA;
  U32 logInfo = 0xAAAAAAAA;
  U32 replyLength = 77;
  EXPECT_FALSE(SendFirmwareUpload(handle, 1, nullptr, 0, 0, &replyLength, &status, &logInfo));
  EXPECT_EQ(0, status);
  EXPECT_EQ(0u, logInfo);
  EXPECT_FALSE(SendFirmwareDownload(handle, 1, nullptr, 0, 0, TRUE, &status, &logInfo));
}

TEST_F(FirmwareTest, TransportErrorLeavesTheWrapperOutputsZero) {
  // The exchange takes place but yields no reply, so zero outputs with a FALSE result are how a
  // caller tells this from a controller error.
  S().controller = [](const Exchange&) {
    fake::Answer a;
    a.transport = ZANDRI_STATUS_IOCTL_ERROR;
    return a;
  };
  U16 status = 0xAAAA;
  U32 logInfo = 0xAAAAAAAA;
  U32 replyLength = 0;
  uint8_t image[4] = {};
  EXPECT_FALSE(SendFirmwareUpload(handle, 1, nullptr, 0, 0, &replyLength, &status, &logInfo));
  EXPECT_EQ(0, status);
  EXPECT_EQ(0u, logInfo);
  EXPECT_FALSE(SendFirmwareDownload(handle, 1, image, 4, 0, TRUE, &status, &logInfo));
  EXPECT_FALSE(SendToolBoxClean(handle, 0x20000000, &status, &logInfo));
  EXPECT_EQ(0, status);
  EXPECT_EQ(0u, logInfo);
}

TEST_F(FirmwareTest, UploadWrapperHandsBackTheImageSize) {
  S().controller = [](const Exchange& ex) {
    fake::Answer a;
    a.reply = fake::Reply(ex.record.ReplySize, 0x8022, 0x0000BEEF);
    // Bytes 20-23 read 00 80 02 00, which is 0x00028000 in little-endian order.
    a.reply[20] = 0x00;
    a.reply[21] = 0x80;
    a.reply[22] = 0x02;
    return a;
  };
  U32 replyLength = 0;
  U16 status = 0;
  U32 logInfo = 0;
  EXPECT_FALSE(SendFirmwareUpload(handle, 2, nullptr, 0, 0, &replyLength, &status, &logInfo));
  // The size is handed back although the status makes the wrapper return FALSE, so a non-zero
  // length does not mean success.
  EXPECT_EQ(0x28000u, replyLength);
  EXPECT_EQ(0x22, status);
  EXPECT_EQ(0xBEEFu, logInfo);
}

TEST_F(FirmwareTest, CleanWrapperIsTrueWhateverTheControllerSays) {
  S().controller = [](const Exchange& ex) {
    fake::Answer a;
    a.reply = fake::Reply(ex.record.ReplySize, 0x0001, 0x99);
    return a;
  };
  U16 status = 0;
  U32 logInfo = 0xAAAAAAAA;
  // TRUE here means that the message was carried out; the caller has to look at status for the
  // controller's verdict.
  EXPECT_TRUE(SendToolBoxClean(handle, 0x20000000, &status, &logInfo));
  EXPECT_EQ(1, status);
  EXPECT_EQ(0u, logInfo);  // no log info flagged
  fake::Reset();
  // This region is refused by the library before a message is sent, which the wrapper does report
  // as FALSE.
  EXPECT_FALSE(SendToolBoxClean(handle, 0x40000000, &status, &logInfo));
  EXPECT_EQ(0, status);
  EXPECT_TRUE(S().exchanges.empty());
}

TEST_F(FirmwareTest, DiagResetMarksTheAdapterReadyAndResets) {
  EXPECT_TRUE(SendDiagReset(handle, FALSE));
  ASSERT_EQ(1u, S().iocStateWrites.size());
  EXPECT_EQ(fake::kAdapterHandle, S().iocStateWrites[0].first);
  EXPECT_EQ(0x10000000u, S().iocStateWrites[0].second);
  ASSERT_EQ(1u, S().resets.size());
  // A handle the table does not hold is still reset; a failed reset is a failure.
  S().resetResult = ZANDRI_STATUS_IOCTL_ERROR;
  EXPECT_FALSE(SendOrmicReset(0x01000077));
  ASSERT_EQ(2u, S().resets.size());
  EXPECT_EQ(0x01000077u, S().resets[1]);
}

// A failed library call explains itself in debug output: the driver's errno when the driver call
// failed, else the library's status by name; its whole result goes to the run report's hook.
PAL_RESULT gNoted = PAL_NO_EXCHANGE;

TEST_F(FirmwareTest, FailedResetShowsItsErrnoOrItsStatus) {
  const struct {
    ZANDRI_STATUS status;
    S32 error;
    const char* line;
  } cases[] = {
      {ZANDRI_STATUS_IOCTL_ERROR, EIO, "\tDriver request failed: errno 5 (Input/output error)\n\n"},
      {ZANDRI_STATUS_ADAPTER_NOT_FOUND, 0,
       "\tLibrary request failed: ZANDRI_STATUS_ADAPTER_NOT_FOUND\n\n"},
  };
  PalSetExchangeFailureSink([](const PAL_RESULT& result) { gNoted = result; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    fake::Reset();
    gNoted = PAL_NO_EXCHANGE;
    S().resetResult = c.status;
    gPtrLibraryExtension->LastErrno = c.error;
    EXPECT_FALSE(SendDiagReset(handle, TRUE));
    ASSERT_EQ(1u, S().output.size());
    EXPECT_EQ(c.line, S().output[0].first);
    EXPECT_EQ(OUTPUT_DEBUG, S().output[0].second);
    EXPECT_EQ(static_cast<U32>(c.status), gNoted.libraryStatus);
    EXPECT_EQ(c.error, gNoted.error);
  }
  PalSetExchangeFailureSink(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Chunked upload

// A controller holding one image whose reported size may change after some requests.
struct ImageController {
  std::vector<uint8_t> image;
  int changeAfter = -1;  // requests answered with the true size before the size changes
  U32 changedSize = 0;
  // std::function stores a copy of this object and the call operator is const, so the count lives
  // behind a shared pointer: copies of one controller advance the same counter, and a newly built
  // controller starts at 0.
  std::shared_ptr<int> answered = std::make_shared<int>(0);

  fake::Answer operator()(const Exchange& ex) const {
    fake::Answer a;
    a.reply = fake::Reply(ex.record.ReplySize);
    U32 size = static_cast<U32>(image.size());
    // The count is compared before it is raised. With changeAfter 2, requests 0 and 1 see the true
    // size and request 2 the changed one; a negative value turns the change off.
    if (changeAfter >= 0 && *answered >= changeAfter) size = changedSize;
    ++*answered;
    a.reply[20] = static_cast<uint8_t>(size);
    a.reply[21] = static_cast<uint8_t>(size >> 8);
    a.reply[22] = static_cast<uint8_t>(size >> 16);
    a.reply[23] = static_cast<uint8_t>(size >> 24);
    // Byte 28 holds the offset in the 36-byte frame; in the 32-byte frame it holds the size, so
    // this controller fits the default generation.
    const U32 offset = Le32(ex.message, 28);
    const U32 length = ex.record.DataInSize;
    // A size query has length 0 and gets no data. The offset check keeps the subtraction below
    // from wrapping, and the bound is the real image, so a larger claimed size cannot read past
    // the vector.
    if (length != 0 && offset <= image.size()) {
      const U32 n = std::min<U32>(length, static_cast<U32>(image.size()) - offset);
      a.dataIn.assign(image.begin() + offset, image.begin() + offset + n);
    }
    return a;
  }
};

// i * 7 alone repeats every 256 bytes, which would make all 64 KiB pieces identical. Adding i >>
// 16 shifts each piece: index 0 gives 0 and index 0x10000 gives 1, so a piece stored in the wrong
// place fails the comparison.
std::vector<uint8_t> ImageOf(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>(i * 7 + (i >> 16));
  return v;
}

TEST_F(FirmwareTest, UploadReadsTheSizeThenPiecesOf64KiB) {
  // The sizes cover a short last piece (150000 - 2 * 65536 = 18928), an exact multiple that must
  // not cause an extra empty request, and a single byte.
  const struct {
    size_t size;
    std::vector<std::pair<U32, U32>> pieces;  // offset, length
  } cases[] = {
      {0x28000, {{0, 0x10000}, {0x10000, 0x10000}, {0x20000, 0x8000}}},
      {150000, {{0, 65536}, {65536, 65536}, {131072, 18928}}},
      {0x10000, {{0, 0x10000}}},
      {1, {{0, 1}}},
  };
  for (const auto& c : cases) {
    fake::Reset();
    ImageController ic;
    ic.image = ImageOf(c.size);
    S().controller = ic;
    U8* buffer = nullptr;
    U32 length = 0;
    U16 status = 0;
    U32 logInfo = 0;
    ASSERT_TRUE(HandleFirmwareUpload(handle, 2, &buffer, &length, 0, &status, &logInfo));
    // One more exchange than pieces, because the size query comes first.
    ASSERT_EQ(c.pieces.size() + 1, S().exchanges.size()) << c.size;
    EXPECT_EQ(0u, S().exchanges[0].record.DataInSize);
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      const Exchange& ex = S().exchanges[i + 1];
      EXPECT_EQ(c.pieces[i].first, Le32(ex.message, 28)) << c.size << " piece " << i;
      EXPECT_EQ(c.pieces[i].second, Le32(ex.message, 32)) << c.size << " piece " << i;
      EXPECT_EQ(c.pieces[i].second, ex.record.DataInSize);
      // Each piece lands in the one buffer at its own position.
      EXPECT_EQ(buffer + c.pieces[i].first, ex.record.DataIn);
    }
    EXPECT_EQ(c.size, length);
    EXPECT_EQ(0, memcmp(buffer, ic.image.data(), c.size));
    // After a successful upload the buffer belongs to the caller, who releases it with MemFree.
    MemFree(buffer);
  }
}

TEST_F(FirmwareTest, EmptyImageIsAnEmptyBufferWithoutDataRequests) {
  ImageController ic;
  S().controller = ic;
  U8* buffer = nullptr;
  // Starts non-zero to show that the length is overwritten for an empty image as well.
  U32 length = 5;
  U16 status = 0;
  U32 logInfo = 0;
  ASSERT_TRUE(HandleFirmwareUpload(handle, 1, &buffer, &length, 0, &status, &logInfo));
  // Success comes with a real pointer even for zero bytes, so the caller frees it as usual.
  EXPECT_NE(nullptr, buffer);
  EXPECT_EQ(0u, length);
  EXPECT_EQ(1u, S().exchanges.size());
  MemFree(buffer);
}

TEST_F(FirmwareTest, FailedSizeQueryIsReported) {
  S().controller = [](const Exchange& ex) {
    fake::Answer a;
    a.reply = fake::Reply(ex.record.ReplySize, 0x8022, 0x7);
    return a;
  };
  // A non-null marker that is not dereferenced; it shows that the failure path sets the pointer to
  // null.
  U8* buffer = reinterpret_cast<U8*>(this);
  U32 length = 5;
  U16 status = 0;
  U32 logInfo = 0;
  EXPECT_FALSE(HandleFirmwareUpload(handle, 1, &buffer, &length, 0, &status, &logInfo));
  EXPECT_EQ(nullptr, buffer);
  EXPECT_EQ(0x22, status);
  EXPECT_EQ(7u, logInfo);
  // A failed size query prints one error line, whereas a failed piece prints nothing.
  ASSERT_EQ(1u, S().output.size());
  EXPECT_EQ("\tERROR: Failed to Upload Image!\n", S().output[0].first);
  EXPECT_EQ(1, S().output[0].second);  // OUTPUT_ERROR
}

TEST_F(FirmwareTest, FailedPieceEndsTheUploadSilently) {
  ImageController ic;
  ic.image = ImageOf(0x30000);
  S().controller = [ic](const Exchange& ex) {
    fake::Answer a = ic(ex);
    // Rewrites just the low status byte, so the second piece fails with status 4 and no log info.
    if (Le32(ex.message, 28) == 0x10000) a.reply[14] = 0x04;
    return a;
  };
  U8* buffer = nullptr;
  U32 length = 0;
  U16 status = 0;
  U32 logInfo = 0;
  EXPECT_FALSE(HandleFirmwareUpload(handle, 1, &buffer, &length, 0, &status, &logInfo));
  EXPECT_EQ(nullptr, buffer);
  EXPECT_EQ(0u, length);
  EXPECT_EQ(4, status);
  // The size query, the first piece and the failed second one; the third piece at 0x20000 is not
  // requested.
  EXPECT_EQ(3u, S().exchanges.size());
  EXPECT_TRUE(S().output.empty());
}

TEST_F(FirmwareTest, ImageThatGrowsBetweenPiecesIsRefused) {
  ImageController ic;
  // 0x18000 bytes make one full piece and one of 0x8000, so the larger size arrives with the reply
  // to the last piece.
  ic.image = ImageOf(0x18000);
  ic.changeAfter = 2;  // the size query and the first piece see the true size
  ic.changedSize = 0x40000;
  S().controller = ic;
  U8* buffer = nullptr;
  U32 length = 0;
  U16 status = 0;
  U32 logInfo = 0;
  // The buffer was sized from the first answer, so going on to the claimed 0x40000 would write
  // past its end; the upload fails instead.
  EXPECT_FALSE(HandleFirmwareUpload(handle, 1, &buffer, &length, 0, &status, &logInfo));
  EXPECT_EQ(nullptr, buffer);
  EXPECT_EQ(3u, S().exchanges.size());  // nothing asked beyond the block
  for (const Exchange& ex : S().exchanges) {
    EXPECT_LE(Le32(ex.message, 28) + ex.record.DataInSize, 0x18000u);
  }
}

TEST_F(FirmwareTest, ImageThatShrinksBetweenPiecesEndsAtTheNewSize) {
  ImageController ic;
  ic.image = ImageOf(0x30000);
  ic.changeAfter = 1;  // every piece reports the smaller size
  ic.changedSize = 0x18000;
  S().controller = ic;
  U8* buffer = nullptr;
  U32 length = 0;
  U16 status = 0;
  U32 logInfo = 0;
  ASSERT_TRUE(HandleFirmwareUpload(handle, 1, &buffer, &length, 0, &status, &logInfo));
  // The length follows the size reported by the pieces, not the 0x30000 of the query that sized
  // the buffer.
  EXPECT_EQ(0x18000u, length);
  ASSERT_EQ(3u, S().exchanges.size());
  // After the first 0x10000 bytes, 0x8000 remain of the new size, so the second piece is shortened
  // and no third one follows.
  EXPECT_EQ(0x8000u, S().exchanges[2].record.DataInSize);
  EXPECT_EQ(0, memcmp(buffer, ic.image.data(), 0x18000));
  MemFree(buffer);
}

TEST_F(FirmwareTest, UploadWithoutMemoryFails) {
  ImageController ic;
  ic.image = ImageOf(100);
  S().controller = ic;
  // The size query has to come before the allocation, so exactly one exchange is recorded and no
  // data is requested.
  S().failMemAlloc = true;
  U8* buffer = nullptr;
  U32 length = 0;
  U16 status = 0;
  U32 logInfo = 0;
  EXPECT_FALSE(HandleFirmwareUpload(handle, 1, &buffer, &length, 0, &status, &logInfo));
  EXPECT_EQ(nullptr, buffer);
  EXPECT_EQ(1u, S().exchanges.size());
}

// The piece-by-piece upload sends exactly the requests of the whole-image upload and hands the
// image on in order, in runs of at most 1 MiB.
TEST_F(FirmwareTest, PiecesUploadSendsTheSameRequestsAndHandsOnRunsOfAtMost1MiB) {
  for (const size_t size :
       {size_t{1}, size_t{0x28000}, size_t{0x100000}, size_t{0x100005}, size_t{0x2A0001}}) {
    auto requests = [this] {
      std::vector<std::pair<U32, U32>> r;  // offset, length
      for (const Exchange& ex : S().exchanges)
        r.emplace_back(Le32(ex.message, 28), ex.record.DataInSize);
      return r;
    };
    fake::Reset();
    ImageController whole;
    whole.image = ImageOf(size);
    S().controller = whole;
    U8* buffer = nullptr;
    U32 length = 0;
    U16 status = 0;
    U32 logInfo = 0;
    ASSERT_TRUE(HandleFirmwareUpload(handle, 1, &buffer, &length, 0, &status, &logInfo));
    MemFree(buffer);
    const std::vector<std::pair<U32, U32>> expected = requests();

    fake::Reset();
    ImageController pieces;
    pieces.image = ImageOf(size);
    S().controller = pieces;
    std::vector<uint8_t> got;
    std::vector<U32> runs;
    ASSERT_TRUE(HandleFirmwareUploadPieces(
        handle, 1, 0,
        [&](const U8* data, U32 n) {
          runs.push_back(n);
          got.insert(got.end(), data, data + n);
          return TRUE;
        },
        &length, &status, &logInfo));
    EXPECT_EQ(expected, requests()) << size;
    EXPECT_EQ(size, length);
    EXPECT_TRUE(got == pieces.image) << size;
    for (U32 n : runs)
      EXPECT_LE(n, PAL_UPLOAD_GATHER_SIZE) << size;
    EXPECT_EQ((size + PAL_UPLOAD_GATHER_SIZE - 1) / PAL_UPLOAD_GATHER_SIZE, runs.size()) << size;
  }
}

TEST_F(FirmwareTest, PiecesUploadEndsAtAShrunkSizeAndFailsBelowWhatWasHandedOn) {
  struct Case {
    size_t size;
    int changeAfter;
    U32 changedSize;
    bool ok;
    size_t handed;
  } cases[] = {
      // Every piece reports the smaller size: the upload ends there.
      {0x30000, 1, 0x18000, true, 0x18000},
      // 1 MiB handed on (at the 18th request), then the image is said to be half of that.
      {0x180000, 18, 0x80000, false, 0x100000},
  };
  for (const Case& c : cases) {
    fake::Reset();
    ImageController ic;
    ic.image = ImageOf(c.size);
    ic.changeAfter = c.changeAfter;
    ic.changedSize = c.changedSize;
    S().controller = ic;
    size_t handed = 0;
    U32 length = 0;
    U16 status = 0;
    U32 logInfo = 0;
    const BOOLEAN ok = HandleFirmwareUploadPieces(
        handle, 1, 0,
        [&](const U8* data, U32 n) {
          EXPECT_EQ(0, memcmp(data, ic.image.data() + handed, n));
          handed += n;
          return TRUE;
        },
        &length, &status, &logInfo);
    EXPECT_EQ(c.ok, ok == TRUE) << c.size;
    EXPECT_EQ(c.handed, handed) << c.size;
    if (c.ok) {
      EXPECT_EQ(c.changedSize, length);
    }
  }
}

TEST_F(FirmwareTest, PiecesUploadStopsWhenTheReceiverRefuses) {
  ImageController ic;
  ic.image = ImageOf(0x180000);
  S().controller = ic;
  U32 length = 0;
  U16 status = 0;
  U32 logInfo = 0;
  EXPECT_FALSE(HandleFirmwareUploadPieces(
      handle, 1, 0, [](const U8*, U32) { return FALSE; }, &length, &status, &logInfo));
  // The size query and the 16 pieces of the first run; nothing after the refusal.
  EXPECT_EQ(17u, S().exchanges.size());
}

}  // namespace
