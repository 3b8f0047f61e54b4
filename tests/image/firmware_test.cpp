// Firmware images: what the builder writes, the inspector reads back field for field; each
// spoil changes what it names and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "image.h"

using namespace tamsel::image;

namespace {

// Builds firmware images in memory from parameters, parses them back and compares the two sides,
// without touching the disk. The round-trip tests pass a parameter set to ExpectRoundTrip, and
// Several supplies the richest one. The spoil tests build the same image with and without one
// named fault, first comparing what the parser reports and then the raw bytes. Le32 reads
// little-endian words directly from the image, without a bounds check, so the layout test does not
// lean on the parser for its offsets.
uint32_t Le32(const Bytes& b, size_t off) {
  return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) |
         (static_cast<uint32_t>(b[off + 3]) << 24);
}

// Looks for the text inside each message, and other problems may be present too. It suits a fault
// with several consequences, where the exact list is not the point.
bool HasProblem(const FirmwareInfo& fi, std::string_view text) {
  return std::any_of(fi.problems.begin(), fi.problems.end(),
                     [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

// The parameter set gives neighbouring fields different values, so that two fields swapped by the
// builder or the parser would show up in the round trip.
FirmwareParams Several() {
  FirmwareParams p = DefaultIrFirmware();
  p.fwVersion = MakeVersion(1, 2, 3, 4);
  p.nvdataVersion = MakeVersion(0x0A, 0x0B, 0x0C, 0x0D);
  p.teskVersion = MakeVersion(2, 0, 0x1E, 0);
  p.packageVersion = MakeVersion(9, 8, 7, 6);
  p.vendorId = 0x1590;
  p.protocolFlags = 0x0007;
  p.iocCapabilities = 0x12345678;
  // Exactly 32 characters, the width to which ExpectRoundTrip cuts the name, so the field is full
  // and the reader has to stop at its end without a terminating NUL.
  p.fwName = "A name of exactly thirty-two ch.";
  p.packageName = "pkg";
  // The first two rows leave the vendor and the mask at their defaults; the third sets both, so
  // that they are seen to be stored for each row.
  p.devices = {{0x006E, 0, 1}, {0x0084, 2, 5}, {0x0070, 0x10, 0x20, 0x1000, 0xFFF0}};
  NvdataParams a, b;
  a.pciDeviceId = 0x006E;
  a.revision = 2;
  a.maxRevision = 4;
  a.subsystemVendorId = 0x1590;
  a.subsystemId = 0x3090;
  a.productText = "Product number 2";
  b.pciVendorId = 0xFFFF;
  b.revision = 0xFF;
  // Only b has a version of its own. For a the round trip expects the NVDATA version of the whole
  // image, so both ways of choosing the version are covered.
  b.version = MakeVersion(0x0A, 0x0C, 0, 0);
  b.vendorText = "OTHERVEN";
  b.revisionText = "R2";
  p.nvdata = {a, b};
  p.extra = {{kExtFlashLayout, 100, "layout"}, {0x81, 8, "oem"}};
  // 4097 is 4 * 1024 + 1, so the body ends one byte into a word and the builder must pad it for
  // the extended images to start on a multiple of four.
  p.firmwareBodySize = 4097;
  return p;
}

// Shared check of the round-trip tests: builds p, parses the result and compares field by field.
// It also holds the image to rules that are not in p, such as a zero word sum, sizes in multiples
// of four and extended images without gaps.
void ExpectRoundTrip(const FirmwareParams& p) {
  const Bytes img = BuildFirmware(p);
  const FirmwareInfo fi = ParseFirmware(img);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(fi.problems.empty()) << fi.problems.front();
  EXPECT_TRUE(fi.signaturesOk);
  // The checksum word is chosen so that the 32-bit words of the image add up to zero modulo 2^32.
  EXPECT_EQ(fi.wordSum, 0u);
  EXPECT_EQ(img.size() % 4, 0u);
  // Compares the size stated in the image with the number of bytes really built.
  EXPECT_EQ(fi.imageSize, img.size());
  EXPECT_EQ(fi.teskVersion, p.teskVersion);
  EXPECT_EQ(fi.fwVersion, p.fwVersion);
  EXPECT_EQ(fi.nvdataVersion, p.nvdataVersion);
  EXPECT_EQ(fi.packageVersion, p.packageVersion);
  EXPECT_EQ(fi.vendorId, p.vendorId);
  EXPECT_EQ(fi.productId, p.productId);
  EXPECT_EQ(fi.protocolFlags, p.protocolFlags);
  EXPECT_EQ(fi.iocCapabilities, p.iocCapabilities);
  EXPECT_EQ(fi.fwName, p.fwName.substr(0, 32));
  EXPECT_EQ(fi.vendorName, p.vendorName);
  EXPECT_EQ(fi.packageName, p.packageName);

  std::vector<uint8_t> types;
  for (const ExtImageInfo& e : fi.chain) {
    types.push_back(e.type);
    EXPECT_EQ(e.offset % 4, 0u);
    EXPECT_EQ(e.size % 4, 0u);
  }
  // Rebuilds the order the builder must keep: one entry for each NVDATA image, then
  // initialization, boot loader and supported devices where enabled, then the extra images as
  // listed. The comparison below is strict about order as well as content.
  std::vector<uint8_t> expected(p.nvdata.size(), kExtNvdata);
  if (p.initialization) expected.push_back(kExtInitialization);
  if (p.bootLoader) expected.push_back(kExtBootLoader);
  if (p.supportedDevices) expected.push_back(kExtSupportedDevices);
  for (const ExtraExtImage& e : p.extra)
    expected.push_back(e.type);
  EXPECT_EQ(types, expected);
  // Each extended image lies directly after the one before and ends the file at the last.
  for (size_t i = 0; i + 1 < fi.chain.size(); ++i)
    EXPECT_EQ(fi.chain[i].offset + fi.chain[i].size, fi.chain[i + 1].offset);
  if (!fi.chain.empty()) {
    EXPECT_EQ(fi.chain.back().offset + fi.chain.back().size, img.size());
  }

  // Fatal on purpose: the loop indexes both lists with the same i, so unequal lengths must stop
  // here. The same holds for the NVDATA lists below.
  ASSERT_EQ(fi.devices.size(), p.devices.size());
  for (size_t i = 0; i < p.devices.size(); ++i) {
    EXPECT_EQ(fi.devices[i].deviceId, p.devices[i].deviceId);
    EXPECT_EQ(fi.devices[i].lowRev, p.devices[i].lowRev);
    EXPECT_EQ(fi.devices[i].highRev, p.devices[i].highRev);
    EXPECT_EQ(fi.devices[i].vendorId, p.devices[i].vendorId);
    EXPECT_EQ(fi.devices[i].deviceIdMask, p.devices[i].deviceIdMask);
  }
  ASSERT_EQ(fi.nvdata.size(), p.nvdata.size());
  for (size_t i = 0; i < p.nvdata.size(); ++i) {
    const NvdataParams& w = p.nvdata[i];
    const NvdataInfo& r = fi.nvdata[i];
    EXPECT_TRUE(r.dirSignatureOk && r.prodIdSignatureOk && r.recordInside);
    // A record without a version of its own carries the one given for the whole image.
    EXPECT_EQ(r.version, w.version.value_or(p.nvdataVersion));
    EXPECT_EQ(r.pciVendorId, w.pciVendorId);
    EXPECT_EQ(r.pciDeviceId, w.pciDeviceId);
    EXPECT_EQ(r.subsystemVendorId, w.subsystemVendorId);
    EXPECT_EQ(r.subsystemId, w.subsystemId);
    EXPECT_EQ(r.revision, w.revision);
    EXPECT_EQ(r.maxRevision, w.maxRevision);
    EXPECT_EQ(r.vendorText, w.vendorText);
    EXPECT_EQ(r.productText, w.productText);
    EXPECT_EQ(r.revisionText, w.revisionText);
  }
}

TEST(ImageFirmware, RoundTripDefaults) {
  ExpectRoundTrip(FirmwareParams{});
}
TEST(ImageFirmware, RoundTripSeveralDevicesAndNvdataImages) {
  ExpectRoundTrip(Several());
}
TEST(ImageFirmware, RoundTripWithoutOptionalParts) {
  FirmwareParams p;
  p.firmwareBodySize = 0;
  p.fwName = "";
  p.vendorName = "";
  // A size of zero does not drop the extended image. The flags that enable it are untouched, so
  // the initialization and boot loader types are still expected in the chain.
  p.initializationSize = 0;
  p.bootLoaderSize = 0;
  ExpectRoundTrip(p);
}

TEST(ImageFirmware, LayoutFieldsAtTheirOffsets) {
  FirmwareParams p;
  p.fwVersion = MakeVersion(1, 2, 3, 4);
  p.productId = 0x2713;
  const Bytes img = BuildFirmware(p);
  EXPECT_EQ(Le32(img, 0), 0xEA000000u);
  EXPECT_EQ(Le32(img, 4), 0x5AFAA55Au);
  EXPECT_EQ(Le32(img, 8), 0xA55AFAA5u);
  EXPECT_EQ(Le32(img, 12), 0x5AA55AFAu);
  // Version bytes Dev, Unit, Minor, Major from offset 20 on.
  EXPECT_EQ(img[20], 4);
  // MakeVersion(1, 2, 3, 4) is stored low byte first, so the major number 1 comes last, at offset
  // 23.
  EXPECT_EQ(img[23], 1);
  // Product ID 0x2713 is a 16-bit little-endian field: 0x13 at offset 34, then 0x27.
  EXPECT_EQ(img[34], 0x13);
  EXPECT_EQ(img[35], 0x27);
  // The NVDATA image's directory and product-ID record.
  const size_t ext = Le32(img, 48);
  // The header word at offset 48 holds the file offset of the first extended image, whose first
  // byte is its type. NVDATA comes first in the default image.
  EXPECT_EQ(img[ext], kExtNvdata);
  // The directory starts after the 64 bytes of the extended image header and opens with its
  // signature.
  EXPECT_EQ(Le32(img, ext + 64), 0x4E69636Bu);
  // Directory bytes 28 and 29 hold a 16-bit offset counted in 32-bit words from the start of the
  // directory, hence the factor 4. A stored 16, for example, would put the record at ext + 64 +
  // 64.
  const size_t rec = ext + 64 + 4 * (img[ext + 64 + 28] | (img[ext + 64 + 29] << 8));
  EXPECT_EQ(Le32(img, rec), 0x4672617Au);
}

TEST(ImageFirmware, WordSumCountsAPartialLastWordAsZeroFilled) {
  EXPECT_EQ(FirmwareWordSum(Bytes{}), 0u);
  // The fifth byte becomes the word 0x00000002, so the sum is 1 + 2 = 3.
  EXPECT_EQ(FirmwareWordSum(Bytes{1, 0, 0, 0, 2}), 3u);
  // 0xFFFFFFFF + 1 wraps to zero, as the sum is kept in 32 bits.
  EXPECT_EQ(FirmwareWordSum(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}), 0u);
}

TEST(ImageFirmware, EmptyDeviceTableIsReported) {
  FirmwareParams p;
  p.devices.clear();
  const FirmwareInfo fi = ParseFirmware(BuildFirmware(p));
  // The extended image is still there, only without rows, so this must not be reported as a
  // missing one.
  EXPECT_TRUE(fi.supportedDevicesFound);
  ASSERT_EQ(fi.problems.size(), 1u);
  EXPECT_EQ(fi.problems[0], "supported-devices table has no rows");
}

// One row of the spoil table. An empty problems list means the parser must accept the file, and a
// null check means there is nothing more to verify.
struct SpoilCase {
  FirmwareSpoil spoil;
  std::vector<std::string> problems;               // exactly these (as substrings), in this order
  std::function<void(const FirmwareInfo&)> check;  // what else must hold
};

// Spoils the Several image in one way at a time and holds the parse against that of the unspoiled
// image. The list of problems must match exactly in number and order, so a spoil that causes an
// extra complaint fails too.
TEST(ImageFirmware, EachSpoilChangesWhatItNames) {
  const FirmwareParams base = Several();
  const FirmwareInfo good = ParseFirmware(BuildFirmware(base));
  // Checks that the NVDATA records other than the spoiled one kept their device and revision. A
  // failed ASSERT leaves just this lambda, not the test.
  auto sameRecords = [&good](const FirmwareInfo& fi, size_t skip) {
    ASSERT_EQ(fi.nvdata.size(), good.nvdata.size());
    for (size_t i = 0; i < fi.nvdata.size(); ++i) {
      if (i == skip) continue;
      EXPECT_EQ(fi.nvdata[i].pciDeviceId, good.nvdata[i].pciDeviceId);
      EXPECT_EQ(fi.nvdata[i].revision, good.nvdata[i].revision);
    }
  };
  const std::vector<SpoilCase> cases = {
      {FirmwareSpoil::Signature, {"header signature 0 is 0xEA000101"}, nullptr},
      {FirmwareSpoil::Signature0, {"header signature 1"}, nullptr},
      {FirmwareSpoil::Signature1, {"header signature 2"}, nullptr},
      {FirmwareSpoil::Signature2, {"header signature 3"}, nullptr},
      {FirmwareSpoil::ChecksumOffByOne,
       {"checksum failed: the image words sum to 0x00000001"},
       [](const FirmwareInfo& fi) { EXPECT_EQ(fi.wordSum, 1u); }},
      {FirmwareSpoil::NoNvdata,
       {"no NVDATA extended image"},
       [](const FirmwareInfo& fi) { EXPECT_TRUE(fi.nvdata.empty()); }},
      {FirmwareSpoil::NoInitialization, {"no initialization extended image"}, nullptr},
      {FirmwareSpoil::NoBootLoader, {"no boot loader extended image"}, nullptr},
      {FirmwareSpoil::NoSupportedDevices,
       {"no supported-devices extended image"},
       [](const FirmwareInfo& fi) { EXPECT_FALSE(fi.supportedDevicesFound); }},
      {FirmwareSpoil::NvdataDirSignature,
       {"NVDATA image 0: directory signature"},
       [&](const FirmwareInfo& fi) {
         // The spoil hits the first NVDATA image; the second must still read as good.
         EXPECT_FALSE(fi.nvdata[0].dirSignatureOk);
         EXPECT_TRUE(fi.nvdata[1].dirSignatureOk);
       }},
      {FirmwareSpoil::NvdataProdIdSignature,
       {"NVDATA image 0: product-ID signature"},
       [&](const FirmwareInfo& fi) {
         EXPECT_FALSE(fi.nvdata[0].prodIdSignatureOk);
         // The directory and the product-ID record are judged separately, so a fault in one must
         // not be blamed on the other.
         EXPECT_TRUE(fi.nvdata[0].dirSignatureOk);
       }},
      {FirmwareSpoil::NvdataOtherDevice,
       {},
       [&](const FirmwareInfo& fi) {
         // Record 0 was built for 0x006E. The spoiled file is still consistent in itself, so no
         // problem is expected, just a record for another device.
         EXPECT_EQ(fi.nvdata[0].pciDeviceId, 0x0070);
         EXPECT_EQ(fi.nvdata[0].revision, good.nvdata[0].revision);
         EXPECT_EQ(fi.nvdata[0].maxRevision, good.nvdata[0].maxRevision);
         sameRecords(fi, 0);
       }},
      {FirmwareSpoil::NvdataOtherRevision,
       {},
       [&](const FirmwareInfo& fi) {
         // Record 0 was built with revisions 2 to 4. The parser reports the changed numbers as
         // they stand and raises no problem.
         EXPECT_EQ(fi.nvdata[0].revision, 0xFE);
         EXPECT_EQ(fi.nvdata[0].maxRevision, 0);
         EXPECT_EQ(fi.nvdata[0].pciDeviceId, good.nvdata[0].pciDeviceId);
         sameRecords(fi, 0);
       }},
      {FirmwareSpoil::ChainLoop,
       {"extended image chain loops back"},
       [&](const FirmwareInfo& fi) { EXPECT_EQ(fi.chain.size(), good.chain.size()); }},
      // A link past the end of the file ends the chain: every image before it is there.
      {FirmwareSpoil::ChainPastEnd,
       {},
       [&](const FirmwareInfo& fi) {
         EXPECT_EQ(fi.chain.size(), good.chain.size());
         // The link target is reported in a field of its own rather than as a problem.
         EXPECT_GT(fi.chainEndPastFile, fi.chain.back().offset);
       }},
  };
  for (const SpoilCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.spoil));
    const FirmwareSpoil spoils[] = {c.spoil};
    const FirmwareInfo fi = ParseFirmware(BuildFirmware(base, spoils));
    // Equal sizes make the indexing below valid. The message tests for an empty list, because too
    // few problems is also a way to fail.
    ASSERT_EQ(fi.problems.size(), c.problems.size())
        << (fi.problems.empty() ? "" : fi.problems.front());
    for (size_t i = 0; i < c.problems.size(); ++i)
      EXPECT_NE(fi.problems[i].find(c.problems[i]), std::string::npos) << fi.problems[i];
    // The versions and identity stay as built.
    EXPECT_EQ(fi.fwVersion, good.fwVersion);
    EXPECT_EQ(fi.nvdataVersion, good.nvdataVersion);
    EXPECT_EQ(fi.productId, good.productId);
    // A std::function made from nullptr is empty, and calling it would throw.
    if (c.check) c.check(fi);
  }
}

// Byte by byte: a spoil touches its own field and the checksum words that follow from it.
TEST(ImageFirmware, SpoilsTouchOnlyTheirFieldAndChecksums) {
  const Bytes good = BuildFirmware(FirmwareParams{});
  const FirmwareInfo fi = ParseFirmware(good);
  // The offsets come from parsing the good image, so the allowed ranges follow the layout when the
  // default sizes change.
  const size_t nv = fi.nvdata.at(0).offset, last = fi.chain.back().offset;
  const size_t rec = nv + 64 + 4u * fi.nvdata[0].productIdOffsetWords;
  using Range = std::pair<size_t, size_t>;
  // Bytes 52 to 55 hold the checksum word of the whole image, which may change with any spoil.
  // Ranges are half-open, so the second number is the first byte outside.
  const Range header{52, 56};
  const struct {
    FirmwareSpoil spoil;
    // Bytes that may differ, not bytes that must. A change inside an extended image may also alter
    // that image's checksum at its offset 4: NvdataOtherDevice may touch rec + 42 and rec + 43, nv
    // + 4 to nv + 7 and the header word.
    std::vector<Range> allowed;
  } cases[] = {
      {FirmwareSpoil::Signature, {{0, 4}, header}},
      {FirmwareSpoil::Signature0, {{4, 8}, header}},
      {FirmwareSpoil::Signature1, {{8, 12}, header}},
      {FirmwareSpoil::Signature2, {{12, 16}, header}},
      {FirmwareSpoil::ChecksumOffByOne, {header}},
      {FirmwareSpoil::NvdataDirSignature, {{nv + 64, nv + 68}, {nv + 4, nv + 8}, header}},
      {FirmwareSpoil::NvdataProdIdSignature, {{rec, rec + 4}, {nv + 4, nv + 8}, header}},
      {FirmwareSpoil::NvdataOtherDevice, {{rec + 42, rec + 44}, {nv + 4, nv + 8}, header}},
      {FirmwareSpoil::NvdataOtherRevision, {{rec + 48, rec + 49}, {nv + 4, nv + 8}, header}},
      {FirmwareSpoil::ChainLoop, {{last + 12, last + 16}, {last + 4, last + 8}, header}},
      {FirmwareSpoil::ChainPastEnd, {{last + 12, last + 16}, {last + 4, last + 8}, header}},
      {FirmwareSpoil::ChainWrap, {{last + 12, last + 16}, {last + 4, last + 8}, header}},
      {FirmwareSpoil::ChainUnaligned, {{last + 12, last + 16}, {last + 4, last + 8}, header}},
      {FirmwareSpoil::ExtSizeZero, {{last + 8, last + 12}, {last + 4, last + 8}, header}},
      {FirmwareSpoil::ExtSizeMax, {{last + 8, last + 12}, {last + 4, last + 8}, header}},
      {FirmwareSpoil::ImageSizeMax, {{44, 48}, header}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.spoil));
    const FirmwareSpoil spoils[] = {c.spoil};
    const Bytes bad = BuildFirmware(FirmwareParams{}, spoils);
    // The loop below reads both images at the same index, so spoils that change the length do not
    // belong in this table.
    ASSERT_EQ(good.size(), bad.size());
    size_t changed = 0;
    for (size_t i = 0; i < good.size(); ++i) {
      if (good[i] == bad[i]) continue;
      ++changed;
      const bool inside = std::any_of(c.allowed.begin(), c.allowed.end(),
                                      [i](const Range& r) { return i >= r.first && i < r.second; });
      EXPECT_TRUE(inside) << "byte " << i;
    }
    // Without this a spoil that did nothing would pass, since the loop would find no difference to
    // object to.
    EXPECT_GT(changed, 0u);
  }
}

// The cut leaves the stated size larger than the file and takes the supported-devices image with
// it. Both consequences are looked for, and further messages are allowed.
TEST(ImageFirmware, TruncatedImageReportsTheCut) {
  const FirmwareSpoil spoils[] = {FirmwareSpoil::Truncated};
  const Bytes bad = BuildFirmware(FirmwareParams{}, spoils);
  const FirmwareInfo fi = ParseFirmware(bad);
  EXPECT_TRUE(HasProblem(fi, "differs from the file size"));
  EXPECT_TRUE(HasProblem(fi, "no supported-devices extended image"));
}

// Shows that each listed name is recognised, not that it maps to the right spoil; the command-line
// test checks that against the shared table.
TEST(ImageFirmware, SpoilNamesRoundTrip) {
  for (std::string_view name : FirmwareSpoilNames()) {
    const auto s = FirmwareSpoilFromName(name);
    ASSERT_TRUE(s.has_value()) << name;
  }
  EXPECT_FALSE(FirmwareSpoilFromName("nonsense").has_value());
}

TEST(ImageVersions, TextsAsTheUtilityPrintsThem) {
  // The same version in two notations: firmware versions print in decimal, so the last part is 10,
  // and NVDATA versions in lowercase hexadecimal, so it is 0a.
  EXPECT_EQ(FormatFwVersion(MakeVersion(2, 3, 0, 10)), "02.03.00.10");
  EXPECT_EQ(FormatNvdataVersion(MakeVersion(2, 3, 0, 10)), "02.03.00.0a");
  EXPECT_EQ(ParseVersionText("1.2.3.4"), MakeVersion(1, 2, 3, 4));
  // The second argument switches the parser to hexadecimal parts. Without it letters are refused,
  // as "a.b.c.d" in the list below shows.
  EXPECT_EQ(ParseVersionText("0b.00.0a.05", true), MakeVersion(0x0B, 0, 0x0A, 5));
  // Besides wrong part counts, the list holds a part one above the byte limit of 255, an empty
  // part and a trailing space, so the whole text must be used up.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "a.b.c.d", "1..2.3", "1.2.3.4 "})
    EXPECT_FALSE(ParseVersionText(bad).has_value()) << bad;
}

}  // namespace
