// The run report's option and its file.
#include "init/reportopt.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "manager/report.h"
#include "util/safefile.h"

namespace {
constexpr std::string_view kOption = "--report";
constexpr std::string_view kOptionEquals = "--report=";
}  // namespace

// The kept entries are the caller's own pointers, so the strings in argv must outlive option.
BOOLEAN ReportTakeOption(U16 argc, CHAR** argv, REPORT_OPTION* option) {
  option->given = FALSE;
  option->path.clear();
  option->argv.clear();
  for (U16 i = 0; i < argc; i++) {
    CHAR* argument = argv[i];
    // The program name is never taken as the option, and a null entry must not reach the
    // string_view below.
    if (i == 0 || argument == nullptr) {
      option->argv.push_back(argument);
      continue;
    }
    std::string_view text(argument);
    BOOLEAN isOption = FALSE;
    std::string path;
    if (text == kOption) {
      isOption = TRUE;
      if (i + 1 < argc && argv[i + 1] != nullptr) {
        // Skips the value as well, whatever it looks like: "tamsel --report out -list" leaves
        // "tamsel -list", while "--report -list" takes "-list" as the file name.
        path = argv[++i];
      }
    } else if (text.substr(0, kOptionEquals.size()) == kOptionEquals) {
      isOption = TRUE;
      path = std::string(text.substr(kOptionEquals.size()));
    }
    if (!isOption) {
      option->argv.push_back(argument);
      continue;
    }
    // Reached by a bare "--report" at the end and by "--report=" with nothing after it.
    if (path.empty()) {
      std::fputs("tamsel: --report needs a file name (or - for standard error)\n", stderr);
      return FALSE;
    }
    if (option->given) {
      std::fputs("tamsel: --report given more than once\n", stderr);
      return FALSE;
    }
    option->given = TRUE;
    option->path = path;
  }
  // Not an argument: TamselMain subtracts this entry when it derives argc from the vector's size.
  option->argv.push_back(nullptr);
  return TRUE;
}

BOOLEAN ReportWrite(const REPORT_OPTION& option, U8 exitStatus) {
  if (!option.given) return TRUE;
  std::string document = ReportDocument(exitStatus);
  // "-" is standard error: standard output carries the console text.
  const bool standardError = option.path == "-";
  tamsel::OutputFile out;
  int error = standardError ? out.OpenDescriptor(STDERR_FILENO) : out.Open(option.path.c_str());
  if (error == 0) error = out.Write(document.data(), document.size());
  if (error == 0) error = out.Commit();
  if (error != 0) {
    std::fprintf(stderr, "tamsel: the report could not be written to %s: %s\n",
                 standardError ? "standard error" : option.path.c_str(), std::strerror(error));
    return FALSE;
  }
  return TRUE;
}
