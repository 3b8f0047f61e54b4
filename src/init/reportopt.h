// "--report FILE" and "--report=FILE": the run report's option, taken off the argument vector
// before the front end sees it, and the writing of the report when the run ends.
#pragma once

#include <string>
#include <vector>

#include "common/basetypes.h"

struct REPORT_OPTION {
  BOOLEAN given = FALSE;
  std::string path;         // "-" for standard error
  std::vector<CHAR*> argv;  // the arguments without the option, argv[argc] == nullptr
};

// Splits the option off. FALSE, with the reason on standard error, for an option without a file
// name or given twice; the run then does nothing else.
BOOLEAN ReportTakeOption(U16 argc, CHAR** argv, REPORT_OPTION* option);

// Writes the document for a run that ends with exitStatus. FALSE, with the reason on standard
// error, when the file cannot be written whole; the file is then as it was before the run.
BOOLEAN ReportWrite(const REPORT_OPTION& option, U8 exitStatus);
