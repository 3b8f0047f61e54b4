// The emulated controller, driven message by message through ControllerHandleMessage over an
// in-memory adapter store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/controller_api.h"
#include "image.h"
#include "state/state.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a little-endian value: bytes 07 80 give 0x8007. Using at() makes a reply that is too short
// throw and fail the test instead of reading past its end.
uint16_t G16(const Bytes& b, size_t o) {
  return static_cast<uint16_t>(b.at(o) | (b.at(o + 1) << 8));
}
// The high half is widened before the shift, since a uint16_t would be promoted to a signed int
// and could overflow it.
uint32_t G32(const Bytes& b, size_t o) {
  return G16(b, o) | (static_cast<uint32_t>(G16(b, o + 2)) << 16);
}
// Overwrites four bytes that must already be there; the frame is never grown, and an offset too
// near its end throws.
void P32(Bytes& b, size_t o, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.at(o + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Only the device ID and the revision vary between tests.
emu::AdapterIdentity Identity(uint16_t deviceId, uint8_t revision) {
  emu::AdapterIdentity id;
  id.node = "/dev/vorn2ctl";
  id.deviceId = deviceId;
  id.revision = revision;
  id.subVendorId = 0x1000;
  id.subDeviceId = 0x3020;
  id.bus = 3;
  return id;
}

// Holds copies of what one message returned, so it stays valid after the buffers lent to the
// exchange are gone.
struct Result {
  Bytes reply;
  Bytes data;
  Bytes sense;
  // Drops bit 15, which is set when the reply carries log information: 0x8004 and 0x0004 both give
  // 0x0004. Tests that care about the bit read offset 14 themselves.
  uint16_t status() const { return static_cast<uint16_t>(G16(reply, 14) & 0x7FFF); }
};

// Each test starts with a newly filled IT adapter. The static helpers only build request frames;
// Send runs a frame against store_, and ReadPage, WritePage and UploadWhole chain several Sends.
// State is kept between messages until Make replaces the adapter, so the order of messages within
// a test matters.
class EmulatedController : public ::testing::Test {
 protected:
  // Replaces the whole adapter, so earlier writes, downloads and faults are gone. A failed ASSERT
  // in here leaves only this function, and the calling test goes on.
  void Make(std::string_view profile, uint16_t deviceId = 0x0072, uint8_t revision = 2) {
    store_ = std::make_unique<emu::AdapterState>(Identity(deviceId, revision));
    std::string error;
    ASSERT_TRUE(emu::ControllerPopulate(*store_, profile, error)) << error;
  }
  void SetUp() override { Make("it"); }

  // dataInSize is the room offered to the controller, not the size expected back. The buffers
  // belong to this function and must outlive the call, because the exchange is handed them to work
  // on.
  Result Send(const Bytes& request, size_t dataInSize = 0, const Bytes& dataOut = {}) {
    Bytes in(dataInSize, 0);
    emu::MessageExchange ex;
    ex.request = request;
    ex.dataOut = dataOut;
    ex.dataIn = in;
    ex.maxReply = 128;
    ex.maxSense = 252;
    emu::ControllerHandleMessage(*store_, ex);
    // Cuts the buffer to the length the controller reported, so data.size() in the tests is the
    // number of bytes delivered.
    in.resize(ex.dataInLength);
    EXPECT_GE(ex.reply.size(), 20u);
    // These checks run for each message of each test. Byte 2 counts the reply in 4-byte words, so
    // the 64-byte facts reply has 16 there, and byte 3 repeats the function of the request, or is
    // 0 when the request is too short to have one.
    if (ex.reply.size() >= 4) {
      EXPECT_EQ(ex.reply[2] * 4u, ex.reply.size());
      EXPECT_EQ(ex.reply[3], request.size() > 3 ? request[3] : 0);
    }
    return {ex.reply, in, ex.sense};
  }

  // Bytes 20 to 23 are the page header. Only its number and type are filled in, which is enough
  // for action 0, the header exchange; the other actions need the rest copied from that reply.
  static Bytes Config(uint8_t action, uint8_t type, uint8_t number, uint8_t ext = 0,
                      uint32_t address = 0) {
    Bytes r(28, 0);
    r[0] = action;
    r[3] = 0x04;
    r[6] = ext;
    r[22] = number;
    r[23] = type;
    P32(r, 24, address);
    return r;
  }
  // Header exchange, then the page exchange, as the library does it.
  Result ReadPage(uint8_t action, uint8_t type, uint8_t number, uint8_t ext = 0,
                  uint32_t address = 0) {
    // A refused header exchange is returned as the result, so a test can read the status of a
    // missing page directly from ReadPage.
    Result h = Send(Config(0, type, number, ext, address));
    if (h.status() != 0) return h;
    // Lengths are in 4-byte words. Extended pages, type 0x0F, have a 16-bit length at offset 4,
    // the others one byte at 21: manufacturing page 0 reports 19, which makes 76 bytes.
    size_t size = type == 0x0F ? 4u * G16(h.reply, 4) : 4u * h.reply[21];
    Bytes rq = Config(action, type, number, ext, address);
    std::copy(h.reply.begin() + 20, h.reply.begin() + 24, rq.begin() + 20);
    rq[4] = h.reply[4];
    rq[5] = h.reply[5];
    return Send(rq, size);
  }
  // Type and number come from the page's own header, with the attribute bits masked off, so 0x29
  // is type 9. The page is sent at whatever size it has, which lets a test offer one that does not
  // fit. An extended page must reach at least byte 6, where its extended type is.
  Result WritePage(uint8_t action, const Bytes& page) {
    uint8_t type = page[3] & 0x0F;
    Result h = Send(Config(0, type, page[2], type == 0x0F ? page[6] : 0));
    if (h.status() != 0) return h;
    Bytes rq = Config(action, type, page[2], type == 0x0F ? page[6] : 0);
    std::copy(h.reply.begin() + 20, h.reply.begin() + 24, rq.begin() + 20);
    return Send(rq, 0, page);
  }
  // The two layouts put the offset and the length in different places and differ in size, 32
  // against 36 bytes. A length of 0 asks for the size of the region only.
  static Bytes Upload(uint8_t type, uint32_t offset, uint32_t length, bool tesk25 = false) {
    Bytes r(tesk25 ? 32 : 36, 0);
    r[0] = type;
    r[3] = 0x12;
    if (tesk25) {
      P32(r, 24, offset);
      P32(r, 28, length);
    } else {
      r[22] = 12;
      P32(r, 28, offset);
      P32(r, 32, length);
    }
    return r;
  }
  // The length goes into the frame twice and no offset is set, so one message carries a whole
  // image.
  static Bytes Download(uint8_t type, uint32_t length) {
    Bytes r(36, 0);
    r[0] = type;
    r[3] = 0x09;
    r[7] = 0x01;
    P32(r, 12, length);
    r[22] = 12;
    P32(r, 32, length);
    return r;
  }
  // The flags select what is erased and can be combined with OR.
  static Bytes Clean(uint32_t flags) {
    Bytes r(16, 0);
    r[3] = 0x17;
    P32(r, 12, flags);
    return r;
  }
  // The command block starts at byte 64 of a 96-byte frame, so cdb may hold at most 32 bytes. With
  // raid set, the function becomes the RAID pass-through and disk names the member; handle is
  // still filled in. The 252 bytes of sense room match maxSense in Send.
  static Bytes Scsi(uint16_t handle, Bytes cdb, uint32_t length, bool raid = false,
                    uint8_t disk = 0) {
    Bytes r(96, 0);
    r[0] = static_cast<uint8_t>(handle);
    r[1] = static_cast<uint8_t>(handle >> 8);
    r[2] = disk;
    r[3] = raid ? 0x16 : 0x00;
    r[18] = 252;
    r[20] = 24;
    P32(r, 28, length);
    r[36] = static_cast<uint8_t>(cdb.size());
    P32(r, 60, length ? 0x02000000 : 0);
    std::copy(cdb.begin(), cdb.end(), r.begin() + 64);
    return r;
  }
  // A whole region, read as the utility reads it: a size query, then 64 KiB pieces.
  Bytes UploadWhole(uint8_t type, bool tesk25 = false) {
    Result q = Send(Upload(type, 0, 0, tesk25));
    EXPECT_EQ(q.status(), 0);
    // The size comes from the controller, and 0 makes the loop below run no times, so an erased
    // region reads as an empty vector.
    uint32_t size = G32(q.reply, 20);
    Bytes all;
    for (uint32_t off = 0; off < size;) {
      // The last piece is whatever remains: 150000 bytes are read as 65536, 65536 and 18928.
      uint32_t n = std::min<uint32_t>(0x10000, size - off);
      Result r = Send(Upload(type, off, n, tesk25), n);
      EXPECT_EQ(r.status(), 0);
      // Each piece reports the size of the whole region, not its own.
      EXPECT_EQ(G32(r.reply, 20), size);
      EXPECT_EQ(r.data.size(), n);
      all.insert(all.end(), r.data.begin(), r.data.end());
      off += n;
    }
    return all;
  }
  Result Facts() { return Send(Bytes{0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}); }

  // Tests also reach into the store directly, to set faults and to call the controller functions
  // that are not messages.
  std::unique_ptr<emu::AdapterState> store_;
};

TEST_F(EmulatedController, FactsReportTheRunningFirmware) {
  Result it = Facts();
  ASSERT_EQ(it.reply.size(), 64u);
  EXPECT_EQ(it.status(), 0);
  EXPECT_EQ(G16(it.reply, 0), 0x0200);
  EXPECT_EQ(G16(it.reply, 26), tamsel::image::kDefaultItProductId);
  // Bit 0x1000 tells the firmware kinds apart: clear for the IT profile, set for the IR profile.
  EXPECT_EQ(G32(it.reply, 28) & 0x1000, 0u);
  EXPECT_EQ(G32(it.reply, 32), tamsel::image::MakeVersion(20, 0, 7, 0));
  EXPECT_EQ(emu::ControllerFirmwareVersion(*store_), tamsel::image::MakeVersion(20, 0, 7, 0));

  Make("ir", 0x0081, 3);
  Result ir = Facts();
  EXPECT_EQ(G16(ir.reply, 26), tamsel::image::kDefaultIrProductId);
  EXPECT_EQ(G32(ir.reply, 28) & 0x1000, 0x1000u);

  Make("empty");
  // Without firmware the adapter still answers facts, with version 0.
  EXPECT_EQ(G32(Facts().reply, 32), 0u);
}

// Compares the length the header exchange promises with the bytes the page exchange delivers, for
// pages with both kinds of length field. The products in the table are a fixed part plus entries:
// 16 + 16 * 8 is 144 bytes, or 36 words.
TEST_F(EmulatedController, HeaderExchangeReportsThePageLength) {
  struct Case {
    uint8_t type, number, ext;
    size_t bytes;
  } cases[] = {{0x09, 0, 0, 76},
               {0x09, 1, 0, 260},
               {0x09, 5, 0, 16 + 16 * 8},
               {0x02, 3, 0, 32},
               {0x00, 0, 0, 20},
               {0x00, 1, 0, 8},
               {0x0F, 0, 0x10, 16 + 20 * 8},
               {0x0F, 1, 0x10, 20 + 12 * 8},
               {0x0F, 0, 0x19, 156}};
  for (const Case& c : cases) {
    Result h = Send(Config(0, c.type, c.number, c.ext));
    ASSERT_EQ(h.status(), 0) << int(c.type) << "/" << int(c.number);
    size_t reported = c.type == 0x0F ? 4u * G16(h.reply, 4) : 4u * h.reply[21];
    EXPECT_EQ(reported, c.bytes) << int(c.type) << "/" << int(c.number);
    EXPECT_EQ(h.reply[23] & 0x0F, c.type);
    Result p = ReadPage(0x01, c.type, c.number, c.ext);
    EXPECT_EQ(p.status(), 0);
    EXPECT_EQ(p.data.size(), c.bytes);
  }
  // Attribute bits: manufacturing pages are persistent, IO unit page 0 is neither.
  EXPECT_EQ(Send(Config(0, 0x09, 0)).reply[23], 0x29);
  EXPECT_EQ(Send(Config(0, 0x00, 0)).reply[23], 0x00);
}

TEST_F(EmulatedController, UnknownPagesTypesAndActions) {
  struct Case {
    Bytes request;
    uint16_t status;
  } cases[] = {
      {Config(0, 0x09, 9), 0x0022},           // no such manufacturing page
      {Config(1, 0x0A, 0, 0, 0xFF), 0x0022},  // RAID pages on IT firmware
      {Config(0, 0x05, 0), 0x0021},           // unknown page type
      {Config(0, 0x0F, 0, 0x00), 0x0021},     // extended type 0
      {Config(0, 0x0F, 0, 0x30), 0x0021},     // unknown extended type
      {Config(7, 0x09, 0), 0x0020},           // unknown action
      {Config(4, 0x00, 0), 0x0020},           // IO unit page 0 is read-only
  };
  // The requests go out without a header exchange, and with room for 256 bytes, so that the
  // refusal comes from the request and not from a small buffer.
  for (const Case& c : cases)
    EXPECT_EQ(Send(c.request, 256).status(), c.status);
}

// Actions 1, 5 and 6 read the current, default and persistent copy of a page, and action 4 writes
// the persistent one. Only a hard reset carries the written copy over to the current one.
TEST_F(EmulatedController, NvramWriteChangesThePersistentCopyOnly) {
  Result before = ReadPage(0x06, 0x09, 0);
  ASSERT_EQ(before.status(), 0);
  Bytes page = before.data;
  EXPECT_EQ(page[3], 0x29);
  std::string name = "NEW BOARD";
  // The name field has 16 bytes and the new name 9; clearing it first leaves nothing of the old
  // name behind.
  std::fill(page.begin() + 28, page.begin() + 44, 0);
  std::copy(name.begin(), name.end(), page.begin() + 28);
  ASSERT_EQ(WritePage(0x04, page).status(), 0);

  EXPECT_EQ(ReadPage(0x06, 0x09, 0).data, page);
  EXPECT_EQ(ReadPage(0x01, 0x09, 0).data, before.data);
  EXPECT_EQ(ReadPage(0x05, 0x09, 0).data, before.data);
  emu::ControllerHardReset(*store_);
  EXPECT_EQ(ReadPage(0x01, 0x09, 0).data, page);

  // A write that does not fit the page is refused and changes nothing.
  Bytes shortPage(page.begin(), page.begin() + 64);
  EXPECT_EQ(WritePage(0x04, shortPage).status(), 0x0023);
  EXPECT_EQ(ReadPage(0x06, 0x09, 0).data, page);
}

TEST_F(EmulatedController, UploadInPiecesReturnsTheRegionAndItsSize) {
  // The size is no multiple of 64 KiB, so reading it back takes three pieces, the last one
  // shorter. The i >> 9 term makes each byte of the second piece differ by 128 from the same byte
  // of the first.
  Bytes boot(150000);
  for (size_t i = 0; i < boot.size(); ++i)
    boot[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  ASSERT_EQ(Send(Download(0x02, static_cast<uint32_t>(boot.size())), 0, boot).status(), 0);
  EXPECT_EQ(UploadWhole(0x02), boot);

  // Offsets and lengths outside the region, and more than the buffer holds.
  EXPECT_EQ(Send(Upload(0x02, 149999, 2), 2).status(), 0x0007);
  // This offset lies past the end itself, while the request before starts on the last byte and
  // runs one byte over.
  EXPECT_EQ(Send(Upload(0x02, 150001, 1), 1).status(), 0x0007);
  // The region is long enough here; it is the 16-byte buffer that cannot take the 256 bytes asked
  // for.
  EXPECT_EQ(Send(Upload(0x02, 0, 0x100), 0x10).status(), 0x0007);
  EXPECT_EQ(Send(Upload(0x03, 0, 0)).status(), 0x0007);
  // An erased region reports size 0.
  ASSERT_EQ(Send(Clean(0x80000000)).status(), 0);
  EXPECT_EQ(G32(Send(Upload(0x02, 0, 0)).reply, 20), 0u);
}

// The device ID decides the layout: 0x0097 takes the 32-byte upload frame and reports message
// version 0x0205, where 0x0072 reports 0x0200.
TEST_F(EmulatedController, NewerChipsTakeTheShorterLayout) {
  Make("it", 0x0097, 1);
  Bytes fw = UploadWhole(0x01, true);
  ASSERT_GT(fw.size(), 256u);
  EXPECT_EQ(fw, UploadWhole(0x05, true));
  Result r = Send(Upload(0x01, 16, 8, true), 8);
  ASSERT_EQ(r.status(), 0);
  EXPECT_TRUE(std::equal(r.data.begin(), r.data.end(), fw.begin() + 16));
  EXPECT_EQ(G16(Facts().reply, 0), 0x0205);
}

// A download changes the flash at once, but the adapter goes on running the old firmware until a
// hard reset. The two versions given here differ from the defaults, so each check can tell old
// from new.
TEST_F(EmulatedController, DownloadThenResetChangesTheRunningVersion) {
  tamsel::image::FirmwareParams p;
  p.fwVersion = tamsel::image::MakeVersion(21, 1, 2, 3);
  p.nvdataVersion = tamsel::image::MakeVersion(0x0C, 0, 0, 1);
  Bytes image = tamsel::image::BuildFirmware(p);
  ASSERT_EQ(Send(Download(0x01, static_cast<uint32_t>(image.size())), 0, image).status(), 0);

  EXPECT_EQ(UploadWhole(0x01), image);
  EXPECT_EQ(UploadWhole(0x05), image);
  EXPECT_EQ(G32(Facts().reply, 32), tamsel::image::MakeVersion(20, 0, 7, 0));
  Result io0 = ReadPage(0x01, 0x00, 0);
  EXPECT_EQ(G32(io0.data, 12), tamsel::image::MakeVersion(0x0C, 0, 0, 1));     // default: flash
  EXPECT_EQ(G32(io0.data, 16), tamsel::image::MakeVersion(0x0B, 0, 0x0A, 5));  // persistent: old

  emu::ControllerHardReset(*store_);
  EXPECT_EQ(G32(Facts().reply, 32), tamsel::image::MakeVersion(21, 1, 2, 3));
  EXPECT_EQ(emu::ControllerFirmwareVersion(*store_), tamsel::image::MakeVersion(21, 1, 2, 3));
  EXPECT_EQ(G32(ReadPage(0x01, 0x00, 0).data, 16), tamsel::image::MakeVersion(0x0C, 0, 0, 1));
  // Upload type 0x00 must give the new image once the reset has put it into use.
  EXPECT_EQ(UploadWhole(0x00), image);

  // A firmware image with a bad checksum is refused and leaves the flash as it was.
  Bytes bad =
      tamsel::image::BuildFirmware(p, std::vector{tamsel::image::FirmwareSpoil::ChecksumOffByOne});
  EXPECT_EQ(Send(Download(0x01, static_cast<uint32_t>(bad.size())), 0, bad).status(), 0x0007);
  EXPECT_EQ(UploadWhole(0x01), image);
}

TEST_F(EmulatedController, CompleteFlashUploadHoldsEveryRegionAndDownloadsBack) {
  // The two regions are read before the clean, to compare with what the download restores.
  Bytes boot = UploadWhole(0x02), mpb = UploadWhole(0x06);
  Bytes flash = UploadWhole(0x0A);
  tamsel::image::FlashInfo info = tamsel::image::ParseFlash(flash);
  EXPECT_TRUE(info.signatureOk);
  EXPECT_TRUE(info.problems.empty());
  EXPECT_EQ(info.regions.size(), 4u);  // firmware, backup, boot region, manufacturing block
  // Shows that the download does the restoring: without the erase, the comparisons below would
  // pass even if it wrote nothing.
  ASSERT_EQ(Send(Clean(0x80000000 | 0x40000000 | 0x4)).status(), 0);
  EXPECT_TRUE(UploadWhole(0x02).empty());
  ASSERT_EQ(Send(Download(0x0A, static_cast<uint32_t>(flash.size())), 0, flash).status(), 0);
  EXPECT_EQ(UploadWhole(0x02), boot);
  EXPECT_EQ(UploadWhole(0x06), mpb);
  // Taking the flash again gives the same bytes, so a backup put back is complete.
  EXPECT_EQ(UploadWhole(0x0A), flash);
}

// A complete image replaces the whole flash: a region it lacks ends up empty and does not keep its
// old content.
TEST_F(EmulatedController, CompleteFlashDownloadReplacesEveryRegion) {
  Bytes fw = tamsel::image::BuildFirmware({});
  tamsel::image::FlashParams params;
  params.regions = {{tamsel::image::kFlashRegionFirmware, fw},
                    {tamsel::image::kFlashRegionBackup, fw}};
  Bytes flash = tamsel::image::BuildCompleteFlash(params);
  ASSERT_EQ(Send(Download(0x0A, static_cast<uint32_t>(flash.size())), 0, flash).status(), 0);
  EXPECT_EQ(UploadWhole(0x01), fw);
  EXPECT_TRUE(UploadWhole(0x02).empty());  // the boot region was not in the image
  EXPECT_TRUE(UploadWhole(0x06).empty());

  // This image names a region that runs past its end, and the download must be refused as a whole.
  Bytes spoiled = tamsel::image::BuildCompleteFlash(
      params, std::vector{tamsel::image::FlashSpoil::RegionPastEnd});
  EXPECT_EQ(Send(Download(0x0A, static_cast<uint32_t>(spoiled.size())), 0, spoiled).status(),
            0x0007);
}

TEST_F(EmulatedController, CleanOfOtherPersistentPagesEmptiesThem) {
  // The page must be readable beforehand, or its absence after the clean would prove nothing.
  ASSERT_EQ(ReadPage(0x06, 0x02, 3).status(), 0);
  Result r = Send(Clean(0x20000000));
  ASSERT_EQ(r.reply.size(), 20u);
  EXPECT_EQ(r.status(), 0);
  EXPECT_EQ(ReadPage(0x06, 0x02, 3).status(), 0x0022);        // BIOS page 3
  EXPECT_EQ(ReadPage(0x06, 0x0F, 1, 0x19).status(), 0x0022);  // Ethernet page 1
  EXPECT_EQ(ReadPage(0x06, 0x09, 0).status(), 0);             // manufacturing pages stay
  EXPECT_EQ(ReadPage(0x01, 0x02, 3).status(), 0);             // current copies stay
  EXPECT_FALSE(UploadWhole(0x01).empty());                    // flash regions stay
  emu::ControllerHardReset(*store_);
  EXPECT_EQ(ReadPage(0x06, 0x02, 3).data, ReadPage(0x05, 0x02, 3).data);  // rebuilt from defaults

  // This flag takes the manufacturing pages, which the clean above left alone, together with the
  // manufacturing block.
  ASSERT_EQ(Send(Clean(0x40000000)).status(), 0);
  EXPECT_EQ(ReadPage(0x06, 0x09, 0).status(), 0x0022);
  EXPECT_TRUE(UploadWhole(0x06).empty());
}

TEST_F(EmulatedController, ScsiCommandsToEndDevices) {
  Result inq = Send(Scsi(0x0009, {0x12, 0, 0, 0, 0xFF, 0}, 255), 255);
  // The device has less inquiry data than the 255 bytes allowed for. That is reported as a status
  // of its own, yet the data is still delivered.
  EXPECT_EQ(inq.status(), 0x0045);  // fewer bytes than asked for
  ASSERT_GE(inq.data.size(), 36u);
  EXPECT_EQ(inq.data[0], 0x00);
  EXPECT_EQ(std::string(inq.data.begin() + 8, inq.data.begin() + 14), "ZANDRI");

  Result list = Send(Scsi(0x000A, {0x12, 1, 0, 0, 0xFF, 0}, 255), 255);
  // Inquiry page 0 lists the supported pages after a 4-byte header, so the search starts at byte
  // 4. Page 0xB1 has to be listed before it is asked for.
  EXPECT_NE(std::find(list.data.begin() + 4, list.data.end(), 0xB1), list.data.end());
  Result b1 = Send(Scsi(0x000A, {0x12, 1, 0xB1, 0, 0xFF, 0}, 255), 255);
  EXPECT_EQ((b1.data.at(4) << 8) | b1.data.at(5), 1);  // solid state
  Result id = Send(Scsi(0x0009, {0x12, 1, 0x83, 0, 0xFF, 0}, 255), 255);
  EXPECT_EQ(id.data.at(1), 0x83);
  EXPECT_EQ(id.data.at(5) & 0x0F, 3);  // NAA first

  Result rc10 = Send(Scsi(0x000A, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8), 8);
  EXPECT_EQ(rc10.status(), 0);
  // READ CAPACITY(10) has only 32 bits for the last block and answers all ones when it does not
  // fit, which tells the caller to use the 16-byte command. SCSI data is big-endian, but with all
  // ones G32 reads it correctly all the same.
  EXPECT_EQ(G32(rc10.data, 0), 0xFFFFFFFFu);
  // READ CAPACITY(16) is opcode 0x9E with service action 0x10, and its allocation length ends at
  // byte 13. The answer starts with an 8-byte big-endian block number, so 3 in byte 3 means at
  // least 3 * 2^32.
  Bytes cdb16(16, 0);
  cdb16[0] = 0x9E;
  cdb16[1] = 0x10;
  cdb16[13] = 32;
  Result rc16 = Send(Scsi(0x000A, cdb16, 32), 32);
  EXPECT_EQ(rc16.data.at(3), 0x03);  // last LBA above 32 bits

  // A READ(10) is refused by the device, not by the controller: SCSI status 2 is a check
  // condition, and sense key 5 means an illegal request.
  Result bad = Send(Scsi(0x0009, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512), 512);
  EXPECT_EQ(bad.reply[12], 0x02);
  ASSERT_GE(bad.sense.size(), 14u);
  EXPECT_EQ(bad.sense[2] & 0x0F, 0x05);
  // No device has handle 0x0099, so the controller answers by itself.
  EXPECT_EQ(Send(Scsi(0x0099, {0x00, 0, 0, 0, 0, 0}, 0)).status(), 0x0043);
}

// On IR firmware a disk in a volume is hidden from plain SCSI requests and answers only to
// function 0x16, while the volume answers plain requests under its own handle, 0x0140.
TEST_F(EmulatedController, RaidMembersAnswerThroughTheRaidPassThroughOnly) {
  Make("ir", 0x0081, 3);
  EXPECT_EQ(Send(Scsi(0x0009, {0x12, 0, 0, 0, 36, 0}, 36), 36).status(), 0x0043);
  Result member = Send(Scsi(0x0009, {0x12, 0, 0, 0, 36, 0}, 36, true, 0), 36);
  EXPECT_EQ(member.status(), 0);
  EXPECT_EQ(member.reply[3], 0x16);
  Result volume = Send(Scsi(0x0140, {0x12, 0, 0, 0, 36, 0}, 36), 36);
  EXPECT_EQ(volume.status(), 0);
  EXPECT_EQ(std::string(volume.data.begin() + 16, volume.data.begin() + 30), "Logical Volume");
  // The RAID pages walk the volume and its disks.
  Result vol0 = ReadPage(0x01, 0x08, 0, 0, 0x0000FFFF);
  ASSERT_EQ(vol0.status(), 0);
  EXPECT_EQ(G16(vol0.data, 4), 0x0140);
  EXPECT_EQ(vol0.data[6], 5);
  // The address names the volume to continue after: 0xFFFF above gives the first one, and
  // continuing from 0x0140 finds no more.
  EXPECT_EQ(ReadPage(0x01, 0x08, 0, 0, 0x00000140).status(), 0x0022);  // no volume after it
  Result disk = ReadPage(0x01, 0x0A, 0, 0, 0x000000FF);
  EXPECT_EQ(G16(disk.data, 4), 0x0009);
  Result cfg = ReadPage(0x01, 0x0F, 0, 0x16, 0x20000000);
  EXPECT_EQ(cfg.data.at(44), 3);
  Result dev = ReadPage(0x01, 0x0F, 0, 0x12, 0x20000000 | 0x0140);
  EXPECT_EQ(dev.status(), 0x0022);  // a volume is not a SAS device
}

// A fault is a set of values in the store under "fault." and a kind. The kind is a function, or is
// narrowed by hex fields: config.09.00.a6 is page type 9, number 0, action 6 only, and for
// extended pages the extended type stands before the number.
TEST_F(EmulatedController, FaultsFireWhereTheyWereSet) {
  struct Case {
    const char* kind;
    Bytes request;
    size_t dataIn;
    Bytes unaffected;  // a request the fault must not touch
  } cases[] = {
      {"facts", Bytes{0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}, 0, Config(0, 0x09, 0)},
      {"config.09.00.a6", Config(6, 0x09, 0), 76, Config(1, 0x09, 0)},
      {"config.0f.10.00", Config(0, 0x0F, 0, 0x10), 0, Config(0, 0x0F, 1, 0x10)},
      {"upload", Upload(0x01, 0, 0), 0, Download(0x07, 0)},
      {"download", Download(0x02, 4), 0, Upload(0x02, 0, 0)},
      {"download.02", Download(0x02, 4), 0, Download(0x07, 4)},
      {"upload.01", Upload(0x01, 0, 0), 0, Upload(0x02, 0, 0)},
      {"clean", Clean(0x20000000), 0, Upload(0x02, 0, 0)},
      {"scsi", Scsi(0x0009, {0, 0, 0, 0, 0, 0}, 0), 0, Upload(0x02, 0, 0)},
      {"raidscsi", Scsi(0x0009, {0, 0, 0, 0, 0, 0}, 0, true), 0,
       Scsi(0x0009, {0, 0, 0, 0, 0, 0}, 0)},
      {"portfacts", Bytes{0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}, 0,
       Bytes{0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string base = std::string("fault.") + c.kind;
    store_->setValue(base + ".status", "0x0004");
    store_->setValue(base + ".loginfo", "0x31170000");
    Bytes data(4, 0xAB);
    // A download of length 4 has to bring its 4 bytes; the other requests send none.
    Result r = Send(c.request, c.dataIn, c.request[3] == 0x09 ? data : Bytes{});
    // Status 0x0004 appears as 0x8004 because log information is set too. Once that is erased
    // below, the bit is gone.
    EXPECT_EQ(G16(r.reply, 14), 0x8004);
    EXPECT_EQ(G32(r.reply, 16), 0x31170000u);
    EXPECT_TRUE(r.data.empty());
    EXPECT_NE(Send(c.unaffected, 0).status(), 0x0004);
    // With once set, the next matching request uses the fault up and the one after it is answered
    // normally. The rows depend on this: an "upload" fault left standing would hit the upload that
    // the "download" row expects to be unaffected.
    store_->setValue(base + ".once", "1");
    store_->eraseValue(base + ".loginfo");
    EXPECT_EQ(G16(Send(c.request, c.dataIn, c.request[3] == 0x09 ? data : Bytes{}).reply, 14),
              0x0004);
    EXPECT_NE(Send(c.request, c.dataIn, c.request[3] == 0x09 ? data : Bytes{}).status(), 0x0004);
  }
}

TEST_F(EmulatedController, UploadCorruptionAndPageLengthFaults) {
  Bytes clean = UploadWhole(0x02);
  // The offset counts from the start of the region and the type limits the fault to that upload
  // type. The byte there is inverted and those before it stay as they were.
  store_->setValue("fault.upload.corrupt.offset", "0x100");
  store_->setValue("fault.upload.corrupt.type", "2");
  Bytes altered = UploadWhole(0x02);
  ASSERT_EQ(altered.size(), clean.size());
  EXPECT_TRUE(std::equal(clean.begin(), clean.begin() + 0x100, altered.begin()));
  EXPECT_EQ(altered[0x100], static_cast<uint8_t>(clean[0x100] ^ 0xFF));
  EXPECT_FALSE(UploadWhole(0x01).empty());
  EXPECT_EQ(UploadWhole(0x01), UploadWhole(0x05));  // other types untouched

  // The value is in bytes: 64 makes 16 words, which must show in the header reply, in the amount
  // of data and in the length byte of the page itself, in place of the usual 19 words.
  store_->setValue("fault.config.09.00.length", "64");
  Result h = Send(Config(0, 0x09, 0));
  EXPECT_EQ(h.reply[21], 16);
  Result p = ReadPage(0x06, 0x09, 0);
  EXPECT_EQ(p.data.size(), 64u);
  EXPECT_EQ(p.data[1], 16);
}

// Frames of any size and content get a well-formed reply and stay inside the given buffers.
TEST_F(EmulatedController, ArbitraryFramesGetWellFormedReplies) {
  Make("ir", 0x0081, 3);
  // A fixed seed makes each run send the same frames, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // Takes bits 16 to 23, since the lowest bits of such a generator repeat after a few steps.
    return static_cast<uint8_t>(seed >> 16);
  };
  const uint8_t functions[] = {0x00, 0x03, 0x04, 0x05, 0x09, 0x12, 0x16, 0x17, 0x42};
  for (int round = 0; round < 3000; ++round) {
    Bytes rq(next() % 120, 0);
    for (auto& b : rq)
      b = next();
    // A known function, and half the time a page type below 16, brings more frames past the first
    // checks. The frames are 0 to 119 bytes long, so many still end in the middle of a field.
    if (rq.size() > 3) rq[3] = functions[next() % std::size(functions)];
    if (rq.size() > 23 && (next() & 1)) rq[23] = next() & 0x0F;
    Bytes out(next() % 64);
    for (auto& b : out)
      b = next();
    // Send itself checks the form of each reply. The adapter is not renewed between rounds, so
    // later frames meet whatever the earlier ones wrote or erased.
    Result r = Send(rq, next() % 300, out);
    EXPECT_LE(r.data.size(), 300u);
  }
}

// Looks for single pieces of the text, so its layout may change freely as long as these facts are
// still shown.
TEST_F(EmulatedController, DescribeShowsTheContents) {
  std::string text = emu::ControllerDescribe(*store_);
  for (const char* want :
       {"20.00.07.00", "0b.00.0a.05", "x86 BIOS 07.21.00.00", "EFI", "FCODE", "ZN-8i IT",
        "VPD serial number: SN", "6.0 Gbps", "link down", "handle 0x0009"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  std::string error;
  // An unknown profile is refused, and the error has to name it.
  EXPECT_FALSE(emu::ControllerPopulate(*store_, "bogus", error));
  EXPECT_NE(error.find("bogus"), std::string::npos);
}

}  // namespace
