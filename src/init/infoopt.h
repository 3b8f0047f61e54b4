// "--help" and "--version": answered as other command-line programs answer them, before the
// banner, before anything is parsed and before any adapter is looked for.
#pragma once

#include "common/basetypes.h"

enum class INFO_OPTION : U8 { NONE, HELP, VERSION };

// The first of "--help" and "--version" among the arguments (argv[0], the program, is not one).
INFO_OPTION InfoOptionOf(U16 argc, CHAR** argv);

// The short usage "--help" prints.
const char* InfoUsageText();

// Writes the short usage or the version line to standard output. The exit status: 0, or 1 when
// the text could not be written whole.
U8 InfoOptionShow(INFO_OPTION option);
