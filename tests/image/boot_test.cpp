// Boot images: chains read back image by image; versions in each code type's place; spoils.
#include <gtest/gtest.h>

#include <utility>

#include "image.h"

using namespace tamsel::image;

namespace {

// Fields not set here keep the struct's defaults; SetDeviceIdKeepsTheChecksums relies on the
// default device ID being 0x0072. Size 0 asks for no particular length, and the built image still
// fills whole 512-byte blocks.
BootCoreImage Core(CodeType t, uint32_t version, uint8_t pciRevision = 3, uint32_t size = 0) {
  BootCoreImage c;
  c.type = t;
  c.version = version;
  c.pciRevision = pciRevision;
  c.size = size;
  return c;
}

struct ChainCase {
  const char* name;
  BootParams params;
};

TEST(ImageBoot, ChainsReadBackImageByImage) {
  BootCoreImage fcodeText = Core(CodeType::FCode, 0);
  // The version passed above is 0 because this text takes its place: the parser has to find
  // 2.05.01 inside the sentence and pass over the note in brackets.
  fcodeText.fcodeText = " Boot Version 2.05.01 (beta)";
  const std::vector<ChainCase> cases = {
      {"x86 only", {{Core(CodeType::X86, MakeVersion(7, 21, 4, 2))}, {}}},
      {"x86 with structure revision 2", {{Core(CodeType::X86, MakeVersion(1, 2, 3, 4), 2)}, {}}},
      {"EFI", {{Core(CodeType::Efi, MakeVersion(1, 3, 4, 5))}, {}}},
      {"FCODE", {{Core(CodeType::FCode, MakeVersion(1, 0, 7, 0))}, {}}},
      {"FCODE text with a note", {{fcodeText}, {}}},
      {"all three, large, with applications",
       {{Core(CodeType::X86, MakeVersion(7, 21, 0, 0), 3, 40000),
         Core(CodeType::Efi, MakeVersion(7, 5, 0, 0)),
         Core(CodeType::FCode, MakeVersion(1, 0, 7, 0))},
        {{kAppClassX86, kAppTypeCu, MakeVersion(1, 2, 0, 0), 1000},
         {kAppClassEfi, kAppTypeCuStrings, MakeVersion(3, 0, 0, 0), 512},
         {kAppClassX86, kAppTypeBiosStrings, MakeVersion(4, 0, 0, 1), 2048}}}},
      {"two x86 images",
       {{Core(CodeType::X86, MakeVersion(1, 0, 0, 0)),
         Core(CodeType::X86, MakeVersion(2, 0, 0, 0))},
        {}}},
  };
  // The parts 2, 05 and 01 fill the upper three bytes; the fourth part, which the text lacks,
  // reads as 0.
  const uint32_t expectedFcodeText = 0x02050100;
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes img = BuildBootImage(c.params);
    const BootInfo bi = ParseBoot(img);
    // GoogleTest evaluates the streamed message just on failure, so front() is not called on an
    // empty list.
    EXPECT_TRUE(bi.problems.empty()) << bi.problems.front();
    EXPECT_EQ(bi.fileSum, 0);
    EXPECT_EQ(img.size() % 512, 0u);
    // The result lists core images first and applications after them. The loops below index by
    // that order, so a wrong count has to end the test here.
    ASSERT_EQ(bi.images.size(), c.params.images.size() + c.params.apps.size());
    for (size_t i = 0; i < c.params.images.size(); ++i) {
      const BootCoreImage& w = c.params.images[i];
      const BootImageInfo& r = bi.images[i];
      EXPECT_FALSE(r.app);
      EXPECT_EQ(r.codeType, static_cast<uint8_t>(w.type));
      EXPECT_EQ(r.version, w.fcodeText.empty() ? w.version : expectedFcodeText);
      EXPECT_EQ(r.deviceId, w.deviceId);
      EXPECT_EQ(r.vendorId, w.vendorId);
      EXPECT_EQ(r.pciRevision, w.pciRevision);
      // The last core image carries 0x80 even when applications follow it: in the case with three
      // of each it is index 2, not index 5.
      EXPECT_EQ(r.indicator, i + 1 == c.params.images.size() ? 0x80 : 0x00);
      EXPECT_EQ(r.offset % 512, 0u);
      // imageLength counts 512-byte blocks, so a requested 40000 bytes needs at least 79 of them
      // (78 hold 39936).
      EXPECT_GE(r.imageLength * 512u, w.size);
      EXPECT_EQ(r.byteSum, 0);
    }
    for (size_t i = 0; i < c.params.apps.size(); ++i) {
      const BootAppImage& w = c.params.apps[i];
      const BootImageInfo& r = bi.images[c.params.images.size() + i];
      EXPECT_TRUE(r.app);
      EXPECT_EQ(r.appClass, w.appClass);
      EXPECT_EQ(r.appType, w.appType);
      EXPECT_EQ(r.appVersion, w.version);
      // The size is rounded up to whole blocks: 1000 gives 1511 / 512 = 2 blocks, or 1024 bytes,
      // while 512 and 2048 stay as they are.
      EXPECT_EQ(r.appSize, (w.size + 511) / 512 * 512);
      EXPECT_EQ(r.offset % 512, 0u);
      EXPECT_EQ(r.byteSum, 0);
    }
  }
}

TEST(ImageBoot, VersionsSitWhereEachCodeTypeKeepsThem) {
  // x86: CodeRevision holds Major.Minor; Unit and Dev follow the PCI structure (+24 or +28).
  for (uint8_t rev : {2, 3}) {
    const Bytes img = BuildBootImage({{Core(CodeType::X86, MakeVersion(7, 21, 4, 2), rev)}, {}});
    // Bytes 24 and 25 of the image hold the little-endian offset of the PCI structure, counted
    // from the image's start.
    const size_t pci = img[24] | (img[25] << 8);
    // 7.21 reads as 0x0715: 7 in the high byte and 21 = 0x15 in the low byte.
    EXPECT_EQ(img[pci + 18] | (img[pci + 19] << 8), 0x0715);
    const size_t at = pci + (rev <= 2 ? 24 : 28);
    EXPECT_EQ(img[at], 4);
    EXPECT_EQ(img[at + 1], 2);
  }
  // EFI: 1.3.4.5 packs into CodeRevision 0x2345.
  const Bytes efi = BuildBootImage({{Core(CodeType::Efi, MakeVersion(1, 3, 4, 5))}, {}});
  const size_t pci = efi[24] | (efi[25] << 8);
  // Minor, unit and dev take one hex digit each (3, 4, 5), while major 1 shows as 2 in the top
  // digit.
  EXPECT_EQ(efi[pci + 18] | (efi[pci + 19] << 8), 0x2345);
  EXPECT_EQ(efi[pci + 20], 0x03);
  // FCODE: the what-string text.
  const Bytes fc = BuildBootImage({{Core(CodeType::FCode, MakeVersion(1, 0, 7, 0))}, {}});
  const std::string text(fc.begin(), fc.end());
  EXPECT_NE(text.find("@(#) Tamsel SAS FCode Driver Version 1.00.07.00\n"), std::string::npos);
}

TEST(ImageBoot, SetDeviceIdKeepsTheChecksums) {
  BootParams p{
      {Core(CodeType::X86, MakeVersion(1, 0, 0, 0)), Core(CodeType::Efi, MakeVersion(1, 0, 0, 0))},
      {BootAppImage{}}};
  Bytes img = BuildBootImage(p);
  // The index runs over the core images and then the applications: 0 is x86, 1 is EFI, 2 is the
  // application, and 3 is past the end and must be refused.
  ASSERT_TRUE(SetBootDeviceId(img, 0, 0x0087));
  ASSERT_TRUE(SetBootDeviceId(img, 2, 0x005D));
  EXPECT_FALSE(SetBootDeviceId(img, 3, 0x0001));
  const BootInfo bi = ParseBoot(img);
  EXPECT_EQ(bi.images[0].deviceId, 0x0087);
  // Image 1 was not edited, so it must still hold the default ID after both of its neighbours
  // changed.
  EXPECT_EQ(bi.images[1].deviceId, 0x0072);
  EXPECT_EQ(bi.images[2].deviceId, 0x005D);
  EXPECT_TRUE(bi.problems.empty());
  // An unaccepted device ID in the first image is reported.
  ASSERT_TRUE(SetBootDeviceId(img, 0, 0x005D));
  const BootInfo bad = ParseBoot(img);
  // The same ID drew no problem in image 2, so the complaint is tied to the first image. A count
  // of exactly one also shows that the checksums still hold after the edit.
  ASSERT_EQ(bad.problems.size(), 1u);
  EXPECT_NE(bad.problems[0].find("0x005D"), std::string::npos);
}

// The problems are substrings expected in this order, with no others beside them. imagesRead
// counts the images the parser lists, including the one at which it gives up.
struct BootSpoilCase {
  BootSpoilAt spoil;
  std::vector<std::string> problems;
  size_t imagesRead;
};

TEST(ImageBoot, EachSpoilChangesWhatItNames) {
  const BootParams three{
      {Core(CodeType::X86, MakeVersion(1, 0, 0, 0)), Core(CodeType::Efi, MakeVersion(1, 0, 0, 0)),
       Core(CodeType::FCode, MakeVersion(1, 0, 7, 0))},
      {}};
  // A bad ROM signature or length stops the walk at that image, while a bad PCI signature or
  // checksum lets all three be read. An image that is off by one also upsets the sum of the whole
  // file, hence two problems; the other spoils report no checksum failure. Length 33553920 is
  // 65535 blocks of 512 bytes.
  const std::vector<BootSpoilCase> cases = {
      {{BootSpoil::RomSignature, 0}, {"image 0 at 0x0: ROM signature is 0xAA56"}, 1},
      {{BootSpoil::RomSignature, 1}, {"image 1 at 0x200: ROM signature is 0xAA56"}, 2},
      {{BootSpoil::PciSignature, 0}, {"image 0: PCI structure signature is 0x58494350"}, 3},
      {{BootSpoil::PciSignature, 2}, {"image 2: PCI structure signature"}, 3},
      {{BootSpoil::ChecksumOffByOne, 1},
       {"checksum failed: the file's bytes sum to 0x01", "image 1: its bytes sum to 0x01"},
       3},
      {{BootSpoil::NoLastIndicator, 0}, {"no core image carries the last-image indicator"}, 3},
      {{BootSpoil::LengthZero, 1}, {"image 1: length is 0"}, 2},
      {{BootSpoil::LengthPastEnd, 0}, {"image 0 at 0x0: length 33553920 runs past the end"}, 1},
  };
  for (const BootSpoilCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.spoil.spoil) * 10 + static_cast<int>(c.spoil.image));
    const BootSpoilAt spoils[] = {c.spoil};
    const BootInfo bi = ParseBoot(BuildBootImage(three, spoils));
    ASSERT_EQ(bi.problems.size(), c.problems.size())
        << (bi.problems.empty() ? "" : bi.problems.front());
    for (size_t i = 0; i < c.problems.size(); ++i)
      EXPECT_NE(bi.problems[i].find(c.problems[i]), std::string::npos) << bi.problems[i];
    EXPECT_EQ(bi.images.size(), c.imagesRead);
  }
}

// Byte by byte: a spoil touches its own field and the image's checksum byte.
TEST(ImageBoot, SpoilsTouchOnlyTheirFieldAndTheChecksumByte) {
  const BootParams two{
      {Core(CodeType::X86, MakeVersion(1, 0, 0, 0)), Core(CodeType::Efi, MakeVersion(1, 0, 0, 0))},
      {}};
  const Bytes good = BuildBootImage(two);
  const BootInfo bi = ParseBoot(good);
  using Range = std::pair<size_t, size_t>;
  const size_t off = bi.images[1].offset, pci = off + bi.images[1].pciOffset;
  // The checksum is the image's last byte: a one-block image at 0x200 has it at 0x3FF.
  const size_t sum = off + bi.images[1].imageLength * 512 - 1;
  // Ranges are half-open offsets into the whole file, all within image 1. As the last core image
  // it is also the one whose indicator byte can be cleared.
  const struct {
    BootSpoil spoil;
    Range field;
  } cases[] = {
      {BootSpoil::RomSignature, {off, off + 2}},
      {BootSpoil::PciSignature, {pci, pci + 4}},
      {BootSpoil::ChecksumOffByOne, {sum, sum + 1}},
      {BootSpoil::NoLastIndicator, {pci + 21, pci + 22}},
      {BootSpoil::LengthZero, {pci + 16, pci + 18}},
      {BootSpoil::LengthPastEnd, {pci + 16, pci + 18}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.spoil));
    const BootSpoilAt spoils[] = {{c.spoil, 1}};
    const Bytes bad = BuildBootImage(two, spoils);
    ASSERT_EQ(good.size(), bad.size());
    size_t changed = 0;
    for (size_t i = 0; i < good.size(); ++i) {
      if (good[i] == bad[i]) continue;
      ++changed;
      EXPECT_TRUE((i >= c.field.first && i < c.field.second) || i == sum) << "byte " << i;
    }
    // Without this, a spoil that did nothing would pass the loop above.
    EXPECT_GT(changed, 0u);
  }
}

TEST(ImageBoot, TrailingErasedBytesEndTheChainQuietly) {
  Bytes img = BuildBootImage({{Core(CodeType::X86, MakeVersion(1, 0, 0, 0))}, {}});
  // Zero bytes leave the file's byte sum unchanged, so the checksum still holds, and the added
  // 1024 bytes must be counted as trailing rather than reported as a broken image.
  img.resize(img.size() + 1024, 0x00);
  const BootInfo bi = ParseBoot(img);
  EXPECT_TRUE(bi.problems.empty());
  EXPECT_EQ(bi.trailingBytes, 1024u);
}

}  // namespace
