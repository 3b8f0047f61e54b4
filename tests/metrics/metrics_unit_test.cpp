// tamsel-metrics in-process: the JSON reader on the documents it may be handed, the report's
// adapters, the rate and version conversions and the exposition text.
#include <gtest/gtest.h>

#include <string>

#include "json.h"
#include "metrics.h"

namespace {

using tamsel::metrics::Adapter;
using tamsel::metrics::AdaptersFromReport;
using tamsel::metrics::Collection;
using tamsel::metrics::FormatMetrics;
using tamsel::metrics::JsonValue;
using tamsel::metrics::LinkRateBytesPerSecond;
using tamsel::metrics::LinkUp;
using tamsel::metrics::ParseJson;
using tamsel::metrics::VersionNumber;

// Each refused row breaks one rule: a missing colon, a trailing comma, text after the document, a
// raw control character in a string, an unknown or short escape, an incomplete literal or number.
TEST(MetricsJson, AcceptsDocumentsAndRefusesBrokenOnes) {
  struct Case {
    std::string text;
    bool ok;
  };
  // 1e999 is well-formed but too large for a double and is refused. The last two rows bracket the
  // nesting limit: 60 open arrays are accepted and 65 are not, so that deep input ends in an
  // error.
  const Case cases[] = {
      {R"({"a": [1, -2.5e3, true, false, null, "x"], "b": {}})", true},
      {" [ ] ", true},
      {R"("\u00e9\ud83d\ude00\n")", true},
      {"", false},
      {"{", false},
      {R"({"a" 1})", false},
      {R"({"a": 1,})", false},
      {"[1 2]", false},
      {"[1] x", false},
      {"\"tab\tinside\"", false},
      {R"("\q")", false},
      {R"("\u12")", false},
      {"\"unterminated", false},
      {"tru", false},
      {"-", false},
      {"1.", false},
      {"1e999", false},
      {std::string(65, '[') + std::string(65, ']'), false},
      {std::string(60, '[') + std::string(60, ']'), true},
  };
  for (const Case& c : cases) {
    JsonValue v;
    std::string error;
    EXPECT_EQ(ParseJson(c.text, v, error), c.ok) << c.text << ": " << error;
    if (!c.ok) {
      // A refusal has to say where in the text it happened.
      EXPECT_NE(error.find(" at byte "), std::string::npos) << c.text;
    }
  }
}

TEST(MetricsJson, DecodesEscapesToUtf8) {
  JsonValue v;
  std::string error;
  ASSERT_TRUE(ParseJson(R"(["\u00e9\ud83d\ude00\"\\\/\t", "\ud800x"])", v, error)) << error;
  ASSERT_EQ(v.items.size(), 2u);
  // The two escapes of a surrogate pair make one character: 0xD83D and 0xDE00 give 0x10000 + (0x3D
  // << 10) + 0x200 = 0x1F600, which is four bytes in UTF-8. U+00E9 takes two.
  EXPECT_EQ(v.items[0].text, "\xC3\xA9\xF0\x9F\x98\x80\"\\/\t");
  // The x after the lone surrogate must survive: only the surrogate is replaced.
  EXPECT_EQ(v.items[1].text, "\xEF\xBF\xBDx");  // a lone surrogate becomes U+FFFD
}

// For tests whose subject is the step after parsing. A text that does not parse is recorded as a
// failure here, so a refusal by AdaptersFromReport cannot be confused with broken JSON.
JsonValue Parse(const std::string& text) {
  JsonValue v;
  std::string error;
  EXPECT_TRUE(ParseJson(text, v, error)) << error;
  return v;
}

TEST(MetricsReport, TakesTheAdaptersWithTheirNulls) {
  // The raw string needs its own delimiter because the chip name followed by its closing quote
  // would end a plain one. The unknown futureField must be ignored, so that a report with added
  // fields is still accepted.
  const JsonValue report = Parse(R"j({"format": "tamsel-report", "formatVersion": 1,
    "adapters": [{"number": 0, "chip": "Mosk(B1)", "pciAddress": "00:03:00:00",
      "operational": true, "sasAddress": "5a6b7c8d47d3c5a1", "firmwareVersion": null,
      "nvdataVersion": "0b.00.0a.05", "biosVersion": null, "boardName": "ZN-8i IT",
      "futureField": [1]}]})j");
  std::vector<Adapter> adapters;
  std::string error;
  ASSERT_TRUE(AdaptersFromReport(report, adapters, error)) << error;
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[0].chip, "Mosk(B1)");
  EXPECT_EQ(adapters[0].sasAddress, "5a6b7c8d47d3c5a1");
  // A null in the report becomes an empty optional, not an empty string.
  EXPECT_FALSE(adapters[0].firmwareVersion.has_value());
  EXPECT_FALSE(adapters[0].biosVersion.has_value());
}

TEST(MetricsReport, RefusesWhatIsNotARunReport) {
  // In order: not an object, another format, another version, no adapter list, an adapter without
  // its required fields, a board name that is neither text nor null, and a negative adapter
  // number. One bad adapter refuses the whole report.
  const char* documents[] = {
      R"([])",
      R"({"format": "other", "formatVersion": 1, "adapters": []})",
      R"({"format": "tamsel-report", "formatVersion": 2, "adapters": []})",
      R"({"format": "tamsel-report", "formatVersion": 1})",
      R"({"format": "tamsel-report", "formatVersion": 1, "adapters": [{"number": 0}]})",
      R"({"format": "tamsel-report", "formatVersion": 1, "adapters": [{"number": 0,
        "chip": "c", "pciAddress": "p", "operational": true, "boardName": 7}]})",
      R"({"format": "tamsel-report", "formatVersion": 1, "adapters": [{"number": -1,
        "chip": "c", "pciAddress": "p", "operational": true}]})",
  };
  for (const char* text : documents) {
    std::vector<Adapter> adapters;
    std::string error;
    EXPECT_FALSE(AdaptersFromReport(Parse(text), adapters, error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(MetricsValues, LinkRatesByLogicalRate) {
  struct Case {
    unsigned byte;
    double rate;  // -1: no known speed
    bool up;
  };
  // The upper four bits decide. 0x0A has no link although its lower half is A, while 0x88, 0x99
  // and 0xAA are 1.5, 3 and 6 Gbit/s. In these rows the link is up from 0x80 on, whether or not
  // the speed is known, and 0x30 and 0x7F have neither a link nor a known speed.
  const Case cases[] = {
      {0x00, 0, false},  {0x11, 0, false},        {0x2A, 0, false},        {0x30, -1, false},
      {0x7F, -1, false}, {0x88, 187500000, true}, {0x99, 375000000, true}, {0xAA, 750000000, true},
      {0x0A, 0, false},  {0xB0, -1, true},        {0xFF, -1, true},
  };
  for (const Case& c : cases) {
    const auto rate = LinkRateBytesPerSecond(static_cast<std::uint8_t>(c.byte));
    // The -1 of the table stands for an empty result, which differs from the 0 of a PHY without a
    // link.
    if (c.rate < 0) {
      EXPECT_FALSE(rate.has_value()) << c.byte;
    } else {
      ASSERT_TRUE(rate.has_value()) << c.byte;
      EXPECT_EQ(*rate, c.rate) << c.byte;
    }
    EXPECT_EQ(LinkUp(static_cast<std::uint8_t>(c.byte)), c.up) << c.byte;
  }
}

TEST(MetricsValues, FirmwareVersionAsANumber) {
  EXPECT_EQ(VersionNumber("20.00.07.00"), 20000700.0);
  EXPECT_EQ(VersionNumber("01.02.03.04"), 1020304.0);
  EXPECT_EQ(VersionNumber("99.99.99.99"), 99999999.0);
  // The form is strict: four two-digit decimal fields with dots between them and nothing after. A
  // version with hexadecimal digits, as NVDATA versions have, gives no number.
  for (const char* bad : {"", "20.00.07", "20.00.07.0", "20-00-07-00", "2a.00.07.00",
                          "20.00.07.00 ", "0b.00.0a.05"}) {
    EXPECT_FALSE(VersionNumber(bad).has_value()) << bad;
  }
}

// One adapter is filled in by hand with some facts left unset, so a single text shows escaping,
// missing samples and the incomplete-read state together.
TEST(MetricsText, EscapesLabelsAndWritesEachFamilyOnce) {
  Collection c;
  c.success = true;
  c.durationSeconds = 0.25;
  Adapter a;
  a.number = 3;
  a.chip = "Mosk(B1)";
  a.pciAddress = "00:03:00:00";
  a.operational = true;
  a.responding = true;
  // Holds the three characters that the exposition format escapes in a label value: the quote, the
  // backslash and the line feed. A raw line feed would split the sample in two.
  a.boardName = std::string("a \"quoted\\\" name\nnext");
  a.firmwareVersion = "20.00.07.00";
  a.physRead = true;
  // PHY number and rate byte: the first has a known speed, the second a link without one.
  a.phys = {{0, 0xAA}, {1, 0xB0}};
  c.adapters.push_back(a);
  const std::string text = FormatMetrics(c);
  EXPECT_NE(text.find(R"(board_name="a \"quoted\\\" name\nnext"} 1)"), std::string::npos) << text;
  EXPECT_NE(text.find("tamsel_adapter_firmware_version{adapter=\"3\",pci_address=\"00:03:00:00\"}"
                      " 20000700\n"),
            std::string::npos);
  // A rate code with no known speed has a link but no rate sample.
  EXPECT_NE(text.find("tamsel_phy_link_up{adapter=\"3\",pci_address=\"00:03:00:00\",phy=\"1\"} 1"),
            std::string::npos);
  // Searched without a value, so a rate of any kind for this PHY fails the test.
  EXPECT_EQ(text.find("tamsel_phy_link_rate_bytes_per_second{adapter=\"3\",pci_address=\"00:03:"
                      "00:00\",phy=\"1\"}"),
            std::string::npos);
  // Not every value was read (no SAS address, no NVDATA): the adapter says so.
  EXPECT_NE(text.find("tamsel_adapter_read_ok{adapter=\"3\",pci_address=\"00:03:00:00\"} 0"),
            std::string::npos);
  EXPECT_NE(text.find("tamsel_metrics_duration_seconds 0.25\n"), std::string::npos);
  for (const char* family : {"tamsel_adapter_info", "tamsel_adapter_operational",
                             "tamsel_phy_link_up", "tamsel_metrics_success"}) {
    const std::string type = std::string("# TYPE ") + family + " gauge\n";
    const size_t at = text.find(type);
    ASSERT_NE(at, std::string::npos) << family;
    // Searching on from just past the first match finds a second declaration, which the format
    // does not allow for a family.
    EXPECT_EQ(text.find(type, at + 1), std::string::npos) << family;
    // A missing HELP line fails here too, since find then returns npos, which is larger than any
    // position.
    EXPECT_LT(text.find(std::string("# HELP ") + family + " "), at) << family;
  }
}

TEST(MetricsText, AFailedCollectionSaysSoAndListsNoAdapter) {
  Collection c;
  c.success = false;
  // The whole text is compared, so it also fixes the order of the families and shows that the
  // adapter and PHY families are left out completely, HELP and TYPE lines included. The duration
  // is not set above and is written as 0.
  EXPECT_EQ(FormatMetrics(c),
            "# HELP tamsel_metrics_adapters Adapters found on the host.\n"
            "# TYPE tamsel_metrics_adapters gauge\n"
            "tamsel_metrics_adapters 0\n"
            "# HELP tamsel_metrics_success 1 when the adapters could be collected, else 0.\n"
            "# TYPE tamsel_metrics_success gauge\n"
            "tamsel_metrics_success 0\n"
            "# HELP tamsel_metrics_duration_seconds How long the collection took.\n"
            "# TYPE tamsel_metrics_duration_seconds gauge\n"
            "tamsel_metrics_duration_seconds 0\n");
}

}  // namespace
