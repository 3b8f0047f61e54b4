// The inspector on damaged files: every cut and a sweep of corrupted bytes are reported, and
// nothing is read outside the input (the sanitizer build checks the reads).
#include <gtest/gtest.h>

#include <algorithm>

#include "image.h"

using namespace tamsel::image;

namespace {

struct Sample {
  const char* name;
  Bytes bytes;
  FileKind kind;
};

std::vector<Sample> Samples() {
  FirmwareParams fw;
  fw.nvdata.push_back(NvdataParams{});
  BootParams boot;
  BootCoreImage fcode;
  fcode.type = CodeType::FCode;
  boot.images = {BootCoreImage{}, fcode};
  boot.apps = {BootAppImage{}};
  const std::string vpd = BuildVpdFile(VpdParams{});
  EthParams eth;
  eth.hostName = "h";
  eth.mac = std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6};
  eth.ipAddress = "1.2.3.4";
  const std::string ethText = BuildEthFile(eth);
  return {{"firmware", BuildFirmware(fw), FileKind::Firmware},
          {"boot", BuildBootImage(boot), FileKind::Boot},
          {"vpd", Bytes(vpd.begin(), vpd.end()), FileKind::Vpd},
          {"eth", Bytes(ethText.begin(), ethText.end()), FileKind::Eth}};
}

// Every prefix is a file of its own (copied, so the sanitizer sees its true end).
TEST(ImageRobustness, EveryCutIsReportedSafely) {
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(DetectKind(s.bytes), s.kind);
    EXPECT_EQ(CountProblems(s.bytes, s.kind), 0u) << Inspect(s.bytes, s.kind);
    const BootInfo whole = ParseBoot(s.bytes);
    for (size_t n = 0; n < s.bytes.size(); ++n) {
      const Bytes cut(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(n));
      const std::string report = Inspect(cut, s.kind);
      EXPECT_NE(report.find("Verdict: "), std::string::npos);
      // A boot chain cut exactly after one of its images is a shorter valid chain.
      const bool imageBoundary =
          s.kind == FileKind::Boot && n > 0 &&
          std::any_of(whole.images.begin(), whole.images.end(),
                      [n](const BootImageInfo& im) { return im.offset == n; });
      if ((s.kind == FileKind::Firmware || s.kind == FileKind::Boot) && !imageBoundary) {
        EXPECT_GT(CountProblems(cut, s.kind), 0u) << n;
      }
    }
  }
}

// Every damaged file gets its verdict; a firmware or boot image with any byte changed has at
// least its checksum wrong.
TEST(ImageRobustness, CorruptedBytesAreReportedSafely) {
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    for (size_t at = 0; at < s.bytes.size(); ++at) {
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}}) {
        Bytes bad = s.bytes;
        if (bad[at] == value) continue;
        bad[at] = value;
        const std::string report = Inspect(bad, s.kind);
        const size_t verdict = report.find("Verdict: ");
        ASSERT_NE(verdict, std::string::npos) << at;
        if (s.kind == FileKind::Firmware || s.kind == FileKind::Boot) {
          EXPECT_EQ(report.find("Verdict: valid", verdict), std::string::npos)
              << at << " " << int{value};
        }
      }
    }
  }
}

TEST(ImageRobustness, HostileOffsetsAndLoops) {
  // A firmware header whose chain starts at its own header and whose fields point far away.
  Bytes fw = BuildFirmware(FirmwareParams{});
  fw[48] = 0xF0;  // first extended image at 0x...F0 near the end of a 32-bit range
  fw[49] = 0xFF;
  fw[50] = 0xFF;
  fw[51] = 0xFF;
  EXPECT_NE(Inspect(fw).find("wraps past 4 GiB"), std::string::npos);
  // A flash table claiming regions at the top of the address space.
  Bytes flash = BuildCompleteFlash(FlashParams{});
  for (size_t i = 16; i < 32; ++i)
    flash[i] = 0xFF;
  EXPECT_NE(Inspect(flash).find("runs past the end of the file"), std::string::npos);
  // Text with control characters is shown escaped.
  const std::string hostile = "LR_ID_STRING_TAG 0x82 LR_ID_STRING \"\x1b[2J\"";
  const std::string report = Inspect(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(hostile.data()), hostile.size()));
  EXPECT_EQ(report.find('\x1b'), std::string::npos);
  EXPECT_NE(report.find("\\x1B[2J"), std::string::npos) << report;
  // An Ethernet settings file with one is not plain text: refused, as the utility refuses it,
  // the byte named and never shown.
  const std::string eth = "EP_HOST_NAME \"\x1b[2J\"";
  const std::string ethReport =
      Inspect(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(eth.data()), eth.size()));
  EXPECT_EQ(ethReport.find('\x1b'), std::string::npos);
  EXPECT_NE(ethReport.find("problem: not plain text: byte 0x1B at offset 14"), std::string::npos)
      << ethReport;
}

}  // namespace
