// Firmware image validation: the sequence with its messages, device families, revision bounds,
// the extended-image walk with the NVDATA selector, the product match.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "firmware_spoils.h"
#include "flashval_test_support.h"
#include "pal/linux/linuxpal.h"
#include "pal/linux/linuxpal_ioc.h"

namespace img = tamsel::image;
using namespace flashval_test;

namespace {

// A handle without an IOC state entry reads as faulted: nothing is uploaded from the controller.
constexpr U32 kNoUploadHandle = 0;

// A failing case prints the lines of the steps it passed, then its error, then this line. The
// pieces below are joined in the order in which the steps run.
const std::string kFail = "\t\tFirmware Image Validation Failed! \n\n";
const std::string kChecksumOk =
    "\t\tFirmware Image has a Valid Checksum. \n\t\tFirmware Version 20.00.07.00\n";
const std::string kCompatible = "\t\tFirmware Image compatible with Controller. \n\n";
// The two versions are printed in different bases: the 20 of the firmware version is decimal, the
// 0b and 0a of the NVDATA version are hexadecimal. Both belong to the image BuildFirmware makes by
// default, so a changed default there changes these texts.
const std::string kNvdataFound =
    "\t\tValid NVDATA Image found. \n\t\tNVDATA Version 0b.00.0a.05 \n";
const std::string kNvdataCheck =
    "\t\tChecking for a compatible NVData image... \n\n"
    "\t\tNVDATA Device ID and Chip Revision match verified.\n";
const std::string kInitOk = "\t\tValid Initialization Image verified.\n";
const std::string kBootLoaderOk = "\t\tValid BootLoader Image verified.\n\n";

// One row of the sequence test. Empty params and no spoils give an image that passes for the
// controller ResetState selects, so a row states just what differs from that.
struct ValidationCase {
  const char* name;
  img::FirmwareParams params;
  std::vector<img::FirmwareSpoil> spoils;
  bool result;
  // Empty means that the full text is not compared; ValidationSequence then checks how the output
  // begins and that the error is followed by the closing line.
  std::string output;
};

// Replaces the whole device table. An empty list still gives a Supported Devices image, one
// without rows, which fails with another message than an image that lacks it altogether
// (NoSupportedDevices).
img::FirmwareParams WithDevices(std::vector<img::SupportedDevice> rows) {
  img::FirmwareParams p;
  p.devices = std::move(rows);
  return p;
}

// The rows follow the order of the validation steps: signatures, checksum, device table, NVDATA,
// initialization image, boot loader. Since a later failure repeats the lines of the steps before
// it, a step that is moved or dropped breaks several rows.
std::vector<ValidationCase> ValidationCases() {
  using S = img::FirmwareSpoil;
  // In the revision case the controller is 0x0072 at revision 1. The rows for 0x0072 allow 2 to 5
  // and 0x0A to 0x1B, so it is refused; 0x0070 allows 0 to 0xFF but is another device and is not
  // listed. The range 2 - 5 occurs twice and is printed once, and the bounds are printed in
  // hexadecimal: "a - 1b".
  return {
      {"valid",
       {},
       {},
       true,
       kChecksumOk + kCompatible + kNvdataFound + kNvdataCheck + kInitOk + kBootLoaderOk},
      {"signature",
       {},
       {S::Signature},
       false,
       "\t\tERROR: Firmware Image does not have a Valid Signature.\n\n" + kFail},
      {"signature2",
       {},
       {S::Signature2},
       false,
       "\t\tERROR: Firmware Image does not have a Valid Signature.\n\n" + kFail},
      {"checksum",
       {},
       {S::ChecksumOffByOne},
       false,
       "\t\tERROR: Firmware Image Checksum Failed: 00000001\n\n" + kFail},
      {"no supported devices",
       {},
       {S::NoSupportedDevices},
       false,
       kChecksumOk + "\t\tERROR: Failed to find Supported Devices Extended Image \n\n" + kFail},
      {"empty device table",
       WithDevices({}),
       {},
       false,
       kChecksumOk +
           "\t\tERROR: Firmware image does not support Target Adapter Device ID (0x72)\n"
           "\t\t       Firmware image Supported Family of Device ID's : \n\n" +
           kFail},
      {"other devices",
       WithDevices({{.deviceId = 0x0070}, {.deviceId = 0x0064}}),
       {},
       false,
       kChecksumOk +
           "\t\tERROR: Firmware image does not support Target Adapter Device ID (0x72)\n"
           "\t\t       Firmware image Supported Family of Device ID's : 0x70 0x64 \n\n" +
           kFail},
      {"revisions out of range, repeated pair once",
       WithDevices({{.deviceId = 0x0072, .lowRev = 2, .highRev = 5},
                    {.deviceId = 0x0070, .lowRev = 0, .highRev = 0xFF},
                    {.deviceId = 0x0072, .lowRev = 2, .highRev = 5},
                    {.deviceId = 0x0072, .lowRev = 0x0A, .highRev = 0x1B}}),
       {},
       false,
       kChecksumOk +
           "\t\tERROR: Firmware image does not support Target Adapter Chip Revision (1)\n"
           "\t\t       Firmware image Supported Range of Revision ID's :2 - 5  a - 1b  \n\n" +
           kFail},
      {"no NVDATA",
       {},
       {S::NoNvdata},
       false,
       kChecksumOk + kCompatible +
           "\t\tERROR: Firmware Image does not have a valid NVDATA image! \n\n" + kFail},
      {"NVDATA for another device",
       {},
       {S::NvdataOtherDevice},
       false,
       "" /* checked by prefix and tail below */},
      {"no initialization",
       {},
       {S::NoInitialization},
       false,
       kChecksumOk + kCompatible + kNvdataFound + kNvdataCheck +
           "\t\tERROR: Firmware Image does not have a valid Initialization image.\n" + kFail},
      {"no boot loader",
       {},
       {S::NoBootLoader},
       false,
       kChecksumOk + kCompatible + kNvdataFound + kNvdataCheck + kInitOk +
           "\t\tERROR: Firmware Image does not have a valid BootLoader image.\n" + kFail},
  };
}

class FlashvalTest : public ::testing::Test {
 protected:
  // The selector, the force flag and the selected controller are globals that the tests change, so
  // they are put back before each test. The controller is then 0x0072 at revision 1.
  void SetUp() override { ResetState(); }
};

// The handle has no state entry, so no flash image takes part: the NVDATA check sees the file
// alone, and the product match against the flash does not run.
TEST_F(FlashvalTest, ValidationSequence) {
  for (const ValidationCase& c : ValidationCases()) {
    SCOPED_TRACE(c.name);
    img::Bytes image = img::BuildFirmware(c.params, c.spoils);
    img::Bytes before = image;
    // The two results start with all bits set, so the zeros expected below prove that the call
    // writes them, also when validation fails.
    U16 status = 0xFFFF;
    U32 logInfo = 0xFFFFFFFF;
    BOOLEAN ok = FALSE;
    std::string out = Capture([&] {
      ok = ValidateFirmware(image.data(), Size(image), kNoUploadHandle, FALSE, &status, &logInfo);
    });
    EXPECT_EQ(ok != FALSE, c.result);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(logInfo, 0u);
    EXPECT_EQ(image, before) << "a validated image is never changed";
    if (!c.output.empty()) {
      EXPECT_EQ(out, c.output);
    } else {
      // rfind with position 0 can match at the start alone, so this tests for a prefix. What is
      // printed between the prefix and the error line is left open.
      EXPECT_EQ(out.rfind(kChecksumOk + kCompatible + kNvdataFound +
                              "\t\tChecking for a compatible NVData image... \n\n",
                          0),
                0u)
          << out;
      EXPECT_NE(out.find("\t\tERROR: No compatible NVDATA Image(s) found! \n\n" + kFail),
                std::string::npos)
          << out;
    }
  }
}

TEST_F(FlashvalTest, UploadFailureFailsValidation) {
  // A running controller: the image in its flash is uploaded first; no controller answers here.
  constexpr U32 handle = 0x010000F1;
  // The entry makes the handle read as a controller that is running, unlike kNoUploadHandle, and
  // so brings the upload into the sequence. It takes the last slot of the table.
  ASSERT_TRUE(PalAddIocStateEntry(MAX_CONTROLLERS - 1, handle));
  img::Bytes image = img::BuildFirmware({});
  BOOLEAN ok = TRUE;
  std::string out = Capture(
      [&] { ok = ValidateFirmware(image.data(), Size(image), handle, FALSE, nullptr, nullptr); });
  EXPECT_FALSE(ok);
  std::string head = kChecksumOk + kCompatible + kNvdataFound;
  // The upload comes after the NVDATA version is printed and before the compatibility check
  // begins. What the failed upload itself prints in between is not compared.
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_EQ(out.find("Checking for a compatible"), std::string::npos);
  // Needed before the next line: with a shorter output the unsigned subtraction would wrap and
  // substr would throw instead of reporting a failed check.
  ASSERT_GE(out.size(), kFail.size());
  EXPECT_EQ(out.substr(out.size() - kFail.size()), kFail);
  // With the host boot nothing is uploaded: the image is validated on its own.
  out = Capture(
      [&] { ok = ValidateFirmware(image.data(), Size(image), handle, TRUE, nullptr, nullptr); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, kChecksumOk + kCompatible + kNvdataFound + kNvdataCheck + kInitOk + kBootLoaderOk);
  // The entry is not removed here, so the handle is left in the fault state, in which nothing is
  // uploaded.
  PalSetIocState(handle, TESK2_IOC_STATE_FAULT);
}

TEST_F(FlashvalTest, OnlyARunningControllerHasItsImageUploaded) {
  // No controller answers here: an upload is attempted exactly when validation fails. In the
  // reset and fault states (any fault code, any initialiser) nothing is uploaded, the NVDATA check
  // runs against the file alone and the IT/IR match is skipped, so an IR file passes too.
  constexpr U32 handle = 0x010000F3;
  ASSERT_TRUE(PalAddIocStateEntry(MAX_CONTROLLERS - 2, handle));
  // Some rows add low bits to a state, such as 0x0300 to the fault state or 0x01000000 to the
  // operational one. They must not change the outcome: the decision rests on the state itself.
  struct {
    U32 state;
    bool uploaded;
  } cases[] = {
      {TESK2_IOC_STATE_RESET, false},
      {TESK2_IOC_STATE_FAULT | 0x0300, false},
      {TESK2_IOC_STATE_READY, true},
      {TESK2_IOC_STATE_OPERATIONAL | 0x01000000, true},
      {0x30000000, false},
      {TESK2_IOC_STATE_FAULT | 0x02001234, false},
  };
  for (const auto& c : cases) {
    for (U16 product : {img::kDefaultItProductId, img::kDefaultIrProductId}) {
      SCOPED_TRACE(testing::Message() << std::hex << c.state << " product " << product);
      ASSERT_TRUE(PalSetIocState(handle, c.state));
      img::Bytes image = img::BuildFirmware({.productId = product});
      BOOLEAN ok = FALSE;
      std::string out = Capture([&] {
        ok = ValidateFirmware(image.data(), Size(image), handle, FALSE, nullptr, nullptr);
      });
      // The upload cannot be seen directly. Since no controller answers, an attempt makes
      // validation fail, and without one this image passes; failure therefore stands for an
      // attempt.
      EXPECT_EQ(ok == FALSE, c.uploaded) << out;
      if (!c.uploaded) {
        EXPECT_EQ(
            out, kChecksumOk + kCompatible + kNvdataFound + kNvdataCheck + kInitOk + kBootLoaderOk);
      }
    }
  }
  PalSetIocState(handle, TESK2_IOC_STATE_FAULT);
}

TEST_F(FlashvalTest, MalformedChainsEndTheWalk) {
  using S = img::FirmwareSpoil;
  for (S spoil : {S::ChainLoop, S::ChainPastEnd, S::Truncated}) {
    img::Bytes image = img::BuildFirmware({}, std::vector<S>{spoil});
    const U8* ext = nullptr;
    // No header has type 0x55, so the search cannot stop early and must follow the chain until the
    // walk gives up. Selector position 7 below does the same for the NVDATA type, as it lies
    // beyond the NVDATA images present.
    EXPECT_FALSE(GetFirmwareExtendedImage(image.data(), Size(image), &ext, nullptr, 0x55));
    gNVDATAImageNumber = VALID_NVDATA_QUERY | 7;
    EXPECT_FALSE(GetFirmwareExtendedImage(image.data(), Size(image), &ext, nullptr,
                                          TESK2_EXT_IMAGE_TYPE_NVDATA));
    gNVDATAImageNumber = 0;
    // The result is not compared; the call has to come back at all, and without leaving the
    // buffer.
    Capture([&] {
      ValidateFirmware(image.data(), Size(image), kNoUploadHandle, FALSE, nullptr, nullptr);
    });
  }
  // Every prefix of a valid image: the walk and the validation stay inside the buffer.
  img::Bytes image = img::BuildFirmware({});
  // 61 leaves a remainder of 1 when divided by 4, so successive cuts (0, 61, 122, 183) fall at all
  // four places within a 32-bit word. The copy below has exactly the cut length, so a read past
  // the cut is also a read past the vector's contents.
  for (size_t len = 0; len < image.size(); len += 61) {
    img::Bytes part(image.begin(), image.begin() + len);
    Capture([&] {
      ValidateFirmware(part.data(), Size(part), kNoUploadHandle, FALSE, nullptr, nullptr);
    });
  }
}

// Every firmware spoil the image tool can make, validated as the shared table says (the image
// tool's tests hold its inspector to the same rows): refused with the row's error and the common
// failure line, or accepted.
TEST_F(FlashvalTest, EverySpoilValidatesAsTheSharedTable) {
  for (const testsupport::FirmwareSpoilRow& row : testsupport::FirmwareSpoilTable()) {
    SCOPED_TRACE(std::string(row.name));
    ResetState();
    const img::FirmwareSpoil spoils[] = {row.spoil};
    img::Bytes image = img::BuildFirmware({}, spoils);
    BOOLEAN ok = FALSE;
    std::string out = Capture([&] {
      ok = ValidateFirmware(image.data(), Size(image), kNoUploadHandle, FALSE, nullptr, nullptr);
    });
    if (row.validationError.empty()) {
      EXPECT_TRUE(ok) << out;
      EXPECT_EQ(out,
                kChecksumOk + kCompatible + kNvdataFound + kNvdataCheck + kInitOk + kBootLoaderOk);
      continue;
    }
    EXPECT_FALSE(ok) << out;
    EXPECT_NE(out.find(row.validationError), std::string::npos) << out;
    ASSERT_GE(out.size(), kFail.size());
    EXPECT_EQ(out.substr(out.size() - kFail.size()), kFail);
  }
}

// The chain faults in detail: what is refused is named with its offset, right after the checksum
// verdict, before any look-up walks the chain; a link past the end still just ends the chain,
// also after links that run backwards through the file.
TEST_F(FlashvalTest, BrokenChainsAreRefusedWithTheirOffset) {
  using S = img::FirmwareSpoil;
  img::FirmwareInfo info = img::ParseFirmware(img::BuildFirmware({}));
  ASSERT_GE(info.chain.size(), 4u);
  const U32 first = static_cast<U32>(info.chain.front().offset);
  const U32 last = static_cast<U32>(info.chain.back().offset);
  char hex[16];
  auto Hex = [&hex](U32 v) {
    std::snprintf(hex, sizeof hex, "0x%08X", v);
    return std::string(hex);
  };
  const struct {
    S spoil;
    std::string error;
  } cases[] = {
      {S::ChainLoop, "extended image chain loops back to offset " + Hex(first) + "."},
      {S::ChainUnaligned, "extended image offset " + Hex(first + 2) + " is not a multiple of 4."},
      {S::ExtSizeZero,
       "extended image at offset " + Hex(last) + " has an invalid size 0x00000000."},
      {S::ExtSizeMax, "extended image at offset " + Hex(last) + " has an invalid size 0xFFFFFFFF."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const S spoils[] = {c.spoil};
    img::Bytes image = img::BuildFirmware({}, spoils);
    std::string out = Capture([&] {
      EXPECT_FALSE(
          ValidateFirmware(image.data(), Size(image), kNoUploadHandle, FALSE, nullptr, nullptr));
    });
    EXPECT_EQ(out, kChecksumOk + "\t\tERROR: Firmware Image " + c.error + "\n\n" + kFail);
  }

  // An extended image whose size would run past 4 GiB from its offset, though smaller than
  // 0xFFFFFFFF, and a loop that is not back to the first header.
  img::Bytes image = img::BuildFirmware({});
  FwStore32(image.data() + last + offsetof(TESK2_EXT_IMAGE_HEADER, ImageSize), 0 - last + 16);
  img::FixFirmwareChecksum(image);
  std::string out = Capture([&] {
    EXPECT_FALSE(
        ValidateFirmware(image.data(), Size(image), kNoUploadHandle, FALSE, nullptr, nullptr));
  });
  EXPECT_NE(out.find("at offset " + Hex(last) + " has an invalid size"), std::string::npos) << out;

  image = img::BuildFirmware({});
  const U32 second = static_cast<U32>(info.chain[1].offset);
  FwStore32(image.data() + last + offsetof(TESK2_EXT_IMAGE_HEADER, NextImageHeaderOffset), second);
  img::FixFirmwareChecksum(image);
  out = Capture([&] {
    EXPECT_FALSE(
        ValidateFirmware(image.data(), Size(image), kNoUploadHandle, FALSE, nullptr, nullptr));
  });
  EXPECT_NE(out.find("chain loops back to offset " + Hex(second) + "."), std::string::npos) << out;
}

// Relinks the extended images of image in the given order of their positions in the file.
void Relink(img::Bytes& image, const std::vector<size_t>& order) {
  // The offsets are taken before any link is changed; order indexes this old chain. It must name
  // at least one image of it and none beyond its end.
  img::FirmwareInfo info = img::ParseFirmware(image);
  U32 field = offsetof(TESK2_FW_IMAGE_HEADER, NextImageHeaderOffset);
  for (size_t i : order) {
    // field is the place of the link to write next: first the one in the firmware header, then the
    // one in the image just linked. With order {2, 0, 1} the header points to image 2, that to 0,
    // that to 1, and the store after the loop ends the chain with 0.
    FwStore32(image.data() + field, static_cast<U32>(info.chain[i].offset));
    field = static_cast<U32>(info.chain[i].offset) +
            offsetof(TESK2_EXT_IMAGE_HEADER, NextImageHeaderOffset);
  }
  FwStore32(image.data() + field, 0);
  // The links are part of the summed words, so without a new checksum validation would stop at
  // that step and never reach the walk.
  img::FixFirmwareChecksum(image);
}

TEST_F(FlashvalTest, ChainLinksInAnyOrder) {
  // Links are offsets from the image start: a chain that runs backwards through the file is a
  // whole, valid chain.
  img::FirmwareParams p;
  // The NVDATA image for 0x0070 comes first in the file and the default one second. Once the chain
  // runs backwards, the default one is met first and fits the selected controller.
  p.nvdata = {img::NvdataParams{.pciDeviceId = 0x0070}, img::NvdataParams{}};
  img::Bytes image = img::BuildFirmware(p);
  img::FirmwareInfo info = img::ParseFirmware(image);
  const size_t n = info.chain.size();
  ASSERT_GE(n, 5u);
  std::vector<size_t> backwards;
  // Testing before the decrement lets i run from n - 1 down to 0; a plain i >= 0 would hold
  // forever for an unsigned index.
  for (size_t i = n; i-- > 0;)
    backwards.push_back(i);
  Relink(image, backwards);
  info = img::ParseFirmware(image);
  ASSERT_TRUE(info.problems.empty()) << info.problems.front();
  ASSERT_EQ(info.nvdata.size(), 2u);
  ASSERT_GT(info.nvdata[0].offset, info.nvdata[1].offset);  // chain order: the later one first

  const U8* ext = nullptr;
  for (U8 type : {TESK2_EXT_IMAGE_TYPE_SUPPORTED_DEVICES, TESK2_EXT_IMAGE_TYPE_INITIALIZATION,
                  TESK2_EXT_IMAGE_TYPE_BOOTLOADER}) {
    EXPECT_TRUE(GetFirmwareExtendedImage(image.data(), Size(image), &ext, nullptr, type))
        << int(type);
  }
  // The selector counts NVDATA images along the chain, not by their place in the file: position 0
  // is the one that lies later in the file.
  for (U32 position : {0u, 1u}) {
    gNVDATAImageNumber = VALID_NVDATA_QUERY | position;
    ASSERT_TRUE(GetFirmwareExtendedImage(image.data(), Size(image), &ext, nullptr,
                                         TESK2_EXT_IMAGE_TYPE_NVDATA));
    EXPECT_EQ(static_cast<size_t>(ext - image.data()), info.nvdata[position].offset);
  }
  gNVDATAImageNumber = 0;

  BOOLEAN ok = FALSE;
  std::string out = Capture([&] {
    ok = ValidateFirmware(image.data(), Size(image), kNoUploadHandle, FALSE, nullptr, nullptr);
  });
  EXPECT_TRUE(ok) << out;
  EXPECT_EQ(out, kChecksumOk + kCompatible + kNvdataFound + kNvdataCheck + kInitOk + kBootLoaderOk);
}

TEST_F(FlashvalTest, LoopingChainsVisitEachHeaderOnce) {
  img::FirmwareParams p;
  p.nvdata = {img::NvdataParams{}, img::NvdataParams{}, img::NvdataParams{}};
  img::Bytes built = img::BuildFirmware(p);
  const img::FirmwareInfo info = img::ParseFirmware(built);
  const size_t n = info.chain.size();
  std::vector<size_t> nvdata;  // chain positions of the NVDATA images
  for (size_t i = 0; i < n; i++) {
    if (info.chain[i].type == TESK2_EXT_IMAGE_TYPE_NVDATA) nvdata.push_back(i);
  }
  ASSERT_EQ(nvdata.size(), 3u);
  // The last header links back to the header at chain position back (itself for a self-loop).
  for (size_t back : {size_t{0}, size_t{1}, nvdata[1], n - 1}) {
    SCOPED_TRACE(back);
    img::Bytes image = built;
    // The checksum is not mended after this store, which does no harm here: the look-up is called
    // directly and does not depend on the sum.
    FwStore32(image.data() + info.chain[n - 1].offset +
                  offsetof(TESK2_EXT_IMAGE_HEADER, NextImageHeaderOffset),
              static_cast<U32>(info.chain[back].offset));
    const U8* ext = nullptr;
    EXPECT_FALSE(GetFirmwareExtendedImage(image.data(), Size(image), &ext, nullptr, 0x55));
    // The last header is still found, because it is visited before its link leads back into the
    // chain.
    EXPECT_TRUE(
        GetFirmwareExtendedImage(image.data(), Size(image), &ext, nullptr, info.chain[n - 1].type));
    // There are three NVDATA images, so positions 0 to 2 are found and 3 to 5 are not. A walk that
    // went round the loop again would count the same images twice and find something for position
    // 3.
    for (U32 position = 0; position < 6; position++) {
      gNVDATAImageNumber = VALID_NVDATA_QUERY | position;
      BOOLEAN found = GetFirmwareExtendedImage(image.data(), Size(image), &ext, nullptr,
                                               TESK2_EXT_IMAGE_TYPE_NVDATA);
      ASSERT_EQ(found != FALSE, position < 3) << position;
      if (found) {
        EXPECT_EQ(static_cast<size_t>(ext - image.data()), info.chain[nvdata[position]].offset);
      }
    }
    gNVDATAImageNumber = 0;
  }
  // A first link to a header that links to itself.
  img::Bytes image = built;
  FwStore32(
      image.data() + info.chain[0].offset + offsetof(TESK2_EXT_IMAGE_HEADER, NextImageHeaderOffset),
      static_cast<U32>(info.chain[0].offset));
  const U8* ext = nullptr;
  EXPECT_TRUE(
      GetFirmwareExtendedImage(image.data(), Size(image), &ext, nullptr, info.chain[0].type));
  // The check after this needs two different types: if the last image had the type of the first,
  // it would be found at once in spite of the cut chain.
  ASSERT_NE(info.chain[n - 1].type, info.chain[0].type);
  EXPECT_FALSE(
      GetFirmwareExtendedImage(image.data(), Size(image), &ext, nullptr, info.chain[n - 1].type));
}

TEST_F(FlashvalTest, ValidationAfterListingAnotherImage) {
  // A listing leaves the selector on the NVDATA image it chose in a controller's image (or past
  // the last one when none fitted); a file validated afterwards is judged by its own NVDATA images.
  img::FirmwareParams listed;
  // For device 0x0072 the listing passes over two images and leaves the selector at position 2.
  // For 0x0064 none fits and the selector ends at 3, past the last image.
  listed.nvdata = {img::NvdataParams{.pciDeviceId = 0x0070},
                   img::NvdataParams{.pciDeviceId = 0x0070}, img::NvdataParams{}};
  img::Bytes controllerImage = img::BuildFirmware(listed);
  img::Bytes file = img::BuildFirmware({});
  for (U16 device : {U16{0x0072}, U16{0x0064}}) {
    SCOPED_TRACE(device);
    SelectController(device, 1);
    const U8* ext = nullptr;
    GetValidFirmwareExtendedImage(controllerImage.data(), Size(controllerImage), &ext, nullptr,
                                  TESK2_EXT_IMAGE_TYPE_NVDATA);
    // Guards the test itself: with a selector still at 0 the validation below would pass even if
    // it took over what the listing left behind.
    ASSERT_NE(gNVDATAImageNumber & NVDATA_IMAGE_NUMBER_MASK, 0u);
    // Selecting the controller again does not touch the NVDATA selector. It is needed for the
    // second round, where 0x0064 was selected and is not a device of the file.
    SelectController(0x0072, 1);
    BOOLEAN ok = FALSE;
    std::string out = Capture([&] {
      ok = ValidateFirmware(file.data(), Size(file), kNoUploadHandle, FALSE, nullptr, nullptr);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(out,
              kChecksumOk + kCompatible + kNvdataFound + kNvdataCheck + kInitOk + kBootLoaderOk);
    // Validation does not put the old selector back; it leaves it at 0.
    EXPECT_EQ(gNVDATAImageNumber, 0u);
  }
}

TEST_F(FlashvalTest, ChecksumWordsAndTail) {
  img::Bytes image = img::BuildFirmware({});
  EXPECT_EQ(FirmwareChecksum(image.data(), Size(image)), 0u);
  // The first four bytes are the little-endian word 1. The two left over are filled up to the word
  // 0x00000102, so the sum is 0x103.
  const U8 tail[6] = {1, 0, 0, 0, 0x02, 0x01};  // 1 + 0x0102 (missing bytes count as 0)
  EXPECT_EQ(FirmwareChecksum(tail, sizeof tail), 0x103u);
  EXPECT_EQ(GetFWVersion(image.data(), Size(image)), img::MakeVersion(20, 0, 7, 0));
  EXPECT_EQ(GetProdId(image.data(), Size(image)), img::kDefaultItProductId);
  // A buffer of 255 bytes is too short for the version to be read, and the result is 0, not an
  // error.
  EXPECT_EQ(GetFWVersion(image.data(), 255), 0u);
}

// The sum runs in blocks of four words with a remainder of words and of bytes: every length up
// to a few blocks, at every alignment of the buffer, gives the plain word sum.
TEST_F(FlashvalTest, ChecksumOfEveryLengthAndAlignment) {
  // The longest length is 80 bytes, five blocks of four words, and four more bytes leave room for
  // the start offsets 0 to 3. The odd factor 0x9D gives 84 different byte values, so a byte that
  // is skipped or put in the wrong place is likely to change the sum.
  std::vector<U8> bytes(80 + 4);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<U8>(0x9D * i + 0x5B);
  for (size_t offset = 0; offset < 4; ++offset) {
    for (U32 length = 0; length <= 80; ++length) {
      const U8* data = bytes.data() + offset;
      U32 expected = 0;
      // The reference adds byte by byte, with byte i shifted by 8 * (i % 4). That equals the sum
      // of little-endian words with missing bytes taken as 0, and it needs neither blocks nor
      // alignment.
      for (U32 i = 0; i < length; ++i)
        expected += static_cast<U32>(data[i]) << (8 * (i % 4));
      EXPECT_EQ(FirmwareChecksum(data, length), expected)
          << "length " << length << " at +" << offset;
    }
  }
}

TEST_F(FlashvalTest, DeviceIdFamilies) {
  // Members of one family match in either direction, as 0x0064 and 0x0065 do. Close numbers alone
  // do not make a family: 0x0070 and 0x0072 do not match, nor do 0x0088 and 0x0087. An ID outside
  // the families, such as 0x0005, still matches itself.
  struct {
    U16 fw, hw;
    bool match;
  } cases[] = {
      {0x0064, 0x0065, true},  {0x0065, 0x0064, true},  {0x0084, 0x006E, true},
      {0x006E, 0x0087, true},  {0x0080, 0x0085, true},  {0x0077, 0x0074, true},
      {0x0076, 0x0077, true},  {0x0070, 0x0070, true},  {0x0072, 0x0070, false},
      {0x0070, 0x0072, false}, {0x0064, 0x006E, false}, {0x0074, 0x0080, false},
      {0x0088, 0x0087, false}, {0x0005, 0x0005, true},  {0x0000, 0x0064, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceIdMatch(c.fw, c.hw) != FALSE, c.match) << std::hex << c.fw << " " << c.hw;
  }
}

TEST_F(FlashvalTest, SupportedDevicesFamilyAndInclusiveRevisions) {
  // The row built below allows revisions 2 to 5 with both ends included: for 0x0072, 2 and 5 pass,
  // 1 and 6 do not. The device is compared by family, so a row for 0x0084 serves a controller
  // 0x006E.
  struct {
    U16 hwDevice;
    U8 hwRevision;
    U16 rowDevice;
    bool match;
  } cases[] = {
      {0x006E, 2, 0x0084, true},  {0x0070, 2, 0x0070, true}, {0x0070, 2, 0x0072, false},
      {0x0072, 1, 0x0072, false}, {0x0072, 2, 0x0072, true}, {0x0072, 5, 0x0072, true},
      {0x0072, 6, 0x0072, false},
  };
  for (const auto& c : cases) {
    SelectController(c.hwDevice, c.hwRevision);
    img::Bytes image =
        img::BuildFirmware(WithDevices({{.deviceId = c.rowDevice, .lowRev = 2, .highRev = 5}}));
    BOOLEAN ok = FALSE;
    Capture([&] { ok = DoesImageMatchController(image.data(), Size(image)); });
    EXPECT_EQ(ok != FALSE, c.match) << std::hex << c.hwDevice << " rev " << int(c.hwRevision);
  }
}

TEST_F(FlashvalTest, NvdataSelector) {
  img::FirmwareParams p;
  p.nvdata = {img::NvdataParams{}, img::NvdataParams{.pciDeviceId = 0x0070}};
  img::Bytes image = img::BuildFirmware(p);
  img::FirmwareInfo info = img::ParseFirmware(image);
  ASSERT_EQ(info.nvdata.size(), 2u);
  // The number counts when VALID_NVDATA_QUERY is set. Without that flag it is ignored and the
  // first NVDATA image is given, as the selector 1 in the last row shows. A flagged number past
  // the end finds nothing and does not fall back to the first.
  struct {
    U32 selector;
    int expected;  // index into info.nvdata, -1 for none
  } cases[] = {{0, 0},
               {VALID_NVDATA_QUERY | 0, 0},
               {VALID_NVDATA_QUERY | 1, 1},
               {VALID_NVDATA_QUERY | 2, -1},
               {1, 0}};
  for (const auto& c : cases) {
    gNVDATAImageNumber = c.selector;
    const U8* ext = nullptr;
    U32 extSize = 0;
    BOOLEAN found = GetFirmwareExtendedImage(image.data(), Size(image), &ext, &extSize,
                                             TESK2_EXT_IMAGE_TYPE_NVDATA);
    ASSERT_EQ(found != FALSE, c.expected >= 0) << std::hex << c.selector;
    if (c.expected >= 0) {
      EXPECT_EQ(static_cast<size_t>(ext - image.data()), info.nvdata[c.expected].offset);
      EXPECT_NE(extSize, 0u);
    }
    // Other types ignore the selector.
    EXPECT_TRUE(GetFirmwareExtendedImage(image.data(), Size(image), &ext, nullptr,
                                         TESK2_EXT_IMAGE_TYPE_BOOTLOADER));
  }
}

TEST_F(FlashvalTest, ValidNvdataImageForListing) {
  img::FirmwareParams p;
  // Image 0 has a vendor that does not fit, image 1 is for 0x0070, image 2 is tied to revision 1
  // and image 3 has the defaults. So 0x0072 at revision 1 stops at image 2, while at revision 2 it
  // goes on to image 3.
  p.nvdata = {img::NvdataParams{.pciVendorId = 0xFFFF}, img::NvdataParams{.pciDeviceId = 0x0070},
              img::NvdataParams{.revision = 1}, img::NvdataParams{}};
  img::Bytes image = img::BuildFirmware(p);
  img::FirmwareInfo info = img::ParseFirmware(image);
  ASSERT_EQ(info.nvdata.size(), 4u);
  struct {
    U16 device;
    U8 revision;
    int expected;
  } cases[] = {{0x0072, 1, 2}, {0x0072, 2, 3}, {0x0070, 9, 1}, {0x0064, 0, -1}};
  for (const auto& c : cases) {
    SelectController(c.device, c.revision);
    const U8* ext = nullptr;
    BOOLEAN found = GetValidFirmwareExtendedImage(image.data(), Size(image), &ext, nullptr,
                                                  TESK2_EXT_IMAGE_TYPE_NVDATA);
    ASSERT_EQ(found != FALSE, c.expected >= 0);
    if (found) {
      EXPECT_EQ(static_cast<size_t>(ext - image.data()), info.nvdata[c.expected].offset);
      // The position found is left in the selector with the flag set, so a later
      // GetFirmwareExtendedImage for NVDATA returns the same image. When none fits, the number is
      // 4, one past the last image, and such a look-up finds nothing.
      EXPECT_EQ(gNVDATAImageNumber, VALID_NVDATA_QUERY | static_cast<U32>(c.expected));
    } else {
      EXPECT_EQ(gNVDATAImageNumber, VALID_NVDATA_QUERY | 4u);
    }
  }
}

TEST_F(FlashvalTest, ProductMatch) {
  const std::string vendor = "\t\tERROR: Product ID and Vendor ID match FAILED.\n\n";
  const std::string itOverIr = "\t\tERROR: Cannot Flash IT Firmware over IR Firmware!\n\n";
  const std::string irOverIt = "\t\tERROR: Cannot Flash IR Firmware over IT Firmware!\n\n";
  // A product ID of 0 in flash skips the IT/IR comparison but not the vendor one. The two checks
  // do not stop each other: when both fail, both messages are printed, the vendor's first.
  struct {
    const char* name;
    U16 fileProduct, flashProduct, flashVendor;
    bool result;
    std::string output;
  } cases[] = {
      {"IT over IT", 0x2213, 0x2213, 0x1000, true, ""},
      {"IR over IR", 0x2713, 0x2713, 0x1000, true, ""},
      {"IT over IR", 0x2213, 0x2713, 0x1000, false, itOverIr},
      {"IR over IT", 0x2713, 0x2213, 0x1000, false, irOverIt},
      {"any over product 0", 0x2713, 0x0000, 0x1000, true, ""},
      {"vendor differs, product 0", 0x2213, 0x0000, 0x1001, false, vendor},
      {"vendor differs, same kind", 0x2213, 0x2213, 0x1001, false, vendor},
      {"vendor differs, IT over IR", 0x2213, 0x2713, 0x1001, false, vendor + itOverIr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    img::Bytes file = img::BuildFirmware({.productId = c.fileProduct});
    img::Bytes flash = img::BuildFirmware({.productId = c.flashProduct, .vendorId = c.flashVendor});
    BOOLEAN ok = FALSE;
    std::string out = Capture([&] {
      ok = CheckFirmwareProductMatch(file.data(), Size(file), flash.data(), Size(flash));
    });
    EXPECT_EQ(ok != FALSE, c.result);
    EXPECT_EQ(out, c.output);
  }
  img::Bytes file = img::BuildFirmware({});
  // A flash image cut to 100 bytes must at least produce a message; the wording is left open.
  EXPECT_FALSE(Capture([&] {
                 CheckFirmwareProductMatch(file.data(), Size(file), file.data(), 100);
               }).empty());
}

}  // namespace
