// tamsel-metrics: the adapters of a host as node exporter textfile-collector metrics.
//
// The adapters come from tamsel's run report (tamsel --report, never its console text); the
// PHYs' negotiated link rates, which the report does not carry, are read from each operational
// adapter's SAS IO unit page 0 through the controller access library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json.h"

namespace tamsel::metrics {

struct Phy {
  unsigned number = 0;
  std::uint8_t negotiatedLinkRate = 0;  // the page's byte: logical rate in the high four bits
};

struct Adapter {
  unsigned number = 0;
  std::string chip;
  std::string pciAddress;
  bool operational = false;
  // Values the report gives as null are absent.
  std::optional<std::string> sasAddress, firmwareVersion, nvdataVersion, biosVersion, boardName;
  bool responding = false;  // the controller answered an IOC facts request
  bool physRead = false;    // SAS IO unit page 0 was read
  std::vector<Phy> phys;
};

struct Collection {
  bool success = false;  // the report was read (the adapters below are the host's)
  std::string error;     // why not, when success is false
  double durationSeconds = 0;
  std::vector<Adapter> adapters;
};

// The adapters of a run report. False, with the reason, when the document is not a run report.
bool AdaptersFromReport(const JsonValue& report, std::vector<Adapter>& adapters,
                        std::string& error);

// The logical link rate in bytes per second (1.5, 3 or 6 Gbit/s: 187500000, 375000000,
// 750000000), 0 for a link that is down (logical rate 0 to 2), or nothing for a rate code with no
// known speed.
std::optional<double> LinkRateBytesPerSecond(std::uint8_t negotiatedLinkRate);
bool LinkUp(std::uint8_t negotiatedLinkRate);

// The firmware version text MM.mm.uu.dd as one comparable number MMmmuudd (20.00.07.00 gives
// 20000700), or nothing when the text is not of that form.
std::optional<double> VersionNumber(const std::string& text);

// The metrics in the text exposition format: HELP and TYPE lines, then the samples.
std::string FormatMetrics(const Collection& collection);

// Runs tamsel (command: the program and any words before tamsel's own) with a report written to
// a pipe, and hands back the report's text. Standard input is /dev/null and the console output
// is thrown away. False, with the reason, when tamsel could not be run, did not write a report
// or ran longer than timeoutSeconds.
bool RunReport(const std::vector<std::string>& command, int timeoutSeconds, std::string& report,
               std::string& error);

// Asks every adapter the report calls operational for its IOC facts and its PHYs (SAS IO unit
// page 0) through the controller access library, matching the library's adapters to the
// report's by PCI address.
void ReadPhys(std::vector<Adapter>& adapters);

}  // namespace tamsel::metrics
