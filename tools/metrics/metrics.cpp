/*
 * Turns a parsed run report into Adapter records, and a finished Collection into the metrics text.
 * AdaptersFromReport checks the report's format and layout, then copies each adapter's fields; the
 * PHY fields are left for ReadPhys to fill before FormatMetrics is called. FormatMetrics passes
 * one callback per metric family to a Writer, which builds the text in memory. The rate and
 * version helpers return nothing for input they do not know, and the families then leave that
 * sample out instead of giving a false number.
 */
#include "metrics.h"

#include <charconv>
#include <cmath>
#include <functional>

namespace tamsel::metrics {

namespace {

// A missing field and a null one both leave out empty and count as success. Any other type is an
// error, so "biosVersion": 5 makes AdaptersFromReport refuse the whole report.
bool OptionalText(const JsonValue& adapter, const char* name, std::optional<std::string>& out,
                  std::string& error) {
  const JsonValue* v = adapter.Find(name);
  if (v == nullptr || v->IsNull()) {
    out.reset();
    return true;
  }
  if (!v->IsString()) {
    error = std::string("adapter field ") + name + " is not a string";
    return false;
  }
  out = v->text;
  return true;
}

// A label value as the exposition format writes it: backslash, double quote and line feed
// escaped.
std::string LabelValue(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

using Labels = std::vector<std::pair<const char*, std::string>>;

// Without labels the braces are left out as well, which gives lines such as
// "tamsel_metrics_success 1".
std::string LabelSet(const Labels& labels) {
  if (labels.empty()) {
    return "";
  }
  std::string out = "{";
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) {
      out += ',';
    }
    out += labels[i].first;
    out += "=\"";
    out += LabelValue(labels[i].second);
    out += '"';
  }
  out += '}';
  return out;
}

// A whole number as its digits, any other value as the shortest text that reads back the same.
std::string Number(double value) {
  char text[64];
  // The shortest form of 750000000 would be 7.5e+08, so whole numbers go through long long to keep
  // their digits. The 1e15 limit keeps the cast within range and the value within what a double
  // holds exactly.
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    const auto whole = std::to_chars(text, text + sizeof(text), static_cast<long long>(value));
    return std::string(text, whole.ptr);
  }
  const auto result = std::to_chars(text, text + sizeof(text), value);
  return std::string(text, result.ptr);
}

class Writer {
 public:
  // One metric family: its HELP and TYPE lines, then the samples that add() gives.
  void Family(const char* name, const char* help,
              const std::function<void(const std::function<void(const Labels&, double)>&)>& add) {
    // Samples are gathered before the header is written, so that a family without samples leaves
    // no HELP and TYPE lines behind. The function handed to add refers to this local string and
    // must not be kept after add returns.
    std::string samples;
    add([&](const Labels& labels, double value) {
      samples += name;
      samples += LabelSet(labels);
      samples += ' ';
      samples += Number(value);
      samples += '\n';
    });
    if (samples.empty()) {
      return;
    }
    out_ += "# HELP ";
    out_ += name;
    out_ += ' ';
    out_ += help;
    out_ += "\n# TYPE ";
    out_ += name;
    out_ += " gauge\n";
    out_ += samples;
  }
  // Moves the text out, so it is called once, after the last Family.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// The labels shared by the samples of all adapter and PHY families, by which samples of one
// adapter can be matched across them.
Labels Identity(const Adapter& a) {
  return {{"adapter", std::to_string(a.number)}, {"pci_address", a.pciAddress}};
}

// Needs both sources to agree: operational comes from the report, and responding is false until
// the controller has answered.
bool Operational(const Adapter& a) {
  return a.operational && a.responding;
}

// Tests that the optional texts are present, not what they contain. biosVersion is not among them,
// so an adapter without one can still count as complete.
bool ReadComplete(const Adapter& a) {
  return Operational(a) && a.sasAddress && a.firmwareVersion && a.nvdataVersion && a.boardName &&
         a.physRead;
}

}  // namespace

// Find returns null on anything but an object, so a document or list item of another kind ends in
// the same errors as a missing field. One bad adapter fails the whole call and leaves the earlier
// ones in adapters, which the caller has to discard. An empty list is a success with no adapters.
bool AdaptersFromReport(const JsonValue& report, std::vector<Adapter>& adapters,
                        std::string& error) {
  adapters.clear();
  const JsonValue* format = report.Find("format");
  if (format == nullptr || !format->IsString() || format->text != "tamsel-report") {
    error = "not a tamsel run report";
    return false;
  }
  const JsonValue* version = report.Find("formatVersion");
  if (version == nullptr || !version->IsNumber() || version->number != 1) {
    error = "a run report of a layout this program does not know";
    return false;
  }
  const JsonValue* list = report.Find("adapters");
  if (list == nullptr || !list->IsArray()) {
    error = "the run report has no adapter list";
    return false;
  }
  for (const JsonValue& item : list->items) {
    Adapter a;
    const JsonValue* number = item.Find("number");
    const JsonValue* chip = item.Find("chip");
    const JsonValue* pci = item.Find("pciAddress");
    const JsonValue* operational = item.Find("operational");
    // The null tests come before each use of a pointer, and the range test before the cast below,
    // since converting a negative or too large double to unsigned is undefined.
    if (number == nullptr || !number->IsNumber() || number->number < 0 ||
        number->number > 1000000 || chip == nullptr || !chip->IsString() || pci == nullptr ||
        !pci->IsString() || operational == nullptr || !operational->IsBool()) {
      error = "an adapter of the run report lacks its number, chip, PCI address or state";
      return false;
    }
    a.number = static_cast<unsigned>(number->number);
    a.chip = chip->text;
    a.pciAddress = pci->text;
    a.operational = operational->boolean;
    if (!OptionalText(item, "sasAddress", a.sasAddress, error) ||
        !OptionalText(item, "firmwareVersion", a.firmwareVersion, error) ||
        !OptionalText(item, "nvdataVersion", a.nvdataVersion, error) ||
        !OptionalText(item, "biosVersion", a.biosVersion, error) ||
        !OptionalText(item, "boardName", a.boardName, error)) {
      return false;
    }
    adapters.push_back(std::move(a));
  }
  return true;
}

// Only the high four bits count: 0x9A >> 4 is 9, which gives 3.0e9 / 8 = 375000000. The division
// just turns bits into bytes and takes off no encoding overhead. Codes 3 to 7 and 11 to 15 give
// nothing.
std::optional<double> LinkRateBytesPerSecond(std::uint8_t negotiatedLinkRate) {
  switch (negotiatedLinkRate >> 4) {
    case 0:
    case 1:
    case 2:
      return 0.0;
    case 8:
      return 1.5e9 / 8;
    case 9:
      return 3.0e9 / 8;
    case 10:
      return 6.0e9 / 8;
    default:
      return std::nullopt;
  }
}

// Tests only for a code of 8 or more. Code 11, for instance, counts as up here though
// LinkRateBytesPerSecond has no rate for it, so such a PHY appears in the link family but not in
// the rate family.
bool LinkUp(std::uint8_t negotiatedLinkRate) {
  return (negotiatedLinkRate >> 4) >= 8;
}

std::optional<double> VersionNumber(const std::string& text) {
  // Exactly four fields of two decimal digits: "20.00.07.00".
  if (text.size() != 11) {
    return std::nullopt;
  }
  double value = 0;
  for (size_t field = 0; field < 4; ++field) {
    const size_t at = field * 3;
    if (field > 0 && text[at - 1] != '.') {
      return std::nullopt;
    }
    const char hi = text[at];
    const char lo = text[at + 1];
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9') {
      return std::nullopt;
    }
    value = value * 100 + (hi - '0') * 10 + (lo - '0');
  }
  return value;
}

// After a failed collection the adapter list is empty, so the adapter and PHY families vanish and
// only the three tamsel_metrics families at the end remain, with success at 0.
std::string FormatMetrics(const Collection& c) {
  Writer w;
  w.Family("tamsel_adapter_info",
           "Identity and versions of an adapter (empty label: the value could not be read).",
           [&](const auto& add) {
             for (const Adapter& a : c.adapters) {
               Labels labels = Identity(a);
               labels.emplace_back("chip", a.chip);
               labels.emplace_back("sas_address", a.sasAddress.value_or(""));
               labels.emplace_back("firmware_version", a.firmwareVersion.value_or(""));
               labels.emplace_back("nvdata_version", a.nvdataVersion.value_or(""));
               labels.emplace_back("bios_version", a.biosVersion.value_or(""));
               labels.emplace_back("board_name", a.boardName.value_or(""));
               // The information is in the labels; the value is a constant 1.
               add(labels, 1);
             }
           });
  w.Family("tamsel_adapter_operational",
           "1 when the controller is operational and answers requests, else 0.",
           [&](const auto& add) {
             for (const Adapter& a : c.adapters) {
               add(Identity(a), Operational(a) ? 1 : 0);
             }
           });
  w.Family("tamsel_adapter_read_ok",
           "1 when every value of the adapter could be read (versions, pages and PHYs), else 0.",
           [&](const auto& add) {
             for (const Adapter& a : c.adapters) {
               add(Identity(a), ReadComplete(a) ? 1 : 0);
             }
           });
  w.Family("tamsel_adapter_firmware_version",
           "Firmware version in flash as one number, MM.mm.uu.dd written MMmmuudd.",
           [&](const auto& add) {
             for (const Adapter& a : c.adapters) {
               if (a.firmwareVersion) {
                 // A version of another form gives no sample here, but its text still appears in
                 // tamsel_adapter_info.
                 if (auto n = VersionNumber(*a.firmwareVersion)) {
                   add(Identity(a), *n);
                 }
               }
             }
           });
  w.Family("tamsel_phy_link_up", "1 when the PHY has a link at a known rate, else 0.",
           [&](const auto& add) {
             for (const Adapter& a : c.adapters) {
               for (const Phy& p : a.phys) {
                 Labels labels = Identity(a);
                 labels.emplace_back("phy", std::to_string(p.number));
                 add(labels, LinkUp(p.negotiatedLinkRate) ? 1 : 0);
               }
             }
           });
  w.Family("tamsel_phy_link_rate_bytes_per_second",
           "Negotiated logical link rate of the PHY (6.0 Gbit/s is 750000000), 0 when down.",
           [&](const auto& add) {
             for (const Adapter& a : c.adapters) {
               for (const Phy& p : a.phys) {
                 // A link that is down yields 0.0, which is still a value and gets its sample;
                 // only an unknown code is skipped.
                 if (auto rate = LinkRateBytesPerSecond(p.negotiatedLinkRate)) {
                   Labels labels = Identity(a);
                   labels.emplace_back("phy", std::to_string(p.number));
                   add(labels, *rate);
                 }
               }
             }
           });
  w.Family("tamsel_metrics_adapters", "Adapters found on the host.",
           [&](const auto& add) { add({}, static_cast<double>(c.adapters.size())); });
  w.Family("tamsel_metrics_success", "1 when the adapters could be collected, else 0.",
           [&](const auto& add) { add({}, c.success ? 1 : 0); });
  w.Family("tamsel_metrics_duration_seconds", "How long the collection took.",
           [&](const auto& add) { add({}, c.durationSeconds); });
  return w.Take();
}

}  // namespace tamsel::metrics
