// Boot images: validation messages, versions of each code type and structure revision, FCODE
// version texts (also at the very end of the image), core and application look-ups, checksums.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flashval_test_support.h"

namespace img = tamsel::image;
using namespace flashval_test;

namespace {

using CT = img::CodeType;

// The expected output is kept as one piece per step, so a case can join the lines up to the step
// that fails. Comparing the whole text then also fixes the order of the checks: header signature,
// checksum, PCI structure, device.
const std::string kValidating = "\t\tValidating BIOS Image...\n\n";
const std::string kHeaderOk = "\t\tBIOS Header Signature is Valid\n\n";
const std::string kChecksumOk = "\t\tBIOS Image has a Valid Checksum. \n\n";
const std::string kPciOk = "\t\tBIOS PCI Structure Signature Valid.\n\n";

class BootTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetState(); }
};

// Builds an intact image: the core images in the given order, then the application images, so an
// index into the images of ParseBoot counts through both lists.
img::Bytes Chain(std::vector<img::BootCoreImage> cores, std::vector<img::BootAppImage> apps = {}) {
  img::BootParams p;
  p.images = std::move(cores);
  p.apps = std::move(apps);
  return img::BuildBootImage(p);
}

// Follows the 16-bit pointer at +24 of the first image's header to its PCI data structure and
// reads the device ID at +6 there. Nothing is bounds-checked, so pass an image that was built
// whole.
U16 FirstDeviceId(const img::Bytes& b) {
  U16 pci = FwLoad16(b.data() + 24);
  return FwLoad16(b.data() + pci + 6);
}

TEST_F(BootTest, Validation) {
  using BS = img::BootSpoil;
  struct {
    const char* name;
    U16 imageDevice;
    std::vector<img::BootSpoilAt> spoils;
    U16 controller;
    bool result;
    std::string output;
  } cases[] = {
      {"compatible, device ID adapted",
       0x0072,
       {},
       0x0087,
       true,
       kValidating + kHeaderOk + kChecksumOk + kPciOk +
           "\t\tBIOS Image Compatible with the SAS Controller.\n\n"},
      {"ROM signature",
       0x0072,
       {{BS::RomSignature, 0}},
       0x0072,
       false,
       kValidating + "\t\tBIOS Header Signature is Invalid\n\n"},
      {"checksum before PCI structure",
       0x0072,
       {{BS::ChecksumOffByOne, 0}, {BS::PciSignature, 0}},
       0x0072,
       false,
       kValidating + kHeaderOk + "\t\tERROR: BIOS Image Checksum Failed: 00000001\n\n"},
      {"PCI signature",
       0x0072,
       {{BS::PciSignature, 0}},
       0x0072,
       false,
       kValidating + kHeaderOk + kChecksumOk + "\t\tBIOS PCI Structure Signature Invalid!\n\n"},
      {"unknown device",
       0x005D,
       {},
       0x0072,
       false,
       kValidating + kHeaderOk + kChecksumOk + kPciOk +
           "\t\tERROR: BIOS Image not compatible with the SAS Controller.\n\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SelectController(c.controller, 1);
    img::BootParams p;
    p.images = {img::BootCoreImage{.deviceId = c.imageDevice}};
    img::Bytes image = img::BuildBootImage(p, c.spoils);
    img::Bytes before = image;
    U8* ptr = image.data();
    BOOLEAN ok = FALSE;
    std::string out =
        Capture([&] { ok = ValidateBios(&ptr, Size(image), 0x01000001, nullptr, nullptr, FALSE); });
    EXPECT_EQ(ok != FALSE, c.result);
    EXPECT_EQ(out, c.output);
    if (c.result) {
      EXPECT_EQ(FirstDeviceId(image), c.controller);
    } else {
      EXPECT_EQ(image, before);
    }
  }
  // Without a selected controller the image cannot be adapted: refused, left unchanged.
  DeselectController();
  img::Bytes image = Chain({{.type = CT::X86}});
  img::Bytes before = image;
  U8* first = image.data();
  EXPECT_EQ(
      Capture([&] { EXPECT_FALSE(ValidateBios(&first, Size(image), 0, nullptr, nullptr, FALSE)); }),
      kValidating + kHeaderOk + kChecksumOk + kPciOk +
          "\t\tERROR: BIOS Image not compatible with the SAS Controller.\n\n");
  EXPECT_EQ(image, before);

  img::Bytes tiny = {0x55};
  U8* ptr = tiny.data();
  EXPECT_EQ(Capture([&] { ValidateBios(&ptr, 1, 0, nullptr, nullptr, FALSE); }),
            kValidating + "\t\tBIOS Header Signature is Invalid\n\n");
}

TEST_F(BootTest, Checksums) {
  // The sum is kept to eight bits: 0x10 + 0x20 + 0xCF = 0xFF, which is returned and also printed
  // as eight hex digits. Zero bytes sum to 0 and count as valid.
  const U8 bytes[] = {0x10, 0x20, 0xCF};
  EXPECT_EQ(Capture([&] { EXPECT_EQ(BIOSChecksum(bytes, 3), 0xFF); }),
            "\t\tERROR: BIOS Image Checksum Failed: 000000FF\n\n");
  EXPECT_EQ(Capture([&] { EXPECT_EQ(BIOSChecksum(bytes, 0), 0); }), kChecksumOk);
  U8 piece[5] = {1, 2, 3, 4, 0x77};
  // The last byte is cleared first, so the stale 0x77 does not count: 1 + 2 + 3 + 4 = 0x0A, and
  // the value returned is 0xF6. The caller has to store it; the five bytes then sum to 0x100,
  // which is 0 in a byte.
  U8 fix = CalcBootServiceChecksum(piece, sizeof piece);
  EXPECT_EQ(piece[4], 0);
  piece[4] = fix;
  EXPECT_EQ(img::ByteSum(piece), 0);
  EXPECT_EQ(CalcBootServiceChecksum(piece, 0), 0);
}

TEST_F(BootTest, Versions) {
  const U32 none = BIOS_VERSION_NONE;
  // A PCI data structure of revision 3 is 28 bytes long and an older one 24, so the place of the
  // version moves with the revision. The x86 images carry different versions, so a mix-up between
  // them shows.
  const img::BootCoreImage x86r3{
      .type = CT::X86, .version = img::MakeVersion(7, 21, 3, 4), .pciRevision = 3};
  const img::BootCoreImage x86r2{
      .type = CT::X86, .version = img::MakeVersion(1, 2, 5, 6), .pciRevision = 2};
  const img::BootCoreImage x86r0{
      .type = CT::X86, .version = img::MakeVersion(2, 0, 1, 9), .pciRevision = 0};
  const img::BootCoreImage efi{.type = CT::Efi, .version = img::MakeVersion(1, 3, 4, 5)};
  const img::BootCoreImage fcodeA{.type = CT::FCode, .version = img::MakeVersion(1, 0, 7, 0)};
  const img::BootCoreImage fcodeB{.type = CT::FCode, .version = img::MakeVersion(3, 12, 34, 56)};
  // Which of several matching images counts depends on the request: the first x86 image, but the
  // last FCODE one. Request 0xFF passes over FCODE when EFI follows and gives the EFI version;
  // FCODE alone gives its own.
  struct {
    const char* name;
    std::vector<img::BootCoreImage> chain;
    U8 request;
    U32 expected;
  } cases[] = {
      {"x86 revision 3 at +28", {x86r3}, 0x00, 0x07150304},
      {"x86 revision 2 at +24", {x86r2}, 0x00, 0x01020506},
      {"x86 revision 0 at +24", {x86r0}, 0x00, 0x02000109},
      {"EFI packed code revision", {efi}, 0x03, 0x01030405},
      {"FCODE Version text", {fcodeA}, 0x01, 0x01000700},
      {"last FCODE image decides", {fcodeA, fcodeB}, 0x01, 0x030C2238},
      {"x86 not present", {fcodeA, efi}, 0x00, none},
      {"EFI behind x86", {x86r3, efi}, 0x03, 0x01030405},
      {"first image: x86", {x86r3, efi}, 0xFF, 0x07150304},
      {"first image: FCODE then EFI", {fcodeA, efi}, 0xFF, 0x01030405},
      {"first image: FCODE only", {fcodeA}, 0xFF, 0x01000700},
      {"alternate request takes the first x86", {x86r3, x86r2}, 0xAA, 0x07150304},
      {"PA-RISC never matches", {{.type = CT::PaRisc}}, 0x02, none},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    img::Bytes image = Chain(c.chain);
    EXPECT_EQ(GetBiosVersion(image.data(), Size(image), c.request), c.expected)
        << std::hex << c.expected;
  }
  EXPECT_EQ(GetBiosVersion(nullptr, 0, 0x00), none);
  img::Bytes bad = Chain({x86r3}, {});
  bad[0] = 0;
  EXPECT_EQ(GetBiosVersion(bad.data(), Size(bad), 0x00), none);
}

TEST_F(BootTest, FcodeVersionTexts) {
  // An expected value of 0 turns the comparison off: for those texts the call just has to return.
  // In "A.0B.10.99" the letters count as 10 and 11 while 10 and 99 are read as decimal, giving
  // 0x0A0B0A63. A missing fourth part, as in the beta text, becomes 0.
  struct {
    const char* name;
    std::string text;
    U32 expected;
  } cases[] = {
      {"beta without Dev", " Boot Version 2.05.01 (beta)", 0x02050100},
      {"hexadecimal digits", " Driver Version A.0B.10.99", 0x0A0B0A63},
      {"no Version word: text end", " no version here", 0},
      {"terminator first: text start", ">1.00.07.00", 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    img::Bytes image = Chain({{.type = CT::FCode, .fcodeText = c.text}});
    U32 v = GetBiosVersion(image.data(), Size(image), 0x01);
    if (c.expected != 0) {
      EXPECT_EQ(v, c.expected) << std::hex << v;
    }
  }

  // Texts at the very end of the image: nothing is read past it.
  auto at_end = [](const std::string& tail) {
    // The tail, at most 64 bytes, is laid over the end of the filler, so its last character is the
    // last byte of the image.
    std::vector<U8> buf(64, 'x');
    std::memcpy(buf.data() + buf.size() - tail.size(), tail.data(), tail.size());
    std::vector<U8> exact(buf.begin(), buf.end());  // exactly sized for the sanitizer
    return GetFcodeVersion(exact.data(), static_cast<U32>(exact.size()));
  };
  EXPECT_EQ(at_end("@(#) Version 1.00.07.00"), 0x01000700u);
  // A last part cut to one digit makes the whole version 0, while in the next text the bracket
  // ends the version and the last part counts as 0.
  EXPECT_EQ(at_end("@(#) Version 1.00.07.0"), 0u);
  EXPECT_EQ(at_end("@(#) Version 1.00.07.("), 0x01000700u);
  EXPECT_EQ(at_end("@(#) Version"), 0u);
  EXPECT_EQ(at_end("@(#)"), 0u);
  EXPECT_EQ(at_end("@(#"), 0u);
  EXPECT_EQ(at_end("@(#)1.00.07.00"), 0u);  // no "Version": the text end, nothing left
  EXPECT_EQ(GetFcodeVersion(reinterpret_cast<const U8*>("@("), 2), 0u);
}

TEST_F(BootTest, CoreImageLookup) {
  img::Bytes single = Chain({{.type = CT::X86}, {.type = CT::Efi}});
  U32 off = 0, len = 0;
  // X86_CODE_TYPE_ALT asks for a second x86 image; the first one is not given in its place.
  EXPECT_FALSE(GetCoreImage(single.data(), Size(single), &off, &len, X86_CODE_TYPE_ALT));
  ASSERT_TRUE(GetCoreImage(single.data(), Size(single), &off, &len, TESK2_PCI_STRUCT_CD_TYPE_EFI));
  // ParseBoot supplies the expected places, apart from the look-up under test. Its image length
  // counts 512-byte blocks, while GetCoreImage gives bytes.
  img::BootInfo info = img::ParseBoot(single);
  EXPECT_EQ(off, info.images[1].offset);
  EXPECT_EQ(len, info.images[1].imageLength * 512u);
  EXPECT_FALSE(
      GetCoreImage(single.data(), Size(single), &off, &len, TESK2_PCI_STRUCT_CD_TYPE_OPEN_FW));

  // The second x86 image sits behind an FCODE one, so the alternate request must pass over two
  // images to reach index 2, while the plain x86 request stops at offset 0.
  img::Bytes two = Chain({{.type = CT::X86, .version = 0x01000000},
                          {.type = CT::FCode},
                          {.type = CT::X86, .version = 0x02000000}});
  info = img::ParseBoot(two);
  ASSERT_TRUE(GetCoreImage(two.data(), Size(two), &off, &len, X86_CODE_TYPE_ALT));
  EXPECT_EQ(off, info.images[2].offset);
  ASSERT_TRUE(GetCoreImage(two.data(), Size(two), &off, &len, TESK2_PCI_STRUCT_CD_TYPE_X86));
  EXPECT_EQ(off, 0u);
  // Cut inside the image asked for: it is not handed out.
  EXPECT_FALSE(GetCoreImage(two.data(), static_cast<U32>(info.images[2].offset + 100), &off, &len,
                            X86_CODE_TYPE_ALT));
}

TEST_F(BootTest, ApplicationImageLookup) {
  img::Bytes image =
      Chain({{.type = CT::X86}, {.type = CT::Efi}},
            {{.appClass = img::kAppClassX86, .appType = img::kAppTypeCu},
             {.appClass = img::kAppClassEfi, .appType = img::kAppTypeCuStrings, .size = 1536},
             {.appClass = img::kAppClassX86, .appType = img::kAppTypeBiosStrings}});
  img::BootInfo info = img::ParseBoot(image);
  // Two core images come first, so indices 2 to 4 are the applications; the expectations below
  // rest on this.
  ASSERT_EQ(info.images.size(), 5u);
  U32 off = 0, len = 0;
  ASSERT_TRUE(GetExtendedImage(image.data(), Size(image), &off, &len, EFI_IMAGE_CLASS,
                               TESK2_APP_FC_APP_TYPE_CU_STRINGS));
  EXPECT_EQ(off, info.images[3].offset);
  EXPECT_EQ(len, 1536u);
  // Image 2 has the same class but another type, so the walk must go on past it. Class and type
  // have to match in one image: the EFI class with the CU type is refused below, although both
  // occur in the chain separately.
  ASSERT_TRUE(GetExtendedImage(image.data(), Size(image), &off, &len, X86_IMAGE_CLASS,
                               TESK2_APP_FC_APP_TYPE_BIOS_STRINGS));
  EXPECT_EQ(off, info.images[4].offset);
  EXPECT_FALSE(GetExtendedImage(image.data(), Size(image), &off, &len, EFI_IMAGE_CLASS,
                                TESK2_APP_FC_APP_TYPE_CU));
  EXPECT_FALSE(GetExtendedImage(image.data(), static_cast<U32>(info.images[4].offset + 50), &off,
                                &len, X86_IMAGE_CLASS, TESK2_APP_FC_APP_TYPE_BIOS_STRINGS));
}

TEST_F(BootTest, BiosPage3NotReadable) {
  // No controller answers: the page cannot be read, so nothing is written and the update fails.
  EXPECT_FALSE(UpdateBIOSVersion(0x010000F2, 0x07150000));
}

// A chain whose walk cannot go on past an image (length 0, or a length running past the file)
// ends at that image: the images before it are found where they are, it and the ones after it
// are not. Without a last-image indicator the walk ends at the end of the file, every image
// found. Nothing found lies outside the buffer.
TEST_F(BootTest, MalformedChainsEnd) {
  using BS = img::BootSpoil;
  // The chain: FCODE at 0 (512 bytes), x86 at 512 (512 bytes), an x86 application at 1024.
  const struct {
    // The application image counts as the second x86 image, which is why the alternate request is
    // expected at index 2.
    U8 request;
    size_t index;
    U32 offset;
    U32 length;
  } images[] = {{0x01, 0, 0, 512}, {0x00, 1, 512, 512}, {X86_CODE_TYPE_ALT, 2, 1024, 1024}};
  for (BS spoil : {BS::NoLastIndicator, BS::LengthZero, BS::LengthPastEnd}) {
    for (size_t at : {size_t{0}, size_t{1}, size_t{2}}) {
      img::Bytes image = img::BuildBootImage({.images = {{.type = CT::FCode}, {.type = CT::X86}},
                                              .apps = {{.appClass = img::kAppClassX86}}},
                                             std::vector<img::BootSpoilAt>{{spoil, at}});
      SCOPED_TRACE(testing::Message() << "spoil " << static_cast<int>(spoil) << " at " << at);
      for (const auto& want : images) {
        // A bad length takes its own image out as well: with at = 1 just image 0 is reached, with
        // at = 0 none.
        const bool reached = spoil == BS::NoLastIndicator || want.index < at;
        U32 off = 0, len = 0;
        const BOOLEAN found = GetCoreImage(image.data(), Size(image), &off, &len, want.request);
        EXPECT_EQ(found != FALSE, reached) << "image " << want.index;
        if (found) {
          EXPECT_EQ(off, want.offset) << "image " << want.index;
          EXPECT_EQ(len, want.length) << "image " << want.index;
        }
        // The version look-up walks the same chain: an image it reaches has a version.
        const U32 version = GetBiosVersion(image.data(), Size(image), want.request);
        if (reached && want.request != X86_CODE_TYPE_ALT) {
          EXPECT_NE(version, BIOS_VERSION_NONE) << "image " << want.index;
        }
      }
      // The chain has no EFI image, and 0xFF does not mean "first image" to GetCoreImage as it
      // does to GetBiosVersion. Neither request matches, so the walk has to run to its end and
      // stop there.
      for (U8 req : {U8{0x03}, U8{0xFF}}) {
        U32 off = 0, len = 0;
        EXPECT_FALSE(GetCoreImage(image.data(), Size(image), &off, &len, req)) << int{req};
      }
      U32 off = 0, len = 0;
      // Whether the application is found depends on the fault, so just the bounds are checked. The
      // sum is made in 64 bits because a 32-bit one could wrap and look small.
      if (GetExtendedImage(image.data(), Size(image), &off, &len, X86_IMAGE_CLASS,
                           TESK2_APP_FC_APP_TYPE_CU)) {
        EXPECT_LE(uint64_t{off} + len, Size(image));
      }
    }
  }
}

}  // namespace
