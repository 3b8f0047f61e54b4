// NVDATA compatibility: the fit of each product-ID record, the rejection report grouped by kind,
// the flash side and the version rule with and without "-force".
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "flashval_test_support.h"

namespace img = tamsel::image;
using namespace flashval_test;

namespace {

// The tests compare captured output with operator==, so tabs, trailing spaces and the number of
// newlines in these fragments are part of what is checked. Fragments used with differing numbers
// are built by the functions below.
const std::string kChecking = "\t\tChecking for a compatible NVData image... \n\n";
const std::string kMatch = "\t\tNVDATA Device ID and Chip Revision match verified.\n";
const std::string kSubsysMatch =
    "\t\tNVDATA SubSystem Vendor and SubSystem Device ID match verified.\n";
const std::string kNoneCompatible = "\t\tERROR: No compatible NVDATA Image(s) found! \n\n";
const std::string kProdIdBad =
    "\t\tERROR: Invalid NVDATA PROD_ID Signature in Firmware image from File \n\n";
const std::string kDirBad = "\t\tERROR: Invalid NVDATA Signature in Firmware image from File \n\n";

// The numbers print with %x and no padding, so a record for device 0x0070 reads "0x70" in the
// expected text. The same holds for the other message builders here.
std::string DeviceMsg(unsigned nv, unsigned hw) {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "\t\tERROR: NVDATA Image does not match Controller Device ID! \n\t\t       "
                "Device ID - NVDATA:0x%x Controller:0x%x \n\n",
                nv, hw);
  return buf;
}
std::string RevisionMsg(unsigned nv, unsigned hw) {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "\t\tERROR: NVDATA Image does not match Controller Chip Revision! \n\t\t       "
                "Chip Revision - NVDATA:0x%x Controller:0x%x \n\n",
                nv, hw);
  return buf;
}
// Expected for a record that gives maxRevision as well as revision; a record with a single
// revision gets RevisionMsg instead. With a 2 to 4 record and controller revision 1 the text names
// 0x2, 0x4 and 0x1.
std::string RangeMsg(unsigned lo, unsigned hi, unsigned hw) {
  char buf[240];
  std::snprintf(buf, sizeof buf,
                "\t\tERROR: NVDATA Image does not match Controller Chip Revision! \n\t\t       "
                "NVDATA Chip Revision Range: 0x%x to 0x%x \n\t\t       "
                "Controller Chip Revision: 0x%x \n\n",
                lo, hi, hw);
  return buf;
}
std::string SubsysMsg(unsigned nv, unsigned hw) {
  char buf[240];
  std::snprintf(buf, sizeof buf,
                "\t\tERROR: NVDATA Image does not match Controller SubSystem ID! \n\t\t       "
                "NVDATA Subsystem ID: 0x%x \n\t\t       Controller Subsystem ID: 0x%x \n\n",
                nv, hw);
  return buf;
}

// Selects which signature BuildWithNvdata breaks after the image is built. At most one is broken
// per NVDATA image, so each rejection has a single cause.
enum class Damage { None, DirSignature, ProdIdSignature };

// An aggregate, so {P{...}} leaves the record intact and {P{}, Damage::DirSignature} adds the
// damage. The order of the two members matters to the case table.
struct NvImage {
  img::NvdataParams params;
  Damage damage = Damage::None;
};

// Builds a firmware file holding exactly the given NVDATA images in the given order. Damage can't
// be asked for through the parameters, so the finished image is parsed to find where each
// directory landed and the bytes are altered in place.
img::Bytes BuildWithNvdata(const std::vector<NvImage>& images) {
  img::FirmwareParams p;
  // Drops whatever the default parameters bring along, so an empty list really gives a file with
  // no NVDATA image.
  p.nvdata.clear();
  for (const NvImage& i : images)
    p.nvdata.push_back(i.params);
  img::Bytes image = img::BuildFirmware(p);
  img::FirmwareInfo info = img::ParseFirmware(image);
  EXPECT_EQ(info.nvdata.size(), images.size());
  // EXPECT_EQ reports a count mismatch but does not stop the function, so the loop is bounded by
  // both sizes to stay inside info.nvdata.
  for (size_t i = 0; i < images.size() && i < info.nvdata.size(); i++) {
    // The directory starts directly behind the extended image header, and its signature is the
    // first thing in it. Flipping all bits of one byte guarantees a value different from the
    // original.
    size_t dir = info.nvdata[i].offset + img::kExtHeaderSize;
    if (images[i].damage == Damage::DirSignature) image[dir] ^= 0xFF;
    if (images[i].damage == Damage::ProdIdSignature) {
      // The product-ID offset counts 4-byte words from the start of the directory, not from the
      // start of the file: an offset of 8 words would mean 32 bytes past dir.
      image[dir + 4 * size_t{info.nvdata[i].productIdOffsetWords}] ^= 0xFF;
    }
  }
  // Has to come after the flips, so that the checksum agrees with the altered bytes and the
  // signature is the only thing wrong with the image.
  img::FixFirmwareChecksum(image);
  return image;
}

// A case names only the fields it cares about; {.revision = 3} still means device 0x0072 with
// subsystem 0x1000/0x3020.
struct Controller {
  U16 device = 0x0072;
  U8 revision = 1;
  U16 ssv = 0x1000;
  U16 ss = 0x3020;
};

// One row of the table, filled by position, so the field order must stay in step with Cases(). The
// output field is the complete text expected from the check, not an excerpt.
struct NvdataCase {
  const char* name;
  Controller controller;
  std::vector<NvImage> file;
  std::optional<uint32_t> flashVersion;  // unset: no flash image
  bool force;
  bool result;
  std::string output;
};

// Each part is printed as two hex digits, so V(0x0A, 0x0C, 0, 0) appears as "0a.0c.00.00" in the
// expected messages.
constexpr uint32_t V(unsigned a, unsigned b, unsigned c, unsigned d) {
  return img::MakeVersion(a, b, c, d);
}

std::vector<NvdataCase> Cases() {
  using P = img::NvdataParams;
  // Subsystem IDs are compared for subsystem vendor 0x1590; the row with 0x1591 has differing IDs
  // and still passes. The device and revision match line is printed before the subsystem result,
  // even when that result is an error.
  const Controller hp{.device = 0x0072, .revision = 1, .ssv = 0x1590, .ss = 0x1234};
  // Rejections are held back until the outcome is known. If an image fits and the check passes,
  // none are printed; otherwise they come out by kind, and in file order within a kind. In the
  // eight-image row, two bad product-ID records give one message, which precedes the directory
  // message, then devices 0x64 and 0x70, revisions 9 and 8, and the range 3 to 6. After a refused
  // downgrade they follow the downgrade error.
  return {
      {"wildcard record fits any device",
       {.device = 0x0064, .revision = 7},
       {{P{.pciVendorId = 0xFFFF, .revision = 0xFF}}},
       std::nullopt,
       false,
       true,
       kChecking + kMatch},
      {"wildcard vendor still checks the revision",
       {.device = 0x0064, .revision = 7},
       {{P{.pciVendorId = 0xFFFF, .revision = 2}}},
       std::nullopt,
       false,
       false,
       kChecking + RevisionMsg(2, 7) + kNoneCompatible},
      {"family member fits",
       {.device = 0x006E, .revision = 0},
       {{P{.pciDeviceId = 0x0084}}},
       std::nullopt,
       false,
       true,
       kChecking + kMatch},
      {"exact revision differs",
       {.revision = 3},
       {{P{.revision = 2}}},
       std::nullopt,
       false,
       false,
       kChecking + RevisionMsg(2, 3) + kNoneCompatible},
      {"revision inside range",
       {.revision = 3},
       {{P{.revision = 2, .maxRevision = 4}}},
       std::nullopt,
       false,
       true,
       kChecking + kMatch},
      {"revision below range",
       {.revision = 1},
       {{P{.revision = 2, .maxRevision = 4}}},
       std::nullopt,
       false,
       false,
       kChecking + RangeMsg(2, 4, 1) + kNoneCompatible},
      {"revision range bounds inclusive",
       {.revision = 4},
       {{P{.revision = 2, .maxRevision = 4}}},
       std::nullopt,
       false,
       true,
       kChecking + kMatch},
      {"HP subsystem differs",
       hp,
       {{P{.subsystemId = 0x4321}}},
       std::nullopt,
       false,
       false,
       kChecking + kMatch + SubsysMsg(0x4321, 0x1234) + kNoneCompatible},
      {"HP subsystem matches",
       hp,
       {{P{.subsystemId = 0x1234}}},
       std::nullopt,
       false,
       true,
       kChecking + kMatch + kSubsysMatch},
      {"other subsystem vendors are not compared",
       {.ssv = 0x1591, .ss = 0x1234},
       {{P{.subsystemId = 0x4321}}},
       std::nullopt,
       false,
       true,
       kChecking + kMatch},
      {"both directory signatures wrong: one message",
       {},
       {{P{}, Damage::DirSignature}, {P{}, Damage::DirSignature}},
       std::nullopt,
       false,
       false,
       kChecking + kDirBad + kNoneCompatible},
      {"device of image 0, revision of image 1",
       {.revision = 1},
       {{P{.pciDeviceId = 0x0070}}, {P{.revision = 5}}},
       std::nullopt,
       false,
       false,
       kChecking + DeviceMsg(0x70, 0x72) + RevisionMsg(5, 1) + kNoneCompatible},
      {"grouped by kind in kind order",
       {.revision = 1},
       {{P{.revision = 9}},
        {P{}, Damage::ProdIdSignature},
        {P{.pciDeviceId = 0x0064}},
        {P{}, Damage::DirSignature},
        {P{}, Damage::ProdIdSignature},
        {P{.revision = 8}},
        {P{.revision = 3, .maxRevision = 6}},
        {P{.pciDeviceId = 0x0070}}},
       std::nullopt,
       false,
       false,
       kChecking + kProdIdBad + kDirBad + DeviceMsg(0x64, 0x72) + DeviceMsg(0x70, 0x72) +
           RevisionMsg(9, 1) + RevisionMsg(8, 1) + RangeMsg(3, 6, 1) + kNoneCompatible},
      {"first fitting image ends the walk",
       {.revision = 1},
       {{P{.revision = 9}}, {P{}}, {P{.pciDeviceId = 0x0070}}},
       std::nullopt,
       false,
       true,
       kChecking + kMatch},
      {"no NVDATA image in the file",
       {},
       {},
       std::nullopt,
       false,
       false,
       kChecking + "\t\tERROR: Failed to get valid NVDATA image from File! \n\n"},
      {"same major.minor is compatible",
       {},
       {{P{.version = V(2, 3, 1, 4)}}},
       V(2, 3, 0, 0),
       false,
       true,
       kChecking + kMatch + "\t\tNVDATA Versions Compatible.\n"},
      {"upgrade is compatible",
       {},
       {{P{.version = V(3, 0, 0, 0)}}},
       V(2, 3, 0, 0),
       false,
       true,
       kChecking + kMatch + "\t\tNVDATA Versions Compatible.\n"},
      {"downgrade refused",
       {},
       {{P{.version = V(2, 2, 5, 4)}}},
       V(2, 3, 0, 0),
       false,
       false,
       kChecking + kMatch +
           "\t\tERROR: Cannot downgrade NVDATA version 02.03.00.00 \n\t\t       to "
           "02.02.05.04.\n\n"},
      {"downgrade refused after rejected images",
       {.revision = 1},
       {{P{.pciDeviceId = 0x0070}}, {P{.version = V(0x0A, 0x0B, 5, 4)}}},
       V(0x0A, 0x0C, 0, 0),
       false,
       false,
       kChecking + kMatch +
           "\t\tERROR: Cannot downgrade NVDATA version 0a.0c.00.00 \n\t\t       to "
           "0a.0b.05.04.\n\n" +
           DeviceMsg(0x70, 0x72)},
      {"downgrade forced",
       {},
       {{P{.version = V(2, 2, 5, 4)}}},
       V(2, 3, 0, 0),
       true,
       true,
       kChecking + kMatch +
           "\t\tNVDATA will be downgraded from version 02.03.00.00 \n\t\t       to "
           "02.02.05.04.\n\n"},
  };
}

class NvdataTest : public ::testing::Test {
 protected:
  // The code under test keeps its controller and mode in globals. Tests that don't call
  // SelectController first rely on the state set here fitting a default NVDATA record.
  void SetUp() override { ResetState(); }
};

TEST_F(NvdataTest, CompatibilityReports) {
  for (const NvdataCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    SelectController(c.controller.device, c.controller.revision, c.controller.ssv, c.controller.ss);
    SetForce(c.force);
    img::Bytes file = BuildWithNvdata(c.file);
    img::Bytes flash;
    if (c.flashVersion) flash = BuildWithNvdata({{img::NvdataParams{.version = *c.flashVersion}}});
    img::Bytes fileBefore = file;
    gNVDATAImageNumber = VALID_NVDATA_QUERY | 3;  // left by a listing: reset on entry
    BOOLEAN ok = FALSE;
    std::string out = Capture([&] {
      ok = CheckNVDATACompatibility(file.data(), Size(file), flash.empty() ? nullptr : flash.data(),
                                    Size(flash));
    });
    EXPECT_EQ(ok != FALSE, c.result);
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(gNVDATAImageNumber, 0u);
    EXPECT_EQ(file, fileBefore);
  }
}

// The file is good in every case, so the error must come from the flash image. The expected text
// lacks the match line, which pins the order: flash problems end the check before any match is
// reported.
TEST_F(NvdataTest, FlashSideErrors) {
  img::Bytes file = BuildWithNvdata({{img::NvdataParams{}}});
  struct {
    const char* name;
    img::Bytes flash;
    std::string message;
  } cases[] = {
      {"no NVDATA", img::BuildFirmware({}, std::vector{img::FirmwareSpoil::NoNvdata}),
       "\t\tERROR: Failed to get valid NVDATA image from Flash! \n\n"},
      {"directory signature", BuildWithNvdata({{img::NvdataParams{}, Damage::DirSignature}}),
       "\t\tERROR: Invalid NVDATA Signature in Firmware image from Flash \n\n"},
      {"product-ID signature", BuildWithNvdata({{img::NvdataParams{}, Damage::ProdIdSignature}}),
       "\t\tERROR: Invalid NVDATA PROD_ID Signature in Firmware image from Flash \n\n"},
      {"short upload", img::Bytes(100, 0),
       "\t\tERROR: Failed to get valid NVDATA image from Flash! \n\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as TRUE so that the expected failure has to be written by the call itself.
    BOOLEAN ok = TRUE;
    std::string out = Capture([&] {
      ok = CheckNVDATACompatibility(file.data(), Size(file), c.flash.data(), Size(c.flash));
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, kChecking + c.message);
    EXPECT_EQ(gNVDATAImageNumber, 0u);
  }
}

TEST_F(NvdataTest, ManyImagesInOneWalk) {
  // Tens of thousands of NVDATA images (a damaged or hostile file) are examined in one walk of the
  // chain, not one walk per position: the fitting image at the end is still found at once.
  constexpr U32 kBogus = 40000;
  img::Bytes image = img::BuildFirmware({});
  const img::FirmwareInfo info = img::ParseFirmware(image);
  // The old head of the extended image chain is saved here because the header field is overwritten
  // below; the last bogus header links back to it.
  const U32 firstReal =
      FwLoad32(image.data() + offsetof(TESK2_FW_IMAGE_HEADER, NextImageHeaderOffset));
  const U32 base = Size(image);
  // The directory of header i is read from the bytes of header i + 1, so one extra zeroed header
  // is added to give the last bogus image a directory without a signature.
  image.resize(base + kBogus * TESK2_EXT_IMAGE_HEADER_SIZE + TESK2_EXT_IMAGE_HEADER_SIZE, 0);
  for (U32 i = 0; i < kBogus; i++) {
    U8* h = image.data() + base + i * TESK2_EXT_IMAGE_HEADER_SIZE;
    h[0] = TESK2_EXT_IMAGE_TYPE_NVDATA;  // its directory (the next header) has no signature
    // Header 0 links to base plus one header size, and header 39999 links to firstReal, so the
    // original images follow the bogus ones in the chain.
    FwStore32(h + offsetof(TESK2_EXT_IMAGE_HEADER, NextImageHeaderOffset),
              i + 1 < kBogus ? base + (i + 1) * TESK2_EXT_IMAGE_HEADER_SIZE : firstReal);
  }
  // Puts the bogus images at the front of the chain, although they lie at the end of the file.
  FwStore32(image.data() + offsetof(TESK2_FW_IMAGE_HEADER, NextImageHeaderOffset), base);
  img::FixFirmwareChecksum(image);

  BOOLEAN ok = FALSE;
  std::string out =
      Capture([&] { ok = CheckNVDATACompatibility(image.data(), Size(image), nullptr, 0); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, kChecking + kMatch);
  EXPECT_EQ(gNVDATAImageNumber, 0u);

  const U8* ext = nullptr;
  ASSERT_TRUE(GetValidFirmwareExtendedImage(image.data(), Size(image), &ext, nullptr,
                                            TESK2_EXT_IMAGE_TYPE_NVDATA));
  EXPECT_EQ(static_cast<size_t>(ext - image.data()), info.nvdata[0].offset);
  // The lookup stores the position of the image it settled on together with the query flag.
  // Positions 0 to 39999 are bogus, so the real image is number 40000.
  EXPECT_EQ(gNVDATAImageNumber, VALID_NVDATA_QUERY | kBogus);
  // The stored number is still set, so the plain lookup must return the same real image rather
  // than the first bogus one.
  ASSERT_TRUE(GetFirmwareExtendedImage(image.data(), Size(image), &ext, nullptr,
                                       TESK2_EXT_IMAGE_TYPE_NVDATA));
  EXPECT_EQ(static_cast<size_t>(ext - image.data()), info.nvdata[0].offset);
  gNVDATAImageNumber = 0;

  // Every one rejected: the directory message once.
  SelectController(0x0064, 1);
  out = Capture([&] { ok = CheckNVDATACompatibility(image.data(), Size(image), nullptr, 0); });
  EXPECT_FALSE(ok);
  // The 40000 identical directory failures collapse into one message, while the real image, a
  // record for device 0x72, adds its own mismatch with controller 0x64.
  EXPECT_EQ(out, kChecking + kDirBad + DeviceMsg(0x72, 0x64) + kNoneCompatible);
}

TEST_F(NvdataTest, RecordsOutsideTheImage) {
  // A product-ID offset that points past the end of the file reads as a bad record signature.
  img::Bytes file = BuildWithNvdata({{img::NvdataParams{}}});
  img::FirmwareInfo info = img::ParseFirmware(file);
  size_t dir = info.nvdata[0].offset + img::kExtHeaderSize;
  // Both bytes of the offset become 0xFF. At 4 bytes per word, 0xFFFF words is 262140 bytes past
  // the directory, beyond the end of this file.
  file[dir + 28] = 0xFF;
  file[dir + 29] = 0xFF;
  std::string out = Capture([&] { CheckNVDATACompatibility(file.data(), Size(file), nullptr, 0); });
  EXPECT_EQ(out, kChecking + kProdIdBad + kNoneCompatible);
  // An NVDATA header in the last bytes of the file: no room for its directory.
  img::Bytes cut(file.begin(), file.begin() + static_cast<long>(dir + 10));
  // The cut keeps the whole extended header and 10 bytes of the directory. The altered product-ID
  // offset is still in the source data but plays no part, since the directory is rejected first.
  out = Capture([&] { CheckNVDATACompatibility(cut.data(), Size(cut), nullptr, 0); });
  EXPECT_EQ(out, kChecking + kDirBad + kNoneCompatible);
}

}  // namespace
