// Complete-flash images: the region table and the regions read back; spoils.
#include <gtest/gtest.h>

#include "image.h"

using namespace tamsel::image;

namespace {

// Builds complete flash images in memory, parses them back and compares the result with the
// parameters they were built from. The same bytes also go through kind detection and the text
// report, which must agree that an undamaged image is valid. Images built with a deliberate spoil
// then show that each listed spoil gives its own problem and no further one.
TEST(ImageFlash, RegionsReadBack) {
  FlashParams p;
  // The sizes matter: 5000 bytes do not fill a whole number of 4096-byte blocks, so a region
  // placed after it needs padding, and an empty region must still get its table entry.
  p.regions = {{kFlashRegionFirmware, BuildFirmware(FirmwareParams{})},
               {kFlashRegionBoot, BuildBootImage(BootParams{})},
               {kFlashRegionMpb, Bytes(5000, 0x5A)},
               {kFlashRegionConfig1, Bytes{}}};
  const Bytes img = BuildCompleteFlash(p);
  const FlashInfo fi = ParseFlash(img);
  EXPECT_TRUE(fi.problems.empty()) << fi.problems.front();
  EXPECT_TRUE(fi.signatureOk);
  EXPECT_EQ(fi.totalSize, img.size());
  ASSERT_EQ(fi.regions.size(), p.regions.size());
  for (size_t i = 0; i < p.regions.size(); ++i) {
    EXPECT_EQ(fi.regions[i].type, p.regions[i].type);
    EXPECT_EQ(fi.regions[i].size, p.regions[i].data.size());
    EXPECT_EQ(fi.regions[i].offset % 4096, 0u);
    EXPECT_TRUE(std::equal(p.regions[i].data.begin(), p.regions[i].data.end(),
                           img.begin() + fi.regions[i].offset));
  }
  EXPECT_EQ(CountProblems(img, FileKind::Flash), 0u);
}

TEST(ImageFlash, DefaultsHoldValidFirmwareAndBootRegions) {
  const Bytes img = BuildCompleteFlash(FlashParams{});
  EXPECT_EQ(DetectKind(img), FileKind::Flash);
  const std::string report = Inspect(img);
  EXPECT_NE(report.find("firmware (type 0x01)"), std::string::npos);
  EXPECT_NE(report.find("backup firmware (type 0x05)"), std::string::npos);
  EXPECT_NE(report.find("  Boot image, "), std::string::npos);
  EXPECT_NE(report.find("Verdict: valid"), std::string::npos) << report;
}

TEST(ImageFlash, EachSpoilChangesWhatItNames) {
  const struct {
    FlashSpoil spoil;
    std::vector<std::string> problems;
  } cases[] = {
      {FlashSpoil::Signature, {"region table signature"}},
      {FlashSpoil::RegionPastEnd,
       {
           "region 3 (manufacturing parameter block)",
       }},
      {FlashSpoil::RegionOverlap, {"region 1 overlaps region 0"}},
  };
  for (const auto& c : cases) {
    const FlashSpoil spoils[] = {c.spoil};
    const FlashInfo fi = ParseFlash(BuildCompleteFlash(FlashParams{}, spoils));
    // The count must match exactly, so a spoil that sets off a second problem fails here; stopping
    // also keeps the indexing below in range.
    ASSERT_EQ(fi.problems.size(), c.problems.size())
        << (fi.problems.empty() ? "" : fi.problems.front());
    for (size_t i = 0; i < c.problems.size(); ++i)
      EXPECT_NE(fi.problems[i].find(c.problems[i]), std::string::npos) << fi.problems[i];
  }
}

}  // namespace
