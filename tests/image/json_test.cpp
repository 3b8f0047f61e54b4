// tamsel-image inspect --json, run as a program and read back with a JSON parser: the same
// verdict, problems and exit status as the text report for every kind of file, valid or
// spoiled; any bytes a file holds still make a valid document; the guide's example is current.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "tempdir.h"

namespace {

using json = nlohmann::json;

struct ToolRun {
  int status = -1;
  std::string out;
};

class ImageJson : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return tmp_.Path(name); }

  ToolRun Tool(std::vector<std::string> args) const {
    testsupport::Process p({TAMSEL_IMAGE_BIN});
    p.argv.insert(p.argv.end(), args.begin(), args.end());
    p.inputFromNull = true;
    p.dir = tmp_.path();
    testsupport::ProcessResult r = testsupport::RunProcess(p);
    EXPECT_TRUE(r.started && !r.timedOut) << r.Describe();
    return ToolRun{r.status, r.out};
  }

  // Builds a file with the tool (args after the command, "--out FILE" added).
  void Build(const std::string& command, const std::string& file, std::vector<std::string> args) {
    std::vector<std::string> argv = {command, "--out", Path(file)};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun r = Tool(argv);
    ASSERT_EQ(r.status, 0) << r.out;
  }

  testsupport::TempDir tmp_{"tamsel-image-json"};
};

// The "problem:" lines of a text report, without their prefix.
std::vector<std::string> TextProblems(const std::string& report) {
  std::vector<std::string> problems;
  std::istringstream in(report);
  const std::string mark = "problem: ";
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(mark);
    if (at != std::string::npos) problems.push_back(line.substr(at + mark.size()));
  }
  return problems;
}

struct Sample {
  const char* name;
  const char* command;  // the builder; "" writes `text` as the file
  std::vector<std::string> args;
  const char* kind;  // as the document names it
  std::string text;
};

// Valid and spoiled files of every kind, and one of none.
const std::vector<Sample> kSamples = {
    {"firmware", "firmware", {}, "firmware", ""},
    {"firmware_checksum", "firmware", {"--spoil", "checksum"}, "firmware", ""},
    {"firmware_chain_loop", "firmware", {"--spoil", "chain-loop"}, "firmware", ""},
    {"firmware_nvdata_signature",
     "firmware",
     {"--spoil", "nvdata-dir-signature", "--spoil", "truncated"},
     "firmware",
     ""},
    {"boot", "boot", {"--x86", "7.21.0.0", "--efi", "7.2.0.1"}, "boot", ""},
    {"boot_pci_signature",
     "boot",
     {"--x86", "1.0.0.0", "--efi", "1.0.0.0", "--spoil", "pci-signature@1"},
     "boot",
     ""},
    {"flash", "flash", {}, "flash", ""},
    {"flash_overlap", "flash", {"--spoil", "region-overlap"}, "flash", ""},
    {"vpd", "vpd", {}, "vpd", ""},
    {"vpd_no_end_tag", "vpd", {"--no-end-tag"}, "vpd", ""},
    {"eth", "eth", {"--ip", "10.0.0.2", "--mask", "255.255.255.0"}, "eth", ""},
    {"eth_refused", "", {}, "eth", "EP_STATIC_IP_ADDRESS 999.1.1.1\n"},
    {"unknown", "", {}, "unknown", "nothing to see\n"},
};

TEST_F(ImageJson, SameVerdictProblemsAndStatusAsTheTextReport) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    const std::string file = Path(s.name);
    if (*s.command != '\0') {
      Build(s.command, s.name, s.args);
    } else {
      ASSERT_TRUE(testsupport::WriteFile(file, s.text));
    }
    const ToolRun text = Tool({"inspect", file});
    const ToolRun doc = Tool({"inspect", "--json", file});
    ASSERT_TRUE(text.status == 0 || text.status == 3) << text.out;
    EXPECT_EQ(doc.status, text.status);
    ASSERT_TRUE(json::accept(doc.out)) << doc.out;
    const json j = json::parse(doc.out);
    EXPECT_EQ(j["format"], "tamsel-image-inspect");
    EXPECT_EQ(j["formatVersion"], 1);
    EXPECT_EQ(j["program"]["name"], "tamsel-image");
    EXPECT_EQ(j["file"], file);
    EXPECT_EQ(j["kind"], s.kind);
    EXPECT_EQ(j["problems"].get<std::vector<std::string>>(), TextProblems(text.out));
    EXPECT_EQ(j["valid"], text.status == 0);
    if (std::string(s.kind) != "unknown") {
      EXPECT_TRUE(j.contains(s.kind)) << doc.out;
      EXPECT_EQ(j[s.kind]["size"], j["size"]);
    }
  }
}

TEST_F(ImageJson, FieldsReadAsTheTextReportShowsThem) {
  Build("firmware", "ir.fw",
        {"--ir", "--fw-version", "20.0.6.0", "--nvdata-version", "0b.00.0a.05", "--device",
         "0x0081:0-3"});
  json fw = json::parse(Tool({"inspect", "--json", Path("ir.fw")}).out)["firmware"];
  EXPECT_EQ(fw["firmwareVersion"], "20.00.06.00");
  EXPECT_EQ(fw["nvdataVersion"], "0b.00.0a.05");
  EXPECT_EQ(fw["productKind"], "IR");
  EXPECT_TRUE(fw["signaturesValid"].get<bool>());
  EXPECT_TRUE(fw["checksumValid"].get<bool>());
  ASSERT_TRUE(fw["supportedDevices"].is_object());
  ASSERT_EQ(fw["supportedDevices"]["devices"].size(), 1u);
  EXPECT_EQ(fw["supportedDevices"]["devices"][0]["deviceId"], 0x0081);
  EXPECT_EQ(fw["supportedDevices"]["devices"][0]["highRevision"], 3);

  // A complete flash holds its regions' own reports.
  Build("flash", "flash.img", {});
  json flash = json::parse(Tool({"inspect", "--json", Path("flash.img")}).out)["flash"];
  ASSERT_TRUE(flash["regionTableValid"].get<bool>());
  size_t firmwareRegions = 0, bootRegions = 0;
  for (const json& region : flash["regions"]) {
    firmwareRegions += region.contains("firmware");
    bootRegions += region.contains("boot");
  }
  EXPECT_EQ(firmwareRegions, 2u);  // the firmware and its backup copy
  EXPECT_EQ(bootRegions, 1u);

  // A boot image without an x86 core: its EFI image, and no version where there is none.
  Build("boot", "efi.rom", {"--efi", "7.2.0.1"});
  json boot = json::parse(Tool({"inspect", "--json", Path("efi.rom")}).out)["boot"];
  ASSERT_EQ(boot["images"].size(), 1u);
  EXPECT_EQ(boot["images"][0]["kind"], "core");
  EXPECT_EQ(boot["images"][0]["codeTypeName"], "EFI");
  EXPECT_EQ(boot["images"][0]["version"], "07.02.00.01");
}

// A firmware name or VPD text of control bytes and bytes that are not UTF-8 is still written
// as a JSON string: escaped, or replaced by U+FFFD.
TEST_F(ImageJson, AnyBytesMakeAValidDocument) {
  const std::string vpd =
      "LR_ID_STRING_TAG 82\nLR_ID_STRING \"A\x01\x1b[2J\xff\xfe\"\nVPD_KEYWORD PN \"x\x80y\"\n";
  ASSERT_TRUE(testsupport::WriteFile(Path("odd.vpd"), vpd));
  const ToolRun doc = Tool({"inspect", "--json", "--as", "vpd", Path("odd.vpd")});
  ASSERT_TRUE(json::accept(doc.out)) << doc.out;
  EXPECT_EQ(doc.out.find('\x1b'), std::string::npos);
  // The same bytes as the firmware's name.
  Build("firmware", "odd.fw", {"--name", "fw\x07\xff"});
  const ToolRun fw = Tool({"inspect", "--json", Path("odd.fw")});
  ASSERT_TRUE(json::accept(fw.out)) << fw.out;
  EXPECT_EQ(json::parse(fw.out)["firmware"]["firmwareName"], "fw\a\xEF\xBF\xBD");
}

TEST_F(ImageJson, UnreadableFileAndBadOptionsGiveNoDocument) {
  ToolRun r = Tool({"inspect", "--json", Path("missing")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  r = Tool({"inspect", "--json=yes", Path("missing")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

// docs/image.md shows the document of one small file; it must be what the tool prints.
TEST_F(ImageJson, GuideExampleIsCurrent) {
  std::ifstream in(IMAGE_DOC);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string begin = "<!-- example: eth --ip 10.0.0.2 -->\n```json\n";
  size_t at = page.find(begin);
  ASSERT_NE(at, std::string::npos) << "docs/image.md has no example block";
  at += begin.size();
  const size_t end = page.find("```", at);
  ASSERT_NE(end, std::string::npos);
  Build("eth", "eth.txt", {"--ip", "10.0.0.2"});
  const ToolRun r = Tool({"inspect", "--json", "eth.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(page.substr(at, end - at), r.out) << "docs/image.md's example should read:\n" << r.out;
}

}  // namespace
