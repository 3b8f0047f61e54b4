// tamsel-metrics [--tamsel PROGRAM] [--timeout SECONDS] [DIR]
//
// Writes the metrics of the host's adapters for node exporter's textfile collector: into
// DIR/tamsel.prom, replaced whole (a temporary file beside it, then a rename), or to standard
// output without DIR. Exit status 0 when the adapters were collected, 1 when they could not be
// (the metrics then say so and are written all the same), 2 on a usage error.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "metrics.h"
#include "safefile.h"

namespace {

constexpr const char* kUsage =
    "usage: tamsel-metrics [--tamsel PROGRAM] [--timeout SECONDS] [DIR]\n"
    "Writes node exporter textfile-collector metrics of the host's adapters into\n"
    "DIR/tamsel.prom (replaced whole), or to standard output without DIR.\n"
    "  --tamsel PROGRAM   the tamsel to run (default: tamsel, looked up in PATH)\n"
    "  --timeout SECONDS  how long tamsel may take, 1 to 3600 (default 120)\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "tamsel-metrics: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tamsel::metrics;
  std::vector<std::string> command{"tamsel"};
  int timeout = 120;
  std::string dir;
  bool haveDir = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes an option in either form, --timeout=5 or --timeout 5. The second form moves i past the
    // value, whatever that value looks like, so the loop does not read it again as an argument.
    // Without a match, out is left alone and the next option can be tried.
    auto value = [&](std::string_view name, std::string& out) {
      if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
          arg[name.size()] == '=') {
        out = std::string(arg.substr(name.size() + 1));
        return true;
      }
      if (arg == name && i + 1 < argc) {
        out = argv[++i];
        return true;
      }
      return false;
    };
    std::string text;
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!optionsEnded && arg == "--version") {
      std::printf("tamsel-metrics %s\n", TAMSEL_VERSION);
      return 0;
    }
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && value("--tamsel", text)) {
      if (text.empty()) {
        return Usage("--tamsel needs a program");
      }
      command = {text};
    } else if (!optionsEnded && value("--timeout", text)) {
      char* end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      // strtol stops at the first byte it cannot use, so "12s" leaves end on the s and is refused.
      // A number too large for long comes back as LONG_MAX and fails the range test, which also
      // makes the cast to int lossless.
      if (text.empty() || *end != '\0' || n < 1 || n > 3600) {
        return Usage("--timeout takes whole seconds from 1 to 3600, not \"" + text + "\"");
      }
      timeout = static_cast<int>(n);
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + std::string(arg));
    } else if (haveDir) {
      return Usage("one folder at most");
    } else {
      // A lone "-" gets here as a folder name, and so does a name with a leading dash once "--"
      // has been seen. haveDir is separate from dir because an empty argument still counts as a
      // folder given: it fails the stat below and does not switch the output to standard output.
      dir = std::string(arg);
      haveDir = true;
    }
  }

  std::string target;
  if (haveDir) {
    // The target is checked before tamsel runs, so a bad folder is reported at once and not after
    // a run that may last the whole timeout. Nothing is written on these two exits.
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "tamsel-metrics: %s is not a folder\n", dir.c_str());
      return 1;
    }
    target = dir + "/tamsel.prom";
    if (int e = tamsel::CheckOutputPath(target.c_str()); e != 0) {
      std::fprintf(stderr, "tamsel-metrics: cannot write %s: %s\n", target.c_str(),
                   std::strerror(e));
      return 1;
    }
  }

  const auto start = std::chrono::steady_clock::now();
  Collection collection;
  std::string report;
  JsonValue document;
  // Each step feeds the next and && stops at the first failure, so collection.error holds the
  // reason of the step that failed. AdaptersFromReport leaves responding, physRead and phys at
  // their defaults, so ReadPhys must come before FormatMetrics. ReadPhys returns nothing and does
  // not change success.
  if (RunReport(command, timeout, report, collection.error) &&
      ParseJson(report, document, collection.error) &&
      AdaptersFromReport(document, collection.adapters, collection.error)) {
    collection.success = true;
    ReadPhys(collection.adapters);
  } else {
    // AdaptersFromReport can fail after it has added some adapters; clearing them keeps a partial
    // list out of the metrics.
    collection.adapters.clear();
  }
  collection.durationSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!collection.success) {
    std::fprintf(stderr, "tamsel-metrics: %s\n", collection.error.c_str());
  }

  const std::string text = FormatMetrics(collection);
  if (haveDir) {
    if (int e = tamsel::WriteOutputFile(target.c_str(), text.data(), text.size()); e != 0) {
      std::fprintf(stderr, "tamsel-metrics: cannot write %s: %s\n", target.c_str(),
                   std::strerror(e));
      return 1;
    }
  } else if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
             std::fflush(stdout) != 0) {
    // Standard output may be buffered, so an error such as a full disk can show up only at the
    // flush.
    std::fprintf(stderr, "tamsel-metrics: cannot write the metrics: %s\n", std::strerror(errno));
    return 1;
  }
  return collection.success ? 0 : 1;
}
