// tamsel-emu show --json, read back with a JSON parser: the same adapters, values, blobs,
// controller description and faults as the text of show, the faults as they were set, and a
// valid document whatever bytes a state's texts hold.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "tempdir.h"

namespace {

using json = nlohmann::json;

// Runs the tool at EMU_TOOL with the given words after the program name, and hands back its exit
// status and captured output. Standard input is null, so no command can wait for typing.
testsupport::ProcessResult Tool(std::vector<std::string> args) {
  testsupport::Process p({EMU_TOOL});
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  p.inputFromNull = true;
  return testsupport::RunProcess(p);
}

// The lines of the text of show between "  HEADING:" and the next line at that indent or less,
// with the text's indent of `indent` spaces taken off.
std::vector<std::string> Section(const std::string& text, size_t adapter,
                                 const std::string& heading, size_t indent) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  size_t seen = 0;
  bool inAdapter = false, inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("adapter ", 0) == 0) {
      // Compares the zero-based position of this header, then counts it. For adapter 1 the first
      // header gives 0 == 1, false, and the second 1 == 1, true. The number printed in the line is
      // not consulted.
      inAdapter = seen++ == adapter;
      inSection = false;
      continue;
    }
    if (!inAdapter) continue;
    // Tested before the indent, so the heading line opens the section without being collected
    // itself.
    if (line.rfind("  " + heading, 0) == 0) {
      inSection = true;
      continue;
    }
    if (inSection) {
      // The length test makes a blank or short line end the section too. With indent 4, "    a =
      // b" is kept as "a = b", while "  blobs:" ends it; deeper indentation stays in the kept
      // line.
      if (line.size() < indent || line.substr(0, indent) != std::string(indent, ' ')) {
        inSection = false;
        continue;
      }
      lines.push_back(line.substr(indent));
    }
  }
  return lines;
}

TEST(EmuShowJson, SameStateAsTheText) {
  testsupport::TempDir tmp;
  const std::string state = tmp.Path("state");
  ASSERT_EQ(Tool({"init", state}).status, 0);
  ASSERT_EQ(
      Tool({"fault", state, "--adapter", "1", "--ioctl", "command", "--errno", "EIO", "--nth", "3"})
          .status,
      0);
  ASSERT_EQ(Tool({"fault", state, "--adapter", "0", "--dead"}).status, 0);
  ASSERT_EQ(Tool({"fault", state, "--node", "/dev/vorn3ctl", "--open-errno", "EACCES"}).status, 0);

  const testsupport::ProcessResult text = Tool({"show", state});
  const testsupport::ProcessResult doc = Tool({"show", state, "--json"});
  ASSERT_EQ(text.status, 0) << text.Describe();
  ASSERT_EQ(doc.status, 0) << doc.Describe();
  // accept() reports malformed text as false, so the test fails showing the output instead of
  // parse() throwing.
  ASSERT_TRUE(json::accept(doc.out)) << doc.out;
  const json j = json::parse(doc.out);
  EXPECT_EQ(j["format"], "tamsel-emu-state");
  EXPECT_EQ(j["formatVersion"], 1);
  EXPECT_EQ(j["program"]["name"], "tamsel-emu");
  EXPECT_EQ(j["state"], state);
  // Fatal, because the loop below indexes adapters 0 and 1.
  ASSERT_EQ(j["adapters"].size(), 2u);
  EXPECT_NE(text.out.find("state " + state + ": 2 adapters\n"), std::string::npos);

  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE("adapter " + std::to_string(k));
    const json& a = j["adapters"][k];
    EXPECT_EQ(a["number"], k);
    std::ostringstream head;
    // Rebuilds the text's header line from the JSON fields. get<std::string>() is needed since
    // streaming a json string directly would print its quotes.
    head << "adapter " << k << ": " << a["node"].get<std::string>() << " IOC "
         << a["ioc"].get<unsigned>() << "\n";
    EXPECT_NE(text.out.find(head.str()), std::string::npos) << head.str();
    EXPECT_NE(text.out.find("  location " + a["location"].get<std::string>() + " (-cpci " +
                            a["cpci"].get<std::string>() + ")\n"),
              std::string::npos);
    std::vector<std::string> values;
    // A json object iterates in key order, and the vectors compare in order, so the text must list
    // its values sorted by key as well. A value that is not a JSON string makes get throw.
    for (const auto& [key, value] : a["values"].items())
      values.push_back(key + " = " + value.get<std::string>());
    EXPECT_EQ(values, Section(text.out, k, "values:", 4));
    std::vector<std::string> blobs;
    for (const auto& [name, size] : a["blobs"].items())
      blobs.push_back(name + ": " + std::to_string(size.get<size_t>()) + " bytes");
    EXPECT_EQ(blobs, Section(text.out, k, "blobs:", 4));
    EXPECT_EQ(a["controller"].get<std::vector<std::string>>(),
              Section(text.out, k, "controller:", 4));
  }
  // The default fleet's identities, as init makes them.
  EXPECT_EQ(j["adapters"][0]["deviceId"], 0x0072);
  EXPECT_EQ(j["adapters"][1]["deviceId"], 0x0081);
  EXPECT_EQ(j["adapters"][1]["location"], "0000:84:00.0");

  // The faults as they were set.
  const json& f = j["faults"];
  ASSERT_EQ(f["open"].size(), 1u);
  EXPECT_EQ(f["open"][0]["node"], "/dev/vorn3ctl");
  EXPECT_EQ(f["open"][0]["errno"], "EACCES");
  ASSERT_EQ(f["ioctl"].size(), 1u);
  EXPECT_EQ(f["ioctl"][0]["adapter"], 1);
  EXPECT_EQ(f["ioctl"][0]["request"], "command");
  EXPECT_EQ(f["ioctl"][0]["errno"], "EIO");
  EXPECT_EQ(f["ioctl"][0]["when"], "nth");
  EXPECT_EQ(f["ioctl"][0]["n"], 3);
  // Only fault and show have run on this state, so no request has been counted towards the third.
  EXPECT_EQ(f["ioctl"][0]["seen"], 0);
  EXPECT_EQ(f["dead"], json::array({0}));
}

TEST(EmuShowJson, AnyBytesMakeAValidDocument) {
  testsupport::TempDir tmp;
  const std::string state = tmp.Path("state");
  ASSERT_EQ(Tool({"init", "--empty", state}).status, 0);
  // Holds two control characters and 0xff, a byte that never occurs in UTF-8.
  ASSERT_EQ(Tool({"add", state, "--node", "/dev/vorn2ctl", "--ioc", "0", "--device-id", "0x0072",
                  "--driver-version", "d\x01\x1b[2J\xff"})
                .status,
            0);
  const testsupport::ProcessResult doc = Tool({"show", "--json", state});
  ASSERT_EQ(doc.status, 0) << doc.Describe();
  ASSERT_TRUE(json::accept(doc.out)) << doc.out;
  // JSON forbids raw control characters in strings, so ESC may appear only in escaped form.
  EXPECT_EQ(doc.out.find('\x1b'), std::string::npos);
  const json j = json::parse(doc.out);
  // Parsing restores both control characters, but 0xff comes back as U+FFFD (EF BF BD): invalid
  // bytes are replaced, not preserved.
  EXPECT_EQ(j["adapters"][0]["driverVersion"], "d\x01\x1b[2J\xEF\xBF\xBD");
  // Without faults the three lists are still present, just empty.
  EXPECT_EQ(j["faults"], json::parse(R"({"open": [], "ioctl": [], "dead": []})"));
}

TEST(EmuShowJson, NoStateNoDocument) {
  testsupport::TempDir tmp;
  const testsupport::ProcessResult r = Tool({"show", "--json", tmp.Path("none")});
  EXPECT_EQ(r.status, 1);
  // A failed run prints nothing on standard output, so a consumer never gets a partial document;
  // the message goes to standard error.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("tamsel-emu: "), std::string::npos);
}

}  // namespace
